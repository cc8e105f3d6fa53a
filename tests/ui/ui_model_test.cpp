/*
 * Checks the UI's behaviour without drawing: layout, pointer and touch events, text editing,
 * scrolling, label placement and controller navigation. A test builds widgets under the fixture's
 * canvas, then runs frames in a fixed order: Input::BeginFrame(), injected events,
 * Runtime::Step(). Afterwards it reads the widgets' state or the counters its listeners filled.
 * Input and Display hold static state, so the fixture resets both before and after each test.
 * Screen points are in pixels with y pointing up, and the middle of the default 1280 x 720 screen
 * is (640, 360).
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"

namespace bw {
namespace {

// Counts operations invoked by name (scene-bound handlers).
struct MessageLog : Component {
  BW_COMPONENT(MessageLog)
  std::vector<std::string> ops;
  // Filled together with ops, so the same index belongs to the same call.
  std::vector<std::string> args;
  bool OnMessage(std::string_view op, const MessageArg& arg) override {
    // Copies the characters, because a string_view does not keep its text alive after the call.
    ops.emplace_back(op);
    args.push_back(arg.AsString());
    return true;
  }
};

// A stick-like widget: records its pointer events and the local point of the finger.
struct StickWidget : Component, PointerHandler {
  BW_COMPONENT(StickWidget)
  std::vector<std::string> events;
  Vec2 lastLocal{0.0f};
  // Names the two groups of events this widget wants, presses and drags.
  unsigned pointerEventMask() const override { return kPress | kDrag; }
  void OnPointerDown(const PointerEventData& e) override { Record("down", e); }
  void OnBeginDrag(const PointerEventData& e) override { Record("begin", e); }
  void OnDrag(const PointerEventData& e) override { Record("drag", e); }
  void OnEndDrag(const PointerEventData& e) override { Record("end", e); }
  void OnPointerUp(const PointerEventData& e) override { Record("up", e); }
  // Stores the event's name and overwrites lastLocal, so after a frame lastLocal belongs to the
  // last event delivered in it.
  void Record(const char* what, const PointerEventData& e) {
    events.emplace_back(what);
    GetComponent<RectTransform>()->ScreenPointToLocalPoint(e.position, lastLocal);
  }
};

class UiTest : public ::testing::Test {
 protected:
  // The screen has the canvas's reference size here, which makes the scale 1 and lets tests use
  // canvas units as pixels.
  void SetUp() override {
    Input::Reset();
    Display::SetScreenSize(1280, 720);
    InstallUI(rt);
    canvasGo = rt.CreateObject("Canvas");
    canvas = canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<RectTransform>();
  }
  // Runs before the member rt is destroyed, so the Runtime is still alive while Input is reset.
  void TearDown() override {
    Input::Reset();
    Display::SetScreenSize(1280, 720);
  }

  // A widget anchored at one point of its parent.
  GameObject* Widget(const char* name, GameObject* parent, Vec2 where, Vec2 pos, Vec2 size) {
    GameObject* go = rt.CreateObject(name, &parent->transform());
    // Place() uses the same point for the anchor and the pivot. With (1, 1), position (-10, -10)
    // and size 50 the top right corner lands at (1270, 710) and the rectangle starts at (1220,
    // 660).
    go->AddComponent<RectTransform>()->Place(where, pos, size);
    return go;
  }
  // The position is an offset from the parent's middle. The listener keeps the raw clicks pointer,
  // so the counter must live as long as the button can be clicked. A null pointer means no
  // listener.
  Button* MakeButton(const char* name, GameObject* parent, Vec2 pos, Vec2 size, int* clicks) {
    GameObject* go = Widget(name, parent, Vec2(0.5f), pos, size);
    go->AddComponent<Image>();
    auto* b = go->AddComponent<Button>();
    if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  // A 300 x 200 scroll list in the middle of the screen whose content stacks its items 10 apart.
  struct List {
    GameObject* view;
    ScrollRect* sr;
    GameObject* content;
    RectTransform* crt;
  };
  List ScrollList() {
    GameObject* view = Widget("view", canvasGo, Vec2(0.5f), Vec2(0, 0), Vec2(300, 200));
    view->AddComponent<Image>();
    auto* sr = view->AddComponent<ScrollRect>();
    GameObject* content = rt.CreateObject("content", &view->transform());
    auto* crt = content->AddComponent<RectTransform>();
    // Both anchors lie on the view's top edge and the pivot is at the top, so the content grows
    // downwards as items are added, and a growing anchoredPosition.y moves the list up.
    crt->anchorMin = Vec2(0, 1);
    crt->anchorMax = Vec2(1, 1);
    crt->pivot = Vec2(0.5f, 1);
    // No extra width means as wide as the view. The height starts at 0 and comes from the layout
    // group once a frame has run.
    crt->sizeDelta = Vec2(0, 0);
    content->AddComponent<VerticalLayoutGroup>()->spacing = 10;
    sr->content = content;
    return {view, sr, content, crt};
  }
  // One game frame with a left click at a screen point.
  void Click(Vec2 p) {
    // Press and release arrive within one frame, so a single Step() has to handle both and still
    // report a click.
    Input::BeginFrame();
    Input::InjectMouseButton(Input::kLeft, true, p);
    Input::InjectMouseButton(Input::kLeft, false, p);
    rt.Step();
  }
  // The events run between BeginFrame() and Step(), so they belong to this frame. Without an
  // argument it is a frame with no new input.
  void Frame(const std::function<void()>& events = {}) {
    Input::BeginFrame();
    if (events) events();
    rt.Step();
  }

  // Owns the objects below, so the raw pointers here and in the tests are valid just as long as
  // their objects live in it.
  Runtime rt;
  GameObject* canvasGo = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiTest, AnchorsAndCanvasScalingGiveRectsAtTwoScreenSizes) {
  GameObject* centred = Widget("centred", canvasGo, Vec2(0.5f), Vec2(100, 50), Vec2(200, 100));
  GameObject* corner = Widget("corner", canvasGo, Vec2(1, 1), Vec2(-10, -10), Vec2(50, 50));
  GameObject* inset = rt.CreateObject("inset", &canvasGo->transform());
  auto* rt2 = inset->AddComponent<RectTransform>();
  rt2->Stretch();
  // On a stretched rectangle the size is relative to the parent: -20 leaves a margin of 10 on each
  // side.
  rt2->sizeDelta = Vec2(-20, -20);
  // A child of a half-scaled parent shrinks about the parent's pivot.
  GameObject* scaled = Widget("scaled", canvasGo, Vec2(0, 0), Vec2(0, 0), Vec2(400, 400));
  scaled->GetComponent<RectTransform>()->pivot = Vec2(0, 0);
  scaled->transform().SetLocalScale(Vec3(0.5f, 0.5f, 1));
  // Unscaled, this would cover 300..400 in its parent. The parent's scale of 0.5 about its corner
  // at (0, 0) turns that into 150..200.
  GameObject* inner = Widget("inner", scaled, Vec2(1, 1), Vec2(0, 0), Vec2(100, 100));

  struct Case {
    Vec2 screen;
    float match;
    GameObject* go;
    UiRect expect;
  };
  // At 1920 x 720 matching the width gives 1920 / 1280 = 1.5, so the 200 x 100 widget becomes 300
  // x 150 and spans x 960..1260. Matching the height gives 720 / 720 = 1.
  const Case cases[] = {
      {{1280, 720}, 0, centred, {{640, 360}, {840, 460}}},
      {{1280, 720}, 0, corner, {{1220, 660}, {1270, 710}}},
      {{1280, 720}, 0, inset, {{10, 10}, {1270, 710}}},
      {{1280, 720}, 0, inner, {{150, 150}, {200, 200}}},
      // Twice the reference size: everything doubles.
      {{2560, 1440}, 0, centred, {{1280, 720}, {1680, 920}}},
      {{2560, 1440}, 0, corner, {{2440, 1320}, {2540, 1420}}},
      {{2560, 1440}, 0, inset, {{20, 20}, {2540, 1420}}},
      // A wider screen: matching the width scales by 1.5, matching the height keeps 1.
      {{1920, 720}, 0, centred, {{960, 360}, {1260, 510}}},
      {{1920, 720}, 1, centred, {{960, 360}, {1160, 460}}},
      {{1920, 720}, 1, corner, {{1860, 660}, {1910, 710}}},
  };
  for (const Case& c : cases) {
    canvas->matchWidthOrHeight = c.match;
    // The screen size is passed in, so the cases need no change to Display and no frame in
    // between.
    UiRect r = c.go->GetComponent<RectTransform>()->ScreenRect(c.screen);
    EXPECT_NEAR(r.min.x, c.expect.min.x, 1e-3f) << c.go->name() << " at " << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.min.y, c.expect.min.y, 1e-3f) << c.go->name() << " at " << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.max.x, c.expect.max.x, 1e-3f) << c.go->name() << " at " << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.max.y, c.expect.max.y, 1e-3f) << c.go->name() << " at " << c.screen.x << "x" << c.screen.y;
  }
  // Half-and-half matching of a 4:3 screen: 2^((log2(1024/1280) + log2(768/720)) / 2).
  canvas->matchWidthOrHeight = 0.5f;
  // Averaging the logarithms is the geometric mean of both ratios: sqrt(0.8 * 1.0667) is about
  // 0.924.
  EXPECT_NEAR(canvas->ScaleFactor(Vec2(1024, 768)), std::sqrt(0.8f * (768.0f / 720.0f)), 1e-5f);
  canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(Vec2(2560, 1440)), 1.0f);
}

TEST_F(UiTest, ButtonReceivesAClickAndItsSceneBoundHandlerRuns) {
  int clicks = 0;
  Button* b = MakeButton("Volume", canvasGo, Vec2(0, 0), Vec2(200, 100), &clicks);
  auto* log = canvasGo->AddComponent<MessageLog>();
  b->messageTarget = canvasGo;
  b->onClickMessage = "OnVolume";
  b->pointerDownMessage = "OnDown";
  b->pointerUpMessage = "OnUp";
  Click(Vec2(640, 360));
  EXPECT_EQ(clicks, 1);
  // The order matters: the down and up messages come before the click message, although all three
  // happen in one frame.
  EXPECT_EQ(log->ops, (std::vector<std::string>{"OnDown", "OnUp", "OnVolume"}));
  // Outside the button: nothing.
  Click(Vec2(400, 360));
  EXPECT_EQ(clicks, 1);
  // Pressed on the button, released elsewhere: no click.
  Frame([] { Input::InjectMouseButton(Input::kLeft, true, Vec2(640, 360)); });
  // The button is still held when the frame ends, so the pressed state must last beyond the frame
  // of the press.
  EXPECT_EQ(b->currentState(), SelectionState::Pressed);
  // The button covers x 540..740 and y 310..410, so this release is well outside it.
  Frame([] { Input::InjectMouseButton(Input::kLeft, false, Vec2(100, 100)); });
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(b->currentState(), SelectionState::Pressed);
}

TEST_F(UiTest, HiddenPanelsAndNonInteractableButtonsReceiveNoClick) {
  int below = 0, inPanel = 0;
  // Made before the panel and therefore underneath it, since later siblings are on top.
  MakeButton("below", canvasGo, Vec2(0, 0), Vec2(300, 300), &below);
  GameObject* panel = Widget("panel", canvasGo, Vec2(0.5f), Vec2(0, 0), Vec2(400, 400));
  panel->AddComponent<Panel>();
  Button* inside = MakeButton("inside", panel, Vec2(0, 0), Vec2(100, 100), &inPanel);

  Click(Vec2(640, 360));
  EXPECT_EQ(inPanel, 1);
  EXPECT_EQ(below, 0);
  // The panel's own image blocks the button underneath.
  Click(Vec2(640 + 120, 360));
  EXPECT_EQ(below, 0);
  // Hidden: its button gets nothing, the button below gets the click.
  panel->SetActive(false);
  Click(Vec2(640, 360));
  EXPECT_EQ(inPanel, 1);
  EXPECT_EQ(below, 1);
  // A non-interactable button takes no click and keeps it from the widgets below.
  panel->SetActive(true);
  inside->interactable = false;
  Click(Vec2(640, 360));
  EXPECT_EQ(inPanel, 1);
  EXPECT_EQ(below, 1);
  // Pressing from code is refused as well and reports false.
  EXPECT_FALSE(inside->Press());
  // A panel that does not catch the pointer lets clicks through.
  inside->gameObject()->SetActive(false);
  panel->GetComponent<Panel>()->raycastTarget = false;
  Click(Vec2(640, 360));
  EXPECT_EQ(below, 2);
  // A canvas group that is not interactable disables every button below it.
  panel->SetActive(false);
  // The group sits on the canvas object, above the button in the hierarchy, and its setting
  // overrides the button's own.
  canvasGo->AddComponent<CanvasGroup>()->interactable = false;
  Click(Vec2(640, 360));
  EXPECT_EQ(below, 2);
}

TEST_F(UiTest, HigherSortingOrderIsOnTop) {
  GameObject* second = rt.CreateObject("Canvas2");
  auto* c2 = second->AddComponent<Canvas>();
  int first = 0, top = 0;
  MakeButton("a", canvasGo, Vec2(0, 0), Vec2(100, 100), &first);
  MakeButton("b", second, Vec2(0, 0), Vec2(100, 100), &top);
  Click(Vec2(640, 360));  // same order: the canvas made later is on top
  EXPECT_EQ(top, 1);
  // An explicit order beats the order of creation, so the first canvas now covers the second.
  canvas->sortingOrder = 5;
  Click(Vec2(640, 360));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(top, 1);
  second->SetActive(false);
  // The order 10 would win against 5, but the canvas is inactive and must not count.
  c2->sortingOrder = 10;
  Click(Vec2(640, 360));
  EXPECT_EQ(first, 2);
}

TEST_F(UiTest, ScriptedClickAtAFrame) {
  int clicks = 0;
  MakeButton("ok", canvasGo, Vec2(0, 0), Vec2(100, 100), &clicks);
  auto script = std::make_shared<ScriptedInput>();
  std::string err;
  ASSERT_TRUE(script->Parse("3 click 640 360\n5 click 10 10\n", err)) << err;
  // From here on the script supplies the input, so the loop below runs frames without injecting
  // events.
  Input::SetScript(script);
  // The button covers x 590..690 and y 310..410. The click in frame 3 hits it, the one at (10, 10)
  // in frame 5 misses, so the count stays at 1.
  for (int f = 1; f <= 6; ++f) {
    Frame();
    EXPECT_EQ(clicks, f >= 3 ? 1 : 0) << "frame " << f;
  }
}

TEST_F(UiTest, AClickOnAButtonIsNotAnAttack) {
  MakeButton("ok", canvasGo, Vec2(0, 0), Vec2(100, 100), nullptr);
  Frame([] { Input::InjectMouseButton(Input::kLeft, true, Vec2(640, 360)); });
  // The left mouse button also drives the control "X", and a press that lands on a widget must not
  // reach it.
  EXPECT_FALSE(Input::GetButton("X"));
  // Released first, so that the next press counts as a new one and GetButtonDown can report it.
  Frame([] { Input::InjectMouseButton(Input::kLeft, false, Vec2(640, 360)); });
  Frame([] { Input::InjectMouseButton(Input::kLeft, true, Vec2(100, 100)); });
  EXPECT_TRUE(Input::GetButtonDown("X"));
}

TEST_F(UiTest, TwoFingersPressTwoButtonsAtOnce) {
  Button* left = MakeButton("L", canvasGo, Vec2(-400, 0), Vec2(100, 100), nullptr);
  Button* right = MakeButton("R", canvasGo, Vec2(400, 0), Vec2(100, 100), nullptr);
  Frame([] {
    // The buttons are centred at x 640 - 400 = 240 and 640 + 400 = 1040. Each finger has its own
    // id, by which its later events are matched.
    Input::InjectTouch(0, TouchPhase::Began, Vec2(240, 360));
    Input::InjectTouch(1, TouchPhase::Began, Vec2(1040, 360));
  });
  EXPECT_TRUE(left->isPointerDown());
  EXPECT_TRUE(right->isPointerDown());
  Frame([] { Input::InjectTouch(0, TouchPhase::Ended, Vec2(240, 360)); });
  // Lifting one finger must release just the button that finger held.
  EXPECT_FALSE(left->isPointerDown());
  EXPECT_TRUE(right->isPointerDown());
}

TEST_F(UiTest, SliderFollowsThePointerAndNotifies) {
  GameObject* go = Widget("slider", canvasGo, Vec2(0.5f), Vec2(0, 0), Vec2(400, 40));
  go->AddComponent<Image>();
  auto* s = go->AddComponent<Slider>();
  GameObject* fill = rt.CreateObject("fill", &go->transform());
  auto* fillRt = fill->AddComponent<RectTransform>();
  fillRt->Stretch();
  s->fillRect = fill;
  s->minValue = 0;
  s->maxValue = 10;
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  // The slider's rect spans x 440..840.
  Frame([] { Input::InjectMouseButton(Input::kLeft, true, Vec2(740, 360)); });
  // (740 - 440) / 400 = 0.75 of the range 0..10, which is 7.5. The fill shows the same fraction
  // through its right anchor.
  EXPECT_FLOAT_EQ(s->value(), 7.5f);
  EXPECT_FLOAT_EQ(fillRt->anchorMax.x, 0.75f);
  Frame([] { Input::InjectMouseMove(Vec2(445, 300)); });  // dragged, even outside the bar vertically
  // (445 - 440) / 400 * 10 = 0.125. The drag keeps hold of the slider although y 300 is outside
  // its 340..380.
  EXPECT_NEAR(s->value(), 0.125f, 1e-4f);
  Frame([] { Input::InjectMouseMove(Vec2(2000, 300)); });
  // A point beyond the right end is clamped to maxValue.
  EXPECT_FLOAT_EQ(s->value(), 10.0f);
  Frame([] { Input::InjectMouseButton(Input::kLeft, false, Vec2(2000, 300)); });
  // One call for the press and one for each of the two moves. The release changes no value and
  // adds none.
  EXPECT_EQ(seen.size(), 3u);
  s->wholeNumbers = true;
  // Rounds 3.6 to 4 and notifies, which makes the fourth entry.
  s->SetValue(3.6f);
  EXPECT_FLOAT_EQ(s->value(), 4.0f);
  s->SetValue(4.2f);  // rounds to the same value: no notification
  EXPECT_EQ(seen.size(), 4u);
  // Clamped to minValue like any other value, but the listener is not called.
  s->SetValueWithoutNotify(-5);
  EXPECT_FLOAT_EQ(s->value(), 0.0f);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(UiTest, TogglesInAGroupKeepOneOn) {
  GameObject* groupGo = Widget("group", canvasGo, Vec2(0.5f), Vec2(0, 0), Vec2(600, 100));
  auto* group = groupGo->AddComponent<ToggleGroup>();
  std::vector<Toggle*> t;
  std::vector<GameObject*> marks;
  for (int i = 0; i < 3; ++i) {
    // Made inactive, so that the group, the check mark and the starting state are in place before
    // the toggle is switched on further down.
    GameObject* go = rt.CreateObject("t" + std::to_string(i), &groupGo->transform(), false);
    // The three toggles are centred at x 440, 640 and 840.
    go->AddComponent<RectTransform>()->Place(Vec2(0.5f), Vec2(-200 + 200 * i, 0), Vec2(100, 100));
    go->AddComponent<Image>();
    auto* tg = go->AddComponent<Toggle>();
    GameObject* mark = rt.CreateObject("check", &go->transform());
    mark->AddComponent<RectTransform>()->Stretch();
    mark->AddComponent<Image>();
    tg->graphic = mark;
    tg->group = group;
    tg->SetIsOnWithoutNotify(i == 0);
    go->SetActive(true);
    t.push_back(tg);
    marks.push_back(mark);
  }
  int changes = 0;
  // Added after the setup, so the counter sees changes caused by the clicks and not the starting
  // state.
  for (auto* tg : t) tg->onValueChanged.AddListener([&](bool) { ++changes; });
  Click(Vec2(640 + 200, 360));
  EXPECT_FALSE(t[0]->isOn());
  EXPECT_TRUE(t[2]->isOn());
  EXPECT_FALSE(marks[0]->GetComponent<Image>()->enabled());
  EXPECT_TRUE(marks[2]->GetComponent<Image>()->enabled());
  // One change for the toggle that went on and one for the toggle the group switched off.
  EXPECT_EQ(changes, 2);
  // Clicking the one that is on leaves it on.
  Click(Vec2(640 + 200, 360));
  EXPECT_TRUE(t[2]->isOn());
  EXPECT_EQ(group->ActiveToggles().size(), 1u);
  group->allowSwitchOff = true;
  // With allowSwitchOff the same click that had no effect before now turns the last toggle off.
  Click(Vec2(640 + 200, 360));
  EXPECT_FALSE(group->AnyTogglesOn());
  // A toggle outside any group just flips.
  t[1]->group = nullptr;
  Click(Vec2(640, 360));
  Click(Vec2(640, 360));
  // Two clicks flip it twice, so it ends where it began.
  EXPECT_FALSE(t[1]->isOn());
}

TEST_F(UiTest, InputFieldEditsWithCharacterLimitAndInputMethod) {
  GameObject* go = Widget("NameChange", canvasGo, Vec2(0.5f), Vec2(0, 0), Vec2(300, 60));
  go->AddComponent<Image>();
  auto* f = go->AddComponent<InputField>();
  f->characterLimit = 4;
  std::vector<std::string> ended;
  f->onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
  Click(Vec2(640, 360));
  ASSERT_TRUE(f->isFocused());
  EXPECT_TRUE(Input::keyboardCaptured());
  Frame([] {
    // Text still being composed by the input method is shown in the field but kept out of its text
    // until it is committed.
    Input::InjectComposition("たろ", 2);
  });
  EXPECT_EQ(f->compositionString(), "たろ");
  EXPECT_EQ(f->DisplayText(), "たろ");
  EXPECT_EQ(f->text, "");
  Frame([] {
    Input::InjectText("太郎");
    Input::InjectText("さんです");  // only two more characters fit
  });
  // The limit counts characters and not UTF-8 bytes: two are in, two more fit, and the rest of the
  // second string is dropped. Committing also clears the composition.
  EXPECT_EQ(f->text, "太郎さん");
  EXPECT_EQ(f->caretPosition(), 4);
  EXPECT_TRUE(f->compositionString().empty());
  Frame([] {
    Input::InjectKey(42 /* backspace */, true);
    Input::InjectKey(42, false);
  });
  // Backspace removes a whole character, which is three bytes here, not a single byte.
  EXPECT_EQ(f->text, "太郎さ");
  // Keys typed into the field do not move the player.
  Frame([] { Input::InjectKeyByName("w", true); });
  // While the field has the focus, "w" must not turn into movement on the vertical axis.
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
  Frame([] {
    Input::InjectKeyByName("w", false);
    Input::InjectKeyByName("return", true);
  });
  EXPECT_FALSE(f->isFocused());
  EXPECT_FALSE(Input::keyboardCaptured());
  EXPECT_EQ(ended, (std::vector<std::string>{"太郎さ"}));
  // Escape puts back the text from before editing; a click elsewhere also ends editing.
  Frame([] { Input::InjectKeyByName("return", false); });
  Click(Vec2(640, 360));
  Frame([] { Input::InjectText("x"); });
  EXPECT_EQ(f->text, "太郎さx");
  Frame([] { Input::InjectKeyByName("escape", true); });
  EXPECT_EQ(f->text, "太郎さ");
  // The field uses up Escape for itself, so the game must not see it as its back key.
  EXPECT_FALSE(Input::GetBackKeyDown());
  Frame([] { Input::InjectKeyByName("escape", false); });
  Click(Vec2(640, 360));
  Click(Vec2(100, 100));
  EXPECT_FALSE(f->isFocused());
  // Return, Escape and the click elsewhere each ended one edit, and each called onEndEdit.
  EXPECT_EQ(ended.size(), 3u);
  // Hiding a focused field ends its editing.
  Click(Vec2(640, 360));
  // No frame runs in between: the focus must be gone as soon as the object is hidden.
  go->SetActive(false);
  EXPECT_FALSE(f->isFocused());
  // Numbers only.
  go->SetActive(true);
  f->text.clear();
  f->contentType = InputContentType::IntegerNumber;
  Click(Vec2(640, 360));
  Frame([] { Input::InjectText("-1a2"); });
  // The letter is dropped and the characters around it are kept. The minus sign counts as part of
  // a whole number.
  EXPECT_EQ(f->text, "-12");
}

