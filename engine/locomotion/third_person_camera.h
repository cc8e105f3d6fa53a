// A third-person follow camera: it orbits a target at a height, a distance and a sideways
// offset, turned by RotateCamera(x, y) within a pitch range, follows the target smoothly and
// pulls in in front of static geometry (a sphere cast from the target's head to the wanted
// place) so that it never looks through walls. Distance 0 is first person (the camera sits
// at the head point). It moves the object it is on, whose bw::Camera draws the view.
//
// Operations by name: "SetTarget" (object) follows that object and snaps behind it.
#pragma once
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

class Camera;

class ThirdPersonCamera : public Component {
  BW_COMPONENT(ThirdPersonCamera)
 public:
  // --- framing (scene data; the game changes them for postures) --------------------------
  Ref<GameObject> target;
  float height = 1.45f;           // the pivot above the target's feet (m)
  float defaultDistance = 2.6f;   // behind the pivot (m)
  float rightOffset = 0.0f;       // sideways (m, positive to the right)
  float xMouseSensitivity = 3.0f; // degrees per unit of RotateCamera x
  float yMouseSensitivity = 1.5f;
  float yMinLimit = -40.0f;       // pitch range (degrees, positive looks down)
  float yMaxLimit = 75.0f;
  float smoothFollow = 12.0f;     // 1/s: how fast the pivot catches the target
  float smoothFraming = 6.0f;     // 1/s: how fast height, distance and offset changes ease in
  float smoothPullOut = 3.0f;     // 1/s: how fast the camera moves back out after a wall
  float clipRadius = 0.2f;        // radius of the collision sphere
  float minDistance = 0.3f;       // nearest the camera comes in third person
  uint32_t cullingLayer = 0xFFFFFFFBu;  // what the camera collides with (all but "Ignore Raycast")
  float startPitch = 12.0f;

  // --- state -------------------------------------------------------------------------------
  float mouseX = 0;  // yaw (degrees)
  float mouseY = 0;  // pitch (degrees)
  float distance = 2.6f;  // the distance in use after collision
  Ref<Camera> targetCamera;

  // Follow an object (null stops following) and snap behind it.
  void SetTarget(GameObject* t);
  void SetMainTarget(GameObject* t) { SetTarget(t); }
  // Puts the camera behind the target at once (yaw from the target's facing).
  void Init();
  // Turns by x, y (sensitivity applies; y up looks up), pitch kept in the range.
  void RotateCamera(float x, float y);
  // The pitch range back to what the scene set.
  void RestorePitchLimits();
  float defaultMinPitch() const { return defaultYMin_; }
  float defaultMaxPitch() const { return defaultYMax_; }
  // First person (distance 0): at the head point, no body in view.
  bool firstPerson() const { return defaultDistance <= 1e-3f; }

  // Where the camera would be without collision and where the pivot is (world).
  Vec3 PivotPosition() const;
  Vec3 WantedPosition() const;
  Quat ViewRotation() const { return QuatFromEuler(Vec3(mouseY, mouseX, 0)); }
  // One step of following (LateUpdate calls it with the frame time).
  void Follow(float dt, bool snap);

  void Awake() override;
  void LateUpdate() override;
  void Reflect(Reflector& r) override;
  bool OnMessage(std::string_view op, const MessageArg& arg) override;

 private:
  float CollisionDistance(const Vec3& from, const Vec3& to) const;
  Vec3 pivot_{0.0f};
  float curHeight_ = 1.45f, curDistance_ = 2.6f, curOffset_ = 0;
  float defaultYMin_ = -40.0f, defaultYMax_ = 75.0f;
  bool limitsSaved_ = false;
  bool snapped_ = false;
};

}  // namespace bw
