// The UI's frame work: collecting the visible widgets, hit testing, and routing
// the frame's pointer and text events to the widgets.
#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace bw {

using namespace uidetail;

namespace {

constexpr float kDragThreshold = 10.0f;  // pixels before a press becomes a drag

// The function-local static gives one focus handle for the whole process, shared by the runtimes.
// As a Ref it reads as null once the field is destroyed, so callers go through focusedField
// instead of keeping raw pointers.
Ref<InputField>& Focus() {
  static Ref<InputField> f;
  return f;
}

Ref<Selectable>& Selection() {
  static Ref<Selectable> s;
  return s;
}

// One record per pointer id, kept between events so that a move or release can be judged against
// its press. The three targets are Refs because a handler may destroy a widget in the middle of a
// gesture, and the handle then reads as null.
struct PointerState {
  Vec2 position{0.0f}, pressPosition{0.0f};
  bool down = false, dragging = false;
  Ref<GameObject> press, drag, hover;
};

class UiSystem : public System {
 public:
  explicit UiSystem(Runtime& rt) : rt_(rt) {}
  const char* name() const override { return "UI"; }
  // Navigation runs before Dispatch, so if a Submit moves the keyboard focus, the typing step at
  // the end of Dispatch already sees the new field in the same frame.
  void AfterUpdate(float) override {
    Navigate();
    UI::Dispatch(rt_);
  }
  // A controller's menu commands move and press the selection; "B" (or Start) lets go of it
  // and gives the controller back to the game, as does a screen with nothing to select.
  void Navigate() {
    if (!Input::menuNavigation() && Input::navigationCommands().empty()) return;
    // Taken by value: growing a vector while a range-for walks it would invalidate the loop's
    // iterators.
    const std::vector<Input::NavCommand> cmds = Input::navigationCommands();  // leaving adds one
    for (Input::NavCommand c : cmds) {
      if (c == Input::NavCommand::Cancel) {
        UI::Navigate(rt_, UiNavCommand::Cancel);
        Input::SetMenuNavigation(false);
        continue;
      }
      // Cancel was handled above, so whatever is not one of the four directions ends up as Submit.
      UI::Navigate(rt_, c == Input::NavCommand::Up     ? UiNavCommand::Up
                        : c == Input::NavCommand::Down ? UiNavCommand::Down
                        : c == Input::NavCommand::Left ? UiNavCommand::Left
                        : c == Input::NavCommand::Right ? UiNavCommand::Right
                                                        : UiNavCommand::Submit);
    }
    // With nothing selected, Navigate treats a direction as a request for a first selection, so
    // Down here picks the starting widget. It returns false only when no widget can be reached.
    if (Input::menuNavigation() && !UI::selected() && !UI::Navigate(rt_, UiNavCommand::Down))
      Input::SetMenuNavigation(false);  // nothing on screen to select
  }
  void SceneUnloaded() override { pointers.clear(); }
  Runtime& rt_;
  std::map<int, PointerState> pointers;
};

// Owns the UI system; lives on the persistent "EventSystem" object.
class EventSystem : public Component {
 public:
  BW_COMPONENT(EventSystem)
  EventSystem() = default;
  EventSystem(const EventSystem& o) : Component(o) {}  // a copy owns no system
  std::unique_ptr<UiSystem> system;
  // The runtime holds a raw pointer to the system, so it must let go of it before reset() frees
  // the object. The Input hook, the focus and the selection are global and would outlive this
  // component, which is why they are cleared here too.
  void OnDestroy() override {
    if (system) system->rt_.RemoveSystem(system.get());
    system.reset();
    Input::SetPointerOverUiQuery(nullptr);
    Input::SetKeyboardCaptured(false);
    Focus() = nullptr;
    Selection() = nullptr;
  }
};

// Walks the tree depth first and adds an object's own elements before those of its children, so
// the list runs from back to front in draw order and RaycastIn can search it from the end. Alpha,
// blocking and clip are passed by value, so a change made by one branch does not reach its
// siblings. An inactive object cuts off its whole subtree.
void CollectTree(GameObject* go, const Solved& parent, Canvas* canvas, float alpha, bool blocks, const UiRect& clip,
                 std::vector<UiElement>& out, bool isRoot, Vec2 screen) {
  if (!go->activeInHierarchy()) return;
  Solved s = isRoot ? SolveRoot(go, screen) : SolveChild(go, parent);
  UiRect scr = s.screen();
  for (auto* g : go->GetComponents<CanvasGroup>())
    if (g->enabled()) {
      // Group alphas multiply on the way down: 0.5 inside 0.5 gives 0.25. Blocking can only be
      // switched off, so a group below a non-blocking one cannot turn it on again.
      alpha *= g->alpha;
      blocks = blocks && g->blocksRaycasts;
    }
  UiRect myClip = clip;
  // Intersecting means nested masks can only shrink the visible area. The result applies to the
  // mask object's own graphics as well as to its children.
  if (auto* m = go->GetComponent<RectMask2D>(); m && m->enabled()) myClip = clip.Intersect(scr);
  Color tint{1, 1, 1, 1};
  auto* sel = go->GetComponent<Selectable>();
  // A Selectable without a target graphic tints its own object. Otherwise the parents are searched
  // for the nearest Selectable that names this object as its target, which is how a button can
  // tint an image that sits below it.
  bool tinted = sel && sel->targetGraphic.empty();
  if (!tinted)
    for (const Transform* t = go->transform().parent(); t && !tinted; t = t->parent())
      if (auto* ps = t->gameObject()->GetComponent<Selectable>(); ps && ps->targetGraphic.get() == go) {
        sel = ps;
        tinted = true;
      }
  if (tinted) tint = sel->TintColor();
  bool firstGraphic = true;
  for (auto& c : go->components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->isActiveAndEnabled() || g->destroyPending()) continue;
    UiElement e;
    e.graphic = g;
    e.rect = go->GetComponent<RectTransform>();
    e.screenRect = scr;
    e.clip = myClip;
    e.alpha = alpha;
    e.blocksRaycasts = blocks;
    e.canvas = canvas;
    // Only the object's first live graphic takes the tint; further graphics on the same object
    // keep the element's default colour.
    if (tinted && firstGraphic) e.tint = tint;
    firstGraphic = false;
    out.push_back(e);
  }
  // A field without a text component gets an element of its own that carries inputField and no
  // graphic. It follows the object's graphics, so it lies over them for hit testing. RaycastIn and
  // Navigable rely on an element without a graphic having an inputField.
  if (auto* f = go->GetComponent<InputField>(); f && f->isActiveAndEnabled() && f->textComponent.empty()) {
    UiElement e;
    e.inputField = f;
    e.rect = go->GetComponent<RectTransform>();
    e.screenRect = scr;
    e.clip = myClip;
    e.alpha = alpha;
    e.blocksRaycasts = blocks;
    e.canvas = canvas;
    out.push_back(e);
  }
  for (Transform* ch : go->transform().children())
    CollectTree(ch->gameObject(), s, canvas, alpha, blocks, myClip, out, false, screen);
}

