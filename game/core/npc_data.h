// One person's record (a student, a teacher, a police officer or the player) and the
// feelings a person holds towards the others. Field names and order are the save format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/shared_list.h"

struct LikeData;

struct NpcData {
  static constexpr const char* SAVE_DATA_NAME = "NPCData";

  enum class Sex : int32_t { MALE = 0, FEMALE = 1 };
  enum class Personality : int32_t { CALM = 0, CHEERFUL = 1, FRATERNITY = 2 };
  enum class NpcType : int32_t { STUDENT = 0, TEACHER = 1 };
  enum class ActionType : int32_t { ATTACK = 0, ESCAPE = 1 };

  int32_t pid = 0;
  std::string name;
  std::string nameEng;
  Sex sex = Sex::MALE;
  float hp = 0;
  int32_t money = 0;
  float mental = 0;
  float stress = 0;
  float repute = 0;
  float energy = 0;
  float toilet = 0;
  float hungry = 0;
  float desire = 0;
  float jealousy = 0;
  NpcType npcType = NpcType::STUDENT;
  ActionType actionType = ActionType::ATTACK;
  Personality personality = Personality::CALM;
  // Shared entries: the live record of a character and its saved record hold the same
  // LikeData objects in two distinct lists.
  SharedList<LikeData> likeData;

  // The population table: one saved record per person ever loaded (characters and the player).
  static std::vector<NpcData> persons;

  // Clamps the needs and moods to their ranges; hp and money are left alone.
  void LimitValue();
  // The status sheet of this person as the person `relationId` sees it (game/population).
  std::string OnStatus(int32_t relationId) const;

  template <class V>
  void Visit(V& v) {
    v("pid", pid);
    v("name", name);
    v("nameEng", nameEng);
    v("sex", sex);
    v("hp", hp);
    v("money", money);
    v("mental", mental);
    v("stress", stress);
    v("repute", repute);
    v("energy", energy);
    v("toilet", toilet);
    v("hungry", hungry);
    v("desire", desire);
    v("jealousy", jealousy);
    v("npcType", npcType);
    v("actionType", actionType);
    v("personality", personality);
    v("likeData", likeData);
  }
};

// What one person feels for another.
struct LikeData {
  enum class Relation : int32_t { OTHERS = 0, FRIEND = 1, LOVER = 2 };

  int32_t pid = 0;  // the person this feeling is about
  float like = 0;   // 0..100
  NpcData::Sex sex = NpcData::Sex::MALE;
  Relation relation = Relation::OTHERS;

  void LimitValue();

  // Comparisons returning <0, 0 or >0; a null entry counts as absent.
  // LikeDesc: higher like first, absent entries last. LikeAsc: lower like first, absent first.
  static int LikeDesc(const LikeData* a, const LikeData* b);
  static int LikeAsc(const LikeData* a, const LikeData* b);
  static int LikeDesc(const LikeData& a, const LikeData& b) { return LikeDesc(&a, &b); }
  static int LikeAsc(const LikeData& a, const LikeData& b) { return LikeAsc(&a, &b); }
  // Strict orderings for std::sort built on the two comparisons.
  static bool LikeDescLess(const LikeData& a, const LikeData& b) { return LikeDesc(&a, &b) < 0; }
  static bool LikeAscLess(const LikeData& a, const LikeData& b) { return LikeAsc(&a, &b) < 0; }

  template <class V>
  void Visit(V& v) {
    v("pid", pid);
    v("like", like);
    v("sex", sex);
    v("relation", relation);
  }
};

// A pid and like pair (a jealousy target). Not stored.
struct PersonLike {
  int32_t pid = 0;
  float like = 0;
};

// Enumeration value names, shown to the player and used as resource keys.
const char* ToString(NpcData::Sex v);
const char* ToString(NpcData::Personality v);
const char* ToString(NpcData::NpcType v);
const char* ToString(NpcData::ActionType v);
const char* ToString(LikeData::Relation v);
