// The free-flying camera: F8 takes the main camera, flies it with the keys, mouse and fast
// key, keeps other drivers off it, and F8 again gives it back where it was.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/locomotion/third_person_controller.h"
#include "engine/render/camera.h"
#include "game/ui/free_camera.h"

namespace {

// Something that moves the camera every late update, as a follow camera does.
class Puller : public bw::Component {
 public:
  BW_COMPONENT(Puller)
  void LateUpdate() override { transform()->SetPosition({0, 100, 0}); }
};

class FreeCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bw::Input::Reset();
    FreeCamera::startOn = false;
    FreeCamera::startPose.reset();
    rt = std::make_unique<bw::Runtime>();
    cam = rt->CreateObject("MainCamera");
    cam->SetTag("MainCamera");
    cam->AddComponent<bw::Camera>();
    cam->transform().SetPosition({1, 2, 3});
    InstallFreeCamera(*rt);
    for (bw::GameObject* o : rt->AllObjects())
      if (auto* f = o->GetComponent<FreeCamera>()) fc = f;
    ASSERT_NE(fc, nullptr);
  }
  void TearDown() override {
    rt.reset();
    bw::Input::Reset();
  }
  void Frame() {
    bw::Input::BeginFrame();
    rt->Step();
  }
  // A frame in which the key goes down (injected after the frame's start, as the window's events are).
  void PressF8() {
    bw::Input::BeginFrame();
    bw::Input::InjectKeyByName("f8", true);
    rt->Step();
    bw::Input::InjectKeyByName("f8", false);
  }
  std::unique_ptr<bw::Runtime> rt;
  bw::GameObject* cam = nullptr;
  FreeCamera* fc = nullptr;
};

TEST_F(FreeCameraTest, TheToggleKeyIsAKnownKeyThatTheGameLeavesFree) {
  EXPECT_GE(bw::Input::KeyFromName(fc->toggleKey), 0);
  EXPECT_GE(bw::Input::KeyFromName(fc->fastKey), 0);
}

TEST_F(FreeCameraTest, F8FliesTheMainCameraAndF8AgainGivesItBack) {
  cam->AddComponent<Puller>();
  bw::GameObject* player = rt->CreateObject("Avatar");
  player->SetTag("Player");
  auto* cc = player->AddComponent<bw::ThirdPersonController>();
  Frame();
  ASSERT_FALSE(fc->flying());
  EXPECT_FLOAT_EQ(cam->transform().position().y, 100) << "the puller drives the camera";
  const bw::Vec3 before = cam->transform().position();

  PressF8();
  ASSERT_TRUE(fc->flying());
  EXPECT_FALSE(cam->GetComponent<Puller>()->enabled()) << "other drivers rest while it flies";
  EXPECT_TRUE(cc->lockMovement) << "the keys fly the camera, not the player";
  // Forward (W) for one second of frames at the normal speed, looking along +Z.
  fc->SetPose({{0, 10, 0}, 0, 0});
  bw::Input::InjectKeyByName("w", true);
  for (int i = 0; i < 60; ++i) Frame();
  bw::Input::InjectKeyByName("w", false);
  EXPECT_NEAR(cam->transform().position().z, fc->speed, 0.5f);
  EXPECT_NEAR(cam->transform().position().y, 10, 1e-3f);

  PressF8();
  EXPECT_FALSE(fc->flying());
  EXPECT_TRUE(cam->GetComponent<Puller>()->enabled());
  EXPECT_FALSE(cc->lockMovement);
  EXPECT_LT(glm::length(cam->transform().position() - before), 1e-3f) << "the camera is back where it was";
}

TEST_F(FreeCameraTest, FlightFollowsTheViewAndTheFastKey) {
  fc->SetFlying(true);
  ASSERT_TRUE(fc->flying());
  fc->SetPose({{0, 0, 0}, 0, 90});  // looking along +X
  fc->Fly({0, 0, 1}, {0, 0}, false, 1.0f);
  EXPECT_NEAR(fc->pose().position.x, fc->speed, 1e-3f);
  fc->Fly({0, 1, 0}, {0, 0}, true, 0.5f);
  EXPECT_NEAR(fc->pose().position.y, fc->fastSpeed * 0.5f, 1e-3f);
  // The mouse turns it; looking straight up or down stops short of the pole.
  fc->Fly({0, 0, 0}, {100, 0}, false, 0);
  EXPECT_NEAR(fc->pose().yaw, 90 + 100 * fc->lookSensitivity, 1e-3f);
  fc->Fly({0, 0, 0}, {0, -100000}, false, 0);
  EXPECT_LE(fc->pose().pitch, 89.0f);
  fc->ApplyPose();
  EXPECT_LT(cam->transform().forward().y, -0.99f);
}

TEST_F(FreeCameraTest, StartsFlyingAtAGivenPose) {
  bool on = false;
  std::optional<FreeCamera::Pose> pose;
  EXPECT_FALSE(FreeCamera::ParseStart("somewhere", on, pose));
  EXPECT_FALSE(FreeCamera::ParseStart("1,2,3", on, pose));
  ASSERT_TRUE(FreeCamera::ParseStart("5,60,-20,45,180", on, pose));
  ASSERT_TRUE(on && pose);
  EXPECT_FLOAT_EQ(pose->position.y, 60);
  EXPECT_FLOAT_EQ(pose->yaw, 180);
  FreeCamera::startOn = true;
  FreeCamera::startPose = pose;
  // The component read the flags at its start: a fresh one does.
  InstallFreeCamera(*rt);
  Frame();
  Frame();
  EXPECT_NEAR(cam->transform().position().y, 60, 1e-3f);
  EXPECT_LT(cam->transform().forward().y, -0.7f) << "pitch 45 looks down";
  FreeCamera::startOn = false;
}

}  // namespace