// The nearest object from `go` upwards with an enabled handler for `mask`.
GameObject* FindHandler(GameObject* go, unsigned mask) {
  // The hit object is often a label or image inside the real widget, so the search climbs until a
  // component accepts at least one bit of `mask`. A null `go` gives null.
  for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
    for (auto& c : t->gameObject()->components())
      if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEventMask() & mask) && c->isActiveAndEnabled())
        return t->gameObject();
  return nullptr;
}

// Works in two passes because a callback may add, remove or destroy components, which would upset
// a walk over components(). The first pass stores handles, the second calls those that still
// resolve. The enabled state is tested only in the first pass, so a handler disabled by an earlier
// one still gets this call.
template <class F>
void ForHandlers(const Ref<GameObject>& target, unsigned mask, F&& f) {
  GameObject* go = target.get();
  if (!go) return;
  std::vector<Ref<Component>> list;
  for (auto& c : go->components())
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEventMask() & mask) && c->isActiveAndEnabled())
      list.emplace_back(c.get());
  for (auto& c : list)
    if (Component* comp = c.get()) f(*dynamic_cast<PointerHandler*>(comp));
}

// Goes from the last drawn element to the first, so the topmost hit wins. The point must lie in
// the clip as well as in the rectangle, which keeps the scrolled-out part of a list from being
// hit. A plain graphic that is a raycast target also ends the search and so covers what is behind
// it.
GameObject* RaycastIn(const std::vector<UiElement>& els, Vec2 p) {
  for (auto it = els.rbegin(); it != els.rend(); ++it) {
    const UiElement& e = *it;
    if (!e.blocksRaycasts) continue;
    if (e.graphic && !e.graphic->raycastTarget) continue;
    if (!e.screenRect.Contains(p) || !e.clip.Contains(p)) continue;
    return e.graphic ? e.graphic->gameObject() : e.inputField->gameObject();
  }
  return nullptr;
}

