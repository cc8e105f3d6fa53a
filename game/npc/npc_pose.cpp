/*
 * Runs one timed pose over many frames: a call with currentTime at 0 picks an animator bool and a
 * duration, and later calls advance the clock and turn the character to its target. Running past
 * the duration resets the state and gives control back to the patrol. currentTime doubles as the
 * start flag, so whatever ends a pose has to put it back to 0.
 */
#include "game/npc/npc_pose.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "game/core/list_extension.h"
#include "game/npc/behaviour_motor.h"

namespace {

// Turns the character towards `target` in the horizontal plane, by `factor` of the way.
void TurnTowards(bw::Transform& self, const bw::Transform& target, float factor) {
  bw::Vec3 d = target.position() - self.position();
  d.y = 0;
  // Less than 0.0001 units apart there is no usable direction to look along, so the rotation stays
  // as it is.
  if (d.x * d.x + d.z * d.z < 1e-8f) return;
  const bw::Quat goal = bw::LookRotation(d);
  self.SetRotation(glm::slerp(self.rotation(), goal, std::clamp(factor, 0.0f, 1.0f)));
}

}  // namespace

void NpcPose::ClearPoses(NpcBehaviour& nb) const {
  // Which bool was switched on is not remembered, so both lists are cleared in full.
  for (const auto& n : pose) nb.SetAnimBool(n, false);
  for (const auto& n : dance) nb.SetAnimBool(n, false);
}

void NpcPose::PlayPose(NpcBehaviour& nb, int poseType) {
  bw::GameObject* target = nb.target.get();
  if (!target) {
    // The one posed for is gone. The pose ends here, so that no bool keeps dancing and
    // the next pose starts from the beginning.
    ForceBehaviour(nb.gameObject());
    ClearPoses(nb);
    currentTime = 0;
    poseNum = 0;
    p = 0;
    nb.actionMode = ActionMode::IDLE;
    return;
  }
  if (currentTime == 0) {
    if (poseType == RANDOM_POSE) {
      ArrayExtension::Shuffle(pose);
      if (!pose.empty()) nb.SetAnimBool(pose.front(), true);
      poseTime = POSE_TIME;
    } else if (poseType == DANCE) {
      if (!dance.empty()) {
        // Keeps a `p` outside the list usable: with five dances, 7 plays index 4 and -1 plays
        // index 0.
        const int n = std::clamp(p, 0, static_cast<int>(dance.size()) - 1);
        nb.SetAnimBool(dance[static_cast<size_t>(n)], true);
      }
      poseTime = DANCE_TIME;
    } else if (poseType == RANDOM_POSE_OR_DANCE) {
      // Shuffles a copy, because DANCE picks from `dance` by position and needs its order kept.
      std::vector<std::string> all(pose);
      all.insert(all.end(), dance.begin(), dance.end());
      ListExtension::Shuffle(all);
      poseTime = POSE_TIME;
      if (!all.empty()) {
        nb.SetAnimBool(all.front(), true);
        // The picked name sets the length: "IsDanceB" contains "Dance" and gets 30 s, "IsPoseB"
        // keeps 5 s.
        if (all.front().find("Dance") != std::string::npos) poseTime = DANCE_TIME;
      }
    }
  }
  if (currentTime > poseTime) {
    currentTime = 0;
    poseNum = 0;
    p = 0;
    nb.actionMode = ActionMode::IDLE;
    nb.ResumePatrol();
    nb.EnableTrigger(true);
    nb.EnableGaze(true);
    ClearPoses(nb);
    nb.BehaviourEnd();
    return;
  }
  currentTime += nb.FrameTime();
  TurnTowards(*nb.transform(), target->transform(), 0.1f * bw::Time::time());
}

void NpcPose::Reflect(bw::Reflector& r) {
  r.Field("currentTime", currentTime);
  r.Field("poseNum", poseNum);
  r.Field("p", p);
  r.Field("poseTime", poseTime);
  r.Field("pose", pose);
  r.Field("dance", dance);
}
