#include "game/npc/look_at_controller.h"

#include <vector>

#include "engine/core/game_object.h"  // before the animator header, which needs it
#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "game/core/content_names.h"
#include "game/core/list_extension.h"
#include "game/npc/behaviour_motor.h"

// --- EffectTimer -------------------------------------------------------------------------------

void EffectTimer::Play(bw::GameObject* effect, float seconds) {
  if (!effect) return;
  auto* timer = effect->GetComponent<EffectTimer>();
  if (!timer) timer = effect->AddComponent<EffectTimer>();
  timer->remaining = seconds;
  timer->SetEnabled(true);
  effect->SetActive(true);
}

void EffectTimer::Update() {
  remaining -= bw::Time::deltaTime();
  if (remaining <= 0) {
    // Done: hidden, and out of the way of anyone who shows the effect by other means.
    remaining = 0;
    SetEnabled(false);
    gameObject()->SetActive(false);
  }
}

void EffectTimer::Reflect(bw::Reflector& r) { r.Field("remaining", remaining); }

namespace {

constexpr int32_t kPlayerPid = 256;

// The player's object that a collider belongs to (the collider's object or a parent
// tagged "Player"), or null.
bw::GameObject* PlayerOf(bw::GameObject* go) {
  for (bw::Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
    if (t->gameObject()->CompareTag("Player")) return t->gameObject();
  return nullptr;
}

// The player's head bone: the avatar's behaviour head in the auto game mode, else the
// head bone of the player's rig; the player's own object without either.
bw::GameObject* HeadOfPlayer(bw::GameObject* player) {
  if (auto* motor = player->GetComponentInChildren<BehaviourMotor>(true); motor && motor->head) return motor->head.get();
  if (auto* anim = player->GetComponentInChildren<bw::Animator>(true))
    if (bw::HumanRig* rig = anim->rig())
      if (bw::GameObject* h = rig->GetBoneObject(bw::HumanBone::Head)) return h;
  return player;
}

// The first effect object of the player, when the player carries a behaviour component.
bw::GameObject* PlayerEffect(bw::GameObject* player) {
  auto* motor = player->GetComponentInChildren<BehaviourMotor>(true);
  if (!motor || motor->particle.empty()) return nullptr;
  return motor->particle.front().get();
}

}  // namespace

// --- LookAtController ------------------------------------------------------------------------

LookAtController::LookAtController(const LookAtController& o)
    : bw::Component(o),
      lookTarget(o.lookTarget),
      animator(o.animator),
      nb(o.nb),
      lookRadius(o.lookRadius),
      body(o.body),
      head(o.head),
      eye(o.eye),
      t(o.t),
      v(o.v),
      targetPos(o.targetPos),
      playerHead(o.playerHead),
      viewAngle(o.viewAngle) {}

bool LookAtController::Visibility(const bw::Transform& target, const bw::Transform& self, float view) {
  const bw::Vec3 d = target.position() - self.position();
  if (d.x == 0 && d.y == 0 && d.z == 0) return true;
  const float a = bw::Angle(self.forward(), d);
  return a >= -view && a <= view;
}

void LookAtController::Awake() {
  if (!animator) animator = GetComponentInChildren<bw::Animator>(true);
  if (!nb) nb = GetComponentInParent<NpcBehaviour>();
}

void LookAtController::OnEnable() {
  AttachIK();
  routine_ = StartCoroutine(Watch());
}

void LookAtController::OnDisable() {
  lookTarget = nullptr;
  if (!routine_.empty()) StopCoroutine(routine_);
  routine_ = {};
  DetachIK();
}

void LookAtController::OnDestroy() { DetachIK(); }

void LookAtController::AttachIK() {
  DetachIK();
  bw::Animator* a = animator.get();
  if (!a) return;
  ikAnimator_ = a;
  ikListener_ = a->AddIKPassListener(
      this, [](bw::Component& c, bw::Animator&) { static_cast<LookAtController&>(c).OnAnimatorIK(); });
}

void LookAtController::DetachIK() {
  if (bw::Animator* a = ikAnimator_.get()) {
    a->RemoveIKPassListener(ikListener_);
    // The animator keeps look-at values until they change: a controller that stops
    // leaves the head free.
    a->SetLookAtWeight(0);
  }
  ikAnimator_ = nullptr;
  ikListener_ = 0;
}

void LookAtController::OnAnimatorIK() {
  bw::Animator* a = animator.get();
  if (!a) return;
  if (bw::GameObject* target = lookTarget.get()) {
    targetPos = target->transform().position();
    a->SetLookAtWeight(LOOK_WEIGHT, body, head, eye, LOOK_CLAMP);
    a->SetLookAtPosition(targetPos);
  } else {
    // Without a target the look returns to the animation.
    a->SetLookAtWeight(0);
  }
}

bw::Coroutine LookAtController::Watch() {
  for (;;) {
    // Decide: look for v seconds at somebody still in view, then away for t seconds.
    if (bw::GameObject* target = lookTarget.get()) {
      if (!Visibility(target->transform(), *transform(), viewAngle)) {
        lookTarget = nullptr;
        co_await bw::NextFrame();
        co_await bw::WaitForSeconds(v);
        lookTarget = nullptr;
        co_await bw::WaitForSeconds(t);
      } else {
        co_await bw::WaitForSeconds(v);
        lookTarget = nullptr;
        co_await bw::WaitForSeconds(t);
      }
    } else {
      co_await bw::WaitForSeconds(t);
    }
    Scan();
  }
}

void LookAtController::Scan() {
  bw::GameObject* self = gameObject();
  const uint32_t mask = (1u << game::kLayerPlayer) | (1u << game::kLayerNpc);
  std::vector<bw::Collider*> colliders = bw::Physics::OverlapSphere(transform()->position(), lookRadius, mask);
  ArrayExtension::Shuffle(colliders);
  NpcBehaviour* own = nb.get();
  for (bw::Collider* col : colliders) {
    bw::GameObject* go = col->gameObject();
    if (!go || go == self || go->transform().IsChildOf(self->transform())) continue;
    if (!Visibility(go->transform(), *transform(), viewAngle)) continue;
    if (bw::GameObject* player = PlayerOf(go)) {
      if (player == self) continue;
      if (!playerHead) playerHead = HeadOfPlayer(player);
      lookTarget = playerHead;
      if (own) {
        const auto& likes = own->record().likeData;
        for (size_t i = 0; i < likes.size(); ++i) {
          if (likes[i].relation != LikeData::Relation::LOVER) continue;
          if (!own->particle.empty()) EffectTimer::Play(own->particle.front().get(), HEART_TIME);
          if (likes[i].pid == kPlayerPid) EffectTimer::Play(PlayerEffect(player), HEART_TIME);
          break;  // the first lover decides about the player's heart
        }
      }
      return;
    }
    auto* other = go->GetComponentInParent<NpcBehaviour>();
    if (!other || other == own) continue;
    lookTarget = other->head ? other->head.get() : other->gameObject();
    return;
  }
}

void LookAtController::Reflect(bw::Reflector& r) {
  r.Field("lookTarget", lookTarget);
  r.Field("animator", animator);
  r.Field("nb", nb);
  r.Field("lookRadius", lookRadius);
  r.Field("body", body);
  r.Field("head", head);
  r.Field("eye", eye);
  r.Field("t", t);
  r.Field("v", v);
  r.Field("targetPos", targetPos);
  r.Field("playerHead", playerHead);
  r.Field("viewAngle", viewAngle);
}