TEST_F(UiTest, InputFieldKeepsItsTextWidgetsInStep) {
  GameObject* go = Widget("field", canvasGo, Vec2(0.5f), Vec2(0, 0), Vec2(300, 60));
  go->AddComponent<Image>();
  auto* f = go->AddComponent<InputField>();
  GameObject* label = Widget("Text", go, Vec2(0.5f), Vec2(0, 0), Vec2(280, 50));
  auto* text = label->AddComponent<Text>();
  GameObject* ph = Widget("Placeholder", go, Vec2(0.5f), Vec2(0, 0), Vec2(280, 50));
  auto* phText = ph->AddComponent<Text>();
  f->textComponent = label;
  f->placeholderComponent = ph;
  f->contentType = InputContentType::Password;
  // A frame has to run before the field brings its text and placeholder widgets up to date.
  Frame();
  EXPECT_TRUE(phText->enabled());
  Click(Vec2(640, 360));
  Frame([] { Input::InjectText("abc"); });
  // The text widget gets one star for each typed character, and the placeholder disappears once
  // there is text.
  EXPECT_EQ(text->text, "***");
  EXPECT_FALSE(phText->enabled());
}

TEST_F(UiTest, ScrollListScrollsClampsAndClipsItsItems) {
  auto [view, sr, content, crt] = ScrollList();
  std::vector<int> clicks(10, 0);
  for (int i = 0; i < 10; ++i) {
    GameObject* item = rt.CreateObject("item" + std::to_string(i), &content->transform());
    item->AddComponent<RectTransform>()->sizeDelta = Vec2(0, 40);
    item->AddComponent<Image>();
    // The index is captured by value and the counters by reference, so each button raises its own
    // entry.
    item->AddComponent<Button>()->onClick.AddListener([&clicks, i] { ++clicks[i]; });
  }
  Frame();
  // The view spans y 260..460; items are 40 high, 50 apart, from the top.
  EXPECT_FLOAT_EQ(crt->sizeDelta.y, 490);
  EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
  // Item 0 covers y 420..460 while the list is at its top.
  Click(Vec2(640, 440));
  EXPECT_EQ(clicks[0], 1);
  // Item 5 (y 170..210 at rest) is below the view (260..460): clipped, not clickable.
  Click(Vec2(640, 180));
  EXPECT_EQ(clicks[5], 0);
  // The wheel moves the list up by 30 units per notch.
  Frame([] {
    Input::InjectMouseMove(Vec2(640, 360));
    // Five notches of 30 units move the list up by 150, which brings item 3 from y 270..310 to
    // 420..460.
    Input::InjectScroll(Vec2(0, -5));
  });
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 150);
  Click(Vec2(640, 440));  // now item 3 (y 420..460)
  EXPECT_EQ(clicks[3], 1);
  // Never past the end.
  Frame([] { Input::InjectScroll(Vec2(0, -100)); });
  // The furthest position is the content height minus the view height, 490 - 200 = 290, however
  // far the wheel turns.
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 290);
  EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 0.0f);
  // Dragging the list down from a button scrolls and does not click the button.
  int before = clicks[9];
  // At the end of the list item 9 covers y 260..300, so the press starts on its button.
  Frame([] { Input::InjectMouseButton(Input::kLeft, true, Vec2(640, 280)); });
  Frame([] { Input::InjectMouseMove(Vec2(640, 200)); });
  Frame([] { Input::InjectMouseButton(Input::kLeft, false, Vec2(640, 200)); });
  EXPECT_EQ(clicks[9], before);
  // The pointer went down by 80 pixels and the list followed: 290 - 80 = 210.
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 210);
  sr->SetVerticalNormalizedPosition(1);
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 0);
}

