// The record every object that can be picked up, carried, equipped, thrown, eaten,
// bought or given carries: what it is, how it is held, its names, price and food value,
// and where it sits on each of the four body slots.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class BoxCollider;
class SphereCollider;
class Rigidbody;
class Label3D;
}  // namespace bw

class Item : public bw::Component {
 public:
  BW_COMPONENT(Item)

  enum ItemType : int32_t { MELEE_WEAPON = 0, GUN = 1, CONSUMABLE = 2, TOOL = 3, OBJECT = 4, FOOD = 5 };
  enum HandType : int32_t { ONE_HAND = 0, TWO_HAND = 1, SHOULDER_L = 2, SHOULDER_R = 3, BACKPACK = 4, FOOT = 5 };
  enum MotionType : int32_t {
    DEFAULT = 0, ATTACK_A = 1, ATTACK_B = 2, ATTACK_C = 3, ATTACK_D = 4, ATTACK_E = 5, ATTACK_F = 6, EAT = 7,
    ATTACK_G = 8
  };
  // The value name is the animator bool set for the throw.
  enum ThrowType : int32_t { IsOneHandThrow = 0, IsTowHandThrow = 1, IsSoccerKick = 2, IsVolleyThrow = 3 };

  static constexpr int kSlotCount = 4;
  using SlotVectors = std::array<bw::Vec3, kSlotCount>;

  std::string itemName;     // Japanese
  std::string itemNameEng;  // English
  bw::Ref<bw::Label3D> itemText;  // label over the item while it lies loose
  std::string resourcesName;
  bw::Ref<bw::BoxCollider> boxCollider;
  bw::Ref<bw::SphereCollider> sphereCollider;
  bw::Ref<bw::Component> meleeWeapon;  // the weapon's melee hit component
  bw::Ref<bw::Component> gunWeapon;    // the firearm data of a gun
  bw::Ref<bw::Rigidbody> rg;
  int32_t price = 0;
  SlotVectors pos{}, rot{};    // right hand (or spine for shoulder items), per body slot
  SlotVectors posL{}, rotL{};  // left hand
  bw::Vec3 scale{1.0f};
  bool useIK = false;
  std::vector<bw::Ref<bw::GameObject>> IK_HandL, IK_HandR;  // per body slot; may be empty
  std::array<bool, kSlotCount> IK_HandL_Rotation{}, IK_HandR_Rotation{};
  MotionType motionType = DEFAULT;
  ItemType itemType = OBJECT;
  HandType handType = ONE_HAND;
  ThrowType throwType = IsOneHandThrow;
  float calorie = 0;
  float favoRating = 0;
  SlotVectors inventoryPos{}, inventoryRot{};

  // The body slot of a body type (NetworkPlayer.charaType): 0, 1, 2 keep their number,
  // 3 and 4 share slot 3. -1 for a body type outside 0..4.
  static int BodySlot(int charaType);
  // The label over a loose item: its name in the device language and the pick-up button.
  static std::string LabelText(std::string_view itemName, std::string_view itemNameEng);
  // Value names, as shown to the player and used as animator parameters and resource keys.
  static const char* ItemTypeName(ItemType t);
  static const char* HandTypeName(HandType t);
  static const char* MotionTypeName(MotionType t);
  static const char* ThrowTypeName(ThrowType t);

  // The IK target of a hand for a body slot, or null when the list has none there.
  bw::GameObject* IKTarget(bool leftHand, int slot) const;

  void Awake() override;
  void Reflect(bw::Reflector& r) override;
};
