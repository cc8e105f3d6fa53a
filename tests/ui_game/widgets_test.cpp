// The HUD's helpers: the alert with its choices, floating texts and speech plates.
#include <gtest/gtest.h>

#include "engine/core/registry.h"
#include "engine/core/scene_data.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/ordered_update.h"
#include "game/ui/alert_controler.h"
#include "game/ui/operation_name.h"
#include "game/ui/register_ui.h"
#include "game/ui/up_move_text.h"

namespace {

// Each test gets its own runtime, but the ordered update list is shared by the whole process. It
// is cleared on both sides so that no receiver of one test is called in the next.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    game::RegisterGameTagsAndLayers();
    rt = std::make_unique<bw::Runtime>();
  }
  void TearDown() override {
    // Components leave with the runtime first; only then is the list they registered in cleared.
    rt.reset();
    OrderedUpdate::ResetForTests();
  }
  std::unique_ptr<bw::Runtime> rt;
};

// An alert dialog with four buttons, each a UI button whose press and release reach its
// own AlertControler by name.
struct Alert {
  // The dialog is the controller on the root, the one that is polled for an answer.
  AlertControler* dialog = nullptr;
  std::vector<bw::Button*> buttons;
  // Runs parallel to buttons: states[i] is the controller on button i, and its now flag tells
  // whether that button is held.
  std::vector<AlertControler*> states;
};

// Builds the whole dialog while its root is inactive, then activates it and steps one frame. The
// dialog therefore starts with its type and lists complete and has set which buttons show by the
// time it is returned. The pointers are not owned; they last until the root is destroyed.
Alert MakeAlert(bw::Runtime& rt, AlertControler::AlertType type) {
  Alert a;
  bw::GameObject* root = rt.CreateObject("Alert", nullptr, false);
  a.dialog = root->AddComponent<AlertControler>();
  a.dialog->alertType = type;
  a.dialog->msg = rt.CreateObject("Msg", &root->transform())->AddComponent<bw::Text>();
  for (int i = 0; i < AlertControler::kButtonCount; ++i) {
    bw::GameObject* b = rt.CreateObject("Button" + std::to_string(i), &root->transform());
    auto* button = b->AddComponent<bw::Button>();
    // The button sends these names when pressed and released, and the AlertControler added to the
    // same object receives them.
    button->pointerDownMessage = "OnDown";
    button->pointerUpMessage = "OnUp";
    a.states.push_back(b->AddComponent<AlertControler>());
    a.buttons.push_back(button);
    // Buttons and labels are appended together, so index i means the same button in both lists.
    // The answers depend on this order.
    a.dialog->selectButton.emplace_back(b);
    a.dialog->buttonText.emplace_back(rt.CreateObject("Label", &b->transform())->AddComponent<bw::Text>());
  }
  root->SetActive(true);
  rt.Step();
  return a;
}

// Calls the handler directly with empty event data, without a hit test. A hidden button can be
// pressed this way too, which the tests below use.
void Press(bw::Button* b) { b->OnPointerDown(bw::PointerEventData{}); }
void Release(bw::Button* b) { b->OnPointerUp(bw::PointerEventData{}); }

// A one-choice alert hides buttons 1 and 2. Two and three choices both hide only button 0, so
// button 3 stays active even with two choices. NO_SELECT hides nothing.
TEST_F(WidgetTest, AlertShowsTheButtonsOfItsType) {
  struct Case {
    AlertControler::AlertType type;
    std::vector<bool> shown;
  } cases[] = {
      {AlertControler::ONE_SELECT, {true, false, false, true}},
      {AlertControler::TWO_SELECT, {false, true, true, true}},
      {AlertControler::THREE_SELECT, {false, true, true, true}},
      {AlertControler::NO_SELECT, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Alert a = MakeAlert(*rt, c.type);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.dialog->selectButton[i]->activeSelf(), c.shown[i]) << "button " << i;
    rt->DestroyImmediate(a.dialog->gameObject());
  }
}

