#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/geometric.hpp>

#include "engine/anim/animator.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/locomotion/locomotion.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace bw {
namespace {

class LocomotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt = std::make_unique<Runtime>();
    InstallPhysics(*rt);
    GameObject* g = rt->CreateObject("Ground");
    g->transform().SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {200, 1, 200};
  }
  void TearDown() override { rt.reset(); }

  // A body with a mover, an animator on the character graph and a controller that runs by itself.
  ThirdPersonController* Body(Vec3 at = {0, 0, 0}) {
    GameObject* p = rt->CreateObject("Body", nullptr, false);
    p->transform().SetPosition(at);
    auto* m = p->AddComponent<CharacterMover>();
    m->center = {0, 0.9f, 0};
    anim = p->AddComponent<Animator>();
    anim->controllerPath = "graphs/character.json";
    auto* c = p->AddComponent<ThirdPersonController>();
    c->autoUpdate = true;
    p->SetActive(true);
    return c;
  }
  void Frames(int n) { rt->StepFrames(static_cast<uint64_t>(n)); }
  float Y(ThirdPersonController* c) { return c->transform()->position().y; }

  std::unique_ptr<Runtime> rt;
  Animator* anim = nullptr;
};

TEST_F(LocomotionTest, WalksAndSprintsAlongTheStickAndFacesTheWay) {
  auto* c = Body();
  Frames(10);
  ASSERT_TRUE(c->isGrounded);
  c->SetInput(0, 1);
  Frames(120);
  const float walked = c->transform()->position().z;
  EXPECT_NEAR(c->speed, c->walkSpeed, 0.1f);
  EXPECT_GT(walked, 2.0f);
  c->Sprint(true);
  Frames(60);
  EXPECT_NEAR(c->speed, c->sprintSpeed, 0.1f);
  EXPECT_TRUE(anim->GetBool("IsSprinting"));
  EXPECT_NEAR(anim->GetFloat("InputVertical"), c->sprintSpeed, 0.15f);
  // Turning right: the body turns to face +X.
  c->SetInput(1, 0);
  Frames(90);
  EXPECT_GT(c->transform()->forward().x, 0.95f);
  c->SetInput(0, 0);
  Frames(60);
  EXPECT_LT(c->speed, 0.05f);
  EXPECT_FLOAT_EQ(anim->GetFloat("InputVertical"), 0.0f);
  // Locked: the stick does nothing.
  c->lockMovement = true;
  c->SetInput(0, 1);
  const Vec3 at = c->transform()->position();
  Frames(30);
  EXPECT_LT(Distance(at, c->transform()->position()), 0.01f);
}

TEST_F(LocomotionTest, JumpCrossFadesToJumpStandingAndToJumpMoveRunning) {
  struct Case {
    float stick;
    const char* state;
    bool stillFadingAt150ms;  // "Jump" fades in over 0.1 s, "JumpMove" over 0.2 s
  };
  for (Case k : {Case{0.0f, "Jump", false}, Case{1.0f, "JumpMove", true}}) {
    SCOPED_TRACE(k.state);
    auto* c = Body();
    Frames(10);
    c->SetInput(0, k.stick);
    Frames(60);
    c->Jump();
    ASSERT_TRUE(c->isJumping);
    EXPECT_FLOAT_EQ(c->jumpTimer, 0.0f);
    EXPECT_TRUE(anim->IsInTransition());
    EXPECT_EQ(anim->GetNextAnimatorStateInfo().name, k.state);
    anim->Tick(0.15f, false);
    EXPECT_EQ(anim->IsInTransition(), k.stillFadingAt150ms);
    // A second jump in the air is refused; the jump lifts the body and it lands again.
    c->jumpTimer = 0.05f;
    Frames(1);
    c->Jump();
    EXPECT_GT(c->jumpTimer, 0.05f);
    float top = 0;
    for (int i = 0; i < 120; ++i) {
      Frames(1);
      top = std::max(top, Y(c));
    }
    EXPECT_NEAR(top, c->jumpHeight, 0.15f);
    EXPECT_FALSE(c->isJumping);
    EXPECT_TRUE(c->isGrounded);
    rt->DestroyImmediate(c->gameObject());
  }
}

TEST_F(LocomotionTest, NoJumpWhileFlyingAndFlightNeedsGroundAndNoCrouch) {
  auto* c = Body();
  Frames(10);
  c->Crouch(nullptr, nullptr);
  EXPECT_TRUE(c->isCrouching);
  c->Fly(nullptr);
  EXPECT_FALSE(c->isFly);  // not while crouching
  c->Crouch(nullptr, nullptr);
  EXPECT_FALSE(c->isCrouching);
  c->Fly(nullptr);
  EXPECT_TRUE(c->isFly);
  EXPECT_TRUE(c->isSprinting);
  c->Jump();
  EXPECT_FALSE(c->isJumping);
  c->Fly(nullptr);
  EXPECT_FALSE(c->isFly);
  EXPECT_TRUE(c->useGravity);
  EXPECT_EQ(c->constraints, ThirdPersonController::kFreezeRotation);
}

