// The player's firearm component. The input handler only reads whether it is enabled (a gun
// in the hands keeps the full-body IK on while crouching) and switches it off for gestures.
#pragma once
#include "engine/core/component.h"

class AimHandler : public bw::Component {
 public:
  BW_COMPONENT(AimHandler)
};
