// Parts and outfits: a selection shows the right child objects and materials on a
// character, out-of-range indices from records are refused, and the editor's buttons.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "game/avatar/network_player.h"
#include "game/avatar/parts_change.h"
#include "game/avatar/parts_config.h"
#include "game/avatar/shader_change.h"
#include "game/avatar/spring_bone.h"
#include "game/avatar/uniform_c.h"
#include "game/core/content_names.h"
#include "game/core/player_data.h"
#include "game/core/setup_data.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"

namespace {

using Mat = std::shared_ptr<bw::Material>;

// Receives the look switch.
class FakeLook : public bw::Component {
 public:
  BW_COMPONENT(FakeLook)
  std::vector<bw::GameObject*> switched;
  // Keeps the object sent with each SetShader message and reports the message as handled; other
  // messages are declined. The tests count the entries to see how often the look was applied, and
  // to whom.
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override {
    if (op != "SetShader") return false;
    switched.push_back(arg.AsObject());
    return true;
  }
};

// Gives the button code the character being edited and remembers whether the uniform button was
// last left usable.
class FakeModelChange : public bw::Component, public AvatarModelSource {
 public:
  BW_COMPONENT(FakeModelChange)
  bw::Ref<bw::GameObject> model;
  bool uniformButton = true;
  bw::GameObject* models() const override { return model.get(); }
  void SetUniformButtonInteractable(bool on) override { uniformButton = on; }
};

// Remembers the hair piece last chosen as the color target and counts how often the color was
// applied to it.
class FakeColorEditor : public bw::Component, public HairColorTarget {
 public:
  BW_COMPONENT(FakeColorEditor)
  bw::GameObject* target = nullptr;
  int applied = 0;
  void SetHairTarget(bw::GameObject* piece) override { target = piece; }
  void ApplyHairColor() override { ++applied; }
};

// What a character template is expected to look like (see the report): part objects as
// children, listed in the PartsConfig; renderers with materials on the body, face and
// underwear objects; material and mesh alternatives in lists.
struct TemplateSpec {
  // When set, BuildTemplate leaves the uniform list empty, so outfit changes show up as a new mesh
  // and material on the body renderer.
  bool meshModel = false;  // one body renderer with meshes instead of uniform objects
};

// Builds a character by hand with known list lengths and dresses copies of it. Materials and
// meshes are compared by pointer, so a test can tell exactly which entry was applied. The tests
// also separate two outcomes for a piece that was not chosen: a destroyed piece reads as null
// through its reference, while a hidden one still exists and is merely inactive.
class Parts : public ::testing::Test {
 protected:
  // The settings, player data and shader choice are static and outlive a test, so they are set to
  // known values before anything is spawned. The SetShader receiver sits on the GameManager object
  // that PersonManager::gameManager is pointed at.
  void SetUp() override {
    game::RegisterGameTagsAndLayers();
    SetupData::setupData = SetupData{};
    PlayerData::playerData = PlayerData{};
    ShaderChange::shader.Value(0);
    Setting::hair = Setting::hair_OP = 0;
    Setting::option.clear();
    Setting::skirtLong = 1;
    Setting::face = 0;
    rt = std::make_unique<bw::Runtime>();
    manager = rt->CreateObject("GameManager");
    look = manager->AddComponent<FakeLook>();
    PersonManager::gameManager = manager;
    // The materials share one color on purpose: they are told apart by pointer, and the name is
    // the key used to look them up.
    for (const char* n : {"E0", "E1", "P0", "P1", "U00", "U01", "U10", "OM0", "Base", "Hair"})
      mats[n] = bw::MaterialLibrary::Create(bw::Color(0.5f, 0.5f, 0.5f, 1));
    meshes = {bw::Mesh::Box(), bw::Mesh::Sphere(), bw::Mesh::Cylinder()};  // M0, M1, O0
  }
  // The runtime goes first, so its objects are gone before the static records are reset.
  void TearDown() override {
    rt.reset();
    ShaderChange::shader.Value(0);
    PlayerData::playerData = PlayerData{};
  }

