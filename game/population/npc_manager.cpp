/*
 * Picks a character's clothes and puts them on when it starts. Start finds the PartsConfig on the
 * same object, lets InitSetupData replace part of the selection from the settings and the month,
 * then has the parts applied. That order matters, because PartsSetting reads the hair, mesh and
 * uniform numbers that InitSetupData may just have written. Pieces are chosen by index into
 * PartsConfig's lists, and in the optional mesh slot 99 stands for no choice.
 */
#include "game/population/npc_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "game/avatar/network_player.h"
#include "game/avatar/parts_config.h"
#include "game/avatar/shader_change.h"
#include "game/core/setup_data.h"
#include "game/population/person_manager.h"
#include "game/population/status_sheet.h"

// The "npcData." prefix keeps these names apart from the component's own fields. The like table is
// not listed; PersonManager fills it while loading.
void ReflectNpcRecord(bw::Reflector& r, NpcData& d) {
  r.Field("npcData.pid", d.pid);
  r.Field("npcData.name", d.name);
  r.Field("npcData.nameEng", d.nameEng);
  r.Enum("npcData.sex", d.sex);
  r.Field("npcData.hp", d.hp);
  r.Field("npcData.money", d.money);
  r.Field("npcData.mental", d.mental);
  r.Field("npcData.stress", d.stress);
  r.Field("npcData.repute", d.repute);
  r.Field("npcData.energy", d.energy);
  r.Field("npcData.toilet", d.toilet);
  r.Field("npcData.hungry", d.hungry);
  r.Field("npcData.desire", d.desire);
  r.Field("npcData.jealousy", d.jealousy);
  r.Enum("npcData.npcType", d.npcType);
  r.Enum("npcData.actionType", d.actionType);
  r.Enum("npcData.personality", d.personality);
}

// Members are copied by hand, so a new field has to be added to this list or copies start with its
// default. like, lovers and hate are left out and start empty. The cloned like table stops a
// change in one copy from showing in the other.
NpcManager::NpcManager(const NpcManager& o)
    : bw::Component(o), hair(o.hair), uniform(o.uniform), eye(o.eye), shoes(o.shoes), skin(o.skin),
      skirt(o.skirt), bottoms(o.bottoms), grasses(o.grasses), hairOP(o.hairOP), eyeMat(o.eyeMat), mesh(o.mesh),
      panty(o.panty), uniform_OP(o.uniform_OP), shoes_OP(o.shoes_OP), hat_OP(o.hat_OP), mesh_OP(o.mesh_OP),
      skirtLong(o.skirtLong), face(o.face), option(o.option), hairColor(o.hairColor), npcData(o.npcData),
      partsConfig(o.partsConfig), overwrite(o.overwrite), isStatus(o.isStatus) {
  npcData.likeData = o.npcData.likeData.Clone();
}

int NpcManager::charaType() const {
  auto* np = gameObject() ? GetComponent<NetworkPlayer>() : nullptr;
  return np ? static_cast<int>(np->charaType) : 0;
}

int NpcManager::month() const { return bw::Platform::Now().month; }

void NpcManager::Start() {
  // Looked up again even when a reference is already there: a copied component carries the
  // original's partsConfig and would otherwise dress the original's parts.
  partsConfig = GetComponent<PartsConfig>();
  InitSetupData(overwrite);
  if (!partsConfig) return;
  // PersonManager gives pid 256 to the avatar of auto mode; it is dressed by PartsConfig's own
  // PartsSetting instead of the selection held here.
  if (npcData.pid == 256) {
    partsConfig->PartsSetting();
  } else {
    PartsSetting();
  }
}

// npcCloth 0 to 8 fixes one outfit, and 9 chooses by month. The conditions exclude each other, so
// at most one outfit is set. With 9 in July a female character gets mesh 1 and any other mesh 6,
// both with uniform 0. In the cases limited to female characters, the others keep their mesh and
// uniform.
void NpcManager::InitSetupData(bool setup) {
  if (!setup) return;
  const SetupData& s = SetupData::setupData;
  const int t = charaType();
  const bool female = npcData.sex == NpcData::Sex::FEMALE;
  const int m = month();
  // The replacement hair depends on the body type; types other than 0, 1 and 2 keep their own hair
  // number.
  if (s.lowPolyHair) {
    hairOP = 99;
    if (t == 0) hair = 6;
    if (t == 1) hair = 7;
    if (t == 2) hair = 0;
  }
  const int c = s.npcCloth;
  // Mesh and uniform are set as a pair because PartsSetting uses uniform as an index into the
  // materials of that mesh.
  auto set = [this](int meshValue, int uniformValue) {
    mesh = meshValue;
    uniform = uniformValue;
  };
  // Shared by the outfits of December, January and February, which differ only in uniform: 0, 1
  // and 2 for body types 0 and 1, and 0 throughout for the other types.
  const int winterMesh = t == 0 ? 9 : (t == 1 ? 7 : 5);
  if ((c == 0 && female) || (c == 9 && female && (m == 4 || m == 3))) set(0, 0);
  if ((c == 1 && female) || (c == 9 && female && m == 5)) set(0, 1);
  if ((c == 2 && female) || (c == 9 && female && m == 10)) set(0, 2);
  if ((c == 3 && female) || (c == 9 && female && m == 11)) set(0, 3);
  if (c == 4 || (c == 9 && (m == 6 || m == 7))) set(female ? 1 : 6, 0);
  if (c == 5 || (c == 9 && (m == 8 || m == 9))) set(t == 0 ? 5 : 6, 0);
  if (c == 6 || (c == 9 && m == 12)) set(winterMesh, 0);
  if (c == 7 || (c == 9 && m == 1)) set(winterMesh, (t == 0 || t == 1) ? 1 : 0);
  if (c == 8 || (c == 9 && m == 2)) set(winterMesh, (t == 0 || t == 1) ? 2 : 0);
}

