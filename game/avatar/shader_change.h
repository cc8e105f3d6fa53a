// The character look switch on the game-manager object. The look setting is
// process-wide: 0 the plain look, 1 the toon outline look.
#pragma once
#include "engine/core/component.h"
#include "game/core/notification_object.h"

class ShaderChange : public bw::Component {
 public:
  BW_COMPONENT(ShaderChange)
  // The look setting, read by everyone who dresses a character.
  inline static NotificationObject<int> shader{0};
};
