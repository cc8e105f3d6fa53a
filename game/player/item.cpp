/*
 * Implements the item record: value names for its enums, the loose-item label, the hand IK lookup
 * and reflection. Awake ties the record to its object by taking over the object's name and fills
 * the label if there is one.
 */
#include "game/player/item.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/core/text_localizer.h"

int Item::BodySlot(int charaType) {
  // The -1 for an unknown body type can go straight into IKTarget, which answers it with null.
  if (charaType < 0 || charaType > 4) return -1;
  return charaType == 4 ? 3 : charaType;
}

std::string Item::LabelText(std::string_view name, std::string_view nameEng) {
  return TextLocalizer::textSet(name, nameEng) + "(B)";
}

const char* Item::ItemTypeName(ItemType t) {
  // The table is indexed by the enum value, so its order and the bound below must change together
  // with ItemType.
  static const char* const kNames[] = {"MELEE_WEAPON", "GUN", "CONSUMABLE", "TOOL", "OBJECT", "FOOD"};
  return t >= 0 && t < 6 ? kNames[t] : "";
}

const char* Item::HandTypeName(HandType t) {
  static const char* const kNames[] = {"ONE_HAND", "TWO_HAND", "SHOULDER_L", "SHOULDER_R", "BACKPACK", "FOOT"};
  return t >= 0 && t < 6 ? kNames[t] : "";
}

const char* Item::MotionTypeName(MotionType t) {
  // ATTACK_G has value 8 and so stands after EAT, not after ATTACK_F.
  static const char* const kNames[] = {"DEFAULT",  "ATTACK_A", "ATTACK_B", "ATTACK_C", "ATTACK_D",
                                       "ATTACK_E", "ATTACK_F", "EAT",      "ATTACK_G"};
  return t >= 0 && t < 9 ? kNames[t] : "";
}

const char* Item::ThrowTypeName(ThrowType t) {
  // These strings double as animator parameter names, so their spelling, "IsTowHandThrow"
  // included, has to match the animator.
  static const char* const kNames[] = {"IsOneHandThrow", "IsTowHandThrow", "IsSoccerKick", "IsVolleyThrow"};
  return t >= 0 && t < 4 ? kNames[t] : "";
}

bw::GameObject* Item::IKTarget(bool leftHand, int slot) const {
  const auto& list = leftHand ? IK_HandL : IK_HandR;
  // The bound is the list's own length, not kSlotCount: with two entries, slot 3 gives null, as
  // does any slot of an empty list.
  if (slot < 0 || static_cast<size_t>(slot) >= list.size()) return nullptr;
  return list[static_cast<size_t>(slot)].get();
}

void Item::Awake() {
  // This replaces whatever resourcesName held before.
  resourcesName = gameObject()->name();
  if (itemText) itemText->text = LabelText(itemName, itemNameEng);
}

namespace {

void SlotField(bw::Reflector& r, const char* name, Item::SlotVectors& v) { r.Field(name, v.data(), v.size()); }

void BoolsField(bw::Reflector& r, const char* name, std::array<bool, Item::kSlotCount>& v) {
  // The flags pass through the reflector as a list of ints and are copied back afterwards. A list
  // shorter than four leaves the rest false: {1, 0} becomes true, false, false, false.
  std::vector<int> ints(v.begin(), v.end());
  r.Field(name, ints);
  for (size_t i = 0; i < v.size(); ++i) v[i] = i < ints.size() && ints[i] != 0;
}

}  // namespace

void Item::Reflect(bw::Reflector& r) {
  r.Field("itemName", itemName);
  r.Field("itemNameEng", itemNameEng);
  r.Field("itemText", itemText);
  r.Field("resourcesName", resourcesName);
  r.Field("boxCollider", boxCollider);
  r.Field("sphereCollider", sphereCollider);
  // The field is a plain Component reference, so the wanted type is given by name.
  r.ComponentRef("meleeWeapon", meleeWeapon, "MeleeWeapon");
  r.ComponentRef("gunWeapon", gunWeapon, "GunWeapon");
  r.Field("rg", rg);
  r.Field("price", price);
  SlotField(r, "pos", pos);
  SlotField(r, "rot", rot);
  SlotField(r, "posL", posL);
  SlotField(r, "rotL", rotL);
  r.Field("scale", scale);
  r.Field("useIK", useIK);
  r.Field("IK_HandL", IK_HandL);
  r.Field("IK_HandR", IK_HandR);
  BoolsField(r, "IK_HandL_Rotation", IK_HandL_Rotation);
  BoolsField(r, "IK_HandR_Rotation", IK_HandR_Rotation);
  r.Enum("motionType", motionType);
  r.Enum("itemType", itemType);
  r.Enum("handType", handType);
  r.Enum("throwType", throwType);
  r.Field("calorie", calorie);
  r.Field("favoRating", favoRating);
  SlotField(r, "inventoryPos", inventoryPos);
  SlotField(r, "inventoryRot", inventoryRot);
}
