// The animation module: InstallAnim adds the system that updates every enabled Animator
// after Update (or with the physics step, for AnimatePhysics animators), delivers their
// events, then writes poses and runs IK.
#pragma once
#include <vector>

#include "engine/core/runtime.h"

namespace bw {

class Animator;

class AnimSystem final : public System {
 public:
  const char* name() const override { return "anim"; }
  void FixedStep(float dt) override;
  void AfterUpdate(float dt) override;

  // Bone poses are computed only while this is on (headless runs switch it off; states,
  // transitions, events and root motion run either way). Animators whose cullingMode is
  // AlwaysAnimate pose their bones regardless.
  bool evaluatePoses = true;

  void Register(Animator* a);
  void Unregister(Animator* a);
  size_t animatorCount() const;

 private:
  void Run(bool physicsStep, float dt);
  std::vector<Animator*> animators_;
  // Animators whose ticks asked for a pose not applied yet (each once).
  std::vector<Animator*> posing_;
  bool iterating_ = false;
  bool holes_ = false;
};

// Adds the animation system to a runtime (once; it goes away with the runtime).
void InstallAnim(Runtime& rt);
// Switch bone pose evaluation on or off (see AnimSystem::evaluatePoses).
void SetAnimEvaluatePoses(Runtime& rt, bool on);
// Registers Animator, HumanRig and Ragdoll with the component registry.
void RegisterAnimComponents();

}  // namespace bw
