/*
 * Feeds Input with hand-built SDL events, parsed ScriptedInput timelines and on-screen or injected
 * values, then reads it back through the getters that game code uses. Input is static state shared
 * by the tests, so the fixture resets it on both sides of each one. A test opens a frame with
 * Input::BeginFrame(), which clears the last frame's press and release edges and applies script
 * commands and on-screen controls. SDL events passed to HandleEvent after that call show up at
 * once in the frame it opened. The order of BeginFrame, event and check is therefore part of what
 * each test states.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"

namespace bw {
namespace {

// Logs the frame count of X presses and releases as a component sees them from Update. The two ifs
// are independent because a tap raises both edges in one frame, which puts the same number in both
// lists.
struct Reader : Component {
  BW_COMPONENT(Reader)
  std::vector<uint64_t> downs, ups;
  void Update() override {
    if (Input::GetButtonDown("X")) downs.push_back(Time::frameCount());
    if (Input::GetButtonUp("X")) ups.push_back(Time::frameCount());
  }
};

// The helpers zero an SDL_Event, fill in the fields a test cares about and pass it straight to
// Input::HandleEvent, so no real device or SDL event queue is involved.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    // Expected positions below are worked out from this size: SDL's y counts from the top, Input's
    // from the bottom, so a mouse y of 620 becomes 720 - 620 = 100. Changing the size breaks those
    // numbers.
    Display::SetScreenSize(1280, 720);
  }
  // Drops the script, bindings, capture flags and UI query a test may have set, so they don't
  // reach the next one.
  void TearDown() override { Input::Reset(); }

  // Unlike the other helpers, this one also checks that HandleEvent reports the event as taken,
  // which has to hold for repeats and while a text field has the keyboard.
  static void Key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    EXPECT_TRUE(Input::HandleEvent(&e));
  }
  // The default controller id 7 is shared with PadAxis and with the removal event in the stick
  // test; the three must agree for the removal to release what was held.
  static void PadButton(int button, bool down, int which = 7) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(button);
    Input::HandleEvent(&e);
  }
  // The value is SDL's raw signed 16-bit reading: -32768 to 32767 for sticks, 0 to 32767 for
  // triggers.
  static void PadAxis(int axis, int value, int which = 7) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    Input::HandleEvent(&e);
  }
  // x and y are SDL window pixels with y growing downwards. A which of 0 is an ordinary mouse; SDL
  // marks mouse events it makes from touches with SDL_TOUCH_MOUSEID instead.
  static void Mouse(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = 0;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    Input::HandleEvent(&e);
  }
  // Position and relative movement are separate in SDL and nothing here ties them together: the
  // mouse axes come from xrel and yrel, mousePosition() from x and y.
  static void Motion(int x, int y, int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    Input::HandleEvent(&e);
  }
  // x and y are fractions of the window from its top left corner, not pixels. The id can be any
  // number; Input maps it to a small fingerId.
  static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Input::HandleEvent(&e);
  }
  // Packs held, pressed and released into three characters so one comparison covers them all:
  // "HD-" is a fresh press, "H--" still held, "--U" let go, and "-DU" pressed and released within
  // the frame.
  static std::string States(std::string_view b) {
    std::string s;
    s += Input::GetButton(b) ? 'H' : '-';
    s += Input::GetButtonDown(b) ? 'D' : '-';
    s += Input::GetButtonUp(b) ? 'U' : '-';
    return s;
  }
};

// The script's lines are out of frame order on purpose: the one for frame 2 comes after the one
// for frame 6 and still applies at 2. "4 hold R1 3" covers frames 4 to 6, so the release edge
// falls on 4 + 3 = 7. An axis keeps its value until another line changes it, hence 0.5 from frame
// 2 through 6.
TEST_F(InputTest, ScriptedTimelineGivesHeldPressedReleasedFrameByFrame) {
  auto script = std::make_shared<ScriptedInput>();
  std::string err;
  ASSERT_TRUE(script->Parse("# warm-up\n"
                            "3 press A\n"
                            "5 release A\n"
                            "4 hold R1 3   # frames 4, 5, 6\n"
                            "6 tap B\n"
                            "2 axis Horizontal 0.5\n"
                            "7 axis Horizontal 0\n",
                            err))
      << err;
  Input::SetScript(script);
  struct Row {
    uint64_t frame;
    const char* a;
    const char* r1;
    const char* b;
    float h;
  };
  const Row rows[] = {
      {1, "---", "---", "---", 0.0f}, {2, "---", "---", "---", 0.5f}, {3, "HD-", "---", "---", 0.5f},
      {4, "H--", "HD-", "---", 0.5f}, {5, "--U", "H--", "---", 0.5f}, {6, "---", "H--", "-DU", 0.5f},
      {7, "---", "--U", "---", 0.0f}, {8, "---", "---", "---", 0.0f},
  };
  for (const Row& r : rows) {
    Input::BeginFrame();
    // Reset puts the counter back to 0, so the first BeginFrame opens frame 1. ASSERT stops here
    // because the remaining rows would mean nothing once the count is off.
    ASSERT_EQ(Input::frame(), r.frame);
    EXPECT_EQ(States("A"), r.a) << "frame " << r.frame;
    EXPECT_EQ(States("R1"), r.r1) << "frame " << r.frame;
    EXPECT_EQ(States("B"), r.b) << "frame " << r.frame;
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), r.h) << "frame " << r.frame;
  }
}

TEST_F(InputTest, ScriptFramesMatchTheRuntimeFrameCount) {
  // A component reading the controls in Update sees the scripted frame numbers as Time::frameCount().
  Runtime rt;
  auto* reader = rt.CreateObject("reader")->AddComponent<Reader>();
  auto script = std::make_shared<ScriptedInput>();
  std::string err;
  ASSERT_TRUE(script->Parse("5 hold X 2\n9 tap X\n", err)) << err;
  Input::SetScript(script);
  for (int i = 0; i < 12; ++i) {
    // BeginFrame has to come before Step, and once per Step: it applies the commands for the frame
    // that Update is about to read and keeps the two counters level.
    Input::BeginFrame();
    rt.Step();
  }
  // "5 hold X 2" holds frames 5 and 6 and releases at 7; the tap at 9 gives both edges in the same
  // frame.
  EXPECT_EQ(reader->downs, (std::vector<uint64_t>{5, 9}));
  EXPECT_EQ(reader->ups, (std::vector<uint64_t>{7, 9}));
}

// The edges are latched until the next BeginFrame, so a quick tap isn't lost although the button
// is already up when it is read. Space is the default key of R2.
TEST_F(InputTest, PressAndReleaseWithinOneFrameCountsAsBoth) {
  Input::BeginFrame();
  Key(SDL_SCANCODE_SPACE, true);
  Key(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(States("R2"), "-DU");
  EXPECT_TRUE(Input::GetKeyDown("space"));
  EXPECT_TRUE(Input::GetKeyUp("space"));
  Input::BeginFrame();
  EXPECT_EQ(States("R2"), "---");
  EXPECT_FALSE(Input::GetKeyDown("space"));
}

// The second key-down arrives with SDL's repeat flag, so the button stays held with no second
// press edge.
TEST_F(InputTest, KeyRepeatIsNotANewPress) {
  Input::BeginFrame();
  Key(SDL_SCANCODE_E, true);
  Input::BeginFrame();
  Key(SDL_SCANCODE_E, true, /*repeat=*/true);
  EXPECT_EQ(States("B"), "H--");
}

