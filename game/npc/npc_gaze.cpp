/*
 * Hands the gaze, face icon and pose fields to the reflector and plays a pose as a timed stand,
 * after which patrol, trigger and gaze are switched back on and the behaviour ends.
 */
#include "game/npc/npc_gaze.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/ui/ui.h"
#include "game/npc/behaviour_motor.h"

void LookAtController::Reflect(bw::Reflector& r) {
  r.Field("lookTarget", lookTarget);
  r.Field("lookRadius", lookRadius);
  r.Field("body", body);
  r.Field("head", head);
  r.Field("eye", eye);
  r.Field("t", t);
  r.Field("v", v);
  r.Field("viewAngle", viewAngle);
}

void FaceIcon::Reflect(bw::Reflector& r) {
  r.Field("image", image);
  r.Field("icon", icon);
  r.Field("nowPosi", nowPosi);
  r.Field("currentTime", currentTime);
  r.Field("exitTime", exitTime);
}

void NpcPose::PlayPose(NpcBehaviour& nb, int poseType) {
  (void)poseType;
  if (!nb.target) {
    ForceBehaviour(nb.gameObject());
    nb.actionMode = ActionMode::IDLE;
    return;
  }
  // Zero means the stand has not begun, so its length is set before any time is counted; the
  // counter is cleared again at the end, which lets the next pose start afresh.
  if (currentTime == 0) poseTime = 5;
  if (currentTime > poseTime) {
    currentTime = 0;
    poseNum = 0;
    p = 0;
    nb.actionMode = ActionMode::IDLE;
    nb.ResumePatrol();
    nb.EnableTrigger(true);
    nb.EnableGaze(true);
    nb.BehaviourEnd();
    return;
  }
  currentTime += nb.FrameTime();
}

void NpcPose::Reflect(bw::Reflector& r) {
  r.Field("currentTime", currentTime);
  r.Field("poseNum", poseNum);
  r.Field("p", p);
  r.Field("poseTime", poseTime);
}
