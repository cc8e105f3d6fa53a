// Face icons: shown by the behaviour code with a sprite number, hidden after their
// display time, facing the camera and bobbing while they show; an icon without a
// display time stays as it was put.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "game/npc/face_icon.h"
#include "interaction/world_fixture.h"

// Checks the face icon through the calls the behaviour code makes, ShowFaceIcon and HideFaceIcon,
// and through PingPong, the wave function behind its bob. WithIcon builds a character with a
// holder above it and the picture on a child object, so turning can be read on the holder and
// bobbing on the child. It also stores the parts in the fixture's pointers, so a test must call it
// before touching icon, image or drawer.
class FaceIconTest : public WorldTest {
 protected:
  Chara WithIcon(float exitTime) {
    Chara c = Make(1, bw::Vec3(0), [&](Chara& w) {
      bw::GameObject* holder = rt->CreateObject("FaceIcon", &w.go->transform());
      holder->transform().SetLocalPosition({0, 2.2f, 0});
      iconObj = rt->CreateObject("Icon", &holder->transform());
      iconObj->transform().SetLocalPosition({0, 0.1f, 0});
      image = iconObj->AddComponent<bw::Image>();
      drawer = holder->AddComponent<bw::Label3D>();
      icon = holder->AddComponent<FaceIcon>();
      icon->image = image;
      icon->canvas = drawer;
      icon->icon = {"Face_Smile", "Face_Cry", "Face_Angry", "Face_Happy", "Face_Love"};
      icon->exitTime = exitTime;
    });
    // ShowFaceIcon and HideFaceIcon are called on the behaviour component, so it needs this link
    // before a test uses them.
    c.nb->faceIcon = icon;
    Frames(1);  // Init hides the icon
    return c;
  }
  int LateReceivers() const { return OrderedUpdate::ReceiverCount(UpdatePhase::LateUpdate, 0); }

  bw::GameObject* iconObj = nullptr;
  bw::Image* image = nullptr;
  bw::Label3D* drawer = nullptr;
  FaceIcon* icon = nullptr;
};

TEST_F(FaceIconTest, PingPongRisesAndFallsBetweenZeroAndItsLength) {
  // With length 0.3 the wave repeats every 0.6: 0.45 is on the way down, 0.6 - 0.45 = 0.15, and
  // 6.1 is 0.1 into its eleventh round, rising again.
  const std::pair<float, float> cases[] = {{0, 0},     {0.15f, 0.15f}, {0.3f, 0.3f}, {0.45f, 0.15f},
                                           {0.6f, 0},  {0.75f, 0.15f}, {6.1f, 0.1f}};
  for (auto [t, want] : cases) EXPECT_NEAR(FaceIcon::PingPong(t, 0.3f), want, 1e-5f) << t;
  EXPECT_EQ(FaceIcon::PingPong(1, 0), 0);
}

TEST_F(FaceIconTest, AnIconShowsItsSpriteAndHidesAfterItsTime) {
  Chara c = WithIcon(2);
  EXPECT_FALSE(icon->enabled());
  EXPECT_FALSE(image->enabled());
  EXPECT_FALSE(drawer->enabled());
  // Counted while the icon is hidden, so the one extra receiver below is the icon's own, and the
  // count must drop back once it hides.
  const int before = LateReceivers();

  c.nb->ShowFaceIcon(2);
  EXPECT_EQ(image->sprite, "Face_Angry");
  EXPECT_TRUE(icon->enabled());
  EXPECT_TRUE(image->enabled());
  EXPECT_TRUE(drawer->enabled());
  EXPECT_EQ(LateReceivers(), before + 1);

  Seconds(1.9f);
  EXPECT_TRUE(icon->enabled());
  Seconds(0.2f);
  EXPECT_FALSE(icon->enabled());
  EXPECT_FALSE(image->enabled());
  EXPECT_FALSE(drawer->enabled());
  // The timer has to return to zero here, or the second showing would be cut short.
  EXPECT_EQ(icon->currentTime, 0);
  EXPECT_EQ(LateReceivers(), before);

  // Shown again, it gets its full time again.
  c.nb->ShowFaceIcon(3);
  EXPECT_EQ(image->sprite, "Face_Happy");
  Seconds(1.9f);
  EXPECT_TRUE(icon->enabled());
  Seconds(0.2f);
  EXPECT_FALSE(icon->enabled());
}

TEST_F(FaceIconTest, WhileShowingItFacesTheCameraAndBobsAboveItsRestingHeight) {
  bw::GameObject* camObj = rt->CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->AddComponent<bw::Camera>();
  camObj->transform().SetEulerAngles({10, 40, 0});
  // Twenty seconds of display time outlast the 180 frames watched below.
  Chara c = WithIcon(20);
  c.nb->ShowFaceIcon(0);
  // The resting height is the child's local height from WithIcon; a bob of 0.3 on top of it gives
  // the upper bound of 0.4.
  EXPECT_NEAR(icon->nowPosi, 0.1f, 1e-6f);
  float lo = 1e9f, hi = -1e9f;
  for (int f = 0; f < 180; ++f) {
    Frames(1);
    const float y = iconObj->transform().localPosition().y;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  EXPECT_GE(lo, 0.1f - 1e-5f);
  EXPECT_LE(hi, 0.4f + 1e-5f);
  EXPECT_GT(hi - lo, 0.25f);  // a bob of 0.3 every 1.2 s of game time
  const bw::Quat want = camObj->transform().rotation();
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // dropped.
  EXPECT_NEAR(std::fabs(glm::dot(icon->gameObject()->transform().rotation(), want)), 1.0f, 1e-4f);
}

TEST_F(FaceIconTest, AnIconWithoutDisplayTimeStaysAndNeitherTurnsNorBobs) {
  bw::GameObject* camObj = rt->CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->AddComponent<bw::Camera>();
  camObj->transform().SetEulerAngles({0, 120, 0});
  Chara c = WithIcon(0);
  c.nb->ShowFaceIcon(1);
  // Taken after showing, with the camera turned 120 degrees away, so a later turn towards the
  // camera would show as a difference.
  const bw::Quat rot = icon->gameObject()->transform().rotation();
  Seconds(30);
  EXPECT_TRUE(icon->enabled());
  EXPECT_EQ(image->sprite, "Face_Cry");
  EXPECT_NEAR(iconObj->transform().localPosition().y, 0.1f, 1e-6f);
  EXPECT_NEAR(std::fabs(glm::dot(icon->gameObject()->transform().rotation(), rot)), 1.0f, 1e-6f);
  c.nb->HideFaceIcon();
  EXPECT_FALSE(image->enabled());
  EXPECT_FALSE(drawer->enabled());
}