UiSystem* SystemOf(Runtime& rt) { return rt.GetSystem<UiSystem>(); }

// The new target is stored before any callback runs, and exit is sent before enter. If an exit
// handler destroys the new target, ps.hover resolves to null and ForHandlers does nothing. A null
// `hit` means the pointer has left everything.
void UpdateHover(PointerState& ps, GameObject* hit, PointerEventData& d) {
  GameObject* target = FindHandler(hit, PointerHandler::kPress | PointerHandler::kHover);
  if (target == ps.hover.get()) return;
  Ref<GameObject> old = ps.hover;
  ps.hover = target;
  ForHandlers(old, ~0u, [&](PointerHandler& h) { h.OnPointerExit(d); });
  ForHandlers(ps.hover, ~0u, [&](PointerHandler& h) { h.OnPointerEnter(d); });
}

}  // namespace

namespace uidetail {

namespace {
std::vector<Ref<Component>>& TrackedList(Tracked kind) {
  static std::vector<Ref<Component>> lists[static_cast<int>(Tracked::Count)];
  return lists[static_cast<int>(kind)];
}
}  // namespace

// The component is removed first in both cases, so enabling twice cannot list it twice. Template
// objects are never listed.
void Track(Tracked kind, Component* c, bool enabled) {
  auto& list = TrackedList(kind);
  // Handles of destroyed components go too (a runtime that went away without disabling them).
  std::erase_if(list, [c](const Ref<Component>& r) { return !r || r.get() == c; });
  if (enabled && !c->gameObject()->isTemplate()) list.emplace_back(c);
}

// Returns a copy, so callers may enable or disable components while walking it even though that
// edits the tracked list. The lists are shared between runtimes, hence the runtime test. Sorting
// by object serial makes the result independent of the order in which objects were enabled.
std::vector<Component*> TrackedIn(const Runtime& rt, Tracked kind) {
  std::vector<Component*> out;
  for (const Ref<Component>& r : TrackedList(kind))
    if (Component* c = r.get(); c && c->gameObject()->runtime() == &rt && c->isActiveAndEnabled()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(),
                   [](Component* a, Component* b) { return a->gameObject()->serial() < b->gameObject()->serial(); });
  return out;
}

}  // namespace uidetail

void Canvas::OnEnable() { Track(Tracked::Canvas, this, true); }
void Canvas::OnDisable() { Track(Tracked::Canvas, this, false); }
void VerticalLayoutGroup::OnEnable() { Track(Tracked::Layout, this, true); }
void VerticalLayoutGroup::OnDisable() { Track(Tracked::Layout, this, false); }
void Label3D::OnEnable() { Track(Tracked::Label, this, true); }
void Label3D::OnDisable() { Track(Tracked::Label, this, false); }

namespace {
void ApplyLayouts(Runtime& rt) {
  for (auto* g : LiveIn<VerticalLayoutGroup>(rt, Tracked::Layout))
    if (g->isActiveAndEnabled()) g->Apply();
}
}  // namespace

std::vector<UiElement> UI::Collect(Runtime& rt) { return Collect(rt, ScreenSize()); }

std::vector<UiElement> UI::Collect(Runtime& rt, Vec2 screen) {
  // Layouts go first because CollectTree solves the rectangles that the groups have just arranged.
  ApplyLayouts(rt);
  std::vector<Canvas*> roots;
  for (auto* c : LiveIn<Canvas>(rt, Tracked::Canvas))
    if (c->isActiveAndEnabled() && IsRootCanvas(c->gameObject())) roots.push_back(c);
  // A higher sortingOrder comes later in the list, so it is drawn on top and hit first; equal
  // orders fall back to the object serial. For example, order 0 with serial 5, order 10 with
  // serial 2 and order 0 with serial 3 sort to serials 3, 5, 2.
  std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->gameObject()->serial() < b->gameObject()->serial();
  });
  std::vector<UiElement> out;
  UiRect screenRect{Vec2(0.0f), screen};
  for (Canvas* c : roots) CollectTree(c->gameObject(), {}, c, 1, true, screenRect, out, true, screen);
  return out;
}