  // Pieces with a renderer start with the Base material. A later check that still finds Base
  // therefore shows that no material was applied.
  bw::GameObject* Child(bw::GameObject& parent, const std::string& name, bool renderer = false) {
    bw::GameObject* go = rt->CreateTemplate(name, &parent.transform());
    if (renderer) go->AddComponent<bw::MeshRenderer>()->SetSharedMaterials({mats["Base"]});
    return go;
  }
  // Makes n children numbered from 0, so the number in a name equals the index in the list.
  PartsConfig::Objects Slot(bw::GameObject& root, const std::string& name, int n, bool renderer = false) {
    PartsConfig::Objects out;
    for (int i = 0; i < n; ++i) out.emplace_back(Child(root, name + std::to_string(i), renderer));
    return out;
  }

  // The tests choose their indices from the list lengths set here, so changing a length can turn
  // an out-of-range case into a valid one. Hair and options have three entries; eyes, shoes and
  // hats have two. The material lists are uneven on purpose: mesh 0 has two materials and mesh 1
  // has one, so material 1 is valid for the first and not for the second.
  bw::GameObject* BuildTemplate(TemplateSpec spec = {}) {
    bw::GameObject* root = rt->CreateTemplate("f02_test");
    root->SetTag("Player");
    root->AddComponent<NetworkPlayer>()->charaType = NetworkPlayer::CharaType::SATOMI;
    auto* pc = root->AddComponent<PartsConfig>();
    pc->hair = Slot(*root, "hair", 3, true);
    bw::GameObject* strand = Child(*pc->hair[1].get(), "strand", true);
    // Starts away from the 0.5 that dressing is expected to write, so the change can be seen.
    strand->AddComponent<SpringBone>()->damping = 0.1f;
    if (!spec.meshModel) pc->uniform = Slot(*root, "uniform", 2, true);
    pc->eye = Slot(*root, "eye", 2);
    pc->shoes = Slot(*root, "shoes", 2);
    pc->skin = Slot(*root, "skin", 1);
    pc->grasses = Slot(*root, "grasses", 2);
    pc->skirt = Slot(*root, "skirt", 2);
    pc->bottoms = Slot(*root, "bottoms", 1);
    pc->hair_OP = Slot(*root, "hairOP", 2, true);
    pc->uniform_OP = Slot(*root, "uniformOP", 1, true);
    pc->shoes_OP = Slot(*root, "shoesOP", 1);
    pc->hat_OP = Slot(*root, "hat", 2);
    pc->option = Slot(*root, "option", 3);
    pc->baseFace = Slot(*root, "face", 2, true);
    pc->zombieFace = Slot(*root, "zombie", 2, true);
    // The face renderer is the second face object. The zombie face follows the same rule, which is
    // why both lists have at least two entries.
    pc->meshRenderFace = pc->baseFace[1];
    pc->meshRenderPanty = Child(*root, "panty", true);
    pc->meshRender = Child(*root, "body", true);
    // A chain of three: the listed root, then b1, then b2. The skirt length scales the bones below
    // the root and leaves the root alone.
    bw::GameObject* skirtRoot = Child(*root, "skirtBone");
    bw::GameObject* b1 = Child(*skirtRoot, "b1");
    Child(*b1, "b2");
    pc->skirtBone.emplace_back(skirtRoot);
    pc->eyeMat = {mats["E0"], mats["E1"]};
    pc->pantyMat = {mats["P0"], mats["P1"]};
    pc->mesh = {meshes[0], meshes[1]};
    pc->matList = {MatList({mats["U00"], mats["U01"]}), MatList({mats["U10"]})};
    pc->mesh_OP = {meshes[2]};
    pc->matList_OP = {mats["OM0"]};
    return root;
  }
  // Returns a copy of a new template. The tests dress the copy and read the results through the
  // copy's own PartsConfig.
  bw::GameObject* Spawn(TemplateSpec spec = {}) {
    bw::GameObject* go = rt->Instantiate(*BuildTemplate(spec));
    return go;
  }
  // Returns null once the piece has been destroyed. The index must lie inside the list.
  static bw::GameObject* Obj(const PartsConfig::Objects& l, size_t i) { return l[i].get(); }
  static Mat FirstMat(const bw::Ref<bw::GameObject>& o) {
    return o.get()->GetComponent<bw::MeshRenderer>()->sharedMaterial();
  }
  static const bw::Mesh* BodyMesh(PartsConfig& pc) {
    return pc.meshRender.get()->GetComponent<bw::MeshRenderer>()->currentMesh();
  }

