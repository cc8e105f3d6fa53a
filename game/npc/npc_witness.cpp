/*
 * Drives three per-frame behaviours that each carry their own end condition: an action ends by its
 * clock, an attack by distance, and a crisis by its clock or the state of its target. Each end
 * path switches off the animator bool and attack collider it may have left on, since these outlast
 * the mode. A lost target sends an action or attack through ForceBehaviour instead.
 */
#include "game/npc/npc_witness.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_talk.h"
#include "game/npc/npc_tell.h"

void NpcAction::Action(NpcBehaviour& nb) {
  if (!nb.target) {
    ForceBehaviour(nb.gameObject());
    return;
  }
  nb.SetInputVertical(0);
  nb.EnableTrigger(false);
  nb.speed = 0;
  if (currentTime <= ACTION_TIME) {
    currentTime += nb.FrameTime();
    return;
  }
  currentTime = 0;
  inBehaviour = false;
  // NONE means that no animation was chosen, so there is no bool to switch off.
  if (animName != AnimName::NONE) nb.SetAnimBool(animName, false);
  actionInterval = 5;
  if (nb.npcTell) nb.npcTell->tellInterval = 5;
  if (nb.npcTalk) nb.npcTalk->talkInterval = 5;
  if (nb.attackHandler) nb.attackHandler->isAttack = false;
  nb.EnableAttackCollider(false);
  nb.BehaviourEnd();
}

void NpcAction::Reflect(bw::Reflector& r) {
  r.Field("inBehaviour", inBehaviour);
  r.Field("currentTime", currentTime);
  r.Field("actionInterval", actionInterval);
  r.Enum("animName", animName);
}

void NpcAttack::Attack(NpcBehaviour& nb) {
  if (!nb.target) {
    ForceBehaviour(nb.gameObject());
    return;
  }
  if (nb.attackHandler) nb.attackHandler->isAttack = true;
  nb.EnableAttackCollider(true);
  nb.SetAnimBool(AnimName::IsAttack, true);
  nb.StandStill();
  nb.EnableGaze(false);
  const float range = BehaviourMotor::ATTACK_RANGE;
  // Compares squares, which saves a root: a range of 2 would be tested against 4. The attack state
  // set above is taken back in the same call when the target is too far away.
  if (nb.TargetDistanceSq() > range * range) {
    nb.SetAnimBool(AnimName::IsAttack, false);
    nb.actionMode = ActionMode::IDLE;
    if (nb.attackHandler) nb.attackHandler->isAttack = false;
    nb.EnableAttackCollider(false);
    nb.EnableGaze(true);
  }
}

void CrisisHandler::Observ(NpcBehaviour& nb) {
  if (!nb.inEscape && !nb.inAttack) return;
  currentTime += nb.FrameTime();
  bw::GameObject* t = nb.target.get();
  // A null target does not count as gone here, so without one only the clock ends the crisis.
  const bool targetGone = t && (t->CompareTag("Corpse") || !t->activeInHierarchy());
  if (!targetGone && currentTime < CRISIS_TIME) return;
  currentTime = 0;
  nb.inEscape = false;
  nb.inAttack = false;
  nb.inOrder = false;
  nb.actionMode = ActionMode::IDLE;
  nb.actionOrder = ActionMode::IDLE;
  // Both targets are dropped before the patrol restarts, so that the character does not keep hold
  // of the one it fled from or pursued.
  nb.target = nullptr;
  nb.targetPlayer = nullptr;
  nb.SetAnimBool(AnimName::IsAttack, false);
  if (nb.attackHandler) nb.attackHandler->isAttack = false;
  nb.EnableAttackCollider(false);
  nb.HideActionText();
  if (!nb.freeMode) nb.RestartPatrol();
}

void CrisisHandler::Reflect(bw::Reflector& r) { r.Field("currentTime", currentTime); }
