/*
 * Switches, swaps and tints the parts of a character according to a set of indices. Show, Keep and
 * HideAll work on lists of child objects, while SetBody and SetFirstMaterial change what the
 * renderers draw. PartsSetting combines them to dress a character from a PlayerData record, and
 * the UniformChange methods alter the outfit afterwards. The references meshRender and
 * meshRenderFace are shared state: choosing a uniform or a face redirects them, so this has to
 * happen before a mesh or material is set. Reflect passes materials and meshes as library names,
 * using the helpers at the top.
 */
#include "game/avatar/parts_config.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "game/avatar/network_player.h"
#include "game/avatar/shader_change.h"
#include "game/avatar/spring_bone.h"
#include "game/core/player_data.h"
#include "game/core/setup_data.h"
#include "game/population/person_manager.h"

namespace {

// Searches the library for this very object, comparing pointers and not contents. Null and a
// material the library doesn't hold both give an empty name.
std::string MaterialName(const std::shared_ptr<bw::Material>& m) {
  if (!m) return "";
  for (const std::string& n : bw::MaterialLibrary::Names())
    if (bw::MaterialLibrary::Find(n) == m) return n;
  return "";
}

std::string MeshName(const std::shared_ptr<bw::Mesh>& m) {
  if (!m) return "";
  for (const std::string& n : bw::MeshLibrary::Names())
    if (bw::MeshLibrary::Find(n) == m) return n;
  return "";
}

// Material lists are authored by resource path ("Material/Uniform01").
void ReflectMaterials(bw::Reflector& r, const char* field, PartsConfig::Materials& list) {
  std::vector<std::string> names;
  for (auto& m : list) names.push_back(MaterialName(m));
  auto before = names;
  r.Field(field, names);
  // Rebuilds only when the reflector changed the names. A material that is not in the library has
  // an empty name, and looking that up again would lose the pointer the list already holds.
  if (names == before) return;
  list.clear();
  for (auto& n : names) list.push_back(bw::MaterialLibrary::Find(n));
}

void ReflectMeshes(bw::Reflector& r, const char* field, PartsConfig::Meshes& list) {
  std::vector<std::string> names;
  for (auto& m : list) names.push_back(MeshName(m));
  auto before = names;
  r.Field(field, names);
  // Unchanged names keep the existing pointers, as in ReflectMaterials.
  if (names == before) return;
  list.clear();
  for (auto& n : names) list.push_back(bw::MeshLibrary::Find(n));
}

// One entry per body mesh: its materials' paths separated by commas.
void ReflectMatLists(bw::Reflector& r, const char* field, std::vector<MatList>& lists) {
  std::vector<std::string> rows;
  for (auto& l : lists) {
    std::string row;
    // The comma is the only separator and is not escaped, so a material path must not contain one.
    for (size_t i = 0; i < l.matList.size(); ++i) row += (i ? "," : "") + MaterialName(l.matList[i]);
    rows.push_back(row);
  }
  auto before = rows;
  r.Field(field, rows);
  if (rows == before) return;
  lists.clear();
  for (auto& row : rows) {
    MatList l;
    size_t start = 0;
    // Splits the row at its commas: "M/A,M/B" gives "M/A" from 0 to 3, then "M/B" from position 4,
    // where no further comma ends the loop. Allowing start to equal the size keeps the empty last
    // name of a row such as "M/A,", so later positions don't shift. An empty row gives an empty
    // list.
    while (start <= row.size() && !row.empty()) {
      size_t comma = row.find(',', start);
      std::string name = row.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      l.matList.push_back(bw::MaterialLibrary::Find(name));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    lists.push_back(std::move(l));
  }
}

// Visits a parent before its children and leaves out `t` itself.
void ForEachBelow(bw::Transform& t, const std::function<void(bw::Transform&)>& fn) {
  for (bw::Transform* c : t.children()) {
    fn(*c);
    ForEachBelow(*c, fn);
  }
}

}  // namespace

// --- helpers ------------------------------------------------------------------------------

bw::GameObject* PartsConfig::Show(const Objects& list, int32_t k) {
  // Empty references are skipped without shifting the indices. With k at NONE and fewer than 100
  // entries, each object goes off and the result is null.
  bw::GameObject* shown = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    bw::GameObject* go = list[i].get();
    if (!go) continue;
    bool on = static_cast<int32_t>(i) == k;
    go->SetActive(on);
    if (on) shown = go;
  }
  return shown;
}

