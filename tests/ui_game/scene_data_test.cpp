// The manager object's clock and HUD as scene data: fields and references load through
// the component registry and the scene runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/platform/platform.h"
#include "engine/render/render_module.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/ordered_update.h"
#include "game/player/register_player.h"
#include "game/ui/register_ui.h"
#include "game/ui/ui_manager.h"
#include "game/world/register_world.h"
#include "game/world/time_manager.h"

namespace {

// References are written as object names and resolved on load, whether the field holds an object
// (sun) or a component (timerText). Objects may be named before they appear in the list. The clock
// starts at 18:59 with half a second per minute, so an hour change comes quickly, and the game
// over panel starts hidden.
const char* kScene = R"({ "objects": [
  { "name": "GameManager", "components": [
      { "type": "TimeManager", "timerText": "Clock", "timerTextB": "ClockB", "setMinute": 18, "setSeconds": 59,
        "interval": 0.5, "sun": "Sun" },
      { "type": "UIManager", "message": "MessageLine", "gameoverPanel": "GameOverPanel", "mainPanel": "MainPanel" } ] },
  { "name": "Sun" },
  { "name": "Clock", "components": [ { "type": "Text" } ] },
  { "name": "ClockB", "components": [ { "type": "Text" } ] },
  { "name": "MessageLine", "components": [ { "type": "Text" } ] },
  { "name": "MainPanel" },
  { "name": "GameOverPanel", "active": false, "children": [ { "name": "Message", "components": [ { "type": "Text" } ] } ] },
  { "name": "Shovel", "components": [ { "type": "Item", "itemName": "シャベル", "itemNameEng": "Shovel",
      "itemType": 3, "itemText": "ShovelLabel" } ],
    "children": [ { "name": "ShovelLabel", "components": [ { "type": "Label3D" } ] } ] }
] })";

TEST(HudSceneData, ClockHudAndItemLoadAndRun) {
  // The receiver list outlives a runtime, so it is cleared before and after. The component types
  // must be registered before the load, which finds them by their type name.
  OrderedUpdate::ResetForTests();
  game::RegisterGameTagsAndLayers();
  bw::RegisterEngineComponents();
  bw::RegisterRenderComponents();
  bw::RegisterUIComponents();
  RegisterWorldComponents();
  RegisterUiComponents();
  RegisterPlayerComponents();
  bw::Platform::OverrideLanguage(bw::Language::English);
  // Fixes the date in the expected text. The 8:00 here is not used: the scene's own 18:59 wins
  // unless a start time is given explicitly.
  bw::Platform::OverrideNow(bw::DateTime{2024, 4, 12, 8, 0, 0});
  {
    // The inner block destroys the runtime, and its components with it, before the resets below.
    bw::Runtime rt;
    rt.RegisterScene("GameScene", [](bw::Runtime& r) {
      bw::SceneLoadError err;
      // A failed ASSERT here leaves only the lambda, so the test itself goes on to its own checks
      // on the clock and the HUD.
      ASSERT_TRUE(bw::SceneData::LoadScene(r, kScene, "hud.json", &err)) << err.ToString();
    });
    ASSERT_TRUE(rt.LoadSceneNow("GameScene"));
    rt.Step();
    auto* clock = rt.FindObjectOfType<TimeManager>();
    ASSERT_NE(clock, nullptr);
    auto* text = rt.Find("Clock")->GetComponent<bw::Text>();
    EXPECT_EQ(text->text, "4/12(Mon) PM 18:59");
    // Half a second is 30 frames at 60 per second; one more absorbs the rounding of the float sum.
    // The minute wraps from 59 and carries into the hour.
    rt.StepFrames(31);
    EXPECT_EQ(text->text, "4/12(Mon) PM 19:00");
    EXPECT_EQ(rt.Find("ClockB")->GetComponent<bw::Text>()->text, text->text);

    auto* hud = rt.FindObjectOfType<UIManager>();
    ASSERT_NE(hud, nullptr);
    hud->AddMessage("#12 Aoi waved");
    rt.StepFrames(181);
    EXPECT_EQ(rt.Find("MessageLine")->GetComponent<bw::Text>()->text, "#12 Aoi waved");
    // Sent by name with a number for the cause; 1 selects the starvation text checked below.
    rt.Find("GameManager")->SendMessage("GameOver", 1);
    EXPECT_FALSE(rt.Find("MainPanel"));  // hidden objects are not found by name
    // Reached through the HUD's reference, which was resolved although the panel was inactive at
    // load.
    auto* panel = hud->gameoverPanel.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(panel->transform().Find("Message")->gameObject()->GetComponent<bw::Text>()->text,
              "You are dead(Starvation)");

    auto* label = rt.Find("Shovel/ShovelLabel")->GetComponent<bw::Label3D>();
    EXPECT_EQ(label->text, "Shovel(B)");
  }
  OrderedUpdate::ResetForTests();
  bw::Platform::OverrideLanguage(std::nullopt);
  bw::Platform::OverrideNow(std::nullopt);
}

}  // namespace