void NpcManager::PartsSetting() {
  PartsConfig* p = partsConfig.get();
  if (!p) return;
  // 1. Hair: the chosen piece stays, tinted, without hair physics.
  PartsConfig::TintHair(PartsConfig::Keep(p->hair, hair), hairColor, false);
  // 2. Base slots.
  if (bw::GameObject* u = PartsConfig::Show(p->uniform, uniform)) p->meshRender = u;
  PartsConfig::Show(p->eye, eye);
  PartsConfig::Show(p->shoes, shoes);
  PartsConfig::Show(p->skirt, skirt);
  PartsConfig::Show(p->bottoms, bottoms);
  PartsConfig::Show(p->skin, skin);
  // 3. Glasses.
  PartsConfig::Keep(p->grasses, grasses);
  // 4. Optional hair.
  PartsConfig::TintHair(PartsConfig::Keep(p->hair_OP, hairOP), hairColor, false);
  // 5. Underwear and eye materials.
  if (!p->pantyMat.empty() && PartsConfig::InRange(p->pantyMat.size(), panty))
    PartsConfig::SetFirstMaterial(p->meshRenderPanty, p->pantyMat[panty]);
  // An index outside the list leaves the face with the material it has.
  if (!p->eyeMat.empty() && PartsConfig::InRange(p->eyeMat.size(), eyeMat))
    PartsConfig::SetFirstMaterial(p->meshRenderFace, p->eyeMat[eyeMat]);
  // 6. Hat and optional uniform.
  PartsConfig::Keep(p->hat_OP, hat_OP);
  // Runs after the base uniform, so an optional uniform that is shown takes over as meshRender.
  if (bw::GameObject* u = PartsConfig::Show(p->uniform_OP, uniform_OP)) p->meshRender = u;
  // 7. Body mesh and materials.
  if (!p->matList.empty() && mesh_OP == 99 && PartsConfig::InRange(p->mesh.size(), mesh)) {
    // Each mesh has its own material list, so a uniform that fits one mesh may be out of range for
    // another; the body then stays as it is.
    const auto* mats = p->MaterialsOf(mesh);
    if (mats && PartsConfig::InRange(mats->size(), uniform)) p->SetBody(p->mesh[mesh], (*mats)[uniform]);
  }
  // Here one index picks both mesh and material, so it must fit both lists. If it does not, the
  // base mesh is not used instead, since the block above runs only for 99.
  if (!p->matList_OP.empty() && mesh_OP != 99 && PartsConfig::InRange(p->mesh_OP.size(), mesh_OP) &&
      PartsConfig::InRange(p->matList_OP.size(), mesh_OP))
    p->SetBody(p->mesh_OP[mesh_OP], p->matList_OP[mesh_OP]);
  // 8. Skirt length.
  p->SetSkirtLong(static_cast<float>(skirtLong));
  // 9. Face.
  if (!p->baseFace.empty()) p->SetFace(face != 0);
  // 10. Accessories.
  PartsConfig::HideAll(p->option);
  // Indices out of range are skipped, and a repeated one has no further effect.
  for (int32_t k : option)
    if (PartsConfig::InRange(p->option.size(), k))
      if (auto* go = p->option[k].get()) go->SetActive(true);
  // Has to follow the loop above, because whatever is still inactive is destroyed and cannot be
  // switched on later. With option {0, 2}, pieces 0 and 2 stay.
  for (auto& ref : p->option)
    if (auto* go = ref.get(); go && !go->activeSelf() && go->runtime()) go->runtime()->Destroy(go);
  // 11. The look switch.
  if (ShaderChange::shader.Value() == 1)
    if (bw::GameObject* gm = PersonManager::gameManager.get()) gm->SendMessage("SetShader", gameObject());
}

std::string NpcManager::OnStatus() { return OwnStatusSheet(npcData, like, lovers, hate); }

void NpcManager::Reflect(bw::Reflector& r) {
  r.Field("hair", hair);
  r.Field("uniform", uniform);
  r.Field("eye", eye);
  r.Field("shoes", shoes);
  r.Field("skin", skin);
  r.Field("skirt", skirt);
  r.Field("bottoms", bottoms);
  r.Field("grasses", grasses);
  r.Field("hairOP", hairOP);
  r.Field("eyeMat", eyeMat);
  r.Field("mesh", mesh);
  r.Field("panty", panty);
  r.Field("uniform_OP", uniform_OP);
  r.Field("shoes_OP", shoes_OP);
  r.Field("hat_OP", hat_OP);
  r.Field("mesh_OP", mesh_OP);
  r.Field("skirtLong", skirtLong);
  r.Field("face", face);
  r.Field("option", option);
  r.Field("hairColor", hairColor);
  ReflectNpcRecord(r, npcData);
  r.Field("partsConfig", partsConfig);
  r.Field("overwrite", overwrite);
  r.Field("isStatus", isStatus);
}
