// The game's tag table and layer names: the names scenes, templates and code share.
#pragma once

namespace game {

// Layer numbers the code relies on; the names below are what scene data uses.
enum GameLayer : int {
  kLayerDefault = 0,  // scenery: sight lines are tested against it
  kLayerObject = 8,
  kLayerPlayer = 9,
  kLayerNpc = 10,  // the characters
  kLayerItem = 11,
  kLayerWeapon = 12,
  kLayerRagdoll = 13,
  kLayerJoint = 14,
  kLayerCarBody = 15,
  kLayerTrigger = 16,
  kLayerPolice = 21,  // police units
};

// Adds the game's tags to the tag table and names its layers. Safe to call more than once.
void RegisterGameTagsAndLayers();

}  // namespace game
