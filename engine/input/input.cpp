/*
 * Keeps one shared input state and turns keyboard, mouse, touch, controller, script and on-screen
 * input into named buttons, axes, touches, UI events and menu commands. SDL events come in through
 * HandleEvent, and the Inject methods lead into the same handlers or fields. Handlers record what
 * is held, then RefreshButtons works out which sources hold each named button and marks the
 * presses and releases. BeginFrame has to run before the frame's events are handled, because it
 * clears those marks and the movement sums; it also applies queued on-screen controls and the
 * script. Queries only read, so several callers can ask for the same press.
 */
#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/core/display.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/input/scripted_input.h"

namespace bw {
namespace {

// Sources that can hold a named button.
enum Source : uint32_t { kKeyboard = 1, kMouse = 2, kPad = 4, kScript = 8, kVirtual = 16 };

// The position in this list is the button's index, so the order must match ButtonIndex and the
// length kButtonCount.
const char* const kButtonNames[] = {"A", "B", "X", "Y", "L1", "L2", "R1", "R2", "Back"};
constexpr int kButtonCount = 9;
enum ButtonIndex { kA, kB, kX, kY, kL1, kL2, kR1, kR2, kBack };

// Kept in the order of AxisIndex, as AxisIndexOf returns the position in this list.
const char* const kAxisNames[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel"};
constexpr int kAxisCount = 5;
enum AxisIndex { kHorizontal, kVertical, kMouseX, kMouseY, kScroll };

constexpr float kMouseAxisScale = 0.1f;   // "Mouse X" per pixel of movement
constexpr float kStickLookScale = 1.5f;   // "Mouse X" per frame for a right stick pushed fully
constexpr float kScrollAxisScale = 0.1f;  // "Mouse ScrollWheel" per wheel notch
constexpr float kStickDeadZone = 0.2f;
// Two thresholds keep a trigger from flickering: it presses above 0.5 and lets go below 0.35, so
// one resting at 0.4 keeps the state it had.
constexpr float kTriggerPress = 0.5f, kTriggerRelease = 0.35f;
constexpr int kMouseButtons = 5;
constexpr int64_t kMouseTouchKey = INT64_MIN;
constexpr int64_t kScriptTouchBase = INT64_MIN / 2;

// One named control with its bindings and its state. It is held while any source bit is set;
// `down` and `up` can both be true in one frame when a press and its release arrive between two
// BeginFrame calls.
struct ButtonState {
  uint32_t sources = 0;  // who holds it now
  bool scriptHeld = false;
  bool down = false, up = false;
  std::vector<int> keys;          // scancodes
  std::vector<int> mouseButtons;  // Input::MouseButton
  std::vector<int> padButtons;    // SDL_GameControllerButton
  int padTrigger = -1;            // SDL_GameControllerAxis of a trigger, or -1
};

// One physical key, indexed by scancode; `held` lasts until the release, the two marks until the
// next BeginFrame.
struct KeyState {
  bool held = false, down = false, up = false;
};

// A controller's last known values. The handle stays null for a controller that exists only
// through injected events, so it must be checked before closing.
struct PadState {
  SDL_GameController* handle = nullptr;
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
  std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};
  bool triggerHeld[2] = {false, false};  // left, right
};

// One finger, or the mouse standing in for one. `key` tells the source's finger apart, while
// `fingerId` is the number callers see.
struct TouchRec {
  int64_t key = 0;
  int fingerId = 0;
  // framePosition is where the touch stood when the frame began; GetTouch reports the difference
  // as the movement.
  Vec2 position{0.0f}, framePosition{0.0f};
  TouchPhase phase = TouchPhase::Began;
  bool beganThisFrame = true;
  // An end that came in the same frame as the beginning waits here for the next BeginFrame, so a
  // quick tap is still seen as Began first.
  bool endPending = false;
  TouchPhase pendingPhase = TouchPhase::Ended;
  bool fromMouse = false;
};

// Everything the input system remembers, in one object so that Reset can replace it whole.
struct State {
  std::array<ButtonState, kButtonCount> buttons;
  std::array<KeyState, SDL_NUM_SCANCODES> keys{};
  bool mouseHeld[kMouseButtons] = {}, mouseDown[kMouseButtons] = {}, mouseUp[kMouseButtons] = {};
  // Set while a press that began on the UI is held; RefreshButtons then does not count that mouse
  // button for the named controls.
  bool mouseUiCaptured[kMouseButtons] = {};
  bool mouseDownOverUi[kMouseButtons] = {};  // this frame's press landed on a UI widget
  bool mouseLookNeedsCapture = false;
  Vec2 mousePos{0.0f}, mouseDelta{0.0f}, scroll{0.0f};
  // Keyed by SDL's joystick instance id, which stays with a device while it is attached, unlike
  // its index.
  std::map<int, PadState> pads;
  std::array<float, kAxisCount> scriptAxes{};
  std::array<float, kAxisCount> virtualAxes{};
  // On-screen controls queue their changes here, and BeginFrame applies them in the order they
  // came.
  std::vector<std::pair<int, bool>> pendingVirtualButtons;
  std::vector<std::pair<int, float>> pendingVirtualAxes;
  // The shift by the button index limits this mask to 32 buttons.
  uint32_t virtualHeld = 0;  // bit per button, as applied
  std::vector<TouchRec> touches;
  bool simulateTouch = true;
  std::vector<PointerEvent> pointerEvents;
  std::vector<TextEvent> textEvents;
  bool keyboardCaptured = false;
  // Menu navigation by controller: on/off, this frame's commands, the held direction and
  // the frame it repeats next.
  bool menuNav = false;
  std::vector<Input::NavCommand> navCommands;
  int navHeldDir = -1;
  uint64_t navRepeatFrame = 0;
  // May be empty; then no press counts as being over the UI.
  std::function<bool(Vec2)> overUi;
  bool cursorVisible = true;
  bool quit = false;
  // ownFrames numbers the frames only while no runtime is current.
  uint64_t frame = 0, ownFrames = 0;
  std::shared_ptr<ScriptedInput> script;
  bool anyKeyDown = false;
};

State& S() {
  static State s;
  return s;
}

int ButtonIndexOf(std::string_view name) {
  for (int i = 0; i < kButtonCount; ++i)
    if (name == kButtonNames[i]) return i;
  return -1;
}
int AxisIndexOf(std::string_view name) {
  for (int i = 0; i < kAxisCount; ++i)
    if (name == kAxisNames[i]) return i;
  return -1;
}

// Zero inside the dead zone, and the rest is stretched so the value starts from 0 at its edge
// without a jump: 0.2 gives 0, 0.6 gives 0.5, and 1 gives 1. The sign is put back at the end.
float DeadZone(float v) {
  float a = std::fabs(v);
  if (a < kStickDeadZone) return 0;
  float r = (std::min(a, 1.0f) - kStickDeadZone) / (1 - kStickDeadZone);
  return v < 0 ? -r : r;
}

// Re-derives which sources hold each button and records the edges.
void RefreshButtons() {
  State& s = S();
  for (int i = 0; i < kButtonCount; ++i) {
    ButtonState& b = s.buttons[i];
    uint32_t src = b.scriptHeld ? kScript : 0u;
    // On-screen buttons have their own bit, so letting go of one does not release a button that a
    // key still holds.
    if (s.virtualHeld & (1u << i)) src |= kVirtual;
    for (int k : b.keys)
      if (s.keys[k].held) src |= kKeyboard;
    for (int m : b.mouseButtons)
      if (s.mouseHeld[m] && !s.mouseUiCaptured[m]) src |= kMouse;
    for (auto& [id, pad] : s.pads) {
      // Leaving the loop at once drops every controller, so a button that only a controller held
      // is released when menu navigation starts.
      if (s.menuNav) break;  // the controllers drive the menus
      for (int pb : b.padButtons)
        if (pad.buttons[pb]) src |= kPad;
      if (b.padTrigger == SDL_CONTROLLER_AXIS_TRIGGERLEFT && pad.triggerHeld[0]) src |= kPad;
      if (b.padTrigger == SDL_CONTROLLER_AXIS_TRIGGERRIGHT && pad.triggerHeld[1]) src |= kPad;
    }
    // Edges compare all sources together: pressing a second key for a held button gives no new
    // press, and releasing one of the two gives no release.
    bool was = b.sources != 0, now = src != 0;
    b.sources = src;
    // Marks are only set here, never cleared, so several refreshes in one frame add up and a short
    // tap is not lost.
    if (!was && now) b.down = true;
    if (was && !now) b.up = true;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // Through unsigned char because tolower is undefined for negative values, which plain char can
  // hold for bytes outside ASCII.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void AddPointer(PointerEventType type, int id, Vec2 pos) {
  auto& ev = S().pointerEvents;
  // Consecutive moves of one pointer collapse into the newest position. A press or another
  // pointer's event in between stops the merging, so the order of events around clicks is kept.
  if (type == PointerEventType::Move && !ev.empty() && ev.back().type == PointerEventType::Move &&
      ev.back().pointerId == id) {
    ev.back().position = pos;
    return;
  }
  ev.push_back({type, id, pos});
}

// Finished touches are passed over although they stay listed until the next BeginFrame; the same
// finger can thus begin a new touch beside its ended one.
TouchRec* FindTouch(int64_t key) {
  for (auto& t : S().touches)
    if (t.key == key && !(t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)) return &t;
  return nullptr;
}

// Ids of touches that ended this frame still count as used, so a new finger does not take over an
// id that callers are just seeing end. The search finishes because the list is finite.
int FreeFingerId() {
  for (int id = 0;; ++id) {
    bool used = false;
    for (auto& t : S().touches)
      if (t.fingerId == id) used = true;
    if (!used) return id;
  }
}

bool HasRealTouches() {
  for (auto& t : S().touches)
    if (!t.fromMouse) return true;
  return false;
}

// One touch event from any source. fingerId < 0 picks the lowest free id.
void TouchEvent(int64_t key, int fingerId, TouchPhase phase, Vec2 pos, bool fromMouse) {
  State& s = S();
  TouchRec* t = FindTouch(key);
  if (phase == TouchPhase::Began) {
    if (t) {  // a second "began" for a finger already down reads as a move
      phase = TouchPhase::Moved;
    } else {
      TouchRec r;
      r.key = key;
      // Script touches bring their own id; SDL fingers pass -1 because their raw ids need not be
      // small numbers.
      r.fingerId = fingerId >= 0 ? fingerId : FreeFingerId();
      r.position = r.framePosition = pos;
      r.fromMouse = fromMouse;
      s.touches.push_back(r);
      if (!fromMouse) AddPointer(PointerEventType::Down, r.fingerId, pos);
      return;
    }
  }
  if (!t) return;  // moves or ends of unknown fingers are dropped
  t->position = pos;
  switch (phase) {
    case TouchPhase::Moved:
      // Began has to survive moves within its first frame, or callers looking for new touches
      // would miss it.
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      if (!fromMouse) AddPointer(PointerEventType::Move, t->fingerId, pos);
      break;
    case TouchPhase::Stationary:
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Stationary;
      break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      if (t->beganThisFrame && !t->endPending) {
        // Seen as Began this frame and as Ended the next one.
        t->endPending = true;
        // Ended and Canceled must stay distinct while waiting, since BeginFrame copies this phase
        // as it is.
        t->pendingPhase = phase;
      } else if (!t->endPending) {
        t->phase = phase;
      }
      if (!fromMouse)
        AddPointer(phase == TouchPhase::Ended ? PointerEventType::Up : PointerEventType::Cancel, t->fingerId, pos);
      break;
    default:
      break;
  }
}

void DefaultBindings() {
  State& s = S();
  // Emptied first, so that calling this again does not leave keys bound twice.
  for (auto& b : s.buttons) {
    b.keys.clear();
    b.mouseButtons.clear();
    b.padButtons.clear();
    b.padTrigger = -1;
  }
  // Keys are added to a list, so one button can have several and any of them holds it.
  auto key = [&](int button, SDL_Scancode sc) { s.buttons[button].keys.push_back(sc); };
  key(kA, SDL_SCANCODE_C);
  key(kA, SDL_SCANCODE_LCTRL);
  key(kB, SDL_SCANCODE_LSHIFT);
  key(kB, SDL_SCANCODE_E);
  s.buttons[kX].mouseButtons.push_back(Input::kLeft);
  key(kX, SDL_SCANCODE_F);
  key(kY, SDL_SCANCODE_Q);
  key(kL1, SDL_SCANCODE_G);
  key(kL2, SDL_SCANCODE_TAB);
  key(kR1, SDL_SCANCODE_R);
  key(kR2, SDL_SCANCODE_SPACE);
  key(kBack, SDL_SCANCODE_ESCAPE);
  key(kBack, SDL_SCANCODE_AC_BACK);
  s.buttons[kA].padButtons = {SDL_CONTROLLER_BUTTON_A};
  s.buttons[kB].padButtons = {SDL_CONTROLLER_BUTTON_B};
  s.buttons[kX].padButtons = {SDL_CONTROLLER_BUTTON_X};
  s.buttons[kY].padButtons = {SDL_CONTROLLER_BUTTON_Y};
  s.buttons[kL1].padButtons = {SDL_CONTROLLER_BUTTON_LEFTSHOULDER};
  s.buttons[kR1].padButtons = {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
  s.buttons[kBack].padButtons = {SDL_CONTROLLER_BUTTON_BACK};
  s.buttons[kL2].padTrigger = SDL_CONTROLLER_AXIS_TRIGGERLEFT;
  s.buttons[kR2].padTrigger = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

// Exists for its constructor, which gives EnsureInit something to run once.
struct BindingsInit {
  BindingsInit() { DefaultBindings(); }
};

void EnsureInit() {
  // A static local is built on the first call only, so later calls leave changed bindings alone.
  // Reset has to restore the defaults itself for the same reason.
  static BindingsInit once;
  (void)once;
}

// Each side counts once however many of its keys are held: D with Right gives 1, not 2, and D with
// A gives 0.
float KeyAxis(std::initializer_list<SDL_Scancode> plus, std::initializer_list<SDL_Scancode> minus) {
  const State& s = S();
  float v = 0;
  for (auto k : plus)
    if (s.keys[k].held) {
      v += 1;
      break;
    }
  for (auto k : minus)
    if (s.keys[k].held) {
      v -= 1;
      break;
    }
  return v;
}

// Picks the value of largest size and keeps its sign; from 0.4 and -0.7 it returns -0.7. On a tie
// the earlier one stays, so the order of the arguments is a preference.
float Strongest(std::initializer_list<float> vs) {
  float best = 0;
  for (float v : vs)
    if (std::fabs(v) > std::fabs(best)) best = v;
  return best;
}

// Creates the entry when the id is new, which lets injected controllers work without being opened.
PadState& Pad(int id) { return S().pads[id]; }

// The direction the controllers point for the menus (0 up, 1 down, 2 left, 3 right), or -1.
int NavDirection() {
  const State& s = S();
  // Controllers are asked in the order of their ids, and the first one that points anywhere
  // decides. On each, the D-pad comes before the stick.
  for (auto& [id, p] : s.pads) {
    if (p.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP]) return 0;
    if (p.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN]) return 1;
    if (p.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT]) return 2;
    if (p.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT]) return 3;
    float x = p.axes[SDL_CONTROLLER_AXIS_LEFTX], y = p.axes[SDL_CONTROLLER_AXIS_LEFTY];  // y down
    // The stick must be pushed well out, and the longer axis decides. Equal axes count as
    // vertical: x 0.7 with y -0.7 gives up.
    if (std::max(std::fabs(x), std::fabs(y)) > 0.6f) {
      if (std::fabs(y) >= std::fabs(x)) return y < 0 ? 0 : 1;
      return x < 0 ? 2 : 3;
    }
  }
  return -1;
}

// Once a frame: a new direction gives a command at once, a held one repeats after a pause.
void UpdateNavDirection() {
  State& s = S();
  if (!s.menuNav) {
    // Forgetting the direction keeps an old repeat from running on when the menus are used again.
    s.navHeldDir = -1;
    return;
  }
  constexpr uint64_t kFirstRepeat = 24, kRepeat = 8;  // frames: 0.4 s, then 0.13 s
  int dir = NavDirection();
  auto cmd = [](int d) {
    return d == 0 ? Input::NavCommand::Up : d == 1 ? Input::NavCommand::Down : d == 2 ? Input::NavCommand::Left
                                                                                   : Input::NavCommand::Right;
  };
  if (dir < 0) {
    s.navHeldDir = -1;
  } else if (dir != s.navHeldDir) {
    // A direction first seen in frame 100 gives commands in frames 100, 124, 132 and 140. Further
    // calls within one frame add nothing for the same direction, because the next repeat lies in a
    // later frame.
    s.navHeldDir = dir;
    s.navRepeatFrame = s.frame + kFirstRepeat;
    s.navCommands.push_back(cmd(dir));
  } else if (s.frame >= s.navRepeatFrame) {
    s.navRepeatFrame = s.frame + kRepeat;
    s.navCommands.push_back(cmd(dir));
  }
}

void PadButton(int id, int button, bool down) {
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return;
  State& s = S();
  // The earlier state is kept so that a repeated "down" for a held button does not submit or
  // toggle again.
  bool was = Pad(id).buttons[button];
  Pad(id).buttons[button] = down;
  if (down && !was) {
    if (button == SDL_CONTROLLER_BUTTON_START) {
      Input::SetMenuNavigation(!s.menuNav);
      // SetMenuNavigation has already taken the held direction and refreshed the buttons. Updating
      // the direction again here is not needed.
      return;
    }
    if (s.menuNav) {
      switch (button) {
        case SDL_CONTROLLER_BUTTON_A: s.navCommands.push_back(Input::NavCommand::Submit); break;
        case SDL_CONTROLLER_BUTTON_B: s.navCommands.push_back(Input::NavCommand::Cancel); break;
        default: break;
      }
    }
  }
  // Comes after the button is stored, since NavDirection reads the D-pad from the same array.
  UpdateNavDirection();
  RefreshButtons();
}


void PadAxis(int id, int axis, float v) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
  PadState& p = Pad(id);
  // Stored raw; GetAxis applies the dead zone when it reads, while the menus use their own higher
  // threshold.
  p.axes[axis] = v;
  if (axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY) UpdateNavDirection();
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    // A reference into the pad, so the two lines below change the stored state. Between the
    // thresholds neither applies and the trigger stays as it was.
    bool& held = p.triggerHeld[axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1];
    if (!held && v > kTriggerPress) held = true;
    if (held && v < kTriggerRelease) held = false;
    RefreshButtons();
  }
}

