// The status sheets in both languages, the people they name, the number formats, and
// the dressing rules of the person setup.
#include <gtest/gtest.h>

#include "engine/platform/platform.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "game/avatar/network_player.h"
#include "game/core/npc_data.h"
#include "game/core/setup_data.h"
#include "game/population/npc_manager.h"
#include "game/population/status_sheet.h"

namespace {

// One person, p, with three likes, and a list of people through which the sheets turn a pid into a
// name. p is not in that list.
class StatusSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    NpcData::persons.clear();
    auto add = [](int pid, const char* jp, const char* en) {
      NpcData d;
      d.pid = pid;
      d.name = jp;
      d.nameEng = en;
      NpcData::persons.push_back(d);
    };
    // The pids 1, 2 and 5 leave a gap, so a pid can't be mistaken for an index into the list.
    add(1, "愛", "Ai");
    add(2, "勇", "Yu");
    add(5, "結衣", "Yui");
    p.pid = 3;
    p.name = "田中";
    p.nameEng = "Tanaka";
    p.money = 250;
    p.hp = 100;
    p.repute = 12.5f;
    p.sex = NpcData::Sex::FEMALE;
    p.personality = NpcData::Personality::CALM;
    // Several values come out differently in the two sheets, which print one and two decimals:
    // 50.25 gives 50.3 and 50.25, 7.125 gives 7.1 and 7.13, 199.99 gives 200.0 and 199.99.
    p.energy = 50.25f;
    p.hungry = 3;
    p.desire = 0.5f;
    p.jealousy = 7.125f;
    p.toilet = 199.99f;
    p.mental = 80;
    p.stress = 0;
    // Yu and Yui tie at 90 and the earlier entry wins, so the sheets name Yu as lover although the
    // LOVER relation belongs to Yui. The lover line goes by the like value, not by the relation.
    p.likeData.push_back({1, 10, NpcData::Sex::FEMALE, LikeData::Relation::OTHERS});
    p.likeData.push_back({2, 90, NpcData::Sex::MALE, LikeData::Relation::FRIEND});
    p.likeData.push_back({5, 90, NpcData::Sex::FEMALE, LikeData::Relation::LOVER});
  }
  void TearDown() override {
    // The language override is global to the process, so it is lifted here for the tests that set
    // one.
    bw::Platform::OverrideLanguage(std::nullopt);
    NpcData::persons.clear();
  }
  NpcData p;
};

// own is the text expected from OwnStatusSheet(), other the one from OnStatus() as asked for by
// pid 5.
struct SheetCase {
  bw::Language lang;
  NpcData::Personality personality;
  const char* own;
  const char* other;
};

// StatusSheet already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Sheets : public StatusSheet, public ::testing::WithParamInterface<SheetCase> {};

// OwnStatusSheet() also fills the three lists passed to it, which other tests look into.
// OnStatus(5) takes its relation line from p's like entry for pid 5, hence LOVER.
TEST_P(Sheets, ReadExactlyInEachLanguage) {
  const SheetCase& c = GetParam();
  bw::Platform::OverrideLanguage(c.lang);
  p.personality = c.personality;
  SharedList<LikeData> like;
  std::vector<NpcData> lovers, hate;
  // The whole string is compared, so spaces and line ends count: the own sheet stops after
  // "Hate:Ai " without a newline, while the other closes its lines with a space and a newline.
  EXPECT_EQ(OwnStatusSheet(p, like, lovers, hate), c.own);
  EXPECT_EQ(p.OnStatus(5), c.other);
}

