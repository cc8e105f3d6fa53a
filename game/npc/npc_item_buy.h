// A shop's goods for the characters: a character at the shop point gets a copy of one
// item drawn at random. The copy gets a fresh 8-character object name (its resourcesName
// too, so that picking it up by name finds this very copy). The character pays nothing.
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

class NpcBehaviour;

class NpcItemBuy : public bw::Component {
 public:
  BW_COMPONENT(NpcItemBuy)
  static constexpr int NAME_LENGTH = 8;

  std::vector<bw::Ref<bw::GameObject>> item;  // item templates on sale

  // Shuffles the goods, makes a copy of the first and offers it to the character
  // (ItemPickUp). Taken: the character says "<name>を買った" / "<name> Plaease". Not
  // taken (its hand is full): the copy stays where it was made, and nothing is said.
  // Returns the copy, or null when there was nothing to sell. `money` is not used.
  bw::GameObject* Buy(NpcBehaviour& nb, int money = 0);
  void Reflect(bw::Reflector& r) override;
};