TEST_F(UiTest, CustomPointerHandlersGetPressAndDragInLocalUnits) {
  GameObject* go = Widget("stick", canvasGo, Vec2(0, 0), Vec2(0, 0), Vec2(640, 720));
  go->GetComponent<RectTransform>()->pivot = Vec2(0, 0);
  auto* img = go->AddComponent<Image>();
  img->color.a = 0;  // invisible, still catches touches
  // Covers the left half of the reference screen, with its local origin at the bottom left corner.
  auto* stick = go->AddComponent<StickWidget>();
  Display::SetScreenSize(2560, 1440);  // two pixels per canvas unit
  Frame([] { Input::InjectTouch(0, TouchPhase::Began, Vec2(200, 200)); });
  // (200, 200) in pixels divided by the scale of 2 is (100, 100) in canvas units.
  EXPECT_EQ(stick->lastLocal, Vec2(100, 100));
  // Four pixels are too few to start a drag, so no "begin" or "drag" may be recorded for this
  // frame.
  Frame([] { Input::InjectTouch(0, TouchPhase::Moved, Vec2(204, 200)); });  // under the drag threshold
  // This move starts the drag and delivers its first step in the same frame. On release, "up"
  // comes before "end".
  Frame([] { Input::InjectTouch(0, TouchPhase::Moved, Vec2(700, 200)); });
  EXPECT_EQ(stick->lastLocal, Vec2(350, 100));
  Frame([] { Input::InjectTouch(0, TouchPhase::Ended, Vec2(700, 200)); });
  EXPECT_EQ(stick->events, (std::vector<std::string>{"down", "begin", "drag", "up", "end"}));
}

