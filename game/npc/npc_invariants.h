// Checks of the whole population after a frame, for long unattended runs (`brindlewood2
// --check-invariants`, the day soak in the tests and benchmarks): each rule names a fault that
// the characters' behaviour must never show, whatever happens during the day.
//
// Rules, checked for every character of the population after each frame:
//   "position"   its position is a finite number;
//   "needs"      hunger 0..200, toilet 0..200, desire 0..100, jealousy 0..100, energy 0..100,
//                mental 0..100 (and finite);
//   "target"     its target is not an object destroyed before the frame it was seen in (a
//                target destroyed during a frame is noticed by the character's next update);
//   "marker"     a use marker in use is held by somebody (a character at its stay point, or a
//                character on the toilet), and by one character only;
//   "GETON"      GETON does not outlast the frame after the one it was written in;
//   "stuck"      a walk in MOVE does not go on without progress for more than STUCK_LIMIT
//                seconds (progress: 0.5 m closer to the target than ever, or 0.5 m away from
//                where the walk last stood).
// The first broken rule stops the checks and is kept, with the frame, the clock and the
// character.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class GameObject;
class Runtime;
}  // namespace bw
class NpcBehaviour;
class StayPoint;
class UseObject;

class NpcInvariants {
 public:
  static constexpr float STUCK_LIMIT = 60.0f;
  static constexpr float PROGRESS_DISTANCE = 0.5f;

  struct Violation {
    uint64_t frame = 0;
    std::string clock;      // "HH:MM" of the game clock, empty without one
    int pid = -1;           // the character's pid (-1: not a character's rule)
    std::string character;  // its name, or the object's for a marker
    std::string rule;       // one of the rule names above
    std::string detail;
    std::string Message() const;
  };

  // Checks the population after a frame. False when a rule is broken (then and ever after).
  bool Check(bw::Runtime& rt);
  bool ok() const { return !broken_; }
  const Violation& violation() const { return violation_; }
  // Frames checked, and characters looked at in all (a check that saw nobody checks nothing).
  uint64_t frames() const { return frames_; }
  uint64_t charactersChecked() const { return charactersChecked_; }
  // The longest walk without progress seen so far, in seconds.
  float longestStall() const { return longestStall_; }

 private:
  struct Watch {
    bw::Ref<NpcBehaviour> nb;
    bw::Ref<bw::GameObject> walkTarget;
    float best = 0;
    bw::Vec3 anchor{0.0f};
    float stalled = 0;
    bool getOnSeen = false;
    bool destroyedSeen = false;
  };
  struct Marker {
    bw::Ref<UseObject> use;
    bool orphanSeen = false;
    // This frame's holders: how many, and the first two.
    int holders = 0;
    const NpcBehaviour* first = nullptr;
    const NpcBehaviour* second = nullptr;
  };
  void Refresh(bw::Runtime& rt);
  bool Fail(const NpcBehaviour* nb, const std::string& who, std::string rule, std::string detail);
  bool CheckCharacter(Watch& w, float dt);
  bool CheckMarkers();

  std::vector<Watch> watches_;
  std::vector<Marker> markers_;
  std::vector<bw::Ref<StayPoint>> stays_;
  std::unordered_map<const UseObject*, size_t> markerIndex_;  // into markers_
  size_t populationSize_ = static_cast<size_t>(-1);
  bw::Runtime* rt_ = nullptr;
  uint64_t frames_ = 0, charactersChecked_ = 0;
  float longestStall_ = 0;
  bool broken_ = false;
  Violation violation_;
};