TEST_F(InputTest, KeyboardAndControllerReachTheSameControls) {
  struct Case {
    SDL_Scancode key;
    int padButton;
    const char* control;
  };
  const Case cases[] = {
      {SDL_SCANCODE_C, SDL_CONTROLLER_BUTTON_A, "A"},
      {SDL_SCANCODE_E, SDL_CONTROLLER_BUTTON_B, "B"},
      {SDL_SCANCODE_F, SDL_CONTROLLER_BUTTON_X, "X"},
      {SDL_SCANCODE_Q, SDL_CONTROLLER_BUTTON_Y, "Y"},
      {SDL_SCANCODE_G, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "L1"},
      {SDL_SCANCODE_R, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "R1"},
      {SDL_SCANCODE_ESCAPE, SDL_CONTROLLER_BUTTON_BACK, "Back"},
  };
  // Each source is released in a frame of its own before the other presses. If they overlapped,
  // the second press would find the control already held and give no "D".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Input::BeginFrame();
    Key(c.key, true);
    EXPECT_EQ(States(c.control), "HD-");
    Input::BeginFrame();
    Key(c.key, false);
    EXPECT_EQ(States(c.control), "--U");
    Input::BeginFrame();
    PadButton(c.padButton, true);
    EXPECT_EQ(States(c.control), "HD-");
    Input::BeginFrame();
    PadButton(c.padButton, false);
    EXPECT_EQ(States(c.control), "--U");
  }
  // Only the control's own key: "A" is not held by the key that moves left.
  Input::BeginFrame();
  Key(SDL_SCANCODE_A, true);
  EXPECT_FALSE(Input::GetButton("A"));
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -1.0f);
}

