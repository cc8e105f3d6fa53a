// The player's input component: reads the named controls each frame and routes them by the
// input mode to the locomotion controller (walk, sprint, jump or fly, crouch), the attack
// stances of the held item, the call / goodbye / talk gestures, the photo camera and the
// game-over choices. It frames the follow camera for the player's size and posture, plays
// footsteps, turns a ridden bicycle's wheels, wears the player's energy down while walking
// and keeps the player's status values in their ranges.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/ui/photo_mode_player.h"

namespace bw {
class ThirdPersonCamera;
class ThirdPersonController;
}  // namespace bw
class AttackHandler;
class PickUpHandler;
class AimHandler;
class ActionHandler;
class VehicleHandler;
class PlayerManager;
struct NpcData;

class vThirdPersonInput : public bw::Component, public PhotoModePlayer {
 public:
  BW_COMPONENT(vThirdPersonInput)

  enum InputMode : int32_t { NORMAL = 0, CAMERA = 1, VEHICLE = 2, DEAD = 3, HORSE_MOUNT = 4, HORSE_RIDE = 5, GAMEOVER = 6 };

  std::string horizontalInput = "Horizontal";
  std::string verticallInput = "Vertical";
  std::string rotateCameraXInput = "Mouse X";
  std::string rotateCameraYInput = "Mouse Y";
  bw::Ref<bw::ThirdPersonCamera> tpCamera;
  std::string customCameraState, customlookAtPoint;
  bool changeCameraState = false, smoothCameraState = false;
  bool keepDirection = false;
  bw::Ref<bw::ThirdPersonController> cc;
  bw::Ref<AttackHandler> attackHandler;
  bw::Ref<PickUpHandler> pickUpHandler;
  bw::Ref<AimHandler> aimHandler;
  bw::Ref<ActionHandler> actionHandler;
  bw::Ref<VehicleHandler> vehicleHandler;
  bw::Ref<bw::AudioSource> audioSource;
  float cameraHightTmp = 0, cameraDistTmp = 0, cameraOffsetTmp = 0;
  float jumpHeight = 0, jumpForward = 0;
  std::vector<std::string> walkSE;  // footstep clips ("Sounds/FOOTSTEP1" ...)
  float pitchRange = 0.1f;
  float stepSpan = 0.5f;
  InputMode inputMode = NORMAL;
  bw::Ref<bw::Component> monetizationVideo;  // the rewarded-video advert: none in this game

  // Desktop tuning: the look axes are in mouse units (0.1 per pixel); the camera turn is
  // 0.05 x axis x rotateSpeed per unit of this scale, so a pixel of mouse movement turns the
  // camera about as far as a pixel of drag on a touch screen.
  float cameraAxisScale = 20.0f;
  // The pitch of the last footstep (the audio source plays at its own pitch).
  float footstepPitch = 1.0f;

  // --- engine-driven --------------------------------------------------------------------
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDestroy() override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;

  // --- operations -------------------------------------------------------------------------
  void CharacterInit();
  void InputHandle();
  void UpdateCameraStates();
  void MoveCharacter();
  void SprintInput();
  void JumpInput();
  void FlyInput();
  void FlyInputUp();
  void CrouchInput();
  void AttackInput();
  bool AttackCheck() const;
  void SearchTarget(bw::GameObject* nowObj);
  void CallInput();
  void VehicleInput();
  void CameraControl();
  void GameOverInput();
  void AdCheck();
  void ReStart();
  void ExitGameInput();
  void CameraInput();
  void RotateWithCamera(const bw::Transform* cameraTransform);
  void CameraZoomOut();
  void EndCall();
  void EndEat();
  void EndMorasu();

  // The stick counts as moved for footsteps, sprint, dances and the bicycle: both axes
  // non-zero for an analogue stick or the touch joystick; either axis for keys or a d-pad
  // (so that walking straight ahead on a keyboard sprints and plays footsteps).
  bool StickMoved(float h, float v) const;
  // The camera framing of the current posture (height, distance, right offset); false when
  // the framing is left as it is.
  bool CameraFraming(float& height, float& distance, float& offset) const;
  // The player's live record (PlayerManager on the same object), or null.
  NpcData* PlayerRecord() const;

  // --- PhotoModePlayer ----------------------------------------------------------------------
  int GetInputMode() const override { return inputMode; }
  void SetInputMode(int mode) override;
  void SetPhotoCamera(float minPitchDegrees, float defaultDistance) override;
  void SetBodyRootShown(bool shown) override;
  void SetCameraRayEnabled(bool enabled) override;
  void EndTalkAndStayPose() override;
  void SetCharacterRootShown(bool shown) override;

 private:
  bool Flag(const char* name) const;
  void SetFlag(const char* name, bool v);
  bw::Component* FullBodyIK() const;
  bool ActionModeIs(std::initializer_list<int> modes) const;
  void ReturnActionMode();
  bw::GameObject* GameManager() const;
  bw::GameObject* BodyRoot() const;
  void ReleaseForeignChildren();

  std::vector<bw::AudioClipPtr> clips_;
  float lookX_ = 0, lookY_ = 0;     // look input gathered each frame, spent each physics step
  bool askedTitle_ = false;         // "B" on the game-over screen asked the question
  uint64_t askedFrame_ = 0;
  bool restarting_ = false;
  bool photoPitchSaved_ = false;    // the pitch limit the photo camera replaced
  float photoMinPitch_ = 0;
  std::vector<bw::Ref<bw::GameObject>> ownBody_;  // the player's own objects at start
};
