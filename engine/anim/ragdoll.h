// Ragdolls: switches a rigged character between animated, puppet and ragdoll.
#pragma once
#include "engine/core/component.h"

namespace bw {

enum class RagdollState { Animated = 0, Puppet = 1, Ragdoll = 2 };

class Ragdoll : public Component {
  BW_COMPONENT(Ragdoll)
  RagdollState state = RagdollState::Animated;
};

}  // namespace bw