GameObject* UI::Raycast(Runtime& rt, Vec2 p) { return RaycastIn(Collect(rt), p); }

// Only the topmost hit and its parents count. A plain panel or label with neither a Selectable nor
// a ScrollRect above it gives false, even though it covers the world behind it.
bool UI::IsPointerOverInteractive(Runtime& rt, Vec2 p) {
  for (Transform* t = [&]() -> Transform* {
         GameObject* h = Raycast(rt, p);
         return h ? &h->transform() : nullptr;
       }();
       t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (go->GetComponent<Selectable>() || go->GetComponent<ScrollRect>()) return true;
  }
  return false;
}

InputField* UI::focusedField() {
  InputField* f = Focus().get();
  return f && !f->destroyPending() ? f : nullptr;
}
// Only records the field and the keyboard capture; it does not activate or deactivate any field.
// Null gives the keyboard back.
void UI::SetFocus(InputField* f) {
  Focus() = f;
  Input::SetKeyboardCaptured(f != nullptr);
}

// Works through the frame in a fixed order: layouts, pointer events, wheel, then text. Text comes
// last so that a press which moves or ends the focus decides which field receives this frame's
// typing.
void UI::Dispatch(Runtime& rt) {
  UiSystem* sys = SystemOf(rt);
  if (!sys) {
    InstallUI(rt);
    sys = SystemOf(rt);
  }
  // Lists are laid out every frame (the game reads their rects); the widgets under the pointer
  // are collected only when a pointer or the wheel did something this frame.
  ApplyLayouts(rt);
  std::vector<UiElement> collected;
  bool haveElements = false;
  // Collects at the first request and then serves that one list to the other events of the frame.
  // A widget that a handler shows during this frame can therefore be hit from the next frame on.
  auto elements = [&]() -> const std::vector<UiElement>& {
    if (!haveElements) collected = Collect(rt);
    haveElements = true;
    return collected;
  };
  for (const PointerEvent& ev : Input::pointerEvents()) {
    PointerState& ps = sys->pointers[ev.pointerId];
    PointerEventData d;
    d.pointerId = ev.pointerId;
    d.position = ev.position;
    // Measured against the previous event of this pointer, so it must be computed before
    // ps.position is overwritten below.
    d.delta = ev.position - ps.position;
    d.pressPosition = ps.pressPosition;
    d.dragging = ps.dragging;
    d.pointerPress = ps.press.get();
    ps.position = ev.position;
    GameObject* hit = RaycastIn(elements(), ev.position);
    d.hovered = hit;
    switch (ev.type) {
      case PointerEventType::Down: {
        ps.down = true;
        ps.dragging = false;
        ps.pressPosition = d.pressPosition = ev.position;
        // Press and drag targets are looked up separately, because they may differ: on a button
        // inside a scroll list the button takes the press and the list takes the drag.
        ps.press = FindHandler(hit, PointerHandler::kPress);
        ps.drag = FindHandler(hit, PointerHandler::kDrag);
        d.pointerPress = ps.press.get();
        // A press anywhere but on the focused field ends its editing.
        if (InputField* f = focusedField(); f && f->gameObject() != ps.press.get()) f->DeactivateInputField();
        // Only the mouse hovers. Touch pointers get no hover events from a press or a move.
        if (ev.pointerId == Input::kMousePointer) UpdateHover(ps, hit, d);
        ForHandlers(ps.press, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerDown(d); });
        // Widgets that follow the pointer at once (sliders) start dragging without a threshold.
        if (ps.drag && ps.drag.get() == ps.press.get() && ps.drag->GetComponent<Slider>()) ps.dragging = true;
        break;
      }
      case PointerEventType::Move:
        if (ps.down && ps.drag) {
          // The threshold is inclusive: from (100, 100) to (106, 108) is exactly 10 pixels and
          // starts the drag. A slider is already dragging since its press, so it gets OnDrag from
          // the first move without an OnBeginDrag.
          if (!ps.dragging && glm::length(ev.position - ps.pressPosition) >= kDragThreshold) {
            ps.dragging = true;
            d.dragging = true;
            if (ps.press && ps.press.get() != ps.drag.get()) {
              // The list scrolls: the button under the finger is not clicked.
              ForHandlers(ps.press, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerUp(d); });
              // With no press target left, the later release sends neither a second OnPointerUp
              // nor a click.
              ps.press = nullptr;
            }
            ForHandlers(ps.drag, PointerHandler::kDrag, [&](PointerHandler& h) { h.OnBeginDrag(d); });
          }
          if (ps.dragging) ForHandlers(ps.drag, PointerHandler::kDrag, [&](PointerHandler& h) { h.OnDrag(d); });
        }
        if (ev.pointerId == Input::kMousePointer) UpdateHover(ps, hit, d);
        break;
      case PointerEventType::Up:
      case PointerEventType::Cancel: {
        Ref<GameObject> press = ps.press;
        ForHandlers(press, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerUp(d); });
        // A click needs a real release rather than a cancel, a widget that survived its
        // OnPointerUp, and a release over the same handler object that took the press. Sliding off
        // a button before letting go thus releases it without clicking.
        if (ev.type == PointerEventType::Up && press && FindHandler(hit, PointerHandler::kPress) == press.get())
          ForHandlers(press, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerClick(d); });
        if (ps.dragging) ForHandlers(ps.drag, PointerHandler::kDrag, [&](PointerHandler& h) { h.OnEndDrag(d); });
        ps.down = ps.dragging = false;
        ps.press = nullptr;
        ps.drag = nullptr;
        // A lifted finger no longer points at anything, so its hover ends and its record goes.
        // `ps` refers into the map and must not be used after the erase. The mouse keeps its
        // record, because its hover and last position carry on.
        if (ev.pointerId != Input::kMousePointer) {
          UpdateHover(ps, nullptr, d);
          sys->pointers.erase(ev.pointerId);
        }
        break;
      }
    }
  }
  // Mouse wheel over a scroll list.
  Vec2 wheel = Input::mouseScrollDelta();
  if (wheel != Vec2(0.0f)) {
    PointerEventData d;
    d.pointerId = Input::kMousePointer;
    d.position = Input::mousePosition();
    d.scrollDelta = wheel;
    Ref<GameObject> target = FindHandler(RaycastIn(elements(), d.position), PointerHandler::kScroll);
    ForHandlers(target, PointerHandler::kScroll, [&](PointerHandler& h) { h.OnScroll(d); });
  }
  // Typing into the focused field.
  if (InputField* f = focusedField()) {
    if (!f->isActiveAndEnabled()) {
      f->DeactivateInputField();
    } else {
      Ref<InputField> keep(f);
      for (const TextEvent& te : Input::textEvents()) {
        // Tested before each event, since the previous one may have ended the editing or destroyed
        // the field; the rest of the frame's text is then dropped.
        if (!keep || !keep->isFocused()) break;
        keep->ProcessTextEvent(static_cast<int>(te.kind), te.text, static_cast<int>(te.key));
      }
    }
  }
  // Derived afresh each frame, because a field can vanish with its object without anybody calling
  // SetFocus(nullptr).
  Input::SetKeyboardCaptured(focusedField() != nullptr);
}

