// The Animator: plays a state graph (anim_data.h) on a character. Parameters by name
// drive its transitions; clips pose the bones of the HumanRig on the same object; clip
// events are invoked by name on the object (GameObject::SendMessage); IK goals and the
// look-at are applied after the pose, each frame, by the animation system (anim_system.h).
//
// Unknown parameter or state names are ignored (the game clears every animation bool by
// name, including names a graph does not define).
//
// End events: an event flagged "atEnd" (or the last event of a non-looping clip) is
// delivered once per visit of its state even when the state is left early, by a
// transition, CrossFade or Play, so code that waits for the end of a clip never hangs.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_data.h"
#include "engine/anim/human_rig.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
// AlwaysAnimate poses the bones even when pose evaluation is switched off (headless runs);
// CullUpdateTransforms runs states, transitions, events and root motion but leaves the
// bones alone while poses are off.
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1 };
enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

struct AnimatorStateInfo {
  int state = -1;
  std::string_view name;
  float normalizedTime = 0;  // whole part: completed loops
  float length = 0;          // seconds of one cycle at speed 1
  bool loop = false;
  bool IsName(std::string_view n) const { return state >= 0 && name == n; }
};

class Animator : public Component {
  BW_COMPONENT(Animator)

  Animator() = default;
  // Copies take the settings and parameter values, not the playback.
  Animator(const Animator& o);

  // --- settings (scene data) ------------------------------------------------
  std::string controllerPath;  // "graphs/character.json", loaded at Awake
  float speed = 1;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  AnimatorCullingMode cullingMode = AnimatorCullingMode::CullUpdateTransforms;
  bool applyRootMotion = false;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // --- the graph ----------------------------------------------------------------
  // Use a graph; parameters return to their defaults and the default state starts.
  void SetController(std::shared_ptr<const AnimatorController> c);
  // Load by path (see LoadAnimatorController); false (logged) on a fault.
  bool LoadController(const std::string& path);
  const AnimatorController* controller() const { return controller_.get(); }

  // --- parameters -----------------------------------------------------------------
  void SetBool(std::string_view name, bool v);
  void SetFloat(std::string_view name, float v);
  void SetInteger(std::string_view name, int v);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // --- playback -------------------------------------------------------------------
  // Jump to a state now, at a normalized time.
  void Play(std::string_view stateName, float normalizedTime = 0);
  // Blend into a state over `fixedTime` seconds, starting it at a normalized time.
  void CrossFade(std::string_view stateName, float fixedTime, float normalizedTimeOffset = 0);
  void CrossFadeInFixedTime(std::string_view stateName, float fixedTime, float normalizedTimeOffset = 0) {
    CrossFade(stateName, fixedTime, normalizedTimeOffset);
  }
  // The state playing (during a cross-fade: the one faded from).
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  // The state faded to during a cross-fade (state -1 otherwise).
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
  bool IsInTransition(int layer = 0) const { return next_.state >= 0; }

  // Advance by dt seconds of animation time (the animation system calls this; tests may too).
  // `evaluatePose`: compute the bone pose (see cullingMode).
  void Tick(float dt, bool evaluatePose);
  // Root motion of the last tick (in the character's space before it was applied).
  // (Worked out when first asked for, unless the tick applied it.)
  Vec3 deltaPosition() const {
    if (rootPending_) ResolveRootMotion();
    return deltaPosition_;
  }
  Quat deltaRotation() const {
    if (rootPending_) ResolveRootMotion();
    return deltaRotation_;
  }

  // --- IK (applied after the pose; values persist until changed) --------------------
  void SetLookAtPosition(const Vec3& p) { lookPos_ = p; }
  // weight: overall; body, head, eyes: shares of the turn; clamp 0 (free) .. 1 (no turn), 0.5 = ±90 degrees.
  void SetLookAtWeight(float weight, float body = 0, float head = 1, float eyes = 0, float clamp = 0.5f);
  // Follow an object's position instead of a fixed point (none clears it).
  void SetLookAtTarget(GameObject* target) { lookTarget_ = target; }
  float lookAtWeight() const { return lookWeight_; }

