// The player's per-person component: the player's live record, its place in the
// population and in everyone's like table, the process-wide observable health, money
// and reputation, the HUD's status line and the player's status sheet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/core/notification_object.h"
#include "game/core/npc_data.h"

class PlayerHud;

class PlayerManager : public bw::Component {
 public:
  BW_COMPONENT(PlayerManager)

  // The live record, from the avatar template; pid 256.
  NpcData playerData;
  bool isStatus = false;
  SharedList<LikeData> like;
  std::vector<NpcData> lovers;
  std::vector<NpcData> hate;
  // The HUD manager (a component implementing PlayerHud), set by the spawner.
  bw::Ref<bw::Component> mainUI;

  // The player's values as the rest of the game sees and changes them.
  inline static NotificationObject<float> hp{0.0f};
  inline static NotificationObject<int32_t> money{0};
  inline static NotificationObject<float> repute{0.0f};
  // Money earned while the avatar was inactive, paid out at the next enable.
  inline static int32_t getMoneyTmp = 0;

  PlayerManager() { playerData.pid = 256; }
  PlayerManager(const PlayerManager& o);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void UpdateHpValue(float value);
  void UpdateMoneyValue(int32_t value);
  void UpdateReputeValue(float value);
  // The HUD's status line: "HP100.0 / G250 / Repute -3.5".
  void BottomStatus();
  static std::string BottomStatusText(float hp, int32_t money, float repute);
  // The player's own status sheet.
  std::string OnStatus();
  PlayerHud* hud() const;
  bool subscribed() const { return hpId_ != 0; }

  void Reflect(bw::Reflector& r) override;

 private:
  void MergeRecord();
  void EnterPopulation();
  void Publish();
  void Unsubscribe();
  int hpId_ = 0, moneyId_ = 0, reputeId_ = 0;
};
