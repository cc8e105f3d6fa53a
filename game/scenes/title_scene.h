// The title scene: the game's title and version over a small campus view, and the way into the game.
#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace bw {
class Runtime;
}

// Title label: shows the game's title when it starts.
class GameTitle : public bw::Component {
 public:
  BW_COMPONENT(GameTitle)
  void Start() override;
};

// Version label: shows "Version " and the app's version when it starts.
class Version : public bw::Component {
 public:
  BW_COMPONENT(Version)
  void Start() override;
};

// Turns the title camera slowly around the view.
class TitleCamera : public bw::Component {
 public:
  BW_COMPONENT(TitleCamera)
  float degreesPerSecond = 4.0f;
  float radius = 36.0f, height = 7.0f;
  void Update() override;
  void Reflect(bw::Reflector& r) override;

 private:
  float angle_ = 20.0f;
};

// The title scene ("Title") and the avatar editor's scene ("AvatarMake").
void RegisterTitleScene(bw::Runtime& rt);

// A button at the bottom centre of `canvas` (at `pos`) whose SceneChange switches `overlay` on;
// with a question it asks first ("NO" / "Yes").
bw::GameObject* AddSceneButton(bw::Runtime& rt, bw::GameObject& canvas, const std::string& name,
                               const std::string& label, bw::Vec2 pos, bw::Vec2 size, bw::GameObject* overlay,
                               bw::Color color, const std::string& questionJpn = "",
                               const std::string& questionEng = "");
void RegisterTitleComponents();
