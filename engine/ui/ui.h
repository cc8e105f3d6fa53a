// The UI: widgets are components on GameObjects, kept in the scene like the rest
// of the game. The model works without any renderer: layout, hit testing and
// event dispatch run headless; ui_draw.h draws it with Dear ImGui.
//
// Screen coordinates are pixels from the bottom-left corner (bw::Display's screen
// size). A Canvas lays out its children in canvas units (the reference resolution
// scaled to the screen); every widget has a RectTransform beside its Transform.
//
// Draw order: canvases by sortingOrder (then creation), inside a canvas the
// hierarchy depth first, later siblings on top. Pointer events go to the topmost
// raycast target under the pointer, then up the hierarchy to the first object
// that handles them (a Button, Slider, Toggle, InputField, ScrollRect or any
// component implementing PointerHandler).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

class Runtime;
class RectTransform;
class Canvas;

// An axis-aligned rectangle (min = bottom-left).
struct UiRect {
  Vec2 min{0.0f}, max{0.0f};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  UiRect Intersect(const UiRect& o) const;
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

// Callbacks with run-time listeners. Copies (Instantiate) start without listeners.
template <class... A>
class UiEvent {
 public:
  using Fn = std::function<void(A...)>;
  UiEvent() = default;
  UiEvent(const UiEvent&) {}
  UiEvent& operator=(const UiEvent&) { return *this; }
  int AddListener(Fn f) {
    listeners_.emplace_back(next_, std::move(f));
    return next_++;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(A... a) {
    auto copy = listeners_;  // listeners may add or remove listeners
    for (auto& l : copy) l.second(a...);
  }

 private:
  std::vector<std::pair<int, Fn>> listeners_;
  int next_ = 1;
};

// --- canvas and layout --------------------------------------------------------------

enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

// The root of a screen-space overlay UI.
class Canvas : public Component {
 public:
  BW_COMPONENT(Canvas)
  void OnEnable() override;
  void OnDisable() override;
  int sortingOrder = 0;
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1280.0f, 720.0f};
  // 0 = scale with the width, 1 = with the height, between: a blend (in log space).
  float matchWidthOrHeight = 0.0f;
  float constantScaleFactor = 1.0f;  // for ConstantPixelSize

  // Pixels per canvas unit for a screen of this size.
  float ScaleFactor(Vec2 screen) const;
  float scaleFactor() const;  // for the current screen
  void Reflect(Reflector& r) override;
};

// Position and size of a widget relative to its parent's rectangle.
class RectTransform : public Component {
 public:
  BW_COMPONENT(RectTransform)
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f, 0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // Fill the parent: anchors 0..1, no size delta, centred.
  void Stretch();
  // Anchor at one point of the parent (anchors = pivot = `where`), at `position` with `size`.
  void Place(Vec2 where, Vec2 position, Vec2 size);

  // The rectangle in canvas units relative to the pivot (min = -size * pivot).
  UiRect rect() const;
  // The rectangle on screen in pixels (after canvas scaling and local scales).
  UiRect ScreenRect() const;
  UiRect ScreenRect(Vec2 screen) const;
  // A screen point in this widget's local coordinates (canvas units from the pivot).
  bool ScreenPointToLocalPoint(Vec2 screenPoint, Vec2& local) const;
  // The root canvas this widget is under, or null.
  Canvas* rootCanvas() const;
  void Reflect(Reflector& r) override;
};

// --- graphics ----------------------------------------------------------------------

// Something drawn: an image or a text. Only graphics receive pointer hits.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
};

enum class ImageType { Simple = 0, Filled = 1 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };

class Image : public Graphic {
 public:
  BW_COMPONENT(Image)
  // Sprite name (a picture under content/UI/, e.g. "Stick" for content/UI/Stick.png); empty = a plain rectangle.
  std::string sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.0f;  // 0..1 of a Filled image shown
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
  void Reflect(Reflector& r) override;
};

// A panel: an image that covers an area, translucent white by default.
class Panel : public Image {
 public:
  BW_COMPONENT(Panel)
  Panel() { color = {1, 1, 1, 100.0f / 255.0f}; }
};

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class Text : public Graphic {
 public:
  BW_COMPONENT(Text)
  Text() {
    color = {0.196f, 0.196f, 0.196f, 1};
    raycastTarget = false;  // labels never block the pointer
  }
  std::string text;  // UTF-8; "\n" breaks lines
  int fontSize = 14;  // pixels at the reference resolution (canvas units)
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  float lineSpacing = 1.0f;
  // Shrink (or grow) the font between the two sizes so the text fits its rectangle.
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  void Reflect(Reflector& r) override;
};

