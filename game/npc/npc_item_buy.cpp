/*
 * Sells by drawing a random live template, instantiating it and offering the copy to the
 * character, whose pick-up decides whether anything is said.
 */
#include "game/npc/npc_item_buy.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "game/core/list_extension.h"
#include "game/core/string_utils.h"
#include "game/npc/behaviour_motor.h"
#include "game/player/item.h"

bw::GameObject* NpcItemBuy::Buy(NpcBehaviour& nb, int money) {
  (void)money;
  bw::Runtime* rt = gameObject()->runtime();
  if (!rt || item.empty()) return nullptr;
  // Shuffling reorders the stored list itself; the loop below then takes the first template that
  // still exists.
  ArrayExtension::Shuffle(item);
  // A template that is gone is skipped rather than sold.
  bw::GameObject* proto = nullptr;
  for (auto& candidate : item)
    if ((proto = candidate.get())) break;
  if (!proto) return nullptr;
  bw::GameObject* copy = rt->Instantiate(*proto);
  if (!copy) return nullptr;
  const std::string name = StringUtils::GeneratePassword(NAME_LENGTH);
  copy->SetName(name);
  Item* bought = copy->GetComponent<Item>();
  if (bought) bought->resourcesName = name;
  // The pick-up runs first, so a copy without an Item is still offered, only silently.
  if (nb.ItemPickUp(copy) && bought) nb.SayText(bought->itemName + "を買った", bought->itemNameEng + " Plaease");
  return copy;
}

void NpcItemBuy::Reflect(bw::Reflector& r) { r.Field("item", item); }