  void SetIKPosition(AvatarIKGoal goal, const Vec3& p) { ik_[Goal(goal)].position = p; }
  void SetIKRotation(AvatarIKGoal goal, const Quat& q) { ik_[Goal(goal)].rotation = q; }
  void SetIKPositionWeight(AvatarIKGoal goal, float w);
  void SetIKRotationWeight(AvatarIKGoal goal, float w);
  // The goal follows an object's position and rotation (none clears it).
  void SetIKTarget(AvatarIKGoal goal, GameObject* target) { ik_[Goal(goal)].target = target; }
  // Direction the elbow or knee bends towards, in the character's space (default: knees
  // forward, elbows back and out).
  void SetIKHintDirection(AvatarIKGoal goal, const Vec3& localDir) { ik_[Goal(goal)].hint = localDir; }
  Vec3 GetIKPosition(AvatarIKGoal goal) const { return ik_[Goal(goal)].position; }
  float GetIKPositionWeight(AvatarIKGoal goal) const { return ik_[Goal(goal)].positionWeight; }
  float GetIKRotationWeight(AvatarIKGoal goal) const { return ik_[Goal(goal)].rotationWeight; }
  // Switch the whole IK pass (goals and look-at) on or off.
  void SetIKActive(bool on) { ikActive_ = on; }
  bool ikActive() const { return ikActive_; }
  // Called at the start of each IK pass (the place to set goals that follow the pose), in the
  // order they were added. One added during a pass is called from the next pass on; one removed
  // during a pass is not called again.
  int AddIKPassListener(std::function<void(Animator&)> fn);
  // The same for a component: `fn` is called with it while it lives, without a function object.
  int AddIKPassListener(Component* owner, void (*fn)(Component&, Animator&));
  void RemoveIKPassListener(int id);

  // Writes the last evaluated pose to the bones, then runs the IK pass (the animation
  // system calls this after updating all animators).
  void ApplyPoseAndIK();
  bool poseValid() const { return poseValid_; }
  // While off, the animator keeps running but leaves the bones alone (ragdolls own them).
  void SetPoseOutput(bool on) { poseOutput_ = on; }
  bool poseOutput() const { return poseOutput_; }
  HumanRig* rig() const;

  // The evaluated pose: local rotation of every bone and the hips position.
  struct Pose {
    std::array<Quat, kHumanBoneCount> rot;
    Vec3 hips{0.0f};
  };
  const Pose& pose() const {
    SamplePendingPose();
    return pose_;
  }
  // Samples the pose the last tick asked for, if that is not done yet. It writes nothing but this
  // animator's pose and reads nothing that another animator's sampling writes, so the animation
  // system samples many animators at once, before it applies their poses.
  void SamplePendingPose() const;
  bool posePending() const { return poseTask_.kind != PoseTask::kNone; }

 private:
  struct Playback {
    int state = -1;
    float time = 0;        // normalized
    float prevTime = 0;    // normalized, before the last advance
    bool fresh = true;     // no advance yet since the state was entered
    uint32_t endFired = 0; // end events delivered during this visit (bit per event index)
  };
  struct IKGoalState {
    Vec3 position{0.0f};
    Quat rotation{1, 0, 0, 0};
    float positionWeight = 0, rotationWeight = 0;
    Ref<GameObject> target;
    Vec3 hint{0.0f};
  };
  struct PendingEvent {
    std::string name;
    MessageArg arg;
  };

  static size_t Goal(AvatarIKGoal g) { return static_cast<size_t>(g); }
  int Param(std::string_view name, AnimatorParameterType type) const;
  float StateLength(int state) const;
  float StateSpeed(int state) const;
  // The clip whose events a state plays (the heaviest of a blend).
  const AnimClip* EventClip(int state) const;
  void Advance(Playback& p, float dt, bool events);
  void FireEvents(Playback& p, const AnimClip& clip, float from, float to);
  void ForceEndEvents(Playback& p);
  bool ConditionsHold(const AnimTransition& t) const;
  bool ExitTimeReached(const AnimTransition& t, const Playback& p) const;
  void StartTransition(int to, float duration, float offset, const std::vector<TransitionCondition>* consume);
  void EvaluateTransitions();
  void ParamChanged(int i) { changedParams_ |= uint64_t{1} << (static_cast<unsigned>(i) & 63u); }
  // The pose of state playback `p`, its blend parameter at `blend`.
  void SamplePose(const Playback& p, float blend, const HumanRig* r, Pose& out) const;
  float BlendValue(const Playback& p) const;
  void SampleRootMotion(const Playback& p, float weight, float blend, Vec3& dpos, float& dyaw) const;
  void DispatchEvents();
  void RunIK();
  void EnsureStarted();