// --- navigation without a pointer -------------------------------------------------------

namespace {

bool IsUnder(const GameObject* go, const GameObject* ancestor) {
  for (const Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
    if (t->gameObject() == ancestor) return true;
  return false;
}

// The search begins at the parent, so a ScrollRect on the object itself does not count as the list
// around it.
ScrollRect* ScrollListOf(const GameObject* go) {
  for (const Transform* t = go->transform().parent(); t; t = t->parent())
    if (auto* s = t->gameObject()->GetComponent<ScrollRect>(); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

GameObject* ViewportOf(ScrollRect* s) { return s->viewport ? s->viewport.get() : s->gameObject(); }

// Whether the pointer could reach `sel`: a click at its centre lands on it, or it sits in a
// scroll list whose view a click can reach (it is scrolled into view when selected).
bool Reachable(const std::vector<UiElement>& els, Selectable* sel) {
  if (!sel->IsInteractable()) return false;
  auto* rt = sel->gameObject()->GetComponent<RectTransform>();
  if (!rt || !rt->rootCanvas()) return false;
  UiRect r = rt->ScreenRect();
  if (r.width() <= 0 || r.height() <= 0) return false;
  // Only the centre is tested, so a widget whose edge is covered still counts as reachable, while
  // one covered at its centre does not.
  GameObject* hit = RaycastIn(els, r.center());
  if (hit && FindHandler(hit, PointerHandler::kPress | PointerHandler::kDrag) == sel->gameObject()) return true;
  // A list item may be scrolled out of view, where its own centre cannot be hit. The centre of the
  // view is tested instead: if anything belonging to the list is on top there, no dialog covers
  // it.
  if (ScrollRect* list = ScrollListOf(sel->gameObject())) {
    auto* vr = ViewportOf(list)->GetComponent<RectTransform>();
    if (!vr) return false;
    GameObject* viewHit = RaycastIn(els, vr->ScreenRect().center());
    return viewHit && IsUnder(viewHit, list->gameObject());
  }
  return false;
}

// Screen Y grows upwards. With a view from 100 to 500, an item from 60 to 120 gives dy = 40 and an
// item reaching 530 gives dy = -30. The pixels are divided by the canvas scale before ScrollBy, so
// 40 pixels at scale 2 become 20 units. An item that sticks out at both ends is aligned by its
// lower edge.
void ScrollIntoView(Selectable* sel) {
  ScrollRect* list = ScrollListOf(sel->gameObject());
  if (!list) return;
  auto* vr = ViewportOf(list)->GetComponent<RectTransform>();
  auto* sr = sel->gameObject()->GetComponent<RectTransform>();
  Canvas* canvas = vr ? vr->rootCanvas() : nullptr;
  if (!vr || !sr || !canvas) return;
  UiRect view = vr->ScreenRect(), item = sr->ScreenRect();
  float dy = 0;
  if (item.min.y < view.min.y) dy = view.min.y - item.min.y;       // below: move the content up
  else if (item.max.y > view.max.y) dy = view.max.y - item.max.y;  // above: move it down
  float scale = canvas->scaleFactor();
  if (dy != 0 && scale > 0) list->ScrollBy(Vec2(0.0f, dy / scale));
}

// Sends the same down, up, click sequence as a real pointer, so widgets need no separate path for
// controllers. The Ref lets each step cope with a widget that the step before it destroyed.
void Click(Selectable* sel) {
  PointerEventData d;
  d.pointerId = -2;  // not a real pointer
  auto* rt = sel->gameObject()->GetComponent<RectTransform>();
  d.position = d.pressPosition = rt ? rt->ScreenRect().center() : Vec2(0.0f);
  d.pointerPress = d.hovered = sel->gameObject();
  Ref<GameObject> go(sel->gameObject());
  ForHandlers(go, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerDown(d); });
  ForHandlers(go, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerUp(d); });
  ForHandlers(go, PointerHandler::kPress, [&](PointerHandler& h) { h.OnPointerClick(d); });
}

}  // namespace

// The stored handle may still refer to a widget that is disabled or about to be destroyed; callers
// see that as no selection.
Selectable* UI::selected() {
  Selectable* s = Selection().get();
  return s && !s->destroyPending() && s->isActiveAndEnabled() ? s : nullptr;
}

void UI::SetSelected(Selectable* s) {
  Selection() = s;
  if (s) ScrollIntoView(s);
}

// The result is sorted by draw order, and Navigate relies on that: its last entry lies on the
// topmost canvas with something to select. A widget for which no element is found keeps els.size()
// as its order and sorts to the end.
std::vector<Selectable*> UI::Navigable(Runtime& rt) {
  std::vector<UiElement> els = Collect(rt);
  // Draw order: the order of the widgets' first graphics in the element list.
  std::vector<std::pair<size_t, Selectable*>> found;
  for (Selectable* sel : LiveIn<Selectable>(rt, Tracked::Selectable)) {
    if (!Reachable(els, sel)) continue;
    size_t order = els.size();
    for (size_t i = 0; i < els.size(); ++i) {
      GameObject* go = els[i].graphic ? els[i].graphic->gameObject() : els[i].inputField->gameObject();
      if (IsUnder(go, sel->gameObject())) {
        order = i;
        break;
      }
    }
    found.emplace_back(order, sel);
  }
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<Selectable*> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

// Returns whether the command had an effect: a selection made, moved or dropped, a click sent, or
// a slider value changed. The UI system uses a false result to leave menu mode when nothing can be
// selected.
bool UI::Navigate(Runtime& rt, UiNavCommand cmd) {
  std::vector<Selectable*> nav = Navigable(rt);
  Selectable* cur = selected();
  if (cur && std::find(nav.begin(), nav.end(), cur) == nav.end()) cur = nullptr;  // hidden or covered now
  if (cmd == UiNavCommand::Cancel) {
    bool had = Selection().get() != nullptr;
    Selection() = nullptr;
    return had;
  }
  if (cmd == UiNavCommand::Submit) {
    if (!cur) return false;
    Click(cur);
    return true;
  }
  Vec2 dir = cmd == UiNavCommand::Up ? Vec2(0, 1) : cmd == UiNavCommand::Down ? Vec2(0, -1)
           : cmd == UiNavCommand::Left ? Vec2(-1, 0) : Vec2(1, 0);
  if (!cur) {
    // The first selection: on the topmost canvas that has something to select (a dialog
    // before the HUD behind it), the widget nearest its top left.
    if (nav.empty()) return false;
    Canvas* top = nav.back()->GetComponent<RectTransform>()->rootCanvas();
    Selectable* first = nullptr;
    Vec2 best{0.0f};
    for (Selectable* s : nav) {
      auto* r = s->GetComponent<RectTransform>();
      if (r->rootCanvas() != top) continue;
      Vec2 c = r->ScreenRect().center();
      // Centres within one pixel of height count as the same row, where the leftmost wins;
      // otherwise the higher one does. Centres at y = 400 and 400.6 are thus compared by x.
      if (!first || c.y > best.y + 1.0f || (std::abs(c.y - best.y) <= 1.0f && c.x < best.x)) {
        first = s;
        best = c;
      }
    }
    SetSelected(first);
    return true;
  }
  if (auto* slider = dynamic_cast<Slider*>(cur)) {
    bool horizontal = slider->direction == SliderDirection::LeftToRight || slider->direction == SliderDirection::RightToLeft;
    bool reversed = slider->direction == SliderDirection::RightToLeft || slider->direction == SliderDirection::TopToBottom;
    float along = horizontal ? dir.x : dir.y;
    // Commands along the slider's axis change its value, and those across it fall through to move
    // the selection. A range of 0 to 5 steps by 0.5, or by 1 with whole numbers. At the end of the
    // range the result is false and the selection stays. The bounds are ordered because std::clamp
    // needs low <= high.
    if (along != 0) {
      float step = slider->wholeNumbers ? 1.0f : (slider->maxValue - slider->minValue) / 10.0f;
      float v = std::clamp(slider->value() + (reversed ? -along : along) * step, std::min(slider->minValue, slider->maxValue),
                           std::max(slider->minValue, slider->maxValue));
      if (v == slider->value()) return false;
      slider->SetValue(v);
      return true;
    }
  }
  Vec2 from = cur->gameObject()->GetComponent<RectTransform>()->ScreenRect().center();
  Selectable* best = nullptr;
  float bestScore = 0;
  for (Selectable* s : nav) {
    if (s == cur) continue;
    Vec2 d = s->gameObject()->GetComponent<RectTransform>()->ScreenRect().center() - from;
    float along = d.x * dir.x + d.y * dir.y;
    float across = std::abs(d.x * dir.y - d.y * dir.x);
    // Keeps candidates in a cone around the direction and counts sideways distance double. Going
    // Down from (0, 0), a widget at (0, -100) scores 100, while one at (40, -50) has along 50 and
    // across 40 and scores 130, so the farther but straight one wins. On a tie the widget drawn
    // first is kept.
    if (along <= 1.0f || across > along * 2.0f) continue;  // not that way
    float score = along + 2.0f * across;
    if (!best || score < bestScore) {
      best = s;
      bestScore = score;
    }
  }
  if (!best) return false;
  SetSelected(best);
  return true;
}

// Does nothing when the runtime already has the system, so repeated calls are harmless. The
// EventSystem component owns the system and the runtime only refers to it, which is why the object
// must survive scene changes.
void InstallUI(Runtime& rt) {
  if (SystemOf(rt)) return;
  GameObject* go = rt.CreateObject("EventSystem");
  rt.DontDestroyOnLoad(go);
  auto* es = go->AddComponent<EventSystem>();
  es->system = std::make_unique<UiSystem>(rt);
  rt.AddSystem(es->system.get());
  Runtime* rp = &rt;
  // The query is global while the runtime is not. The captured pointer is first only compared with
  // the current runtime and is used only when they match.
  Input::SetPointerOverUiQuery([rp](Vec2 p) { return Runtime::Current() == rp && UI::IsPointerOverInteractive(*rp, p); });
}

// --- labels in the world --------------------------------------------------------------

Vec3 Label3D::worldPosition() const { return transform()->position() + offset; }

void Label3D::Reflect(Reflector& r) {
  r.Field("text", text);
  r.Field("color", color);
  r.Field("offset", offset);
  r.Enum("sizeMode", sizeMode);
  r.Field("size", size);
  r.Field("plate", plate);
  r.Field("plateColor", plateColor);
  r.Field("maxDistance", maxDistance);
  r.Field("maxPixels", maxPixels);
  r.Field("hideBehindWalls", hideBehindWalls);
}

namespace {
// Empty until a test is set. PlaceLabels then skips the wall check, so labels with hideBehindWalls
// are shown.
std::function<bool(const Vec3&, const Vec3&)>& LabelOcclusion() {
  static std::function<bool(const Vec3&, const Vec3&)> test;
  return test;
}
}  // namespace

void SetLabelOcclusionTest(std::function<bool(const Vec3& eye, const Vec3& point)> test) {
  LabelOcclusion() = std::move(test);
}

// Filters in order of cost, with the occlusion test last, and sorts from far to near so that
// nearer labels are drawn over farther ones. No main camera gives an empty list.
std::vector<LabelPlacement> PlaceLabels(Runtime& rt) {
  std::vector<LabelPlacement> out;
  Camera* cam = Camera::main();
  if (!cam) return out;
  Vec3 camPos = cam->transform()->position();
  Vec3 camUp = cam->transform()->up();
  float w = static_cast<float>(cam->pixelWidth()), h = static_cast<float>(cam->pixelHeight());
  for (Label3D* l : LiveIn<Label3D>(rt, Tracked::Label)) {
    if (!l->enabled() || l->text.empty()) continue;
    Vec3 wp = l->worldPosition();
    if (l->maxDistance > 0 && Distance(wp, camPos) > l->maxDistance) continue;
    Vec3 sp = cam->WorldToScreenPoint(wp);
    // Written as a negated comparison so that a NaN depth is rejected as well.
    if (!(sp.z > cam->nearClipPlane)) continue;  // behind the camera (or too close)
    LabelPlacement p;
    p.label = l;
    p.screen = Vec2(sp.x, sp.y);
    p.depth = sp.z;
    if (l->sizeMode == LabelSizeMode::ConstantPixels) {
      p.pixelHeight = l->size;
    } else {
      // Projects a second point, `size` world units along the camera's up vector, and takes the
      // distance on screen as the height: a base at y = 300 and a top at y = 322 give 22 pixels.
      // The label so shrinks with distance, and maxPixels caps it close up unless it is 0.
      Vec3 top = cam->WorldToScreenPoint(wp + camUp * l->size);
      p.pixelHeight = glm::length(Vec2(top.x, top.y) - p.screen);
      if (l->maxPixels > 0) p.pixelHeight = std::min(p.pixelHeight, l->maxPixels);
    }
    if (p.pixelHeight < 1.0f) continue;
    // The text's width is not known here, so the screen is extended by 20 text heights on each
    // side: an 18-pixel label is kept up to 360 pixels outside the edge.
    float margin = p.pixelHeight * 20;
    if (p.screen.x < -margin || p.screen.x > w + margin || p.screen.y < -margin || p.screen.y > h + margin) continue;
    if (l->hideBehindWalls && LabelOcclusion() && LabelOcclusion()(camPos, wp)) continue;
    out.push_back(p);
  }
  std::stable_sort(out.begin(), out.end(), [](const LabelPlacement& a, const LabelPlacement& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.label->serial() < b.label->serial();
  });
  return out;
}

// EventSystem is not in this list; InstallUI adds it from code.
void RegisterUIComponents() {
  ComponentRegistry::Register<Canvas>();
  ComponentRegistry::Register<RectTransform>();
  ComponentRegistry::Register<Image>();
  ComponentRegistry::Register<Panel>();
  ComponentRegistry::Register<Text>();
  ComponentRegistry::Register<CanvasGroup>();
  ComponentRegistry::Register<RectMask2D>();
  ComponentRegistry::Register<Button>();
  ComponentRegistry::Register<Slider>();
  ComponentRegistry::Register<Toggle>();
  ComponentRegistry::Register<ToggleGroup>();
  ComponentRegistry::Register<InputField>();
  ComponentRegistry::Register<ScrollRect>();
  ComponentRegistry::Register<VerticalLayoutGroup>();
  ComponentRegistry::Register<Label3D>();
}

}  // namespace bw