// Editing keys only; characters arrive as text events instead. Both Enter keys give Return, so
// text fields need not tell them apart.
TextKey TextKeyOf(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return TextKey::Backspace;
    case SDL_SCANCODE_DELETE: return TextKey::Delete;
    case SDL_SCANCODE_LEFT: return TextKey::Left;
    case SDL_SCANCODE_RIGHT: return TextKey::Right;
    case SDL_SCANCODE_HOME: return TextKey::Home;
    case SDL_SCANCODE_END: return TextKey::End;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return TextKey::Return;
    case SDL_SCANCODE_ESCAPE: return TextKey::Escape;
    default: return TextKey::None;
  }
}

void KeyEvent(int sc, bool down, bool repeat) {
  State& s = S();
  // Scancode 0 is SDL's unknown key; the upper bound protects the key array.
  if (sc <= 0 || sc >= SDL_NUM_SCANCODES) return;
  if (down) {
    TextKey tk = TextKeyOf(static_cast<SDL_Scancode>(sc));
    // Recorded before the repeat and capture checks, so holding Backspace goes on deleting and
    // editing keys reach a text field that has captured the keyboard.
    if (tk != TextKey::None) {
      TextEvent e;
      e.kind = TextEvent::Key;
      e.key = tk;
      s.textEvents.push_back(e);
    }
    // Only presses are held back. Releases pass even while the keyboard is captured, so a key held
    // when a text field took over does not stay held.
    if (repeat || s.keyboardCaptured) return;
    KeyState& k = s.keys[sc];
    if (!k.held) {
      k.held = true;
      k.down = true;
      s.anyKeyDown = true;
    }
  } else {
    KeyState& k = s.keys[sc];
    if (k.held) {
      k.held = false;
      k.up = true;
    }
  }
  RefreshButtons();
}

