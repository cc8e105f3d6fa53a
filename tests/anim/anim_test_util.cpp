/*
 * Collects the named operations an object receives, for tests to count and time, and parses test
 * graphs from JSON.
 */
#include "anim_test_util.h"

#include <gtest/gtest.h>

#include "engine/core/time.h"

namespace bw::test {

bool EventLog::OnMessage(std::string_view op, const MessageArg& arg) {
  entries.push_back({std::string(op), Time::frameCount(), arg});
  return true;
}

int EventLog::Count(std::string_view name) const {
  int n = 0;
  for (auto& e : entries) n += e.name == name;
  return n;
}

uint64_t EventLog::FirstFrame(std::string_view name) const {
  for (auto& e : entries)
    if (e.name == name) return e.frame;
  return 0;
}

std::shared_ptr<const AnimatorController> Graph(const std::string& json) {
  auto g = std::make_shared<AnimatorController>();
  std::string err;
  bool ok = ParseAnimatorController(json, "test.json", nullptr, *g, err);
  EXPECT_TRUE(ok) << err;
  // EXPECT_TRUE does not stop the test, so a failed parse gives null for the caller to check.
  return ok ? g : nullptr;
}

}  // namespace bw::test
