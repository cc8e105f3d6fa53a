/*
 * Puts a carried character into its pose on a "Dakko" message, animator first and placement
 * second. The two parts are independent: a missing animator still lets the character be placed.
 */
#include "game/npc/pose.h"

#include "engine/core/game_object.h"  // before the animator header, which needs it
#include "engine/anim/animator.h"
#include "engine/core/reflect.h"
#include "game/npc/action_mode.h"
#include "game/player/item.h"

void Pose::Awake() {
  // An animator that is already set is kept; the search only fills an empty reference.
  if (!animator) animator = GetComponentInChildren<bw::Animator>(true);
}

void Pose::Dakko(int charaType) {
  if (bw::Animator* a = animator.get()) {
    // Has to come before SetBool, or it would clear "IsDakko" as well.
    ClearAnimBools(*a);
    a->SetBool("IsDakko", true);
    a->updateMode = bw::AnimatorUpdateMode::AnimatePhysics;
  }
  const int slot = Item::BodySlot(charaType);
  // Guards the array indexing below: only slots 0 to 3 have an offset.
  if (slot < 0 || slot >= kSlotCount) return;
  bw::Transform& t = *transform();
  t.SetLocalPosition(dakkoPos[static_cast<size_t>(slot)]);
  t.SetLocalEulerAngles(dakkoRot[static_cast<size_t>(slot)]);
  t.SetLocalScale(bw::Vec3(1.0f));
}

bool Pose::OnMessage(std::string_view op, const bw::MessageArg& arg) {
  if (op != "Dakko") return false;
  Dakko(arg.AsInt());
  return true;
}

void Pose::Reflect(bw::Reflector& r) {
  r.Field("animator", animator);
  r.Field("dakkoPos", dakkoPos.data(), dakkoPos.size());
  r.Field("dakkoRot", dakkoRot.data(), dakkoRot.size());
}