// Window coordinates count y from the top, the engine from the bottom: with a height of 720,
// window y 100 becomes 620.
Vec2 FromWindow(float x, float y) { return Vec2(x, static_cast<float>(Display::screenHeight()) - y); }

// The game holds the cursor (hidden, relative mode): the mouse only looks around and clicks
// are the controls' own, not the UI's (the hidden cursor stands still wherever it was).
bool CursorCaptured() {
  const State& s = S();
  return !s.cursorVisible && s.mouseLookNeedsCapture;
}

void MouseMove(Vec2 pos, Vec2 delta) {
  State& s = S();
  s.mousePos = pos;
  // Summed, as several motion events can arrive in one frame; BeginFrame sets it back to zero.
  s.mouseDelta += delta;
  if (CursorCaptured()) return;
  AddPointer(PointerEventType::Move, Input::kMousePointer, pos);
  if (FindTouch(kMouseTouchKey)) TouchEvent(kMouseTouchKey, 0, TouchPhase::Moved, pos, true);
}

void MouseButtonEvent(int button, bool down, Vec2 pos) {
  State& s = S();
  if (button < 0 || button >= kMouseButtons) return;
  // A click can arrive at a place no motion event reported, so the move is delivered first and the
  // UI sees the pointer there before the press.
  if (pos != s.mousePos) MouseMove(pos, pos - s.mousePos);
  if (down) {
    if (s.mouseHeld[button]) return;
    s.mouseHeld[button] = true;
    s.mouseDown[button] = true;
    const bool captured = CursorCaptured();
    // Decided once, at the press, and only for the left button. The query is asked last, after the
    // checks that there is one and that the cursor is free.
    s.mouseUiCaptured[button] = !captured && button == Input::kLeft && s.overUi && s.overUi(pos);
    // A separate copy, because the capture ends with the release, which may come in this same
    // frame; GetMouseButtonDownOutsideUi must still know where the press landed.
    s.mouseDownOverUi[button] = s.mouseUiCaptured[button];
    if (button == Input::kLeft && !captured) {
      AddPointer(PointerEventType::Down, Input::kMousePointer, pos);
      // The mouse acts as a finger only while no real one is in the list, so the two do not mix.
      if (s.simulateTouch && !HasRealTouches()) TouchEvent(kMouseTouchKey, 0, TouchPhase::Began, pos, true);
    }
  } else {
    if (!s.mouseHeld[button]) return;
    s.mouseHeld[button] = false;
    s.mouseUp[button] = true;
    if (button == Input::kLeft && !CursorCaptured()) {
      AddPointer(PointerEventType::Up, Input::kMousePointer, pos);
      TouchEvent(kMouseTouchKey, 0, TouchPhase::Ended, pos, true);
    }
  }
  RefreshButtons();
  // The capture lasts from press to release, even when the pointer has left the widget in between.
  if (!down) s.mouseUiCaptured[button] = false;
}

