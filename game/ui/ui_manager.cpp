/*
 * Runs the HUD of the game scene: it shows and hides panels, plays queued messages on a single
 * line, and switches photo mode, game over and restart. Other objects reach it through OnMessage,
 * which maps an operation name to a method, through the PlayerHud setters, or by adding to msg.
 * While enabled, OnUpdate first echoes new messages and then advances the line, using currentTime
 * both for the wait before the next message and for hiding the last one. Panels and texts are
 * checked for null before use, so a scene may leave them unset.
 */
#include "game/ui/ui_manager.h"

#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/ordered_update.h"
#include "game/core/setup_data.h"
#include "game/core/sound.h"
#include "game/core/text_localizer.h"
#include "game/ui/photo_mode_player.h"

namespace {

void Show(const bw::Ref<bw::GameObject>& panel, bool shown) {
  if (panel) panel->SetActive(shown);
}

// Hides the panel around the text rather than the text alone; a text without a parent is left as
// it is.
void HideParent(const bw::Ref<bw::Text>& text) {
  if (!text) return;
  if (bw::Transform* p = text->transform()->parent()) p->gameObject()->SetActive(false);
}

void PlayMusic(bw::GameObject* manager, SoundManager::BGM_Sound track) {
  // A SoundHandler on the manager's own object takes precedence; without one the track is played
  // by its name.
  if (auto* handler = manager->GetComponent<SoundHandler>()) {
    handler->PlayBgm(track, 1);
  } else {
    Sound::PlayBgm(ToString(track));
  }
}

// The player object: the one tagged "Player".
bw::GameObject* FindPlayer(bw::Runtime* rt) { return rt ? rt->FindWithTag("Player") : nullptr; }

PhotoModePlayer* PhotoTarget(bw::GameObject* player) {
  if (!player) return nullptr;
  // The player object is asked before its children, so its own implementation wins.
  if (auto* p = player->GetComponent<PhotoModePlayer>()) return p;
  return player->GetComponentInChildren<PhotoModePlayer>(true);
}

}  // namespace

// For example, pid 12 and "is hungry" give "#12 is hungry".
std::string UIManager::PersonMessage(int pid, std::string_view text) {
  return "#" + std::to_string(pid) + " " + std::string(text);
}

std::string UIManager::GameOverText(int n) {
  if (n == 1) return TextLocalizer::textSet("あなたは死んだ(餓死)", "You are dead(Starvation)");
  if (n == 0) return TextLocalizer::textSet("あなたは死んだ(暴行)", "You are dead(Assault)");
  // The empty result tells GameOver to leave the panel's own text in place and print nothing.
  return {};
}

void UIManager::AddMessage(std::string text) { msg.push_back(std::move(text)); }

bool UIManager::inGameScene() const {
  bw::Runtime* rt = gameObject()->runtime();
  return rt && rt->activeScene() == "GameScene";
}

void UIManager::Start() {
  // In other scenes the panels keep the state the scene gave them.
  if (!inGameScene()) return;
  HideParent(actionText);
  HideParent(statusText);
  HideParent(playerStatusText);
  if (navigation) navigation->SetEnabled(false);
}

void UIManager::OnEnable() { OrderedUpdate::OnUpdate += UpdateCallback(this, &UIManager::OnUpdate); }
// Removal passes the same object and method that OnEnable added. While disabled, messages are
// neither echoed nor timed.
void UIManager::OnDisable() { OrderedUpdate::OnUpdate -= UpdateCallback(this, &UIManager::OnUpdate); }

void UIManager::EchoNewMessages() {
  // Other parts of the game append to msg directly; new entries are those past the
  // part of the list already printed (the line only ever takes entries from the end).
  if (echoed_ > msg.size()) echoed_ = msg.size();
  if (printMessages)
    for (size_t i = echoed_; i < msg.size(); ++i) std::printf("[HUD] %s\n", msg[i].c_str());
  if (printMessages && echoed_ < msg.size()) std::fflush(stdout);
  // Moves on even when printing is off, so switching it on later prints only what is queued from
  // then on.
  echoed_ = msg.size();
}

