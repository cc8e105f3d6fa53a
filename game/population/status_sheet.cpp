/*
 * Builds the status texts from a person's record. Both sheets first call ChooseStatusPeople, which
 * sorts copies of the like list and looks up the two extremes in NpcData::persons, and then join
 * labels in the current language with numbers from FormatFixed. The own sheet uses one decimal and
 * keeps the sorted lists in the caller's variables, while NpcData::OnStatus uses two decimals,
 * throws its lists away and adds the relation to the viewer.
 */
#include "game/population/status_sheet.h"

#include <charconv>
#include <cmath>

#include "game/core/text_localizer.h"

namespace {

const NpcData* FindRecord(int32_t pid) {
  for (const NpcData& d : NpcData::persons)
    if (d.pid == pid) return &d;
  return nullptr;
}

std::string Label(const char* jpn, const char* eng) { return TextLocalizer::textSet(jpn, eng); }

// A name on a sheet; "-" when the person is unknown.
std::string NameOf(const NpcData* d) { return d ? DisplayName(*d) : std::string("-"); }

}  // namespace

std::string FormatFixed(float value, int decimals) {
  // NaN and infinity are answered first, since converting them to an integer below would be
  // undefined.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Halves round away from zero, as the game has always shown them (50.25 -> "50.3").
  // A float times a small power of ten is exact in a double, so the rounding is too.
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  double scaled = std::round(static_cast<double>(value) * scale);
  // Below this bound the scaled value is a whole number that a double holds exactly and long long
  // can take. Larger values go through to_chars, which needs no integer step.
  if (std::fabs(scaled) >= 9.0e15) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
  }
  long long n = static_cast<long long>(scaled);
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (decimals > 0) {
    // Zeros are added until one digit stands before the point. For 0.04 with two decimals the
    // digits are "4", padded to "004" and then split into "0.04".
    if (digits.size() <= static_cast<size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
  }
  // The sign comes from the rounded number, so -0.04 with one decimal reads "0.0" and not "-0.0".
  return (n < 0 ? "-" : "") + digits;
}

const std::string& DisplayName(const NpcData& person) {
  return TextLocalizer::IsJapanese() ? person.name : person.nameEng;
}

std::string PersonalityWord(NpcData::Personality p, bool otherSheet) {
  switch (p) {
    case NpcData::Personality::CALM: return Label("冷静", "Calm");
    case NpcData::Personality::CHEERFUL: return otherSheet ? Label("狡猾", "Cunning") : Label("陽気", "Cheerful");
    case NpcData::Personality::FRATERNITY: return Label("友愛", "Fraternity");
  }
  // Reached only by a value outside the enumerators, which yields an empty word.
  return "";
}

// The person's own list keeps its order because only copies are sorted. With a single entry the
// same person is both most and least liked.
StatusPeople ChooseStatusPeople(const NpcData& person, SharedList<LikeData>& like, std::vector<NpcData>& lovers,
                                std::vector<NpcData>& hate) {
  StatusPeople out;
  like = person.likeData;
  like.StableSort(LikeData::LikeDescLess);
  // A second sort is used instead of the last element of `like`, so that ties go to the earlier
  // entry here too. For likings 1, -2, -2 the first -2 is chosen, whereas the descending list ends
  // with the second.
  SharedList<LikeData> asc = person.likeData;
  asc.StableSort(LikeData::LikeAscLess);
  lovers.clear();
  hate.clear();
  if (!like.empty()) out.most = like.ptr(0).get();
  // This pointer outlives the local list only because the entries are shared with person.likeData.
  if (!asc.empty()) out.least = asc.ptr(0).get();
  // The record pointers lead into NpcData::persons and are meant for immediate use; lovers and
  // hate keep copies.
  if (out.most) out.lover = FindRecord(out.most->pid);
  if (out.least) out.hated = FindRecord(out.least->pid);
  if (out.lover) lovers.push_back(*out.lover);
  if (out.hated) hate.push_back(*out.hated);
  return out;
}

std::string OwnStatusSheet(const NpcData& p, SharedList<LikeData>& like, std::vector<NpcData>& lovers,
                           std::vector<NpcData>& hate) {
  StatusPeople who = ChooseStatusPeople(p, like, lovers, hate);
  auto f1 = [](float v) { return FormatFixed(v, 1); };
  std::string s;
  s += DisplayName(p) + "\n";
  s += Label("学生番号:", "ID:") + std::to_string(p.pid) + "\n";
  s += Label("所持金:", "Money:") + std::to_string(p.money) + "\n";
  s += Label("HP:", "HP:") + f1(p.hp) + "\n";
  s += Label("評判:", "Repute:") + f1(p.repute) + " " + Label("性別:", "Sex:") + ToString(p.sex) + " " +
       Label("性格:", "Personality:") + PersonalityWord(p.personality, false) + "\n";
  s += Label("体力:", "Energy:") + f1(p.energy) + " " + Label("空腹:", "Hungry:") + f1(p.hungry) + " " +
       Label("欲情:", "Desire:") + f1(p.desire) + " " + Label("嫉妬:", "Jealousy:") + f1(p.jealousy) + "\n";
  s += Label("トイレ:", "Toilet:") + f1(p.toilet) + " " + Label("メンタル:", "Mental:") + f1(p.mental) + " " +
       Label("ストレス:", "Stress:") + f1(p.stress) + "\n";
  // The name needs a population record but the liking only needs a like entry, so the two can be
  // missing separately. An empty like list gives "-/Like 0.0".
  s += Label("一番スキな人:", "Lover:") + NameOf(who.lover) + "/Like " + f1(who.most ? who.most->like : 0) + "\n";
  s += Label("一番キライな人:", "Hate:") + NameOf(who.hated) + " ";
  return s;
}

std::string NpcData::OnStatus(int32_t relationId) const {
  SharedList<LikeData> like;
  std::vector<NpcData> lovers, hate;
  StatusPeople who = ChooseStatusPeople(*this, like, lovers, hate);
  auto f2 = [](float v) { return FormatFixed(v, 2); };
  std::string s;
  s += DisplayName(*this) + Label("のステータス", " Status") + "\n";
  s += Label("学生番号:", "ID:") + std::to_string(pid) + " " + Label("所持金:", "Money:") + std::to_string(money) + " " +
       Label("HP:", "HP:") + f2(hp) + " \n";
  s += Label("評判:", "Repute:") + f2(repute) + " " + Label("性別:", "Sex:") + ::ToString(sex) + " " +
       Label("性格:", "Personality:") + PersonalityWord(personality, true) + " \n";
  s += Label("体力:", "Energy:") + f2(energy) + " " + Label("空腹:", "Hungry:") + f2(hungry) + " " +
       Label("欲情:", "Desire:") + f2(desire) + " " + Label("嫉妬:", "Jealousy:") + f2(jealousy) + " \n";
  s += Label("トイレ:", "Toilet:") + f2(toilet) + " " + Label("メンタル:", "Mental:") + f2(mental) + " " +
       Label("ストレス:", "Stress:") + f2(stress) + " \n";
  s += Label("一番スキな人:", "Lover:") + NameOf(who.lover) + " \n";
  s += Label("一番キライな人:", "Hate:") + NameOf(who.hated) + " \n";
  // Looks in this person's list for their view of relationId, not the other way round; without an
  // entry the relation reads "-".
  const LikeData* rel = likeData.Find([relationId](const LikeData& l) { return l.pid == relationId; });
  s += Label("あなたとの関係:", "Relation:") + std::string(rel ? ::ToString(rel->relation) : "-") + " \n";
  return s;
}