int MouseButtonFromName(std::string_view n) {
  std::string l = Lower(n);
  if (l == "mouse left" || l == "mouse 0" || l == "left") return Input::kLeft;
  if (l == "mouse right" || l == "mouse 1" || l == "right") return Input::kRight;
  if (l == "mouse middle" || l == "mouse 2" || l == "middle") return Input::kMiddle;
  return -1;
}

}  // namespace

// --- frame ---------------------------------------------------------------------

void Input::BeginFrame() {
  EnsureInit();
  State& s = S();
  // Only the marks of the past frame go; what is held stays held, so nothing reads as pressed
  // anew.
  for (auto& b : s.buttons) b.down = b.up = false;
  for (auto& k : s.keys) k.down = k.up = false;
  for (int i = 0; i < kMouseButtons; ++i) s.mouseDown[i] = s.mouseUp[i] = s.mouseDownOverUi[i] = false;
  s.mouseDelta = Vec2(0.0f);
  s.scroll = Vec2(0.0f);
  s.anyKeyDown = false;
  s.pointerEvents.clear();
  s.textEvents.clear();
  s.navCommands.clear();
  // Touches: finished ones go, pending ends arrive, the rest stand still.
  std::erase_if(s.touches, [](const TouchRec& t) {
    return !t.endPending && (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled);
  });
  for (auto& t : s.touches) {
    // Movement in the coming frame is measured from here.
    t.framePosition = t.position;
    t.beganThisFrame = false;
    if (t.endPending) {
      t.endPending = false;
      // A delayed end becomes visible now, for one frame; the next BeginFrame removes the touch.
      t.phase = t.pendingPhase;
    } else {
      t.phase = TouchPhase::Stationary;
    }
  }
  // On-screen controls changed since the last frame.
  for (auto& [i, held] : s.pendingVirtualButtons) {
    uint32_t bit = 1u << i;
    if (held) {
      s.virtualHeld |= bit;
    } else {
      s.virtualHeld &= ~bit;
    }
    // Refreshed after each change and not once at the end: a press and a release queued in the
    // same frame then give both a `down` and an `up`, where a single refresh would see no
    // difference.
    RefreshButtons();
  }
  s.pendingVirtualButtons.clear();
  // The last value queued for an axis wins and stays until another is set.
  for (auto& [i, v] : s.pendingVirtualAxes) s.virtualAxes[i] = v;
  s.pendingVirtualAxes.clear();

  Runtime* rt = Runtime::Current();
  // With a runtime the number is one more than its count, so a count of 9 gives frame 10; without
  // one, the own counter gives 1, 2, 3.
  s.frame = rt ? rt->clock().frameCount + 1 : ++s.ownFrames;
  // After the clearing above, so that presses made by the script last through this frame, and
  // after the frame number it is given.
  if (s.script) s.script->Apply(s.frame);
  // A held direction sends no new events, so its repeats depend on this call each frame.
  UpdateNavDirection();
}

