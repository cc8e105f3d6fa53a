// The characters' looks, the items' and the vehicles' shapes: every mesh and material the
// templates under content/templates name ("Mesh/Chara/TSUMUGI/Hair0", "Material/Chara/Skin1",
// "Mesh/Item/Cola", ...), built from the renderer's primitives in a low-poly toon style, and
// the two small components that let a part made of pieces on several bones behave as one
// object of the parts configuration.
//
// Character meshes are authored in the local space of the rig bone they hang on (the rest
// pose of bw::BuildHumanRig for each body type), so a template only places a piece at its bone.
// Clothes use palette materials: a tiny texture of four colours (main, second, accent, trim)
// that the meshes' texture coordinates pick from, so one outfit mesh has colour variants.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Mesh;
}

// Registers (once per process; later calls do nothing) every character, item and vehicle
// mesh and material in the renderer's libraries. Call before loading the templates.
void RegisterCharacterMaterials();
// PartLink and OutfitSync.
void RegisterCharacterPartComponents();

// The outfit names of the body meshes, index = body mesh index of the body type (0..9).
const std::vector<std::string>& OutfitNames(int charaType);
// The names of the hair pieces (index = hair selection) of a body type.
const std::vector<std::string>& HairNames(int charaType);

// A part of the parts configuration whose visible pieces hang on several bones (shoes on both
// feet, trousers on the legs) or that only colours other pieces (a skin tone): switching the
// part object on or off switches its pieces with it, and destroying it destroys them.
class PartLink : public bw::Component {
 public:
  BW_COMPONENT(PartLink)
  std::vector<bw::Ref<bw::GameObject>> pieces;
  // When set: the renderers of `targets` draw this material while the part is on.
  std::string material;
  std::vector<bw::Ref<bw::GameObject>> targets;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Reflect(bw::Reflector& r) override;
  // Give the targets the material now (also done when the part is switched on).
  void ApplyMaterial();
};

// Keeps the pieces that belong to the body outfit but hang on other bones (sleeves, the
// pelvis of shorts and swimsuits) in step with the body mesh the parts configuration shows:
// they take the body renderer's first material and are shown as the outfit says. Swimwear
// hides the leg wear (skirts, trousers, socks, shoes) while it is worn and gives it back after.
class OutfitSync : public bw::Component {
 public:
  BW_COMPONENT(OutfitSync)
  bw::Ref<bw::GameObject> body;  // the body renderer object
  // One entry per outfit: its body mesh name, sleeves (0 none, 1 short, 2 long), pelvis
  // (0 none, 1 in the main colour, 2 in the accent colour), swimwear (1) or not (0).
  std::vector<std::string> outfitMeshes;
  std::vector<int> sleeveModes, pelvisModes, swimOutfits;
  std::vector<bw::Ref<bw::GameObject>> sleeveShort, sleeveLong, pelvisMain, pelvisAccent;
  std::vector<bw::Ref<bw::GameObject>> legwear;

  void Start() override;
  void LateUpdate() override;
  void Reflect(bw::Reflector& r) override;
  // Re-dress the pieces when the body mesh or material changed since the last call.
  void Sync();
  // The outfit entry of the body's current mesh, -1 when none matches.
  int currentOutfit() const { return current_; }

 private:
  bw::Ref<bw::Component> renderer_;  // the body's MeshRenderer
  const bw::Mesh* lastMesh_ = nullptr;
  const void* lastMaterial_ = nullptr;
  int current_ = -1;
  bool swimming_ = false;
  std::vector<bool> legwearWas_;
};
