/*
 * Lets a person fly the main camera by keeping a pose of its own and writing it over the camera's
 * transform. Update reads keys and mouse and passes them to Fly, which only changes pose_; a
 * system shared by the cameras of one runtime then calls ApplyPose after the late updates.
 * SetFlying saves, disables and locks what it takes over and restores it on the way out. Start
 * enlists the component with that system and OnDestroy takes it out again.
 */
#include "game/ui/free_camera.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/locomotion/third_person_controller.h"
#include "engine/render/camera.h"

namespace {

// Writes the flying cameras' poses after every component's late update.
class FreeCameraSystem : public bw::System {
 public:
  const char* name() const override { return "FreeCamera"; }
  void AfterLateUpdate(float) override {
    for (auto& c : cameras)
      if (FreeCamera* f = c.get()) f->ApplyPose();
  }
  std::vector<bw::Ref<FreeCamera>> cameras;
};

// The map owns one system per runtime. The runtime itself is handed a plain pointer, so an entry
// has to stay here for as long as its system is added there.
std::map<bw::Runtime*, std::unique_ptr<FreeCameraSystem>>& Systems() {
  static std::map<bw::Runtime*, std::unique_ptr<FreeCameraSystem>> s;
  return s;
}

void Enlist(FreeCamera* f) {
  bw::Runtime* rt = f->gameObject()->runtime();
  auto& sys = Systems()[rt];
  if (!sys) {
    sys = std::make_unique<FreeCameraSystem>();
    rt->AddSystem(sys.get());
  }
  sys->cameras.emplace_back(f);
}

void Unlist(FreeCamera* f) {
  auto it = Systems().find(f->gameObject()->runtime());
  if (it == Systems().end()) return;
  auto& list = it->second->cameras;
  // References whose camera is already gone are dropped along with f, so that a dead entry cannot
  // keep the list from becoming empty.
  list.erase(std::remove_if(list.begin(), list.end(), [f](const bw::Ref<FreeCamera>& c) { return !c || c.get() == f; }),
             list.end());
  if (list.empty()) {
    // The system leaves the runtime first, because erasing the entry destroys it.
    it->first->RemoveSystem(it->second.get());
    Systems().erase(it);
  }
}

// Roll is fixed at 0, which keeps the horizon level.
bw::Quat PoseRotation(const FreeCamera::Pose& p) { return bw::QuatFromEuler({p.pitch, p.yaw, 0}); }

}  // namespace

bool FreeCamera::ParseStart(const std::string& text, bool& on, std::optional<Pose>& pose) {
  if (text == "on" || text == "1") {
    on = true;
    return true;
  }
  Pose p;
  char tail = 0;
  // The extra %c catches trailing text: "1,2,3,10,90" converts 5 values and is accepted,
  // "1,2,3,10,90x" converts 6 and "1,2,3" only 3, so both are refused. Reading into a local keeps
  // the caller's pose untouched on failure.
  if (std::sscanf(text.c_str(), "%f,%f,%f,%f,%f%c", &p.position.x, &p.position.y, &p.position.z, &p.pitch, &p.yaw,
                  &tail) == 5) {
    on = true;
    pose = p;
    return true;
  }
  return false;
}

void FreeCamera::SetPose(const Pose& p) {
  pose_ = p;
  pose_.pitch = std::clamp(pose_.pitch, -89.0f, 89.0f);
  ApplyPose();
}

void FreeCamera::ApplyPose() {
  if (!flying_) return;
  if (bw::GameObject* cam = camera_.get()) cam->transform().SetPositionAndRotation(pose_.position, PoseRotation(pose_));
}

void FreeCamera::SetFlying(bool on) {
  // A repeated call must do nothing, or a second take-over would save the flying pose as the one
  // to return to.
  if (on == flying_) return;
  if (on) {
    bw::Camera* cam = bw::Camera::main();
    if (!cam) return;
    camera_ = cam->gameObject();
    bw::Transform& t = cam->gameObject()->transform();
    savedPosition_ = t.position();
    savedRotation_ = t.rotation();
    // Start from the view as it is.
    const bw::Vec3 f = t.forward();
    pose_.position = savedPosition_;
    // Inverts PoseRotation: a forward y of -0.5 gives asin -30 degrees, hence pitch 30, looking
    // down. The clamp keeps a rounding error just past 1 from turning asin into NaN. For yaw,
    // forward along +z is 0 and along +x is 90.
    pose_.pitch = -std::asin(std::clamp(f.y, -1.0f, 1.0f)) * 57.29578f;
    pose_.yaw = std::atan2(f.x, f.z) * 57.29578f;
    // Whatever else moves the camera on its object rests while it flies.
    pausedDrivers_.clear();
    for (bw::Component* c : cam->gameObject()->GetComponents<bw::Component>()) {
      // Components that are already off are not recorded, so giving the camera back does not
      // switch them on.
      if (c == cam || c == this || !c->enabled()) continue;
      c->SetEnabled(false);
      pausedDrivers_.emplace_back(c);
    }
    // The player stands still: W A S D fly the camera, not the avatar.
    if (bw::GameObject* player = bw::Runtime::Current() ? bw::Runtime::Current()->FindWithTag("Player") : nullptr)
      if (auto* cc = player->GetComponent<bw::ThirdPersonController>()) {
        heldPlayer_ = cc;
        // A player who was locked for another reason must still be locked after the flight.
        heldPlayerWasLocked_ = cc->lockMovement;
        cc->lockMovement = true;
      }
    // Has to be set before SetPose and ApplyPose, since ApplyPose does nothing while not flying.
    flying_ = true;
    if (startPose) {
      SetPose(*startPose);
      // The start pose is used once; later flights begin from the current view.
      startPose.reset();
    }
    ApplyPose();
    bw::Log::Info("free camera on (W A S D, E up, Q down, right mouse button to look, Left Shift fast; F8 ends)");
  } else {
    flying_ = false;
    // The old transform is back before the drivers wake up, so they carry on from the pose they
    // left.
    if (bw::GameObject* cam = camera_.get()) cam->transform().SetPositionAndRotation(savedPosition_, savedRotation_);
    for (auto& c : pausedDrivers_)
      if (bw::Component* d = c.get()) d->SetEnabled(true);
    pausedDrivers_.clear();
    // The downcast holds because heldPlayer_ is only assigned from a ThirdPersonController; it
    // yields null once the player is gone.
    if (auto* cc = static_cast<bw::ThirdPersonController*>(heldPlayer_.get())) cc->lockMovement = heldPlayerWasLocked_;
    heldPlayer_ = nullptr;
    camera_ = nullptr;
  }
}

