/*
 * Moves a character's shoulder bags to the desk's bag place. SetBag passes each shoulder slot to
 * PutBag and clears the slot only when PutBag succeeds.
 */
#include "game/player/desk.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/npc/behaviour_motor.h"

bool DeskOption::PutBag(bw::GameObject* item) {
  bw::GameObject* place = bagT.get();
  if (!place || !item) return false;
  item->transform().SetParent(nullptr, true);
  item->transform().SetPositionAndRotation(place->transform().position(), place->transform().rotation());
  bag = item;
  return true;
}

void DeskOption::SetBag(BehaviourMotor& character) {
  if (!bagT) return;
  // With two bags held, both get the same position and rotation, and `bag` ends up as the right
  // one.
  for (bw::Ref<bw::GameObject>* slot : {&character.pickupShoulderL, &character.pickupShoulderR}) {
    if (PutBag(slot->get())) *slot = nullptr;
  }
}

void DeskOption::Reflect(bw::Reflector& r) {
  r.Field("bagT", bagT);
  r.Field("bag", bag);
}