  std::unique_ptr<bw::Runtime> rt;
  bw::GameObject* manager = nullptr;
  FakeLook* look = nullptr;
  std::map<std::string, Mat> mats;
  std::vector<std::shared_ptr<bw::Mesh>> meshes;
};

// Dresses one character from a full record and then checks slot by slot. Hair, hair options and
// accessories that were not chosen are destroyed, while uniforms, eyes, faces and hats are only
// hidden.
TEST_F(Parts, ASavedAvatarShowsEverySelectionOnTheCharacter) {
  bw::GameObject* go = Spawn();
  auto* pc = go->GetComponent<PartsConfig>();
  PlayerData r;
  r.hair = 1;
  r.hairColor = bw::Color(1, 0, 0, 1);
  r.uniform = 1;
  r.eye = 1;
  r.shoes = 0;
  r.grasses = 1;
  r.skirt = 1;
  r.face = 1;
  r.panty = 1;
  r.hat_OP = 1;
  r.option = {0, 2};
  r.skirtLong = 2;
  pc->PartsSetting(r);
  // Destroyed pieces are looked at after a frame has passed, not straight after the call.
  rt->Step();

  EXPECT_EQ(Obj(pc->hair, 0), nullptr) << "hair not chosen is destroyed";
  EXPECT_EQ(Obj(pc->hair, 2), nullptr);
  ASSERT_NE(Obj(pc->hair, 1), nullptr);
  EXPECT_TRUE(Obj(pc->hair, 1)->activeSelf());
  // The strand below the chosen hair has a renderer of its own, so the color must reach children
  // as well as the piece itself.
  for (auto* mr : Obj(pc->hair, 1)->GetComponentsInChildren<bw::MeshRenderer>(true))
    for (auto* m : mr->materials()) EXPECT_EQ(m->color(), bw::Color(1, 0, 0, 1));
  auto* spring = Obj(pc->hair, 1)->GetComponentInChildren<SpringBone>(true);
  EXPECT_TRUE(spring->enabled());
  EXPECT_FLOAT_EQ(spring->damping, 0.5f);
  EXPECT_FALSE(Obj(pc->uniform, 0)->activeSelf());
  EXPECT_TRUE(Obj(pc->uniform, 1)->activeSelf());
  // On a model with uniform objects, the chosen uniform takes over as the body renderer in place
  // of the template's body object.
  EXPECT_EQ(pc->meshRender.get(), Obj(pc->uniform, 1));
  EXPECT_TRUE(Obj(pc->eye, 1)->activeSelf());
  EXPECT_FALSE(Obj(pc->eye, 0)->activeSelf());
  EXPECT_TRUE(Obj(pc->grasses, 1)->activeSelf());
  EXPECT_TRUE(Obj(pc->skirt, 1)->activeSelf());
  // Zombie face: the face renderer is the second zombie face and wears the eye material.
  for (auto& f : pc->baseFace) EXPECT_FALSE(f.get()->activeSelf());
  for (auto& f : pc->zombieFace) EXPECT_TRUE(f.get()->activeSelf());
  EXPECT_EQ(pc->meshRenderFace.get(), Obj(pc->zombieFace, 1));
  EXPECT_EQ(FirstMat(pc->meshRenderFace), mats["E1"]);
  EXPECT_EQ(FirstMat(pc->meshRenderPanty), mats["P1"]);
  EXPECT_TRUE(Obj(pc->hat_OP, 1)->activeSelf());
  EXPECT_FALSE(Obj(pc->hat_OP, 0)->activeSelf());
  for (auto& h : pc->hair_OP) EXPECT_EQ(h.get(), nullptr) << "no hair option: all destroyed";
  EXPECT_NE(Obj(pc->option, 0), nullptr);
  EXPECT_EQ(Obj(pc->option, 1), nullptr);
  EXPECT_NE(Obj(pc->option, 2), nullptr);
  // Follows the first child from b1 down to b2. The scale is written to each bone itself, so both
  // read 2.
  for (bw::Transform* t = pc->skirtBone[0].get()->transform().GetChild(0); t;
       t = t->childCount() ? t->GetChild(0) : nullptr)
    EXPECT_FLOAT_EQ(t->localScale().y, 2.0f);
  EXPECT_FLOAT_EQ(pc->skirtBone[0].get()->transform().localScale().y, 1.0f) << "the bone root keeps its scale";
  EXPECT_TRUE(look->switched.empty()) << "the plain look is not switched";
}

// The mesh index picks both the mesh and its material list, and the uniform index picks within
// that list: mesh 1 with uniform 0 gives U10. An option mesh then wins over the base choice, and
// its index also selects the material, so 0 gives OM0.
TEST_F(Parts, AMeshModelSwapsItsBodyMeshAndMaterials) {
  bw::GameObject* go = Spawn({true});
  auto* pc = go->GetComponent<PartsConfig>();
  PlayerData r;
  r.mesh = 1;
  r.uniform = 0;
  pc->PartsSetting(r);
  EXPECT_EQ(BodyMesh(*pc), meshes[1].get());
  EXPECT_EQ(FirstMat(pc->meshRender), mats["U10"]);
  r.mesh_OP = 0;
  pc->PartsSetting(r);
  EXPECT_EQ(BodyMesh(*pc), meshes[2].get());
  EXPECT_EQ(FirstMat(pc->meshRender), mats["OM0"]);
}

// A bad index has one of two effects, depending on the slot. Hair and accessories match no entry,
// so the whole list is destroyed; eye, underwear and body choices are refused, so the material or
// mesh already there stays.
TEST_F(Parts, IndicesFromARecordAreCheckedBeforeUse) {
  bw::GameObject* go = Spawn({true});
  auto* pc = go->GetComponent<PartsConfig>();
  // Gives the body a known mesh and material first, so finding them unchanged later proves that
  // the record's choice was refused.
  pc->SetBody(meshes[0], mats["U00"]);
  PlayerData r;
  r.hair = 9;
  r.eye = 7;
  r.panty = -1;
  r.mesh = 5;
  r.uniform = 0;
  // Not the zombie face, which is 1, so the base face keeps the face renderer.
  r.face = 3;
  r.option = {5, -1};
  r.hat_OP = 1234;
  pc->PartsSetting(r);
  rt->Step();
  for (auto& h : pc->hair) EXPECT_EQ(h.get(), nullptr);
  EXPECT_EQ(FirstMat(pc->meshRenderFace), mats["Base"]);
  EXPECT_EQ(pc->meshRenderFace.get(), Obj(pc->baseFace, 1));
  EXPECT_EQ(FirstMat(pc->meshRenderPanty), mats["Base"]);
  EXPECT_EQ(BodyMesh(*pc), meshes[0].get());
  EXPECT_EQ(FirstMat(pc->meshRender), mats["U00"]);
  for (auto& o : pc->option) EXPECT_EQ(o.get(), nullptr);
  for (auto& h : pc->hat_OP) EXPECT_FALSE(h.get()->activeSelf());
  // A material index outside its mesh's list, an option mesh beyond the list.
  r = PlayerData{};
  r.mesh = 1;
  r.uniform = 1;  // mesh 1 has one material
  pc->PartsSetting(r);
  EXPECT_EQ(BodyMesh(*pc), meshes[0].get());
  r.mesh_OP = 3;
  pc->PartsSetting(r);
  EXPECT_EQ(BodyMesh(*pc), meshes[0].get());
  // The direct calls keep the same limits: mesh 1 has no material 1, -1 lies below the list, and 7
  // lies beyond the single option mesh.
  pc->UniformChange(1, 1);
  pc->UniformChange(-1, 0);
  pc->UniformChangeOP(7);
  EXPECT_EQ(BodyMesh(*pc), meshes[0].get());
}

// The flag is cleared before dressing. With the default setup data, the saved-avatar test finds
// the same strand's spring bone enabled.
TEST_F(Parts, HairPhysicsOffDisablesTheSpringBones) {
  SetupData::setupData.hairPhys = false;
  bw::GameObject* go = Spawn();
  auto* pc = go->GetComponent<PartsConfig>();
  PlayerData r;
  r.hair = 1;
  pc->PartsSetting(r);
  EXPECT_FALSE(Obj(pc->hair, 1)->GetComponentInChildren<SpringBone>(true)->enabled());
}

// With shader value 1, dressing sends a single SetShader message that carries the character. With
// value 0, the saved-avatar test expects none.
TEST_F(Parts, TheToonLookSwitchesTheCharacter) {
  ShaderChange::shader.Value(1);
  bw::GameObject* go = Spawn();
  go->GetComponent<PartsConfig>()->PartsSetting(PlayerData{});
  ASSERT_EQ(look->switched.size(), 1u);
  EXPECT_EQ(look->switched[0], go);
}

TEST_F(Parts, OutfitChangesDuringPlay) {
  bw::GameObject* go = Spawn({true});
  auto* pc = go->GetComponent<PartsConfig>();
  pc->UniformChange(1, 0);
  EXPECT_EQ(BodyMesh(*pc), meshes[1].get());
  EXPECT_EQ(FirstMat(pc->meshRender), mats["U10"]);
  pc->UniformChangeOP(0);
  EXPECT_EQ(BodyMesh(*pc), meshes[2].get());
  // Both outfit calls send the look message even though the shader value is 0 here, unlike
  // PartsSetting, which stays silent at 0.
  EXPECT_EQ(look->switched.size(), 2u);
}

// The character has two uniforms, so 0 is shown directly, while 5 is past the end and the uniform
// of the static player record, 1, is shown instead.
TEST_F(Parts, UniformChangeBeyondTheLastUniformFallsBackToTheRecord) {
  bw::GameObject* go = Spawn();
  auto* pc = go->GetComponent<PartsConfig>();
  PlayerData::playerData.uniform = 1;
  pc->UniformChangeB(0);
  EXPECT_TRUE(Obj(pc->uniform, 0)->activeSelf());
  pc->UniformChangeB(5);
  EXPECT_TRUE(Obj(pc->uniform, 1)->activeSelf());
  EXPECT_FALSE(Obj(pc->uniform, 0)->activeSelf());
  EXPECT_EQ(pc->meshRender.get(), Obj(pc->uniform, 1));
}

TEST_F(Parts, TheEditorStartsFromEntryZeroWithoutOptions) {
  bw::GameObject* go = Spawn();
  auto* pc = go->GetComponent<PartsConfig>();
  // These four pieces are put in the opposite of the expected state, so PartsInit has to change
  // each of them.
  Obj(pc->hat_OP, 0)->SetActive(true);
  Obj(pc->zombieFace, 0)->SetActive(true);
  Obj(pc->baseFace, 0)->SetActive(false);
  Obj(pc->hair, 0)->SetActive(false);
  pc->PartsInit();
  EXPECT_TRUE(Obj(pc->hair, 0)->activeSelf());
  EXPECT_FALSE(Obj(pc->hair, 1)->activeSelf());
  for (auto& h : pc->hat_OP) EXPECT_FALSE(h.get()->activeSelf());
  for (auto& f : pc->zombieFace) EXPECT_FALSE(f.get()->activeSelf());
  for (auto& f : pc->baseFace) EXPECT_TRUE(f.get()->activeSelf());
}

// --- the person setup dresses characters with the same lists -------------------------------

TEST_F(Parts, ACharacterKeepsItsChosenPiecesAndLosesTheRest) {
  bw::GameObject* tmpl = BuildTemplate();
  auto* nmT = tmpl->AddComponent<NpcManager>();
  // Not 256, the id that takes its look from the saved avatar, so the choices below are the ones
  // used.
  nmT->npcData.pid = 5;
  nmT->hair = 2;
  nmT->grasses = 1;
  nmT->uniform = 1;
  nmT->option = {1};
  nmT->eyeMat = 1;
  // 99 lies beyond the option lists and means that no option is worn.
  nmT->hairOP = 99;
  nmT->hat_OP = 99;
  nmT->face = 0;
  bw::GameObject* go = rt->Instantiate(*tmpl);
  rt->Step();  // Start dresses it
  rt->Step();
  auto* pc = go->GetComponent<PartsConfig>();
  EXPECT_EQ(Obj(pc->hair, 0), nullptr);
  ASSERT_NE(Obj(pc->hair, 2), nullptr);
  EXPECT_EQ(Obj(pc->grasses, 0), nullptr);
  EXPECT_TRUE(Obj(pc->grasses, 1)->activeSelf());
  EXPECT_TRUE(Obj(pc->uniform, 1)->activeSelf());
  EXPECT_EQ(Obj(pc->option, 0), nullptr);
  EXPECT_NE(Obj(pc->option, 1), nullptr);
  // Hats are destroyed here, whereas PartsSetting only hides them.
  for (auto& h : pc->hat_OP) EXPECT_EQ(h.get(), nullptr);
  EXPECT_EQ(pc->meshRenderFace.get(), Obj(pc->baseFace, 1));
  EXPECT_EQ(FirstMat(pc->meshRenderFace), mats["E1"]);
}

// Id 256 marks the player's avatar. Its own hair choice, 2, gives way to the saved record's 1, and
// the piece it had chosen is destroyed like other unwanted hair.
TEST_F(Parts, TheAvatarCharacterIsDressedFromTheSavedAvatar) {
  bw::GameObject* tmpl = BuildTemplate();
  auto* nmT = tmpl->AddComponent<NpcManager>();
  nmT->npcData.pid = 256;
  nmT->hair = 2;
  PlayerData::playerData.hair = 1;
  bw::GameObject* go = rt->Instantiate(*tmpl);
  rt->Step();
  rt->Step();
  auto* pc = go->GetComponent<PartsConfig>();
  EXPECT_NE(Obj(pc->hair, 1), nullptr);
  EXPECT_EQ(Obj(pc->hair, 2), nullptr);
}

// The indices miss their lists in different ways: mesh 9 and eye material 4 are far past two
// entries, underwear 2 is just one past the end, and uniform -4 is negative. The three renderers
// must still wear Base.
TEST_F(Parts, ACharacterWithOutOfRangeIndicesIsDressedWithoutFault) {
  bw::GameObject* tmpl = BuildTemplate({true});
  auto* nmT = tmpl->AddComponent<NpcManager>();
  nmT->npcData.pid = 3;
  nmT->mesh = 9;
  nmT->eyeMat = 4;
  nmT->panty = 2;
  nmT->uniform = -4;
  nmT->mesh_OP = 99;
  bw::GameObject* go = rt->Instantiate(*tmpl);
  rt->Step();
  rt->Step();
  auto* pc = go->GetComponent<PartsConfig>();
  EXPECT_EQ(FirstMat(pc->meshRenderFace), mats["Base"]);
  EXPECT_EQ(FirstMat(pc->meshRenderPanty), mats["Base"]);
  EXPECT_EQ(FirstMat(pc->meshRender), mats["Base"]);
}

// --- the editor's part buttons ----------------------------------------------------------------

class PartButtons : public Parts {
 protected:
  // The base SetUp has to come first, since Spawn needs its runtime, materials and meshes.
  // PartsInit then puts the model at entry 0 without options, the state the presses below start
  // from.
  void SetUp() override {
    Parts::SetUp();
    model = Spawn();
    pc = model->GetComponent<PartsConfig>();
    pc->PartsInit();
    bw::GameObject* ui = rt->CreateObject("ModelUI");
    models = ui->AddComponent<FakeModelChange>();
    models->model = model;
    colors = ui->AddComponent<FakeColorEditor>();
  }
  // Makes a button for one slot and connects it to both fakes. The op number is the entry an
  // option button stands for; base buttons step to the next entry and leave it at 0.
  PartsChange* Button(PartsChange::Parts slot, int op = 0) {
    auto* b = rt->CreateObject("Button")->AddComponent<PartsChange>();
    b->parts = slot;
    b->opNum = op;
    b->modelChange = models;
    b->hairColor = colors;
    return b;
  }
  bw::GameObject* model = nullptr;
  PartsConfig* pc = nullptr;
  FakeModelChange* models = nullptr;
  FakeColorEditor* colors = nullptr;
};

// Three hairs give indices 0 to 2, so the press after 2 returns to 0. The new piece must also
// become the color target and be colored once, or it would appear in its template color.
TEST_F(PartButtons, TheNextPressAfterTheLastHairSelectsTheFirst) {
  pc->hairNum = 2;
  Button(PartsChange::Parts::HAIR)->OnButton();
  EXPECT_EQ(pc->hairNum, 0);
  EXPECT_EQ(Setting::hair, 0);
  EXPECT_TRUE(Obj(pc->hair, 0)->activeSelf());
  EXPECT_FALSE(Obj(pc->hair, 2)->activeSelf());
  EXPECT_EQ(colors->target, Obj(pc->hair, 0));
  EXPECT_EQ(colors->applied, 1);
}

// A slot wears either a base piece or an option piece, and 99 marks the side not in use. An option
// press writes 99 to the base setting; the next base press writes 99 to the option setting, hides
// the option piece and lands on entry 0.
TEST_F(PartButtons, BaseButtonsClearTheOptionOfTheirSlot) {
  Button(PartsChange::Parts::HAIR_OP, 1)->OnButtonOP();
  EXPECT_EQ(Setting::hair, 99);
  EXPECT_EQ(Setting::hair_OP, 1);
  EXPECT_TRUE(Obj(pc->hair_OP, 1)->activeSelf());
  for (auto& h : pc->hair) EXPECT_FALSE(h.get()->activeSelf());
  Button(PartsChange::Parts::HAIR)->OnButton();
  EXPECT_EQ(Setting::hair, 0);
  EXPECT_EQ(Setting::hair_OP, 99);
  EXPECT_FALSE(Obj(pc->hair_OP, 1)->activeSelf());

  Button(PartsChange::Parts::UNIFORM_OP, 0)->OnButtonOP();
  EXPECT_EQ(Setting::uniform, 99);
  Button(PartsChange::Parts::UNIFORM)->OnButton();
  EXPECT_EQ(Setting::uniform_OP, 99);
  EXPECT_FALSE(Obj(pc->uniform_OP, 0)->activeSelf());

  Button(PartsChange::Parts::SHOES_OP, 0)->OnButtonOP();
  EXPECT_EQ(Setting::shoes, 99);
  Button(PartsChange::Parts::SHOES)->OnButton();
  EXPECT_EQ(Setting::shoes_OP, 99);
  EXPECT_EQ(Setting::shoes, 0);
}

// Pressing a worn accessory removes all its copies, so {1, 0, 1} becomes {0}. Pressing one that is
// not worn appends it, giving {0, 2}, and 9 is past the three accessories and changes nothing.
TEST_F(PartButtons, AnAccessoryListedTwiceIsRemovedEntirely) {
  pc->optionNum = {1, 0, 1};
  Obj(pc->option, 1)->SetActive(true);
  Button(PartsChange::Parts::OPTION, 1)->OnButtonOP();
  EXPECT_EQ(pc->optionNum, (std::vector<int32_t>{0}));
  EXPECT_EQ(Setting::option, (std::vector<int32_t>{0}));
  EXPECT_FALSE(Obj(pc->option, 1)->activeSelf());
  Button(PartsChange::Parts::OPTION, 2)->OnButtonOP();
  EXPECT_EQ(Setting::option, (std::vector<int32_t>{0, 2}));
  Button(PartsChange::Parts::OPTION, 9)->OnButtonOP();  // no such accessory
  EXPECT_EQ(Setting::option, (std::vector<int32_t>{0, 2}));
}

// The setting starts at 1, so three presses give 2, 1, 2. A value that is neither 1 nor 2, such as
// 5, goes to 1, and the model's own copy of the number follows.
TEST_F(PartButtons, TheSkirtToggleAlternatesAndResetsOtherValues) {
  auto* b = Button(PartsChange::Parts::SKIRT);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    b->OnSkirtLong();
    seen.push_back(Setting::skirtLong);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 2}));
  EXPECT_FLOAT_EQ(pc->skirtBone[0].get()->transform().GetChild(0)->localScale().y, 2.0f);
  Setting::skirtLong = 5;
  b->OnSkirtLong();
  EXPECT_EQ(Setting::skirtLong, 1);
  EXPECT_EQ(pc->skirtLongNum, 1);
}