uint64_t Input::frame() { return S().frame; }

void Input::Reset() {
  // First, because replacing the state would drop the controller handles without closing them.
  CloseControllers();
  State& s = S();
  s = State();
  // The new state has empty bindings, and EnsureInit does not fill them a second time.
  DefaultBindings();
}

// Takes a pointer to an SDL_Event and routes it to the handlers above. Returns true for the kinds
// of event it takes as input; a quit request is noted but returns false, like unknown events.
bool Input::HandleEvent(const void* p) {
  EnsureInit();
  const SDL_Event& e = *static_cast<const SDL_Event*>(p);
  State& s = S();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      KeyEvent(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0);
      return true;
    case SDL_TEXTINPUT:
      InjectText(e.text.text);
      return true;
    case SDL_TEXTEDITING:
      InjectComposition(e.edit.text, e.edit.start);
      return true;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:
      InjectComposition(e.editExt.text ? e.editExt.text : "", e.editExt.start);
      // SDL hands over the text of this event with the duty to free it. InjectComposition has
      // copied it into its own string by then.
      SDL_free(e.editExt.text);
      return true;
#endif
    case SDL_MOUSEMOTION:
      // SDL can also report touches as mouse events; the finger events are handled below, so these
      // copies would count a touch twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      MouseMove(FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      // SDL numbers the middle button 2 and the right one 3, so these are mapped by name. The
      // extra buttons 4 and 5 become 3 and 4, the last two places of the mouse arrays.
      int b = e.button.button == SDL_BUTTON_LEFT     ? kLeft
              : e.button.button == SDL_BUTTON_RIGHT  ? kRight
              : e.button.button == SDL_BUTTON_MIDDLE ? kMiddle
                                                     : e.button.button - 1;
      MouseButtonEvent(b, e.type == SDL_MOUSEBUTTONDOWN,
                       FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
      // With flipped ("natural") scrolling SDL reports the opposite sign; this brings both
      // settings to the same direction.
      float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      InjectScroll(Vec2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)) * sign);
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions come as fractions of the window, with y from the top: y 0.25 at a height
      // of 800 gives 600.
      Vec2 pos(e.tfinger.x * static_cast<float>(Display::screenWidth()),
               (1.0f - e.tfinger.y) * static_cast<float>(Display::screenHeight()));
      TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                               : TouchPhase::Moved;
      if (ph == TouchPhase::Began) {
        // A real finger replaces the mouse's stand-in touch.
        std::erase_if(s.touches, [](const TouchRec& t) { return t.fromMouse; });
      }
      TouchEvent(static_cast<int64_t>(e.tfinger.fingerId), -1, ph, pos, false);
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        // In this event `which` is a device index, while the removal event carries the instance
        // id. The map uses instance ids, hence the lookup below.
        if (SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which)) {
          int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
          if (s.pads.count(id) && s.pads[id].handle) {
            // The device was already opened, for example by OpenControllers. SDL counts each
            // opening, so this gives back only the extra one.
            SDL_GameControllerClose(gc);
          } else {
            Pad(id).handle = gc;
            const char* n = SDL_GameControllerName(gc);
            Log::Info(std::string("game controller attached: ") + (n ? n : "?"));
          }
        }
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = s.pads.find(e.cdevice.which);
      if (it != s.pads.end()) {
        if (it->second.handle) SDL_GameControllerClose(it->second.handle);
        s.pads.erase(it);
        // The controller sends no releases once it is gone; deriving the buttons again releases
        // what it held.
        RefreshButtons();
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      PadButton(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION: {
      // SDL's range is -32768 to 32767, so each side has its own divisor and both ends reach
      // exactly -1 and 1.
      float v = e.caxis.value >= 0 ? e.caxis.value / 32767.0f : e.caxis.value / 32768.0f;
      PadAxis(e.caxis.which, e.caxis.axis, v);
      return true;
    }
    case SDL_QUIT:
      s.quit = true;
      return false;
    default:
      return false;
  }
}