// An answer of 3 means none yet. With two or three choices, buttons 1, 2 and 3 answer 0, 1 and 2,
// and the lowest held button wins: holding 2 and 3 gives 1. A one-choice alert answers 1 for
// button 0. Buttons that do not belong to the type are ignored.
TEST_F(WidgetTest, AlertAnswersByTheHeldButtonAndKeepsTheAnswer) {
  struct Case {
    AlertControler::AlertType type;
    std::vector<int> held;
    int want;
  } cases[] = {
      {AlertControler::TWO_SELECT, {}, 3},
      {AlertControler::TWO_SELECT, {1}, 0},
      {AlertControler::TWO_SELECT, {2}, 1},
      {AlertControler::TWO_SELECT, {1, 2}, 0},
      {AlertControler::TWO_SELECT, {0}, 3},  // hidden in a two-choice alert
      {AlertControler::THREE_SELECT, {3}, 2},
      {AlertControler::THREE_SELECT, {2, 3}, 1},
      {AlertControler::ONE_SELECT, {0}, 1},
      {AlertControler::ONE_SELECT, {1}, 3},
      {AlertControler::NO_SELECT, {0, 1, 2, 3}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " held " << c.held.size());
    Alert a = MakeAlert(*rt, c.type);
    // Polled once before any press, to show that the answer starts at 3 and that an empty poll
    // does not settle it.
    EXPECT_EQ(a.dialog->AlertSelect(), 3);
    for (int i : c.held) Press(a.buttons[i]);
    EXPECT_EQ(a.dialog->AlertSelect(), c.want);
    for (int i : c.held) Release(a.buttons[i]);
    // Checked for all four, so a release clears the held flag and buttons that were never pressed
    // stay clear.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(a.states[i]->now);
    EXPECT_EQ(a.dialog->AlertSelect(), c.want);  // released: the answer stays
    rt->DestroyImmediate(a.dialog->gameObject());
  }
}

// By the time the dialog is polled the held flag is already false again, so a press has to be
// remembered until the next poll. Without that, quick taps would be lost at low frame rates.
TEST_F(WidgetTest, AlertTakesATapThatEndedBetweenTwoPolls) {
  Alert a = MakeAlert(*rt, AlertControler::TWO_SELECT);
  EXPECT_EQ(a.dialog->AlertSelect(), 3);
  Press(a.buttons[2]);
  Release(a.buttons[2]);  // down and up within one frame
  EXPECT_EQ(a.dialog->AlertSelect(), 1);
  // A tap counts once: a later poll with nothing pressed keeps the answer and sees no new tap.
  Alert b = MakeAlert(*rt, AlertControler::TWO_SELECT);
  Press(b.buttons[0]);  // hidden in a two-choice alert
  Release(b.buttons[0]);
  // The tap on the hidden button is ignored, and it must not block or alter the valid tap that
  // follows.
  EXPECT_EQ(b.dialog->AlertSelect(), 3);
  Press(b.buttons[1]);
  Release(b.buttons[1]);
  EXPECT_EQ(b.dialog->AlertSelect(), 0);
}

// References inside a template must be redirected to the matching objects of each copy. If they
// were copied as they are, SetTexts on one alert would write into the template and so into later
// copies.
TEST_F(WidgetTest, AlertTemplateWithLabelsInstantiatesWithItsOwnLabels) {
  // The alert as scene data: a template whose dialog names its button labels.
  bw::GameObject* tpl = rt->CreateTemplate("AlertTemplate");
  auto* dialog = tpl->AddComponent<AlertControler>();
  dialog->alertType = AlertControler::TWO_SELECT;
  for (int i = 0; i < AlertControler::kButtonCount; ++i) {
    bw::GameObject* b = rt->CreateTemplate("Button" + std::to_string(i), &tpl->transform());
    b->AddComponent<AlertControler>();
    dialog->selectButton.emplace_back(b);
    dialog->buttonText.emplace_back(rt->CreateTemplate("Label", &b->transform())->AddComponent<bw::Text>());
  }
  bw::GameObject* copy = rt->Instantiate(*tpl);
  rt->Step();
  auto* c = copy->GetComponent<AlertControler>();
  // Checks the size first: a loop over an empty list would pass without testing a label.
  ASSERT_EQ(c->buttonText.size(), 4u);
  for (auto& t : c->buttonText) {
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->gameObject()->transform().IsChildOf(copy->transform())) << "a label of the copy, not of the template";
  }
  // The second and third texts go to buttons 1 and 2, the pair a two-choice alert shows; button 0
  // gets none.
  c->SetTexts("Back to the title?", "NO", "Yes");
  EXPECT_EQ(c->buttonText[2]->text, "Yes");
  EXPECT_EQ(dialog->buttonText[2]->text, "") << "the template is untouched";
}

