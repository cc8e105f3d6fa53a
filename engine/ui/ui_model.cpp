// Layout and the widgets' own behaviour. No renderer here.
#include <algorithm>
#include <cmath>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace bw {

// Turns a hierarchy of canvases and RectTransforms into rectangles in canvas units, each with a
// scale and offset to screen pixels, and runs the behaviour of the widgets placed in it. Solve
// climbs to the root canvas and applies SolveChild on the way back down; slider values and scroll
// limits are worked out from its results afresh on each call. Widgets react to pointer and text
// events, update their state and visuals first, then report through a callback, followed where one
// exists by a named message sent with Selectable::Send. Text is stored as UTF-8, while carets and
// character limits count code points. Keyboard focus is shared through UI, so a field makes the
// previous one end its edit before taking over.
UiRect UiRect::Intersect(const UiRect& o) const {
  UiRect r{glm::max(min, o.min), glm::min(max, o.max)};
  // Rectangles that do not overlap give an empty one instead of a negative size: x ranges 0..10
  // and 20..30 give min 20 and max 10, and max is raised to 20.
  r.max = glm::max(r.max, r.min);
  return r;
}

// --- UTF-8 --------------------------------------------------------------------------

std::u32string Utf8Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    int n = 0;
    // The lead byte gives the sequence length n and the top bits of the code point. A byte that
    // cannot start a sequence becomes U+FFFD and decoding goes on at the next byte.
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // A sequence cut off by the end of the string yields a single U+FFFD and ends the decoding, so
    // the loop below never reads past the end.
    if (i + n > s.size()) { out.push_back(0xFFFD); break; }
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) { ok = false; break; }
      // Each continuation byte adds six bits: E3 81 82 starts at 0x3, becomes 0xC1, then 0x3042.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is decoded on its own: E3
    // 41 gives U+FFFD and then 'A'.
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The reverse of Utf8Decode: the size of the code point picks one to four bytes, and the bits are
// split into groups of six from the low end. 0x3042 becomes E3 81 82.
std::string Utf8Encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Counts every byte that is not a continuation byte (binary 10xxxxxx), which for well-formed text
// equals the number of code points Utf8Decode returns.
size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Finds the byte where code point number chars starts. In "aあb" index 2 gives byte 4, because the
// middle character takes three bytes. An index at or past the end gives s.size(), so the result
// can always be used to cut the string.
size_t Utf8Offset(std::string_view s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == chars) return i;
      ++n;
    }
  }
  return s.size();
}

// --- layout ---------------------------------------------------------------------------