bw::GameObject* PartsConfig::Keep(const Objects& list, int32_t k) {
  bw::GameObject* kept = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    bw::GameObject* go = list[i].get();
    if (!go) continue;
    if (static_cast<int32_t>(i) == k) {
      go->SetActive(true);
      kept = go;
    } else {
      // Switched off before the destroy request, so the piece is hidden even when the object has
      // no runtime to destroy it. Keep can't be undone: a later call with another k won't find the
      // destroyed pieces.
      go->SetActive(false);
      if (go->runtime()) go->runtime()->Destroy(go);
    }
  }
  return kept;
}

void PartsConfig::HideAll(const Objects& list) {
  for (auto& r : list)
    if (auto* go = r.get()) go->SetActive(false);
}

void PartsConfig::TintHair(bw::GameObject* piece, const bw::Color& color, bool hairPhys) {
  // Keep returns null when no piece was chosen, and its result comes straight here.
  if (!piece) return;
  for (auto* mr : piece->GetComponentsInChildren<bw::MeshRenderer>(true))
    for (bw::Material* m : mr->materials())
      if (m) m->SetColor(color);
  for (auto* sb : piece->GetComponentsInChildren<SpringBone>(true)) {
    if (hairPhys) {
      // Damping is written only when the physics is on; a disabled bone keeps the value it had.
      sb->damping = 0.5f;
      sb->SetEnabled(true);
    } else {
      sb->SetEnabled(false);
    }
  }
}

bw::MeshRenderer* PartsConfig::RendererOf(const bw::Ref<bw::GameObject>& obj) {
  bw::GameObject* go = obj.get();
  return go ? go->GetComponent<bw::MeshRenderer>() : nullptr;
}

bool PartsConfig::SetFirstMaterial(const bw::Ref<bw::GameObject>& obj, const std::shared_ptr<bw::Material>& m) {
  bw::MeshRenderer* mr = RendererOf(obj);
  if (!mr || !m) return false;
  // Works on a copy of the material list and hands it back, so the slots after the first keep
  // their materials.
  auto mats = mr->sharedMaterials();
  if (mats.empty()) mats.resize(1);
  mats[0] = m;
  mr->SetSharedMaterials(std::move(mats));
  return true;
}

bool PartsConfig::SetBody(const std::shared_ptr<bw::Mesh>& m, const std::shared_ptr<bw::Material>& mat) {
  bw::MeshRenderer* mr = RendererOf(meshRender);
  // Everything is checked before the first change, so a missing material can't leave the new mesh
  // with the old one.
  if (!mr || !m || !mat) return false;
  mr->SetMesh(m);
  size_t slots = std::max<size_t>(1, mr->sharedMaterials().size());
  mr->SetSharedMaterials(Materials(slots, mat));
  return true;
}

void PartsConfig::SetSkirtLong(float length) {
  for (auto& bone : skirtBone) {
    bw::GameObject* go = bone.get();
    if (!go) continue;
    ForEachBelow(go->transform(), [length](bw::Transform& t) {
      bw::Vec3 s = t.localScale();
      // Sets Y instead of multiplying it, so repeated calls don't add up and a length of 1 brings
      // Y back to 1.
      t.SetLocalScale(bw::Vec3(s.x, length, s.z));
    });
  }
}

void PartsConfig::SetFace(bool zombie) {
  const Objects& shown = zombie ? zombieFace : baseFace;
  const Objects& hidden = zombie ? baseFace : zombieFace;
  for (auto& r : shown)
    if (auto* go = r.get()) go->SetActive(true);
  HideAll(hidden);
  // Later eye materials go to the face now visible, because SetFirstMaterial is given
  // meshRenderFace. With no faces in the shown list the reference stays as it was.
  if (shown.size() >= 2) {
    meshRenderFace = shown[1];
  } else if (shown.size() == 1) {
    meshRenderFace = shown[0];
  }
}

const PartsConfig::Materials* PartsConfig::MaterialsOf(int32_t k) const {
  if (!InRange(matList.size(), k)) return nullptr;
  // Points into matList, so the result must not be kept across a change of that vector.
  return &matList[static_cast<size_t>(k)].matList;
}

void PartsConfig::SendSetShader() {
  if (bw::GameObject* gm = PersonManager::gameManager.get()) gm->SendMessageUpwards("SetShader", gameObject());
}

