// A runtime with the physics world installed, made afresh for each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"

namespace bw {

class PhysicsWorldTest : public ::testing::Test {
 public:
  void SetUp() override {
    rt = std::make_unique<Runtime>();
    InstallPhysics(*rt);
  }
  void TearDown() override { rt.reset(); }
  void Seconds(float s) { rt->StepFrames(static_cast<uint64_t>(s * 60 + 0.5f)); }

  std::unique_ptr<Runtime> rt;
};

}  // namespace bw
