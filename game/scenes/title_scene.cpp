/*
 * Builds the title scene in code: a camera, a light and a school made of simple shapes, then a
 * canvas with labels and two buttons. RegisterTitleScene gives BuildTitle to the runtime as the
 * builder of "Title"; once the scene runs, the labels fill in their texts and TitleCamera moves
 * the view. Each button has its own inactive overlay, so a click goes from the Button to
 * SceneChange, which switches on the LoadingScene that loads the next scene.
 */
#include "game/scenes/title_scene.h"

#include <cmath>

#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/core/text_localizer.h"
#include "game/scenes/avatar_make_scene.h"
#include "game/scenes/loading_scene.h"
#include "game/scenes/scene_change.h"

void GameTitle::Start() {
  if (auto* t = GetComponent<bw::Text>()) t->text = "Brindlewood 2";
}

void Version::Start() {
  if (auto* t = GetComponent<bw::Text>()) t->text = "Version " + bw::Platform::version();
}

void TitleCamera::Update() {
  // Swings gently across the front of the school.
  angle_ += degreesPerSecond * bw::Time::deltaTime();
  // The sine turns the steadily growing angle_ into a swing of at most 35 degrees to either side.
  // At angle_ 20 it gives 0.342 * 35, about 12 degrees, which at radius 36 puts the camera near x
  // 7.5, z 39.2. At 4 degrees per second a full swing takes 90 seconds.
  float a = std::sin(angle_ * bw::kDeg2Rad) * 35.0f * bw::kDeg2Rad;
  transform()->SetPosition({std::sin(a) * radius, height, 4 + std::cos(a) * radius});
  transform()->LookAt(bw::Vec3(0, 6.5f, -4));
}

void TitleCamera::Reflect(bw::Reflector& r) {
  r.Field("degreesPerSecond", degreesPerSecond);
  r.Field("radius", radius);
  r.Field("height", height);
}

namespace {

// The position is relative to the parent when there is one, else to the world. The shape is marked
// static, so use this only for things that stay where they are put.
bw::GameObject* Shape(bw::Runtime& rt, const char* name, std::shared_ptr<bw::Mesh> mesh, bw::Color c, bw::Vec3 pos,
                      bw::Transform* parent = nullptr) {
  bw::GameObject* go = rt.CreateObject(name, parent);
  go->transform().SetLocalPosition(pos);
  auto* mr = go->AddComponent<bw::MeshRenderer>();
  mr->SetMesh(std::move(mesh));
  mr->SetSharedMaterials({bw::MaterialLibrary::Create(c)});
  mr->isStatic = true;
  return go;
}

bw::GameObject* UiText(bw::Runtime& rt, bw::GameObject* parent, const std::string& s, bw::Vec2 where, bw::Vec2 pos,
                       bw::Vec2 size, int fontSize, bw::Color color, bw::TextAnchor align) {
  bw::GameObject* go = rt.CreateObject("Text", &parent->transform());
  go->AddComponent<bw::RectTransform>()->Place(where, pos, size);
  auto* t = go->AddComponent<bw::Text>();
  t->text = s;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
  return go;
}

void BuildTitle(bw::Runtime& rt) {
  // A small view of the school under a spring sky.
  bw::GameObject* cam = rt.CreateObject("MainCamera");
  cam->SetTag("MainCamera");
  cam->AddComponent<bw::Camera>()->fieldOfView = 50;
  cam->AddComponent<TitleCamera>();
  bw::GameObject* sun = rt.CreateObject("Sun");
  sun->transform().SetEulerAngles({50, 160, 0});  // from behind the camera, onto the front of the school
  sun->AddComponent<bw::Light>();
  Shape(rt, "Ground", bw::Mesh::Plane({200, 200}), {0.55f, 0.72f, 0.42f, 1}, {0, 0, 0});
  Shape(rt, "Yard", bw::Mesh::Box({30, 0.05f, 16}), {0.86f, 0.8f, 0.66f, 1}, {0, 0.02f, 4});
  bw::GameObject* school = Shape(rt, "School", bw::Mesh::Box({28, 10, 8}), {0.93f, 0.88f, 0.78f, 1}, {0, 5, -8});
  // Half the school's height (5) plus half the roof's thickness (0.25) gives y 5.25, so the roof
  // rests on the walls.
  Shape(rt, "Roof", bw::Mesh::Box({28.6f, 0.5f, 8.6f}), {0.72f, 0.3f, 0.25f, 1}, {0, 5.25f, 0}, &school->transform());
  // Relative to the school's centre, x runs from -11.5 to 11.6 and y is -2.8, 0.2 or 3.2, which is
  // 2.2, 5.2 or 8.2 above the ground. The front wall is at z 4, so a pane 0.1 deep at 4.02 stands
  // out by 0.07.
  for (int floor = 0; floor < 3; ++floor)
    for (int i = 0; i < 8; ++i)
      Shape(rt, "Window", bw::Mesh::Box({2.0f, 1.4f, 0.1f}), {0.45f, 0.6f, 0.78f, 1},
            {-11.5f + i * 3.3f, -2.8f + floor * 3.0f, 4.02f}, &school->transform());
  // Turned about x so that the flat face, not the rim, looks forward. Its front at z 4.16 lies
  // before the window fronts at 4.07, which it partly overlaps.
  Shape(rt, "Clock", bw::Mesh::Cylinder(0.8f, 0.12f, 20), {0.98f, 0.98f, 0.95f, 1}, {0, 3.6f, 4.1f},
        &school->transform())
      ->transform()
      .SetLocalEulerAngles({90, 0, 0});
  const bw::Color blossom{0.98f, 0.78f, 0.85f, 1}, leaf{0.36f, 0.6f, 0.32f, 1}, bark{0.45f, 0.32f, 0.22f, 1};
  for (int i = 0; i < 6; ++i) {
    // Six trees from x -15 to 15, with blossom on the even ones and leaves on the odd. The crown
    // reaches down to y 1.6 and so hides the trunk's top at 2.4.
    float x = -15 + i * 6.0f;
    Shape(rt, "Trunk", bw::Mesh::Cylinder(0.25f, 2.4f, 8), bark, {x, 1.2f, 13});
    Shape(rt, "Crown", bw::Mesh::Sphere(1.8f, 10, 7), i % 2 ? leaf : blossom, {x, 3.4f, 13});
  }

  // The title, the version and the way in.
  bw::GameObject* canvasGo = rt.CreateObject("Canvas");
  canvasGo->AddComponent<bw::RectTransform>();
  auto* canvas = canvasGo->AddComponent<bw::Canvas>();
  canvas->referenceResolution = {1280, 720};
  canvas->matchWidthOrHeight = 0.5f;
  const bw::Color ink{0.16f, 0.18f, 0.3f, 1};
  // Created empty because GameTitle writes the text in Start; it looks for the Text on its own
  // object, so both must sit together. The version label below works the same way.
  UiText(rt, canvasGo, "", {0.5f, 1}, {0, -90}, {900, 110}, 84, ink, bw::TextAnchor::MiddleCenter)
      ->AddComponent<GameTitle>();
  UiText(rt, canvasGo, TextLocalizer::textSet("学園サンドボックス", "a school-life sandbox"), {0.5f, 1}, {0, -170},
         {900, 40}, 26, ink, bw::TextAnchor::MiddleCenter);
  UiText(rt, canvasGo, "", {1, 0}, {-16, 12}, {300, 30}, 18, ink, bw::TextAnchor::LowerRight)->AddComponent<Version>();
  // "Start" into the game, and to the avatar editor: each through its own loading overlay.
  AddSceneButton(rt, *canvasGo, "StartButton", TextLocalizer::textSet("はじめる", "Start"), {0, 130}, {280, 72},
                 CreateLoadingOverlay(rt, "GameScene"), {0.95f, 0.55f, 0.45f, 0.95f});
  AddSceneButton(rt, *canvasGo, "AvatarButton", TextLocalizer::textSet("アバター", "Avatar"), {0, 46}, {280, 60},
                 CreateLoadingOverlay(rt, "AvatarMake"), {0.35f, 0.5f, 0.75f, 0.95f});
}

}  // namespace