TEST_F(UiTest, LabelsInFrontOfTheCameraAreSortedFarToNear) {
  GameObject* camGo = rt.CreateObject("Main Camera");
  auto* cam = camGo->AddComponent<Camera>();
  (void)cam;
  // The name doubles as the label's text, so the placed labels can be told apart by it. The offset
  // is zeroed to put the anchor exactly on the object's position.
  auto label = [&](const char* name, Vec3 pos, LabelSizeMode mode, float size) {
    GameObject* go = rt.CreateObject(name);
    go->transform().SetPosition(pos);
    auto* l = go->AddComponent<Label3D>();
    l->text = name;
    l->offset = Vec3(0.0f);
    l->sizeMode = mode;
    l->size = size;
    return l;
  };
  label("near", Vec3(0, 0, 5), LabelSizeMode::WorldUnits, 0.5f);
  label("far", Vec3(0, 0, 10), LabelSizeMode::WorldUnits, 0.5f);
  label("behind", Vec3(0, 0, -5), LabelSizeMode::WorldUnits, 0.5f);
  label("pixels", Vec3(1, 0, 20), LabelSizeMode::ConstantPixels, 18);
  Label3D* empty = label("", Vec3(0, 0, 3), LabelSizeMode::WorldUnits, 0.5f);
  (void)empty;
  auto placed = PlaceLabels(rt);
  // Of the five labels, the one behind the camera and the one with empty text are left out.
  ASSERT_EQ(placed.size(), 3u);
  // Farthest first, by depth: z 20, then 10, then 5. Drawn in this order, nearer labels cover
  // farther ones.
  EXPECT_EQ(placed[0].label->text, "pixels");
  EXPECT_EQ(placed[1].label->text, "far");
  EXPECT_EQ(placed[2].label->text, "near");
  EXPECT_NEAR(placed[2].screen.x, 640, 1e-3f);
  EXPECT_NEAR(placed[2].screen.y, 360, 1e-3f);
  EXPECT_NEAR(placed[1].pixelHeight * 2, placed[2].pixelHeight, 0.05f);  // twice as far, half as big
  // A label in constant pixels keeps its 18 pixels even at z 20.
  EXPECT_FLOAT_EQ(placed[0].pixelHeight, 18);
  EXPECT_GT(placed[0].screen.x, 640);
  // 0.5 m at 5 m with a 60 degree view, 720 pixels high: 0.5 / (2 * 5 * tan 30) * 720.
  EXPECT_NEAR(placed[2].pixelHeight, 0.5f / (2 * 5 * std::tan(30 * kDeg2Rad)) * 720, 0.1f);
  // A limit keeps a plate next to the camera readable, not screen-filling; farther ones are unchanged.
  for (auto& p : placed) p.label->maxPixels = 40;
  placed = PlaceLabels(rt);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_FLOAT_EQ(placed[2].pixelHeight, 40);
  EXPECT_NEAR(placed[1].pixelHeight, 0.5f / (2 * 10 * std::tan(30 * kDeg2Rad)) * 720, 0.1f);
  // A wall at z = 7 hides the labels behind it, unless a label asks to show through.
  SetLabelOcclusionTest([](const Vec3& eye, const Vec3& p) { return eye.z < 7 && p.z > 7; });
  placed = PlaceLabels(rt);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].label->text, "near");
  for (Label3D* l : rt.FindObjectsOfType<Label3D>()) l->hideBehindWalls = false;
  EXPECT_EQ(PlaceLabels(rt).size(), 3u);
  // The test function is not tied to this Runtime, so it is removed to keep it from hiding labels
  // in later tests.
  SetLabelOcclusionTest(nullptr);
}

