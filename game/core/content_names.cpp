/*
 * Fills the engine's tag table and ties the numbered layers from GameLayer to the names that scene
 * data uses.
 */
#include "game/core/content_names.h"

#include "engine/core/layers.h"

namespace game {

void RegisterGameTagsAndLayers() {
  for (const char* tag :
       {"NPC", "Item", "Corpse", "StayPoint", "ActionPoint", "ShopPoint", "Caffe", "Pool", "ClothChange", "SubState",
        "Toilet_L", "Toilet_M", "Toilet_D", "Locker", "Vending", "Inventory", "Gun", "MeleeWeapon", "Weapon", "Object",
        "Ragdoll", "HitBox", "EnemyWeaponA", "AICar", "AutoBike", "RoadBike", "Soil"})
    bw::Tags::Add(tag);
  // Number and name have to stay paired as scenes expect. Slots 8 to 16 are contiguous and Police
  // sits apart at 21; kLayerDefault gets no name here.
  bw::LayerMask::SetName(kLayerObject, "Object");
  bw::LayerMask::SetName(kLayerPlayer, "Player");
  bw::LayerMask::SetName(kLayerNpc, "NPC");
  bw::LayerMask::SetName(kLayerItem, "Item");
  bw::LayerMask::SetName(kLayerWeapon, "Weapon");
  bw::LayerMask::SetName(kLayerRagdoll, "Ragdoll");
  bw::LayerMask::SetName(kLayerJoint, "Joint");
  bw::LayerMask::SetName(kLayerCarBody, "CarBody");
  bw::LayerMask::SetName(kLayerTrigger, "Trigger");
  bw::LayerMask::SetName(kLayerPolice, "Police");
}

}  // namespace game
