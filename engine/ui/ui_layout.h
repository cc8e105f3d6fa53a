// Module-private: the layout solver shared by the UI model and its drawing.
#pragma once
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace bw::uidetail {

// Maps a point of an element's own frame (canvas units) to screen pixels.
struct Frame {
  Vec2 s{1.0f}, o{0.0f};
  Vec2 Apply(Vec2 p) const { return s * p + o; }
  UiRect Apply(const UiRect& r) const {
    Vec2 a = Apply(r.min), b = Apply(r.max);
    return {glm::min(a, b), glm::max(a, b)};
  }
};

// An element's rectangle in its own frame (the rectangle its children fill),
// its pivot point in that frame and the frame's mapping to the screen.
struct Solved {
  UiRect rect;
  Vec2 pivotPoint{0.0f};
  Frame frame;
  UiRect screen() const { return frame.Apply(rect); }
};

bool IsRootCanvas(const GameObject* go);
Solved SolveRoot(const GameObject* go, Vec2 screen);
Solved SolveChild(const GameObject* go, const Solved& parent);
Solved Solve(const GameObject* go, Vec2 screen);
Vec2 ScreenSize();

// The enabled UI components of live objects by kind, kept by their OnEnable and OnDisable so
// that the UI's work each frame does not walk every object of the scene.
enum class Tracked { Canvas, Layout, Label, Selectable, Count };
void Track(Tracked kind, Component* c, bool enabled);
std::vector<Component*> TrackedIn(const Runtime& rt, Tracked kind);  // in object creation order
template <class T>
std::vector<T*> LiveIn(const Runtime& rt, Tracked kind) {
  std::vector<T*> out;
  for (Component* c : TrackedIn(rt, kind))
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}

}  // namespace bw::uidetail
