// The characters' looks, the items and the vehicles as content: every template loads through
// the scene loader, names only meshes and materials that exist, has an object for every part
// index the records use, and dresses a character as a record says.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/core/scene_data.h"
#include "engine/physics/physics.h"
#include "engine/core/layers.h"
#include "engine/platform/file_util.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "game/avatar/chara_meshes.h"
#include "game/avatar/network_player.h"
#include "game/avatar/parts_config.h"
#include "game/avatar/shader_change.h"
#include "game/avatar/spring_bone.h"
#include "game/core/player_data.h"
#include "game/core/setup_data.h"
#include "game/player/item.h"
#include "game/population/npc_manager.h"
#include "game/population/player_manager.h"
#include "looks/looks_fixture.h"

namespace {

using Objects = std::vector<bw::Ref<bw::GameObject>>;

// A destroyed object and one hidden by itself or by a parent both give false; tests that need to
// tell them apart look at get() directly.
bool Active(const bw::Ref<bw::GameObject>& r) { return r.get() && r->activeInHierarchy(); }

// --- loading ------------------------------------------------------------------------------------

TEST_F(LooksTest, EveryTemplateBuildsWithoutErrorsAndDrawsOnlyKnownMeshesAndMaterials) {
  // Counts the templates that got through the loop, so that an empty or misplaced content folder
  // cannot pass unnoticed.
  int count = 0;
  for (const char* folder : {"Character", "Item", "Vehicle"}) {
    for (const std::string& path : TemplatePaths(folder)) {
      SCOPED_TRACE(path);
      std::string text;
      // The file is read and built by hand rather than through Spawn, because BuildTemplate fills
      // in an error that can be printed with the failure.
      ASSERT_TRUE(bw::files::ReadWholeFile(ContentDir() + "/templates/" + path + ".json", text));
      // The object is named after the last path segment: "Character/NPC/m05_suit_010_h" gives
      // "m05_suit_010_h".
      bw::GameObject* root = rt->CreateTemplate(path.substr(path.rfind('/') + 1));
      bw::SceneLoadError err;
      ASSERT_TRUE(bw::SceneData::BuildTemplate(*rt, *root, text, path, &err)) << err.ToString();
      // The walk starts at the root and reaches every descendant, so a bad mesh or material on a
      // deeply nested piece is reported under that piece's own name.
      ForEach(root, [&](bw::GameObject* g) {
        if (auto* mr = g->GetComponent<bw::MeshRenderer>()) {
          EXPECT_NE(mr->currentMesh(), nullptr) << g->name() << " draws no mesh";
          EXPECT_FALSE(mr->sharedMaterials().empty()) << g->name();
          for (auto& m : mr->sharedMaterials()) EXPECT_NE(m, nullptr) << g->name() << " has an unknown material";
        }
      });
      // These lists hold materials and meshes that get swapped in later. No renderer need be
      // showing them now, so the walk above would miss a null entry here.
      if (auto* pc = root->GetComponent<PartsConfig>()) {
        for (auto* list : {&pc->mesh, &pc->mesh_OP})
          for (auto& m : *list) EXPECT_NE(m, nullptr);
        for (auto* list : {&pc->eyeMat, &pc->pantyMat, &pc->matList_OP})
          for (auto& m : *list) EXPECT_NE(m, nullptr);
        for (auto& l : pc->matList)
          for (auto& m : l.matList) EXPECT_NE(m, nullptr);
      }
      // Outfit meshes are kept as names, not as resolved pointers, so each one is looked up in the
      // library here.
      if (auto* sync = root->GetComponent<OutfitSync>()) {
        for (auto& n : sync->outfitMeshes) EXPECT_NE(bw::MeshLibrary::Find(n), nullptr) << n;
      }
      ++count;
    }
  }
  EXPECT_GT(count, 40);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LooksTest, ResourcePathsReachTheTemplates) {
  // Goes through Instantiate by resource path, where the previous test read the files directly. It
  // therefore covers the folder registration done in SetUp, with samples from nested and flat
  // folders.
  for (const char* path : {"Character/f02_blazer_010_h", "Character/NPC/m05_suit_010_h", "Item/Cola",
                                  "Item/Shovel", "Vehicle/PoliceCar", "Vehicle/Horse"}) {
    SCOPED_TRACE(path);
    bw::GameObject* go = Spawn(path);
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->activeInHierarchy());
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// --- characters -------------------------------------------------------------------------------

struct ModelInfo {
  // A character template's resource path, with avatar true for those outside Character/NPC. The
  // flag decides which manager component, tag and layer the template must have.
  std::string path;
  bool avatar;
};

std::vector<ModelInfo> Models() {
  std::vector<ModelInfo> out;
  // rfind with start position 0 can match only at the beginning, so it is a prefix test:
  // "Character/NPC/m05_suit_010_h" gives avatar false, "Character/m05_suit_010_h" gives true.
  for (auto& p : TemplatePaths("Character")) out.push_back({p, p.rfind("Character/NPC/", 0) != 0});
  return out;
}

// How many entries each slot needs: the largest index the campus records and the person setup
// use, plus one (hair 6 and 7 are the girls' low-polygon hair; mesh 9 the winter sailor suit).
const std::map<std::string, size_t> kNeeded = {
    {"hair", 8}, {"eye", 4}, {"shoes", 2}, {"skin", 3}, {"grasses", 2}, {"skirt", 2}, {"bottoms", 2},
    {"hair_OP", 1}, {"uniform_OP", 1}, {"shoes_OP", 1}, {"hat_OP", 1}, {"option", 1}, {"baseFace", 2},
    {"zombieFace", 2}};

TEST_F(LooksTest, EveryCharacterHasItsRootComponentsTagsAndAPartForEveryIndex) {
  const auto models = Models();
  // Stops early if few templates are found; otherwise the loop below would check little or
  // nothing.
  ASSERT_GE(models.size(), 20u);
  std::set<int> bodyTypes;
  for (const ModelInfo& m : models) {
    SCOPED_TRACE(m.path);
    bw::GameObject* go = Spawn(m.path);
    ASSERT_NE(go, nullptr);
    auto* pc = go->GetComponent<PartsConfig>();
    auto* np = go->GetComponent<NetworkPlayer>();
    ASSERT_NE(pc, nullptr);
    ASSERT_NE(np, nullptr);
    // Collected over all the models and compared after the loop, so that each body type from 0 to
    // 4 has at least one template and no other value turns up.
    bodyTypes.insert(static_cast<int>(np->charaType));
    ASSERT_NE(go->GetComponent<bw::HumanRig>(), nullptr);
    if (m.avatar) {
      EXPECT_NE(go->GetComponent<PlayerManager>(), nullptr);
      EXPECT_EQ(go->tag(), "Player");
      EXPECT_EQ(bw::LayerMask::LayerToName(go->layer()), "Player");
      EXPECT_NE(go->transform().Find("RagdollRig"), nullptr);
      EXPECT_NE(go->transform().Find("NameText"), nullptr);
    } else {
      EXPECT_NE(go->GetComponent<NpcManager>(), nullptr);
      EXPECT_EQ(go->tag(), "NPC");
      EXPECT_EQ(bw::LayerMask::LayerToName(go->layer()), "NPC");
    }
    // The keys must match those of kNeeded, because the loop below looks each one up with at(),
    // which throws for a missing name. A new slot has to be added to both maps.
    const std::map<std::string, const Objects*> slots = {
        {"hair", &pc->hair},         {"eye", &pc->eye},         {"shoes", &pc->shoes},       {"skin", &pc->skin},
        {"grasses", &pc->grasses},   {"skirt", &pc->skirt},     {"bottoms", &pc->bottoms},   {"hair_OP", &pc->hair_OP},
        {"uniform_OP", &pc->uniform_OP}, {"shoes_OP", &pc->shoes_OP}, {"hat_OP", &pc->hat_OP}, {"option", &pc->option},
        {"baseFace", &pc->baseFace}, {"zombieFace", &pc->zombieFace}};
    for (auto& [slot, list] : slots) {
      // The size is a minimum, so a model may offer more pieces than the records use, but the
      // extra entries must be filled as well. For hair, 8 entries cover indices 0 to 7.
      EXPECT_GE(list->size(), kNeeded.at(slot)) << slot;
      for (size_t i = 0; i < list->size(); ++i) EXPECT_NE((*list)[i].get(), nullptr) << slot << " " << i;
    }
    EXPECT_EQ(pc->baseFace.size(), pc->zombieFace.size());
    // Body meshes 0..9 with at least four colours on the uniforms the person setup picks.
    ASSERT_EQ(pc->mesh.size(), 10u);
    ASSERT_EQ(pc->matList.size(), pc->mesh.size());
    for (size_t k = 0; k < pc->matList.size(); ++k) EXPECT_GE(pc->matList[k].matList.size(), 4u) << "mesh " << k;
    EXPECT_EQ(pc->mesh_OP.size(), pc->matList_OP.size());
    EXPECT_GE(pc->eyeMat.size(), 4u);
    EXPECT_GE(pc->pantyMat.size(), 3u);
    EXPECT_GE(pc->skirtBone.size(), 1u);
    // The renderers the parts configuration writes to.
    for (auto* r : {&pc->meshRender, &pc->meshRenderFace, &pc->meshRenderPanty}) EXPECT_NE(PartsConfig::RendererOf(*r), nullptr);
    // Entry 1 of a face list is the object whose renderer shows the face. The dressing test relies
    // on the same position when it expects zombieFace[1] to take over.
    EXPECT_EQ(pc->meshRenderFace.get(), pc->baseFace[1].get());
    EXPECT_EQ(pc->meshRenderFace->name(), "FaceRender");  // the look switch treats it as a face
    for (auto& h : pc->hair) EXPECT_NE(PartsConfig::RendererOf(h), nullptr);
    // Skirt bones carry the chain below them.
    for (auto& b : pc->skirtBone) EXPECT_FALSE(b->transform().children().empty());
    // Each model is removed before the next one is spawned, so the characters do not pile up in
    // the runtime.
    rt->Destroy(go);
  }
  EXPECT_EQ(bodyTypes, (std::set<int>{0, 1, 2, 3, 4}));
  // The model name in a default PlayerData must resolve to a template, so that a record whose
  // model was never set can still be spawned.
  EXPECT_TRUE(rt->HasResource("Character/" + PlayerData{}.model));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LooksTest, HairWithLocksCarriesSpringBones) {
  bw::GameObject* go = Spawn("Character/f02_sailor_020_h");
  auto* pc = go->GetComponent<PartsConfig>();
  ASSERT_GE(pc->hair.size(), 3u);
  // Twin tails: two locks of two bones each.
  EXPECT_EQ(pc->hair[2]->GetComponentsInChildren<SpringBone>(true).size(), 4u);
  // Counts hair pieces that have at least one spring bone, not the bones themselves; the four on
  // the twin tails add just one.
  size_t withSprings = 0;
  for (auto& h : pc->hair) withSprings += h->GetComponentsInChildren<SpringBone>(true).empty() ? 0 : 1;
  EXPECT_GE(withSprings, 3u);
}

TEST_F(LooksTest, TheRigIsLaidOutAsTheRigBuilderLaysItOut) {
  // t is both the index into the model list and the body type given to BodyProportions, so the
  // order of the names matters. The charaType check below catches a list in the wrong order.
  for (int t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    const char* model[] = {"f02_blazer_010_h", "f03_blazer_010_h", "m01_blazer_010_h", "m02_blazer_010_h",
                           "m05_suit_010_h"};
    bw::GameObject* go = Spawn(std::string("Character/NPC/") + model[t]);
    auto* rig = go->GetComponent<bw::HumanRig>();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(static_cast<int>(go->GetComponent<NetworkPlayer>()->charaType), t);
    // The reference rig is built in code from the same body type and serves as the expected layout
    // for the one stored in the template.
    bw::GameObject* ref = rt->CreateObject("Reference");
    bw::HumanRig* built = bw::BuildHumanRig(*ref, bw::BodyProportions::ForBodyType(t));
    for (int b = 0; b < bw::kHumanBoneCount; ++b) {
      auto bone = static_cast<bw::HumanBone>(b);
      bw::Transform* a = rig->GetBone(bone);
      ASSERT_NE(a, nullptr) << bw::HumanBoneName(bone);
      // Local positions are compared, so a misplaced bone fails under its own name instead of also
      // shifting every bone below it in the hierarchy.
      bw::Vec3 d = a->localPosition() - built->GetBone(bone)->localPosition();
      EXPECT_LT(glm::length(d), 1e-4f) << bw::HumanBoneName(bone);
    }
    for (int p = 0; p < bw::kAttachPointCount; ++p)
      EXPECT_NE(rig->GetAttachPoint(static_cast<bw::AttachPoint>(p)), nullptr);
    EXPECT_NEAR(rig->proportions.height, built->proportions.height, 1e-5f);
  }
}

// A rig that comes from scene data takes its rest pose when it wakes, so the animation keeps
// the hips at their height instead of pulling them down to the feet.
TEST_F(LooksTest, AnimatedCharactersStandOnTheirFeet) {
  // Installed before the characters are spawned, so that the frames stepped below animate them.
  bw::InstallAnim(*rt);
  for (const char* model : {"Character/NPC/f02_blazer_010_h", "Character/m05_suit_010_h"}) {
    SCOPED_TRACE(model);
    bw::GameObject* go = Spawn(model);
    // Nothing is being viewed in this test, so animation must not depend on whether the character
    // is visible.
    go->GetComponent<bw::Animator>()->cullingMode = bw::AnimatorCullingMode::AlwaysAnimate;
    auto* rig = go->GetComponent<bw::HumanRig>();
    // The size is asserted before entry 0, the hips, is read. No frame has been stepped yet, so
    // the height is the one taken on waking and not one the animation has already changed.
    ASSERT_EQ(rig->restPositions.size(), static_cast<size_t>(bw::kHumanBoneCount));
    const float hipHeight = rig->restPositions[0].y;
    EXPECT_GT(hipHeight, 0.6f);
    rt->StepFrames(30);
    // Measured from the character's own position: an avatar's controller may let it fall
    // (there is no ground here); the hips must stay at their height above its feet.
    EXPECT_NEAR(rig->GetBone(bw::HumanBone::Hips)->position().y - go->transform().position().y, hipHeight, 0.12f);
  }
}

// The campus's people choose parts by index; each choice must exist on its body type.
TEST_F(LooksTest, EveryCampusPersonsLookHasItsParts) {
  std::ifstream f(ContentDir() + "/people/people.json");
  ASSERT_TRUE(f.good());
  nlohmann::json doc = nlohmann::json::parse(f);
  const char* model[] = {"f02_blazer_010_h", "f03_blazer_010_h", "m01_blazer_010_h", "m02_blazer_010_h",
                         "m05_suit_010_h"};
  std::map<int, PartsConfig*> configs;
  // One character per body type serves all the persons. The raw pointers stay valid because
  // nothing is destroyed before the test ends.
  for (int t = 0; t < 5; ++t) configs[t] = Spawn(std::string("Character/NPC/") + model[t])->GetComponent<PartsConfig>();
  int checked = 0;
  for (auto& p : doc["persons"]) {
    int t = p["charaType"].get<int>();
    // at() throws for a charaType outside 0 to 4, so an unknown body type ends the test instead of
    // adding a null entry.
    PartsConfig* pc = configs.at(t);
    const auto& s = p["npcManager"];
    auto has = [&](const char* key, const Objects& list, bool optional) {
      int k = s[key].get<int>();
      // In an optional slot 99 is accepted without looking at the list. A skirt of 99 passes,
      // while bottoms of 99 is still held against the size of the list.
      if (optional && k == 99) return;
      EXPECT_TRUE(PartsConfig::InRange(list.size(), k)) << p["npcData"]["pid"] << " " << key << " " << k;
    };
    has("hair", pc->hair, false);
    has("eye", pc->eye, false);
    has("shoes", pc->shoes, false);
    has("skin", pc->skin, false);
    has("skirt", pc->skirt, true);
    has("bottoms", pc->bottoms, false);
    has("grasses", pc->grasses, true);
    // The JSON key is "hairOP" without an underscore, although the list is hair_OP and the hat's
    // key is "hat_OP".
    has("hairOP", pc->hair_OP, true);
    has("hat_OP", pc->hat_OP, true);
    int mesh = s["mesh"].get<int>(), uniform = s["uniform"].get<int>();
    // Must be an assertion, because the next line uses mesh as an index into matList. The uniform
    // number is then checked against the colours of that particular mesh, not against a common
    // limit.
    ASSERT_TRUE(PartsConfig::InRange(pc->mesh.size(), mesh));
    EXPECT_TRUE(PartsConfig::InRange(pc->matList[static_cast<size_t>(mesh)].matList.size(), uniform));
    EXPECT_TRUE(PartsConfig::InRange(pc->eyeMat.size(), s["eyeMat"].get<int>()));
    EXPECT_TRUE(PartsConfig::InRange(pc->pantyMat.size(), s["panty"].get<int>()));
    ++checked;
  }
  // An exact count, so people added to or removed from people.json require this number to be
  // changed too.
  EXPECT_EQ(checked, 51);
}

// Tests that dress characters depend on static settings shared by the whole process. Resetting
// them before each test keeps one test's choices, such as lowPolyHair or npcCloth, from reaching
// the next.
class Dressing : public LooksTest {
 protected:
  void SetUp() override {
    LooksTest::SetUp();
    SetupData::setupData = SetupData{};
    ShaderChange::shader.Value(0);
    PlayerData::playerData = PlayerData{};
  }
};

TEST_F(Dressing, ARecordShowsItsPiecesAndTheOutfitFollowsTheBody) {
  bw::GameObject* go = Spawn("Character/f02_blazer_010_h");
  auto* pc = go->GetComponent<PartsConfig>();
  // Most values differ from 0, so a slot that is ignored and left on its first piece fails below.
  // option is a list because several accessories can be worn at once, while the other slots take a
  // single index.
  PlayerData r;
  r.hair = 2;
  r.eye = 1;
  r.skin = 2;
  r.shoes = 1;
  r.bottoms = 2;
  r.skirt = 1;
  r.grasses = 2;
  r.hat_OP = 1;
  r.option = {0, 3};
  r.mesh = 7;
  r.uniform = 2;
  r.panty = 2;
  r.face = 1;
  pc->PartsSetting(r);
  // The frame lets the destruction of unchosen pieces finish; the null checks below depend on it.
  rt->StepFrames(1);
  // Hair: the chosen piece stays, the others are gone.
  EXPECT_TRUE(Active(pc->hair[2]));
  for (size_t i = 0; i < pc->hair.size(); ++i) {
    if (i != 2) {
      EXPECT_EQ(pc->hair[i].get(), nullptr) << i;
    }
  }
  for (const auto* list : {&pc->eye, &pc->shoes, &pc->skin, &pc->skirt, &pc->bottoms, &pc->grasses, &pc->hat_OP}) {
    // Picks the expected index by comparing list addresses, with hat_OP as the final case. The
    // numbers repeat the record above and must change along with it.
    int want = list == &pc->eye ? 1 : list == &pc->shoes ? 1 : list == &pc->skin ? 2 : list == &pc->skirt ? 1
               : list == &pc->bottoms ? 2 : list == &pc->grasses ? 2 : 1;
    for (size_t i = 0; i < list->size(); ++i) {
      // Unchosen pieces may be either destroyed or hidden, so empty references are skipped. For
      // shoes, with 1 wanted, entry 0 passes if it is gone or inactive, and entry 1 must be active
      // if it exists. A chosen piece that was wrongly destroyed is not caught by this loop.
      if ((*list)[i].get()) {
        EXPECT_EQ((*list)[i]->activeSelf(), static_cast<int>(i) == want) << i;
      }
    }
  }
  // Multi-bone parts switch their pieces with them: the indoor shoes on both feet, not the loafers.
  EXPECT_TRUE(Child(go, "shoes_1_Shoe1L")->activeInHierarchy());
  EXPECT_TRUE(Child(go, "shoes_1_Shoe1R")->activeInHierarchy());
  EXPECT_FALSE(Child(go, "shoes_0_Shoe0L")->activeInHierarchy());
  EXPECT_TRUE(Child(go, "bottoms_2_TightsThighL")->activeInHierarchy());
  EXPECT_FALSE(Child(go, "bottoms_0_SocksL")->activeInHierarchy());
  // The skin tone colours every skin piece.
  auto skin2 = bw::MaterialLibrary::Find("Material/Chara/Skin2");
  EXPECT_EQ(Child(go, "Skin_LeftLowerLeg")->GetComponent<bw::MeshRenderer>()->sharedMaterial(), skin2);
  EXPECT_EQ(Child(go, "Skin_Neck")->GetComponent<bw::MeshRenderer>()->sharedMaterial(), skin2);
  // Accessories 0 and 3 stay; the rest are destroyed.
  EXPECT_TRUE(Active(pc->option[0]));
  EXPECT_TRUE(Active(pc->option[3]));
  EXPECT_EQ(pc->option[1].get(), nullptr);
  // The zombie face is shown and takes the eye material.
  EXPECT_TRUE(Active(pc->zombieFace[0]));
  EXPECT_FALSE(Active(pc->baseFace[0]));
  // meshRenderFace is redirected to the zombie face's renderer object, so code that later writes
  // face materials through it reaches the visible face.
  EXPECT_EQ(pc->meshRenderFace.get(), pc->zombieFace[1].get());
  EXPECT_EQ(PartsConfig::RendererOf(pc->meshRenderFace)->sharedMaterial(), pc->eyeMat[1]);
  // Body: the winter sailor suit in its third colour; long sleeves in the same material.
  auto* body = PartsConfig::RendererOf(pc->meshRender);
  EXPECT_EQ(body->mesh, pc->mesh[7]);
  // Two indices in a row: mesh 7 selects the material list and uniform 2 the third material in it.
  EXPECT_EQ(body->sharedMaterial(), pc->matList[7].matList[2]);
  bw::GameObject* sleeve = Child(go, "SleeveLowerL");
  EXPECT_TRUE(sleeve->activeInHierarchy());
  EXPECT_FALSE(Child(go, "SleeveShortL")->activeInHierarchy());
  // The sleeves are objects of their own and must be given the body's material too, or they would
  // keep a different colour.
  EXPECT_EQ(sleeve->GetComponent<bw::MeshRenderer>()->sharedMaterial(), body->sharedMaterial());
  EXPECT_EQ(PartsConfig::RendererOf(pc->meshRenderPanty)->sharedMaterial(), pc->pantyMat[2]);
}

TEST_F(Dressing, SwimwearHidesTheLegWearAndGivesItBack) {
  bw::GameObject* go = Spawn("Character/NPC/f03_blazer_010_h");
  // The selection in NpcManager is read only after this frame, once the character has been dressed
  // from it.
  rt->StepFrames(1);  // the character dresses itself from its own selection
  auto* pc = go->GetComponent<PartsConfig>();
  auto* nm = go->GetComponent<NpcManager>();
  // The skirt index is checked before use because a character may have none, in which case the
  // number lies outside the list.
  ASSERT_TRUE(PartsConfig::InRange(pc->skirt.size(), nm->skirt));
  // The pointers are taken before the outfit changes and used again after it. That works because
  // swimwear hides the leg wear without destroying it, which is also what lets the pieces come
  // back.
  bw::GameObject* skirt = pc->skirt[static_cast<size_t>(nm->skirt)].get();
  bw::GameObject* shoes = pc->shoes[static_cast<size_t>(nm->shoes)].get();
  ASSERT_TRUE(skirt->activeSelf());
  ASSERT_TRUE(shoes->activeSelf());
  pc->UniformChange(8, 0);  // the pool's changing room
  rt->StepFrames(1);
  EXPECT_FALSE(skirt->activeSelf());
  EXPECT_FALSE(shoes->activeSelf());
  // PelvisMain and the sleeves switch in opposite directions: with outfit 8 the pelvis piece shows
  // and the sleeve is hidden, and with outfit 0 it is the other way round.
  EXPECT_TRUE(Child(go, "PelvisMain")->activeInHierarchy());
  EXPECT_FALSE(Child(go, "SleeveUpperL")->activeInHierarchy());
  pc->UniformChange(0, 1);
  rt->StepFrames(1);
  EXPECT_TRUE(skirt->activeSelf());
  EXPECT_TRUE(shoes->activeSelf());
  EXPECT_FALSE(Child(go, "PelvisMain")->activeInHierarchy());
  EXPECT_TRUE(Child(go, "SleeveUpperL")->activeInHierarchy());
}

TEST_F(Dressing, LowPolygonHairAndTheSeasonsFindTheirPieces) {
  // The settings' low-polygon hair and every seasonal outfit rule pick indices that exist.
  SetupData::setupData.lowPolyHair = true;
  // Nine npcCloth values on five models make 45 characters, each spawned afresh because the choice
  // is made while it dresses on its first frame.
  for (int cloth = 0; cloth <= 8; ++cloth)
    for (const char* model : {"f02_blazer_010_h", "f03_blazer_010_h", "m01_blazer_010_h", "m02_jersey_020_h",
                              "m05_suit_010_h"}) {
      SCOPED_TRACE(std::string(model) + " npcCloth " + std::to_string(cloth));
      SetupData::setupData.npcCloth = cloth;
      bw::GameObject* go = Spawn(std::string("Character/NPC/") + model);
      auto* nm = go->GetComponent<NpcManager>();
      // Both npcCloth and overwrite must be set before the frame is stepped, as that is when the
      // character picks its outfit.
      nm->overwrite = true;
      rt->StepFrames(1);
      auto* pc = go->GetComponent<PartsConfig>();
      ASSERT_TRUE(PartsConfig::InRange(pc->mesh.size(), nm->mesh));
      EXPECT_TRUE(PartsConfig::InRange(pc->matList[static_cast<size_t>(nm->mesh)].matList.size(), nm->uniform));
      EXPECT_TRUE(PartsConfig::InRange(pc->hair.size(), nm->hair));
      // Being in range is not enough: the chosen hair must also be present and visible after the
      // unchosen ones have been removed.
      EXPECT_TRUE(Active(pc->hair[static_cast<size_t>(nm->hair)]));
      EXPECT_EQ(PartsConfig::RendererOf(pc->meshRender)->mesh, pc->mesh[static_cast<size_t>(nm->mesh)]);
      rt->Destroy(go);
    }
}

// --- items --------------------------------------------------------------------------------------

TEST_F(LooksTest, ItemsHaveNamesPricesAndFoodValuesAndCoverEveryKind) {
  // Gathered over all the items and compared after the loop, since what they check is a property
  // of the whole set and not of one item.
  std::set<int> kinds, hands, throws;
  bool cola = false, shovel = false;
  for (const std::string& path : TemplatePaths("Item")) {
    SCOPED_TRACE(path);
    bw::GameObject* go = Spawn(path);
    ASSERT_NE(go, nullptr);
    auto* it = go->GetComponent<Item>();
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->itemName.empty());
    EXPECT_FALSE(it->itemNameEng.empty());
    EXPECT_GT(it->price, 0);
    // The item carries its own resource name as data, and it must agree with the name of the
    // spawned object. Renaming a template file means changing this field too.
    EXPECT_EQ(it->resourcesName, go->name());
    EXPECT_NE(it->rg.get(), nullptr);
    // Either collider shape will do, but an item with neither fails.
    EXPECT_TRUE(it->boxCollider.get() || it->sphereCollider.get());
    EXPECT_NE(it->itemText.get(), nullptr);
    if (it->itemType == Item::FOOD) {
      EXPECT_GT(it->calorie, 0);
      EXPECT_GT(it->favoRating, 0);
    }
    if (it->itemType == Item::GUN) {
      EXPECT_NE(go->transform().Find("Muzzle"), nullptr);
      EXPECT_NE(go->transform().Find("FirePoint"), nullptr);
      EXPECT_EQ(go->tag(), "Gun");
    }
    if (it->itemType == Item::MELEE_WEAPON) {
      EXPECT_EQ(go->tag(), "MeleeWeapon");
    }
    // The hold poses differ per body slot (the hands differ in size).
    EXPECT_NE(it->pos[0], it->pos[3]);
    kinds.insert(it->itemType);
    hands.insert(it->handType);
    throws.insert(it->throwType);
    // Both flags accumulate over the loop, so one matching item is enough. Name and type must
    // match on the same item: a drink with the right name but another type does not count.
    cola |= it->itemName == "コーラ" && it->itemType == Item::FOOD;
    shovel |= it->itemName == "ショベル" && it->itemType == Item::TOOL && go->name() == "Shovel";
  }
  EXPECT_TRUE(cola);
  EXPECT_TRUE(shovel);
  // The sets must be equal, so the test fails both when a kind has no item left and when an item
  // uses a number outside the list.
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(hands, (std::set<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(throws, (std::set<int>{0, 1, 2, 3}));
  for (const char* gun : {"Item/Rifle", "Item/RocketLauncher", "Item/ShotGun", "Item/BeamGun", "Item/HandGun"})
    EXPECT_TRUE(rt->HasResource(gun)) << gun;
  EXPECT_TRUE(rt->HasResource("Item/SchoolBag"));  // every student's shoulder item
}

// --- vehicles -----------------------------------------------------------------------------------

TEST_F(LooksTest, VehiclesHaveBodiesWheelsSeatsAndTheTagsRidingLooksFor) {
  auto wheels = [](bw::GameObject* go) { return go->GetComponentsInChildren<bw::WheelCollider>(true).size(); };
  for (const char* path : {"Vehicle/Car", "Vehicle/CarWhite", "Vehicle/PoliceCar", "Vehicle/TrafficCar",
                           "Vehicle/TrafficTaxi"}) {
    SCOPED_TRACE(path);
    bw::GameObject* go = Spawn(path);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(wheels(go), 4u);
    EXPECT_EQ(bw::LayerMask::LayerToName(go->layer()), "CarBody");
    EXPECT_NE(go->GetComponent<bw::Rigidbody>(), nullptr);
    // The slash makes this a path: the seat has to be a direct child of Chassis. A seat moved
    // elsewhere in the vehicle fails even if its name is unchanged.
    EXPECT_NE(go->transform().Find("Chassis/DrivingSeat"), nullptr);
    EXPECT_NE(go->transform().Find("Chassis/PassengerSeat_0"), nullptr);
    // Compares two truth values, so it works both ways: TrafficTaxi must have the AICar tag and
    // PoliceCar must not.
    EXPECT_EQ(go->tag() == "AICar", std::string(path).find("Traffic") != std::string::npos);
  }
  bw::GameObject* bike = Spawn("Vehicle/Bicycle");
  EXPECT_EQ(bike->tag(), "RoadBike");
  // Child searches at any depth, so these parts may move within the bicycle's hierarchy as long as
  // they keep their names.
  for (const char* n : {"pedalL", "pedalR", "handleL", "handleR", "taiyaF", "taiyaR", "crank"})
    EXPECT_NE(Child(bike, n), nullptr) << n;
  bw::GameObject* moto = Spawn("Vehicle/Motorbike");
  EXPECT_EQ(moto->tag(), "AutoBike");
  EXPECT_EQ(wheels(moto), 2u);
  for (const char* path : {"Vehicle/Horse", "Vehicle/HorseDark"}) {
    bw::GameObject* horse = Spawn(path);
    bw::GameObject* trigger = Child(horse, "MountTrigger");
    ASSERT_NE(trigger, nullptr);
    auto* box = trigger->GetComponent<bw::BoxCollider>();
    ASSERT_NE(box, nullptr);
    // A solid box of the same name would not do; the collider must be marked as a trigger.
    EXPECT_TRUE(box->isTrigger);
  }
  bw::GameObject* heli = Spawn("Vehicle/Helicopter");
  EXPECT_NE(Child(heli, "MainRotor"), nullptr);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// --- the parts' own components ---------------------------------------------------------------------

TEST_F(LooksTest, APartLinkTakesItsPiecesAlongAndDestroysThemWithIt) {
  bw::GameObject* a = rt->CreateObject("PieceA");
  bw::GameObject* b = rt->CreateObject("PieceB");
  bw::GameObject* part = rt->CreateObject("Part");
  auto* link = part->AddComponent<PartLink>();
  // The pieces are separate objects and not children of the part, so any change in them can come
  // only through the link.
  link->pieces = {a, b};
  part->SetActive(false);
  // Checked without stepping a frame: the link has to act within SetActive itself. activeSelf is
  // used because the pieces' own flag must change.
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  part->SetActive(true);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
  // The reference reads as null once its object is destroyed, which the raw pointer a cannot show.
  bw::Ref<bw::GameObject> ra(a);
  rt->Destroy(part);
  // Destruction is checked after a frame, unlike the switching above, which must take effect at
  // once.
  rt->StepFrames(1);
  EXPECT_EQ(ra.get(), nullptr);
}

}  // namespace
