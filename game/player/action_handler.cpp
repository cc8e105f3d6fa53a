/*
 * Implements the player's command components: which fields are reflected, how the speech line is
 * shown and how a mode becomes its name. ActionHandler reflects the ActionManager fields first and
 * then adds its own two.
 */
#include "game/player/action_handler.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/ui/ui.h"

void ActionManager::Reflect(bw::Reflector& r) {
  r.Enum("actionMode", actionMode);
  r.Field("target", target);
  r.Field("targetStayPoint", targetStayPoint);
  r.Field("actionText", actionText);
  r.Field("interval", interval);
  r.Field("callRadius", callRadius);
}

void ActionManager::Say(const std::string& text) {
  bw::Text* t = actionText.get();
  if (!t) return;
  t->text = text;
  t->SetEnabled(true);
  // Only the direct parent is activated; enabling the text alone would show nothing while that
  // object is inactive.
  if (bw::Transform* p = t->transform()->parent()) p->gameObject()->SetActive(true);
}

void ActionHandler::Reflect(bw::Reflector& r) {
  ActionManager::Reflect(r);
  r.Enum("actionModeTmp", actionModeTmp);
  r.Field("dakko", dakko);
}

const char* ToString(ActionManager::ActionMode m) {
  switch (m) {
    case ActionManager::IDLE: return "IDLE";
    case ActionManager::CALL: return "CALL";
    case ActionManager::TALKIDLE: return "TALKIDLE";
    case ActionManager::TALK: return "TALK";
    case ActionManager::PICKUP: return "PICKUP";
    case ActionManager::ACTION: return "ACTION";
    case ActionManager::STAY: return "STAY";
  }
  // A value outside the enum, such as 7, gives an empty string, never null.
  return "";
}