TEST_F(UiTest, EventSystemGoesWithItsRuntime) {
  {
    // The inner scope destroys this Runtime before the input check that follows.
    Runtime other;
    InstallUI(other);
    InstallUI(other);  // once only
    int systems = 0;
    for (auto* go : other.AllObjects())
      if (go->name() == "EventSystem") ++systems;
    EXPECT_EQ(systems, 1);
  }
  // The query of the destroyed runtime is gone; mouse presses reach the controls again.
  Input::BeginFrame();
  Input::InjectMouseButton(Input::kLeft, true, Vec2(640, 360));
  // Nothing lies under the pointer, so the press must count as the control "X".
  EXPECT_TRUE(Input::GetButton("X"));
}

// --- navigation without a pointer ------------------------------------------------------

TEST_F(UiTest, ControllerSelectionMovesToTheNearestWidgetThatWayAndClicks) {
  // A 2 x 2 grid of buttons and a slider under them.
  int clicks[4] = {0, 0, 0, 0};
  Button* tl = MakeButton("tl", canvasGo, Vec2(-100, 100), Vec2(120, 60), &clicks[0]);
  Button* tr = MakeButton("tr", canvasGo, Vec2(100, 100), Vec2(120, 60), &clicks[1]);
  Button* bl = MakeButton("bl", canvasGo, Vec2(-100, 0), Vec2(120, 60), &clicks[2]);
  Button* br = MakeButton("br", canvasGo, Vec2(100, 0), Vec2(120, 60), &clicks[3]);
  GameObject* sgo = Widget("slider", canvasGo, Vec2(0.5f), Vec2(0, -100), Vec2(300, 30));
  sgo->AddComponent<Image>();
  auto* slider = sgo->AddComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  slider->SetValue(5);
  // One frame runs first, so the widgets are laid out and up to date before navigation looks at
  // them.
  Frame();

  EXPECT_FALSE(UI::Navigate(rt, UiNavCommand::Submit)) << "nothing selected yet";
  ASSERT_TRUE(UI::Navigate(rt, UiNavCommand::Down));
  ASSERT_NE(UI::selected(), nullptr) << "the first move selects a widget";
  // Sets a known starting point, so the walk below does not depend on which widget the first move
  // chose.
  UI::SetSelected(tl);
  EXPECT_EQ(tl->currentState(), SelectionState::Highlighted);
  struct Step {
    UiNavCommand cmd;
    Selectable* expect;
  };
  // Goes round the grid once, back to the start, and then down the left column to the slider,
  // which lies below both columns.
  for (Step s : {Step{UiNavCommand::Right, tr}, Step{UiNavCommand::Down, br}, Step{UiNavCommand::Left, bl},
                 Step{UiNavCommand::Up, tl}, Step{UiNavCommand::Down, bl}, Step{UiNavCommand::Down, slider}}) {
    EXPECT_TRUE(UI::Navigate(rt, s.cmd));
    EXPECT_EQ(UI::selected(), s.expect) << "after command " << static_cast<int>(s.cmd);
  }
  // False tells the caller that the command had no effect.
  EXPECT_FALSE(UI::Navigate(rt, UiNavCommand::Down)) << "nothing further down: the selection stays";
  EXPECT_EQ(UI::selected(), slider);
  // Left and right change the selected slider instead of moving.
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Right));
  // With whole numbers one command changes the value by 1: from 5 to 6, and then two steps left to
  // 4.
  EXPECT_FLOAT_EQ(slider->value(), 6);
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Left));
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Left));
  EXPECT_FLOAT_EQ(slider->value(), 4);
  // Submit clicks once, like the pointer.
  UI::SetSelected(br);
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Submit));
  EXPECT_EQ(clicks[3], 1);
  EXPECT_EQ(clicks[0] + clicks[1] + clicks[2], 0);
  // Cancel drops the selection altogether.
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Cancel));
  EXPECT_EQ(UI::selected(), nullptr);
}

