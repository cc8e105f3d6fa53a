/*
 * Checks how a camera maps between world, viewport and screen, and which camera counts as the main
 * one. The tests build their cameras in a fresh runtime and mostly place them through the
 * transform. Projected points are compared with values worked out by hand, then sent back through
 * rays and the inverse mapping. The screen size is global state that the projection depends on, so
 * the fixture sets it before each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/display.h"
#include "engine/core/layers.h"
#include "engine/core/runtime.h"
#include "engine/render/camera.h"

namespace bw {
namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { Display::SetScreenSize(1280, 720); }
  Runtime rt;
};

// z is the distance along the view direction, not a depth buffer value: from the camera at z = -10
// a point at 0 gives 10, and one at -15 gives -5.
TEST_F(CameraTest, CentreOfViewMapsToScreenCentreWithDistance) {
  auto* go = rt.CreateObject("Cam");
  auto* cam = go->AddComponent<Camera>();
  go->transform().SetPosition({0, 1, -10});
  Vec3 s = cam->WorldToScreenPoint({0, 1, 0});
  EXPECT_NEAR(s.x, 640, 1e-3);
  EXPECT_NEAR(s.y, 360, 1e-3);
  EXPECT_NEAR(s.z, 10, 1e-4);
  // +X is to the right, +Y up on the screen; behind the camera z is negative.
  EXPECT_GT(cam->WorldToScreenPoint({1, 1, 0}).x, 640);
  EXPECT_GT(cam->WorldToScreenPoint({0, 2, 0}).y, 360);
  EXPECT_NEAR(cam->WorldToScreenPoint({0, 1, -15}).z, -5, 1e-4);
}

TEST_F(CameraTest, FieldOfViewIsVertical) {
  auto* go = rt.CreateObject("Cam");
  auto* cam = go->AddComponent<Camera>();
  cam->fieldOfView = 90;
  // At distance 10 with a 90 degree vertical field, y = 10 is the top edge.
  Vec3 top = cam->WorldToViewportPoint({0, 10, 10});
  EXPECT_NEAR(top.y, 1.0, 1e-4);
  // Sideways the reach grows with the aspect: 10 * 1280 / 720, about 17.8, is the right edge at
  // distance 10.
  Vec3 right = cam->WorldToViewportPoint({10 * 1280.0f / 720.0f, 0, 10});
  EXPECT_NEAR(right.x, 1.0, 1e-4);
}

// The camera is turned about all three axes, so a mix-up of axes or rotation order between the two
// directions would show.
TEST_F(CameraTest, ScreenPointRoundTripsThroughRayAndWorldPoint) {
  auto* go = rt.CreateObject("Cam");
  auto* cam = go->AddComponent<Camera>();
  go->transform().SetPosition({3, 2, -4});
  go->transform().SetEulerAngles({20, 35, 10});
  const Vec3 points[] = {{0, 0, 5}, {4, 1, 3}, {-2, 3, 8}, {10, -1, 20}};
  for (const Vec3& p : points) {
    Vec3 s = cam->WorldToScreenPoint(p);
    // The z of the projected point is the depth that ScreenToWorldPoint() needs to find the way
    // back; the ray below gets only x and y.
    ASSERT_GT(s.z, 0) << "point must be in front";
    Vec3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(glm::length(back - p), 0, 1e-3) << p.x << "," << p.y << "," << p.z;
    Ray ray = cam->ScreenPointToRay(Vec2(s.x, s.y));
    EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5);
    // The ray passes through the point.
    Vec3 toP = p - ray.origin;
    // As the direction has length 1, the dot product is the distance along the ray to the spot
    // nearest p. If the ray passes through p, that spot is p itself.
    float along = glm::dot(toP, ray.direction);
    EXPECT_GT(along, 0);
    EXPECT_NEAR(glm::length(ray.GetPoint(along) - p), 0, 2e-3);
    // The ray starts on the near plane.
    EXPECT_NEAR(glm::dot(ray.origin - go->transform().position(), go->transform().forward()), cam->nearClipPlane,
                1e-4);
  }
  Ray centre = cam->ViewportPointToRay({0.5f, 0.5f});
  EXPECT_NEAR(glm::length(centre.direction - go->transform().forward()), 0, 1e-5);
}

// An untagged camera serves only as a fallback. A disabled component, a destroyed object and an
// inactive object each drop out at the next call, without a frame in between.
TEST_F(CameraTest, MainPrefersTaggedEnabledCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  auto* a = rt.CreateObject("A")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), a);
  auto* bObj = rt.CreateObject("B");
  bObj->SetTag("MainCamera");
  auto* b = bObj->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), b);
  b->SetEnabled(false);
  EXPECT_EQ(Camera::main(), a);
  b->SetEnabled(true);
  rt.DestroyImmediate(bObj);
  EXPECT_EQ(Camera::main(), a);
  a->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

// The aspect is worked out from the current screen size, 800 / 800 = 1, until SetAspect() fixes a
// value.
TEST_F(CameraTest, AspectFollowsScreenUnlessSet) {
  auto* cam = rt.CreateObject("Cam")->AddComponent<Camera>();
  EXPECT_NEAR(cam->aspect(), 1280.0f / 720.0f, 1e-5);
  Display::SetScreenSize(800, 800);
  EXPECT_NEAR(cam->aspect(), 1.0f, 1e-5);
  EXPECT_EQ(cam->pixelWidth(), 800);
  cam->SetAspect(2.0f);
  EXPECT_NEAR(cam->aspect(), 2.0f, 1e-5);
  Display::SetScreenSize(1280, 720);
}

}  // namespace
}  // namespace bw