// A control is held while any source holds it. Space going up in the second frame gives no release
// edge because the trigger is still down; the edge comes when the trigger follows.
TEST_F(InputTest, TwoSourcesHoldingOneButtonReleaseOnlyWhenBothLetGo) {
  Input::BeginFrame();
  Key(SDL_SCANCODE_SPACE, true);
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  EXPECT_EQ(States("R2"), "HD-");
  Input::BeginFrame();
  Key(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(States("R2"), "H--");
  Input::BeginFrame();
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
  EXPECT_EQ(States("R2"), "--U");
}

// The press and release thresholds differ so that a trigger resting near one value doesn't
// flicker. 13000 / 32767 is about 0.4: too little to press, yet enough to stay held once 0.61 has
// pressed it. 5000, about 0.15, lets go.
TEST_F(InputTest, TriggersPressPastHalfAndReleaseWithHysteresis) {
  Input::BeginFrame();
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 13000);  // 0.4
  EXPECT_FALSE(Input::GetButton("L2"));
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000);  // 0.61
  EXPECT_TRUE(Input::GetButtonDown("L2"));
  Input::BeginFrame();
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 13000);  // 0.4: still held
  EXPECT_EQ(States("L2"), "H--");
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 5000);
  EXPECT_EQ(States("L2"), "--U");
}

// SDL reports a stick pushed away as negative y, so the sign is flipped for Vertical. Past the
// dead zone the rest is stretched to the full range: -19660 is -0.6, and (0.6 - 0.2) / (1 - 0.2) =
// 0.5 fits a dead zone of 0.2. 3000, about 0.09, falls inside it.
TEST_F(InputTest, SticksGiveAxesWithDeadZoneAndUpPositive) {
  Input::BeginFrame();
  PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away from the player
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
  PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 3000);  // inside the dead zone
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
  PadAxis(SDL_CONTROLLER_AXIS_LEFTX, -19660);  // -0.6 -> -0.5 after the dead zone
  EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.5f, 1e-3f);
  // The keyboard and the stick: the stronger one wins.
  Key(SDL_SCANCODE_RIGHT, true);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
  Key(SDL_SCANCODE_RIGHT, false);
  // Right stick turns the camera like the mouse.
  PadAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  EXPECT_GT(Input::GetAxis("Mouse X"), 0.5f);
  // A removed controller lets go of everything it held.
  PadButton(SDL_CONTROLLER_BUTTON_A, true);
  SDL_Event e{};
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  // Must be the id the pad helpers used. The left stick was never returned to centre, so Vertical
  // reads 0 below only because the removal clears it.
  e.cdevice.which = 7;
  Input::HandleEvent(&e);
  EXPECT_FALSE(Input::GetButton("A"));
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
}