// A second press on the hat being worn takes it off and stores 99. The face button has no such
// empty value and flips between 0 and 1.
TEST_F(PartButtons, HatsToggleAndFacesSwitch) {
  auto* hat = Button(PartsChange::Parts::HAT_OP, 1);
  hat->OnButtonOP();
  EXPECT_EQ(Setting::hat_OP, 1);
  EXPECT_TRUE(Obj(pc->hat_OP, 1)->activeSelf());
  hat->OnButtonOP();
  EXPECT_EQ(Setting::hat_OP, 99);
  EXPECT_FALSE(Obj(pc->hat_OP, 1)->activeSelf());
  auto* face = Button(PartsChange::Parts::FACE);
  face->OnButtonOP();
  EXPECT_EQ(Setting::face, 1);
  EXPECT_TRUE(Obj(pc->zombieFace, 0)->activeSelf());
  face->OnButtonOP();
  EXPECT_EQ(Setting::face, 0);
  EXPECT_TRUE(Obj(pc->baseFace, 0)->activeSelf());
}

// Starts on the last of two materials, so the first press wraps to P0 and the second moves on to
// P1.
TEST_F(PartButtons, MaterialButtonsWrapAround) {
  pc->pantyNum = 1;
  Button(PartsChange::Parts::PANTS)->OnButton();
  EXPECT_EQ(Setting::panty, 0);
  EXPECT_EQ(FirstMat(pc->meshRenderPanty), mats["P0"]);
  Button(PartsChange::Parts::PANTS)->OnButton();
  EXPECT_EQ(FirstMat(pc->meshRenderPanty), mats["P1"]);
}