namespace uidetail {

Vec2 ScreenSize() {
  return Vec2(static_cast<float>(Display::screenWidth()), static_cast<float>(Display::screenHeight()));
}

// A canvas nested below another canvas is not a root; Solve then lays it out like any other child,
// without a scale factor of its own.
bool IsRootCanvas(const GameObject* go) {
  if (!go->GetComponent<Canvas>()) return false;
  for (const Transform* t = go->transform().parent(); t; t = t->parent())
    if (t->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

// The root rectangle is the screen measured in canvas units: 1920x1080 at factor 2 gives 960x540,
// and the frame multiplies by 2 to get back to pixels. A null object, or one without a canvas,
// gets factor 1.
Solved SolveRoot(const GameObject* go, Vec2 screen) {
  Solved s;
  float k = 1;
  if (const Canvas* c = go ? go->GetComponent<Canvas>() : nullptr) k = c->ScaleFactor(screen);
  // The screen size is divided by k below, so a zero or negative factor falls back to 1.
  if (k <= 0) k = 1;
  s.rect = {Vec2(0.0f), screen / k};
  s.pivotPoint = s.rect.center();
  s.frame = {Vec2(k), Vec2(0.0f)};
  return s;
}

// Anchors are fractions of the parent's rectangle and sizeDelta is added to the span between them.
// In a parent 0..100 wide, anchors 0 and 1, sizeDelta -20, pivot 0.5 and no offset give a size of
// 80 around 50, so the rectangle is 10..90. Of the object's own transform only the x and y of
// localScale take part.
Solved SolveChild(const GameObject* go, const Solved& parent) {
  const RectTransform* rt = go->GetComponent<RectTransform>();
  if (!rt) return parent;  // a plain object inside the UI passes its parent's rectangle on
  const UiRect& R = parent.rect;
  Vec2 abMin = R.min + rt->anchorMin * R.size();
  Vec2 abMax = R.min + rt->anchorMax * R.size();
  Vec2 size = (abMax - abMin) + rt->sizeDelta;
  // The pivot also interpolates between the two anchors, so with separated anchors
  // anchoredPosition is measured from that point within their span.
  Vec2 pivotPos = abMin + (abMax - abMin) * rt->pivot + rt->anchoredPosition;
  Solved s;
  s.rect.min = pivotPos - size * rt->pivot;
  s.rect.max = s.rect.min + size;
  s.pivotPoint = pivotPos;
  const Vec3& ls = go->transform().localScale();
  Vec2 k(ls.x, ls.y);
  s.frame.s = parent.frame.s * k;
  // The offset keeps the pivot fixed on screen while the scale acts around it. With an unscaled
  // parent, pivot 50 and scale 2, the offset is -50: point 50 stays at 50 and point 60 lands on
  // 70. The rectangle itself stays unscaled; only the frame carries the scale on to the children.
  s.frame.o = parent.frame.s * pivotPos * (Vec2(1.0f) - k) + parent.frame.o;
  return s;
}

// Recurses up to the nearest root and solves each level on the way back. A chain without a canvas
// ends in a plain screen rectangle at factor 1.
Solved Solve(const GameObject* go, Vec2 screen) {
  if (IsRootCanvas(go)) return SolveRoot(go, screen);
  const Transform* p = go->transform().parent();
  Solved base = p ? Solve(p->gameObject(), screen) : SolveRoot(nullptr, screen);
  return SolveChild(go, base);
}

}  // namespace uidetail

using namespace uidetail;

float Canvas::ScaleFactor(Vec2 screen) const {
  if (scaleMode == CanvasScaleMode::ConstantPixelSize) return constantScaleFactor;
  // Sizes of zero or less would break the division and the logarithms below.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  float lw = std::log2(screen.x / referenceResolution.x);
  float lh = std::log2(screen.y / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending the logarithms treats doubling and halving evenly. With reference 800x600, screen
  // 1600x600 and match 0.5, the logs are 1 and 0, the blend is 0.5 and the factor about 1.41.
  return std::pow(2.0f, lw + (lh - lw) * m);
}
float Canvas::scaleFactor() const { return ScaleFactor(ScreenSize()); }

void Canvas::Reflect(Reflector& r) {
  r.Field("sortingOrder", sortingOrder);
  r.Enum("scaleMode", scaleMode);
  r.Field("referenceResolution", referenceResolution);
  r.Field("matchWidthOrHeight", matchWidthOrHeight);
  r.Field("constantScaleFactor", constantScaleFactor);
}

void RectTransform::Stretch() {
  anchorMin = Vec2(0.0f);
  anchorMax = Vec2(1.0f);
  pivot = Vec2(0.5f);
  anchoredPosition = Vec2(0.0f);
  sizeDelta = Vec2(0.0f);
}

// Using one point for both anchors and the pivot pins a corner or centre of the element to the
// same spot of its parent: where (1, 1) with position 0 makes the two max corners meet.
void RectTransform::Place(Vec2 where, Vec2 position, Vec2 size) {
  anchorMin = anchorMax = pivot = where;
  anchoredPosition = position;
  sizeDelta = size;
}

// The result is relative to the pivot, not to the parent: a width of 100 with pivot 0.5 gives
// -50..50.
UiRect RectTransform::rect() const {
  Solved s = Solve(gameObject(), ScreenSize());
  return {s.rect.min - s.pivotPoint, s.rect.max - s.pivotPoint};
}
UiRect RectTransform::ScreenRect() const { return ScreenRect(ScreenSize()); }
UiRect RectTransform::ScreenRect(Vec2 screen) const { return Solve(gameObject(), screen).screen(); }

// Inverts the frame's mapping and then measures from the pivot, the same origin rect() uses. A
// zero scale has no inverse, so it returns false and leaves local unchanged.
bool RectTransform::ScreenPointToLocalPoint(Vec2 p, Vec2& local) const {
  Solved s = Solve(gameObject(), ScreenSize());
  if (s.frame.s.x == 0 || s.frame.s.y == 0) return false;
  local = (p - s.frame.o) / s.frame.s - s.pivotPoint;
  return true;
}

// Each canvas met on the way up replaces the one before, so the outermost wins; null when there is
// none.
Canvas* RectTransform::rootCanvas() const {
  Canvas* found = nullptr;
  for (const Transform* t = &gameObject()->transform(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>()) found = c;
  return found;
}

void RectTransform::Reflect(Reflector& r) {
  r.Field("anchorMin", anchorMin);
  r.Field("anchorMax", anchorMax);
  r.Field("pivot", pivot);
  r.Field("anchoredPosition", anchoredPosition);
  r.Field("sizeDelta", sizeDelta);
}

// --- graphics -------------------------------------------------------------------------

void Image::Reflect(Reflector& r) {
  r.Field("color", color);
  r.Field("raycastTarget", raycastTarget);
  r.Field("sprite", sprite);
  r.Enum("imageType", type);  // "type" names the component in scene data
  r.Enum("fillMethod", fillMethod);
  r.Field("fillAmount", fillAmount);
  r.Field("fillOrigin", fillOrigin);
  r.Field("fillClockwise", fillClockwise);
  r.Field("preserveAspect", preserveAspect);
}

void Text::Reflect(Reflector& r) {
  r.Field("color", color);
  r.Field("raycastTarget", raycastTarget);
  r.Field("text", text);
  r.Field("fontSize", fontSize);
  r.Enum("alignment", alignment);
  r.Enum("horizontalOverflow", horizontalOverflow);
  r.Enum("verticalOverflow", verticalOverflow);
  r.Field("lineSpacing", lineSpacing);
  r.Field("resizeTextForBestFit", resizeTextForBestFit);
  r.Field("resizeTextMinSize", resizeTextMinSize);
  r.Field("resizeTextMaxSize", resizeTextMaxSize);
}

void CanvasGroup::Reflect(Reflector& r) {
  r.Field("alpha", alpha);
  r.Field("interactable", interactable);
  r.Field("blocksRaycasts", blocksRaycasts);
}

// --- selectables ----------------------------------------------------------------------

bool Selectable::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Groups on the object itself count as well as those of every ancestor, and one enabled group
  // that forbids interaction is enough. A disabled group has no say.
  for (const Transform* t = &gameObject()->transform(); t; t = t->parent())
    for (auto* g : t->gameObject()->GetComponents<CanvasGroup>())
      if (g->enabled() && !g->interactable) return false;
  return true;
}

// The order of the tests sets the priority: a widget that is not interactable shows Disabled even
// while held, and a press outranks hover and selection.
SelectionState Selectable::currentState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pressCount_ > 0) return SelectionState::Pressed;
  if (hoverCount_ > 0 || UI::selected() == this) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::TintColor() const {
  Color c = colors.normalColor;
  switch (currentState()) {
    case SelectionState::Highlighted: c = colors.highlightedColor; break;
    case SelectionState::Pressed: c = colors.pressedColor; break;
    case SelectionState::Disabled: c = colors.disabledColor; break;
    default: break;
  }
  float m = colors.colorMultiplier;
  // The multiplier scales alpha too, and each channel is capped at 1: 0.8 times 1.5 would be 1.2
  // and becomes 1.
  return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m), std::min(1.0f, c.a * m)};
}