// --- lifecycle ------------------------------------------------------------------------------

void PartsConfig::Start() {
  bw::Runtime* rt = gameObject()->runtime();
  // Characters in other scenes, or without the "Player" tag, are left untouched here.
  if (!rt || rt->activeScene() != "AvatarMake" || !gameObject()->CompareTag("Player")) return;
  PartsInit();
  auto* np = GetComponent<NetworkPlayer>();
  auto* anim = GetComponent<bw::Animator>();
  // The name completes the path: KEN loads "AvatarSceneAnim/KEN".
  if (np && anim) anim->LoadController(std::string("AvatarSceneAnim/") + ToString(np->charaType));
}

void PartsConfig::PartsInit() {
  // Only visibility is set; the selection numbers such as hairNum are not written.
  for (Objects* slot : {&hair, &uniform, &eye, &shoes, &skin, &grasses, &skirt, &bottoms}) Show(*slot, 0);
  for (Objects* slot : {&option, &uniform_OP, &shoes_OP, &hair_OP, &hat_OP}) HideAll(*slot);
  for (auto& r : baseFace)
    if (auto* go = r.get()) go->SetActive(true);
  HideAll(zombieFace);
}

void PartsConfig::PartsSetting() { PartsSetting(PlayerData::playerData); }

// The order of the steps matters. An option uniform shown in step 6 takes over meshRender from
// step 2, and the body meshes in steps 9 and 10 are drawn by whichever was set last. The face in
// step 4 comes before the eye material in step 8 because it redirects meshRenderFace. The look
// switch comes last, when the materials are in place.
void PartsConfig::PartsSetting(const PlayerData& r) {
  const bool hairPhys = SetupData::setupData.hairPhys;
  // 1. Hair: the chosen piece stays, tinted; the others are destroyed.
  TintHair(Keep(hair, r.hair), r.hairColor, hairPhys);
  // 2. Uniform.
  if (bw::GameObject* u = Show(uniform, r.uniform)) meshRender = u;
  // 3. The other base slots.
  Show(eye, r.eye);
  Show(shoes, r.shoes);
  Show(skin, r.skin);
  Show(skirt, r.skirt);
  Show(bottoms, r.bottoms);
  Show(grasses, r.grasses);
  // 4. Face.
  if (!baseFace.empty() && (r.face == 0 || r.face == 1)) SetFace(r.face == 1);
  // 5. Hair option.
  TintHair(Keep(hair_OP, r.hair_OP), r.hairColor, hairPhys);
  // 6. Uniform option.
  if (bw::GameObject* u = Show(uniform_OP, r.uniform_OP)) meshRender = u;
  // 7. Shoes option and hat.
  Show(shoes_OP, r.shoes_OP);
  Show(hat_OP, r.hat_OP);
  // 8. Eye and underwear materials.
  if (!eyeMat.empty() && InRange(eyeMat.size(), r.eye)) SetFirstMaterial(meshRenderFace, eyeMat[r.eye]);
  if (!pantyMat.empty() && InRange(pantyMat.size(), r.panty)) SetFirstMaterial(meshRenderPanty, pantyMat[r.panty]);
  // 9. Base body mesh.
  if (!matList.empty() && r.mesh_OP == NONE && InRange(mesh.size(), r.mesh)) {
    // The record's uniform number also picks the material within the body's list: mesh 1 with
    // uniform 2 uses matList[1].matList[2]. Both indices must fit, otherwise the body stays as it
    // is.
    const Materials* mats = MaterialsOf(r.mesh);
    if (mats && InRange(mats->size(), r.uniform)) SetBody(mesh[r.mesh], (*mats)[r.uniform]);
  }
  // 10. Option body mesh.
  if (!matList_OP.empty() && r.mesh_OP != NONE && InRange(mesh_OP.size(), r.mesh_OP) &&
      InRange(matList_OP.size(), r.mesh_OP))
    SetBody(mesh_OP[r.mesh_OP], matList_OP[r.mesh_OP]);
  // 11. Skirt length.
  SetSkirtLong(static_cast<float>(r.skirtLong));
  // 12. Accessories: the listed ones stay, the others are destroyed.
  HideAll(option);
  // The active flag serves as the mark: all accessories go off, the listed ones come on, and
  // whatever is still off is destroyed. An index listed twice does no harm.
  for (int32_t k : r.option)
    if (InRange(option.size(), k))
      if (auto* go = option[k].get()) go->SetActive(true);
  for (auto& ref : option)
    if (auto* go = ref.get(); go && !go->activeSelf() && go->runtime()) go->runtime()->Destroy(go);
  // 13. The look switch.
  if (ShaderChange::shader.Value() == 1) SendSetShader();
}

