/*
 * Keeps a sprite name, held by an image, visible in the world as a material on a sprite renderer,
 * and animates the object that carries it. Enabling the component registers the late update,
 * restarts the display time and switches canvas and image on; disabling undoes the registration
 * and switches both off. Each late update first picks up a changed sprite name, then, while an
 * exit time is set, counts towards it, turns the canvas to the main camera and bobs the icon.
 */
#include "game/npc/face_icon.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"

// The copy starts with a fresh timer and leaves posiTaken_ and shownSprite_ at their defaults, so
// its first enable measures its own resting height.
FaceIcon::FaceIcon(const FaceIcon& o)
    : bw::Component(o),
      image(o.image),
      icon(o.icon),
      nowPosi(o.nowPosi),
      currentTime(0),
      exitTime(o.exitTime),
      canvas(o.canvas),
      rect(o.rect) {}

// With length 0.3 the period is 0.6: t = 0.15 and t = 0.45 both give 0.15, once rising and once
// falling. Negative t is wrapped into the period first.
float FaceIcon::PingPong(float t, float length) {
  if (length <= 0) return 0;
  const float period = 2 * length;
  float m = std::fmod(t, period);
  if (m < 0) m += period;
  return length - std::fabs(m - length);
}

const std::vector<std::string>& FaceIcon::DefaultIcons() {
  static const std::vector<std::string> icons = {"FaceIcon/Chat", "FaceIcon/Cry", "FaceIcon/Angry", "FaceIcon/Happy",
                                                 "FaceIcon/Love"};
  return icons;
}

void FaceIcon::Awake() {
  if (!image && !canvas) {
    bw::GameObject* go = gameObject();
    auto* img = go->AddComponent<bw::Image>();
    img->raycastTarget = false;
    img->SetEnabled(false);
    image = img;
    auto* sprite = go->AddComponent<bw::SpriteRenderer>();
    sprite->size = {ICON_SIZE, ICON_SIZE};
    sprite->SetEnabled(false);
    canvas = sprite;
  }
  if (icon.empty()) icon = DefaultIcons();
  if (!rect && image) rect = image->gameObject();
}

void FaceIcon::ShowSprite() {
  auto* sprite = dynamic_cast<bw::SpriteRenderer*>(canvas.get());
  bw::Image* img = image.get();
  // Comparing names limits the material lookup to actual sprite changes, since this runs every
  // late update.
  if (!sprite || !img || img->sprite == shownSprite_) return;
  shownSprite_ = img->sprite;
  sprite->material = shownSprite_.empty() ? nullptr : bw::MaterialLibrary::Find(SpriteMaterial(shownSprite_));
}

void FaceIcon::OnEnable() {
  OrderedUpdate::OnLateUpdate += UpdateCallback(this, &FaceIcon::OnLateUpdate);
  currentTime = 0;
  // Taken only once: hiding leaves the object at its bobbed height, so measuring again would make
  // the icon creep upwards.
  if (!posiTaken_) {
    if (bw::GameObject* r = rect.get()) nowPosi = r->transform().localPosition().y;
    posiTaken_ = true;
  }
  ShowSprite();
  if (canvas) canvas->SetEnabled(true);
  if (image) image->SetEnabled(true);
}

void FaceIcon::OnDisable() {
  OrderedUpdate::OnLateUpdate -= UpdateCallback(this, &FaceIcon::OnLateUpdate);
  if (canvas) canvas->SetEnabled(false);
  if (image) image->SetEnabled(false);
}

void FaceIcon::OnLateUpdate() {
  ShowSprite();  // the behaviour code may change the sprite while the icon shows
  if (exitTime == 0) return;
  currentTime += bw::Time::deltaTime();
  if (currentTime >= exitTime) {
    SetEnabled(false);
    currentTime = 0;
    return;
  }
  bw::GameObject* r = rect.get();
  bw::GameObject* turned = canvas ? canvas->gameObject() : r;
  if (bw::Camera* cam = bw::Camera::main(); cam && turned) turned->transform().SetRotation(cam->transform()->rotation());
  if (r) {
    bw::Vec3 p = r->transform().localPosition();
    // Offsets the resting height, not the current one, so nothing accumulates; a full bob takes
    // 0.6 / 0.5 = 1.2 seconds.
    p.y = nowPosi + PingPong(BOB_SPEED * bw::Time::time(), BOB_HEIGHT);
    r->transform().SetLocalPosition(p);
  }
}

void FaceIcon::Reflect(bw::Reflector& r) {
  r.Field("image", image);
  r.Field("icon", icon);
  r.Field("nowPosi", nowPosi);
  r.Field("currentTime", currentTime);
  r.Field("exitTime", exitTime);
  r.ComponentRef("canvas", canvas, "SpriteRenderer");
  r.Field("rect", rect);
}
