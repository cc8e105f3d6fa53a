// The "AnimTest" scene runs headless: characters change states, the adult falls and gets up.
#include <gtest/gtest.h>

#include <cmath>

#include "anim_test_util.h"
#include "engine/anim/ragdoll.h"
#include "engine/anim/scene/anim_test_scene.h"
#include "engine/core/log.h"

#ifdef BW_ANIM_HAS_PHYSICS
#include "engine/physics/physics.h"
#endif

namespace bw {
namespace {

// Loads the scene into a fresh runtime and steps it 720 times, noting on each step whether the
// faller is a ragdoll and the sitter is in its sitting state. Both flags latch, because either
// character may have left that state again by the last step. A log listener counts warnings and
// anything more severe from scene registration through the last step.
TEST(AnimTestScene, RunsHeadless) {
  Runtime rt;
#ifdef BW_ANIM_HAS_PHYSICS
  InstallPhysics(rt);
#endif
  InstallAnim(rt);
  int errors = 0;
  int id = Log::AddListener([&](LogLevel l, std::string_view) { errors += l >= LogLevel::Warning; });
  RegisterAnimTestScene(rt);
  ASSERT_TRUE(rt.LoadSceneNow("AnimTest"));
  GameObject* faller = rt.Find("Faller");
  GameObject* sitter = rt.Find("Sitter");
  ASSERT_TRUE(faller && sitter);
  bool fell = false, sat = false;
  for (int i = 0; i < 60 * 12; ++i) {
    rt.Step();
    fell |= faller->GetComponent<Ragdoll>()->state() == RagdollState::Ragdoll;
    sat |= sitter->GetComponent<Animator>()->GetCurrentAnimatorStateInfo().IsName("IsSit");
  }
  Log::RemoveListener(id);
  EXPECT_TRUE(fell);
  EXPECT_TRUE(sat);
  EXPECT_EQ(errors, 0);
  // Checked after the run because a NaN or infinity in a pose tends to persist and spread down the
  // bone chain.
  for (auto* rig : rt.FindObjectsOfType<HumanRig>())
    for (int b = 0; b < kHumanBoneCount; ++b) {
      Vec3 p = rig->GetBone(static_cast<HumanBone>(b))->position();
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << rig->gameObject()->name();
    }
  GameObject* walker = rt.Find("Walker");
  EXPECT_GT(Distance(walker->transform().position(), Vec3(-3.5f, 0, 3)), 0.3f) << "the walker walks";
}

}  // namespace
}  // namespace bw
