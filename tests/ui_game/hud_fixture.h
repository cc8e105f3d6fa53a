// A game scene with the manager object and its HUD widgets, for the HUD tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/ordered_update.h"
#include "game/core/setup_data.h"
#include "game/ui/ui_manager.h"

// Gives each test a fresh runtime with a hand-built GameScene, in which one UIManager is wired to
// its panels and texts through its public fields. SetUp clears the process-wide state before the
// runtime exists, and TearDown destroys the runtime before clearing that state again, so settings
// don't leak between tests. A derived fixture runs this SetUp first, since it creates rt.
class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    game::RegisterGameTagsAndLayers();
    bw::Platform::OverrideLanguage(bw::Language::English);
    SetupData::setupData = SetupData{};
    UIManager::printMessages = false;
    rt = std::make_unique<bw::Runtime>();
    // The scene is built by a callback, so a reload runs BuildScene again and points root, gm, ui
    // and gameoverText at the new objects.
    rt->RegisterScene("GameScene", [this](bw::Runtime& r) { BuildScene(r); });
    rt->RegisterScene("Title", [](bw::Runtime& r) { r.CreateObject("Title"); });
    ASSERT_TRUE(rt->LoadSceneNow("GameScene"));
  }
  void TearDown() override {
    rt.reset();
    OrderedUpdate::ResetForTests();
    UIManager::printMessages = false;
    bw::Platform::OverrideLanguage(std::nullopt);
    SetupData::setupData = SetupData{};
  }

  bw::GameObject* Panel(bw::Runtime& r, const char* name, bool active = true) {
    bw::GameObject* go = r.CreateObject(name);
    go->SetActive(active);
    return go;
  }
  bw::Text* TextUnder(bw::Runtime& r, const char* name, const char* parentName) {
    bw::GameObject* parent = r.CreateObject(parentName);
    // The text gets a parent of its own because the HUD hides these texts by switching off the
    // parent object.
    bw::GameObject* go = r.CreateObject(name, &parent->transform());
    return go->AddComponent<bw::Text>();
  }

  virtual void BuildScene(bw::Runtime& r) {
    root = r.CreateObject("Managers");
    gm = r.CreateObject("GameManager", &root->transform());
    ui = gm->AddComponent<UIManager>();
    ui->setupPanel = Panel(r, "SetupPanel", false);
    ui->movePanel = Panel(r, "MovePanel", false);
    ui->photoPanel = Panel(r, "PhotoPanel", false);
    ui->mainPanel = Panel(r, "MainPanel");
    ui->controlPanel = Panel(r, "ControlPanel");
    ui->gameoverPanel = Panel(r, "GameOverPanel", false);
    // No UIManager field is set to this text, so the fixture keeps its own pointer for the checks.
    bw::GameObject* m = r.CreateObject("Message", &ui->gameoverPanel->transform());
    gameoverText = m->AddComponent<bw::Text>();
    // A known starting text lets a test tell an untouched line from a written one.
    gameoverText->text = "before";
    ui->actionText = TextUnder(r, "ActionText", "ActionPanel");
    ui->statusText = TextUnder(r, "StatusText", "StatusPanel");
    ui->playerStatusText = TextUnder(r, "PlayerStatusText", "PlayerStatusPanel");
    ui->navigation = r.CreateObject("Navigation")->AddComponent<bw::Text>();
    ui->message = r.CreateObject("MessageLine")->AddComponent<bw::Text>();
  }

  std::unique_ptr<bw::Runtime> rt;
  bw::GameObject* root = nullptr;
  bw::GameObject* gm = nullptr;
  UIManager* ui = nullptr;
  bw::Text* gameoverText = nullptr;
};
