// A character's behaviour modes and the bool parameters of the character animator.
#pragma once
#include <cstdint>
#include <string_view>

namespace bw {
class Animator;
}

// What a character is doing; the value is stored in actionMode and actionOrder.
enum class ActionMode : int32_t {
  IDLE = 0,
  MOVE = 1,
  TALK = 2,
  COME = 3,
  STAY = 4,
  FOLLOW = 5,
  TELL = 6,
  TOILET = 7,
  ACTION = 8,
  GETON = 9,
  TALKIDLE = 10,
  ATTACK = 11,
  POSE = 12,
  SUBMOVE = 13,
};

// The bool parameters of the character animator: each value's name is the parameter's
// name (NONE names none).
enum class AnimName : int32_t {
  IsTalkA = 0,
  IsTalkB = 1,
  IsTalkC = 2,
  IsTalkD = 3,
  IsTalkE = 4,
  IsTalkF = 5,
  IsCry = 6,
  IsKiss = 7,
  IsAttack = 8,
  IsDucking = 9,
  IsSit = 10,
  IsSleep = 11,
  IsSwim = 12,
  IsSitB = 13,
  NONE = 14,
  IsPassenger = 15,
  IsEat = 16,
  IsTyping = 17,
  IsTeach = 18,
  IsPoseM = 19,
  IsPhone = 20,
  IsTell = 21,
};
inline constexpr int kAnimNameCount = 22;
inline constexpr int kActionModeCount = 14;

// "IDLE" .. "SUBMOVE"; "" for other values.
const char* ToString(ActionMode v);
// "IsTalkA" .. "IsTell"; "" for other values.
const char* ToString(AnimName v);
// The value whose name this is; false when none has it.
bool AnimNameFromString(std::string_view name, AnimName& out);

// Writes false to every animation bool in value order (NONE included). `keep` stays as it is.
void ClearAnimBools(bw::Animator* animator, AnimName keep = AnimName::NONE);
void ClearAnimBools(bw::Animator& animator, AnimName keep = AnimName::NONE);