// Motions within a frame add up and are scaled by 0.1: (10 + 4) * 0.1 = 1.4, and -4 upwards
// becomes +0.4. The position is simply the last one, 720 - 20 = 700. The next BeginFrame clears
// the movement.
TEST_F(InputTest, MouseMotionGivesMouseAxesAndBottomLeftPositions) {
  Input::BeginFrame();
  Motion(100, 20, 10, -4);  // SDL: y grows downwards
  Motion(104, 20, 4, 0);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.4f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 0.4f);
  EXPECT_EQ(Input::mousePosition(), Vec2(104, 700));
  Input::BeginFrame();
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 2;
  Input::HandleEvent(&w);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
}

// The mouse touch goes through the same phases as a finger: Began, Stationary until it moves,
// Moved, then Ended for one frame before it leaves the list. Moving from SDL y 620 to 610 is 10
// upwards, so the delta is (30, 10).
TEST_F(InputTest, LeftMouseStandsInForTouchZero) {
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  Mouse(SDL_BUTTON_LEFT, true, 100, 620);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(100, 100));
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Motion(130, 610, 30, -10);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(30, 10));
  Input::BeginFrame();
  Mouse(SDL_BUTTON_LEFT, false, 130, 610);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);  // out of range

  Input::SetSimulateTouchWithMouse(false);
  Mouse(SDL_BUTTON_LEFT, true, 100, 620);
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_TRUE(Input::GetMouseButtonDown(Input::kLeft));
}

// Polling code would miss a touch that began and ended in one frame, so Began is shown now and
// Ended is put off to the next frame. Positions scale with the screen: 0.25 * 1280 = 320, and for
// the second finger (1 - 0.25) * 720 = 540.
TEST_F(InputTest, RealFingersGetSmallIdsAndATapInOneFrameIsSeenOverTwo) {
  Input::BeginFrame();
  Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f);
  Finger(SDL_FINGERDOWN, 9002, 0.75f, 0.25f);
  Finger(SDL_FINGERUP, 9001, 0.25f, 0.5f);
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(320, 360));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).position, Vec2(960, 540));
  // The UI gets the whole tap in this frame.
  const auto& pe = Input::pointerEvents();
  // Two downs and one up: the event list, unlike the touch phases, doesn't delay the release.
  ASSERT_EQ(pe.size(), 3u);
  EXPECT_EQ(pe[2].type, PointerEventType::Up);
  EXPECT_EQ(pe[2].pointerId, 0);
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
  Input::BeginFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  // The index is not the finger id: once the first finger has left, the second moves to index 0
  // and keeps id 1.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  // The freed id is given to the next finger.
  Finger(SDL_FINGERDOWN, 9003, 0.1f, 0.1f);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
}

TEST_F(InputTest, ScriptedTouchesAndClicks) {
  auto script = std::make_shared<ScriptedInput>();
  std::string err;
  ASSERT_TRUE(script->Parse("1 touch 0 began 100 200\n2 touch 0 moved 120 200\n3 touch 0 ended 120 200\n"
                            "4 click 640 360\n",
                            err))
      << err;
  Input::SetScript(script);
  Input::BeginFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(20, 0));
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown(Input::kLeft));
  EXPECT_TRUE(Input::GetMouseButtonUp(Input::kLeft));
  EXPECT_EQ(Input::mousePosition(), Vec2(640, 360));
  const auto& pe = Input::pointerEvents();
  // Counted from the end, so events ahead of the click's own Down and Up don't matter.
  ASSERT_GE(pe.size(), 2u);
  EXPECT_EQ(pe[pe.size() - 2].type, PointerEventType::Down);
  EXPECT_EQ(pe.back().type, PointerEventType::Up);
}