void FreeCamera::Fly(const bw::Vec3& move, const bw::Vec2& look, bool fast, float dt) {
  if (!flying_) return;
  // At 0.15 degrees per pixel, 100 pixels to the right turn the view by 15 degrees. Mouse up
  // lowers the pitch, which looks up.
  pose_.yaw += look.x * lookSensitivity;
  pose_.pitch = std::clamp(pose_.pitch - look.y * lookSensitivity, -89.0f, 89.0f);
  const bw::Quat q = PoseRotation(pose_);
  const bw::Vec3 forward = q * bw::Vec3(0, 0, 1), right = q * bw::Vec3(1, 0, 0);
  const float v = (fast ? fastSpeed : speed) * dt;
  // Forward and sideways follow the view, pitch included, while up and down use the world's
  // vertical axis. At speed 8 and dt 0.25 a full key press moves 2 metres.
  pose_.position += (right * move.x + forward * move.z) * v + bw::Vec3(0, move.y * v, 0);
}

void FreeCamera::Start() {
  Enlist(this);
  if (const char* env = std::getenv("BW_FREE_CAMERA")) {
    bool on = false;
    // The variable can only switch the start on; "startOn" set by the app stays in force either
    // way.
    if (ParseStart(env, on, startPose)) startOn = startOn || on;
    else bw::Log::Warning(std::string("BW_FREE_CAMERA: expected \"on\" or \"x,y,z,pitch,yaw\", not \"") + env + "\"");
  }
  // Only noted here, as there may be no main camera yet; Update tries again each frame until there
  // is one.
  startPending_ = startOn;
}

void FreeCamera::Update() {
  // A scene change takes the camera away: fly again with the new one when asked to.
  if (flying_ && !camera_) {
    flying_ = false;
    pausedDrivers_.clear();
    startPending_ = true;
  }
  if (startPending_ && bw::Camera::main()) {
    startPending_ = false;
    SetFlying(true);
  }
  if (bw::Input::GetKeyDown(toggleKey)) SetFlying(!flying_);
  if (!flying_) return;
  auto key = [](const std::string& k) { return bw::Input::GetKey(k) ? 1.0f : 0.0f; };
  // Opposite keys held together cancel to 0.
  const bw::Vec3 move(key("d") - key("a"), key(upKey) - key(downKey), key("w") - key("s"));
  const bw::Vec2 look = bw::Input::GetMouseButton(bw::Input::kRight) ? bw::Input::mouseDelta() : bw::Vec2(0.0f);
  // Real time, so that it flies at the same speed when the game is paused or slowed.
  Fly(move, look, bw::Input::GetKey(fastKey), bw::Time::unscaledDeltaTime());
}

void FreeCamera::OnDisable() { SetFlying(false); }

void FreeCamera::OnDestroy() { Unlist(this); }

void FreeCamera::Reflect(bw::Reflector& r) {
  r.Field("toggleKey", toggleKey);
  r.Field("speed", speed);
  r.Field("fastSpeed", fastSpeed);
  r.Field("lookSensitivity", lookSensitivity);
  r.Field("fastKey", fastKey);
  r.Field("upKey", upKey);
  r.Field("downKey", downKey);
}

void InstallFreeCamera(bw::Runtime& rt) {
  // The registry is not tied to one runtime, so a second runtime finds the type already
  // registered.
  if (!bw::ComponentRegistry::Has(FreeCamera::kTypeName)) bw::ComponentRegistry::Register<FreeCamera>();
  bw::GameObject* go = rt.CreateObject("FreeCamera");
  go->AddComponent<FreeCamera>();
  rt.DontDestroyOnLoad(go);
}
