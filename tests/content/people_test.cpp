// The campus population as data: every character record reads through the game's own record
// reader, pids run 0..50 in npc order, both names are present, values are in their ranges.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "content_files.h"
#include "game/core/content_names.h"
#include "game/core/npc_data.h"
#include "game/core/record_json.h"
#include "engine/core/layers.h"

using content_test::LoadJson;
using nlohmann::json;

namespace {

constexpr int kStudents = 45;
constexpr int kTeachers = 6;
// Inclusive bound for idle pool entries: 13 passes, 14 fails.
constexpr int kActionModeMax = 13;  // SUBMOVE

// GoogleTest builds a new fixture for each test, so the JSON is parsed again every time and no
// test sees another's changes. A failed ASSERT in SetUp keeps the test body from running on a bad
// document.
class PeopleData : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = LoadJson("people/people.json");
    ASSERT_FALSE(doc.is_discarded()) << "content/people/people.json does not parse";
    ASSERT_TRUE(doc.contains("persons") && doc["persons"].is_array());
  }
  // The record as the game reads it (unknown members ignored, missing ones default).
  static NpcData Read(const json& person) {
    // The reader takes text, so the npcData member is dumped back to a string first. A failed read
    // is reported but does not stop the test: the caller still gets d, with whatever was filled in
    // by then.
    NpcData d;
    std::string err;
    EXPECT_TRUE(jsonio::FromJson(person.at("npcData").dump(), d, &err)) << err;
    return d;
  }
  // Tests mostly go through const references into this, where [] on a missing key is undefined;
  // value() with a default or contains() tolerates an absent member.
  json doc;
};

// Bytes of multi-byte UTF-8 characters are 0x80 or above. The loop variable must be unsigned,
// since a signed char would hold them as negative numbers and the comparison would miss them. An
// empty string counts as ASCII.
bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

TEST_F(PeopleData, PidsRunFromZeroToFiftyInNpcOrder) {
  const json& persons = doc["persons"];
  ASSERT_EQ(persons.size(), static_cast<size_t>(kStudents + kTeachers));
  for (size_t i = 0; i < persons.size(); ++i) {
    NpcData d = Read(persons[i]);
    EXPECT_EQ(d.pid, static_cast<int>(i)) << "the character at index i must carry pid i";
    EXPECT_EQ(d.npcType, i < kStudents ? NpcData::NpcType::STUDENT : NpcData::NpcType::TEACHER) << "pid " << i;
  }
}

TEST_F(PeopleData, EveryoneHasTwoDistinctNames) {
  std::set<std::string> jp, en;
  for (const json& p : doc["persons"]) {
    NpcData d = Read(p);
    SCOPED_TRACE("pid " + std::to_string(d.pid));
    EXPECT_FALSE(d.name.empty());
    EXPECT_FALSE(d.nameEng.empty());
    // One non-ASCII byte anywhere is enough to pass.
    EXPECT_FALSE(IsAscii(d.name)) << "the Japanese name is written in Japanese: " << d.name;
    EXPECT_TRUE(IsAscii(d.nameEng)) << d.nameEng;
    // English names read given name first, family name second: two capitalised words.
    auto space = d.nameEng.find(' ');
    // Fatal because space + 1 is used as an index below. For "Ab Cd" the space is at 2, the search
    // from 3 finds no second one, and index 3 holds the capital C.
    ASSERT_NE(space, std::string::npos) << d.nameEng;
    EXPECT_EQ(d.nameEng.find(' ', space + 1), std::string::npos) << d.nameEng;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(d.nameEng[0])));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(d.nameEng[space + 1])));
    // insert().second is false when the set already holds the name, so the later of two equal
    // names is the one reported.
    EXPECT_TRUE(jp.insert(d.name).second) << "duplicate name " << d.name;
    EXPECT_TRUE(en.insert(d.nameEng).second) << "duplicate name " << d.nameEng;
  }
}