void UIManager::OnUpdate() {
  if (!inGameScene()) return;
  // Comes before the queue is touched, so a message is printed before it can be popped below.
  EchoNewMessages();
  float dt = bw::Time::deltaTime();
  if (!msg.empty()) {
    // Even a first message waits: queued at 0 seconds on an idle line it shows at 3 and is hidden
    // at 6. If another arrives at 4, it replaces the first at 6.
    currentTime += dt;
    if (currentTime >= MESSAGE_SECONDS) {
      currentTime = 0;
      if (message) {
        // Taken from the end, so A, B and C queued together appear as C, B, A.
        message->text = msg.back();
        message->SetEnabled(true);
      }
      msg.pop_back();
      // Must shrink with the list. Otherwise, after popping a single entry, echoed_ would stay 1,
      // and a message appended before the next update would count as already printed.
      echoed_ = msg.size();
    }
  } else if (message && message->enabled()) {
    // Reached only with an empty queue, so the line stays visible while messages are still
    // waiting.
    currentTime += dt;
    if (currentTime >= MESSAGE_SECONDS) {
      currentTime = 0;
      message->SetEnabled(false);
    }
  }
}

void UIManager::OnSetupUI() { Show(setupPanel, true); }
void UIManager::CloseSetupUI() { Show(setupPanel, false); }

void UIManager::OnMoveUI() {
  Show(movePanel, true);
  // SceneChange is looked up by type name, which spares this code its header; it is switched on
  // and off together with the move panel.
  if (auto* c = gameObject()->GetComponentByTypeName("SceneChange")) c->SetEnabled(true);
}

void UIManager::CloseMoveUI() {
  Show(movePanel, false);
  if (auto* c = gameObject()->GetComponentByTypeName("SceneChange")) c->SetEnabled(false);
}

void UIManager::OnPhotoUI() {
  bw::GameObject* player = FindPlayer(gameObject()->runtime());
  PhotoModePlayer* target = PhotoTarget(player);
  bool autoMode = SetupData::setupData.gameMode == 1;
  // The panel's own active flag is the photo mode state, so the same call enters and leaves.
  if (photoPanel && photoPanel->activeSelf()) {
    // Leaving.
    photoPanel->SetActive(false);
    // NORMAL is the right mode to return to because entering is refused from the vehicle, horse,
    // dead and game-over modes.
    if (target) target->SetInputMode(PhotoModePlayer::NORMAL);
    if (auto* cam = bw::Camera::main()) cam->fieldOfView = 60.0f;
    if (autoMode) {
      if (target) target->SetCharacterRootShown(true);
    } else {
      if (target) {
        target->SetBodyRootShown(true);
        target->SetCameraRayEnabled(false);
      }
      if (player) player->SetLayer(game::kLayerPlayer);
    }
    return;
  }
  // Entering: not while riding or driving, nor once the player is dead.
  int mode = target ? target->GetInputMode() : PhotoModePlayer::NORMAL;
  if (mode == PhotoModePlayer::VEHICLE || mode == PhotoModePlayer::HORSE_MOUNT ||
      mode == PhotoModePlayer::HORSE_RIDE || mode == PhotoModePlayer::DEAD || mode == PhotoModePlayer::GAMEOVER)
    return;
  if (target) {
    target->SetInputMode(PhotoModePlayer::CAMERA);
    // A default distance of 0 gives the first-person view; the avatar or body root is hidden below
    // to go with it.
    target->SetPhotoCamera(-80.0f, 0.0f);
  }
  Show(photoPanel, true);
  if (autoMode) {
    if (target) target->SetCharacterRootShown(false);
  } else {
    if (target) {
      target->SetCameraRayEnabled(true);
      target->SetBodyRootShown(false);
    }
    // Manual mode only: the player is on the ragdoll layer during photo mode, and leaving sets the
    // player layer again.
    if (player) player->SetLayer(game::kLayerRagdoll);
    if (target) target->EndTalkAndStayPose();
  }
}

