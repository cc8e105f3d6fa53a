// Player input: keyboard, mouse, game controllers and touch, mapped onto the
// named controls the game reads ("A", "B", "X", "Y", "L1", "L2", "R1", "R2",
// "Back"; axes "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel").
//
// Frame semantics: the main loop calls Input::BeginFrame() once per game frame,
// then feeds the window's events with HandleEvent(), then runs the frame. Held
// states persist; "down" and "up" (pressed / released this frame) are cleared by
// the next BeginFrame. A press and a release within one frame count as both.
//
// Screen positions (mouse, touches, pointer events) are pixels from the
// bottom-left corner of the screen, like bw::Camera's screen points.
//
// The default bindings are written down in docs/controls.md.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace bw {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vec2 position{0.0f};
  Vec2 deltaPosition{0.0f};  // movement since the last frame
  TouchPhase phase = TouchPhase::Began;
};

// Pointer events of this frame, in arrival order, for the UI's event dispatch.
// The mouse's left button is pointer kMousePointer; touches use their fingerId.
enum class PointerEventType { Down, Up, Move, Cancel };
struct PointerEvent {
  PointerEventType type = PointerEventType::Down;
  int pointerId = 0;
  Vec2 position{0.0f};
};

// Text-editing events of this frame for a focused text field.
enum class TextKey { None, Backspace, Delete, Left, Right, Home, End, Return, Escape };
struct TextEvent {
  enum Kind { Commit, Composition, Key } kind = Commit;
  std::string text;  // Commit: committed UTF-8 text; Composition: the input method's unfinished text
  int cursor = 0;    // Composition: cursor inside the composition (characters)
  TextKey key = TextKey::None;
};

class ScriptedInput;

class Input {
 public:
  static constexpr int kMousePointer = -1;
  enum MouseButton { kLeft = 0, kRight = 1, kMiddle = 2 };

  // --- frame ---------------------------------------------------------------
  // Starts a frame: clears this frame's down/up flags and event lists, advances
  // touches, then applies the scripted timeline for the new frame number.
  static void BeginFrame();
  // Feeds one SDL_Event (passed as a pointer to keep SDL out of this header).
  // Returns true when the event was an input event.
  static bool HandleEvent(const void* sdlEvent);
  // The frame number BeginFrame started: the runtime's next frame count when a
  // runtime exists (so it equals Time::frameCount() during that frame), else a
  // count of BeginFrame calls.
  static uint64_t frame();
  // Back to a fresh state: nothing held, default bindings, no script, fallback on.
  static void Reset();

