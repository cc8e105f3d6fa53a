/*
 * Turns modes and animator parameters into names and back, and resets the animator's bools. Both
 * tables are indexed by enum value, so enum, table and count have to change together.
 */
#include "game/npc/action_mode.h"

#include <array>

#include "engine/core/game_object.h"  // before the animator header, which needs it
#include "engine/anim/animator.h"

namespace {
// Entry i names the mode of value i; a swapped pair would compile and give wrong names.
constexpr std::array<const char*, kActionModeCount> kModeNames = {
    "IDLE", "MOVE", "TALK", "COME", "STAY", "FOLLOW", "TELL", "TOILET", "ACTION", "GETON", "TALKIDLE",
    "ATTACK", "POSE", "SUBMOVE"};
constexpr std::array<const char*, kAnimNameCount> kAnimNames = {
    "IsTalkA", "IsTalkB", "IsTalkC", "IsTalkD", "IsTalkE", "IsTalkF", "IsCry",  "IsKiss",
    "IsAttack", "IsDucking", "IsSit", "IsSleep", "IsSwim", "IsSitB", "NONE",  "IsPassenger",
    "IsEat", "IsTyping", "IsTeach", "IsPoseM", "IsPhone", "IsTell"};
}  // namespace

const char* ToString(ActionMode v) {
  const int i = static_cast<int>(v);
  return (i >= 0 && i < kActionModeCount) ? kModeNames[static_cast<size_t>(i)] : "";
}

const char* ToString(AnimName v) {
  const int i = static_cast<int>(v);
  return (i >= 0 && i < kAnimNameCount) ? kAnimNames[static_cast<size_t>(i)] : "";
}

bool AnimNameFromString(std::string_view name, AnimName& out) {
  for (int i = 0; i < kAnimNameCount; ++i)
    if (name == kAnimNames[static_cast<size_t>(i)]) {
      out = static_cast<AnimName>(i);
      return true;
    }
  // An unknown name leaves `out` untouched, while "NONE" is found like any other entry.
  return false;
}

void ClearAnimBools(bw::Animator& animator, AnimName keep) {
  for (int i = 0; i < kAnimNameCount; ++i) {
    // With keep = IsSit (10) the other 21 names are written; NONE as keep means that nothing is
    // spared.
    if (keep != AnimName::NONE && i == static_cast<int>(keep)) continue;
    animator.SetBool(kAnimNames[static_cast<size_t>(i)], false);
  }
}

void ClearAnimBools(bw::Animator* animator, AnimName keep) {
  if (animator) ClearAnimBools(*animator, keep);
}
