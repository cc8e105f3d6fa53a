/*
 * Shows short texts one after another that rise from a point and disappear. Emit creates an
 * emitter and fills its queue; the emitter's coroutine spawns one DamageUI label per text and
 * destroys the emitter along with the last spawn. Each label then faces the camera and climbs on
 * its own until it removes itself.
 */
#include "game/ui/up_move_text.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"

void DamageUI::Start() {
  if (!damageText) damageText = GetComponent<bw::Label3D>();
  if (damageText) damageText->text = damageStr;
}

void DamageUI::OnEnable() { OrderedUpdate::OnLateUpdate += UpdateCallback(this, &DamageUI::OnLateUpdate); }
void DamageUI::OnDisable() { OrderedUpdate::OnLateUpdate -= UpdateCallback(this, &DamageUI::OnLateUpdate); }

void DamageUI::OnLateUpdate() {
  // Guards against moving or destroying the label again once its destruction has been requested.
  if (destroyPending()) return;
  bw::Transform* t = transform();
  if (auto* cam = bw::Camera::main()) t->SetRotation(cam->transform()->rotation());
  t->SetPosition(t->position() + bw::Vec3(0, 1, 0) * moveValue * bw::Time::deltaTime());
  // The limit is absolute: with y 1.5 and up 1 the label goes once it is above 2.5.
  if (t->position().y > y + up) gameObject()->runtime()->Destroy(gameObject());
}

void DamageUI::Reflect(bw::Reflector& r) {
  r.Field("damageStr", damageStr);
  r.Field("damageText", damageText);
  r.Field("moveValue", moveValue);
  r.Field("up", up);
  r.Field("y", y);
}

UpMoveText* UpMoveText::Emit(bw::Runtime& rt, const bw::Vec3& position, std::vector<std::string> texts) {
  bw::GameObject* go = rt.Instantiate(RESOURCE, position, bw::Quat(1, 0, 0, 0));
  if (!go) return nullptr;
  auto* emitter = go->GetComponent<UpMoveText>();
  // The texts have to be in place before the emitter's Start, because Run destroys an emitter
  // whose queue is empty.
  if (emitter)
    for (auto& s : texts) emitter->msg.push_back(std::move(s));
  return emitter;
}

void UpMoveText::Start() { StartCoroutine(Run()); }

bw::Coroutine UpMoveText::Run() {
  bw::Runtime* rt = gameObject()->runtime();
  // An emitter that was given nothing to show would otherwise stay in the scene for good.
  if (msg.empty()) {
    rt->Destroy(gameObject());
    co_return;
  }
  for (size_t n = 0; n < msg.size(); ++n) {
    bw::Vec3 forward(0, 0, 0);
    if (auto* cam = bw::Camera::main()) forward = cam->transform()->forward();
    // Shifts the label from the emitter towards the viewer; without a main camera forward is zero
    // and it appears at the emitter itself.
    bw::Vec3 at = transform()->position() - TOWARDS_CAMERA * forward;
    if (bw::GameObject* label = rt->Instantiate(DamageUI::RESOURCE, at, bw::Quat(1, 0, 0, 0))) {
      if (auto* d = label->GetComponent<DamageUI>()) {
        // Set before the label's Start, which copies damageStr into the visible text.
        d->damageStr = msg[n];
        // Uses the emitter's height, not the shifted one, so the end height does not depend on the
        // camera's tilt.
        d->y = transform()->position().y;
      }
    }
    // Ends without a last wait: three texts appear after 0, 1 and 2 intervals.
    if (n + 1 == msg.size()) {
      rt->Destroy(gameObject());
      co_return;
    }
    co_await bw::WaitForSeconds(INTERVAL);
  }
}

void UpMoveText::Reflect(bw::Reflector& r) { r.Field("msg", msg); }

void RegisterFloatingTextResources(bw::Runtime& rt) {
  // A template that is already registered takes precedence over this default.
  if (!rt.HasResource(DamageUI::RESOURCE))
    rt.RegisterResource(DamageUI::RESOURCE, [](bw::GameObject& root) {
      auto* label = root.AddComponent<bw::Label3D>();
      label->offset = bw::Vec3(0.0f);
      label->plate = false;
      label->size = 0.2f;
      auto* d = root.AddComponent<DamageUI>();
      d->damageText = label;
    });
  if (!rt.HasResource(UpMoveText::RESOURCE))
    rt.RegisterResource(UpMoveText::RESOURCE, [](bw::GameObject& root) { root.AddComponent<UpMoveText>(); });
}