TEST_F(InputTest, ScriptErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"1 press A\nten press B\n", "t:2: expected a frame number"},
      {"\n\n3 press Z\n", "t:3: unknown button 'Z'"},
      {"4 hold R1\n", "t:1: hold needs"},
      {"4 hold R1 0\n", "t:1: hold needs"},
      {"5 axis Sideways 1\n", "t:1: unknown axis 'Sideways'"},
      {"6 touch 0 pressed 1 2\n", "t:1: unknown touch phase 'pressed'"},
      {"7 click 640\n", "t:1: click needs two numbers"},
      {"8 jump\n", "t:1: unknown command 'jump'"},
      {"9 press key:nosuchkey\n", "t:1: unknown key 'nosuchkey'"},
      {"9\n", "t:1: missing command"},
  };
  for (const Case& c : cases) {
    ScriptedInput s;
    std::string err;
    EXPECT_FALSE(s.Parse(c.text, err, "t")) << c.text;
    // rfind with position 0 tests for a prefix, so wording after the expected part may change
    // freely.
    EXPECT_EQ(err.rfind(c.expect, 0), 0u) << "got: " << err;
  }
  ScriptedInput s;
  std::string err;
  EXPECT_FALSE(s.Load("/nonexistent/input.txt", err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);
}

// Covers the awkward parts of the format: a CRLF line end, key and axis names containing spaces,
// "left_shift" for "left shift", and a text command whose "#" belongs to the text instead of
// starting a comment.
TEST_F(InputTest, ScriptFileWithKeysTextAndAxesWithSpaces) {
  std::string path = ::testing::TempDir() + "/bw_input_script.txt";
  {
    // The enclosing block closes the stream, which flushes the text to disk before Load opens the
    // file.
    std::ofstream f(path);
    f << "1 press key:left shift\r\n2 axis Mouse X 0.25\n3 text 名前 # not a comment\n4 release key:left_shift\n";
  }
  auto script = std::make_shared<ScriptedInput>();
  std::string err;
  ASSERT_TRUE(script->Load(path, err)) << err;
  Input::SetScript(script);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKey("left shift"));
  EXPECT_EQ(States("B"), "HD-");  // left shift is bound to "B" (dash)
  Input::BeginFrame();
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.25f);
  Input::BeginFrame();
  ASSERT_EQ(Input::textEvents().size(), 1u);
  EXPECT_EQ(Input::textEvents()[0].text, "名前 # not a comment");
  Input::BeginFrame();
  EXPECT_EQ(States("B"), "--U");
  std::remove(path.c_str());
}

// On-screen controls are queued until BeginFrame, so the whole frame sees one state however the
// widget and its readers are ordered. A press and release queued together still come out as a tap.
TEST_F(InputTest, OnScreenButtonsTakeEffectAtTheNextFrame) {
  Input::BeginFrame();
  Input::SetVirtualButton("A", true);
  EXPECT_FALSE(Input::GetButton("A"));
  Input::BeginFrame();
  EXPECT_EQ(States("A"), "HD-");
  Input::SetVirtualButton("A", false);
  Input::SetVirtualButton("B", true);
  Input::SetVirtualButton("B", false);
  Input::SetVirtualAxis("Vertical", -0.75f);
  Input::BeginFrame();
  EXPECT_EQ(States("A"), "--U");
  EXPECT_EQ(States("B"), "-DU");  // tapped between two frames
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -0.75f);
}