TEST_F(UiTest, ControllerSelectionSkipsWidgetsUnderADialogAndHiddenOnes) {
  int under = 0, yes = 0, hidden = 0;
  Button* behind = MakeButton("behind", canvasGo, Vec2(0, 0), Vec2(200, 80), &under);
  MakeButton("hidden", canvasGo, Vec2(0, -200), Vec2(200, 80), &hidden)->gameObject()->SetActive(false);
  // A dialog on a higher canvas: a blocking backdrop over the whole screen and a button.
  GameObject* dlg = rt.CreateObject("Dialog");
  dlg->AddComponent<Canvas>()->sortingOrder = 5;
  dlg->AddComponent<RectTransform>();
  GameObject* backdrop = Widget("backdrop", dlg, Vec2(0.5f), Vec2(0, 0), Vec2(1280, 720));
  backdrop->AddComponent<Image>();
  Button* ok = MakeButton("yes", dlg, Vec2(0, 150), Vec2(160, 60), &yes);
  Frame();
  std::vector<Selectable*> nav = UI::Navigable(rt);
  // The button behind is covered by the backdrop and the hidden one is inactive, which leaves the
  // dialog's own button. The backdrop is an image and cannot be selected.
  ASSERT_EQ(nav.size(), 1u);
  EXPECT_EQ(nav[0], ok);
  UI::SetSelected(behind);  // selected before the dialog came up
  // The dialog's button lies above the old selection, yet "down" still reaches it: a covered
  // selection is replaced instead of used as the starting point.
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Down)) << "a covered selection jumps into the dialog";
  EXPECT_EQ(UI::selected(), ok);
  EXPECT_TRUE(UI::Navigate(rt, UiNavCommand::Submit));
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(under + hidden, 0);
  // With the dialog gone the button behind is reachable again.
  rt.Destroy(dlg);
  Frame();
  EXPECT_EQ(UI::Navigable(rt), std::vector<Selectable*>{behind});
}