TEST_F(LocomotionTest, CrouchAndFlyToggleTheFullBodyIkUnlessTheFirearmOrTheCallerKeepsIt) {
  auto* c = Body();
  Frames(10);
  GameObject* other = rt->CreateObject("Rig");
  Component* ik = other->AddComponent<Camera>();  // any component stands for the IK
  Component* gun = other->AddComponent<BoxCollider>();
  gun->SetEnabled(false);
  c->Crouch(ik, gun);
  EXPECT_FALSE(ik->enabled());
  c->Crouch(ik, gun);
  EXPECT_TRUE(ik->enabled());
  gun->SetEnabled(true);
  c->Crouch(ik, gun);
  EXPECT_TRUE(ik->enabled());  // aiming keeps the IK
  c->Crouch(ik, gun);
  c->Fly(ik, true);
  EXPECT_TRUE(ik->enabled());
  c->Fly(ik);
  EXPECT_TRUE(ik->enabled());  // ending flight enables it
  c->Fly(ik, false);
  EXPECT_FALSE(ik->enabled());
}

TEST_F(LocomotionTest, FlyUpHoverAndSinkWithPhysicsSteps) {
  auto* c = Body();
  c->autoUpdate = false;  // driven by hand, like an input component does
  auto frame = [&](bool up, bool down) {
    // One frame: what the input does each physics step, then the frame with the motor.
    if (c->isFly) {
      if (up && !down) {
        c->FlyUp();
        c->constraints = ThirdPersonController::kFreezeRotation;
      } else if (!up && !down) {
        c->useGravity = false;
        c->constraints = ThirdPersonController::kFreezeRotation | ThirdPersonController::kFreezePositionY;
      } else if (down && !up) {
        c->useGravity = true;
        c->constraints = ThirdPersonController::kFreezeRotation;
      }
    }
    c->ControlAirborne();
    rt->Step();
    c->UpdateMotor();
    c->UpdateAnimator();
  };
  for (int i = 0; i < 10; ++i) frame(false, false);
  ASSERT_TRUE(c->isGrounded);
  c->Fly(nullptr);
  ASSERT_TRUE(c->isFly);
  for (int i = 0; i < 120; ++i) frame(true, false);
  const float risen = Y(c);
  EXPECT_GT(risen, 3.0f);
  EXPECT_TRUE(anim->GetBool("IsFly"));
  // Hover: the height stays put.
  for (int i = 0; i < 120; ++i) frame(false, false);
  const float hover = Y(c);
  for (int i = 0; i < 120; ++i) frame(false, false);
  EXPECT_NEAR(Y(c), hover, 1e-4f);
  EXPECT_FALSE(c->useGravity);
  // Sink: gravity brings the body down to the ground, still flying.
  for (int i = 0; i < 240; ++i) frame(false, true);
  EXPECT_NEAR(Y(c), 0.0f, 0.05f);
  EXPECT_TRUE(c->isFly);
  EXPECT_TRUE(c->isGrounded);
}

TEST_F(LocomotionTest, ExtraFlagsReachTheAnimatorWithACapitalFirstLetter) {
  auto* c = Body();
  c->SetFlag("isAttackA", true);
  c->SetFlag("isCrouching", true);
  EXPECT_TRUE(c->isCrouching);
  EXPECT_TRUE(c->GetFlag("isAttackA"));
  EXPECT_FALSE(c->GetFlag("isAttackB"));
  Frames(1);
  EXPECT_TRUE(anim->GetBool("IsAttackA"));
  EXPECT_TRUE(anim->GetBool("IsCrouching"));
  c->SetFlag("isAttackA", false);
  Frames(1);
  EXPECT_FALSE(anim->GetBool("IsAttackA"));
  EXPECT_EQ(ThirdPersonController::AnimatorName("isDanceA"), "IsDanceA");
}

TEST_F(LocomotionTest, MoveDirectionFollowsTheReference) {
  auto* c = Body();
  GameObject* cam = rt->CreateObject("Cam");
  cam->transform().SetEulerAngles({20, 90, 0});  // looking along +X, a little down
  c->SetInput(0, 1);
  c->UpdateMoveDirection(&cam->transform());
  EXPECT_NEAR(c->moveDirection.x, 1.0f, 1e-4f);
  EXPECT_NEAR(c->moveDirection.y, 0.0f, 1e-6f);
  c->SetInput(1, 0);
  c->UpdateMoveDirection(&cam->transform());
  EXPECT_NEAR(c->moveDirection.z, -1.0f, 1e-4f);  // right of +X is -Z
  c->UpdateMoveDirection(nullptr);
  EXPECT_NEAR(c->moveDirection.x, 1.0f, 1e-4f);
}

// --- the follow camera -----------------------------------------------------------------------------------

