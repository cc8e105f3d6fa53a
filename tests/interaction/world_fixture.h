// A small world for the interaction point and gaze tests: physics and animation
// installed, the game's tags and layers, and characters built in code (a live record,
// an animator that knows the game's bools, a kinematic body with its contact sphere,
// hands, a speech plate and the behaviour component). Nothing else of a character is
// added, so a character left in a mode stays in it unless the test moves it on.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/game_object.h"  // before the animator header, which needs it
#include "engine/anim/anim_data.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/npc_data.h"
#include "game/core/ordered_update.h"
#include "game/npc/action_mode.h"
#include "game/npc/behaviour_motor.h"
#include "game/population/npc_manager.h"
#include "game/ui/operation_name.h"

struct Chara {
  bw::GameObject* go = nullptr;
  NpcBehaviour* nb = nullptr;
  NpcManager* nm = nullptr;
  bw::Animator* anim = nullptr;
  bw::Rigidbody* body = nullptr;
  bw::SphereCollider* trigger = nullptr;
  bw::GameObject* head = nullptr;
  bw::GameObject* handR = nullptr;
  bw::GameObject* spine = nullptr;
  NpcData& rec() const { return nm->npcData; }
  bool Bool(const char* name) const { return anim->GetBool(name); }
};

// Every bool the game's characters switch: the behaviour's, the poses and dances, the carried pose.
inline std::vector<std::string> GameAnimBools() {
  std::vector<std::string> out;
  for (int i = 0; i < kAnimNameCount; ++i)
    if (static_cast<AnimName>(i) != AnimName::NONE) out.emplace_back(ToString(static_cast<AnimName>(i)));
  for (const char* n : {"IsPoseA", "IsPoseB", "IsPoseC", "IsPoseD", "IsPoseE", "IsDanceA", "IsDanceB", "IsDanceC",
                        "IsDanceD", "IsDanceE", "IsDakko"})
    out.emplace_back(n);
  return out;
}

inline std::shared_ptr<const bw::AnimatorController> WorldGraph() {
  static std::shared_ptr<const bw::AnimatorController> graph = [] {
    std::string params = R"({"name": "InputVertical", "type": "float"})";
    for (const auto& n : GameAnimBools()) params += R"(, {"name": ")" + n + R"(", "type": "bool"})";
    const std::string json = R"({"name": "world", "parameters": [)" + params + R"(],
      "clips": [{"name": "idle", "length": 1, "loop": true}],
      "states": [{"name": "Idle", "clip": "idle"}], "defaultState": "Idle"})";
    auto g = std::make_shared<bw::AnimatorController>();
    std::string err;
    EXPECT_TRUE(bw::ParseAnimatorController(json, "world.json", nullptr, *g, err)) << err;
    return g;
  }();
  return graph;
}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    game::RegisterGameTagsAndLayers();
    bw::Platform::OverrideLanguage(bw::Language::English);
    bw::Random::Seed(11);
    NpcData::persons.clear();
    rt = std::make_unique<bw::Runtime>();
    bw::InstallPhysics(*rt);
    bw::InstallAnim(*rt);
    bw::SetAnimEvaluatePoses(*rt, false);
  }
  void TearDown() override {
    rt.reset();
    OrderedUpdate::ResetForTests();
    NpcData::persons.clear();
    bw::Platform::OverrideLanguage(std::nullopt);
  }

  // A character at `pos` facing +Z; `extra` adds components before it wakes.
  Chara Make(int pid, bw::Vec3 pos = bw::Vec3(0), const std::function<void(Chara&)>& extra = {}) {
    Chara c;
    c.go = rt->CreateObject("Chara" + std::to_string(pid), nullptr, false);
    c.go->SetTag("NPC");
    c.go->SetLayer(game::kLayerNpc);
    c.go->transform().SetPosition(pos);
    c.nm = c.go->AddComponent<NpcManager>();
    c.nm->npcData.pid = pid;
    c.nm->npcData.name = "名前" + std::to_string(pid);
    c.nm->npcData.nameEng = "Name" + std::to_string(pid);
    c.anim = c.go->AddComponent<bw::Animator>();
    c.anim->SetController(WorldGraph());
    c.body = c.go->AddComponent<bw::Rigidbody>();
    c.body->isKinematic = true;
    c.body->useGravity = false;
    c.trigger = c.go->AddComponent<bw::SphereCollider>();
    c.trigger->isTrigger = true;
    c.trigger->radius = 0.5f;
    c.head = rt->CreateObject("Head", &c.go->transform());
    c.head->transform().SetLocalPosition({0, 1.5f, 0});
    c.handR = rt->CreateObject("HandR", &c.go->transform());
    c.spine = rt->CreateObject("Spine", &c.go->transform());
    bw::GameObject* textObj = rt->CreateObject("ActionText", &c.go->transform());
    bw::GameObject* label = rt->CreateObject("Label", &textObj->transform());
    auto* actionText = textObj->AddComponent<OperationName>();
    actionText->nameText = label->AddComponent<bw::Label3D>();
    if (extra) extra(c);
    c.nb = c.go->AddComponent<NpcBehaviour>();
    c.nb->actionText = actionText;
    c.nb->head = c.head;
    c.nb->handR = c.handR;
    c.nb->spine = c.spine;
    c.nb->triggerCollider = c.trigger;
    c.nb->rg = c.body;
    c.go->SetActive(true);
    return c;
  }

  std::string SaidText(const Chara& c) const { return c.nb->ActionTextValue(); }
  void Frames(int n) { rt->StepFrames(static_cast<uint64_t>(n)); }
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

  std::unique_ptr<bw::Runtime> rt;
};