  // --- named controls -----------------------------------------------------------
  static bool GetButton(std::string_view name);      // held
  static bool GetButtonDown(std::string_view name);  // pressed this frame
  static bool GetButtonUp(std::string_view name);    // released this frame
  // Axis value in -1..1 ("Mouse X/Y" and "Mouse ScrollWheel" are per-frame deltas, not clamped).
  // Unknown names read 0.
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name) { return GetAxis(name); }
  // The back key (Escape, Android back, controller Back) went down this frame.
  static bool GetBackKeyDown() { return GetButtonDown("Back"); }
  static bool IsButtonName(std::string_view name);
  static bool IsAxisName(std::string_view name);
  // Where the value GetAxis gives for a stick axis ("Horizontal", "Vertical") comes from: the
  // strongest source this frame. Keys and the d-pad are digital (an axis is exactly 0 or 1);
  // sticks, scripts and on-screen joysticks are analogue. None when the axis reads 0.
  enum class AxisSource { None = 0, Keyboard = 1, DPad = 2, Stick = 3, Script = 4, Virtual = 5 };
  static AxisSource GetAxisSource(std::string_view name);
  static bool AxisIsDigital(std::string_view name) {
    AxisSource s = GetAxisSource(name);
    return s == AxisSource::Keyboard || s == AxisSource::DPad;
  }

  // --- raw keys, by name ("space", "left shift", "w", "escape", "return") -----------
  static bool GetKey(std::string_view keyName);
  static bool GetKeyDown(std::string_view keyName);
  static bool GetKeyUp(std::string_view keyName);
  static bool anyKey();
  static bool anyKeyDown();
  // Scancode for a key name, -1 when unknown.
  static int KeyFromName(std::string_view keyName);

  // --- mouse -------------------------------------------------------------------
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vec2 mousePosition();
  static Vec2 mouseDelta();        // pixels moved this frame (y up)
  static Vec2 mouseScrollDelta();  // wheel notches this frame (y up = away from the user)
  // A mouse button went down this frame on no interactive UI widget (see SetPointerOverUiQuery).
  static bool GetMouseButtonDownOutsideUi(int button);

  // --- touch ---------------------------------------------------------------------
  static int touchCount();
  // Touch i in order of arrival; an index out of range gives a default touch with phase Canceled.
  static Touch GetTouch(int i);
  // With no real touches on the screen, the left mouse button stands in for touch 0.
  static void SetSimulateTouchWithMouse(bool on);
  static bool simulateTouchWithMouse();

  // --- on-screen controls, scripts and tests ------------------------------------------
  // Hold or release a named button / set an axis from the on-screen controls.
  // Takes effect at the next BeginFrame (a press and release before it count as both).
  static void SetVirtualButton(std::string_view name, bool held);
  static void SetVirtualAxis(std::string_view name, float value);
  // Direct sources (used by the scripted timeline and tests); they act at once.
  static void InjectButton(std::string_view name, bool held);  // the script's own source
  static void InjectAxis(std::string_view name, float value);
  static void InjectKey(int scancode, bool down);
  static bool InjectKeyByName(std::string_view keyName, bool down);
  static void InjectMouseMove(Vec2 position);
  static void InjectMouseButton(int button, bool down, Vec2 position);
  static void InjectScroll(Vec2 notches);
  static void InjectTouch(int fingerId, TouchPhase phase, Vec2 position);
  static void InjectText(std::string_view utf8);
  static void InjectComposition(std::string_view utf8, int cursor);
  // SDL_GameControllerButton / SDL_GameControllerAxis values; axis value in -1..1 (triggers 0..1).
  static void InjectControllerButton(int controller, int button, bool down);
  static void InjectControllerAxis(int controller, int axis, float value);

  // --- bindings ----------------------------------------------------------------
  // Add a key (by name) or a mouse button ("mouse left", "mouse right", "mouse middle") to a button.
  static bool BindKey(std::string_view button, std::string_view keyName);
  static void ClearBindings(std::string_view button);
  // Key names bound to a button, for the controls screen.
  static std::vector<std::string> Bindings(std::string_view button);

  // --- for the UI ------------------------------------------------------------------
  static const std::vector<PointerEvent>& pointerEvents();
  static const std::vector<TextEvent>& textEvents();
  // While a text field has the focus, key presses go to it and not to the controls.
  static void SetKeyboardCaptured(bool captured);
  static bool keyboardCaptured();
  // Asked on a left mouse press: true when the press lands on an interactive UI
  // widget; such a press is then not given to the bound controls ("X").
  static void SetPointerOverUiQuery(std::function<bool(Vec2)> query);

  // --- cursor and quitting (read by the window) ---------------------------------------
  // A hidden cursor is captured: the window keeps it (SDL's relative mouse mode) and the
  // mouse only turns the view. A visible cursor is free for the UI.
  static bool cursorVisible();
  static void SetCursorVisible(bool visible);
  // When on, mouse movement reaches "Mouse X" / "Mouse Y" only while the cursor is captured
  // (hidden), so that moving a free cursor over a menu does not turn the camera. The sticks
  // and scripted axes always count. Off by default.
  static void SetMouseLookNeedsCapture(bool on);
  static bool mouseLookNeedsCapture();
  static bool quitRequested();
  static void RequestQuit();

  // --- menus with a controller ---------------------------------------------------------
  // A controller's Start button switches menu navigation on and off. While it is on, the
  // controllers drive the menus instead of the named controls: the d-pad and the left stick
  // give Up/Down/Left/Right (repeating while held), "A" (south) gives Submit, "B" (east)
  // Cancel, and Start switches it off again. The UI spends these commands each frame.
  enum class NavCommand { Up, Down, Left, Right, Submit, Cancel };
  static bool menuNavigation();
  static void SetMenuNavigation(bool on);
  // This frame's commands, in order.
  static const std::vector<NavCommand>& navigationCommands();

  // --- controllers ---------------------------------------------------------------
  // Initialises SDL's game-controller subsystem, loads extra mappings from
  // `mappingFile` when given and present, and opens the attached controllers.
  // Later attachments are opened by HandleEvent. Returns the number opened.
  static int OpenControllers(const std::string& mappingFile = {});
  static void CloseControllers();
  static int controllerCount();

  // --- scripted timeline ---------------------------------------------------------
  static void SetScript(std::shared_ptr<ScriptedInput> script);
  static ScriptedInput* script();
};

}  // namespace bw
