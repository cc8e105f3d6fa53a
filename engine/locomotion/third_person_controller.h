// A third-person locomotion controller on the physics module's kinematic capsule mover
// (CharacterMover on the same object): walk, sprint, jump, crouch, strafe and fly, with the
// move direction taken relative to a reference transform (usually the camera).
//
// Who drives it: an input component calls, each frame, SetInput / UpdateMotor /
// UpdateAnimator and, each physics step, ControlAirborne / UpdateMoveDirection. With
// autoUpdate set the controller does that itself (move direction relative to the world or to
// moveReference) so that it can be used without any input component.
//
// State flags are published every frame as animator bools with a capital first letter
// (isGrounded -> "IsGrounded"); extra flags can be added by name (SetFlag("isAttackA", true)
// -> "IsAttackA"). "InputVertical" carries the forward speed (m/s) and "InputHorizontal" the
// sideways speed while strafing.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

class Animator;
class CharacterMover;
class Transform;

class ThirdPersonController : public Component {
  BW_COMPONENT(ThirdPersonController)
 public:
  // Bits of constraints (the same values as the physics module's RigidbodyConstraints).
  static constexpr int kFreezePositionY = 4;
  static constexpr int kFreezeRotation = 112;

  // --- tuning (scene data) ------------------------------------------------------------
  float walkSpeed = 1.5f;     // m/s with the stick fully pushed
  float sprintSpeed = 4.0f;
  float crouchSpeed = 1.0f;
  float strafeSpeed = 1.5f;
  float flySpeed = 6.0f;        // horizontal speed while flying
  float acceleration = 12.0f;   // m/s^2 towards the wanted ground speed
  float rotationSpeed = 10.0f;  // turn rate towards the move direction (1/s, exponential)
  float airControl = 2.5f;      // 1/s: how fast the air speed follows the stick
  float jumpHeight = 1.0f;      // metres
  float jumpForward = 2.0f;     // m/s added along the move direction when a jump starts
  float minJumpTime = 0.15f;    // a jump lasts at least this long (seconds)
  float gravity = -9.81f;
  float mass = 1.0f;            // for FlyUp's force
  float flyUpForce = 10.0f;
  float maxFlyRise = 4.0f;      // m/s
  float maxFlySink = 6.0f;      // m/s
  float flyDrag = 2.0f;         // 1/s, vertical speed decay while flying without gravity
  bool autoUpdate = false;
  Ref<GameObject> moveReference;  // autoUpdate: the move direction follows this object (else the world)

  // --- state ---------------------------------------------------------------------------
  bool lockMovement = false;
  bool useGravity = true;
  int constraints = kFreezeRotation;
  float flyHight = 0;
  Vec2 input{0.0f};           // x right, y forward, each -1..1
  Vec3 moveDirection{0.0f};   // world, horizontal, length 0..1
  float jumpTimer = 0;
  float verticalVelocity = 0;
  float speed = 0;            // horizontal speed of the body (m/s) after the last move
  bool isGrounded = false, isSliding = false, isJumping = false, isCrouching = false;
  bool isStrafing = false, isSprinting = false, isFly = false;
  Ref<CharacterMover> mover;
  Ref<Animator> animator;

  // Finds the mover and the animator (Awake does it; call again after adding them).
  void Init();

  // Per frame: moves the body (ground speed, gravity or flight, rotation) and checks the ground.
  void UpdateMotor();
  // Per frame: the flags and speeds to the animator.
  void UpdateAnimator();
  // Per physics step: steers while airborne, keeps a frozen height.
  void ControlAirborne();

  void SetInput(float x, float y) { input = Vec2(x, y); }
  void Sprint(bool on);
  // Only when grounded, not jumping and not flying.
  void Jump();
  // Only when grounded. Crouching disables `fullBodyIK` unless `firearm` is enabled; standing
  // up enables it. Either may be null.
  void Crouch(Component* fullBodyIK, Component* firearm);
  // Starts (grounded, not crouching) or ends flight. Starting disables `fullBodyIK` unless
  // keepIK; ending enables it.
  void Fly(Component* fullBodyIK, bool keepIK = false);
  // Gravity off and an upward force along the body's up vector for one physics step.
  void FlyUp();
  // The move direction from the stick, relative to `reference` (null: the world axes).
  void UpdateMoveDirection(const Transform* reference);
  // Turn the body to face the reference's horizontal forward (strafing).
  void RotateWithAnotherTransform(const Transform* reference);

  // Flags by their field name ("isGrounded", or any extra name the game uses).
  void SetFlag(std::string_view name, bool value);
  bool GetFlag(std::string_view name) const;
  // Animator name of a flag: "isAttackA" -> "IsAttackA".
  static std::string AnimatorName(std::string_view flag);
  const std::vector<std::pair<std::string, bool>>& extraFlags() const { return extra_; }

  // The body's velocity over the last move.
  Vec3 velocity() const;
  Vec3 horizontalVelocity() const { return horizontal_; }

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void Reflect(Reflector& r) override;
  bool OnMessage(std::string_view op, const MessageArg& arg) override;

 private:
  bool* CoreFlag(std::string_view name);
  float WantedSpeed() const;
  void FaceDirection(const Vec3& dir, float dt);

  Vec3 horizontal_{0.0f};
  std::vector<std::pair<std::string, bool>> extra_;
};

}  // namespace bw