TEST_F(WidgetTest, AlertTemplateFileCanNameItsButtonLabels) {
  // Registers just the two component types that the text below names, since the loader looks them
  // up by type name.
  bw::ComponentRegistry::Register<AlertControler>();
  bw::ComponentRegistry::Register<bw::Text>();
  // Both lists hold object names: selectButton takes the object itself, buttonText the Text
  // component on it. The enum is given as a number. Three entries are listed, fewer than the four
  // that MakeAlert builds.
  const char* json = R"({"root": {"name": "Alert", "components": [
      {"type": "AlertControler", "alertType": 1, "selectButton": ["B0", "B1", "B2"], "buttonText": ["L0", "L1", "L2"]}],
    "children": [
      {"name": "B0", "components": [{"type": "AlertControler"}], "children": [{"name": "L0", "components": [{"type": "Text"}]}]},
      {"name": "B1", "components": [{"type": "AlertControler"}], "children": [{"name": "L1", "components": [{"type": "Text"}]}]},
      {"name": "B2", "components": [{"type": "AlertControler"}], "children": [{"name": "L2", "components": [{"type": "Text"}]}]}]}})";
  bw::GameObject* tpl = rt->CreateTemplate("AlertFromFile");
  bw::SceneLoadError err;
  // Fills a template that already exists instead of creating one, so the root object is made first
  // and passed in.
  ASSERT_TRUE(bw::SceneData::BuildTemplate(*rt, *tpl, json, "Alert.json", &err)) << err.ToString();
  bw::GameObject* copy = rt->Instantiate(*tpl);
  rt->Step();
  auto* c = copy->GetComponent<AlertControler>();
  ASSERT_EQ(c->buttonText.size(), 3u);
  c->SetTexts("Back to the title?", "NO", "Yes");
  // Both references are checked before use, as an unresolved name would leave an empty one. The
  // names and texts then show that the order of the list was kept.
  ASSERT_TRUE(c->buttonText[1] && c->buttonText[2]);
  EXPECT_EQ(c->buttonText[1]->gameObject()->name(), "L1");
  EXPECT_EQ(c->buttonText[2]->text, "Yes");
}

TEST_F(WidgetTest, AlertOwnersFillTheQuestionAndTheTwoChoices) {
  Alert a = MakeAlert(*rt, AlertControler::TWO_SELECT);
  a.dialog->SetTexts("Go to the title?", "NO", "Yes");
  EXPECT_EQ(a.dialog->msg->text, "Go to the title?");
  EXPECT_EQ(a.dialog->buttonText[1]->text, "NO");
  EXPECT_EQ(a.dialog->buttonText[2]->text, "Yes");
  a.dialog->buttonText.resize(1);  // a dialog with fewer labels: nothing read past them
  // Only label 0 is left, so the texts for buttons 1 and 2 have nowhere to go, but the question
  // must still be set.
  a.dialog->SetTexts("Again?", "NO", "Yes");
  EXPECT_EQ(a.dialog->msg->text, "Again?");
}

TEST_F(WidgetTest, AlertWithFewerButtonsThanItsTypeNeedsStaysUnanswered) {
  bw::GameObject* root = rt->CreateObject("Alert", nullptr, false);
  auto* dialog = root->AddComponent<AlertControler>();
  dialog->alertType = AlertControler::THREE_SELECT;
  bw::GameObject* b = rt->CreateObject("Only", &root->transform());
  // Marks the button as held without going through a press. It sits at index 0, which a
  // three-choice alert does not use, and indices 1 to 3 do not exist, so the answer stays 3.
  b->AddComponent<AlertControler>()->now = true;
  dialog->selectButton.emplace_back(b);
  root->SetActive(true);
  rt->Step();
  EXPECT_EQ(dialog->AlertSelect(), 3);
}