TEST_F(UiTest, ControllerSelectionScrollsAListToShowTheSelectedItem) {
  auto [view, sr, content, crt] = ScrollList();
  view->AddComponent<RectMask2D>();
  std::vector<Button*> items;
  // Eight items are 8 * 40 + 7 * 10 = 390 units high in a view of 200. Item 4 rests at y 220..260,
  // just below the view, so the list has to scroll from there on.
  for (int i = 0; i < 8; ++i) {
    GameObject* item = rt.CreateObject("item" + std::to_string(i), &content->transform());
    item->AddComponent<RectTransform>()->sizeDelta = Vec2(0, 40);
    item->AddComponent<Image>();
    items.push_back(item->AddComponent<Button>());
  }
  Frame();
  UI::SetSelected(items[0]);
  for (int i = 1; i < 8; ++i) {
    ASSERT_TRUE(UI::Navigate(rt, UiNavCommand::Down)) << "item " << i;
    ASSERT_EQ(UI::selected(), items[i]);
    UiRect viewRect = view->GetComponent<RectTransform>()->ScreenRect();
    // Read straight after the command with no frame in between, so the move itself must already
    // have scrolled the list.
    UiRect itemRect = items[i]->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_GE(itemRect.min.y, viewRect.min.y - 0.01f) << "item " << i << " is scrolled into view";
    EXPECT_LE(itemRect.max.y, viewRect.max.y + 0.01f);
  }
  EXPECT_GT(crt->anchoredPosition.y, 0);
}

