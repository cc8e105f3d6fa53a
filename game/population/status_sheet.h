// The status sheets shown in the HUD: a person's own sheet and the sheet about another
// person as the player sees it. Texts follow the device language.
#pragma once
#include <string>
#include <vector>

#include "game/core/npc_data.h"

// The most- and least-liked people of a like list. `like` receives the list sorted from
// most to least liked (equal values keep their order); `lovers` and `hate` receive the
// population records of the most- and least-liked person (empty when there is none).
struct StatusPeople {
  const LikeData* most = nullptr;
  const LikeData* least = nullptr;
  const NpcData* lover = nullptr;
  const NpcData* hated = nullptr;
};
StatusPeople ChooseStatusPeople(const NpcData& person, SharedList<LikeData>& like, std::vector<NpcData>& lovers,
                                std::vector<NpcData>& hate);

// The person's own sheet (values with one decimal).
std::string OwnStatusSheet(const NpcData& person, SharedList<LikeData>& like, std::vector<NpcData>& lovers,
                           std::vector<NpcData>& hate);

// The personality word of a sheet; `otherSheet` selects the wording of the sheet about
// another person (CHEERFUL reads "Cunning" there).
std::string PersonalityWord(NpcData::Personality p, bool otherSheet);
// The name in the device language.
const std::string& DisplayName(const NpcData& person);
// Fixed-point text with `decimals` places, independent of the locale.
std::string FormatFixed(float value, int decimals);