// Fades or blocks a whole subtree.
class CanvasGroup : public Component {
 public:
  BW_COMPONENT(CanvasGroup)
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  void Reflect(Reflector& r) override;
};

// Clips its children to its rectangle (drawing and hits).
class RectMask2D : public Component {
 public:
  BW_COMPONENT(RectMask2D)
};

// --- pointer events ----------------------------------------------------------------

struct PointerEventData {
  int pointerId = 0;  // Input::kMousePointer or a touch's fingerId
  Vec2 position{0.0f};
  Vec2 delta{0.0f};  // since the previous event of this pointer
  Vec2 pressPosition{0.0f};
  Vec2 scrollDelta{0.0f};
  bool dragging = false;
  GameObject* pointerPress = nullptr;  // the object that took the press
  GameObject* hovered = nullptr;       // the raycast hit under the pointer
};

// Implement in a component (besides bw::Component) to receive pointer events.
class PointerHandler {
 public:
  enum Events : unsigned { kPress = 1, kDrag = 2, kHover = 4, kScroll = 8 };
  virtual ~PointerHandler() = default;
  // Which groups of events this handler takes: kPress = down/up/click, kDrag = begin/drag/end.
  virtual unsigned pointerEventMask() const { return kPress; }
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  virtual void OnPointerClick(const PointerEventData&) {}
  virtual void OnPointerEnter(const PointerEventData&) {}
  virtual void OnPointerExit(const PointerEventData&) {}
  virtual void OnBeginDrag(const PointerEventData&) {}
  virtual void OnDrag(const PointerEventData&) {}
  virtual void OnEndDrag(const PointerEventData&) {}
  virtual void OnScroll(const PointerEventData&) {}
};

// --- interactive widgets -----------------------------------------------------------

struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
};

enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Disabled = 3 };

// Base of the interactive widgets: interactable flag, colour transition, pointer callbacks.
class Selectable : public Component, public PointerHandler {
 public:
  bool interactable = true;
  ColorBlock colors;
  // The object whose graphic is tinted; empty = this object.
  Ref<GameObject> targetGraphic;
  UiEvent<> onPointerDown, onPointerUp;
  // Operations invoked by name on `messageTarget` (empty = this object) for scene-bound handlers.
  Ref<GameObject> messageTarget;
  std::string pointerDownMessage, pointerUpMessage;

  // Interactable, and no CanvasGroup above forbids it.
  bool IsInteractable() const;
  SelectionState currentState() const;
  Color TintColor() const;
  bool isPointerDown() const { return pressCount_ > 0; }

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;
  void OnPointerEnter(const PointerEventData& e) override;
  void OnPointerExit(const PointerEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  void ReflectSelectable(Reflector& r);
  void Send(const std::string& op, const MessageArg& arg = {});
  int pressCount_ = 0;
  int hoverCount_ = 0;
};

class Button : public Selectable {
 public:
  BW_COMPONENT(Button)
  UiEvent<> onClick;
  std::string onClickMessage;  // invoked by name on messageTarget when clicked
  // Clicks the button as the pointer would (only when interactable and active).
  bool Press();
  void OnPointerClick(const PointerEventData& e) override;
  void Reflect(Reflector& r) override;
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable {
 public:
  BW_COMPONENT(Slider)
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  // Optional parts moved with the value: the fill's anchorMax (or anchorMin when reversed)
  // follows the value; the handle's anchors sit at the value.
  Ref<GameObject> fillRect, handleRect;
  UiEvent<float> onValueChanged;
  std::string onValueChangedMessage;  // invoked by name with the value

  float value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  unsigned pointerEventMask() const override { return kPress | kDrag | kHover; }
  void OnPointerDown(const PointerEventData& e) override;
  void OnDrag(const PointerEventData& e) override;
  void Awake() override { UpdateVisuals(); }
  void Reflect(Reflector& r) override;
  void UpdateVisuals();

 private:
  void Set(float v, bool notify);
  void SetFromPointer(Vec2 screen);
  float value_ = 0;
};

class ToggleGroup;

class Toggle : public Selectable {
 public:
  BW_COMPONENT(Toggle)
  // The check mark: its graphic is shown while on.
  Ref<GameObject> graphic;
  Ref<ToggleGroup> group;
  UiEvent<bool> onValueChanged;
  std::string onValueChangedMessage;  // invoked by name with the new state

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick(const PointerEventData& e) override;
  void OnEnable() override;
  void OnDestroy() override;
  void Reflect(Reflector& r) override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void UpdateGraphic();
  bool isOn_ = true;
};

// At most one toggle of the group is on (none only with allowSwitchOff).
class ToggleGroup : public Component {
 public:
  BW_COMPONENT(ToggleGroup)
  bool allowSwitchOff = false;
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;  // those that are on
  void SetAllTogglesOff();
  void Reflect(Reflector& r) override;