// Adds the UI resources and a camera to the base fixture. The floating labels start nearer to the
// camera and the speech plates turn with it, so its known place and direction make the expected
// values below possible.
class FloatingTextTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    RegisterUiResources(*rt);
    bw::GameObject* camObj = rt->CreateObject("MainCamera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<bw::Camera>();
    camObj->transform().SetPosition({0, 1.5f, 0});  // looking along +Z, level
  }
};

TEST_F(FloatingTextTest, EmitterMakesOneLabelPerStringHalfASecondApartThenGoes) {
  UpMoveText* emitter = UpMoveText::Emit(*rt, {0, 1, 5}, {"+Like", "+Stress", "+Repute"});
  ASSERT_NE(emitter, nullptr);
  // The emitter destroys itself during the loop, so its raw pointer cannot be used afterwards. The
  // Ref turns empty when the object goes, which is what the last check reads.
  bw::Ref<bw::GameObject> emitterObj(emitter->gameObject());
  std::vector<int> madeAt;
  std::vector<std::string> texts;
  // The number of labels already recorded. Entries from this index on count as new, which relies
  // on older labels coming first in the search result and on none disappearing while the loop
  // runs.
  size_t seen = 0;
  // Three labels half a second apart need about 60 frames; 90 leaves room for the emitter to
  // finish and go.
  for (int f = 1; f <= 90; ++f) {
    rt->Step();
    auto labels = rt->FindObjectsOfType<DamageUI>();
    if (labels.size() > seen) {
      for (size_t i = seen; i < labels.size(); ++i) {
        madeAt.push_back(f);
        texts.push_back(labels[i]->damageStr);
        EXPECT_NEAR(labels[i]->y, 1.0f, 1e-5f);
      }
      seen = labels.size();
    }
  }
  // Must hold before the gaps are computed, as they index the first three entries.
  ASSERT_EQ(madeAt.size(), 3u);
  EXPECT_EQ(texts, (std::vector<std::string>{"+Like", "+Stress", "+Repute"}));
  // Half a second at 60 frames per second is 30 frames, with one frame allowed for float rounding.
  EXPECT_NEAR(madeAt[1] - madeAt[0], 30, 1);
  EXPECT_NEAR(madeAt[2] - madeAt[1], 30, 1);
  EXPECT_FALSE(emitterObj);
}

TEST_F(FloatingTextTest, LabelStartsTowardsTheCameraShowsItsTextAndRisesForItsHeight) {
  UpMoveText::Emit(*rt, {0, 1, 5}, {"Hungry -30"});
  rt->Step();  // the emitter starts and makes its one label
  auto labels = rt->FindObjectsOfType<DamageUI>();
  ASSERT_EQ(labels.size(), 1u);
  DamageUI* label = labels[0];
  bw::Ref<bw::GameObject> obj(label->gameObject());
  // The emitter is at z = 5 and the camera at z = 0, so a start 0.2 units nearer to the camera is
  // z = 4.8.
  EXPECT_NEAR(label->transform()->position().z, 4.8f, 1e-4f);
  // At the emitter's height; it may already have risen for the frame it was made in.
  EXPECT_NEAR(label->transform()->position().y, 1.0f, 0.4f / 60 + 1e-4f);
  EXPECT_FLOAT_EQ(label->y, 1.0f);
  // Sets the height to climb before the label goes, so the lifetime below can be worked out.
  label->up = 1.0f;
  int gone = -1;
  for (int f = 1; f <= 200 && gone < 0; ++f) {
    rt->Step();
    if (f == 1) {
      // The label is a raw pointer, so its object must be known to exist before the fields are
      // read. Its text is checked after this step, not when the label is made.
      ASSERT_TRUE(obj);
      ASSERT_NE(label->damageText.get(), nullptr);
      EXPECT_EQ(label->damageText->text, "Hungry -30");
    }
    if (!obj) gone = f;
  }
  // 1 unit at 0.4 units per second: 2.5 s.
  EXPECT_NEAR(gone, 150, 2);
}