// --- named controls ---------------------------------------------------------------

bool Input::GetButton(std::string_view name) {
  int i = ButtonIndexOf(name);
  // An unknown name reads as not held, so a misspelled one goes unnoticed here; IsButtonName can
  // tell.
  return i >= 0 && S().buttons[i].sources != 0;
}
bool Input::GetButtonDown(std::string_view name) {
  int i = ButtonIndexOf(name);
  // Stays true until the next BeginFrame, even if the button has been released since.
  return i >= 0 && S().buttons[i].down;
}
bool Input::GetButtonUp(std::string_view name) {
  int i = ButtonIndexOf(name);
  return i >= 0 && S().buttons[i].up;
}
bool Input::IsButtonName(std::string_view name) { return ButtonIndexOf(name) >= 0; }
bool Input::IsAxisName(std::string_view name) { return AxisIndexOf(name) >= 0; }

float Input::GetAxis(std::string_view name) {
  const State& s = S();
  int i = AxisIndexOf(name);
  if (i < 0) return 0;
  // The strongest value of one stick axis over all controllers. `invert` turns SDL's downward y
  // into upward; `dpad` lets the D-pad stand in for the left stick.
  auto padAxis = [&](int axis, bool invert, bool dpad) {
    float best = 0;
    if (s.menuNav) return best;  // the controllers drive the menus
    for (auto& [id, p] : s.pads) {
      float v = DeadZone(p.axes[axis]);
      if (invert) v = -v;
      if (dpad) {
        // Already has up and right as positive, so it is compared after the stick was inverted.
        // Opposite directions held together cancel to 0.
        float d = axis == SDL_CONTROLLER_AXIS_LEFTX
                      ? float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT]) - float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT])
                      : float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP]) - float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN]);
        if (std::fabs(d) > std::fabs(v)) v = d;
      }
      if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
  };
  switch (i) {
    case kHorizontal: {
      float k = KeyAxis({SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_A, SDL_SCANCODE_LEFT});
      // Sources compete and are not added, so D together with a fully pushed stick gives 1. A
      // stick at -0.5 beats an on-screen control at 0.3.
      float v = Strongest({k, padAxis(SDL_CONTROLLER_AXIS_LEFTX, false, true), s.scriptAxes[i], s.virtualAxes[i]});
      return std::clamp(v, -1.0f, 1.0f);
    }
    case kVertical: {
      float k = KeyAxis({SDL_SCANCODE_W, SDL_SCANCODE_UP}, {SDL_SCANCODE_S, SDL_SCANCODE_DOWN});
      float v = Strongest({k, padAxis(SDL_CONTROLLER_AXIS_LEFTY, true, true), s.scriptAxes[i], s.virtualAxes[i]});
      return std::clamp(v, -1.0f, 1.0f);
    }
    case kMouseX:
    case kMouseY: {
      // When looking around needs a captured cursor, movement of a visible one is pointing at the
      // UI and must not turn the view.
      const bool mouse = !s.mouseLookNeedsCapture || !s.cursorVisible;
      const float m = mouse ? (i == kMouseX ? s.mouseDelta.x : s.mouseDelta.y) * kMouseAxisScale : 0.0f;
      const float pad = i == kMouseX ? padAxis(SDL_CONTROLLER_AXIS_RIGHTX, false, false)
                                     : padAxis(SDL_CONTROLLER_AXIS_RIGHTY, true, false);
      // These add up and are not clamped, since they are amounts of movement: 10 pixels give 1,
      // and a fully pushed right stick adds 1.5.
      return m + pad * kStickLookScale + s.scriptAxes[i] + s.virtualAxes[i];
    }
    case kScroll:
      return s.scroll.y * kScrollAxisScale + s.scriptAxes[i] + s.virtualAxes[i];
  }
  return 0;
}

// Tells which kind of device currently drives Horizontal or Vertical; other names and an axis at
// rest give None.
Input::AxisSource Input::GetAxisSource(std::string_view name) {
  const State& s = S();
  int i = AxisIndexOf(name);
  if (i != kHorizontal && i != kVertical) return AxisSource::None;
  const bool h = i == kHorizontal;
  const float keys = h ? KeyAxis({SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_A, SDL_SCANCODE_LEFT})
                       : KeyAxis({SDL_SCANCODE_W, SDL_SCANCODE_UP}, {SDL_SCANCODE_S, SDL_SCANCODE_DOWN});
  float stick = 0, dpad = 0;
  for (auto& [id, p] : s.pads) {
    if (s.menuNav) break;  // the controllers drive the menus
    // The y axis is not inverted here, because only sizes are compared.
    float v = DeadZone(p.axes[h ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY]);
    if (std::fabs(v) > std::fabs(stick)) stick = v;
    float d = h ? float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT]) - float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT])
                : float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP]) - float(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN]);
    if (std::fabs(d) > std::fabs(dpad)) dpad = d;
  }
  // The same order of preference as GetAxis: the first strongest source wins.
  struct Candidate {
    float v;
    AxisSource src;
  };
  // Listed in the order GetAxis uses, and the comparison below is strict: with W held and the
  // stick fully up, both have size 1 and the answer is Keyboard.
  const Candidate cs[] = {{keys, AxisSource::Keyboard},
                          {std::fabs(dpad) > std::fabs(stick) ? dpad : stick,
                           std::fabs(dpad) > std::fabs(stick) ? AxisSource::DPad : AxisSource::Stick},
                          {s.scriptAxes[i], AxisSource::Script},
                          {s.virtualAxes[i], AxisSource::Virtual}};
  AxisSource best = AxisSource::None;
  float bestV = 0;
  for (const Candidate& c : cs)
    if (std::fabs(c.v) > std::fabs(bestV)) {
      bestV = c.v;
      best = c.src;
    }
  return best;
}

// --- keys ---------------------------------------------------------------------------