TEST_F(UiTest, ControllerStartButtonDrivesTheMenusInsteadOfTheControls) {
  // SDL_GameControllerButton values: A 0, B 1, Start 6, d-pad up 11, down 12.
  constexpr int kA = 0, kB = 1, kStart = 6, kUp = 11, kDown = 12;
  int top = 0, bottom = 0;
  Button* high = MakeButton("top", canvasGo, Vec2(0, 100), Vec2(200, 60), &top);
  Button* low = MakeButton("bottom", canvasGo, Vec2(0, -100), Vec2(200, 60), &bottom);
  Frame();
  // Without menu navigation the controller's "A" is the game's "A".
  Frame([] { Input::InjectControllerButton(0, kA, true); });
  // Establishes the normal case first, to compare with the same button while the menus hold the
  // controller.
  EXPECT_TRUE(Input::GetButton("A"));
  Frame([] { Input::InjectControllerButton(0, kA, false); });
  // Start: the menus take the controller and something is selected at once.
  Frame([] { Input::InjectControllerButton(0, kStart, true); });
  EXPECT_TRUE(Input::menuNavigation());
  EXPECT_EQ(UI::selected(), high) << "the first selection is the top one";
  // Each press is followed by a release in its own frame, so the next one is a new press and held
  // buttons do not mix.
  Frame([] { Input::InjectControllerButton(0, kStart, false); });
  Frame([] { Input::InjectControllerButton(0, kDown, true); });
  EXPECT_EQ(UI::selected(), low);
  Frame([] { Input::InjectControllerButton(0, kDown, false); });
  Frame([] { Input::InjectControllerButton(0, kUp, true); });
  EXPECT_EQ(UI::selected(), high);
  Frame([] { Input::InjectControllerButton(0, kUp, false); });
  // Held, the stick repeats after a pause: down, and after 0.4 s down again (to the last one).
  MakeButton("lowest", canvasGo, Vec2(0, -250), Vec2(200, 60), nullptr);
  // Axis 1 is positive downwards, as in SDL. The first push moves the selection at once, like a
  // d-pad press.
  Frame([] { Input::InjectControllerAxis(0, 1, 0.9f); });  // left stick pushed down
  EXPECT_EQ(UI::selected(), low);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(UI::selected(), low) << "no repeat before the pause";
  // With the ten frames before, the stick is held well past the pause. Further repeats would do no
  // harm, since nothing lies below the last button.
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(UI::selected()->gameObject()->name(), "lowest");
  Frame([] { Input::InjectControllerAxis(0, 1, 0.0f); });
  // Two separate presses go back up from the lowest button over the middle one to the top.
  Frame([] { Input::InjectControllerButton(0, kUp, true); });
  Frame([] { Input::InjectControllerButton(0, kUp, false); });
  Frame([] { Input::InjectControllerButton(0, kUp, true); });
  Frame([] { Input::InjectControllerButton(0, kUp, false); });
  ASSERT_EQ(UI::selected(), high);
  Frame([] { Input::InjectControllerButton(0, kA, true); });
  // The button must react once to the press, and the release in the next frame must not add a
  // second click.
  EXPECT_EQ(top, 1) << "A presses the selected button";
  EXPECT_FALSE(Input::GetButton("A")) << "and is not the game's A meanwhile";
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
  Frame([] { Input::InjectControllerButton(0, kA, false); });
  // B: back to the game, nothing selected.
  Frame([] { Input::InjectControllerButton(0, kB, true); });
  EXPECT_FALSE(Input::menuNavigation());
  EXPECT_EQ(UI::selected(), nullptr);
  Frame([] { Input::InjectControllerButton(0, kB, false); });
  Frame([] { Input::InjectControllerButton(0, kA, true); });
  EXPECT_TRUE(Input::GetButton("A"));
  // The second press of A went to the game, so the total is still the one click made through the
  // menu.
  EXPECT_EQ(top + bottom, 1);
}

TEST_F(UiTest, ControllerMenuNavigationWithNothingToSelectGivesTheControllerBack) {
  Frame();
  Frame([] { Input::InjectControllerButton(0, 6, true); });
  // With no widget to select the menu mode must not stay on, or the controller would be taken from
  // the game with nothing to steer.
  EXPECT_FALSE(Input::menuNavigation());
  Frame([] { Input::InjectControllerButton(0, 6, false); });
  Frame([] { Input::InjectControllerButton(0, 0, true); });
  // Button 0 reaches the game as "A" again, so the failed start has left no trace in the mapping.
  EXPECT_TRUE(Input::GetButton("A"));
}

}  // namespace
}  // namespace bw