void Selectable::Send(const std::string& op, const MessageArg& arg) {
  if (op.empty()) return;
  // Without a messageTarget the message goes to the widget's own object.
  GameObject* target = messageTarget ? messageTarget.get() : gameObject();
  if (target) target->SendMessage(op, arg);
}

// Presses are counted instead of flagged, so with two presses held the widget stays Pressed until
// both have ended.
void Selectable::OnPointerDown(const PointerEventData&) {
  if (!IsInteractable()) return;
  ++pressCount_;
  onPointerDown.Invoke();
  Send(pointerDownMessage);
}

// Interactability is not asked here, so a press that began earlier still ends if the widget was
// locked in the meantime. A release without a counted press, such as one arriving after OnDisable
// reset the count, is ignored.
void Selectable::OnPointerUp(const PointerEventData&) {
  if (pressCount_ <= 0) return;
  --pressCount_;
  onPointerUp.Invoke();
  Send(pointerUpMessage);
}

void Selectable::OnPointerEnter(const PointerEventData&) { ++hoverCount_; }
// OnDisable may already have zeroed the count when the exit arrives, so it must not go below 0.
void Selectable::OnPointerExit(const PointerEventData&) { hoverCount_ = std::max(0, hoverCount_ - 1); }
void Selectable::OnEnable() { uidetail::Track(uidetail::Tracked::Selectable, this, true); }
void Selectable::OnDisable() {
  uidetail::Track(uidetail::Tracked::Selectable, this, false);
  // A widget disabled while held or hovered would otherwise come back Pressed or Highlighted, with
  // no matching release or exit to undo it.
  pressCount_ = 0;
  hoverCount_ = 0;
}

