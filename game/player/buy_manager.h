// The player's purchases at a shop counter or a vending machine: the price in G comes
// off the player's money, the bought copy gets a fresh 8-character object name (its
// resourcesName too, so that picking it up by name finds this very copy) and goes into
// the player's hand, or above the player's head when both hands are busy.
#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class AudioSource;
class Text;
}  // namespace bw
class PlayerManager;

// What a purchase needs of the player's item handling (a component of the player).
class PlayerItemHands {
 public:
  virtual ~PlayerItemHands() = default;
  virtual bool BothHandsBusy() const = 0;
  // Puts a one-hand or two-hand item into the player's hands.
  virtual void EquipItem(bw::GameObject* item) = 0;
};

// The first component of the player's object that implements PlayerItemHands, or null.
PlayerItemHands* FindPlayerItemHands(const bw::GameObject* player);

class BuyManager : public bw::Component {
 public:
  BW_COMPONENT(BuyManager)
  static constexpr int NAME_LENGTH = 8;

  int price = 0;                     // G
  bw::Ref<bw::GameObject> item;      // the template bought
  std::string coin;                  // sound played at a purchase (content path)
  std::string menuJp, menuEng;       // menu name
  bool menuButton = false;           // this is a shop-menu button
  bw::Ref<bw::Text> menuText;
  bw::Ref<bw::AudioSource> audioSource;
  bw::Ref<bw::GameObject> player;
  bw::Ref<PlayerManager> playerManager;

  // A shop-menu button shows "<menu name>\n<price>G" in its first child's text.
  void Init();
  // Buys one `item` for `price` G when the player has the money. Returns the copy, or
  // null when nothing was bought.
  bw::GameObject* OnBuy();
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};

// A shop button or vending machine: a BuyManager that sets up its menu text at start.
class BuyHandler : public BuyManager {
 public:
  BW_COMPONENT(BuyHandler)
  void Start() override { Init(); }
};
