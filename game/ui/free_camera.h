// A free-flying camera for looking over the campus (development, level checks, screenshots).
//
// F8 takes over the main camera where it is: W A S D fly along the view, E rises and Q sinks,
// holding the right mouse button and moving the mouse looks around, Left Shift flies fast.
// F8 again puts the camera back where it was and hands it to whatever drove it before (the
// follow camera). While it flies, the other components on the camera's object are switched
// off, the player (tagged "Player") stands still, and the pose is written after everyone's
// late update, so nothing pulls it back.
//
// It can also start flying at once: set `startOn` (and `startPose`) before the scene starts,
// or the environment variable BW_FREE_CAMERA to "on" or to "x,y,z,pitch,yaw" (metres, degrees).
// Headless there is no keyboard, so nothing happens unless started that way.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class Runtime;
}

class FreeCamera : public bw::Component {
 public:
  BW_COMPONENT(FreeCamera)

  struct Pose {
    bw::Vec3 position{0.0f};
    float pitch = 0, yaw = 0;  // degrees; pitch > 0 looks down
  };
  // Start flying as soon as a main camera exists (the app's flag), at `startPose` when set.
  static inline bool startOn = false;
  static inline std::optional<Pose> startPose;
  // "on" or "x,y,z,pitch,yaw"; false when the text is neither.
  static bool ParseStart(const std::string& text, bool& on, std::optional<Pose>& pose);

  std::string toggleKey = "f8";
  float speed = 8.0f;             // metres a second
  float fastSpeed = 32.0f;        // with the fast key held
  float lookSensitivity = 0.15f;  // degrees per pixel of mouse movement
  std::string fastKey = "left shift";
  std::string upKey = "e", downKey = "q";

  bool flying() const { return flying_; }
  // Take the main camera (true) or give it back (false).
  void SetFlying(bool on);
  // One frame of flight: `move` is right/up/forward in -1..1, `look` the mouse movement in
  // pixels (y up), `fast` the fast key (what Update reads from the keyboard and mouse).
  void Fly(const bw::Vec3& move, const bw::Vec2& look, bool fast, float dt);
  // Where the camera is held while flying.
  const Pose& pose() const { return pose_; }
  void SetPose(const Pose& p);

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Reflect(bw::Reflector& r) override;

  // Applies the held pose after every late update (a small system of the runtime).
  void ApplyPose();

 private:
  bw::Ref<bw::GameObject> camera_;
  bw::Vec3 savedPosition_{0.0f};
  bw::Quat savedRotation_{1, 0, 0, 0};
  std::vector<bw::Ref<bw::Component>> pausedDrivers_;
  // The player's controller held still while the camera flies (the keys would walk it too).
  bw::Ref<bw::Component> heldPlayer_;
  bool heldPlayerWasLocked_ = false;
  Pose pose_;
  bool flying_ = false;
  bool startPending_ = false;
};

// Puts a FreeCamera on a persistent object of its own in the runtime (kept across scenes).
void InstallFreeCamera(bw::Runtime& rt);