// The skirt length is chosen before the body changes and must be on the bones afterwards. Option
// body 0 is the only one in the list, so pressing 4 leaves the stored choice at 0.
TEST_F(PartButtons, TheHeroinesOptionBodyLocksTheUniformButton) {
  Setting::skirtLong = 2;
  Button(PartsChange::Parts::TSUMUGI_OPTION, 0)->OnButtonTsumugiOp();
  EXPECT_EQ(Setting::mesh_OP, 0);
  EXPECT_EQ(BodyMesh(*pc), meshes[2].get());
  EXPECT_FALSE(models->uniformButton);
  EXPECT_FLOAT_EQ(pc->skirtBone[0].get()->transform().GetChild(0)->localScale().y, 2.0f);
  Button(PartsChange::Parts::TSUMUGI_OPTION, 4)->OnButtonTsumugiOp();  // no such body
  EXPECT_EQ(Setting::mesh_OP, 0);
}

// While the model is inactive, neither its own numbers nor the static settings move. Hat 0 is a
// valid entry, yet the number stays at 99, the value for no hat.
TEST_F(PartButtons, AHiddenModelIgnoresTheButtons) {
  model->SetActive(false);
  pc->hairNum = 0;
  Button(PartsChange::Parts::HAIR)->OnButton();
  EXPECT_EQ(pc->hairNum, 0);
  EXPECT_EQ(Setting::hair, 0);
  Button(PartsChange::Parts::HAT_OP, 0)->OnButtonOP();
  EXPECT_EQ(pc->hatOP_Num, 99);
}

