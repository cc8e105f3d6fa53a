// A game scene in miniature: a manager object with the population, the avatar spawner
// and a HUD that counts what it is told; characters built in code.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "game/core/content_names.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "game/population/avatar_select.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/population/player_hud.h"
#include "game/population/player_manager.h"
#include "game_core/test_support.h"

// Keeps the latest text of each status line in plain fields instead of drawing it. Sitting on the
// same object as the managers, it is destroyed together with the runtime.
class FakeHud : public bw::Component, public PlayerHud {
 public:
  BW_COMPONENT(FakeHud)
  std::string bottom, status;
  // Goes up on each call, even when the text is the same as before, so a test can tell a repeated
  // write from none.
  int bottomWrites = 0;
  bool statusShown = false;
  void SetPlayerBottomStatus(const std::string& t) override {
    bottom = t;
    ++bottomWrites;
  }
  void SetPlayerStatus(const std::string& t) override { status = t; }
  void ShowPlayerStatus(bool s) override { statusShown = s; }
};

// Records what the follow camera is told.
class FakeCamera : public bw::Component {
 public:
  BW_COMPONENT(FakeCamera)
  bw::Ref<bw::GameObject> target;
  // Takes only "SetTarget" and returns false for other messages, leaving target as it was. A later
  // SetTarget replaces the earlier one.
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override {
    if (op != "SetTarget") return false;
    target = arg.AsObject();
    return true;
  }
};

// SetUp() builds the scene with its manager object still inactive. A test then adds characters or
// registers the avatar, calls Begin(), and steps with RunLoading().
class PopulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tags and layers are registered first, because AddCharacter() and RegisterAvatar() assign
    // them to objects later.
    game::RegisterGameTagsAndLayers();
    bw::Platform::SetDataDir(dir.path());
    SaveData::Discard();
    bw::Platform::OverrideLanguage(bw::Language::English);
    // People, settings and player values are static and outlive the fixture object, so what one
    // test leaves there would reach the next without these resets.
    NpcData::persons.clear();
    SetupData::setupData = SetupData{};
    PlayerData::playerData = PlayerData{};
    PlayerManager::getMoneyTmp = 0;
    PlayerManager::hp.Dispose();
    PlayerManager::money.Dispose();
    PlayerManager::repute.Dispose();
    rt = std::make_unique<bw::Runtime>();
    // Created inactive, so the components can be added and their references filled in before
    // Begin() switches the object on.
    gm = rt->CreateObject("GameManager", nullptr, false);
    pm = gm->AddComponent<PersonManager>();
    select = gm->AddComponent<AvatarSelect>();
    hud = gm->AddComponent<FakeHud>();
    spawn = rt->CreateObject("SpawnPoint");
    spawn->transform().SetPosition(bw::Vec3(5, 0, 7));
    select->spawnPoint = spawn;
    camera = rt->CreateObject("MainCamera", nullptr, false);
    camera->AddComponent<FakeCamera>();
    folder = rt->CreateObject("Characters");
    // The order of the names matters: the three objects are handed to the person manager by index
    // just below.
    for (auto* name : {"Slider", "LoadingValue", "LoadingBg"}) ui.push_back(rt->CreateObject(name));
    pm->slider = ui[0];
    pm->loadingValue = ui[1];
    pm->loadingBg = ui[2];
  }
  void TearDown() override {
    // The runtime goes first, so the objects are destroyed while the data directory and the list
    // of people are still in place.
    rt.reset();
    SaveData::Discard();
    bw::Platform::SetDataDir("");
    bw::Platform::OverrideLanguage(std::nullopt);
    NpcData::persons.clear();
  }

  // Everything that differs between characters comes from pid: 7 gives "Chara7", "名7", "Name7" and
  // a repute of 7. The runtime owns the returned object; the person manager's list gets an entry
  // for it.
  bw::GameObject* AddCharacter(int pid, NpcData::Sex sex = NpcData::Sex::FEMALE,
                               NpcData::NpcType type = NpcData::NpcType::STUDENT) {
    bw::GameObject* go = rt->CreateObject("Chara" + std::to_string(pid), &folder->transform(), false);
    go->SetLayer(game::kLayerNpc);
    go->SetTag("NPC");
    auto* nm = go->AddComponent<NpcManager>();
    nm->npcData.pid = pid;
    nm->npcData.name = "名" + std::to_string(pid);
    nm->npcData.nameEng = "Name" + std::to_string(pid);
    nm->npcData.sex = sex;
    nm->npcData.npcType = type;
    nm->npcData.hp = 100;
    nm->npcData.repute = static_cast<float>(pid);
    rt->CreateObject("NameText", &go->transform());
    pm->npc.emplace_back(go);
    return go;
  }

  // The avatar resource of manual mode.
  void RegisterAvatar(const std::string& model = "f02_blazer_010_h") {
    // The builder keeps this and reads rt when it runs, so it depends on the fixture and its
    // runtime still being there.
    rt->RegisterResource("Character/" + model, [this](bw::GameObject& root) {
      root.SetLayer(game::kLayerPlayer);
      root.SetTag("Player");
      auto* p = root.AddComponent<PlayerManager>();
      p->playerData.name = "葉月つむぎ";
      p->playerData.nameEng = "Tsumugi Hazuki";
      p->playerData.sex = NpcData::Sex::FEMALE;
      p->playerData.hp = 100;
      p->playerData.money = 250;
      rt->CreateTemplate("RagdollRig", &root.transform());
    });
  }

  void Begin() { gm->SetActive(true); }
  // Steps until the loading has finished (and one more frame for what it started).
  int RunLoading(int maxFrames = 5000) {
    int frames = 0;
    // Ends at loaded() or at the limit, so a scene that never finishes can't hang the test. If
    // loading ends in the 12th step the result is 12, although 13 frames have run.
    while (!pm->loaded() && frames < maxFrames) {
      rt->Step();
      ++frames;
    }
    rt->Step();
    return frames;
  }
  static NpcManager* Npc(bw::GameObject* go) { return go->GetComponent<NpcManager>(); }
  static const LikeData* LikeFor(const SharedList<LikeData>& list, int pid) {
    return list.Find([pid](const LikeData& l) { return l.pid == pid; });
  }

  // Declared before rt and therefore destroyed after it, so the folder outlasts the runtime.
  TempDir dir;
  std::unique_ptr<bw::Runtime> rt;
  // This and the pointers below don't own their objects: they dangle once TearDown() resets rt.
  bw::GameObject* gm = nullptr;
  PersonManager* pm = nullptr;
  AvatarSelect* select = nullptr;
  FakeHud* hud = nullptr;
  bw::GameObject* spawn = nullptr;
  bw::GameObject* camera = nullptr;
  bw::GameObject* folder = nullptr;
  std::vector<bw::GameObject*> ui;
};