// The look switch is told even when the indices match nothing and the body stays unchanged. Unlike
// PartsSetting, this doesn't look at the shader value first.
void PartsConfig::UniformChange(int32_t meshNum_, int32_t matNum) {
  const Materials* mats = MaterialsOf(meshNum_);
  if (InRange(mesh.size(), meshNum_) && mats && InRange(mats->size(), matNum))
    SetBody(mesh[meshNum_], (*mats)[matNum]);
  SendSetShader();
}

// One index serves both lists, as each option mesh has a single material and not a list.
void PartsConfig::UniformChangeOP(int32_t meshNum_) {
  if (InRange(mesh_OP.size(), meshNum_) && InRange(matList_OP.size(), meshNum_))
    SetBody(mesh_OP[meshNum_], matList_OP[meshNum_]);
  SendSetShader();
}

void PartsConfig::UniformChangeB(int32_t num) {
  const PlayerData& r = PlayerData::playerData;
  // An index outside the list falls back to the saved uniform, which is NONE when the avatar wears
  // an option uniform. With three uniforms, num 5 and a saved 99, num becomes 99.
  if (num < 0 || static_cast<size_t>(num) >= uniform.size()) num = r.uniform;
  // The option uniform goes off first and returns below only if num ended up as NONE.
  if (r.uniform_OP <= 98 && InRange(uniform_OP.size(), r.uniform_OP))
    if (auto* go = uniform_OP[r.uniform_OP].get()) go->SetActive(false);
  if (num == NONE)
    if (bw::GameObject* u = Show(uniform_OP, r.uniform_OP)) meshRender = u;
  // For NONE this hides the base uniforms and returns null, so meshRender stays on the option
  // uniform set just above.
  if (bw::GameObject* u = Show(uniform, num)) meshRender = u;
  SendSetShader();
}

void PartsConfig::Reflect(bw::Reflector& r) {
  r.Field("hair", hair);
  r.Field("uniform", uniform);
  r.Field("eye", eye);
  r.Field("shoes", shoes);
  r.Field("skin", skin);
  r.Field("grasses", grasses);
  r.Field("skirt", skirt);
  r.Field("bottoms", bottoms);
  r.Field("hair_OP", hair_OP);
  r.Field("uniform_OP", uniform_OP);
  r.Field("shoes_OP", shoes_OP);
  r.Field("hat_OP", hat_OP);
  r.Field("option", option);
  // Materials and meshes are passed as library names through the helpers, whereas object
  // references go to the reflector directly.
  ReflectMaterials(r, "pantyMat", pantyMat);
  ReflectMaterials(r, "eyeMat", eyeMat);
  ReflectMeshes(r, "mesh", mesh);
  ReflectMatLists(r, "matList", matList);
  ReflectMeshes(r, "mesh_OP", mesh_OP);
  ReflectMaterials(r, "matList_OP", matList_OP);
  r.Field("meshRender", meshRender);
  r.Field("meshRenderFace", meshRenderFace);
  r.Field("meshRenderPanty", meshRenderPanty);
  r.Field("skirtBone", skirtBone);
  r.Field("baseFace", baseFace);
  r.Field("zombieFace", zombieFace);
  r.Field("hairNum", hairNum);
  r.Field("uniformNum", uniformNum);
  r.Field("eyeNum", eyeNum);
  r.Field("shoesNum", shoesNum);
  r.Field("skinNum", skinNum);
  r.Field("bottomsNum", bottomsNum);
  r.Field("grassesNum", grassesNum);
  r.Field("pantyNum", pantyNum);
  r.Field("skirtNum", skirtNum);
  r.Field("hatOP_Num", hatOP_Num);
  r.Field("hairOP_Num", hairOP_Num);
  r.Field("uniformOP_Num", uniformOP_Num);
  r.Field("shoesOP_Num", shoesOP_Num);
  r.Field("optionNum", optionNum);
  r.Field("hairColor", hairColor);
  r.Field("meshNum", meshNum);
  r.Field("meshOP_Num", meshOP_Num);
  r.Field("skirtLongNum", skirtLongNum);
  r.Field("faceNum", faceNum);
}
