#include "engine/anim/anim_system.h"

#include <algorithm>
#include <memory>

#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/anim/ragdoll.h"
#include "engine/core/game_object.h"
#include "engine/core/jobs.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"

namespace bw {

namespace {

// Animators a thread samples at a time: a pose is some microseconds of work, and the campus's
// crowd is spread over the threads.
constexpr int kAnimatorsPerPiece = 16;

// Keeps the system alive for as long as its runtime: it sits on a persistent object
// that the runtime destroys with everything else.
class AnimSystemHost final : public Component {
  BW_COMPONENT(AnimSystemHost)
  AnimSystem system;
  Runtime* rt = nullptr;
  void OnDestroy() override {
    if (rt) rt->RemoveSystem(&system);
  }
};

}  // namespace

void AnimSystem::Register(Animator* a) {
  if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
}

void AnimSystem::Unregister(Animator* a) {
  if (a->inPoseList_) {
    posing_.erase(std::remove(posing_.begin(), posing_.end(), a), posing_.end());
    a->inPoseList_ = false;
  }
  auto it = std::find(animators_.begin(), animators_.end(), a);
  if (it == animators_.end()) return;
  if (iterating_) {
    *it = nullptr;
    holes_ = true;
  } else {
    animators_.erase(it);
  }
}

size_t AnimSystem::animatorCount() const {
  return static_cast<size_t>(std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; }));
}

void AnimSystem::Run(bool physicsStep, float dt) {
  iterating_ = true;
  // Animators enabled by an event during this pass join it (the loop reads the size each time).
  for (size_t i = 0; i < animators_.size(); ++i) {
    Animator* a = animators_[i];
    if (!a) continue;
    bool physics = a->updateMode == AnimatorUpdateMode::AnimatePhysics;
    if (physics != physicsStep) continue;
    float step = a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : dt;
    const bool pose = evaluatePoses || a->cullingMode == AnimatorCullingMode::AlwaysAnimate;
    a->Tick(step, pose);
    // Looked up again: an event during the tick may have destroyed the character.
    a = animators_[i];
    if (a && a->posePending() && !a->inPoseList_) {
      a->inPoseList_ = true;
      posing_.push_back(a);
    }
  }
  if (!physicsStep) {
    // The poses the ticks asked for (these and the physics steps'), sampled on as many threads as
    // there are: each animator writes only its own pose.
    jobs::ParallelFor(static_cast<int>(posing_.size()), kAnimatorsPerPiece, [this](int begin, int end, int) {
      for (int i = begin; i < end; ++i) posing_[static_cast<size_t>(i)]->SamplePendingPose();
    });
    for (Animator* a : posing_) a->inPoseList_ = false;
    posing_.clear();
    // Poses and IK after every animator has moved, so that IK targets on other characters are current.
    for (size_t i = 0; i < animators_.size(); ++i)
      if (Animator* a = animators_[i]) a->ApplyPoseAndIK();
  }
  iterating_ = false;
  if (holes_) {
    animators_.erase(std::remove(animators_.begin(), animators_.end(), nullptr), animators_.end());
    holes_ = false;
  }
}

void AnimSystem::FixedStep(float dt) { Run(true, dt); }
void AnimSystem::AfterUpdate(float dt) { Run(false, dt); }

void InstallAnim(Runtime& rt) {
  if (rt.GetSystem<AnimSystem>()) return;
  GameObject* go = rt.CreateObject("AnimSystem");
  rt.DontDestroyOnLoad(go);
  auto* host = go->AddComponent<AnimSystemHost>();
  host->rt = &rt;
  rt.AddSystem(&host->system);
  for (Animator* a : rt.FindObjectsOfType<Animator>())
    if (a->isActiveAndEnabled()) host->system.Register(a);
}

void SetAnimEvaluatePoses(Runtime& rt, bool on) {
  if (auto* s = rt.GetSystem<AnimSystem>()) s->evaluatePoses = on;
}

void RegisterAnimComponents() {
  ComponentRegistry::Register<Animator>();
  ComponentRegistry::Register<HumanRig>();
  ComponentRegistry::Register<Ragdoll>();
}

}  // namespace bw