TEST_F(PeopleData, EnumerationsAndNeedsAreInRange) {
  for (const json& p : doc["persons"]) {
    const json& raw = p["npcData"];
    SCOPED_TRACE("pid " + std::to_string(raw.value("pid", -1)));
    // Enumerations are stored as integers.
    for (const char* f : {"sex", "npcType", "actionType", "personality"}) ASSERT_TRUE(raw[f].is_number_integer()) << f;
    // The stored numbers are checked here rather than the enums Read gives.
    EXPECT_GE(raw["sex"].get<int>(), 0);
    EXPECT_LE(raw["sex"].get<int>(), 1);
    EXPECT_GE(raw["personality"].get<int>(), 0);
    EXPECT_LE(raw["personality"].get<int>(), 2);
    EXPECT_GE(raw["actionType"].get<int>(), 0);
    EXPECT_LE(raw["actionType"].get<int>(), 1);

    NpcData d = Read(p);
    EXPECT_GT(d.hp, 0.0f);
    EXPECT_GE(d.money, 0);
    // Starting values already lie inside the limits the game clamps to.
    NpcData clamped = d;
    // LimitValue changes the copy in place. Comparing the two as JSON shows a difference in any
    // written field that had to be clamped.
    clamped.LimitValue();
    EXPECT_EQ(jsonio::ToJson(clamped), jsonio::ToJson(d));
    EXPECT_TRUE(d.likeData.empty()) << "like tables are built when the population loads";
  }
}

TEST_F(PeopleData, BodyTypesMatchSexAndRole) {
  for (const json& p : doc["persons"]) {
    NpcData d = Read(p);
    SCOPED_TRACE("pid " + std::to_string(d.pid));
    ASSERT_TRUE(p["charaType"].is_number_integer());
    // The body type sits beside npcData, not inside it, so Read does not cover it.
    const int body = p["charaType"].get<int>();
    const bool female = d.sex == NpcData::Sex::FEMALE;
    if (d.npcType == NpcData::NpcType::STUDENT) {
      if (female)
        EXPECT_TRUE(body == 0 || body == 1) << "girls use TSUMUGI or SATOMI";
      else
        EXPECT_TRUE(body == 2 || body == 3) << "boys use TAICHI or SURIYUN";
    } else if (female) {
      EXPECT_TRUE(body == 0 || body == 1 || body == 4);
    } else {
      EXPECT_EQ(body, 4) << "male teachers use KEN";
    }
  }
}

TEST_F(PeopleData, MostStudentsFleeAndTeachersStandTheirGround) {
  int fleeing = 0;
  for (int i = 0; i < kStudents; ++i)
    if (Read(doc["persons"][i]).actionType == NpcData::ActionType::ESCAPE) ++fleeing;
  // Integer arithmetic: 45 * 2 / 3 is 30, so at least 31 students must flee.
  EXPECT_GT(fleeing, kStudents * 2 / 3);
  for (int i = kStudents; i < kStudents + kTeachers; ++i)
    EXPECT_EQ(Read(doc["persons"][i]).actionType, NpcData::ActionType::ATTACK) << "pid " << i;
}

TEST_F(PeopleData, BothSexesAndAllClassesAreRepresented) {
  std::map<std::string, int> perClass;
  int girls = 0;
  std::set<std::string> classKeys, clubKeys;
  // Keys are gathered first so that each student's homeroom and club can be looked up as
  // references into these lists.
  for (const json& c : doc["classes"]) classKeys.insert(c.value("key", ""));
  for (const json& c : doc["clubs"]) clubKeys.insert(c.value("key", ""));
  for (int i = 0; i < kStudents; ++i) {
    const json& p = doc["persons"][i];
    if (Read(p).sex == NpcData::Sex::FEMALE) ++girls;
    EXPECT_TRUE(classKeys.count(p.value("homeroom", ""))) << "pid " << i;
    EXPECT_TRUE(clubKeys.count(p.value("club", ""))) << "pid " << i;
    ++perClass[p.value("homeroom", "")];
  }
  EXPECT_GE(girls, 15);
  EXPECT_LE(girls, 30);
  EXPECT_GE(perClass.size(), 3u);
  // Only classes with at least one student have an entry here. With 45 students, at most four
  // classes can reach the floor of 10.
  for (auto& [cls, n] : perClass) EXPECT_GE(n, 10) << cls;
}

TEST_F(PeopleData, DesksAreNotShared) {
  // The key is homeroom plus seat, so the same seat number may appear in different classes. A
  // missing seat reads as -1, and two of those in one class collide.
  std::set<std::pair<std::string, int>> seats;
  for (int i = 0; i < kStudents; ++i) {
    const json& p = doc["persons"][i];
    EXPECT_TRUE(seats.insert({p.value("homeroom", ""), p.value("seat", -1)}).second) << "pid " << i;
  }
}