// While captured, Backspace and its repeats become text events and the bindings see nothing. W
// adds no text event of its own, since characters arrive by SDL_TEXTINPUT; that leaves two
// Backspaces and one text.
TEST_F(InputTest, FocusedTextFieldTakesTheKeyboard) {
  Input::BeginFrame();
  Input::SetKeyboardCaptured(true);
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_BACKSPACE, true);
  Key(SDL_SCANCODE_BACKSPACE, true, /*repeat=*/true);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // SDL's text buffer is a fixed array holding UTF-8, so the copy is bounded by its size.
  std::snprintf(t.text.text, sizeof(t.text.text), "%s", "あ");
  Input::HandleEvent(&t);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
  EXPECT_FALSE(Input::GetKey("w"));
  const auto& te = Input::textEvents();
  ASSERT_EQ(te.size(), 3u);
  EXPECT_EQ(te[0].key, TextKey::Backspace);
  EXPECT_EQ(te[1].key, TextKey::Backspace);
  EXPECT_EQ(te[2].text, "あ");
  // Escape while typing does not count as the back key.
  Key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_FALSE(Input::GetBackKeyDown());
  Input::SetKeyboardCaptured(false);
  // Lets go of Escape first, so the press that follows is a fresh one made outside text entry.
  Key(SDL_SCANCODE_ESCAPE, false);
  Key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_TRUE(Input::GetBackKeyDown());
}

// The left button is also bound to X, the attack. Whether it counts is settled where the press
// lands: at x = 50 the query claims it, so X sees neither press nor release, while the raw mouse
// button still reports it.
TEST_F(InputTest, AClickOnTheUiIsNotAnAttack) {
  Input::SetPointerOverUiQuery([](Vec2 p) { return p.x < 100; });
  Input::BeginFrame();
  Mouse(SDL_BUTTON_LEFT, true, 50, 360);
  EXPECT_FALSE(Input::GetButton("X"));
  EXPECT_TRUE(Input::GetMouseButton(Input::kLeft));
  Mouse(SDL_BUTTON_LEFT, false, 50, 360);
  EXPECT_FALSE(Input::GetButtonUp("X"));
  Mouse(SDL_BUTTON_LEFT, true, 500, 360);
  EXPECT_TRUE(Input::GetButtonDown("X"));
}

// Names are matched without regard to case, and an unknown one gives -1. Bindings returns display
// names in the order they were bound. Clearing R2 takes Space away, and Reset brings the default
// back.
TEST_F(InputTest, RebindingAndKeyNames) {
  EXPECT_EQ(Input::KeyFromName("Left Shift"), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(Input::KeyFromName("esc"), SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(Input::KeyFromName("no such key"), -1);
  Input::ClearBindings("R2");
  EXPECT_TRUE(Input::BindKey("R2", "j"));
  EXPECT_TRUE(Input::BindKey("R2", "mouse right"));
  EXPECT_FALSE(Input::BindKey("R3", "k"));
  EXPECT_EQ(Input::Bindings("R2"), (std::vector<std::string>{"J", "Mouse Right"}));
  Input::BeginFrame();
  Key(SDL_SCANCODE_SPACE, true);
  EXPECT_FALSE(Input::GetButton("R2"));
  Key(SDL_SCANCODE_J, true);
  EXPECT_TRUE(Input::GetButtonDown("R2"));
  Input::Reset();
  EXPECT_EQ(Input::Bindings("R2"), (std::vector<std::string>{"Space"}));
}

// The source is the one whose value GetAxis would return, and None when the axis is at 0. Keys and
// the D-pad count as digital; sticks and scripts don't, as they can give values in between.
TEST_F(InputTest, AxisSourceTellsKeysAndDPadFromSticksAndScripts) {
  using Src = Input::AxisSource;
  Input::BeginFrame();
  EXPECT_EQ(Input::GetAxisSource("Vertical"), Src::None);
  Key(SDL_SCANCODE_W, true);
  EXPECT_EQ(Input::GetAxisSource("Vertical"), Src::Keyboard);
  EXPECT_TRUE(Input::AxisIsDigital("Vertical"));
  EXPECT_EQ(Input::GetAxisSource("Horizontal"), Src::None);  // straight ahead: the other axis is 0
  Key(SDL_SCANCODE_W, false);
  PadButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(Input::GetAxisSource("Vertical"), Src::DPad);
  EXPECT_TRUE(Input::AxisIsDigital("Vertical"));
  PadButton(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(Input::GetAxisSource("Vertical"), Src::Stick);
  EXPECT_FALSE(Input::AxisIsDigital("Vertical"));
  PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  // InjectAxis acts at once, without waiting for a BeginFrame as SetVirtualAxis does. D then
  // reaches 1, which beats 0.4, so the source changes to the keyboard.
  Input::InjectAxis("Horizontal", 0.4f);
  EXPECT_EQ(Input::GetAxisSource("Horizontal"), Src::Script);
  EXPECT_FALSE(Input::AxisIsDigital("Horizontal"));
  // The key wins over a weaker script value, as in GetAxis.
  Key(SDL_SCANCODE_D, true);
  EXPECT_EQ(Input::GetAxisSource("Horizontal"), Src::Keyboard);
  EXPECT_EQ(Input::GetAxisSource("Mouse X"), Src::None);
}

// The test for a captured cursor is made on reading, not when the motion arrives. The same 10
// pixels read 0 while the cursor is visible and 10 * 0.1 = 1 once it is hidden, all within one
// frame.
TEST_F(InputTest, MouseLookCanWaitForTheCapturedCursor) {
  Input::SetMouseLookNeedsCapture(true);
  Input::SetCursorVisible(true);
  Input::BeginFrame();
  Motion(100, 20, 10, 0);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);  // a free cursor over a menu
  Input::InjectAxis("Mouse X", 0.5f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.5f);  // scripts still turn
  // Takes the scripted value out again so that the next reading shows the mouse alone.
  Input::InjectAxis("Mouse X", 0.0f);
  Input::SetCursorVisible(false);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f);  // captured: the mouse looks around
  Input::SetMouseLookNeedsCapture(false);
  Input::SetCursorVisible(true);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f);
}

