// The population of the game scene: brings the map pieces, the police and the characters
// to life behind a progress bar when the scene starts, gives every character its saved
// identity and like table, spawns the player, finds characters by pid and saves the
// population back on "OnSave", on app pause and on quit.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Runtime;
}

struct NpcData;
class NpcManager;

class PersonManager : public bw::Component {
 public:
  BW_COMPONENT(PersonManager)

  // The game-manager object (the one carrying the population), set when loading starts.
  inline static bw::Ref<bw::GameObject> gameManager;

  // The characters in pid order (entry i has pid i); one longer with the avatar.
  std::vector<bw::Ref<bw::GameObject>> npc;
  // Entry i: the behaviour component ("NpcBehaviour") of npc entry i.
  std::vector<bw::Ref<bw::Component>> npcBehaviour;
  int32_t student = 0;
  int32_t teacher = 0;
  // Map pieces and police officers, inactive in the scene, switched on while loading.
  std::vector<bw::Ref<bw::GameObject>> obj;
  std::vector<bw::Ref<bw::GameObject>> police;
  // One character per avatar model, named as the model (auto mode).
  std::vector<bw::Ref<bw::GameObject>> playerNpc;
  // The loading screen: progress bar, progress text and background.
  bw::Ref<bw::GameObject> slider;
  bw::Ref<bw::GameObject> loadingValue;
  bw::Ref<bw::GameObject> loadingBg;
  float val = 0;
  bool debug = false;

  // The progress bar as the loading drives it (0..sliderMaxValue) and its text.
  float sliderValue = 0;
  float sliderMaxValue = 1;
  std::string loadingText;
  // Writes the progress to the loading screen's widgets (set by the UI glue; the bar's
  // value, maximum and text are always kept above).
  inline static std::function<void(PersonManager&)> showProgress;
  // Hides the loading screen; by default the three objects are switched off.
  inline static std::function<void(PersonManager&)> hideLoadingScreen;

  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;

  // Copies the live identity of every character into the population table and saves.
  void OnSave();
  // The character with this pid, or null.
  bw::GameObject* SearchPerson(int32_t id) const;
  // The percentage shown for a bar value (value times 100, rounded).
  static int Percent(float value);
  // The first record with this pid in the population table, or null.
  static NpcData* FindSaved(int32_t pid);

  void Reflect(bw::Reflector& r) override;

 private:
  bw::Coroutine Loading();
  void SetBar(float value);
  void AddBar(float step);
  void SetText(std::string text);
  void SpawnAutoAvatar();
  void LoadCharacter(size_t i);
  int pauseListener_ = 0, quitListener_ = 0;
  bool loading_ = false, loaded_ = false;
  // SearchPerson's answers by pid, checked again on each use and dropped when the
  // population list changes size.
  bw::GameObject* ScanPerson(int32_t id) const;
  static bool Matches(bw::GameObject& go, int32_t id);
  mutable std::unordered_map<int32_t, bw::Ref<bw::GameObject>> byPid_;
  mutable size_t byPidSize_ = 0;
};

// A live object or an inactive one with this name (the first in creation order).
bw::GameObject* FindObjectByName(bw::Runtime& rt, std::string_view name);