bw::GameObject* AddSceneButton(bw::Runtime& rt, bw::GameObject& canvas, const std::string& name,
                               const std::string& label, bw::Vec2 pos, bw::Vec2 size, bw::GameObject* overlay,
                               bw::Color color, const std::string& questionJpn, const std::string& questionEng) {
  // Created inactive and switched on last, so that SceneChange has its overlay and questions, and
  // the button its message, before they become active.
  bw::GameObject* go = rt.CreateObject(name, &canvas.transform(), false);
  go->AddComponent<bw::RectTransform>()->Place({0.5f, 0}, pos, size);
  go->AddComponent<bw::Image>()->color = color;
  auto* change = go->AddComponent<SceneChange>();
  // May be null when the overlay template does not exist; a click then only logs a warning in
  // SceneChange.
  change->Sceneloading = overlay;
  change->messageJpn = questionJpn;
  change->messageEng = questionEng;
  // A question in either language is enough to ask first; the two title buttons pass none and
  // start at once.
  go->AddComponent<bw::Button>()->onClickMessage = questionJpn.empty() && questionEng.empty() ? "OnButton" : "OnConfirm";
  // The label box is 20 narrower and 8 lower than the button, and the font size is cut to a whole
  // number: height 72 gives 31, height 60 gives 26.
  UiText(rt, go, label, {0.5f, 0.5f}, {0, 0}, size - bw::Vec2(20, 8), static_cast<int>(size.y * 0.44f), {1, 1, 1, 1},
         bw::TextAnchor::MiddleCenter);
  go->SetActive(true);
  return go;
}

// The avatar scene is registered along with the title because a title button leads there.
// "GameScene" is not registered here; while the runtime does not know it, "Start" only logs an
// error and its overlay closes again.
void RegisterTitleScene(bw::Runtime& rt) {
  rt.RegisterScene("Title", BuildTitle);
  RegisterAvatarMakeScene(rt);
}

void RegisterTitleComponents() {
  bw::ComponentRegistry::Register<GameTitle>();
  bw::ComponentRegistry::Register<Version>();
  bw::ComponentRegistry::Register<TitleCamera>();
}
