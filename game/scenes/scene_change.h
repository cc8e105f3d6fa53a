// Changing scene: a button (or the game manager) switches on the loading overlay, which loads the
// next scene and replaces the current one. OnConfirm asks first with a two-choice alert ("NO",
// "Yes"); "Yes" starts the change, and on the return-to-title button ("ReturnTitle") it saves the
// game before the title takes over. "NO" leaves everything as it was; the game manager's own
// question component (on the object named "GameManager") switches itself off again.
#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

class AlertControler;

class SceneChange : public bw::Component {
 public:
  BW_COMPONENT(SceneChange)

  // The name of the game-manager object and of the return-to-title button.
  static constexpr const char* GAME_MANAGER_NAME = "GameManager";
  static constexpr const char* RETURN_TITLE_NAME = "ReturnTitle";

  bw::Ref<bw::GameObject> Sceneloading;  // the loading overlay, inactive until used
  std::string messageJpn, messageEng;     // the question
  std::string alertUi = "UI/Alert";       // the alert template (resource path)
  bw::Ref<bw::GameObject> alertObj;       // the alert shown, else empty
  bw::Ref<AlertControler> alertView;      // its alert controller

  // Start the change: switch the loading overlay on. Does nothing while a change or a
  // question is already running.
  void OnButton();
  // Ask first. Does nothing while a change or a question is already running.
  void OnConfirm();

  // The question is on screen (waiting for an answer).
  bool alertShown() const;
  // This component has started a scene change (the overlay is loading).
  bool loading() const;
  // Either of the two, or another scene change under way: further taps are ignored.
  bool busy() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Reflect(bw::Reflector& r) override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;

  // Each frame while enabled (through the ordered update dispatcher): reads the alert's answer.
  void OnUpdate();

 private:
  void CloseAlert();
  bool registered_ = false;
  bool loading_ = false;
};
