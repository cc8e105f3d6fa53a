// The player's item component, as far as the input handler reads it: the hands' items, the
// attack stance they call for and the follow-camera framing of the gun stance. Picking up,
// equipping, the bag and throwing build on these fields.
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/player/item.h"

class PickUpHandler : public bw::Component {
 public:
  BW_COMPONENT(PickUpHandler)

  std::vector<bw::Ref<bw::GameObject>> inventory;       // the bag
  bw::Ref<bw::GameObject> pickupItemR, pickupItemL;     // in the right / left hand
  Item::MotionType motionType = Item::DEFAULT;          // the current attack stance
  bw::Ref<Item> itemC_R, itemC_L;                       // the Item of the hand objects
  float gunRightOffset = 0.35f, gunDistance = 1.2f, gunHight = 1.45f;  // follow camera in gun stance

  // Lets go of the right-hand item: it leaves the hand and the stance returns to DEFAULT.
  // Returns the item's object (null when the hand was empty).
  bw::GameObject* DropItem();

  void Reflect(bw::Reflector& r) override;
};