// n is the cause of death as GameOverText reads it. For an unknown cause the panel still opens,
// with the message it already has.
void UIManager::GameOver(int n) {
  Show(movePanel, false);
  Show(setupPanel, false);
  Show(mainPanel, false);
  Show(controlPanel, false);
  Show(photoPanel, false);
  Show(gameoverPanel, true);
  if (navigation) navigation->SetEnabled(false);
  std::string text = GameOverText(n);
  if (!text.empty() && gameoverPanel) {
    // The text is found by the child's name, so renaming "Message" in the scene would leave the
    // cause unshown.
    if (bw::Transform* child = gameoverPanel->transform().Find("Message"))
      if (auto* t = child->gameObject()->GetComponent<bw::Text>()) t->text = text;
  }
  if (printMessages && !text.empty()) {
    std::printf("[HUD] %s\n", text.c_str());
    std::fflush(stdout);
  }
  PlayMusic(gameObject(), SoundManager::BGM_Sound::GAMEOVER);
  gameObject()->SendMessageUpwards("OnSave");
}

void UIManager::ReStart() {
  // Only these three panels are switched; setup, move and photo stay closed until they are opened
  // again.
  Show(mainPanel, true);
  Show(controlPanel, true);
  Show(gameoverPanel, false);
  PlayMusic(gameObject(), SoundManager::BGM_Sound::BGM0);
}

bool UIManager::OnMessage(std::string_view op, const bw::MessageArg& arg) {
  // The only operation that reads its argument, the cause of death. An unknown operation returns
  // false, so the caller can tell it was not handled.
  if (op == "GameOver") GameOver(arg.AsInt());
  else if (op == "ReStart") ReStart();
  else if (op == "OnSetupUI") OnSetupUI();
  else if (op == "CloseSetupUI") CloseSetupUI();
  else if (op == "OnMoveUI") OnMoveUI();
  else if (op == "CloseMoveUI") CloseMoveUI();
  else if (op == "OnPhotoUI") OnPhotoUI();
  else return false;
  return true;
}

void UIManager::Reflect(bw::Reflector& r) {
  r.Field("talkPanel", talkPanel);
  r.Field("tellPanel", tellPanel);
  r.Field("setupPanel", setupPanel);
  r.Field("movePanel", movePanel);
  r.Field("photoPanel", photoPanel);
  r.Field("gameoverPanel", gameoverPanel);
  r.Field("controlPanel", controlPanel);
  r.Field("mainPanel", mainPanel);
  r.Field("crossHair", crossHair);
  r.Field("shopPanel", shopPanel);
  r.Field("actionText", actionText);
  r.Field("statusText", statusText);
  r.Field("playerStatusText", playerStatusText);
  r.Field("playerBottomStatusText", playerBottomStatusText);
  r.Field("talkText", talkText);
  r.Field("talkStatusText", talkStatusText);
  r.Field("talkSlider", talkSlider);
  r.Field("navigation", navigation);
  r.Field("message", message);
  r.Field("ammo", ammo);
  r.Field("msg", msg);
  r.Field("currentTime", currentTime);
}

void UIManager::SetPlayerBottomStatus(const std::string& text) {
  if (playerBottomStatusText) playerBottomStatusText->text = text;
}

void UIManager::SetPlayerStatus(const std::string& text) {
  if (playerStatusText) playerStatusText->text = text;
}

void UIManager::ShowPlayerStatus(bool shown) {
  if (!playerStatusText) return;
  // Acts on the surrounding panel, the one Start hides, or on the text's own object when it has no
  // parent.
  bw::Transform* panel = playerStatusText->transform()->parent();
  (panel ? panel->gameObject() : playerStatusText->gameObject())->SetActive(shown);
}