  // What a tick reads, together; the poses and the IK state (used only where bones are posed) after it.
  std::shared_ptr<const AnimatorController> controller_;
  struct Value {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  std::vector<Value> values_;
  Playback cur_, next_;
  float fadeTime_ = 0, fadeDuration_ = 0;
  bool frozenSource_ = false;  // fading from a snapshot of an interrupted cross-fade
  bool poseValid_ = false;
  bool poseOutput_ = true;
  // Transitions: parameters changed since the last look (bit: parameter index mod 64), and the
  // state that look was made from. A transition without exit time whose parameters did not change
  // since it was found false in the same state is still false and is not looked at again.
  int checkedState_ = -1;
  uint64_t changedParams_ = 0;
  // The root motion of the last tick: the playbacks it sampled, kept so that it is worked out only
  // when applied or asked for (most characters walk on navigation agents and never ask).
  struct RootSample {
    Playback playback;
    float weight = 0;
    float blend = 0;  // the blend parameter's value at the tick
  };
  void QueueRootSample(const Playback& p, float weight);
  void ResolveRootMotion() const;
  RootSample rootSamples_[2];
  int rootSampleCount_ = 0;
  float rootScale_ = 1;
  mutable bool rootPending_ = false;
  mutable Vec3 deltaPosition_{0.0f};
  mutable Quat deltaRotation_{1, 0, 0, 0};
  std::vector<PendingEvent> pending_;
  mutable Ref<HumanRig> rig_;
  // Components the owner had when no rig was found: look again only when that changes.
  mutable size_t rigSearchedAt_ = static_cast<size_t>(-1);
  bool poseCulled_ = false;  // the last tick was told not to pose the bones (nothing draws them)
  bool tickedWithoutRig_ = false;  // the last tick found no rig: the pose and IK pass has nothing to do

  // What the last tick asked to be posed, sampled when first needed: by the animation system's
  // pass over all animators, or earlier by whatever reads the pose (a cross-fade starting from it).
  struct PoseTask {
    enum Kind : uint8_t { kNone, kState, kFade, kFadeFromFrozen };
    Kind kind = kNone;
    Playback from, to;  // a fade from `from` (or the frozen pose) to `to`; else `to` alone
    float fromBlend = 0, toBlend = 0;  // their blend parameters at the tick
    float weight = 1;                  // of `to` in a fade
    const HumanRig* rig = nullptr;
  };
  mutable PoseTask poseTask_;
  friend class AnimSystem;
  bool inPoseList_ = false;  // in the animation system's list of poses to sample
  Pose frozen_{};
  mutable Pose pose_{};
  // IK.
  std::array<IKGoalState, 4> ik_{};
  Vec3 lookPos_{0.0f};
  Ref<GameObject> lookTarget_;
  float lookWeight_ = 0, lookBody_ = 0, lookHead_ = 1, lookEyes_ = 0, lookClamp_ = 0.5f;
  bool ikActive_ = true;
  // The IK pass's listeners: the first in the animator itself (a character has one, its gaze), the
  // others after it. While a pass runs neither list changes: one removed is marked (id 0) and the
  // lists are tidied after the pass, one added waits in addedIK_. A function object is held by the
  // pass while it runs (it may remove itself, or destroy the animator).
  struct IKListener {
    int id = 0;
    Ref<Component> owner;  // with `call`
    void (*call)(Component&, Animator&) = nullptr;
    std::function<void(Animator&)> fn;  // otherwise
  };
  IKListener firstIK_;
  std::vector<IKListener> moreIK_, addedIK_;
  int ikPasses_ = 0;  // of this animator, running
  bool ikRemoved_ = false;
  int nextListenerId_ = 1;
  int JoinIK(IKListener l);  // its id
  void TidyIK();
  bool CallIK(IKListener& l, const Ref<Animator>& self);
};

}  // namespace bw
