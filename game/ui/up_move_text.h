// Floating texts over a character: an emitter (UpMoveText, template "UI/UpMoveText")
// that turns each of its strings into a rising label (DamageUI, template "UI/DamageUI"),
// half a second apart.
#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class Label3D;
class Runtime;
}  // namespace bw

class DamageUI : public bw::Component {
 public:
  BW_COMPONENT(DamageUI)
  static constexpr const char* RESOURCE = "UI/DamageUI";

  std::string damageStr;
  bw::Ref<bw::Label3D> damageText;
  float moveValue = 0.4f;  // rise speed, units per second
  float up = 1.0f;         // how high it rises before it goes
  float y = 0;             // world height of the emitter when it was made

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(bw::Reflector& r) override;
  void OnLateUpdate();
};

class UpMoveText : public bw::Component {
 public:
  BW_COMPONENT(UpMoveText)
  static constexpr const char* RESOURCE = "UI/UpMoveText";
  static constexpr float INTERVAL = 0.5f;
  static constexpr float TOWARDS_CAMERA = 0.2f;

  std::vector<std::string> msg;

  // Make an emitter at a position with its strings (what the other parts of the game do).
  static UpMoveText* Emit(bw::Runtime& rt, const bw::Vec3& position, std::vector<std::string> texts);

  void Start() override;
  void Reflect(bw::Reflector& r) override;

 private:
  bw::Coroutine Run();
};

// The default templates "UI/DamageUI" and "UI/UpMoveText" for a runtime that has none
// from the content.
void RegisterFloatingTextResources(bw::Runtime& rt);