void Selectable::ReflectSelectable(Reflector& r) {
  r.Field("interactable", interactable);
  r.Field("normalColor", colors.normalColor);
  r.Field("highlightedColor", colors.highlightedColor);
  r.Field("pressedColor", colors.pressedColor);
  r.Field("disabledColor", colors.disabledColor);
  r.Field("colorMultiplier", colors.colorMultiplier);
  r.Field("targetGraphic", targetGraphic);
  r.Field("messageTarget", messageTarget);
  r.Field("pointerDownMessage", pointerDownMessage);
  r.Field("pointerUpMessage", pointerUpMessage);
}

// The result tells whether the click took effect; OnPointerClick goes through here as well, so
// both ways share the interactability check.
bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  Send(onClickMessage);
  return true;
}
void Button::OnPointerClick(const PointerEventData&) { Press(); }
void Button::Reflect(Reflector& r) {
  ReflectSelectable(r);
  r.Field("onClickMessage", onClickMessage);
}

// --- slider ---------------------------------------------------------------------------

void Slider::Set(float v, bool notify) {
  // The bounds may be given in either order, but std::clamp needs the lower one first.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN passes through std::clamp and never equals value_, so it is replaced before either is
  // reached.
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // Setting the current value refreshes the visuals, since the bounds or the linked objects may
  // have changed, but reports nothing. A listener that writes the same value back therefore causes
  // no loop.
  if (v == value_) {
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) {
    onValueChanged.Invoke(v);
    Send(onValueChangedMessage, MessageArg(v));
  }
}
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
float Slider::normalizedValue() const {
  // Equal bounds would divide by zero. Reversed bounds work: min 10, max 0 and value 2.5 give -7.5
  // / -10 = 0.75.
  if (maxValue == minValue) return 0;
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}
void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * Clamp01(t)); }

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  int axis = vertical ? 1 : 0;
  if (GameObject* f = fillRect.get()) {
    auto* img = f->GetComponent<Image>();
    // A Filled image shows the value through fillAmount and keeps its rectangle; any other fill
    // object is resized by moving its anchors along the slider's axis.
    if (img && img->type == ImageType::Filled) {
      img->fillAmount = t;
    } else if (auto* rt = f->GetComponent<RectTransform>()) {
      if (reversed) {
        // Reversed sliders grow from the far edge: t 0.25 spans the anchors 0.75 to 1.
        rt->anchorMin[axis] = 1 - t;
        rt->anchorMax[axis] = 1;
      } else {
        rt->anchorMin[axis] = 0;
        rt->anchorMax[axis] = t;
      }
    }
  }
  // Both anchors meet at one point, so the handle moves along the axis while sizeDelta alone sets
  // its length there.
  if (GameObject* h = handleRect.get())
    if (auto* rt = h->GetComponent<RectTransform>()) rt->anchorMin[axis] = rt->anchorMax[axis] = reversed ? 1 - t : t;
}

