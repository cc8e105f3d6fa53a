/*
 * Moves a character from stick input and mirrors its state to an Animator. UpdateMoveDirection
 * turns input into a world direction, UpdateMotor turns that into velocity and a mover step, and
 * UpdateAnimator publishes the result. The methods share horizontal_, verticalVelocity and the
 * state flags; Jump, Crouch and Fly only change these, and the next motor step acts on them. With
 * autoUpdate off, the owner has to call the update methods itself, with ControlAirborne for
 * steering in the air.
 */
#include "engine/locomotion/third_person_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"

namespace bw {
namespace {

// The result has length 1 or 0, nothing between, so callers test it against 0.5 to find out
// whether there is a direction.
Vec3 Flat(Vec3 v) {
  v.y = 0;
  float l = glm::length(v);
  return l > 1e-5f ? v / l : Vec3(0.0f);
}

void EnableIf(Component* c, bool on) {
  if (c) c->SetEnabled(on);
}

}  // namespace

void ThirdPersonController::Init() {
  if (!mover) mover = GetComponent<CharacterMover>();
  // References that are already set are kept. The object's own Animator is preferred to one found
  // in its children.
  if (!animator) animator = GetComponent<Animator>();
  if (!animator) animator = GetComponentInChildren<Animator>(true);
}

void ThirdPersonController::Awake() { Init(); }

void ThirdPersonController::Update() {
  if (!autoUpdate) return;
  UpdateMotor();
  UpdateAnimator();
}

void ThirdPersonController::FixedUpdate() {
  if (!autoUpdate) return;
  // Runs before the direction is refreshed, so the air steering uses the moveDirection of the step
  // before.
  ControlAirborne();
  UpdateMoveDirection(moveReference ? &moveReference->transform() : nullptr);
}

float ThirdPersonController::WantedSpeed() const {
  // The order is the priority: flight beats crouching, and crouching beats sprinting, so a sprint
  // flag left on does not speed up a crouched walk.
  if (isFly) return flySpeed;
  if (isCrouching) return crouchSpeed;
  if (isStrafing) return isSprinting ? sprintSpeed : strafeSpeed;
  return isSprinting ? sprintSpeed : walkSpeed;
}

void ThirdPersonController::FaceDirection(const Vec3& dir, float dt) {
  Vec3 d = Flat(dir);
  if (glm::length(d) < 0.5f) return;
  Transform* t = transform();
  const Quat want = LookRotation(d);
  // The share of the remaining turn to make in this step, independent of the frame rate: a
  // rotationSpeed of 10 at dt 0.02 covers about 18%.
  const float k = 1.0f - std::exp(-rotationSpeed * dt);
  t->SetRotation(glm::slerp(t->rotation(), want, k));
}

void ThirdPersonController::UpdateMotor() {
  const float dt = Time::deltaTime();
  if (dt <= 0) return;
  Transform* t = transform();
  const Vec2 in = lockMovement ? Vec2(0.0f) : input;
  const float mag = std::min(1.0f, glm::length(in));
  Vec3 dir = moveDirection;
  if (glm::length(dir) > 1.0f) dir = glm::normalize(dir);
  // moveDirection may date from an earlier step, so the current input decides whether there is a
  // move at all. A released stick brakes at once.
  if (lockMovement || mag < 1e-4f) dir = Vec3(0.0f);

  // Horizontal speed: on the ground (and in flight) it follows the stick; in the air, and
  // from the moment a jump starts, the physics step steers it (ControlAirborne).
  if ((isGrounded && !isJumping) || isFly) {
    // dir may be shorter than 1, so a half-pushed stick asks for half the speed.
    const Vec3 want = dir * WantedSpeed();
    horizontal_ = MoveTowards(horizontal_, want, acceleration * (isFly ? 0.5f : 1.0f) * dt);
    if (glm::length(want) < 1e-4f && isGrounded && !isJumping) horizontal_ = MoveTowards(horizontal_, Vec3(0.0f), acceleration * dt);
  }
  // Facing: along the move in free locomotion; strafing faces the reference (the input does it).
  if (!lockMovement && !isStrafing && mag > 0.1f) FaceDirection(dir, dt);

  // Vertical speed.
  const bool frozenY = (constraints & kFreezePositionY) != 0;
  if (frozenY) {
    verticalVelocity = 0;
  } else if (useGravity) {
    verticalVelocity += gravity * dt;
    if (isFly) verticalVelocity = std::max(verticalVelocity, -maxFlySink);
  } else if (isFly) {
    verticalVelocity *= std::exp(-flyDrag * dt);
  }
  // On the ground gravity would otherwise add up for as long as the mover reports no contact
  // below. With the cap, stepping off a ledge starts the fall at no more than 2 down.
  if (isGrounded && !isJumping && !isFly && verticalVelocity < 0) verticalVelocity = std::max(verticalVelocity, -2.0f);

  const Vec3 delta = horizontal_ * dt + Vec3(0, verticalVelocity * dt, 0);
  int flags = 0;
  if (CharacterMover* m = mover.get(); m && m->isActiveAndEnabled()) {
    flags = m->Move(delta);
    isGrounded = (flags & CharacterMover::kBelow) != 0 || m->isGrounded();
  } else {
    // Without an active mover there is no collision and no ground, so the body counts as airborne.
    t->SetPosition(t->position() + delta);
    isGrounded = false;
  }
  if ((flags & CharacterMover::kBelow) && verticalVelocity < 0) verticalVelocity = 0;
  if ((flags & CharacterMover::kAbove) && verticalVelocity > 0) verticalVelocity = 0;
  isSliding = !isGrounded && (flags & CharacterMover::kSides) && verticalVelocity < -1.0f;
  const Vec3 v = velocity();
  // Taken from velocity(), which is the mover's figure when there is one, so it can be lower than
  // horizontal_. At a wall with horizontal_ 4 and speed 1, the test 4 > 1.5 cuts horizontal_ to 1;
  // a gap of up to 0.5 is let pass.
  speed = std::sqrt(v.x * v.x + v.z * v.z);
  // A wall stops the body: what the mover could not do is not kept as speed.
  if ((flags & CharacterMover::kSides) && glm::length(horizontal_) > speed + 0.5f && !isFly)
    horizontal_ = glm::length(horizontal_) > 1e-4f ? glm::normalize(horizontal_) * speed : Vec3(0.0f);

  // Jumps end on landing (after a short minimum).
  if (isJumping) {
    jumpTimer += dt;
    // The ground may still be reported just after takeoff, so landing also needs the minimum time
    // and a body that is no longer rising.
    if (jumpTimer >= minJumpTime && isGrounded && verticalVelocity <= 0) isJumping = false;
  }
}

void ThirdPersonController::ControlAirborne() {
  const float dt = Time::deltaTime();
  if (dt <= 0) return;
  // The exact opposite of the ground and flight test in UpdateMotor, so the two never steer
  // horizontal_ in the same state.
  if (isFly || (isGrounded && !isJumping)) return;
  const Vec2 in = lockMovement ? Vec2(0.0f) : input;
  Vec3 dir = moveDirection;
  if (glm::length(dir) > 1.0f) dir = glm::normalize(dir);
  if (glm::length(in) < 1e-4f) dir = Vec3(0.0f);
  // The air keeps the speed the jump had, but the stick can steer it.
  const float keep = std::max(glm::length(horizontal_), WantedSpeed());
  const Vec3 want = dir * keep;
  if (glm::length(dir) > 1e-4f) {
    const float k = 1.0f - std::exp(-airControl * dt);
    horizontal_ += (want - horizontal_) * k;
  }
}

Vec3 ThirdPersonController::velocity() const {
  if (CharacterMover* m = mover.get()) return m->velocity();
  return horizontal_ + Vec3(0, verticalVelocity, 0);
}

void ThirdPersonController::UpdateAnimator() {
  Animator* a = animator.get();
  if (!a) return;
  a->SetBool("IsGrounded", isGrounded);
  a->SetBool("IsSliding", isSliding);
  a->SetBool("IsJumping", isJumping);
  a->SetBool("IsCrouching", isCrouching);
  a->SetBool("IsStrafing", isStrafing);
  a->SetBool("IsSprinting", isSprinting);
  a->SetBool("IsFly", isFly);
  for (auto& [name, v] : extra_) a->SetBool(AnimatorName(name), v);
  const Vec3 local = transform()->InverseTransformDirection(Vec3(horizontal_.x, 0, horizontal_.z));
  const float hs = std::sqrt(horizontal_.x * horizontal_.x + horizontal_.z * horizontal_.z);
  // Below 0.05 with no input the parameters become exactly 0, so the last bit of braking does not
  // hold a walk blend. Strafing sends signed local axes; free movement sends only the speed, since
  // the body turns into its path.
  const bool still = lockMovement || glm::length(input) < 1e-4f;
  if (isStrafing) {
    a->SetFloat("InputVertical", still && hs < 0.05f ? 0.0f : local.z);
    a->SetFloat("InputHorizontal", still && hs < 0.05f ? 0.0f : local.x);
  } else {
    a->SetFloat("InputVertical", still && hs < 0.05f ? 0.0f : hs);
    a->SetFloat("InputHorizontal", 0.0f);
  }
}

void ThirdPersonController::Sprint(bool on) { isSprinting = on; }

void ThirdPersonController::Jump() {
  if (!isGrounded || isJumping || isFly) return;
  jumpTimer = 0;
  isJumping = true;
  // The takeoff speed that reaches jumpHeight, v = sqrt(2gh): gravity -10 and height 1.25 give 5.
  // Gravity is negative; the max keeps a positive one from reaching sqrt as a negative number.
  verticalVelocity = std::sqrt(std::max(0.0f, 2.0f * -gravity * jumpHeight));
  Vec3 dir = Flat(moveDirection);
  if (glm::length(input) < 1e-4f || lockMovement) dir = Vec3(0.0f);
  horizontal_ += dir * jumpForward;
  if (Animator* a = animator.get()) {
    if (speed >= 1.0f) {
      a->CrossFadeInFixedTime("JumpMove", 0.2f);
    } else {
      a->CrossFadeInFixedTime("Jump", 0.1f);
    }
  }
}

void ThirdPersonController::Crouch(Component* fullBodyIK, Component* firearm) {
  // A toggle that works only on the ground, so a crouch can be neither entered nor left in the
  // air. Standing up turns the IK back on whatever the firearm's state.
  if (!isGrounded) return;
  if (!isCrouching) {
    isCrouching = true;
    if (!(firearm && firearm->enabled())) EnableIf(fullBodyIK, false);
  } else {
    isCrouching = false;
    EnableIf(fullBodyIK, true);
  }
}

void ThirdPersonController::Fly(Component* fullBodyIK, bool keepIK) {
  if (isFly) {
    // Leaving flight works in the air too. It must undo what FlyUp changed, or the body would stay
    // without gravity. isSprinting, set on entry, is not reset.
    isFly = false;
    useGravity = true;
    constraints = kFreezeRotation;
    flyHight = 0;
    EnableIf(fullBodyIK, true);
    return;
  }
  if (!isGrounded || isCrouching) return;
  isFly = true;
  flyHight = 0;
  isSprinting = true;
  isJumping = false;
  if (!keepIK) EnableIf(fullBodyIK, false);
}

void ThirdPersonController::FlyUp() {
  useGravity = false;
  constraints &= ~kFreezePositionY;
  // Can be called from either kind of update, so it picks the matching step. A force of 900 on
  // mass 60 adds 15 * 0.02 = 0.3 per fixed step of 0.02, less when the body leans, up to
  // maxFlyRise.
  const float dt = Time::inFixedTimeStep() ? Time::fixedDeltaTime() : Time::deltaTime();
  const Vec3 up = transform()->up();
  verticalVelocity += flyUpForce / std::max(mass, 1e-3f) * up.y * dt;
  verticalVelocity = std::min(verticalVelocity, maxFlyRise);
}

void ThirdPersonController::UpdateMoveDirection(const Transform* reference) {
  Vec3 fwd(0, 0, 1), right(1, 0, 0);
  if (reference) {
    Vec3 f = Flat(reference->forward());
    if (glm::length(f) < 0.5f) f = Flat(reference->up());  // looking straight down
    if (glm::length(f) > 0.5f) {
      fwd = f;
      // The heading turned a quarter to the right: (0, 0, 1) gives (1, 0, 0).
      right = Vec3(f.z, 0, -f.x);
    }
  }
  const Vec2 in = lockMovement ? Vec2(0.0f) : input;
  Vec3 d = fwd * in.y + right * in.x;
  // Only shortened, never stretched: a diagonal is no faster than straight ahead, and a light push
  // stays light.
  if (glm::length(d) > 1.0f) d = glm::normalize(d);
  moveDirection = d;
}

void ThirdPersonController::RotateWithAnotherTransform(const Transform* reference) {
  if (!reference) return;
  Vec3 f = Flat(reference->forward());
  if (glm::length(f) < 0.5f) return;
  const float dt = Time::deltaTime();
  // When the frame time is 0 the fixed step stands in, so the turn still advances.
  FaceDirection(f, dt > 0 ? dt : Time::fixedDeltaTime());
}

bool* ThirdPersonController::CoreFlag(std::string_view n) {
  if (n == "isGrounded") return &isGrounded;
  if (n == "isSliding") return &isSliding;
  if (n == "isJumping") return &isJumping;
  if (n == "isCrouching") return &isCrouching;
  if (n == "isStrafing") return &isStrafing;
  if (n == "isSprinting") return &isSprinting;
  if (n == "isFly") return &isFly;
  return nullptr;
}

void ThirdPersonController::SetFlag(std::string_view name, bool value) {
  // Built-in names write the members that the motor reads. Other names live in extra_, one entry
  // each, and reach only the Animator and GetFlag.
  if (bool* f = CoreFlag(name)) {
    *f = value;
    return;
  }
  for (auto& [n, v] : extra_)
    if (n == name) {
      v = value;
      return;
    }
  extra_.emplace_back(std::string(name), value);
}

bool ThirdPersonController::GetFlag(std::string_view name) const {
  // The cast only lets the lookup be shared; nothing is written. A name that was never set reads
  // as false.
  if (bool* f = const_cast<ThirdPersonController*>(this)->CoreFlag(name)) return *f;
  for (auto& [n, v] : extra_)
    if (n == name) return v;
  return false;
}

std::string ThirdPersonController::AnimatorName(std::string_view flag) {
  std::string s(flag);
  // Gives extra flags the spelling of the fixed parameters: isAiming becomes IsAiming. The
  // unsigned char cast is needed because toupper is undefined for negative values.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

bool ThirdPersonController::OnMessage(std::string_view op, const MessageArg&) {
  if (op == "Jump") {
    Jump();
    return true;
  }
  return false;
}

void ThirdPersonController::Reflect(Reflector& r) {
  // Holds tuning and live state alike, so the posture flags travel with the settings. Flags kept
  // in extra_ are not part of it.
  r.Field("walkSpeed", walkSpeed);
  r.Field("sprintSpeed", sprintSpeed);
  r.Field("crouchSpeed", crouchSpeed);
  r.Field("strafeSpeed", strafeSpeed);
  r.Field("flySpeed", flySpeed);
  r.Field("acceleration", acceleration);
  r.Field("rotationSpeed", rotationSpeed);
  r.Field("airControl", airControl);
  r.Field("jumpHeight", jumpHeight);
  r.Field("jumpForward", jumpForward);
  r.Field("minJumpTime", minJumpTime);
  r.Field("gravity", gravity);
  r.Field("mass", mass);
  r.Field("flyUpForce", flyUpForce);
  r.Field("maxFlyRise", maxFlyRise);
  r.Field("maxFlySink", maxFlySink);
  r.Field("flyDrag", flyDrag);
  r.Field("autoUpdate", autoUpdate);
  r.Field("moveReference", moveReference);
  r.Field("lockMovement", lockMovement);
  r.Field("useGravity", useGravity);
  r.Field("constraints", constraints);
  r.Field("flyHight", flyHight);
  r.Field("isGrounded", isGrounded);
  r.Field("isJumping", isJumping);
  r.Field("isCrouching", isCrouching);
  r.Field("isStrafing", isStrafing);
  r.Field("isSprinting", isSprinting);
  r.Field("isFly", isFly);
  r.Field("speed", speed);
}

}  // namespace bw
