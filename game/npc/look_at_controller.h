// Gaze: a character turns its head and eyes towards a person it can see, in alternating
// phases of looking (v seconds) and looking away (t seconds). A character in love that
// sees the player shows its heart effect (and the player's, when the player is its lover).
//
// The watching routine runs while the component is enabled; the behaviour code switches
// the component off during conversations, confessions, actions and attacks. The look
// itself is applied in the animator's IK pass.
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class Animator;
class Transform;
}  // namespace bw
class NpcBehaviour;

class LookAtController : public bw::Component {
 public:
  BW_COMPONENT(LookAtController)
  static constexpr float HEART_TIME = 10.0f;  // seconds a heart effect plays
  static constexpr float LOOK_WEIGHT = 0.5f;  // overall look-at weight
  static constexpr float LOOK_CLAMP = 0.5f;

  bw::Ref<bw::GameObject> lookTarget;  // where the character looks, or none
  bw::Ref<bw::Animator> animator;
  bw::Ref<NpcBehaviour> nb;
  float lookRadius = 5;
  float body = 0, head = 1, eye = 1;
  float t = 3;  // seconds of a looking-away phase
  float v = 3;  // seconds of a looking phase
  bw::Vec3 targetPos{0.0f};
  bw::Ref<bw::GameObject> playerHead;
  float viewAngle = 80;

  // True when `target` lies within `view` degrees to either side of `self`'s forward direction.
  static bool Visibility(const bw::Transform& target, const bw::Transform& self, float view);

  // One scan for somebody to look at (people within lookRadius on the player's and the
  // characters' layers, in random order, the first one in view wins).
  void Scan();
  // The look of this frame, applied at the animator's IK pass.
  void OnAnimatorIK();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Reflect(bw::Reflector& r) override;

  LookAtController() = default;
  LookAtController(const LookAtController& o);

 private:
  bw::Coroutine Watch();
  void AttachIK();
  void DetachIK();
  bw::CoroutineHandle routine_;
  bw::Ref<bw::Animator> ikAnimator_;
  int ikListener_ = 0;
};

// Keeps an effect object (a heart, a sparkle) shown for a while, then hides it again.
// Lives on the effect object itself, so the timing goes on whatever its owner does.
class EffectTimer : public bw::Component {
 public:
  BW_COMPONENT(EffectTimer)
  float remaining = 0;

  // Shows `effect` now and hides it after `seconds` (a later call restarts the time).
  static void Play(bw::GameObject* effect, float seconds);
  void Update() override;
  void Reflect(bw::Reflector& r) override;
};