// CHEERFUL has its own wording in each sheet: Cheerful or 陽気 in the own one, Cunning or 狡猾 in the
// other. CALM and FRATERNITY read the same in both. Labels and personality follow the language,
// while the sex, the relation and the words HP and Like stay in English.
INSTANTIATE_TEST_SUITE_P(
    BothLanguages, Sheets,
    ::testing::Values(
        SheetCase{bw::Language::English, NpcData::Personality::CALM,
                  "Tanaka\nID:3\nMoney:250\nHP:100.0\nRepute:12.5 Sex:FEMALE Personality:Calm\n"
                  "Energy:50.3 Hungry:3.0 Desire:0.5 Jealousy:7.1\nToilet:200.0 Mental:80.0 Stress:0.0\n"
                  "Lover:Yu/Like 90.0\nHate:Ai ",
                  "Tanaka Status\nID:3 Money:250 HP:100.00 \nRepute:12.50 Sex:FEMALE Personality:Calm \n"
                  "Energy:50.25 Hungry:3.00 Desire:0.50 Jealousy:7.13 \nToilet:199.99 Mental:80.00 Stress:0.00 \n"
                  "Lover:Yu \nHate:Ai \nRelation:LOVER \n"},
        SheetCase{bw::Language::English, NpcData::Personality::CHEERFUL,
                  "Tanaka\nID:3\nMoney:250\nHP:100.0\nRepute:12.5 Sex:FEMALE Personality:Cheerful\n"
                  "Energy:50.3 Hungry:3.0 Desire:0.5 Jealousy:7.1\nToilet:200.0 Mental:80.0 Stress:0.0\n"
                  "Lover:Yu/Like 90.0\nHate:Ai ",
                  "Tanaka Status\nID:3 Money:250 HP:100.00 \nRepute:12.50 Sex:FEMALE Personality:Cunning \n"
                  "Energy:50.25 Hungry:3.00 Desire:0.50 Jealousy:7.13 \nToilet:199.99 Mental:80.00 Stress:0.00 \n"
                  "Lover:Yu \nHate:Ai \nRelation:LOVER \n"},
        SheetCase{bw::Language::Japanese, NpcData::Personality::CHEERFUL,
                  "田中\n学生番号:3\n所持金:250\nHP:100.0\n評判:12.5 性別:FEMALE 性格:陽気\n"
                  "体力:50.3 空腹:3.0 欲情:0.5 嫉妬:7.1\nトイレ:200.0 メンタル:80.0 ストレス:0.0\n"
                  "一番スキな人:勇/Like 90.0\n一番キライな人:愛 ",
                  "田中のステータス\n学生番号:3 所持金:250 HP:100.00 \n評判:12.50 性別:FEMALE 性格:狡猾 \n"
                  "体力:50.25 空腹:3.00 欲情:0.50 嫉妬:7.13 \nトイレ:199.99 メンタル:80.00 ストレス:0.00 \n"
                  "一番スキな人:勇 \n一番キライな人:愛 \nあなたとの関係:LOVER \n"},
        SheetCase{bw::Language::Japanese, NpcData::Personality::FRATERNITY,
                  "田中\n学生番号:3\n所持金:250\nHP:100.0\n評判:12.5 性別:FEMALE 性格:友愛\n"
                  "体力:50.3 空腹:3.0 欲情:0.5 嫉妬:7.1\nトイレ:200.0 メンタル:80.0 ストレス:0.0\n"
                  "一番スキな人:勇/Like 90.0\n一番キライな人:愛 ",
                  "田中のステータス\n学生番号:3 所持金:250 HP:100.00 \n評判:12.50 性別:FEMALE 性格:友愛 \n"
                  "体力:50.25 空腹:3.00 欲情:0.50 嫉妬:7.13 \nトイレ:199.99 メンタル:80.00 ストレス:0.00 \n"
                  "一番スキな人:勇 \n一番キライな人:愛 \nあなたとの関係:LOVER \n"}));

// With all likes at 0, both searches settle on the first entry, Ai. Taking the hated person from
// the end of a list sorted by like, with ties kept in order, would give Yui instead.
TEST_F(StatusSheet, EqualLikesNameTheFirstEntryAsBothLoverAndHated) {
  bw::Platform::OverrideLanguage(bw::Language::English);
  // The reference matters: the zeros must land in p's own entries, which the sheet reads.
  for (auto& l : p.likeData) l.like = 0;
  SharedList<LikeData> like;
  std::vector<NpcData> lovers, hate;
  std::string sheet = OwnStatusSheet(p, like, lovers, hate);
  EXPECT_NE(sheet.find("Lover:Ai/Like 0.0\nHate:Ai "), std::string::npos) << sheet;
  ASSERT_EQ(lovers.size(), 1u);
  ASSERT_EQ(hate.size(), 1u);
  EXPECT_EQ(lovers[0].pid, 1);
  EXPECT_EQ(hate[0].pid, 1);
  // Sorting the scratch copy never reorders or changes the person's own list.
  EXPECT_EQ(p.likeData[1].pid, 2);
}