int Input::KeyFromName(std::string_view keyName) {
  // Failed lookups are stored too, as -1, so an unknown name polled each frame does not search
  // SDL's names again.
  static std::unordered_map<std::string, int> cache;
  std::string l = Lower(keyName);
  for (char& c : l)
    if (c == '_') c = ' ';
  auto it = cache.find(l);
  if (it != cache.end()) return it->second;
  static const std::map<std::string, std::string, std::less<>> aliases = {
      {"esc", "escape"},       {"enter", "return"},      {"shift", "left shift"}, {"ctrl", "left ctrl"},
      {"control", "left ctrl"}, {"alt", "left alt"},     {"leftshift", "left shift"},
      {"rightshift", "right shift"}, {"leftctrl", "left ctrl"}, {"back", "ac back"}};
  std::string lookup = l;
  if (auto a = aliases.find(l); a != aliases.end()) lookup = a->second;
  // SDL compares names without regard to case, so the lowercase form is found.
  int sc = SDL_GetScancodeFromName(lookup.c_str());
  int result = sc == SDL_SCANCODE_UNKNOWN ? -1 : sc;
  cache[l] = result;
  return result;
}

bool Input::GetKey(std::string_view n) {
  int k = KeyFromName(n);
  // Shuts out -1, which would index before the array.
  return k > 0 && S().keys[k].held;
}
bool Input::GetKeyDown(std::string_view n) {
  int k = KeyFromName(n);
  return k > 0 && S().keys[k].down;
}
bool Input::GetKeyUp(std::string_view n) {
  int k = KeyFromName(n);
  return k > 0 && S().keys[k].up;
}
bool Input::anyKey() {
  // Looks at the keys and mouse buttons themselves, so unbound keys and clicks held on the UI
  // count, while controllers and touches do not.
  for (auto& k : S().keys)
    if (k.held) return true;
  for (bool m : S().mouseHeld)
    if (m) return true;
  return false;
}
bool Input::anyKeyDown() {
  // The flag saves a search through the keys; mouse presses are not part of it and are looked up
  // below.
  if (S().anyKeyDown) return true;
  for (bool m : S().mouseDown)
    if (m) return true;
  return false;
}

// --- mouse --------------------------------------------------------------------------

bool Input::GetMouseButton(int b) { return b >= 0 && b < kMouseButtons && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kMouseButtons && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kMouseButtons && S().mouseUp[b]; }
Vec2 Input::mousePosition() { return S().mousePos; }
Vec2 Input::mouseDelta() { return S().mouseDelta; }
Vec2 Input::mouseScrollDelta() { return S().scroll; }
bool Input::GetMouseButtonDownOutsideUi(int b) {
  return b >= 0 && b < kMouseButtons && S().mouseDown[b] && !S().mouseDownOverUi[b];
}

// --- touch --------------------------------------------------------------------------

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int i) {
  Touch t;
  // A bad index gives a Canceled touch, which callers that handle phases treat as finished.
  if (i < 0 || i >= touchCount()) {
    t.phase = TouchPhase::Canceled;
    return t;
  }
  const TouchRec& r = S().touches[i];
  t.fingerId = r.fingerId;
  t.position = r.position;
  t.deltaPosition = r.position - r.framePosition;
  t.phase = r.phase;
  return t;
}

void Input::SetSimulateTouchWithMouse(bool on) {
  S().simulateTouch = on;
  if (!on) std::erase_if(S().touches, [](const TouchRec& t) { return t.fromMouse; });
}
bool Input::simulateTouchWithMouse() { return S().simulateTouch; }

// --- sources ----------------------------------------------------------------------------

void Input::SetVirtualButton(std::string_view name, bool held) {
  int i = ButtonIndexOf(name);
  // Queued, not applied: UI code may run in the middle of a frame, and a press marked there would
  // be missed by whatever had already asked. From the next BeginFrame it is seen for a whole
  // frame.
  if (i >= 0) S().pendingVirtualButtons.emplace_back(i, held);
}
void Input::SetVirtualAxis(std::string_view name, float value) {
  int i = AxisIndexOf(name);
  if (i >= 0) S().pendingVirtualAxes.emplace_back(i, value);
}
void Input::InjectButton(std::string_view name, bool held) {
  EnsureInit();
  int i = ButtonIndexOf(name);
  if (i < 0) return;
  // A source of its own, so releasing it leaves a key or controller button in force.
  S().buttons[i].scriptHeld = held;
  RefreshButtons();
}
void Input::InjectAxis(std::string_view name, float value) {
  int i = AxisIndexOf(name);
  // Stays until it is set again; BeginFrame does not return it to 0.
  if (i >= 0) S().scriptAxes[i] = value;
}
void Input::InjectKey(int scancode, bool down) {
  EnsureInit();
  KeyEvent(scancode, down, false);
}
bool Input::InjectKeyByName(std::string_view keyName, bool down) {
  int k = KeyFromName(keyName);
  if (k <= 0) return false;
  InjectKey(k, down);
  return true;
}
// The movement follows from the last known position: from (100, 50) to (110, 50) it is (10, 0).
void Input::InjectMouseMove(Vec2 position) { MouseMove(position, position - S().mousePos); }
void Input::InjectMouseButton(int button, bool down, Vec2 position) {
  EnsureInit();
  MouseButtonEvent(button, down, position);
}
void Input::InjectScroll(Vec2 notches) {
  S().scroll += notches;
}
void Input::InjectTouch(int fingerId, TouchPhase phase, Vec2 position) {
  if (phase == TouchPhase::Began) std::erase_if(S().touches, [](const TouchRec& t) { return t.fromMouse; });
  // The offset keeps script finger 0 apart from an SDL finger with id 0, while callers still see
  // the id as given.
  TouchEvent(kScriptTouchBase + fingerId, fingerId, phase, position, false);
}
void Input::InjectText(std::string_view utf8) {
  TextEvent e;
  e.kind = TextEvent::Commit;
  e.text = std::string(utf8);
  S().textEvents.push_back(std::move(e));
}
void Input::InjectComposition(std::string_view utf8, int cursor) {
  TextEvent e;
  e.kind = TextEvent::Composition;
  e.text = std::string(utf8);
  e.cursor = cursor;
  S().textEvents.push_back(std::move(e));
}
void Input::InjectControllerButton(int controller, int button, bool down) {
  EnsureInit();
  PadButton(controller, button, down);
}
void Input::InjectControllerAxis(int controller, int axis, float value) {
  EnsureInit();
  PadAxis(controller, axis, value);
}

