#include "game/scenes/scene_change.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"
#include "game/core/text_localizer.h"
#include "game/population/person_manager.h"
#include "game/ui/alert_controler.h"

namespace {
constexpr int kAlertFontSize = 14;
}

bool SceneChange::alertShown() const { return static_cast<bool>(alertObj); }

bool SceneChange::loading() const {
  // The overlay switches itself off when its scene cannot be loaded: then the button works again.
  return loading_ && Sceneloading && Sceneloading->activeInHierarchy();
}

bool SceneChange::busy() const {
  if (alertShown() || loading()) return true;
  // Another button's change is under way: one scene change at a time.
  bw::Runtime* rt = gameObject() ? gameObject()->runtime() : nullptr;
  return rt && rt->sceneLoadInProgress();
}

void SceneChange::OnButton() {
  if (busy()) return;
  if (!Sceneloading) {
    bw::Log::Warning("SceneChange on \"" + gameObject()->name() + "\": no loading overlay to start");
    return;
  }
  loading_ = true;
  Sceneloading->SetActive(true);
}

void SceneChange::OnConfirm() {
  if (busy()) return;
  // The answer is read while this component is on: asked while off (operations by name reach
  // switched-off components too), it comes on, or the question would stay unanswerable.
  if (!gameObject()->activeInHierarchy()) return;
  if (!enabled()) SetEnabled(true);
  bw::Runtime* rt = gameObject()->runtime();
  bw::GameObject* alert = rt->Instantiate(alertUi);
  if (!alert) {
    bw::Log::Warning("SceneChange on \"" + gameObject()->name() + "\": no alert template \"" + alertUi + "\"");
    return;
  }
  AlertControler* view = alert->GetComponent<AlertControler>();
  if (!view) view = alert->GetComponentInChildren<AlertControler>(true);
  if (!view) {
    bw::Log::Warning("SceneChange: the alert template \"" + alertUi + "\" has no AlertControler");
    rt->DestroyImmediate(alert);
    return;
  }
  // The choices' labels are the texts inside the buttons (the template names only the buttons).
  if (view->buttonText.empty())
    for (auto& b : view->selectButton)
      view->buttonText.emplace_back(b ? b->GetComponentInChildren<bw::Text>(true) : nullptr);
  alert->SetActive(true);
  alertObj = alert;
  alertView = view;
  view->alertType = AlertControler::TWO_SELECT;
  view->result = AlertControler::NO_ANSWER;
  view->SetTexts(TextLocalizer::textSet(messageJpn, messageEng), "NO", "Yes");
  if (view->msg) view->msg->fontSize = kAlertFontSize;
}

void SceneChange::OnUpdate() {
  if (!alertObj) {
    alertView = nullptr;
    return;
  }
  const int32_t answer = alertView ? alertView->AlertSelect() : AlertControler::NO_ANSWER;
  if (answer == 0) {  // "NO"
    CloseAlert();
    if (gameObject()->name() == GAME_MANAGER_NAME) SetEnabled(false);
  } else if (answer == 1) {  // "Yes"
    CloseAlert();
    if (gameObject()->name() == RETURN_TITLE_NAME)
      if (bw::GameObject* gm = PersonManager::gameManager.get()) gm->SendMessageUpwards("OnSave");
    OnButton();
  }
}

void SceneChange::CloseAlert() {
  if (bw::GameObject* a = alertObj.get()) gameObject()->runtime()->Destroy(a);
  alertObj = nullptr;
  alertView = nullptr;
}

void SceneChange::OnEnable() {
  if (registered_) return;
  OrderedUpdate::OnUpdate += UpdateCallback(this, &SceneChange::OnUpdate);
  registered_ = true;
}

void SceneChange::OnDisable() {
  if (!registered_) return;
  OrderedUpdate::OnUpdate -= UpdateCallback(this, &SceneChange::OnUpdate);
  registered_ = false;
}

void SceneChange::OnDestroy() {
  // A question left on screen goes with its owner.
  if (bw::GameObject* a = alertObj.get()) gameObject()->runtime()->Destroy(a);
  alertObj = nullptr;
}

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
