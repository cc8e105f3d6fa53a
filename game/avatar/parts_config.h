// The interchangeable parts of a character template and how a selection dresses it.
//
// A character template lists its alternatives as child objects (hair pieces, uniforms,
// eyes, shoes, skins, glasses, skirts, bottoms, option pieces, accessories, faces) that
// are switched on and off, and body meshes with material lists that are swapped on the
// body renderer. Selections are indices into these lists; 99 means "none" in every option
// slot. Every index taken from a record is checked against the lists first: an index that
// matches no entry leaves that slot empty (objects) or that renderer unchanged (materials
// and meshes).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class GameObject;
class Material;
class Mesh;
class MeshRenderer;
}  // namespace bw

struct PlayerData;

// The material alternatives of one body mesh.
class MatList {
 public:
  MatList() = default;
  explicit MatList(std::vector<std::shared_ptr<bw::Material>> list) : matList(std::move(list)) {}
  std::vector<std::shared_ptr<bw::Material>> matList;
};

// Marker components on part objects (no fields, no behaviour).
class PartsColor : public bw::Component {
 public:
  BW_COMPONENT(PartsColor)
};
class PartsTransform : public bw::Component {
 public:
  BW_COMPONENT(PartsTransform)
};

class PartsConfig : public bw::Component {
 public:
  BW_COMPONENT(PartsConfig)
  using Objects = std::vector<bw::Ref<bw::GameObject>>;
  using Materials = std::vector<std::shared_ptr<bw::Material>>;
  using Meshes = std::vector<std::shared_ptr<bw::Mesh>>;
  static constexpr int32_t NONE = 99;

  // Base slots: exactly one shown.
  Objects hair, uniform, eye, shoes, skin, grasses, skirt, bottoms;
  // Option slots: at most one shown; an option piece replaces the base piece of its slot.
  Objects hair_OP, uniform_OP, shoes_OP, hat_OP;
  // Accessories: any subset shown.
  Objects option;
  Materials pantyMat, eyeMat;
  Meshes mesh;
  std::vector<MatList> matList;
  Meshes mesh_OP;
  Materials matList_OP;
  bw::Ref<bw::GameObject> meshRender, meshRenderFace, meshRenderPanty;
  Objects skirtBone;
  Objects baseFace, zombieFace;

  // The editor scene's current selection.
  int32_t hairNum = 0, uniformNum = 0, eyeNum = 0, shoesNum = 0, skinNum = 0, bottomsNum = 0, grassesNum = 0,
          pantyNum = 0, skirtNum = 0;
  int32_t hatOP_Num = NONE, hairOP_Num = NONE, uniformOP_Num = NONE, shoesOP_Num = NONE;
  std::vector<int32_t> optionNum;
  bw::Color hairColor{1, 1, 1, 1};
  int32_t meshNum = 0;
  int32_t meshOP_Num = NONE;
  int32_t skirtLongNum = 1;
  int32_t faceNum = 0;

  // In the avatar editor ("AvatarMake"), on the object tagged "Player": the editor's
  // start look and the editor's animation graph for the body type.
  void Start() override;
  // The editor's start look: entry 0 of every base slot, no options, base faces.
  void PartsInit();
  // Dress this character from the saved avatar (PlayerData::playerData).
  void PartsSetting();
  void PartsSetting(const PlayerData& r);
  // Outfit changes during play (changing rooms, lockers, wandering characters).
  void UniformChange(int32_t meshNum, int32_t matNum);
  void UniformChangeOP(int32_t meshNum);
  void UniformChangeB(int32_t num);

  void Reflect(bw::Reflector& r) override;

  // --- helpers shared with the person setup -------------------------------------------
  // Switch entry k on and every other entry off. Returns entry k (null when k matches none).
  static bw::GameObject* Show(const Objects& list, int32_t k);
  // Switch entry k on and destroy every other entry.
  static bw::GameObject* Keep(const Objects& list, int32_t k);
  static void HideAll(const Objects& list);
  static bool InRange(size_t size, int32_t k) { return k >= 0 && static_cast<size_t>(k) < size; }
  // Every material of the renderers on `piece` and below gets `color`. Spring bones below
  // it: hairPhys true gives damping 0.5 and enables them, false disables them.
  static void TintHair(bw::GameObject* piece, const bw::Color& color, bool hairPhys);
  // The renderer on an object (the body, face or underwear renderer).
  static bw::MeshRenderer* RendererOf(const bw::Ref<bw::GameObject>& obj);
  // The first material of a renderer; false (renderer unchanged) when there is none.
  static bool SetFirstMaterial(const bw::Ref<bw::GameObject>& obj, const std::shared_ptr<bw::Material>& m);
  // The body renderer draws `m` with `mat` in every material slot. False when either is
  // missing or there is no body renderer (nothing changes then).
  bool SetBody(const std::shared_ptr<bw::Mesh>& m, const std::shared_ptr<bw::Material>& mat);
  // Every transform below every skirt bone keeps its X and Z scale and gets Y = length.
  void SetSkirtLong(float length);
  // 0: base faces on, zombie faces off; otherwise the reverse. The face renderer becomes
  // entry 1 of the faces shown (entry 0 when there is only one).
  void SetFace(bool zombie);
  // The material list of body mesh k, or null.
  const Materials* MaterialsOf(int32_t k) const;
  // Hand the character to the look switch ("SetShader" on the game manager and upwards).
  void SendSetShader();
};