// --- bindings ------------------------------------------------------------------------

bool Input::BindKey(std::string_view button, std::string_view keyName) {
  EnsureInit();
  int i = ButtonIndexOf(button);
  if (i < 0) return false;
  // MouseButtonFromName also accepts a bare "left" or "right", but those are arrow keys as well.
  // Only names that start with "mouse" are bound to the mouse here.
  if (int m = MouseButtonFromName(keyName); m >= 0 && Lower(keyName).rfind("mouse", 0) == 0) {
    S().buttons[i].mouseButtons.push_back(m);
    return true;
  }
  int k = KeyFromName(keyName);
  if (k <= 0) return false;
  S().buttons[i].keys.push_back(k);
  // The key may be held at this moment, in which case the button is pressed at once.
  RefreshButtons();
  return true;
}
void Input::ClearBindings(std::string_view button) {
  EnsureInit();
  int i = ButtonIndexOf(button);
  if (i < 0) return;
  // Only keys and mouse buttons are removed; the controller bindings remain.
  S().buttons[i].keys.clear();
  S().buttons[i].mouseButtons.clear();
  RefreshButtons();
}
std::vector<std::string> Input::Bindings(std::string_view button) {
  EnsureInit();
  std::vector<std::string> out;
  int i = ButtonIndexOf(button);
  if (i < 0) return out;
  for (int k : S().buttons[i].keys) out.emplace_back(SDL_GetScancodeName(static_cast<SDL_Scancode>(k)));
  // Indexed by the button number, so the order has to follow that of the mouse arrays.
  static const char* const mouseNames[] = {"Mouse Left", "Mouse Right", "Mouse Middle", "Mouse 4", "Mouse 5"};
  for (int m : S().buttons[i].mouseButtons) out.emplace_back(mouseNames[m]);
  return out;
}

// --- UI --------------------------------------------------------------------------

const std::vector<PointerEvent>& Input::pointerEvents() { return S().pointerEvents; }
// Holds the events since the last BeginFrame, which empties the list; a caller that keeps them
// longer needs a copy.
const std::vector<TextEvent>& Input::textEvents() { return S().textEvents; }
void Input::SetKeyboardCaptured(bool c) { S().keyboardCaptured = c; }

bool Input::menuNavigation() { return S().menuNav; }
void Input::SetMenuNavigation(bool on) {
  State& s = S();
  // Without this, switching off twice would send a second Cancel.
  if (s.menuNav == on) return;
  s.menuNav = on;
  s.navHeldDir = NavDirection();  // a direction already held does not move the selection at once
  // The same pause as kFirstRepeat in UpdateNavDirection; the two should change together.
  s.navRepeatFrame = s.frame + 24;
  if (!on) s.navCommands.push_back(NavCommand::Cancel);  // the menus let go of their selection
  RefreshButtons();  // controller buttons held now count (or stop counting) for the controls
}
const std::vector<Input::NavCommand>& Input::navigationCommands() { return S().navCommands; }
bool Input::keyboardCaptured() { return S().keyboardCaptured; }
void Input::SetPointerOverUiQuery(std::function<bool(Vec2)> q) { S().overUi = std::move(q); }

// --- cursor --------------------------------------------------------------------------

bool Input::cursorVisible() { return S().cursorVisible; }
void Input::SetCursorVisible(bool visible) {
  // Stored even when SDL video is not running, so the mouse look rules work without a window.
  S().cursorVisible = visible;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    // Relative mode keeps reporting movement when the hidden cursor would have met the edge of the
    // screen.
    SDL_SetRelativeMouseMode(visible ? SDL_FALSE : SDL_TRUE);
  }
}
void Input::SetMouseLookNeedsCapture(bool on) { S().mouseLookNeedsCapture = on; }
bool Input::mouseLookNeedsCapture() { return S().mouseLookNeedsCapture; }
bool Input::quitRequested() { return S().quit; }
void Input::RequestQuit() { S().quit = true; }

// --- controllers -----------------------------------------------------------------------

int Input::OpenControllers(const std::string& mappingFile) {
  EnsureInit();
  // Started only if needed. A failure is no error for the game, which goes on without controllers.
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Log::Warning(std::string("game controllers unavailable: ") + SDL_GetError());
    return 0;
  }
  if (!mappingFile.empty()) {
    // A file that cannot be opened is passed over silently; one that opens but cannot be read as
    // mappings gives a warning. The 1 below makes SDL close the file.
    if (SDL_RWops* rw = SDL_RWFromFile(mappingFile.c_str(), "rb")) {
      int n = SDL_GameControllerAddMappingsFromRW(rw, 1);
      if (n < 0) Log::Warning("bad controller mapping file " + mappingFile + ": " + SDL_GetError());
    }
  }
  int opened = 0;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // Devices without a mapping are skipped here, which is why the mapping file is loaded before
    // this loop.
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* gc = SDL_GameControllerOpen(i);
    if (!gc) continue;
    int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    if (S().pads.count(id) && S().pads[id].handle) {
      SDL_GameControllerClose(gc);
      continue;
    }
    Pad(id).handle = gc;
    ++opened;
  }
  // Counts the newly opened ones only, so a second call with the same devices returns 0;
  // controllerCount gives the total.
  return opened;
}

void Input::CloseControllers() {
  for (auto& [id, p] : S().pads)
    if (p.handle) SDL_GameControllerClose(p.handle);
  S().pads.clear();
}

int Input::controllerCount() {
  int n = 0;
  // Entries made by injected events have no handle and are not counted.
  for (auto& [id, p] : S().pads)
    if (p.handle) ++n;
  return n;
}

// --- script --------------------------------------------------------------------------

void Input::SetScript(std::shared_ptr<ScriptedInput> script) { S().script = std::move(script); }
// Null when no script is set. The input state shares ownership, so the pointer should not be kept
// past SetScript or Reset.
ScriptedInput* Input::script() { return S().script.get(); }

}  // namespace bw
