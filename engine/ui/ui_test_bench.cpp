/*
 * Puts labels and a small HUD into a bench scene once that scene has loaded.
 * AddUiToRenderTestScene only registers a listener, so it has to be called before the load. When
 * the matching scene arrives, Decorate hangs Label3D components on the anchor objects it finds and
 * builds a canvas with a panel, text lines and a button. The listener keeps a reference to the
 * runtime and must not be called after it is gone.
 */
#include "engine/ui/ui_test_bench.h"

#include <string>

#include "engine/core/runtime.h"
#include "engine/ui/ui.h"

namespace bw {
namespace {

// `where` goes to Place together with the offset and the size, and the callers use the same value
// pairs for their panels and buttons, so one helper serves both the corner-aligned lines and the
// centred caption.
void AddText(Runtime& rt, GameObject* parent, const std::string& s, Vec2 where, Vec2 pos, Vec2 size, int fontSize,
             Color color, TextAnchor align = TextAnchor::MiddleLeft) {
  GameObject* go = rt.CreateObject("Text", &parent->transform());
  go->AddComponent<RectTransform>()->Place(where, pos, size);
  auto* t = go->AddComponent<Text>();
  t->text = s;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
}

void Decorate(Runtime& rt) {
  // Name plates over the characters, speech lines over two of them.
  const char* names[] = {"高橋 葵 / Aoi", "佐藤 蓮 / Ren", "鈴木 陽菜 / Hina", "田中 先生 / Mr Tanaka"};
  const char* lines[] = {"おはよう！", "Good morning!", "", ""};
  int i = 0;
  for (GameObject* g : rt.AllObjects()) {
    // `i` counts matching anchors, not objects, and also indexes both arrays, so anchors beyond
    // the fourth are left bare.
    if (g->name() != "LabelAnchor" || i >= 4) continue;
    auto* plate = g->AddComponent<Label3D>();
    plate->text = names[i];
    plate->size = 0.22f;
    // A line without a first character adds no speech object, only the name plate.
    if (lines[i][0]) {
      GameObject* speech = rt.CreateObject("Speech", &g->transform());
      speech->transform().SetLocalPosition({0, 0.35f, 0});
      auto* l = speech->AddComponent<Label3D>();
      l->text = lines[i];
      l->size = 0.2f;
      l->color = {0.15f, 0.15f, 0.2f, 1};
      l->plateColor = {1, 1, 1, 0.85f};
    }
    ++i;
  }
  // A HUD panel: the clock, a message line and a button.
  GameObject* canvasGo = rt.CreateObject("Canvas");
  canvasGo->AddComponent<RectTransform>();
  auto* canvas = canvasGo->AddComponent<Canvas>();
  canvas->referenceResolution = {1280, 720};
  canvas->matchWidthOrHeight = 0.5f;
  GameObject* panel = rt.CreateObject("Panel", &canvasGo->transform());
  panel->AddComponent<RectTransform>()->Place({0, 1}, {16, -16}, {360, 132});
  panel->AddComponent<Panel>()->color = {0.08f, 0.1f, 0.16f, 0.72f};
  const Color white{1, 1, 1, 1};
  AddText(rt, panel, "4/12(月) 午前 07:30", {0, 1}, {16, -12}, {330, 34}, 24, white);
  AddText(rt, panel, "#12 高橋 葵 は 佐藤 蓮 と話している", {0, 1}, {16, -52}, {330, 28}, 17, {1, 0.93f, 0.7f, 1});
  AddText(rt, panel, "#12 Aoi Takahashi is talking with Ren Sato", {0, 1}, {16, -84}, {330, 28}, 17,
          {0.8f, 0.9f, 1, 1});
  GameObject* buttonGo = rt.CreateObject("Button", &canvasGo->transform());
  buttonGo->AddComponent<RectTransform>()->Place({1, 0}, {-16, 16}, {180, 56});
  buttonGo->AddComponent<Image>()->color = {0.95f, 0.55f, 0.45f, 0.95f};
  buttonGo->AddComponent<Button>();
  AddText(rt, buttonGo, "話す / Talk", {0.5f, 0.5f}, {0, 0}, {170, 50}, 22, white, TextAnchor::MiddleCenter);
}

}  // namespace

void AddUiToRenderTestScene(Runtime& rt) {
  rt.AddSceneLoadedListener([&rt](std::string_view scene) {
    if (scene == "RenderTest") Decorate(rt);
  });
}

}  // namespace bw