// The scratch list has its own order but shares its entries with the person. Sorted by falling
// like it runs 2, 5, 1, while p.likeData still starts with 1.
TEST_F(StatusSheet, SortingForTheSheetLeavesTheSharedEntriesAlone) {
  SharedList<LikeData> like;
  std::vector<NpcData> lovers, hate;
  OwnStatusSheet(p, like, lovers, hate);
  EXPECT_EQ(like[0].pid, 2);
  EXPECT_EQ(like[2].pid, 1);
  EXPECT_EQ(p.likeData[0].pid, 1);
  EXPECT_EQ(p.likeData[0].like, 10);
  // The same address in both lists: a write through the scratch list would change the person's
  // data too.
  EXPECT_EQ(&like[0], &p.likeData[1]);
}

// Three gaps are covered: no likes at all, no like entry for the asking pid 42, and a like for pid
// 404, whom the list of people doesn't hold.
TEST_F(StatusSheet, MissingPeopleAndRelationsShowADash) {
  bw::Platform::OverrideLanguage(bw::Language::English);
  NpcData lonely;
  lonely.nameEng = "Lonely";
  SharedList<LikeData> like;
  std::vector<NpcData> lovers, hate;
  std::string own = OwnStatusSheet(lonely, like, lovers, hate);
  EXPECT_NE(own.find("Lover:-/Like 0.0\nHate:- "), std::string::npos) << own;
  std::string other = p.OnStatus(42);
  EXPECT_NE(other.find("Relation:- \n"), std::string::npos) << other;
  // The name becomes a dash, but the number still comes from the like entry, so the line reads
  // "-/Like 50.0".
  lonely.likeData.push_back({404, 50});
  own = OwnStatusSheet(lonely, like, lovers, hate);
  EXPECT_NE(own.find("Lover:-/Like 50.0"), std::string::npos) << own;
  // Only people who were found go into lovers, so a caller has to check for an empty list before
  // taking the first one.
  EXPECT_TRUE(lovers.empty());
}

// 0.25, 3.5 and 7.125 are exact in binary, so the halves are true ties. printf would usually round
// the tie 0.25 to the even digit and give 0.2, where 0.3 is wanted here.
TEST(NumberFormat, RoundsHalvesAwayFromZeroWithoutTheLocale) {
  EXPECT_EQ(FormatFixed(100, 1), "100.0");
  EXPECT_EQ(FormatFixed(100, 2), "100.00");
  EXPECT_EQ(FormatFixed(0.25f, 1), "0.3");
  EXPECT_EQ(FormatFixed(-3.5f, 1), "-3.5");
  EXPECT_EQ(FormatFixed(-0.25f, 1), "-0.3");
  // A negative number that rounds to zero loses its sign: no "-0.0".
  EXPECT_EQ(FormatFixed(-0.04f, 1), "0.0");
  EXPECT_EQ(FormatFixed(7.125f, 2), "7.13");
  EXPECT_EQ(FormatFixed(0.001f, 2), "0.00");
}

// --- clothes and hair from the settings ---------------------------------------------------

struct ClothCase {
  // An npcCloth of 9 lets the month decide, while the rows with 2, 7 and 8 name a fixed choice.
  // charaType is the body type as a plain number; mesh and uniform are the expected results.
  int npcCloth, month, charaType;
  bool female;
  int mesh, uniform;
};

class Clothes : public ::testing::TestWithParam<ClothCase> {};