// No string means no label and no wait: the emitter must be gone within two frames.
TEST_F(FloatingTextTest, AnEmitterWithNothingToShowDoesNotLinger) {
  UpMoveText* emitter = UpMoveText::Emit(*rt, {0, 0, 0}, {});
  bw::Ref<bw::GameObject> obj(emitter->gameObject());
  rt->StepFrames(2);
  EXPECT_FALSE(obj);
  EXPECT_TRUE(rt->FindObjectsOfType<DamageUI>().empty());
}

TEST_F(FloatingTextTest, SpeechPlateFacesTheCameraAndLeavesAfterItsTime) {
  bw::GameObject* character = rt->CreateObject("Npc", nullptr, false);
  // The plate hangs under an inactive character, so OperationName wakes only when the character is
  // switched on, with its label and time already set.
  bw::GameObject* plate = rt->CreateObject("NamePlate", &character->transform());
  auto* label = rt->CreateObject("NameText", &plate->transform())->AddComponent<bw::Label3D>();
  auto* name = plate->AddComponent<OperationName>();
  name->nameText = label;
  name->exitTime = 2.0f;
  character->SetActive(true);
  // The test never assigned namePlate: on activation it is set to the component's own object.
  EXPECT_EQ(name->namePlate.get(), plate);
  EXPECT_TRUE(label->enabled());
  // A true result shows that the message found its receiver by name.
  EXPECT_TRUE(plate->SendMessage("SetName", "Hello"));
  EXPECT_EQ(label->text, "Hello");

  bw::Camera* cam = bw::Camera::main();
  ASSERT_NE(cam, nullptr);
  // Turned and tilted, so a plate that had kept its initial rotation would fail the comparison
  // below.
  cam->transform()->SetEulerAngles({10, 45, 0});
  int off = -1;
  for (int f = 1; f <= 200 && off < 0; ++f) {
    rt->Step();
    if (f == 1) {
      // A quaternion and its negative are the same rotation, so the absolute dot product is
      // compared; it is 1 when the two match.
      EXPECT_NEAR(std::abs(glm::dot(plate->transform().rotation(), cam->transform()->rotation())), 1.0f, 1e-5f);
    }
    if (!plate->activeSelf()) off = f;
  }
  // An exitTime of 2 seconds at 60 frames per second is 120 frames.
  EXPECT_NEAR(off, 120, 1);
  EXPECT_FALSE(label->enabled());  // the plate's drawing is off with it

  // Shown again: it counts from zero and draws again.
  plate->SetActive(true);
  EXPECT_TRUE(label->enabled());
  EXPECT_FLOAT_EQ(name->currentTime, 0.0f);
  // One second, half of exitTime. Had the old count been kept, the plate would have gone again at
  // once.
  rt->StepFrames(60);
  EXPECT_TRUE(plate->activeSelf());
}

// exitTime keeps its default here, and the plate must still be up after 600 frames, which is ten
// seconds.
TEST_F(FloatingTextTest, SpeechPlateWithoutExitTimeStays) {
  bw::GameObject* plate = rt->CreateObject("NamePlate", nullptr, false);
  auto* label = rt->CreateObject("NameText", &plate->transform())->AddComponent<bw::Label3D>();
  auto* name = plate->AddComponent<OperationName>();
  name->nameText = label;
  plate->SetActive(true);
  rt->StepFrames(600);
  EXPECT_TRUE(plate->activeSelf());
  // Compared with a count taken just before, so other receivers in the same phase do not matter.
  // Switching the plate off must remove exactly one.
  int regs = OrderedUpdate::ReceiverCount(UpdatePhase::LateUpdate, 0);
  plate->SetActive(false);
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::LateUpdate, 0), regs - 1);
}

}  // namespace