// The query claims the whole screen, so X could not fire if it were consulted; the counter proves
// that it isn't asked at all while the cursor is captured.
TEST_F(InputTest, ACapturedCursorClicksNoWidget) {
  int asked = 0;
  Input::SetPointerOverUiQuery([&](Vec2) {
    ++asked;
    return true;
  });
  Input::SetMouseLookNeedsCapture(true);
  Input::SetCursorVisible(false);
  Input::BeginFrame();
  Mouse(SDL_BUTTON_LEFT, true, 50, 100);
  EXPECT_TRUE(Input::pointerEvents().empty());
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(Input::GetButton("X"));  // the click is the attack button
  EXPECT_EQ(Input::touchCount(), 0);   // and no touch
  // Released while still captured, so the press after the cursor is freed starts from a button
  // that is up.
  Mouse(SDL_BUTTON_LEFT, false, 50, 100);
  // Freed, the cursor clicks the UI again.
  Input::SetCursorVisible(true);
  Input::BeginFrame();
  Mouse(SDL_BUTTON_LEFT, true, 50, 100);
  EXPECT_FALSE(Input::pointerEvents().empty());
  EXPECT_FALSE(Input::GetButton("X"));
  Mouse(SDL_BUTTON_LEFT, false, 50, 100);
}

// GetMouseButtonDown reports both presses, while the OutsideUi variant leaves out the one at x =
// 50 that the query claims. Like other press edges it lasts one frame, even though the button is
// still held in the next.
TEST_F(InputTest, APressOutsideTheUiIsToldApart) {
  Input::SetPointerOverUiQuery([](Vec2 p) { return p.x < 100; });
  Input::BeginFrame();
  Mouse(SDL_BUTTON_LEFT, true, 50, 100);
  EXPECT_TRUE(Input::GetMouseButtonDown(Input::kLeft));
  EXPECT_FALSE(Input::GetMouseButtonDownOutsideUi(Input::kLeft));
  Mouse(SDL_BUTTON_LEFT, false, 50, 100);
  Input::BeginFrame();
  Mouse(SDL_BUTTON_LEFT, true, 500, 100);
  EXPECT_TRUE(Input::GetMouseButtonDownOutsideUi(Input::kLeft));
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetMouseButtonDownOutsideUi(Input::kLeft));
}

}  // namespace
}  // namespace bw
