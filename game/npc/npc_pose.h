// Poses and dances of a character in mode POSE: a random pose (5 s), a chosen dance or a
// random pose or dance (a dance lasts 30 s), each switched on as one animator bool and
// switched off at the end. Pose number 3 is the circle formation, which plays nothing
// and holds the character in POSE until another behaviour changes its mode.
#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"

class NpcBehaviour;

class NpcPose : public bw::Component {
 public:
  BW_COMPONENT(NpcPose)
  static constexpr float POSE_TIME = 5.0f;
  static constexpr float DANCE_TIME = 30.0f;
  // poseNum values.
  static constexpr int RANDOM_POSE_OR_DANCE = 0;
  static constexpr int DANCE = 1;
  static constexpr int RANDOM_POSE = 2;
  static constexpr int CIRCLE = 3;

  float currentTime = 0;
  int poseNum = 0;  // 0 random pose or dance, 1 dance number p, 2 random pose, 3 circle formation
  int p = 0;        // dance number 0..4
  float poseTime = 0;
  std::vector<std::string> pose{"IsPoseA", "IsPoseB", "IsPoseC", "IsPoseD", "IsPoseE"};
  std::vector<std::string> dance{"IsDanceA", "IsDanceB", "IsDanceC", "IsDanceD", "IsDanceE"};

  // Each frame in POSE while poseNum is at most 2.
  void PlayPose(NpcBehaviour& nb, int poseType);
  // Switches off all ten pose and dance bools of the character.
  void ClearPoses(NpcBehaviour& nb) const;
  void Reflect(bw::Reflector& r) override;
};
