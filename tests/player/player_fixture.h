// A player on flat ground, with its controller, input component, record and follow camera,
// and the frame helpers the player tests use (input applied at the start of a frame, as the
// main loop does).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/locomotion/locomotion.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/core/content_names.h"
#include "game/core/npc_data.h"
#include "game/core/ordered_update.h"
#include "game/core/setup_data.h"
#include "game/npc/behaviour_motor.h"
#include "game/player/v_third_person_input.h"
#include "game/population/person_manager.h"
#include "game/population/player_manager.h"

// Counts the operations the game manager receives by name.
class OpLog : public bw::Component {
 public:
  // Nothing here clears ops, so a count covers the component's whole life; take a difference to
  // measure one step.
  BW_COMPONENT(OpLog)
  std::vector<std::string> ops;
  // Optional hook, run after the name is stored, so a callback that calls Count already finds the
  // current operation included.
  std::function<void(std::string_view)> onOp;
  bool OnMessage(std::string_view op, const bw::MessageArg&) override {
    // Stored as an owned string, because the view may not outlive the call.
    ops.emplace_back(op);
    if (onOp) onOp(op);
    return true;
  }
  // Exact match on the whole name, adding each comparison as 0 or 1: with ops "A", "B", "A",
  // Count("A") is 2.
  int Count(std::string_view op) const {
    int n = 0;
    for (auto& o : ops) n += o == op;
    return n;
  }
};

// The runtime owns the objects, so the raw pointers below hold only until TearDown resets rt.
// Those for the player stay null until MakePlayer or Spawn has run.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Input, update order, audio log and settings are static and outlive a single test, so they
    // are put back before the runtime is built.
    bw::Input::Reset();
    OrderedUpdate::ResetForTests();
    game::RegisterGameTagsAndLayers();
    bw::Audio::Init(true);
    bw::Audio::ClearSilentLog();
    SetupData::setupData = SetupData{};
    rt = std::make_unique<bw::Runtime>();
    bw::InstallPhysics(*rt);
    bw::GameObject* g = rt->CreateObject("Ground");
    // The box is 1 high and centred at -0.5, so its top lies at y = 0, the default height of
    // MakePlayer.
    g->transform().SetPosition({0, -0.5f, 0});
    g->AddComponent<bw::BoxCollider>()->size = {400, 1, 400};
    // Created inactive, so the tag and both camera components are in place before it is switched
    // on.
    camObj = rt->CreateObject("MainCamera", nullptr, false);
    camObj->SetTag("MainCamera");
    camera = camObj->AddComponent<bw::Camera>();
    tpCamera = camObj->AddComponent<bw::ThirdPersonCamera>();
    camObj->SetActive(true);
    manager = rt->CreateObject("GameManager");
    ops = manager->AddComponent<OpLog>();
  }
  void TearDown() override {
    // The runtime goes first, so whatever its objects still write to static state while being
    // destroyed is wiped by the resets after it.
    rt.reset();
    bw::Input::Reset();
    OrderedUpdate::ResetForTests();
    SetupData::setupData = SetupData{};
    // SetUp does not clear the records, so this line is what keeps them from reaching the next
    // test.
    NpcData::persons.clear();
  }

  // The player: mover, animator on the character graph, controller, record, melee feet,
  // footsteps and the input component; not yet started.
  bw::GameObject* MakePlayer(bw::Vec3 at = {0, 0, 0}) {
    // Left inactive so that a test can still change component fields before it calls SetActive
    // itself.
    player = rt->CreateObject("Player", nullptr, false);
    player->SetTag("Player");
    player->SetLayer(game::kLayerPlayer);
    player->transform().SetPosition(at);
    auto* m = player->AddComponent<bw::CharacterMover>();
    // Half the height of 1.6, which puts the bottom of the mover at the object's origin: 0.8 - 1.6
    // / 2 = 0.
    m->center = {0, 0.8f, 0};
    m->height = 1.6f;
    m->radius = 0.28f;
    anim = player->AddComponent<bw::Animator>();
    anim->controllerPath = "graphs/character.json";
    cc = player->AddComponent<bw::ThirdPersonController>();
    pm = player->AddComponent<PlayerManager>();
    pm->playerData.energy = 50;
    attack = player->AddComponent<AttackHandler>();
    audio = player->AddComponent<bw::AudioSource>();
    // Footsteps() filters the audio log by this label, so the two strings must stay equal.
    audio->label = "Footsteps";
    input = player->AddComponent<vThirdPersonInput>();
    input->walkSE = {"Sounds/FOOTSTEP1", "Sounds/FOOTSTEP2"};
    rig = rt->CreateObject("RagdollRig", &player->transform());
    hand = rt->CreateObject("RightHand", &rig->transform());
    return player;
  }
  // Makes the player, starts it and lets it settle on the ground.
  void Spawn(bw::Vec3 at = {0, 0, 0}) {
    MakePlayer(at);
    player->SetActive(true);
    // Input queued before Spawn is used up in the first of these frames.
    Frames(10);
  }

  // One frame: the queued input at its start, then the game.
  void Frame() {
    // The queue runs after BeginFrame and before Step, so the game sees the input in this same
    // frame. It is emptied before Step, so input queued by a callback during the step waits for
    // the next frame.
    bw::Input::BeginFrame();
    for (auto& f : pending) f();
    pending.clear();
    rt->Step();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Takes effect at the next Frame, not at once. The lambda keeps only the pointer, so the name
  // must live until then, as a string literal does.
  void Hold(const char* button, bool held = true) {
    pending.push_back([=] { bw::Input::InjectButton(button, held); });
  }
  // The button is down for one full frame. The release is only queued, so another Frame must run
  // before the game sees it.
  void Tap(const char* button) {
    Hold(button, true);
    Frame();
    Hold(button, false);
  }
  void Axis(const char* axis, float v) {
    pending.push_back([=] { bw::Input::InjectAxis(axis, v); });
  }
  void Key(const char* key, bool down) {
    pending.push_back([=] { bw::Input::InjectKeyByName(key, down); });
  }
  // Counts since SetUp, which clears the log; sounds from other sources and other operations are
  // left out.
  int Footsteps() const {
    int n = 0;
    for (auto& e : bw::Audio::silentLog()) n += e.source == "Footsteps" && e.op == "PlayOneShot";
    return n;
  }

  std::unique_ptr<bw::Runtime> rt;
  // Run in the order queued, so a press and a release queued for the same frame are both injected,
  // in that order.
  std::vector<std::function<void()>> pending;
  bw::GameObject* camObj = nullptr;
  bw::Camera* camera = nullptr;
  bw::ThirdPersonCamera* tpCamera = nullptr;
  bw::GameObject* manager = nullptr;
  OpLog* ops = nullptr;
  bw::GameObject* player = nullptr;
  bw::GameObject* rig = nullptr;
  bw::GameObject* hand = nullptr;
  bw::Animator* anim = nullptr;
  bw::ThirdPersonController* cc = nullptr;
  PlayerManager* pm = nullptr;
  AttackHandler* attack = nullptr;
  bw::AudioSource* audio = nullptr;
  vThirdPersonInput* input = nullptr;
};
