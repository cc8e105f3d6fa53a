// Characters built in code for the behaviour tests: a live record, an animator that
// knows every animation bool, a navigation agent, a kinematic body with its contact
// sphere, and one component per activity. A game manager with the population and the
// clock, and a carrier object to hang characters under.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/anim/anim_data.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/npc_data.h"
#include "game/core/ordered_update.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/face_icon.h"
#include "game/npc/look_at_controller.h"
#include "game/npc/npc_pose.h"
#include "game/npc/npc_idle.h"
#include "game/npc/npc_move.h"
#include "game/npc/npc_talk.h"
#include "game/npc/npc_tell.h"
#include "game/npc/npc_vital.h"
#include "game/npc/npc_witness.h"
#include "game/npc/use_object.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/ui/operation_name.h"
#include "game/ui/up_move_text.h"
#include "game/world/time_manager.h"

// Records the operations invoked by name on its object.
class OpLog : public bw::Component {
 public:
  BW_COMPONENT(OpLog)
  std::vector<std::pair<std::string, bw::MessageArg>> ops;
  // Fill this before the operations of interest are sent; what was logged earlier is not filtered
  // afterwards.
  std::vector<std::string> only;  // names to record (all when empty)
  // An operation outside the filter returns false and leaves no trace. One that is recorded
  // returns true, with its argument kept for the test to inspect.
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override {
    if (!only.empty() && std::find(only.begin(), only.end(), op) == only.end()) return false;
    ops.emplace_back(std::string(op), arg);
    return true;
  }
  // Names come in order of arrival and repeats are kept, so a test can compare the whole sequence.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& o : ops) out.push_back(o.first);
    return out;
  }
};

// A handle to a character built by Make. It can be copied freely because it owns nothing: the
// pointers are good only as long as the objects live in the runtime.
struct Chara {
  bw::GameObject* go = nullptr;
  NpcBehaviour* nb = nullptr;
  NpcManager* nm = nullptr;
  bw::Animator* anim = nullptr;
  bw::NavMeshAgent* agent = nullptr;
  bw::SphereCollider* trigger = nullptr;
  NpcVital* vital = nullptr;
  bw::GameObject* handR = nullptr;
  bw::GameObject* spine = nullptr;
  // Returns the live record by reference even from a const handle, so writing through it changes
  // the character at once. Copy it into an NpcData to save a state.
  NpcData& rec() const { return nm->npcData; }
};

// The animator graph of the tests: every animation bool, the walk float, and an eating
// state whose clip ends with "EndEat".
inline std::shared_ptr<const bw::AnimatorController> CharacterGraph() {
  // Built on the first call and then shared by the characters of all tests in the process. It is
  // handed out as const, so one test cannot change the graph for another.
  static std::shared_ptr<const bw::AnimatorController> graph = [] {
    // The list must not start empty: each bool added by the loop begins with a comma, which would
    // make the JSON invalid without an entry before it.
    std::string params = R"({"name": "InputVertical", "type": "float"}, {"name": "InputTalkValue", "type": "float"})";
    for (int i = 0; i < kAnimNameCount; ++i)
      params += std::string(", {\"name\": \"") + ToString(static_cast<AnimName>(i)) + "\", \"type\": \"bool\"}";
    const std::string json = std::string(R"({"name": "chara", "parameters": [)") + params + R"(],
      "clips": [{"name": "idle", "length": 1, "loop": true},
                {"name": "eat", "length": 3, "events": [{"t": 2.9, "name": "EndEat", "atEnd": true}]}],
      "states": [{"name": "Idle", "clip": "idle"}, {"name": "Eat", "clip": "eat"}],
      "defaultState": "Idle",
      "transitions": [
        {"from": "Idle", "to": "Eat", "conditions": [{"param": "IsEat", "mode": "true"}], "duration": 0.1},
        {"from": "Eat", "to": "Idle", "conditions": [{"param": "IsEat", "mode": "false"}], "duration": 0.1},
        {"from": "Eat", "to": "Idle", "exitTime": 1.0, "duration": 0.1}]})";
    auto g = std::make_shared<bw::AnimatorController>();
    std::string err;
    // A non-fatal check is needed because this lambda returns a value, and a fatal gtest assertion
    // works only in functions returning void. On a parse error the graph is still returned.
    EXPECT_TRUE(bw::ParseAnimatorController(json, "chara.json", nullptr, *g, err)) << err;
    return g;
  }();
  return graph;
}