void Slider::SetFromPointer(Vec2 screen) {
  const GameObject* area = gameObject();
  // The handle's anchors are fractions of its parent, so the pointer is measured against that same
  // parent to keep the handle under it. Without a handle the fill's parent is used, and without
  // either the slider itself.
  if (handleRect && handleRect->transform().parent()) area = handleRect->transform().parent()->gameObject();
  else if (fillRect && fillRect->transform().parent()) area = fillRect->transform().parent()->gameObject();
  UiRect r = Solve(area, ScreenSize()).screen();
  bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  float len = vertical ? r.height() : r.width();
  if (len <= 0) return;
  // With an area from x 100 to 300, a pointer at 150 gives 0.25; a RightToLeft slider turns that
  // into 0.75 below.
  float t = vertical ? (screen.y - r.min.y) / len : (screen.x - r.min.x) / len;
  t = Clamp01(t);
  SetNormalizedValue(reversed ? 1 - t : t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
  Selectable::OnPointerDown(e);
  // Asked again because the press callbacks in the base call may have locked the slider.
  if (IsInteractable()) SetFromPointer(e.position);
}
void Slider::OnDrag(const PointerEventData& e) {
  if (IsInteractable()) SetFromPointer(e.position);
}
void Slider::Reflect(Reflector& r) {
  ReflectSelectable(r);
  r.Field("minValue", minValue);
  r.Field("maxValue", maxValue);
  r.Field("wholeNumbers", wholeNumbers);
  r.Enum("direction", direction);
  r.Field("fillRect", fillRect);
  r.Field("handleRect", handleRect);
  r.Field("onValueChangedMessage", onValueChangedMessage);
  // The value goes through a copy so that a changed one passes through Set, which clamps it and
  // moves the visuals. It comes after the bounds, wholeNumbers and the linked objects because Set
  // depends on them.
  float v = value_;
  r.Field("value", v);
  if (v != value_) SetValueWithoutNotify(v);
}

// --- toggle ---------------------------------------------------------------------------

void Toggle::UpdateGraphic() {
  GameObject* g = graphic.get();
  if (!g) return;
  // A Graphic is only enabled or disabled, leaving its object and children active; an object
  // without one is switched as a whole.
  if (auto* gr = g->GetComponent<Graphic>()) {
    gr->SetEnabled(isOn_);
  } else {
    g->SetActive(isOn_);
  }
}

void Toggle::Set(bool on, bool notify) {
  ToggleGroup* g = group.get();
  // The group's rules apply only while both the group and this toggle are active and enabled.
  bool groupLive = g && g->isActiveAndEnabled() && isActiveAndEnabled();
  if (!on && groupLive && !g->allowSwitchOff && isOn_) {
    // The last toggle on in its group stays on.
    bool other = false;
    for (auto& t : g->toggles_)
      if (t && t.get() != this && t->isOn_) other = true;
    if (!other) on = true;
  }
  // A refused switch-off ends here too: on was put back to true, so the graphic is refreshed and
  // no callback runs.
  if (on == isOn_) {
    UpdateGraphic();
    return;
  }
  isOn_ = on;
  UpdateGraphic();
  // The new state is already stored when the group turns the others off, so their callbacks see
  // this toggle on, and they run before its own callback. They run even when notify is false,
  // which silences only this toggle.
  if (on && groupLive) g->NotifyToggleOn(this);
  if (notify) {
    onValueChanged.Invoke(on);
    Send(onValueChangedMessage, MessageArg(on));
  }
}
void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }
void Toggle::OnPointerClick(const PointerEventData&) {
  if (IsInteractable()) Set(!isOn_, true);
}
void Toggle::OnEnable() {
  Selectable::OnEnable();
  // Repeated enabling is harmless because Register ignores a toggle it already has; OnDestroy
  // takes it out again.
  if (ToggleGroup* g = group.get()) g->Register(this);
  UpdateGraphic();
}
void Toggle::OnDestroy() {
  if (ToggleGroup* g = group.get()) g->Unregister(this);
}
void Toggle::Reflect(Reflector& r) {
  ReflectSelectable(r);
  r.Field("graphic", graphic);
  r.Field("group", group);
  r.Field("onValueChangedMessage", onValueChangedMessage);
  bool v = isOn_;
  r.Field("isOn", v);
  // The flag is stored without callbacks or group rules; OnEnable brings the graphic in line.
  isOn_ = v;
}

void ToggleGroup::Register(Toggle* t) {
  for (auto& x : toggles_)
    if (x.get() == t) return;
  toggles_.emplace_back(t);
}
void ToggleGroup::Unregister(Toggle* t) {
  // References whose toggle is gone are dropped in the same pass.
  std::erase_if(toggles_, [t](const Ref<Toggle>& x) { return !x || x.get() == t; });
}
void ToggleGroup::NotifyToggleOn(Toggle* on) {
  // Walks a copy because the callbacks may register or unregister toggles and so change toggles_.
  // isOn_ is read at each step, so a toggle that an earlier callback switched off is not reported
  // twice.
  for (auto& t : std::vector<Ref<Toggle>>(toggles_))
    if (t && t.get() != on && t->isOn_) {
      t->isOn_ = false;
      t->UpdateGraphic();
      t->onValueChanged.Invoke(false);
      t->Send(t->onValueChangedMessage, MessageArg(false));
    }
}
bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& t : toggles_)
    if (t && t->isOn_) out.push_back(t.get());
  return out;
}
void ToggleGroup::SetAllTogglesOff() {
  bool keep = allowSwitchOff;
  // Without this, Set would keep the last toggle on. The group's own setting is restored after the
  // loop, so callbacks during it see allowSwitchOff as true.
  allowSwitchOff = true;
  for (auto& t : std::vector<Ref<Toggle>>(toggles_))
    if (t) t->SetIsOn(false);
  allowSwitchOff = keep;
}
void ToggleGroup::Reflect(Reflector& r) { r.Field("allowSwitchOff", allowSwitchOff); }

// --- input field ----------------------------------------------------------------------

bool InputField::isFocused() const { return UI::focusedField() == this; }

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  // Activating a focused field again must not overwrite original_, or Escape would lose the text
  // the edit began with.
  if (isFocused()) return;
  // The other field ends its edit, callbacks included, before this one takes the focus.
  if (InputField* other = UI::focusedField()) other->DeactivateInputField();
  UI::SetFocus(this);
  original_ = text;
  caret_ = static_cast<int>(Utf8Length(text));
  composition_.clear();
}