 private:
  friend class Toggle;
  void Register(Toggle* t);
  void Unregister(Toggle* t);
  void NotifyToggleOn(Toggle* t);
  std::vector<Ref<Toggle>> toggles_;
};

enum class InputContentType { Standard = 0, IntegerNumber = 1, DecimalNumber = 2, Alphanumeric = 3, Password = 4 };
enum class InputLineType { SingleLine = 0, MultiLineNewline = 1 };

// A text field. Typed and input-method text arrives through Input::textEvents().
class InputField : public Selectable {
 public:
  BW_COMPONENT(InputField)
  std::string text;         // UTF-8
  std::string placeholder;  // shown while empty and not composing
  int characterLimit = 0;   // in characters (not bytes); 0 = no limit
  InputContentType contentType = InputContentType::Standard;
  InputLineType lineType = InputLineType::SingleLine;
  // Looks when the field draws its own text (no textComponent).
  int fontSize = 24;
  Color textColor{0.196f, 0.196f, 0.196f, 1};
  Color placeholderColor{0.196f, 0.196f, 0.196f, 0.5f};
  // Optional Text widgets kept in step with the field (their text is written).
  Ref<GameObject> textComponent, placeholderComponent;
  UiEvent<const std::string&> onValueChanged, onEndEdit;
  std::string onEndEditMessage;  // invoked by name with the text

  bool isFocused() const;
  void ActivateInputField();
  void DeactivateInputField();
  // Caret and selection anchor in characters (the anchor equals the caret: no selections).
  int caretPosition() const { return caret_; }
  int selectionAnchorPosition() const { return caret_; }
  void SetCaretPosition(int p);
  // The input method's text not yet committed (shown at the caret).
  const std::string& compositionString() const { return composition_; }
  // What is shown: the text (or bullets for passwords) with the composition at the caret.
  std::string DisplayText() const;
  // Applies one text event (the UI system calls this for the focused field).
  void ProcessTextEvent(int kind, const std::string& text, int key);
  // Sets the text as the game would (limited to characterLimit), without notifications.
  void SetTextWithoutNotify(std::string t);

  void OnPointerClick(const PointerEventData& e) override;
  void OnDisable() override;
  void LateUpdate() override;
  void Reflect(Reflector& r) override;

 private:
  void Insert(std::string_view s);
  bool Accepts(char32_t c) const;
  void SyncComponents();
  int caret_ = 0;
  std::string composition_;
  std::string original_;  // restored by Escape
};

enum class ScrollMovement { Unrestricted = 0, Clamped = 1 };

// A scrolling list: `content` (a direct child of `viewport`) moves inside the viewport.
class ScrollRect : public Component, public PointerHandler {
 public:
  BW_COMPONENT(ScrollRect)
  Ref<GameObject> content;
  Ref<GameObject> viewport;  // empty = this object
  bool horizontal = false, vertical = true;
  ScrollMovement movementType = ScrollMovement::Clamped;
  float scrollSensitivity = 30.0f;  // canvas units per wheel notch
  UiEvent<Vec2> onValueChanged;

  // 1 = at the top, 0 = at the bottom (content taller than the viewport).
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float t);
  // Moves the content by a delta in canvas units (then clamps).
  void ScrollBy(Vec2 delta);

  unsigned pointerEventMask() const override { return kDrag | kScroll; }
  void OnDrag(const PointerEventData& e) override;
  void OnScroll(const PointerEventData& e) override;
  void Awake() override;
  void Reflect(Reflector& r) override;

