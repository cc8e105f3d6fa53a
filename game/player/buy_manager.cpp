/*
 * Sells copies of a template object for the player's money. OnBuy, called directly or through the
 * "OnBuy" message, finds the player by tag, checks the money, creates and names the copy, takes
 * the price and then hands the copy over. Init only prepares the label of a menu button.
 */
#include "game/player/buy_manager.h"

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/ui/ui.h"
#include "game/core/string_utils.h"
#include "game/core/text_localizer.h"
#include "game/player/item.h"
#include "game/population/player_manager.h"

PlayerItemHands* FindPlayerItemHands(const bw::GameObject* player) {
  if (!player) return nullptr;
  // PlayerItemHands is not itself a component type, so each component is cast to it; one awaiting
  // destruction is skipped.
  for (auto& c : player->components())
    if (auto* h = dynamic_cast<PlayerItemHands*>(c.get()); h && !c->destroyPending()) return h;
  return nullptr;
}

void BuyManager::Init() {
  if (!menuButton) return;
  bw::Transform& t = *transform();
  if (t.childCount() == 0) return;
  if (auto* label = t.GetChild(0)->gameObject()->GetComponent<bw::Text>()) {
    menuText = label;
    // A price of 120 puts "120G" on the second line.
    label->text = TextLocalizer::textSet(menuJp, menuEng) + "\n" + std::to_string(price) + "G";
  }
}

bw::GameObject* BuyManager::OnBuy() {
  bw::Runtime* rt = gameObject()->runtime();
  if (!rt) return nullptr;
  player = rt->FindWithTag("Player");
  bw::GameObject* who = player.get();
  if (!who) return nullptr;
  playerManager = who->GetComponentInChildren<PlayerManager>(true);
  audioSource = who->GetComponentInChildren<bw::AudioSource>(true);
  // Having exactly the price is enough: 100 G buys an item for 100 and leaves 0.
  if (PlayerManager::money.Value() < price) return nullptr;
  bw::GameObject* proto = item.get();
  if (!proto) return nullptr;  // nothing on sale: no money taken
  bw::GameObject* copy = rt->Instantiate(*proto);
  if (!copy) return nullptr;
  const std::string name = StringUtils::GeneratePassword(NAME_LENGTH);
  copy->SetName(name);
  Item* bought = copy->GetComponent<Item>();
  // Item::Awake copies the object's name into resourcesName, so setting both here makes them agree
  // whether Awake runs before or after this.
  if (bought) bought->resourcesName = name;
  if (bw::AudioSource* source = audioSource.get(); source && !coin.empty())
    if (auto clip = bw::AudioClip::Load(coin)) source->PlayOneShot(clip);
  // The price comes off only once the copy exists, so none of the early returns above costs money.
  PlayerManager::money.Value(PlayerManager::money.Value() - price);

  PlayerItemHands* hands = FindPlayerItemHands(who);
  if (hands && hands->BothHandsBusy()) {
    // With both hands busy the copy appears 2 units from the player's position along the player's
    // own up axis.
    copy->transform().SetPosition(who->transform().position() + 2.0f * who->transform().up());
  } else if (hands && bought && (bought->handType == Item::ONE_HAND || bought->handType == Item::TWO_HAND)) {
    hands->EquipItem(copy);
  }
  return copy;
}

bool BuyManager::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op != "OnBuy") return false;
  OnBuy();
  // True means the message was recognised, even when OnBuy bought nothing.
  return true;
}

void BuyManager::Reflect(bw::Reflector& r) {
  r.Field("price", price);
  r.Field("item", item);
  r.Field("coin", coin);
  r.Field("menuJp", menuJp);
  r.Field("menuEng", menuEng);
  r.Field("menuButton", menuButton);
  r.Field("menuText", menuText);
  r.Field("audioSource", audioSource);
  r.Field("player", player);
}