void InputField::DeactivateInputField() {
  if (!isFocused()) return;
  // Focus is dropped before the callbacks, so a handler that ends the edit again stops at the
  // check above instead of recursing.
  UI::SetFocus(nullptr);
  composition_.clear();
  // Runs after the composition is cleared, so the label shows only the committed text when the
  // handlers are called.
  SyncComponents();
  onEndEdit.Invoke(text);
  Send(onEndEditMessage, MessageArg(text));
}

void InputField::SetCaretPosition(int p) { caret_ = std::clamp(p, 0, static_cast<int>(Utf8Length(text))); }

// Too long a text is cut at a code point boundary: "aあb" with limit 2 is cut at byte 4 and keeps
// "aあ". The caret is then pulled back into the shorter text.
void InputField::SetTextWithoutNotify(std::string t) {
  if (characterLimit > 0 && static_cast<int>(Utf8Length(t)) > characterLimit)
    t.resize(Utf8Offset(t, static_cast<size_t>(characterLimit)));
  text = std::move(t);
  SetCaretPosition(caret_);
}

// Judges a character by the current text and caret, so Insert must keep both up to date. Newlines
// depend on lineType alone and other control characters are refused for every content type; a
// minus is taken only at the very start.
bool InputField::Accepts(char32_t c) const {
  if (c == '\n') return lineType == InputLineType::MultiLineNewline;
  if (c < 0x20 || c == 0x7F) return false;
  auto digit = c >= '0' && c <= '9';
  switch (contentType) {
    case InputContentType::IntegerNumber: return digit || (c == '-' && caret_ == 0);
    case InputContentType::DecimalNumber:
      return digit || (c == '-' && caret_ == 0) || (c == '.' && text.find('.') == std::string::npos);
    case InputContentType::Alphanumeric: return digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    default: return true;
  }
}

void InputField::Insert(std::string_view s) {
  std::u32string t = Utf8Decode(text);
  caret_ = std::clamp(caret_, 0, static_cast<int>(t.size()));
  bool changed = false;
  for (char32_t c : Utf8Decode(s)) {
    if (c == '\r') c = '\n';
    if (!Accepts(c)) continue;
    if (characterLimit > 0 && static_cast<int>(t.size()) >= characterLimit) break;
    t.insert(t.begin() + caret_, c);
    ++caret_;
    // Updated after each character because Accepts looks for an existing '.' in text: inserting
    // "1.2.3" into an empty DecimalNumber field gives "1.23".
    text = Utf8Encode(t);
    changed = true;
  }
  // One callback covers the whole insertion, and none runs when every character was refused.
  if (changed) onValueChanged.Invoke(text);
}

void InputField::ProcessTextEvent(int kind, const std::string& s, int key) {
  if (kind == 0) {  // committed text
    composition_.clear();
    Insert(s);
    return;
  }
  if (kind == 1) {  // the input method's unfinished text
    composition_ = s;
    return;
  }
  TextKey k = static_cast<TextKey>(key);
  if (!composition_.empty() && k != TextKey::Escape) return;  // the input method has these keys
  // Editing works on code points, so Backspace and Delete remove a whole character and not one
  // byte of it.
  std::u32string t = Utf8Decode(text);
  int n = static_cast<int>(t.size());
  caret_ = std::clamp(caret_, 0, n);
  switch (k) {
    case TextKey::Backspace:
      if (caret_ > 0) {
        t.erase(t.begin() + caret_ - 1);
        --caret_;
        text = Utf8Encode(t);
        onValueChanged.Invoke(text);
      }
      break;
    case TextKey::Delete:
      if (caret_ < n) {
        t.erase(t.begin() + caret_);
        text = Utf8Encode(t);
        onValueChanged.Invoke(text);
      }
      break;
    case TextKey::Left: caret_ = std::max(0, caret_ - 1); break;
    case TextKey::Right: caret_ = std::min(n, caret_ + 1); break;
    case TextKey::Home: caret_ = 0; break;
    case TextKey::End: caret_ = n; break;
    case TextKey::Return:
      // Going through Insert makes the newline obey characterLimit and replace nothing else.
      if (lineType == InputLineType::MultiLineNewline) Insert("\n");
      else DeactivateInputField();
      break;
    case TextKey::Escape:
      composition_.clear();
      // The text from the start of the edit comes back, reported only if it differs, before the
      // edit ends; the end-edit handlers therefore receive the restored text.
      if (text != original_) {
        text = original_;
        onValueChanged.Invoke(text);
      }
      DeactivateInputField();
      break;
    default: break;
  }
}

