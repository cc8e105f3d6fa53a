// What the HUD's photo button switches on the player. The player's input handler (and
// in the auto game mode the avatar character) implements it next to bw::Component on the
// player object, where the HUD finds it with GetComponent<PhotoModePlayer>().
#pragma once

class PhotoModePlayer {
 public:
  // The player's input modes (vThirdPersonInput.InputMode).
  enum InputModeValue : int {
    NORMAL = 0, CAMERA = 1, VEHICLE = 2, DEAD = 3, HORSE_MOUNT = 4, HORSE_RIDE = 5, GAMEOVER = 6
  };
  virtual ~PhotoModePlayer() = default;
  virtual int GetInputMode() const = 0;
  virtual void SetInputMode(int mode) = 0;
  // The third-person camera for first person: its lowest pitch and its default distance.
  virtual void SetPhotoCamera(float minPitchDegrees, float defaultDistance) = 0;
  // Manual mode: show or hide the body root of the player's IK rig.
  virtual void SetBodyRootShown(bool shown) = 0;
  // Manual mode: the camera ray that makes characters pose for the photo.
  virtual void SetCameraRayEnabled(bool enabled) = 0;
  // Manual mode, entering the photo mode: end any conversation and any stay pose (seated
  // or lying) with the current pose name.
  virtual void EndTalkAndStayPose() = 0;
  // Auto mode: show or hide the avatar character's root object.
  virtual void SetCharacterRootShown(bool shown) = 0;
};
