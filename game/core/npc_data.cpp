/*
 * Holds the population table, keeps needs and feelings within their ranges, orders feelings by
 * liking and names enumeration values. Both orderings go through one float comparison that also
 * ranks NaN, so a sort sees a consistent order.
 */
#include "game/core/npc_data.h"

std::vector<NpcData> NpcData::persons;

namespace {

void Limit(float& v, float lower, float upper) {
  // NaN fails both tests and passes through unchanged.
  if (v >= upper) v = upper;
  if (v <= lower) v = lower;
}

// float comparison with the order of the platform's float compare: NaN below everything.
int CompareFloat(float a, float b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  // Reached only when at least one side is NaN, since all three tests above are false then.
  bool an = a != a, bn = b != b;
  if (an && bn) return 0;
  return an ? -1 : 1;
}

}  // namespace

void NpcData::LimitValue() {
  Limit(mental, 0, 100);
  Limit(stress, 0, 100);
  // Repute is the one value that may go below zero; toilet and hungry run to 200.
  Limit(repute, -100, 100);
  Limit(energy, 0, 100);
  Limit(toilet, 0, 200);
  Limit(desire, 0, 100);
  Limit(jealousy, 0, 100);
  Limit(hungry, 0, 200);
}

void LikeData::LimitValue() { Limit(like, 0, 100); }

int LikeData::LikeDesc(const LikeData* a, const LikeData* b) {
  // Swapped operands reverse the order: likes of 80 and 30 compare as (30, 80), giving -1, so 80
  // comes first.
  if (a && b) return CompareFloat(b->like, a->like);
  if (!a && b) return 1;
  if (a && !b) return -1;
  return 0;
}

int LikeData::LikeAsc(const LikeData* a, const LikeData* b) {
  if (a && b) return CompareFloat(a->like, b->like);
  if (!a && b) return -1;
  if (a && !b) return 1;
  return 0;
}

const char* ToString(NpcData::Sex v) {
  switch (v) {
    case NpcData::Sex::MALE: return "MALE";
    case NpcData::Sex::FEMALE: return "FEMALE";
  }
  // Reached for a number outside the enumeration; callers get an empty text, not a null pointer.
  return "";
}
const char* ToString(NpcData::Personality v) {
  switch (v) {
    case NpcData::Personality::CALM: return "CALM";
    case NpcData::Personality::CHEERFUL: return "CHEERFUL";
    case NpcData::Personality::FRATERNITY: return "FRATERNITY";
  }
  return "";
}
const char* ToString(NpcData::NpcType v) {
  switch (v) {
    case NpcData::NpcType::STUDENT: return "STUDENT";
    case NpcData::NpcType::TEACHER: return "TEACHER";
  }
  return "";
}
const char* ToString(NpcData::ActionType v) {
  switch (v) {
    case NpcData::ActionType::ATTACK: return "ATTACK";
    case NpcData::ActionType::ESCAPE: return "ESCAPE";
  }
  return "";
}
const char* ToString(LikeData::Relation v) {
  switch (v) {
    case LikeData::Relation::OTHERS: return "OTHERS";
    case LikeData::Relation::FRIEND: return "FRIEND";
    case LikeData::Relation::LOVER: return "LOVER";
  }
  return "";
}