std::string InputField::DisplayText() const {
  std::string shown = text;
  if (contentType == InputContentType::Password) shown = std::string(Utf8Length(text), '*');
  if (composition_.empty()) return shown;
  // The offset is taken in shown, not in text, because the mask has one byte per character: caret
  // 1 in "あい" is byte 3 of the text but byte 1 of "**".
  size_t at = Utf8Offset(shown, static_cast<size_t>(std::max(0, caret_)));
  return shown.substr(0, at) + composition_ + shown.substr(at);
}

void InputField::SyncComponents() {
  if (GameObject* go = textComponent.get())
    if (auto* t = go->GetComponent<Text>()) t->text = DisplayText();
  if (GameObject* go = placeholderComponent.get()) {
    // The placeholder also gives way to unfinished input, although text is still empty then.
    bool show = text.empty() && composition_.empty();
    if (auto* g = go->GetComponent<Graphic>()) g->SetEnabled(show);
  }
}

void InputField::OnPointerClick(const PointerEventData&) { ActivateInputField(); }
void InputField::OnDisable() {
  // Ends the edit first so that a disabled field does not keep the focus; this also runs the
  // end-edit callbacks.
  DeactivateInputField();
  Selectable::OnDisable();
}
// Brings the caret and the linked components in line each frame, so changes made directly to text
// show up without a call here.
void InputField::LateUpdate() {
  SetCaretPosition(caret_);
  SyncComponents();
}
void InputField::Reflect(Reflector& r) {
  ReflectSelectable(r);
  r.Field("text", text);
  r.Field("placeholder", placeholder);
  r.Field("characterLimit", characterLimit);
  r.Enum("contentType", contentType);
  r.Enum("lineType", lineType);
  r.Field("fontSize", fontSize);
  r.Field("textColor", textColor);
  r.Field("placeholderColor", placeholderColor);
  r.Field("textComponent", textComponent);
  r.Field("placeholderComponent", placeholderComponent);
  r.Field("onEndEditMessage", onEndEditMessage);
}

// --- scroll list ----------------------------------------------------------------------

void ScrollRect::Awake() {
  GameObject* v = viewport ? viewport.get() : gameObject();
  if (!v->GetComponent<RectMask2D>()) v->AddComponent<RectMask2D>();
}

bool ScrollRect::Extents(UiRect& view, UiRect& cont) const {
  GameObject* c = content.get();
  GameObject* v = viewport ? viewport.get() : gameObject();
  // Only a direct child of the viewport can be compared, because its rectangle is then in the same
  // units as the viewport's. The content's own scale lives in its frame and is not counted.
  if (!c || !v || c->transform().parent() != &v->transform()) return false;
  Solved vs = Solve(v, ScreenSize());
  view = vs.rect;
  cont = SolveChild(c, vs).rect;
  return true;
}

// Moves the content so that no gap opens at an edge; y grows upwards. With a view of 0..100,
// content at -250..50 moves up by 50 and content at 20..320 moves down by 20.
void ScrollRect::Clamp() {
  if (movementType != ScrollMovement::Clamped) return;
  UiRect view, cont;
  if (!Extents(view, cont)) return;
  auto* rt = content->GetComponent<RectTransform>();
  if (!rt) return;
  Vec2 off(0.0f);
  if (cont.height() <= view.height()) {
    off.y = view.max.y - cont.max.y;  // short content sits at the top
  } else if (cont.max.y < view.max.y) {
    off.y = view.max.y - cont.max.y;
  } else if (cont.min.y > view.min.y) {
    off.y = view.min.y - cont.min.y;
  }
  // Narrow content is aligned to the left edge, as short content is to the top.
  if (cont.width() <= view.width()) {
    off.x = view.min.x - cont.min.x;
  } else if (cont.min.x > view.min.x) {
    off.x = view.min.x - cont.min.x;
  } else if (cont.max.x < view.max.x) {
    off.x = view.max.x - cont.max.x;
  }
  // An axis that may not scroll keeps the position it was given, even if it leaves a gap.
  if (!horizontal) off.x = 0;
  if (!vertical) off.y = 0;
  rt->anchoredPosition += off;
}