// Gives each test its own runtime with a manager object. Tests add characters and places with Make
// and Point, then advance time with Frames or Seconds; nothing moves on between those calls.
class NpcTest : public ::testing::Test {
 protected:
  // The order list, language, random seed and stored persons outlive a runtime, so they are set
  // before the new one is built. The fixed seed makes a test draw the same numbers whichever tests
  // ran before it.
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    game::RegisterGameTagsAndLayers();
    bw::Platform::OverrideLanguage(bw::Language::English);
    bw::Random::Seed(7);
    NpcData::persons.clear();
    rt = std::make_unique<bw::Runtime>();
    bw::InstallPhysics(*rt);
    bw::InstallAnim(*rt);
    bw::SetAnimEvaluatePoses(*rt, false);
    RegisterFloatingTextResources(*rt);
    // Created inactive, so that PersonManager is already disabled and the clock configured when
    // SetActive(true) brings the object to life.
    gm = rt->CreateObject("GameManager", nullptr, false);
    // The population component only answers look-ups here; its loading never runs.
    pm = gm->AddComponent<PersonManager>();
    pm->SetEnabled(false);
    clock = gm->AddComponent<TimeManager>();
    clock->setNow = false;
    gm->SetActive(true);
    PersonManager::gameManager = gm;
  }
  void TearDown() override {
    // The static pointer is cleared while the object still exists, so it does not dangle once the
    // runtime is destroyed.
    PersonManager::gameManager = nullptr;
    rt.reset();
    OrderedUpdate::ResetForTests();
    NpcData::persons.clear();
    bw::Platform::OverrideLanguage(std::nullopt);
  }

  // A character with every behaviour component. Template parameters let a test put in
  // its own activity hooks.
  template <class Idle = NpcIdle, class Patrol = NpcPatrol, class Crisis = CrisisHandler, class Move = NpcMove>
  Chara Make(int pid, bw::Vec3 pos = bw::Vec3(0), NpcData::Sex sex = NpcData::Sex::FEMALE) {
    Chara c;
    // Kept inactive until all components, children and links are in place. Activating earlier
    // would let components start while fields such as actionText or triggerCollider are still
    // null.
    c.go = rt->CreateObject(std::to_string(pid), nullptr, false);
    c.go->SetTag("NPC");
    c.go->SetLayer(game::kLayerNpc);
    c.go->transform().SetPosition(pos);
    c.nm = c.go->AddComponent<NpcManager>();
    c.nm->npcData.pid = pid;
    c.nm->npcData.name = "名前" + std::to_string(pid);
    c.nm->npcData.nameEng = "Name" + std::to_string(pid);
    c.nm->npcData.sex = sex;
    // Half way up the range, so energy can rise or fall for many frames without meeting a limit:
    // at 0.01 per frame it takes 5000 frames to get from 50 to 0 or 100.
    c.nm->npcData.energy = 50;
    c.anim = c.go->AddComponent<bw::Animator>();
    c.anim->SetController(CharacterGraph());
    c.agent = c.go->AddComponent<bw::NavMeshAgent>();
    auto* body = c.go->AddComponent<bw::Rigidbody>();
    // Kinematic and without gravity, so physics forces do not push the character or make it fall
    // in a world that has no floor.
    body->isKinematic = true;
    body->useGravity = false;
    c.trigger = c.go->AddComponent<bw::SphereCollider>();
    c.trigger->isTrigger = true;
    c.trigger->radius = 1.0f;
    // The template types are added in place of the defaults. A replacement should derive from the
    // default, as code that looks up the base type, such as GetComponent<NpcPatrol>, has to find
    // it.
    c.go->AddComponent<Idle>();
    c.go->AddComponent<NpcTalk>();
    c.go->AddComponent<Move>();
    c.go->AddComponent<NpcAction>();
    c.go->AddComponent<Patrol>();
    c.go->AddComponent<NpcPose>();
    c.go->AddComponent<NpcAttack>();
    c.go->AddComponent<NpcTell>();
    c.go->AddComponent<VitalHungry>();
    c.go->AddComponent<VitalToilet>();
    c.go->AddComponent<VitalDesire>();
    c.go->AddComponent<VitalJealousy>();
    c.vital = c.go->AddComponent<NpcVital>();
    c.go->AddComponent<NpcSubPatrol>();
    c.go->AddComponent<Crisis>();
    c.go->AddComponent<LookAtController>();
    c.go->AddComponent<AttackHandler>();
    c.handR = rt->CreateObject("HandR", &c.go->transform());
    c.spine = rt->CreateObject("Spine", &c.go->transform());
    bw::GameObject* textObj = rt->CreateObject("ActionText", &c.go->transform());
    bw::GameObject* label = rt->CreateObject("Label", &textObj->transform());
    auto* actionText = textObj->AddComponent<OperationName>();
    actionText->nameText = label->AddComponent<bw::Label3D>();
    c.nb = c.go->AddComponent<NpcBehaviour>();
    c.nb->actionText = actionText;
    c.nb->handR = c.handR;
    c.nb->spine = c.spine;
    c.nb->triggerCollider = c.trigger;
    c.go->SetActive(true);
    // Entered by hand because PersonManager is disabled. Both lists grow together, so the same
    // index means the same character, and Make must add to both.
    pm->npc.emplace_back(c.go);
    pm->npcBehaviour.emplace_back(c.nb);
    return c;
  }

  // An object with a tag at a place, optionally with a use marker.
  bw::GameObject* Point(const char* name, const char* tag, bw::Vec3 pos, bool marker = false) {
    bw::GameObject* go = rt->CreateObject(name);
    go->SetTag(tag);
    go->transform().SetPosition(pos);
    // Only a place made with marker = true has a UseObject; tests that read inUse must ask for it.
    if (marker) go->AddComponent<UseObject>();
    return go;
  }

  void Frames(int n) { rt->StepFrames(static_cast<uint64_t>(n)); }
  // Assumes 60 frames per second. Adding 0.5 rounds to the nearest frame, so 9.8 s gives 588 even
  // if the float product falls slightly below that; plain truncation would lose a frame.
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

  // Owns the world. The raw pointers below refer to objects inside it and must not be used after
  // TearDown resets it.
  std::unique_ptr<bw::Runtime> rt;
  bw::GameObject* gm = nullptr;
  PersonManager* pm = nullptr;
  TimeManager* clock = nullptr;
};
