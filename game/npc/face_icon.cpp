#include "game/npc/face_icon.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"

FaceIcon::FaceIcon(const FaceIcon& o)
    : bw::Component(o),
      image(o.image),
      icon(o.icon),
      nowPosi(o.nowPosi),
      currentTime(0),
      exitTime(o.exitTime),
      canvas(o.canvas),
      rect(o.rect) {}

float FaceIcon::PingPong(float t, float length) {
  if (length <= 0) return 0;
  const float period = 2 * length;
  float m = std::fmod(t, period);
  if (m < 0) m += period;
  return length - std::fabs(m - length);
}

void FaceIcon::Awake() {
  if (!rect && image) rect = image->gameObject();
}

void FaceIcon::OnEnable() {
  OrderedUpdate::OnLateUpdate += UpdateCallback(this, &FaceIcon::OnLateUpdate);
  currentTime = 0;
  if (!posiTaken_) {
    if (bw::GameObject* r = rect.get()) nowPosi = r->transform().localPosition().y;
    posiTaken_ = true;
  }
  if (canvas) canvas->SetEnabled(true);
  if (image) image->SetEnabled(true);
}

void FaceIcon::OnDisable() {
  OrderedUpdate::OnLateUpdate -= UpdateCallback(this, &FaceIcon::OnLateUpdate);
  if (canvas) canvas->SetEnabled(false);
  if (image) image->SetEnabled(false);
}

void FaceIcon::OnLateUpdate() {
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
  r.ComponentRef("canvas", canvas, "Label3D");
  r.Field("rect", rect);
}
