/*
 * Plays a controller's state machine for one character and turns it into bone poses, root motion,
 * events and IK. Tick advances the current state (and the next one during a fade), starts at most
 * one transition, applies or notes root motion, records what pose to sample and delivers the
 * queued events last. The recorded pose is sampled later, on a worker thread or on demand, and
 * ApplyPoseAndIK then writes it to the rig and runs the IK listeners and solvers. cur_ and next_
 * hold the playback, with times counted in clip lengths (1.0 is one full pass), and pending_
 * collects events until playback is in a consistent state.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/anim/anim_system.h"
#include "engine/anim/ik.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"

namespace bw {

namespace {

// Weights of a 1D blend at value v: at most two neighbouring motions.
void BlendWeights(const std::vector<BlendMotion>& m, float v, size_t& i0, size_t& i1, float& u) {
  // These values also serve an empty list, so a caller has to rule that out before it indexes with
  // i0.
  i0 = i1 = 0;
  u = 0;
  if (m.size() <= 1 || v <= m.front().threshold) return;
  if (v >= m.back().threshold) {
    i0 = i1 = m.size() - 1;
    return;
  }
  // The first threshold above v ends the interval, so the divisor below is positive. Thresholds 0,
  // 2, 6 with v = 3 give i0 = 1, i1 = 2 and u = (3 - 2) / (6 - 2) = 0.25.
  for (size_t i = 0; i + 1 < m.size(); ++i)
    if (v < m[i + 1].threshold) {
      i0 = i;
      i1 = i + 1;
      u = (v - m[i].threshold) / (m[i + 1].threshold - m[i].threshold);
      return;
    }
}

// Clip time (seconds) of a normalized state time.
float ClipTime(const AnimClip& c, float normalized, bool loop) {
  // A looping time keeps its fraction: 2.25 becomes 0.25 and -0.25 becomes 0.75. A looping time of
  // exactly 1 wraps to the start, while a non-looping clip holds its last frame from 1 on.
  float n = loop ? normalized - std::floor(normalized) : std::clamp(normalized, 0.0f, 1.0f);
  return n * c.length;
}

// Starts from the rig's rest pose, or identity rotations without a complete one, so a bone that
// has no track stays at rest instead of keeping what out held before.
void SampleClip(const AnimClip& c, float clipTime, const HumanRig* rig, Animator::Pose& out) {
  for (int i = 0; i < kHumanBoneCount; ++i)
    out.rot[i] = rig && rig->restRotations.size() == static_cast<size_t>(kHumanBoneCount) ? rig->restRotations[i]
                                                                                         : Quat(1, 0, 0, 0);
  out.hips = rig && rig->restPositions.size() == static_cast<size_t>(kHumanBoneCount) ? rig->restPositions[0] : Vec3(0);
  // Track rotations are multiplied on the right of the rest rotation: they are relative to the
  // rest pose, in the bone's own axes.
  for (const BoneTrack& t : c.tracks) {
    int b = static_cast<int>(t.bone);
    out.rot[b] = out.rot[b] * c.SampleTrack(t, clipTime);
  }
  if (!c.hips.empty()) out.hips += c.SampleHips(clipTime) * (rig ? rig->motionScale() : 1.0f);
}

// Each element is read before it is written, so out may be the same object as a; SamplePose
// depends on that.
void BlendPose(const Animator::Pose& a, const Animator::Pose& b, float u, Animator::Pose& out) {
  for (int i = 0; i < kHumanBoneCount; ++i) out.rot[i] = glm::slerp(a.rot[i], b.rot[i], u);
  out.hips = glm::mix(a.hips, b.hips, u);
}

// Root displacement of a clip between normalized times n0 < n1.
void ClipRootDelta(const AnimClip& c, bool loop, float n0, float n1, Vec3& dpos, float& dyaw) {
  dpos = Vec3(0);
  dyaw = 0;
  // Written as a negated comparison so that NaN times, as well as standing still or going
  // backwards, yield no motion.
  if (!c.hasRootMotion() || !(n1 > n0)) return;
  auto at = [&](float n, Vec3& p, float& y) { c.SampleRoot(std::clamp(n, 0.0f, 1.0f) * c.length, p, y); };
  Vec3 p0, p1, pe;
  float y0, y1, ye;
  if (!loop) {
    at(n0, p0, y0);
    at(n1, p1, y1);
    dpos = p1 - p0;
    dyaw = y1 - y0;
    return;
  }
  // Splits the span at the loop seam. From 0.75 to 2.25, f0 = 0 and f1 = 2, so the result is
  // p(0.25) - p(0.75) plus two full cycles; with a steady 1 unit per cycle that is 0.25 - 0.75 + 2
  // = 1.5. A cycle counts as the value at the clip's end, which presumes root tracks that start at
  // zero.
  float f0 = std::floor(n0), f1 = std::floor(n1);
  at(n0 - f0, p0, y0);
  at(n1 - f1, p1, y1);
  at(1, pe, ye);
  float cycles = f1 - f0;
  dpos = p1 - p0 + pe * cycles;
  dyaw = y1 - y0 + ye * cycles;
}

}  // namespace

// A copy shares the controller and takes over the parameter values, but not the playback, queued
// events, pose or IK listeners: it begins in the default state.
Animator::Animator(const Animator& o)
    : Component(o),
      controllerPath(o.controllerPath),
      speed(o.speed),
      updateMode(o.updateMode),
      cullingMode(o.cullingMode),
      applyRootMotion(o.applyRootMotion),
      controller_(o.controller_),
      values_(o.values_),
      ikActive_(o.ikActive_) {
  if (controller_) {
    cur_.state = controller_->defaultState;
  }
}

void Animator::Reflect(Reflector& r) {
  r.Field("controller", controllerPath);
  r.Field("speed", speed);
  r.Enum("updateMode", updateMode);
  r.Enum("cullingMode", cullingMode);
  r.Field("applyRootMotion", applyRootMotion);
}

void Animator::Awake() { EnsureStarted(); }

// Does nothing when the animation system is not installed yet; InstallAnim picks up the animators
// that are already enabled at that point.
void Animator::OnEnable() {
  if (Runtime* rt = gameObject()->runtime())
    if (auto* sys = rt->GetSystem<AnimSystem>()) sys->Register(this);
}

// May run in the middle of the system's pass, from an event handler; Unregister then blanks the
// slot instead of shifting the list.
void Animator::OnDisable() {
  if (Runtime* rt = gameObject()->runtime())
    if (auto* sys = rt->GetSystem<AnimSystem>()) sys->Unregister(this);
}

// Loads the controller on first use. The parameter setters, Play, CrossFade and Tick call it, so
// values set before Awake are not lost.
void Animator::EnsureStarted() {
  if (controller_ || controllerPath.empty()) return;
  std::string path = controllerPath;
  if (!LoadController(path)) controllerPath.clear();  // do not retry every frame
}

// On failure the present controller keeps playing and controllerPath is left as it was.
bool Animator::LoadController(const std::string& path) {
  std::string err;
  auto c = LoadAnimatorController(path, &err);
  if (!c) {
    Log::Error("animator of \"" + gameObject()->name() + "\": " + err);
    return false;
  }
  controllerPath = path;
  SetController(std::move(c));
  return true;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  SamplePendingPose();  // the tick's states are the old controller's
  controller_ = std::move(c);
  values_.clear();
  cur_ = Playback{};
  next_ = Playback{};
  frozenSource_ = false;
  // Pose and playback belong to the old controller's state indices, so a later fade must not
  // freeze that pose as its source.
  poseValid_ = false;
  pending_.clear();
  checkedState_ = -1;
  // Marks all parameters as changed, so that the first look at the transitions skips none.
  changedParams_ = ~uint64_t{0};
  if (!controller_) return;
  // One default fills all three forms, and the parameter's type decides which is read: 2.7 is
  // stored as 2.7, 2 and true.
  for (auto& p : controller_->parameters) {
    Value v;
    v.f = p.defaultValue;
    v.i = static_cast<int>(p.defaultValue);
    v.b = p.defaultValue != 0;
    values_.push_back(v);
  }
  if (!controller_->states.empty()) cur_.state = std::clamp(controller_->defaultState, 0, static_cast<int>(controller_->states.size()) - 1);
}

HumanRig* Animator::rig() const {
  if (!rig_) {
    // Most headless characters have no rig: do not search every frame for one that is not there.
    size_t n = gameObject()->components().size();
    // Adding a component changes the count, and that is what triggers another search after a
    // failed one.
    if (n == rigSearchedAt_) return nullptr;
    rig_ = GetComponent<HumanRig>();
    // No real count equals the largest size_t, so if a rig that was found goes away later, the
    // next call searches again.
    rigSearchedAt_ = rig_ ? static_cast<size_t>(-1) : n;
  }
  return rig_.get();
}

// --- parameters ----------------------------------------------------------------------

int Animator::Param(std::string_view name, AnimatorParameterType type) const {
  // A missing name and a wrong type both give -1: setters then ignore the call, and getters return
  // false or zero.
  if (!controller_) return -1;
  int i = controller_->FindParameter(name);
  if (i < 0 || controller_->parameters[i].type != type) return -1;
  return i;
}

// ParamChanged is called only when the value differs, so code that sets the same value every frame
// does not cause transitions to be looked at again. The other setters work the same way.
void Animator::SetBool(std::string_view name, bool v) {
  EnsureStarted();
  if (int i = Param(name, AnimatorParameterType::Bool); i >= 0 && values_[i].b != v) {
    values_[i].b = v;
    ParamChanged(i);
  }
}
void Animator::SetFloat(std::string_view name, float v) {
  EnsureStarted();
  // A non-finite value leaves the previous one in place. NaN would also differ from itself and
  // count as a change on each call.
  if (!std::isfinite(v)) return;
  if (int i = Param(name, AnimatorParameterType::Float); i >= 0 && values_[i].f != v) {
    values_[i].f = v;
    ParamChanged(i);
  }
}
void Animator::SetInteger(std::string_view name, int v) {
  EnsureStarted();
  if (int i = Param(name, AnimatorParameterType::Int); i >= 0 && values_[i].i != v) {
    values_[i].i = v;
    ParamChanged(i);
  }
}
// Stays set until a transition that tests it as a trigger starts, or until ResetTrigger; setting
// it twice before that has the effect of once.
void Animator::SetTrigger(std::string_view name) {
  EnsureStarted();
  if (int i = Param(name, AnimatorParameterType::Trigger); i >= 0 && !values_[i].b) {
    values_[i].b = true;
    ParamChanged(i);
  }
}
void Animator::ResetTrigger(std::string_view name) {
  EnsureStarted();
  if (int i = Param(name, AnimatorParameterType::Trigger); i >= 0 && values_[i].b) {
    values_[i].b = false;
    ParamChanged(i);
  }
}
// Also answers for triggers: true while one is set and not yet consumed.
bool Animator::GetBool(std::string_view name) const {
  int i = Param(name, AnimatorParameterType::Bool);
  if (i < 0) i = Param(name, AnimatorParameterType::Trigger);
  return i >= 0 && values_[i].b;
}
float Animator::GetFloat(std::string_view name) const {
  int i = Param(name, AnimatorParameterType::Float);
  return i >= 0 ? values_[i].f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
  int i = Param(name, AnimatorParameterType::Int);
  return i >= 0 ? values_[i].i : 0;
}
bool Animator::HasParameter(std::string_view name) const { return controller_ && controller_->FindParameter(name) >= 0; }

// --- states -------------------------------------------------------------------------

float Animator::StateLength(int s) const {
  if (!controller_ || s < 0) return 0;
  const AnimState& st = controller_->states[s];
  if (st.clip) return st.clip->length;
  if (st.blend.empty()) return 0;
  size_t i0, i1;
  float u;
  BlendWeights(st.blend, values_[st.blendParam].f, i0, i1, u);
  // The length follows the blend: motions of 1.0 s and 0.6 s at u = 0.25 give 0.75 + 0.15 = 0.9 s.
  // Both motions run on one normalized time, so their cycles stay in step.
  return st.blend[i0].clip->length * (1 - u) + st.blend[i1].clip->length * u;
}

// Indexes the controller directly; the caller has checked that there is one and that s is a valid
// state.
float Animator::StateSpeed(int s) const {
  const AnimState& st = controller_->states[s];
  float v = st.speed;
  if (st.speedParam >= 0) v *= values_[st.speedParam].f;
  return v;
}

const AnimClip* Animator::EventClip(int s) const {
  if (!controller_ || s < 0) return nullptr;
  const AnimState& st = controller_->states[s];
  if (st.clip) return st.clip;
  if (st.blend.empty()) return nullptr;
  size_t i0, i1;
  float u;
  BlendWeights(st.blend, values_[st.blendParam].f, i0, i1, u);
  // Only the heavier motion of a blend delivers events, otherwise two walking clips would each
  // report their own footsteps. An even split goes to the second.
  return st.blend[u < 0.5f ? i0 : i1].clip;
}

// During a fade this is the state being left; the one being entered is in
// GetNextAnimatorStateInfo. The layer argument is ignored.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const {
  AnimatorStateInfo info;
  if (!controller_ || cur_.state < 0) return info;
  info.state = cur_.state;
  info.name = controller_->states[cur_.state].name;
  info.normalizedTime = cur_.time;
  info.length = StateLength(cur_.state);
  info.loop = controller_->states[cur_.state].loop;
  return info;
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int) const {
  AnimatorStateInfo info;
  if (!controller_ || next_.state < 0) return info;
  info.state = next_.state;
  info.name = controller_->states[next_.state].name;
  info.normalizedTime = next_.time;
  info.length = StateLength(next_.state);
  info.loop = controller_->states[next_.state].loop;
  return info;
}

// Queues the events in (from, to]. The start itself counts only on the first step of a visit,
// since otherwise an event on a step boundary would be queued by both steps. Nothing is delivered
// here, because a handler could change the playback while it is being advanced.
void Animator::FireEvents(Playback& p, const AnimClip& clip, float from, float to) {
  if (clip.events.empty() || !(to > from)) return;
  const float L = clip.length;
  auto fireRange = [&](float lo, float hi, bool includeLo) {
    for (size_t k = 0; k < clip.events.size(); ++k) {
      const AnimEvent& e = clip.events[k];
      float n = e.t / L;
      if ((includeLo ? n >= lo : n > lo) && n <= hi) {
        pending_.push_back({e.name, e.arg});
        // endFired has one bit per event index, so end events from index 32 on are not tracked,
        // and ForceEndEvents stops at the same limit.
        if (e.atEnd && k < 32) p.endFired |= 1u << k;
      }
    }
  };
  bool loop = controller_->states[p.state].loop;
  if (!loop) {
    // A finished clip keeps counting time past 1 but has no more events: a step from 0.9 to 1.2
    // fires the one at 1.0, the step after it fires nothing.
    if (from >= 1) return;
    fireRange(from, std::min(to, 1.0f), p.fresh);
    return;
  }
  float c0 = std::floor(from), c1 = std::floor(to);
  if (c1 - c0 > 3) c0 = c1 - 3;  // absurd speeds: keep to the last few cycles
  // Goes through the cycles touched. From 0.9 to 2.1 the ranges are (0.9, 1], [0, 1] and [0, 0.1],
  // so an event at 0.95 fires twice.
  for (float c = c0; c <= c1; c += 1) {
    // Compared with the real start and not c0: after the cut above, the first cycle visited is a
    // whole one and must begin at 0. From 0.5 to 6.2, cycles 3, 4 and 5 run in full, then 6 up to
    // 0.2.
    bool first = c == std::floor(from);
    float lo = first ? from - c : 0;
    float hi = c == c1 ? to - c : 1;
    fireRange(lo, hi, !first || p.fresh);
  }
}

// Converts seconds to normalized time: 0.05 s at speed 2 in a 0.5 s state adds 0.2. A state of
// zero length stands still, and backward play fires no events. FireEvents has to run before fresh
// is cleared, as it reads it.
void Animator::Advance(Playback& p, float dt, bool events) {
  if (p.state < 0) return;
  float len = StateLength(p.state);
  float dn = len > 0 ? dt * StateSpeed(p.state) / len : 0;
  p.prevTime = p.time;
  float to = p.time + dn;
  if (events && dn > 0)
    if (const AnimClip* c = EventClip(p.state)) FireEvents(p, *c, p.time, to);
  p.time = to;
  p.fresh = false;
}

// Queues the end events a state has not fired during this visit when it is cut short, so game code
// waiting for the end of an action still hears of it. The bits in endFired prevent a second
// delivery.
void Animator::ForceEndEvents(Playback& p) {
  const AnimClip* c = EventClip(p.state);
  if (!c) return;
  for (size_t k = 0; k < c->events.size() && k < 32; ++k) {
    const AnimEvent& e = c->events[k];
    if (e.atEnd && !(p.endFired & (1u << k))) {
      pending_.push_back({e.name, e.arg});
      p.endFired |= 1u << k;
    }
  }
}

// All conditions must hold, and an empty list holds. Triggers are merely tested here;
// StartTransition consumes them, so a transition still waiting for its exit time does not use them
// up.
bool Animator::ConditionsHold(const AnimTransition& t) const {
  for (const TransitionCondition& c : t.conditions) {
    const Value& v = values_[c.param];
    bool isInt = controller_->parameters[c.param].type == AnimatorParameterType::Int;
    float num = isInt ? static_cast<float>(v.i) : v.f;
    switch (c.mode) {
      case ConditionMode::If:
      case ConditionMode::Trigger:
        if (!v.b) return false;
        break;
      case ConditionMode::IfNot:
        if (v.b) return false;
        break;
      case ConditionMode::Greater:
        // The negated form makes a NaN fail the condition.
        if (!(num > c.threshold)) return false;
        break;
      case ConditionMode::Less:
        if (!(num < c.threshold)) return false;
        break;
      case ConditionMode::Equals:
        // Equality works on integers with the threshold rounded to the nearest: 2.9 compares as 3.
        if (v.i != static_cast<int>(std::lround(c.threshold))) return false;
        break;
      case ConditionMode::NotEqual:
        if (v.i == static_cast<int>(std::lround(c.threshold))) return false;
        break;
    }
  }
  return true;
}

bool Animator::ExitTimeReached(const AnimTransition& t, const Playback& p) const {
  if (!t.hasExitTime) return true;
  bool loop = controller_->states[p.state].loop;
  // With exit time 0.8, a step from 1.7 to 1.85 gives floor(1.05) > floor(0.9) and passes. The
  // next step to 1.95 does not, so a condition that becomes true then waits until 2.8.
  if (loop && t.exitTime < 1) {
    // Once per cycle, when the fractional time passes the exit time.
    return std::floor(p.time - t.exitTime) > std::floor(p.prevTime - t.exitTime) ||
           (p.time >= t.exitTime && p.prevTime < t.exitTime);
  }
  // Here the time counts whole passes too: 2.5 on a looping state means two and a half cycles, and
  // it stays reached from then on.
  return p.time >= t.exitTime;
}

void Animator::StartTransition(int to, float duration, float offset, const std::vector<TransitionCondition>* consume) {
  // Null when the fade was asked for by CrossFade, which uses up no triggers.
  if (consume)
    for (const TransitionCondition& c : *consume)
      if (c.mode == ConditionMode::Trigger && values_[c.param].b) {
        values_[c.param].b = false;
        ParamChanged(c.param);
      }
  checkedState_ = -1;  // a new visit: every transition is looked at again
  if (IsInTransition()) {
    // Interrupted: fade from the pose as it stands now.
    ForceEndEvents(next_);
    // Without a computed pose there is nothing to freeze, and the fade starts from the interrupted
    // target state, which keeps playing.
    frozenSource_ = poseValid_;
    if (poseValid_) {
      // pose_ is filled lazily and may lag behind the last tick. Sampling also has to come before
      // frozen_ is overwritten, since a pending fade may itself read frozen_.
      SamplePendingPose();
      frozen_ = pose_;
    }
    cur_ = next_;
  } else {
    // Done at the start of the fade, because the state being left advances without events from now
    // on.
    ForceEndEvents(cur_);
    frozenSource_ = false;
  }
  next_ = Playback{};
  next_.state = to;
  next_.time = next_.prevTime = offset;
  fadeTime_ = 0;
  fadeDuration_ = duration;
  // A zero, negative or NaN duration is a cut: the new state becomes current at once.
  if (!(duration > 0)) {
    cur_ = next_;
    next_ = Playback{};
    frozenSource_ = false;
  }
}

void Animator::EvaluateTransitions() {
  // During a fade the target state's transitions are the ones looked at, so a fade can be
  // interrupted. This refers to cur_ or next_ itself, which StartTransition overwrites, hence the
  // return right after each call to it.
  const Playback& active = IsInTransition() ? next_ : cur_;
  if (active.state < 0) return;
  const auto& all = controller_->transitions;
  // Found false at the last look from this state, and none of its parameters changed since.
  const bool lookAtAll = checkedState_ != active.state;
  // Taken and cleared before any transition starts, so that changes made by consuming a trigger
  // are kept for the next look.
  const uint64_t changed = changedParams_;
  checkedState_ = active.state;
  changedParams_ = 0;
  if (!lookAtAll) {
    // Nothing that could make a transition of this state (or of any state) fire has changed.
    const AnimState& st = controller_->states[active.state];
    if (!st.timedTransitions && !controller_->anyStateTimed &&
        ((st.watchedParams | controller_->anyStateWatchedParams) & changed) == 0)
      return;
  }
  // Timed transitions are looked at each time, as time alone can make them true. Bits are shared
  // modulo 64: parameters 6 and 70 both use bit 6, which costs a needless look but misses nothing
  // while ParamChanged maps indices the same way.
  auto stillFalse = [&](const AnimTransition& t) {
    if (lookAtAll || t.hasExitTime) return false;
    for (const TransitionCondition& c : t.conditions)
      if (changed & (uint64_t{1} << (static_cast<unsigned>(c.param) & 63u))) return false;
    return true;
  };
  // Any-state transitions go before the state's own, and the first one that holds wins, so the
  // order of the lists is their priority.
  for (int idx : controller_->anyStateTransitions) {
    const AnimTransition& t = all[idx];
    // Otherwise a condition that stays true would restart the state over and over.
    if (!t.canTransitionToSelf && t.to == active.state) continue;
    if (stillFalse(t)) continue;
    if (ConditionsHold(t) && ExitTimeReached(t, active)) {
      StartTransition(t.to, t.duration, t.offset, &t.conditions);
      return;
    }
  }
  for (int idx : controller_->states[active.state].transitions) {
    const AnimTransition& t = all[idx];
    if (stillFalse(t)) continue;
    if (ConditionsHold(t) && ExitTimeReached(t, active)) {
      StartTransition(t.to, t.duration, t.offset, &t.conditions);
      return;
    }
  }
}

// Cuts to the state without a fade. An unknown name logs a warning and leaves playback alone; a
// non-finite time starts at 0.
void Animator::Play(std::string_view stateName, float normalizedTime) {
  EnsureStarted();
  if (!controller_) return;
  int s = controller_->FindState(stateName);
  if (s < 0) {
    Log::Warning("animator of \"" + gameObject()->name() + "\": no state \"" + std::string(stateName) + "\"");
    return;
  }
  if (IsInTransition()) ForceEndEvents(next_);
  ForceEndEvents(cur_);
  next_ = Playback{};
  frozenSource_ = false;
  cur_ = Playback{};
  cur_.state = s;
  checkedState_ = -1;
  cur_.time = cur_.prevTime = std::isfinite(normalizedTime) ? normalizedTime : 0;
  // Comes last so that handlers see the new state and may call Play again, or destroy the
  // character.
  DispatchEvents();  // end events of what was cut short
}

// The fade time is in seconds, scaled by the animator's speed as it runs, while the offset is a
// fraction of the state's length. Non-finite values count as 0, which for the fade means a cut.
void Animator::CrossFade(std::string_view stateName, float fixedTime, float normalizedTimeOffset) {
  EnsureStarted();
  if (!controller_) return;
  int s = controller_->FindState(stateName);
  if (s < 0) {
    Log::Warning("animator of \"" + gameObject()->name() + "\": no state \"" + std::string(stateName) + "\"");
    return;
  }
  if (!std::isfinite(fixedTime)) fixedTime = 0;
  StartTransition(s, std::max(0.0f, fixedTime), std::isfinite(normalizedTimeOffset) ? normalizedTimeOffset : 0, nullptr);
  DispatchEvents();  // end events of what was cut short
}

// --- the tick -----------------------------------------------------------------------

float Animator::BlendValue(const Playback& p) const {
  const AnimState& st = controller_->states[p.state];
  return st.clip || st.blendParam < 0 ? 0.0f : values_[st.blendParam].f;
}

// The blend value is passed in instead of read from values_, so a pose sampled later uses the
// parameters as they stood at the tick.
void Animator::SamplePose(const Playback& p, float blend, const HumanRig* r, Pose& out) const {
  const AnimState& st = controller_->states[p.state];
  if (st.clip) {
    SampleClip(*st.clip, ClipTime(*st.clip, p.time, st.loop), r, out);
    return;
  }
  size_t i0, i1;
  float u;
  BlendWeights(st.blend, blend, i0, i1, u);
  const AnimClip& a = *st.blend[i0].clip;
  SampleClip(a, ClipTime(a, p.time, st.loop), r, out);
  if (i1 != i0 && u > 0) {
    Pose other;
    const AnimClip& b = *st.blend[i1].clip;
    SampleClip(b, ClipTime(b, p.time, st.loop), r, other);
    BlendPose(out, other, u, out);
  }
}

// Keeps a copy of the playback, because cur_ and next_ may be replaced by the end of a fade or a
// new transition before the motion is resolved. Two slots suffice: the source and the target of a
// fade.
void Animator::QueueRootSample(const Playback& p, float weight) {
  if (p.state < 0 || !(weight > 0) || rootSampleCount_ >= 2) return;
  RootSample& r = rootSamples_[rootSampleCount_++];
  r.playback = p;
  r.weight = weight;
  r.blend = BlendValue(p);
}

// Clears the pending mark first and stores the result, so the samples are worked out at most once
// per tick. Yaw is summed as an angle and turned into a rotation about Y at the end.
void Animator::ResolveRootMotion() const {
  rootPending_ = false;
  Vec3 dpos(0);
  float dyaw = 0;
  for (int i = 0; i < rootSampleCount_; ++i)
    SampleRootMotion(rootSamples_[i].playback, rootSamples_[i].weight, rootSamples_[i].blend, dpos, dyaw);
  deltaPosition_ = dpos * rootScale_;
  deltaRotation_ = AngleAxis(dyaw, {0, 1, 0});
}

void Animator::SampleRootMotion(const Playback& p, float weight, float blend, Vec3& dpos, float& dyaw) const {
  if (p.state < 0 || !(weight > 0)) return;
  const AnimState& st = controller_->states[p.state];
  Vec3 d;
  float y;
  if (st.clip) {
    ClipRootDelta(*st.clip, st.loop, p.prevTime, p.time, d, y);
    dpos += d * weight;
    dyaw += y * weight;
    return;
  }
  size_t i0, i1;
  float u;
  BlendWeights(st.blend, blend, i0, i1, u);
  // The two motions share the sample's weight: weight 0.5 with u = 0.25 gives 0.375 and 0.125.
  ClipRootDelta(*st.blend[i0].clip, st.loop, p.prevTime, p.time, d, y);
  dpos += d * weight * (1 - u);
  dyaw += y * weight * (1 - u);
  if (i1 != i0) {
    ClipRootDelta(*st.blend[i1].clip, st.loop, p.prevTime, p.time, d, y);
    dpos += d * weight * u;
    dyaw += y * weight * u;
  }
}

void Animator::Tick(float dt, bool evaluatePose) {
  EnsureStarted();
  poseCulled_ = !evaluatePose;
  // Reset ahead of the early return, so an animator with nothing to play reports no motion instead
  // of its last one.
  deltaPosition_ = Vec3(0);
  deltaRotation_ = Quat(1, 0, 0, 0);
  rootPending_ = false;
  rootSampleCount_ = 0;
  if (!controller_ || cur_.state < 0) return;
  dt *= speed;
  // A negative speed holds the animation still instead of playing it backwards.
  if (!std::isfinite(dt) || dt < 0) dt = 0;

  float fadeW = 0;
  if (IsInTransition()) {
    fadeTime_ += dt;
    fadeW = fadeDuration_ > 0 ? std::clamp(fadeTime_ / fadeDuration_, 0.0f, 1.0f) : 1.0f;
    Advance(cur_, dt, false);
    Advance(next_, dt, true);
    // A frozen pose does not move, so the target then supplies its full root motion instead of a
    // share that grows with the fade.
    if (!frozenSource_) QueueRootSample(cur_, 1 - fadeW);
    QueueRootSample(next_, frozenSource_ ? 1.0f : fadeW);
    if (fadeTime_ >= fadeDuration_) {
      cur_ = next_;
      next_ = Playback{};
      frozenSource_ = false;
    }
  } else {
    Advance(cur_, dt, true);
    QueueRootSample(cur_, 1);
  }
  // Runs after the advance, so exit times are tested against this tick's times. A fade begun here
  // has weight 0 in this tick's pose.
  EvaluateTransitions();

  // Root motion: applied now when asked to, else worked out if somebody reads it.
  HumanRig* r = rig();
  tickedWithoutRig_ = r == nullptr;
  rootScale_ = r ? r->motionScale() : 1.0f;
  rootPending_ = rootSampleCount_ > 0;
  if (applyRootMotion && rootPending_) {
    ResolveRootMotion();
    if (glm::length(deltaPosition_) > 0 || deltaRotation_ != Quat(1, 0, 0, 0)) {
      Transform& t = *transform();
      // The delta is in the character's own space: it is turned by the rotation held before this
      // step, then the yaw is applied on the right.
      t.SetPositionAndRotation(t.position() + t.TransformVector(deltaPosition_), t.rotation() * deltaRotation_);
    }
  }

  // Pose: what to sample is noted now, with the parameters as they stand; the sampling waits
  // until the pose is needed.
  if (evaluatePose && r) {
    PoseTask& t = poseTask_;
    t.rig = r;
    if (IsInTransition()) {
      t.kind = frozenSource_ ? PoseTask::kFadeFromFrozen : PoseTask::kFade;
      // Worked out afresh instead of reusing fadeW, since EvaluateTransitions may just have
      // started another fade.
      t.weight = fadeDuration_ > 0 ? std::clamp(fadeTime_ / fadeDuration_, 0.0f, 1.0f) : 1.0f;
      t.from = cur_;
      t.fromBlend = frozenSource_ ? 0.0f : BlendValue(cur_);
      t.to = next_;
      t.toBlend = BlendValue(next_);
    } else {
      t.kind = PoseTask::kState;
      t.to = cur_;
      t.toBlend = BlendValue(cur_);
    }
    poseValid_ = true;
  } else {
    // Drops a task not sampled yet and marks the pose as unusable, so the bones stay as they are
    // and no later fade freezes an outdated pose.
    poseTask_.kind = PoseTask::kNone;
    poseValid_ = false;
  }
  // The last step, because a handler may destroy this animator; AnimSystem::Run looks its slot up
  // again afterwards for the same reason.
  DispatchEvents();
}

void Animator::DispatchEvents() {
  if (pending_.empty()) return;
  std::vector<PendingEvent> events;
  // The list moves to the stack: a handler may queue and dispatch more events through Play, or
  // destroy the object that owns pending_. Once the object is gone, the remaining events are
  // dropped.
  events.swap(pending_);
  Ref<GameObject> self(gameObject());
  for (auto& e : events) {
    if (!self) break;
    self->SendMessage(e.name, e.arg);
  }
}

// --- IK -------------------------------------------------------------------------------

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
  // Values are limited to 0..1, and a non-finite one falls back to the given default.
  auto ok = [](float v, float d) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : d; };
  lookWeight_ = ok(weight, 0);
  lookBody_ = ok(body, 0);
  lookHead_ = ok(head, 1);
  lookEyes_ = ok(eyes, 0);
  lookClamp_ = ok(clamp, 0.5f);
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float w) {
  ik_[Goal(goal)].positionWeight = std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f;
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float w) {
  ik_[Goal(goal)].rotationWeight = std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f;
}

int Animator::AddIKPassListener(std::function<void(Animator&)> fn) {
  IKListener l;
  l.id = nextListenerId_++;
  l.fn = std::move(fn);
  return JoinIK(std::move(l));
}

// The callback is skipped once its owner is gone; the entry itself stays until it is removed by
// id.
int Animator::AddIKPassListener(Component* owner, void (*fn)(Component&, Animator&)) {
  IKListener l;
  l.id = nextListenerId_++;
  l.owner = owner;
  l.call = fn;
  return JoinIK(std::move(l));
}

int Animator::JoinIK(IKListener l) {
  const int id = l.id;
  // While a pass runs, new listeners wait in addedIK_: growing moreIK_ could move the entry whose
  // callback is executing. They are first called in a later pass.
  if (ikPasses_ > 0) addedIK_.push_back(std::move(l));
  else if (firstIK_.id == 0 && moreIK_.empty()) firstIK_ = std::move(l);
  else moreIK_.push_back(std::move(l));
  return id;
}

void Animator::RemoveIKPassListener(int id) {
  if (id == 0) return;
  auto added = std::find_if(addedIK_.begin(), addedIK_.end(), [id](const IKListener& l) { return l.id == id; });
  if (added != addedIK_.end()) {
    addedIK_.erase(added);
    return;
  }
  if (firstIK_.id == id) {
    // Only marked, with id 0 standing for an empty entry, because a running pass may hold a
    // reference to it. TidyIK closes the gaps when no pass is active.
    firstIK_.id = 0;
  } else {
    auto it = std::find_if(moreIK_.begin(), moreIK_.end(), [id](const IKListener& l) { return l.id == id; });
    if (it == moreIK_.end()) return;
    it->id = 0;
  }
  ikRemoved_ = true;
  if (ikPasses_ == 0) TidyIK();
}

// Must not run during a pass, as it moves entries. Removing gaps before adding the newcomers keeps
// the listeners in the order they joined.
void Animator::TidyIK() {
  if (ikRemoved_) {
    ikRemoved_ = false;
    moreIK_.erase(std::remove_if(moreIK_.begin(), moreIK_.end(), [](const IKListener& l) { return l.id == 0; }),
                  moreIK_.end());
    if (firstIK_.id == 0) {
      firstIK_ = IKListener{};
      if (!moreIK_.empty()) {
        firstIK_ = std::move(moreIK_.front());
        moreIK_.erase(moreIK_.begin());
      }
    }
  }
  if (!addedIK_.empty()) {
    std::vector<IKListener> added;
    added.swap(addedIK_);
    for (IKListener& l : added) JoinIK(std::move(l));
  }
}

// Returns false when the callback destroyed the animator; the caller must then return without
// touching a member.
bool Animator::CallIK(IKListener& l, const Ref<Animator>& self) {
  if (l.id == 0) return true;
  if (l.call) {
    if (Component* c = l.owner.get()) l.call(*c, *this);
    return static_cast<bool>(self);
  }
  const int id = l.id;
  // Held on the stack during the call, so the function and its captures outlive an animator
  // destroyed by it. It goes back only if the entry still has the same id, that is, was not
  // removed meanwhile.
  std::function<void(Animator&)> fn = std::move(l.fn);
  fn(*this);
  if (!self) return false;
  if (l.id == id) l.fn = std::move(fn);
  return true;
}

// Runs on worker threads, so it writes nothing but this animator's own pose and task. Resetting
// the kind at the end makes a further call do nothing until the next tick records a task.
void Animator::SamplePendingPose() const {
  const PoseTask& t = poseTask_;
  switch (t.kind) {
    case PoseTask::kNone:
      return;
    case PoseTask::kState:
      SamplePose(t.to, t.toBlend, t.rig, pose_);
      break;
    case PoseTask::kFade: {
      Pose src, dst;
      SamplePose(t.from, t.fromBlend, t.rig, src);
      SamplePose(t.to, t.toBlend, t.rig, dst);
      BlendPose(src, dst, t.weight, pose_);
      break;
    }
    case PoseTask::kFadeFromFrozen: {
      Pose dst;
      SamplePose(t.to, t.toBlend, t.rig, dst);
      BlendPose(frozen_, dst, t.weight, pose_);
      break;
    }
  }
  poseTask_.kind = PoseTask::kNone;
}

void Animator::ApplyPoseAndIK() {
  if (tickedWithoutRig_) return;  // nothing to pose (the next tick looks for a rig again)
  HumanRig* r = rig();
  if (!r || !poseOutput_) return;
  SamplePendingPose();
  if (poseValid_) {
    for (int i = 0; i < kHumanBoneCount; ++i)
      if (Transform* t = r->GetBone(static_cast<HumanBone>(i))) t->SetLocalRotation(pose_.rot[i]);
    // The hips alone get a position; the other bones are only rotated, which keeps the rig's limb
    // lengths.
    if (Transform* h = r->GetBone(HumanBone::Hips)) h->SetLocalPosition(pose_.hips);
  }
  if (!ikActive_) return;
  if (firstIK_.id != 0 || !moreIK_.empty()) {
    // A listener may add or remove listeners, or destroy the character.
    Ref<Animator> self(this);
    // A count and not a flag, so lists are tidied when the outermost pass ends. The early returns
    // below leave it raised, since the animator no longer exists by then.
    ++ikPasses_;
    if (!CallIK(firstIK_, self)) return;
    for (size_t i = 0; i < moreIK_.size(); ++i)
      if (!CallIK(moreIK_[i], self)) return;
    if (--ikPasses_ == 0 && (ikRemoved_ || !addedIK_.empty())) TidyIK();
  }
  // Where nothing draws the bones (no window, or culled), the game still hears the IK pass and
  // sets its goals, but the limbs are not solved: nobody would see them.
  if (poseCulled_) return;
  RunIK();
}

void Animator::RunIK() {
  HumanRig* r = rig();
  if (!r) return;
  Transform& root = *transform();
  struct Limb {
    HumanBone a, b, c;
    Vec3 defaultHint;
  };
  // The rows must follow the index order of ik_: left foot, right foot, left hand, right hand.
  // Default hints are in the character's space: knees bend towards +z, elbows towards -z and
  // slightly outward.
  static const Limb kLimbs[4] = {
      {HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot, {0, 0, 1}},
      {HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot, {0, 0, 1}},
      {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand, {-0.4f, 0, -1}},
      {HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand, {0.4f, 0, -1}},
  };
  for (size_t g = 0; g < 4; ++g) {
    IKGoalState& goal = ik_[g];
    // A target overwrites the stored goal on each pass. If it goes away, the goal stays where the
    // target last was.
    if (GameObject* t = goal.target.get()) {
      goal.position = t->transform().position();
      goal.rotation = t->transform().rotation();
    }
    if (!(goal.positionWeight > 0) && !(goal.rotationWeight > 0)) continue;
    Transform* a = r->GetBone(kLimbs[g].a);
    Transform* b = r->GetBone(kLimbs[g].b);
    Transform* c = r->GetBone(kLimbs[g].c);
    if (!a || !b || !c) continue;
    if (goal.positionWeight > 0) {
      // A hint of practically no length has no direction to bend towards and counts as not set.
      Vec3 hintLocal = glm::length(goal.hint) > 1e-5f ? goal.hint : kLimbs[g].defaultHint;
      SolveTwoBoneIK(*a, *b, *c, goal.position, root.TransformDirection(hintLocal), goal.positionWeight);
    }
    // After the position solve, which turns the parent bones and would carry this rotation along
    // with them.
    if (goal.rotationWeight > 0)
      c->SetRotation(glm::normalize(glm::slerp(c->rotation(), glm::normalize(goal.rotation), goal.rotationWeight)));
  }
  // The look-at comes after the limbs, and a live target object takes precedence over the fixed
  // position.
  if (lookWeight_ > 0) {
    Vec3 target = lookTarget_ ? lookTarget_->transform().position() : lookPos_;
    Transform* chest = r->GetBone(HumanBone::Chest);
    Vec3 bodyFwd = chest ? chest->forward() : root.forward();
    LookAtSettings s{lookWeight_, lookBody_, lookHead_, lookEyes_, lookClamp_};
    SolveLookAt(r->GetBone(HumanBone::Spine), chest, r->GetBone(HumanBone::Neck), r->GetBone(HumanBone::Head),
                r->GetBone(HumanBone::LeftEye), r->GetBone(HumanBone::RightEye), bodyFwd, target, s);
  }
}

}  // namespace bw