 private:
  bool Extents(UiRect& view, UiRect& cont) const;
  void Clamp();
};

// Stacks the active children top-down (for lists); optionally sizes itself to them.
class VerticalLayoutGroup : public Component {
 public:
  BW_COMPONENT(VerticalLayoutGroup)
  void OnEnable() override;
  void OnDisable() override;
  float spacing = 0;
  float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  bool childControlWidth = true;  // children span the width (less padding)
  bool fitHeight = true;          // own height := the children's total
  void Apply();
  void Reflect(Reflector& r) override;
};

// --- text labels in the world -----------------------------------------------------------

enum class LabelSizeMode { WorldUnits = 0, ConstantPixels = 1 };

// A camera-facing text above an object: name plates, speech lines, floating numbers.
class Label3D : public Component {
 public:
  BW_COMPONENT(Label3D)
  void OnEnable() override;
  void OnDisable() override;
  std::string text;
  Color color{1, 1, 1, 1};
  Vec3 offset{0.0f, 2.0f, 0.0f};  // from the object's position, in world units
  LabelSizeMode sizeMode = LabelSizeMode::WorldUnits;
  float size = 0.25f;  // text height: world units, or pixels with ConstantPixels
  bool plate = true;   // draw a background plate
  Color plateColor{0, 0, 0, 0.5f};
  float maxDistance = 0;  // hidden farther than this from the camera; 0 = no limit
  float maxPixels = 0;    // WorldUnits: never taller on screen than this (a name plate next to the camera); 0 = no limit
  bool hideBehindWalls = true;  // left out when the label occlusion test says a wall hides it
  Vec3 worldPosition() const;
  void Reflect(Reflector& r) override;
};

// Where a label lands on the screen this frame.
struct LabelPlacement {
  Label3D* label = nullptr;
  Vec2 screen{0.0f};  // bottom-left origin pixels; the text's centre
  float depth = 0;    // distance in front of the camera
  float pixelHeight = 0;
};
// Labels in front of the main camera, far to near (draw order). Empty without a camera.
std::vector<LabelPlacement> PlaceLabels(Runtime& rt);
// Whether something solid stands between the eye and a label's point (for example a line cast
// against the scene's walls); labels it hides are left out. Empty (the default) hides none.
void SetLabelOcclusionTest(std::function<bool(const Vec3& eye, const Vec3& point)> test);

// --- the UI as a whole ------------------------------------------------------------------

// One drawable or hit-testable element in draw order.
struct UiElement {
  Graphic* graphic = nullptr;          // an Image or Text; null for a self-drawn InputField
  InputField* inputField = nullptr;    // set for a field's own text
  RectTransform* rect = nullptr;
  UiRect screenRect;
  UiRect clip;                         // screen clip from RectMask2D parents
  float alpha = 1;                     // CanvasGroup alpha product
  Color tint{1, 1, 1, 1};              // a Selectable's transition colour
  bool blocksRaycasts = true;
  Canvas* canvas = nullptr;
};

enum class UiNavCommand { Up, Down, Left, Right, Submit, Cancel };

class UI {
 public:
  // Applies layout groups, then lists the visible elements in draw order.
  static std::vector<UiElement> Collect(Runtime& rt);
  static std::vector<UiElement> Collect(Runtime& rt, Vec2 screen);
  // The topmost raycast target under a screen point (object of its graphic), or null.
  static GameObject* Raycast(Runtime& rt, Vec2 screenPoint);
  // True when the point lies on an interactive widget (what Input asks before an attack click).
  static bool IsPointerOverInteractive(Runtime& rt, Vec2 screenPoint);
  // The focused text field, or null.
  static InputField* focusedField();
  static void SetFocus(InputField* f);
  // Runs the pointer and text events of this frame (the UI system does this each frame).
  static void Dispatch(Runtime& rt);

  // --- navigation without a pointer (game controllers) --------------------------------
  // One widget can be selected; the selection moves between the widgets a click at their
  // centre would reach (so not those under a dialog), and those of a scroll list in view.
  static Selectable* selected();
  static void SetSelected(Selectable* s);
  // The widgets the selection can move to, in draw order (bottom first).
  static std::vector<Selectable*> Navigable(Runtime& rt);
  // Up/Down/Left/Right move the selection to the nearest widget that way (with nothing
  // selected: the top-left widget of the topmost canvas that has any); Left/Right change a selected horizontal slider
  // (Up/Down a vertical one) by a tenth of its range, or by 1 for whole numbers. Submit
  // clicks the selected widget as the pointer would; Cancel clears the selection.
  // Returns whether the command did something.
  static bool Navigate(Runtime& rt, UiNavCommand cmd);
};

// The UI's frame work: layout and pointer/text dispatch after Update.
void InstallUI(Runtime& rt);
void RegisterUIComponents();

// UTF-8 helpers.
size_t Utf8Length(std::string_view s);
size_t Utf8Offset(std::string_view s, size_t chars);  // byte offset of the n-th character
std::u32string Utf8Decode(std::string_view s);
std::string Utf8Encode(std::u32string_view s);

}  // namespace bw
