// The player's command component, as far as the input handler reads it: the player's own
// action mode, the mode saved when a menu opened, the speech line over the head and the
// full-body IK that gestures switch. The commands themselves (menus, orders, action points)
// build on these fields.
#pragma once
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Text;
}

class ActionManager : public bw::Component {
 public:
  BW_COMPONENT(ActionManager)
  // The player's own mode (not the characters' ActionMode).
  enum ActionMode : int32_t { IDLE = 0, CALL = 1, TALKIDLE = 2, TALK = 3, PICKUP = 4, ACTION = 5, STAY = 6 };

  ActionMode actionMode = IDLE;
  bw::Ref<bw::GameObject> target;           // the selected character, else empty
  bw::Ref<bw::GameObject> targetStayPoint;  // the action point the player stands at, else empty
  bw::Ref<bw::Text> actionText;             // the player's own speech line over the head
  float interval = 0;                       // talk cooldown (seconds)
  float callRadius = 5;
  bw::Ref<bw::Component> fullBodyBipedIK;   // the player's full-body IK, may be empty

  void Reflect(bw::Reflector& r) override;
  // Shows a text in the player's speech line (and its panel).
  void Say(const std::string& text);
};

class ActionHandler : public ActionManager {
 public:
  BW_COMPONENT(ActionHandler)
  ActionMode actionModeTmp = IDLE;  // the mode saved when a menu opened
  bw::Ref<bw::GameObject> dakko;    // the character the player carries, else empty

  void Reflect(bw::Reflector& r) override;
};

const char* ToString(ActionManager::ActionMode m);
