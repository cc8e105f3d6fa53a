// The HUD of the game scene: the panels and texts the rest of the game writes into, the
// timed event message line, the photo mode, the game-over screen and the restart.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/population/player_hud.h"

namespace bw {
class Text;
class Slider;
}  // namespace bw

class UIManager : public bw::Component, public PlayerHud {
 public:
  BW_COMPONENT(UIManager)

  // The player's status sheet and bottom status line (what the population writes).
  void SetPlayerBottomStatus(const std::string& text) override;
  void SetPlayerStatus(const std::string& text) override;
  void ShowPlayerStatus(bool shown) override;

  static constexpr float MESSAGE_SECONDS = 3.0f;

  bw::Ref<bw::GameObject> talkPanel, tellPanel;
  bw::Ref<bw::GameObject> setupPanel;
  bw::Ref<bw::GameObject> movePanel;
  bw::Ref<bw::GameObject> photoPanel;
  bw::Ref<bw::GameObject> gameoverPanel;  // has a child "Message" with a text
  bw::Ref<bw::GameObject> controlPanel;
  bw::Ref<bw::GameObject> mainPanel;
  bw::Ref<bw::GameObject> crossHair;
  bw::Ref<bw::GameObject> shopPanel;
  bw::Ref<bw::Text> actionText;
  bw::Ref<bw::Text> statusText;
  bw::Ref<bw::Text> playerStatusText, playerBottomStatusText;
  bw::Ref<bw::Text> talkText, talkStatusText;
  bw::Ref<bw::Slider> talkSlider;
  bw::Ref<bw::Text> navigation;
  bw::Ref<bw::Text> message;
  bw::Ref<bw::Text> ammo;
  std::vector<std::string> msg;  // queued event messages; the last one is shown next
  float currentTime = 0;

  // Headless runs print every queued message to stdout as "[HUD] <message>" (and the
  // game-over text), so that a run without a display shows what happens.
  static inline bool printMessages = false;

  // A message about a character: "#", its pid, a blank, then the text.
  static std::string PersonMessage(int pid, std::string_view text);
  // The game-over text for a cause (0 assault, 1 starvation); empty for any other cause.
  static std::string GameOverText(int n);

  // Queue a message (the same as appending to msg).
  void AddMessage(std::string text);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(bw::Reflector& r) override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;

  void OnUpdate();
  void OnSetupUI();
  void CloseSetupUI();
  void OnMoveUI();
  void CloseMoveUI();
  void OnPhotoUI();
  void GameOver(int n);
  void ReStart();

  bool inGameScene() const;

 private:
  void EchoNewMessages();
  size_t echoed_ = 0;  // entries of msg already printed
};
