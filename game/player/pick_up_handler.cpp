/*
 * Lets go of the right-hand item and reflects the hand, bag and gun camera fields. DropItem relies
 * on itemC_R, not pickupItemR, to tell whether the hand holds something.
 */
#include "game/player/pick_up_handler.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"

bw::GameObject* PickUpHandler::DropItem() {
  Item* item = itemC_R.get();
  if (!item) return nullptr;
  bw::GameObject* go = item->gameObject();
  go->transform().SetParent(nullptr, true);
  // An object held in both hands is cleared from the left too; a different left-hand item stays.
  if (pickupItemL.get() == go) {
    pickupItemL = nullptr;
    itemC_L = nullptr;
  }
  pickupItemR = nullptr;
  itemC_R = nullptr;
  motionType = Item::DEFAULT;
  return go;
}

void PickUpHandler::Reflect(bw::Reflector& r) {
  r.Field("inventory", inventory);
  r.Field("pickupItemR", pickupItemR);
  r.Field("pickupItemL", pickupItemL);
  r.Enum("motionType", motionType);
  r.Field("itemC_R", itemC_R);
  r.Field("itemC_L", itemC_L);
  r.Field("gunRightOffset", gunRightOffset);
  r.Field("gunDistance", gunDistance);
  r.Field("gunHight", gunHight);
}