TEST_P(Clothes, FollowTheSettingTheMonthAndTheBodyType) {
  const ClothCase& c = GetParam();
  SetupData::setupData = SetupData{};
  SetupData::setupData.npcCloth = c.npcCloth;
  // Only the month differs between the cases; the fixed date keeps the result independent of the
  // day the test runs.
  bw::Platform::OverrideNow(bw::DateTime{2026, c.month, 15, 12, 0, 0});
  bw::Runtime rt;
  bw::GameObject* go = rt.CreateObject("Chara", nullptr, false);
  go->AddComponent<NetworkPlayer>()->charaType = static_cast<NetworkPlayer::CharaType>(c.charaType);
  auto* n = go->AddComponent<NpcManager>();
  n->npcData.sex = c.female ? NpcData::Sex::FEMALE : NpcData::Sex::MALE;
  // 42 and 43 are start values no rule here produces, so finding them afterwards means the clothes
  // were left alone.
  n->mesh = 42;
  n->uniform = 43;
  n->InitSetupData(true);
  EXPECT_EQ(n->mesh, c.mesh);
  EXPECT_EQ(n->uniform, c.uniform);
  // EXPECT checks carry on after a failure, so this line is reached and the real clock comes back
  // even when a case fails.
  bw::Platform::OverrideNow(std::nullopt);
}

// Sex and body type both count: in July a female of type 0 gets mesh 1 and a male of type 2 gets
// mesh 6. The sailor mesh moves with the body type, 5 for type 0 in August and 6 for type 3 in
// September.
INSTANTIATE_TEST_SUITE_P(Rules, Clothes,
                         ::testing::Values(ClothCase{9, 4, 0, true, 0, 0},     // spring, female
                                           ClothCase{9, 3, 1, true, 0, 0},
                                           ClothCase{9, 4, 2, false, 42, 43},  // males keep theirs
                                           ClothCase{9, 5, 0, true, 0, 1},
                                           ClothCase{9, 11, 0, true, 0, 3},
                                           ClothCase{9, 7, 0, true, 1, 0},     // short-sleeved blazer
                                           ClothCase{9, 7, 2, false, 6, 0},
                                           ClothCase{9, 8, 0, true, 5, 0},     // sailor, by body type
                                           ClothCase{9, 9, 3, true, 6, 0},
                                           ClothCase{9, 12, 0, true, 9, 0},
                                           ClothCase{9, 1, 1, false, 7, 1},
                                           ClothCase{9, 2, 4, true, 5, 0},
                                           ClothCase{2, 7, 0, true, 0, 2},     // a fixed choice ignores the month
                                           ClothCase{7, 4, 2, true, 5, 0},
                                           ClothCase{8, 4, 0, false, 9, 2}));

// The expected hair is indexed by body type, 0 to 4. Types 3 and 4 end with 3, the hair they began
// with, while hairOP becomes 99 for all five.
TEST(PersonSetup, LowPolyHairByBodyType) {
  SetupData::setupData = SetupData{};
  SetupData::setupData.lowPolyHair = true;
  bw::Platform::OverrideNow(bw::DateTime{2026, 4, 1, 0, 0, 0});
  const int expected[] = {6, 7, 0, 3, 3};
  for (int t = 0; t < 5; ++t) {
    bw::Runtime rt;
    bw::GameObject* go = rt.CreateObject("Chara", nullptr, false);
    go->AddComponent<NetworkPlayer>()->charaType = static_cast<NetworkPlayer::CharaType>(t);
    auto* n = go->AddComponent<NpcManager>();
    n->hair = 3;
    n->hairOP = 2;
    n->InitSetupData(true);
    EXPECT_EQ(n->hair, expected[t]) << "body type " << t;
    EXPECT_EQ(n->hairOP, 99);
  }
  bw::Platform::OverrideNow(std::nullopt);
  // The settings are static, so low-poly hair would otherwise stay on for the tests that follow.
  SetupData::setupData = SetupData{};
}

// With false the call leaves the hair alone even though the setting is on. With true it works on a
// manager that belongs to no object and has no NetworkPlayer beside it: the hair becomes 6, as for
// body type 0.
TEST(PersonSetup, NothingChangesWhenNotAsked) {
  SetupData::setupData = SetupData{};
  SetupData::setupData.lowPolyHair = true;
  NpcManager n;
  n.hair = 3;
  n.hairOP = 2;
  n.InitSetupData(false);
  EXPECT_EQ(n.hair, 3);
  EXPECT_EQ(n.hairOP, 2);
  n.InitSetupData(true);
  EXPECT_EQ(n.hair, 6);
  EXPECT_EQ(n.hairOP, 99);
}

}  // namespace
