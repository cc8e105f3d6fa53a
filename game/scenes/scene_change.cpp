#include "game/scenes/scene_change.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/ui/alert_controler.h"

void SceneChange::OnButton() {
  if (busy()) return;
  if (!Sceneloading) return;
  loading_ = true;
  Sceneloading->SetActive(true);
}

void SceneChange::OnConfirm() {}

bool SceneChange::alertShown() const { return static_cast<bool>(alertObj); }
bool SceneChange::loading() const { return loading_; }

void SceneChange::OnEnable() {}
void SceneChange::OnDisable() {}
void SceneChange::OnDestroy() {}
void SceneChange::OnUpdate() {}
void SceneChange::CloseAlert() {}

bool SceneChange::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "OnButton") OnButton();
  else if (op == "OnConfirm") OnConfirm();
  else return false;
  return true;
}

void SceneChange::Reflect(bw::Reflector& r) {
  r.Field("Sceneloading", Sceneloading);
  r.Field("messageJpn", messageJpn);
  r.Field("messageEng", messageEng);
  r.Field("alertUi", alertUi);
  r.Field("alertObj", alertObj);
  r.Field("alertView", alertView);
}