void ScrollRect::ScrollBy(Vec2 delta) {
  GameObject* c = content.get();
  auto* rt = c ? c->GetComponent<RectTransform>() : nullptr;
  if (!rt) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  Vec2 before = rt->anchoredPosition;
  rt->anchoredPosition += delta;
  Clamp();
  // Compared after clamping, so pushing against an edge reports nothing. The x of the reported
  // value is always 0.
  if (rt->anchoredPosition != before) onValueChanged.Invoke(Vec2(0.0f, verticalNormalizedPosition()));
}

float ScrollRect::verticalNormalizedPosition() const {
  UiRect view, cont;
  if (!Extents(view, cont)) return 1;
  float range = cont.height() - view.height();
  if (range <= 0) return 1;
  // 1 is the top and 0 the bottom: with a view of 0..100 and content 300 high, the range is 200,
  // and a content bottom at -200 gives 1 and at 0 gives 0. Content that fits counts as being at
  // the top.
  return Clamp01((view.min.y - cont.min.y) / range);
}

void ScrollRect::SetVerticalNormalizedPosition(float t) {
  UiRect view, cont;
  if (!Extents(view, cont)) return;
  float range = cont.height() - view.height();
  if (range <= 0) return;
  float want = view.min.y - Clamp01(t) * range;  // the wanted cont.min.y
  // Passing the difference to ScrollBy keeps the vertical flag, the clamping and the callback in
  // force.
  ScrollBy(Vec2(0.0f, want - cont.min.y));
}

void ScrollRect::OnDrag(const PointerEventData& e) {
  GameObject* v = viewport ? viewport.get() : gameObject();
  Solved vs = Solve(v, ScreenSize());
  if (vs.frame.s.x == 0 || vs.frame.s.y == 0) return;
  // The drag is in pixels and the position in canvas units: at scale 2 a drag of 10 pixels moves
  // the content by 5, so it follows the pointer.
  ScrollBy(e.delta / vs.frame.s);
}

void ScrollRect::OnScroll(const PointerEventData& e) {
  // A positive scrollDelta.y lowers the content and brings its upper part into view.
  ScrollBy(Vec2(e.scrollDelta.x, -e.scrollDelta.y) * scrollSensitivity);
}

void ScrollRect::Reflect(Reflector& r) {
  r.Field("content", content);
  r.Field("viewport", viewport);
  r.Field("horizontal", horizontal);
  r.Field("vertical", vertical);
  r.Enum("movementType", movementType);
  r.Field("scrollSensitivity", scrollSensitivity);
}

// Stacks the active children downwards from the top edge in child order; y is the distance used so
// far, negated because y grows upwards. Inactive children take neither height nor spacing.
void VerticalLayoutGroup::Apply() {
  float y = paddingTop;
  bool first = true;
  for (Transform* ch : gameObject()->transform().children()) {
    GameObject* go = ch->gameObject();
    if (!go->activeSelf()) continue;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) continue;
    if (!first) y += spacing;
    first = false;
    // The height is read from sizeDelta alone, which holds because both branches below put the two
    // vertical anchors at the same place.
    float h = rt->sizeDelta.y;
    if (childControlWidth) {
      rt->anchorMin = Vec2(0, 1);
      rt->anchorMax = Vec2(1, 1);
      rt->pivot = Vec2(0.5f, 1);
      // The width follows the parent less the padding, and the centre shifts by half the
      // difference: in a parent 200 wide, left 10 and right 30 give a width of 160 centred at 90,
      // so 10..170.
      rt->sizeDelta.x = -(paddingLeft + paddingRight);
      rt->anchoredPosition = Vec2((paddingLeft - paddingRight) * 0.5f, -y);
    } else {
      rt->anchorMin = rt->anchorMax = Vec2(0, 1);
      rt->pivot = Vec2(0, 1);
      rt->anchoredPosition = Vec2(paddingLeft, -y);
    }
    // A child's scale counts in the space it takes: height 40 at scale 0.5 uses 20. Its pivot is
    // at the top, so it shrinks towards its own top edge.
    y += h * ch->localScale().y;
  }
  y += paddingBottom;
  if (fitHeight)
    if (auto* own = GetComponent<RectTransform>(); own && own->anchorMin.y == own->anchorMax.y) own->sizeDelta.y = y;
}

void VerticalLayoutGroup::Reflect(Reflector& r) {
  r.Field("spacing", spacing);
  r.Field("paddingLeft", paddingLeft);
  r.Field("paddingRight", paddingRight);
  r.Field("paddingTop", paddingTop);
  r.Field("paddingBottom", paddingBottom);
  r.Field("childControlWidth", childControlWidth);
  r.Field("fitHeight", fitHeight);
}

}  // namespace bw