// Looks up the mesh by body type name and returns the second argument when the name is not listed.
// A list that holds the same name twice also falls back, even for that name: SATOMI gives 2 rather
// than 3 or 4.
TEST(ChangingRoom, GivesTheMeshOfTheBodyType) {
  UniformC room;
  room.uniformValue.list = {{"SATOMI", 3}, {"TAICHI", 6}};
  EXPECT_EQ(room.MeshFor("TAICHI", 0), 6);
  EXPECT_EQ(room.MeshFor("KEN", 1), 1);
  UniformC broken;
  broken.uniformValue.list = {{"SATOMI", 3}, {"SATOMI", 4}};
  EXPECT_EQ(broken.MeshFor("SATOMI", 2), 2);
}

TEST(BodyType, NamesAndSlots) {
  EXPECT_STREQ(ToString(NetworkPlayer::CharaType::SURIYUN), "SURIYUN");
  NetworkPlayer np;
  np.charaType = NetworkPlayer::CharaType::KEN;
  EXPECT_EQ(np.BodySlot(), 3);
  // The cast forces a number that is not a body type, as a damaged record could hold; it falls
  // back to slot 0.
  np.charaType = static_cast<NetworkPlayer::CharaType>(12);
  EXPECT_EQ(np.BodySlot(), 0);
}

}  // namespace
