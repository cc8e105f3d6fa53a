// Gaze, face icons and poses.
//
// Filled in with gaze (looking at people), the face icon's display and the poses and
// dances. What is here is what the behaviour core switches and calls.
#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Image;
}
class NpcBehaviour;

class LookAtController : public bw::Component {
 public:
  BW_COMPONENT(LookAtController)
  bw::Ref<bw::GameObject> lookTarget;
  float lookRadius = 5;
  float body = 0, head = 1, eye = 1;
  float t = 3, v = 3;
  float viewAngle = 80;
  void Reflect(bw::Reflector& r) override;
};

// The emotion icon over a character: `image` shows the sprite `icon[n]`.
class FaceIcon : public bw::Component {
 public:
  BW_COMPONENT(FaceIcon)
  bw::Ref<bw::Image> image;
  std::vector<std::string> icon;
  float nowPosi = 0;
  float currentTime = 0;
  float exitTime = 0;
  void Reflect(bw::Reflector& r) override;
};

class NpcPose : public bw::Component {
 public:
  BW_COMPONENT(NpcPose)
  float currentTime = 0;
  int poseNum = 0;
  int p = 0;
  float poseTime = 0;
  std::vector<std::string> pose{"IsPoseA", "IsPoseB", "IsPoseC", "IsPoseD", "IsPoseE"};
  std::vector<std::string> dance{"IsDanceA", "IsDanceB", "IsDanceC", "IsDanceD", "IsDanceE"};

  // Each frame in POSE while poseNum is at most 2. Filled in with the poses; until then
  // a pose is a five-second stand that ends through BehaviourEnd.
  virtual void PlayPose(NpcBehaviour& nb, int poseType);
  void Reflect(bw::Reflector& r) override;
};
