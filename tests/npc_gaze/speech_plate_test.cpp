// The speech plate over a character faces the main camera at the end of every frame while it
// shows, whatever turned since the frame before: the character, the camera, both, or the
// plate itself.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera.h"
#include "interaction/world_fixture.h"

namespace {

float Misalignment(const bw::Quat& a, const bw::Quat& b) { return 1.0f - std::fabs(glm::dot(a, b)); }

}  // namespace

class SpeechPlateTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    camObj = rt->CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<bw::Camera>();
    camObj->transform().SetEulerAngles({10, 40, 0});
  }
  bw::Transform& Plate(const Chara& c) const { return c.nb->actionText->namePlate->transform(); }
  bw::GameObject* camObj = nullptr;
};

TEST_F(SpeechPlateTest, FacesTheCameraAfterWhateverTurned) {
  Chara c = Make(1);
  Frames(1);  // Init hides the plate
  c.nb->SayText("やあ", "Hi");
  Frames(1);
  ASSERT_LT(Misalignment(Plate(c).rotation(), camObj->transform().rotation()), 1e-5f);

  struct Case {
    const char* what;
    bw::Vec3 characterTurn, cameraTurn, plateTurn;  // Euler degrees added before the frame
    bw::Vec3 characterMove;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}, {}},
      {"the character turns", {0, 35, 0}, {}, {}, {}},
      {"the character walks", {}, {}, {}, {0.5f, 0, 0.3f}},
      {"the camera turns", {}, {5, -20, 0}, {}, {}},
      {"both turn", {0, -50, 0}, {-3, 15, 0}, {}, {}},
      {"the plate is turned by someone else", {}, {}, {0, 90, 0}, {}},
      {"nothing again", {}, {}, {}, {}},
  };
  for (const Case& k : cases) {
    c.go->transform().Rotate(k.characterTurn, true);
    c.go->transform().Translate(k.characterMove, true);
    camObj->transform().Rotate(k.cameraTurn, true);
    Plate(c).Rotate(k.plateTurn, true);
    Frames(1);
    EXPECT_LT(Misalignment(Plate(c).rotation(), camObj->transform().rotation()), 1e-5f) << k.what;
  }

  // Hidden while the character turns, shown again: facing the camera in the frame it shows.
  c.nb->HideActionText();
  Frames(1);
  c.go->transform().Rotate({0, 120, 0}, true);
  Frames(3);
  c.nb->ShowActionText();
  Frames(1);
  EXPECT_LT(Misalignment(Plate(c).rotation(), camObj->transform().rotation()), 1e-5f);
}

TEST_F(SpeechPlateTest, AStillPlateKeepsExactlyTheRotationItWasGiven) {
  // A plate that is not turned again must still be where turning it would put it: the local
  // rotation of a still plate under a still camera stays the same from frame to frame.
  Chara c = Make(1);
  Frames(1);
  c.nb->SayText("やあ", "Hi");
  Frames(1);
  const bw::Quat local = Plate(c).localRotation();
  Frames(30);
  EXPECT_EQ(Plate(c).localRotation(), local);
  Plate(c).SetRotation(camObj->transform().rotation());
  EXPECT_EQ(Plate(c).localRotation(), local);
}