TEST_F(PeopleData, AppearanceSelectionsHaveSomethingToShow) {
  // Maps each appearance slot to its number of choices: a count of 4 accepts 0 to 3, or 99, and
  // rejects 4.
  const json& counts = doc["partCounts"];
  for (const json& p : doc["persons"]) {
    SCOPED_TRACE("pid " + std::to_string(p["npcData"].value("pid", -1)));
    const json& looks = p["npcManager"];
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      ASSERT_TRUE(looks.contains(it.key())) << it.key();
      const int v = looks[it.key()].get<int>();
      // 99 is "none" in every option slot.
      EXPECT_TRUE(v == 99 || (v >= 0 && v < it.value().get<int>())) << it.key() << " = " << v;
    }
    // These slots are checked for presence only, unless partCounts lists them too.
    for (const char* opt : {"hairOP", "uniform_OP", "shoes_OP", "hat_OP", "mesh_OP"}) EXPECT_TRUE(looks.contains(opt));
    EXPECT_TRUE(looks["option"].is_array());
    const json& c = looks["hairColor"];
    for (const char* ch : {"r", "g", "b", "a"}) {
      EXPECT_GE(c[ch].get<float>(), 0.0f);
      EXPECT_LE(c[ch].get<float>(), 1.0f);
    }
  }
}

TEST_F(PeopleData, IdlePoolsHoldWhatIdleThinkingExpects) {
  for (const json& p : doc["persons"]) {
    SCOPED_TRACE("pid " + std::to_string(p["npcData"].value("pid", -1)));
    const json& idle = p["npcIdle"];
    for (const char* pool : {"randomAction", "randomActionB", "randomActionC"}) {
      ASSERT_TRUE(idle[pool].is_array()) << pool;
      EXPECT_FALSE(idle[pool].empty()) << pool;
      for (const json& m : idle[pool]) {
        EXPECT_GE(m.get<int>(), 0);
        EXPECT_LE(m.get<int>(), kActionModeMax);
      }
    }
    // A set drops repeats, as only the presence of 1 and 2 matters. The B and C pools need not
    // hold them.
    std::set<int> a;
    for (const json& m : idle["randomAction"]) a.insert(m.get<int>());
    EXPECT_TRUE(a.count(1)) << "wandering (MOVE) in the ordinary pool";
    EXPECT_TRUE(a.count(2)) << "talking (TALK) in the ordinary pool";
    const json& b = p["behaviour"];
    // The default of 0.0 makes a missing radius or time fail the strict comparison.
    EXPECT_GT(b.value("targetCollisionRadius", 0.0), 0.0);
    EXPECT_GT(b.value("moveRadius", 0.0), 0.0);
    EXPECT_GT(b.value("searchRadius", 0.0), 0.0);
    EXPECT_GT(b.value("comeStay", 0.0), 0.0);
  }
}

TEST(PoliceData, FiveOfficersOnThePoliceLayerWithHitBoxes) {
  // Tags and layers are registered before the name lookups below depend on them.
  game::RegisterGameTagsAndLayers();
  json doc = LoadJson("people/police.json");
  ASSERT_FALSE(doc.is_discarded());
  const json& police = doc["police"];
  ASSERT_EQ(police.size(), 5u);
  const std::set<std::string> points = content_test::CampusPointNames();
  std::set<std::string> names;
  for (size_t i = 0; i < police.size(); ++i) {
    const json& p = police[i];
    SCOPED_TRACE("officer " + std::to_string(i));
    // The default of -1 matches no index, so a missing unit number fails.
    EXPECT_EQ(p.value("unit", -1), static_cast<int>(i));
    EXPECT_FALSE(p.value("name", "").empty());
    EXPECT_FALSE(p.value("nameEng", "").empty());
    EXPECT_TRUE(names.insert(p.value("nameEng", "")).second);
    EXPECT_EQ(bw::LayerMask::NameToLayer(p.value("layer", "")), game::kLayerPolice);
    // Fatal, because the loop below would check nothing on an empty list.
    ASSERT_FALSE(p["hitBoxes"].empty());
    for (const json& h : p["hitBoxes"]) {
      EXPECT_EQ(h.value("tag", ""), "HitBox");
      EXPECT_TRUE(bw::Tags::Exists(h.value("tag", "")));
      for (const json& s : h["size"]) EXPECT_GT(s.get<float>(), 0.0f);
    }
    EXPECT_TRUE(points.count(p.value("spawnPoint", ""))) << p.value("spawnPoint", "");
    // Patrol stops must be campus points, like the spawn point; an empty patrol passes.
    for (const json& n : p["patrol"]) EXPECT_TRUE(points.count(n.get<std::string>())) << n;
  }
}

}  // namespace