class FollowCameraTest : public LocomotionTest {
 protected:
  ThirdPersonCamera* Cam(GameObject* target) {
    GameObject* go = rt->CreateObject("MainCamera", nullptr, false);
    go->AddComponent<Camera>();
    auto* tc = go->AddComponent<ThirdPersonCamera>();
    go->SetActive(true);
    go->SendMessage("SetTarget", target);
    return tc;
  }
};

TEST_F(FollowCameraTest, StaysBehindAtHeightAndDistanceAndTurns) {
  auto* c = Body();
  auto* cam = Cam(c->gameObject());
  Frames(2);
  const Vec3 head = c->transform()->position() + Vec3(0, cam->height, 0);
  EXPECT_NEAR(Distance(cam->transform()->position(), head), cam->defaultDistance, 0.02f);
  EXPECT_LT(cam->transform()->position().z, -1.0f);  // behind a body that faces +Z
  EXPECT_GT(cam->transform()->forward().z, 0.9f);
  // Turning: 30 units of x at 3 degrees each is a quarter turn.
  cam->RotateCamera(30, 0);
  Frames(1);
  EXPECT_LT(cam->transform()->position().x, -1.5f);
  // Pitch stays in its range; a new range can be restored.
  cam->RotateCamera(0, -1000);
  EXPECT_FLOAT_EQ(cam->mouseY, cam->yMaxLimit);
  cam->yMinLimit = -80;
  cam->RotateCamera(0, 1000);
  EXPECT_FLOAT_EQ(cam->mouseY, -80.0f);
  cam->RestorePitchLimits();
  EXPECT_FLOAT_EQ(cam->yMinLimit, -40.0f);
  EXPECT_FLOAT_EQ(cam->mouseY, -40.0f);
  // First person: at the head.
  cam->defaultDistance = 0;
  Frames(1);
  EXPECT_NEAR(Distance(cam->transform()->position(), head), 0.0f, 0.02f);
}

TEST_F(FollowCameraTest, PullsInFrontOfAWallAndEasesBackOut) {
  auto* c = Body();
  auto* cam = Cam(c->gameObject());
  Frames(2);
  // A wall one metre behind the body.
  GameObject* wall = rt->CreateObject("Wall");
  wall->transform().SetPosition({0, 1.5f, -1.0f});
  wall->AddComponent<BoxCollider>()->size = {6, 3, 0.2f};
  Frames(1);
  const Vec3 p = cam->transform()->position();
  EXPECT_GT(p.z, -1.0f + 0.1f);  // on the body's side of the wall
  EXPECT_LT(cam->distance, 1.0f);
  // Nothing hides the head from the camera.
  const Vec3 head = c->transform()->position() + Vec3(0, cam->height, 0);
  EXPECT_FALSE(Physics::Linecast(head, p));
  // A moving body (a passer-by) does not push the camera in.
  rt->DestroyImmediate(wall);
  GameObject* walker = rt->CreateObject("Walker");
  walker->transform().SetPosition({0, 1.5f, -1.2f});
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  walker->AddComponent<CapsuleCollider>();
  // Back out smoothly, not in one frame.
  Frames(1);
  EXPECT_LT(cam->distance, cam->defaultDistance - 0.2f);
  Frames(180);
  EXPECT_NEAR(cam->distance, cam->defaultDistance, 0.02f);
}

TEST_F(LocomotionTest, StrafingFacesTheReferenceAndPublishesSidewaysSpeed) {
  auto* c = Body();
  c->autoUpdate = false;
  GameObject* cam = rt->CreateObject("Cam");
  cam->transform().SetEulerAngles({10, 90, 0});  // looking along +X
  c->isStrafing = true;
  c->SetInput(1, 0);  // step to the right of the camera
  for (int i = 0; i < 90; ++i) {
    c->UpdateMoveDirection(&cam->transform());
    c->RotateWithAnotherTransform(&cam->transform());
    rt->Step();
    c->UpdateMotor();
    c->UpdateAnimator();
  }
  EXPECT_GT(c->transform()->forward().x, 0.99f);  // faces where the camera looks
  EXPECT_LT(c->horizontalVelocity().z, -1.0f);    // and moves to its right (-Z)
  EXPECT_NEAR(anim->GetFloat("InputHorizontal"), c->strafeSpeed, 0.1f);
  EXPECT_NEAR(anim->GetFloat("InputVertical"), 0.0f, 0.1f);
}

TEST_F(LocomotionTest, AJumpCarriesItsForwardImpulseAndTheStickSteersInTheAir) {
  auto* c = Body();
  Frames(10);
  c->SetInput(0, 1);
  Frames(60);
  const float ground = c->speed;
  c->Jump();
  Frames(2);
  EXPECT_NEAR(glm::length(c->horizontalVelocity()), ground + c->jumpForward, 0.1f);
  // Steering to the right in the air turns the flight path.
  c->SetInput(1, 0);
  Frames(20);
  EXPECT_FALSE(c->isGrounded);
  EXPECT_GT(c->horizontalVelocity().x, 0.5f);
  // No crouching in the air.
  c->Crouch(nullptr, nullptr);
  EXPECT_FALSE(c->isCrouching);
}

}  // namespace
}  // namespace bw
