/*
 * Sets up the avatar display scene: camera, light, stage, the avatar and a canvas with two buttons
 * leading to the title and the game. ShowAvatar instantiates the character template while it is
 * inactive, strips the control and physics components, and only then activates it and adds the
 * AvatarTurn that rotates it. RegisterAvatarMakeScene ties the builder to the scene name, so
 * nothing is created until the scene is built.
 */
#include "game/scenes/avatar_make_scene.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/avatar/parts_config.h"
#include "game/core/player_data.h"
#include "game/core/text_localizer.h"
#include "game/scenes/loading_scene.h"
#include "game/scenes/title_scene.h"

void AvatarTurn::Update() {
  bw::Vec3 e = transform()->eulerAngles();
  // Scaling by the frame time keeps the speed independent of the frame rate; at 20 degrees per
  // second a full turn takes 18 seconds.
  e.y += degreesPerSecond * bw::Time::deltaTime();
  transform()->SetEulerAngles(e);
}

void AvatarTurn::Reflect(bw::Reflector& r) { r.Field("degreesPerSecond", degreesPerSecond); }

bw::GameObject* ShowAvatar(bw::Runtime& rt) {
  std::string path = "Character/" + PlayerData::playerData.model;
  // A saved model without a resource falls back to the model of a default-constructed PlayerData.
  // If that is missing too, the function returns null and the scene is shown without an avatar.
  if (!rt.HasResource(path)) path = "Character/" + PlayerData{}.model;
  bw::GameObject* tpl = rt.HasResource(path) ? rt.LoadResource(path) : nullptr;
  if (!tpl) {
    bw::Log::Warning("AvatarMake: no character template for the avatar");
    return nullptr;
  }
  // Built under an inactive holder: the player's own controls are taken off before anything wakes.
  bw::GameObject* holder = rt.CreateObject("(avatar)", nullptr, false);
  bw::GameObject* avatar = rt.Instantiate(*tpl, &holder->transform());
  avatar->SetName("Avatar");
  // The inner loop repeats until no component of the type is found, so duplicates go as well. It
  // relies on DestroyImmediate taking effect before the next lookup.
  for (const char* type : {"PlayerManager", "vThirdPersonInput", "ThirdPersonController", "ActionHandler",
                           "PickUpHandler", "VehicleHandler", "CharacterMover", "Rigidbody", "CapsuleCollider"})
    while (bw::Component* c = avatar->GetComponentByTypeName(type)) rt.DestroyImmediate(c);
  if (bw::Transform* plate = avatar->transform().Find("NameText")) plate->gameObject()->SetActive(false);
  // The avatar has to leave the holder before the holder is destroyed, or it would be destroyed
  // along with its parent.
  avatar->transform().SetParent(nullptr, false);
  rt.DestroyImmediate(holder);
  avatar->transform().SetPosition(bw::Vec3(0.0f));
  avatar->transform().SetEulerAngles({0, 180, 0});  // facing the camera
  avatar->SetActive(true);
  // The parts are applied after activation, on an avatar whose components are already awake.
  if (auto* parts = avatar->GetComponent<PartsConfig>()) parts->PartsSetting();
  avatar->AddComponent<AvatarTurn>();
  return avatar;
}

namespace {

void BuildAvatarMake(bw::Runtime& rt) {
  bw::GameObject* cam = rt.CreateObject("MainCamera");
  cam->SetTag("MainCamera");
  cam->AddComponent<bw::Camera>()->fieldOfView = 35;
  cam->transform().SetPosition({0, 1.1f, -4.2f});
  cam->transform().LookAt(bw::Vec3(0, 0.9f, 0));
  bw::GameObject* sun = rt.CreateObject("Sun");
  sun->transform().SetEulerAngles({40, 20, 0});
  sun->AddComponent<bw::Light>();
  bw::GameObject* floor = rt.CreateObject("Stage");
  auto* mr = floor->AddComponent<bw::MeshRenderer>();
  mr->SetMesh(bw::Mesh::Cylinder(1.2f, 0.05f, 32));
  mr->SetSharedMaterials({bw::MaterialLibrary::Create({0.85f, 0.82f, 0.9f, 1})});
  mr->isStatic = true;
  // The result is not needed here, so a null avatar does not stop the rest of the scene from being
  // built.
  ShowAvatar(rt);

  bw::GameObject* canvasGo = rt.CreateObject("Canvas");
  canvasGo->AddComponent<bw::RectTransform>();
  auto* canvas = canvasGo->AddComponent<bw::Canvas>();
  canvas->referenceResolution = {1280, 720};
  canvas->matchWidthOrHeight = 0.5f;
  bw::GameObject* title = rt.CreateObject("AvatarTitle", &canvasGo->transform());
  title->AddComponent<bw::RectTransform>()->Place({0.5f, 1}, {0, -50}, {900, 60});
  auto* t = title->AddComponent<bw::Text>();
  t->text = TextLocalizer::textSet("アバター", "Avatar");
  t->fontSize = 44;
  t->color = {0.16f, 0.18f, 0.3f, 1};
  t->alignment = bw::TextAnchor::MiddleCenter;
  // The buttons are 300 wide and their positions 340 apart, which leaves a gap of 40 between them.
  // Each gets its own loading overlay for its target scene; only this one also passes a question
  // to confirm.
  AddSceneButton(rt, *canvasGo, "ReturnButton", TextLocalizer::textSet("タイトルへ", "To the title"), {-170, 40},
                 {300, 64}, CreateLoadingOverlay(rt, "Title"), {0.35f, 0.5f, 0.75f, 0.95f}, "タイトルに戻りますか？",
                 "Return to the title?");
  AddSceneButton(rt, *canvasGo, "StartButton", TextLocalizer::textSet("はじめる", "Start"), {170, 40}, {300, 64},
                 CreateLoadingOverlay(rt, "GameScene"), {0.95f, 0.55f, 0.45f, 0.95f});
}

}  // namespace

void RegisterAvatarMakeScene(bw::Runtime& rt) { rt.RegisterScene("AvatarMake", BuildAvatarMake); }
