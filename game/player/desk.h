// A classroom desk's bag place: a character that sits down at its desk puts its
// shoulder bags there (left, then right), and the desk remembers the last one put.
#pragma once
#include "engine/core/component.h"
#include "engine/core/ref.h"

class BehaviourMotor;

class DeskOption : public bw::Component {
 public:
  BW_COMPONENT(DeskOption)
  bw::Ref<bw::GameObject> bagT;  // where a bag goes
  bw::Ref<bw::GameObject> bag;   // the bag put there

  // Puts `item` at the bag place (detached, with the place's rotation) and records it.
  // False without a bag place or an item.
  bool PutBag(bw::GameObject* item);
  // The character's left, then right shoulder item, if held, go to the bag place and
  // leave their slots free. Nothing without a bag place.
  void SetBag(BehaviourMotor& character);
  void Reflect(bw::Reflector& r) override;
};
