// The emotion icon floating above a character's head. Behaviour code shows one by
// putting sprite number n of `icon` on `image` and enabling the image and this component
// (BehaviourMotor::ShowFaceIcon). With an exitTime above 0 the icon hides itself after
// that many seconds; while it shows, it faces the camera and bobs slowly.
//
// Sprite numbers: 0 encouragement and small talk; 1 crying, wetting oneself, a rejected
// confession, being attacked; 2 abuse, waiting for a toilet, jealousy, witnesses'
// reactions, attacking; 3 praise, an accepted confession; 4 desire and kissing.
//
// A character template may name its own `image` and `canvas`; with neither, the icon makes
// its own on its object: an Image that carries the sprite name (never drawn by the UI, it
// has no canvas) and a camera-facing SpriteRenderer that shows the picture, using the
// material "Material/" + sprite name (content/materials/face_icons.json). Without a window
// the sprite is plain data.
#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Image;
}

class FaceIcon : public bw::Component {
 public:
  BW_COMPONENT(FaceIcon)
  static constexpr float BOB_HEIGHT = 0.3f;  // height of the bobbing
  static constexpr float BOB_SPEED = 0.5f;   // game time factor of the bobbing
  static constexpr float ICON_SIZE = 0.42f;  // metres, of the icon it makes itself
  // The pictures by sprite number when the template names none.
  static const std::vector<std::string>& DefaultIcons();
  // The material that shows a sprite in the world.
  static std::string SpriteMaterial(const std::string& sprite) { return "Material/" + sprite; }

  bw::Ref<bw::Image> image;
  std::vector<std::string> icon;  // sprite names, by sprite number
  float nowPosi = 0;              // resting height of the icon
  float currentTime = 0;
  float exitTime = 0;             // display time; 0 = no automatic hiding
  // What draws the icon (switched on and off with it); its object turns to the camera.
  bw::Ref<bw::Component> canvas;
  // The icon's own object: its local height bobs. The image's object unless set.
  bw::Ref<bw::GameObject> rect;

  // 0 .. length .. 0 as `t` grows (a triangle wave of period 2 * length).
  static float PingPong(float t, float length);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnLateUpdate();
  void Reflect(bw::Reflector& r) override;

  FaceIcon() = default;
  FaceIcon(const FaceIcon& o);

 private:
  // Puts the image's sprite on a SpriteRenderer canvas.
  void ShowSprite();
  bool posiTaken_ = false;
  std::string shownSprite_;
};
