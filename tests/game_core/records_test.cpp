// The persistent records, the start-up routine and the state dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/display.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs.h"
#include "game/core/game_initial.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "test_support.h"

namespace {

// The fixture joins this name to the temporary folder, so it has to equal the name the store uses
// for itself. Otherwise the prepared files would never be read.
const std::string kFileName = "Brindlewood.Brindlewood2.savedata.json";

// LimitValue clamps in place, and each need has its own range: toilet and hungry stop at 200,
// desire at 100, and repute may fall to -100. A negative hp or money passes through unchanged, so
// callers cannot rely on this method to bound those two.
TEST(NpcDataLimits, ClampsTheNeedsAndLeavesHpAndMoney) {
  NpcData d;
  d.toilet = 250;
  d.repute = -150;
  d.hp = -5;
  d.money = -20;
  d.mental = 100.5f;
  d.stress = -0.1f;
  d.energy = 50;
  d.hungry = 201;
  d.desire = 1000;
  d.jealousy = -1;
  d.LimitValue();
  EXPECT_EQ(d.toilet, 200);
  EXPECT_EQ(d.repute, -100);
  EXPECT_EQ(d.hp, -5);
  EXPECT_EQ(d.money, -20);
  EXPECT_EQ(d.mental, 100);
  EXPECT_EQ(d.stress, 0);
  EXPECT_EQ(d.energy, 50);
  EXPECT_EQ(d.hungry, 200);
  EXPECT_EQ(d.desire, 100);
  EXPECT_EQ(d.jealousy, 0);
  LikeData l;
  l.like = 120;
  l.LimitValue();
  EXPECT_EQ(l.like, 100);
  l.like = -3;
  l.LimitValue();
  EXPECT_EQ(l.like, 0);
}

TEST(LikeOrdering, DescPutsHighestFirstAndAbsentLast) {
  LikeData a{1, 10}, b{2, 90}, c{3, 50};
  std::vector<const LikeData*> v{&a, nullptr, &b, &c, nullptr};
  // LikeDesc is a three-way comparison that returns an int. The test for a negative result turns
  // it into the strict ordering the sort requires; passed on directly, any non-zero result would
  // count as "less" in both directions.
  std::stable_sort(v.begin(), v.end(), [](auto x, auto y) { return LikeData::LikeDesc(x, y) < 0; });
  ASSERT_EQ(v[0], &b);
  EXPECT_EQ(v[1], &c);
  EXPECT_EQ(v[2], &a);
  EXPECT_EQ(v[3], nullptr);
  EXPECT_EQ(v[4], nullptr);
  // Ascending is the full mirror, so absent entries now come first: null, null, a (10), c (50), b
  // (90). That is why a is expected at index 2 and b at index 4.
  std::stable_sort(v.begin(), v.end(), [](auto x, auto y) { return LikeData::LikeAsc(x, y) < 0; });
  EXPECT_EQ(v[0], nullptr);
  EXPECT_EQ(v[2], &a);
  EXPECT_EQ(v[4], &b);
  EXPECT_EQ(LikeData::LikeDesc(nullptr, nullptr), 0);
  EXPECT_EQ(LikeData::LikeDesc(a, a), 0);
  std::vector<LikeData> list{a, b, c};
  std::sort(list.begin(), list.end(), LikeData::LikeDescLess);
  EXPECT_EQ(list[0].pid, 2);
  EXPECT_EQ(list[2].pid, 1);
}

TEST(RecordDefaults, MatchTheFirstLaunch) {
  PlayerData p;
  EXPECT_EQ(p.model, "f02_blazer_010_h");
  EXPECT_EQ(p.hair_OP, 99);
  EXPECT_EQ(p.skirtLong, 1);
  EXPECT_EQ(p.hairColor, (bw::Color{1, 1, 1, 1}));
  SetupData s;
  // Comparing the whole text also pins the member order and the number format: volume is a float
  // but is written as 1, while rotateSpeed keeps its fraction as 1.5. Adding, renaming or
  // reordering a stored field has to be reflected here.
  EXPECT_EQ(jsonio::ToJson(s),
            "{\"gameMode\":0,\"resolution\":2,\"imageQuality\":0,\"blood\":false,\"volume\":1,\"fps\":false,"
            "\"hairPhys\":true,\"jumpMode\":0,\"rotateSpeed\":1.5,\"walking\":false,\"shadow\":false,\"student\":45,"
            "\"teacher\":6,\"lowPolyHair\":false,\"npcCloth\":9,\"npcName\":true,\"playerHeight\":1,\"police\":2,"
            "\"squash\":false}");
  EXPECT_EQ(Setting::hat_OP, 99);
  EXPECT_EQ(Setting::skirtLong, 1);
  EXPECT_STREQ(ToString(LikeData::Relation::LOVER), "LOVER");
  EXPECT_STREQ(ToString(NpcData::Sex::FEMALE), "FEMALE");
}

// The text must be the shortest one that still reads back as the same float. Widening 0.7f to
// double and printing that in full would give digits such as 0.69999998 instead of 0.7.
TEST(FloatText, IsShortestAndReadsBack) {
  struct Case {
    float v;
    const char* text;
  } cases[] = {{0.7f, "0.7"}, {0.1f, "0.1"}, {71.37619f, "71.37619"}, {1.5f, "1.5"}, {-20, "-20"},
               {1e20f, "1e+20"}, {0, "0"}};
  for (auto& c : cases) EXPECT_EQ(jsonio::FloatText(c.v), c.text);
  EXPECT_EQ(jsonio::FloatText(std::numeric_limits<float>::quiet_NaN()), "0");  // JSON has no NaN
}

// ClampToRange corrects the record in place and returns a text describing the changes, which is
// empty when everything was already in range.
TEST(SettingsRange, OutOfRangeValuesAreBroughtBack) {
  SetupData s;
  EXPECT_EQ(s.ClampToRange(), "");
  s.police = 1000;
  s.student = -3;
  s.teacher = 7;
  s.gameMode = 4;
  s.resolution = 0;
  s.imageQuality = 2;
  s.npcCloth = 12;
  s.rotateSpeed = 50;
  // NaN compares false with every bound, so a plain less-than or greater-than check would let it
  // through. It is expected to become 1, the default height.
  s.playerHeight = std::numeric_limits<float>::quiet_NaN();
  s.volume = 0.5f;  // the screen does not produce it, but it is a valid loudness
  std::string log = s.ClampToRange();
  EXPECT_EQ(s.police, 5);
  EXPECT_EQ(s.student, 0);
  EXPECT_EQ(s.teacher, 6);
  EXPECT_EQ(s.gameMode, 1);
  EXPECT_EQ(s.resolution, 1);
  EXPECT_EQ(s.imageQuality, 1);
  EXPECT_EQ(s.npcCloth, 9);
  EXPECT_EQ(s.rotateSpeed, 5);
  EXPECT_EQ(s.playerHeight, 1);
  EXPECT_EQ(s.volume, 0.5f);
  // A correction is reported with the field name, the old value and the new one, all joined in a
  // single text.
  EXPECT_NE(log.find("police 1000 -> 5"), std::string::npos) << log;
  EXPECT_NE(log.find("student -3 -> 0"), std::string::npos) << log;
}

// --- the start-up routine ------------------------------------------------------

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // The store, the data folder and the preferences are static state shared by the whole test
  // process. They are put back here while tmp still exists, because fixture members are destroyed
  // only after TearDown.
  void TearDown() override {
    SaveData::Discard();
    bw::Platform::SetDataDir("");
    bw::Prefs::Reload();
  }
  // A new process on the same data folder.
  void Reset() {
    // The order matters: the store loaded from the previous state is dropped first, then the
    // folder is set, and only then are the preferences read again.
    SaveData::Discard();
    bw::Platform::SetDataDir(tmp.path());
    bw::Prefs::Reload();
    NpcData::persons.clear();
    PlayerData::playerData = PlayerData{};
    // The odd model and the student count of -1 are planted on purpose. If start-up forgot to
    // assign a record, these values would remain and the default checks would fail, whereas plain
    // defaults would hide it.
    PlayerData::playerData.model = "stale";
    SetupData::setupData = SetupData{};
    SetupData::setupData.student = -1;
    LaunchApp::counter = 0;
  }
  std::string file() const { return tmp / kFileName; }
  void WriteStore(const std::string& text) { WriteAll(file(), text); }
  TempDir tmp;
  LogCapture log;
};

TEST_F(StartUp, FreshInstallGivesDefaultsAndCountsLaunches) {
  GameInitial::OnRuntimeMethodLoad();
  EXPECT_EQ(bw::Prefs::GetInt("InitSave"), 145);
  EXPECT_EQ(bw::Prefs::GetInt("LaunchApp"), 1);
  EXPECT_EQ(LaunchApp::counter, 1);
  EXPECT_EQ(SetupData::setupData.gameMode, 0);
  EXPECT_EQ(SetupData::setupData.student, 45);
  EXPECT_EQ(SetupData::setupData.teacher, 6);
  EXPECT_EQ(SetupData::setupData.police, 2);
  EXPECT_EQ(PlayerData::playerData.model, "f02_blazer_010_h");
  EXPECT_TRUE(NpcData::persons.empty());
  EXPECT_FALSE(std::filesystem::exists(file())) << "nothing to drop, so nothing written";
  EXPECT_TRUE(log.lines.empty());

  // Reset sets the counter in memory back to 0, so the 2 expected below can only come from the
  // stored 1 plus this launch.
  Reset();
  GameInitial::OnRuntimeMethodLoad();
  EXPECT_EQ(LaunchApp::counter, 2);
  EXPECT_EQ(bw::Prefs::GetInt("LaunchApp"), 2);
}

TEST_F(StartUp, StoredRecordsAreLoadedWhenTheVersionMatches) {
  // The stored layout version has to match before start-up runs, or the records would be dropped
  // instead of loaded.
  bw::Prefs::SetInt("InitSave", 145);
  WriteAll(file(), ReadAll(std::string(BW_TEST_DATA_DIR) + "/older_build_save.json"));
  GameInitial::OnRuntimeMethodLoad();
  // Fields an older build did not write keep their defaults.
  EXPECT_EQ(PlayerData::playerData.model, "m01_gakuran");
  EXPECT_EQ(PlayerData::playerData.hair, 3);
  EXPECT_EQ(PlayerData::playerData.hat_OP, 99);
  EXPECT_EQ(PlayerData::playerData.hairColor, (bw::Color{0.5f, 1, 1, 1}));
  EXPECT_EQ(SetupData::setupData.gameMode, 1);
  EXPECT_EQ(SetupData::setupData.student, 20);
  EXPECT_EQ(SetupData::setupData.police, 2);
  EXPECT_EQ(SetupData::setupData.rotateSpeed, 1.5f);
  // The assertion ends the test on a wrong size, so the element accesses below never index an
  // empty list.
  ASSERT_EQ(NpcData::persons.size(), 1u);
  EXPECT_EQ(NpcData::persons[0].name, "田中");
  EXPECT_EQ(NpcData::persons[0].likeData.at(0).like, 40);
  EXPECT_EQ(NpcData::persons[0].likeData.at(0).relation, LikeData::Relation::OTHERS);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(StartUp, AnotherLayoutVersionDropsTheRecordsFromTheFileAtOnce) {
  bw::Prefs::SetInt("InitSave", 144);
  // Keys and values are paired by position. The foreign key sits second, between the records, so
  // removal has to take the matching entry out of both lists for "other" to stay paired with
  // "kept".
  WriteAll(file(), "{\"keys\":[\"PlayerData\",\"other\",\"SetupData\",\"NPCData\"],"
                   "\"values\":[\"{\\\"hair\\\":3}\",\"kept\",\"{}\",\"{\\\"target\\\":[{}]}\"]}");
  GameInitial::OnRuntimeMethodLoad();
  EXPECT_EQ(PlayerData::playerData.hair, 0);
  EXPECT_TRUE(NpcData::persons.empty());
  EXPECT_EQ(bw::Prefs::GetInt("InitSave"), 145);
  // The file no longer holds them, even if the app is closed before any other save.
  EXPECT_EQ(ReadAll(file()), "\xEF\xBB\xBF{\"keys\":[\"other\"],\"values\":[\"kept\"]}\n");
  // The version now reads 145, so this second launch would load the records if they were still in
  // the file. A hair value of 0 shows that they are really gone.
  Reset();
  GameInitial::OnRuntimeMethodLoad();
  EXPECT_EQ(PlayerData::playerData.hair, 0);
  EXPECT_EQ(SaveData::GetString("other"), "kept");
}

TEST_F(StartUp, EditedSettingsOutOfRangeAreCorrectedWithALogLine) {
  bw::Prefs::SetInt("InitSave", 145);
  SetupData edited;
  edited.police = 1000;
  edited.student = -3;
  // SetClass stores the record as given, without clamping, so the bad numbers reach the file.
  // Discarding the store after the save makes start-up read them back from disk.
  SaveData::SetClass("SetupData", edited);
  SaveData::Save();
  SaveData::Discard();
  GameInitial::OnRuntimeMethodLoad();
  EXPECT_EQ(SetupData::setupData.police, 5);
  EXPECT_EQ(SetupData::setupData.student, 0);
  // Both corrections share one log line; there is no line per field.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("police"), std::string::npos);
  EXPECT_NE(log.lines[0].find("student"), std::string::npos);
}

TEST_F(StartUp, ABrokenSaveFileStartsWithDefaults) {
  // With a matching version, the defaults below can only result from the unreadable file and not
  // from the version check dropping the records.
  bw::Prefs::SetInt("InitSave", 145);
  WriteAll(file(), "{\"keys\":[\"SetupData\"],\"values\":[\"{\\\"student\\\":5");
  GameInitial::OnRuntimeMethodLoad();
  EXPECT_EQ(SetupData::setupData.student, 45);
  EXPECT_EQ(FilesContaining(tmp.path(), ".broken-").size(), 1u);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(StartUp, DisplaySettingsAreApplied) {
  SetupData s;
  s.imageQuality = 1;
  s.shadow = true;
  s.resolution = 1;
  // The settings run opposite to the engine's numbers: imageQuality 1 gives quality level 0, and 0
  // gives level 2. Likewise resolution 1 renders at full scale and 2 at half.
  GameInitial::ApplyDisplaySettings(s);
  EXPECT_EQ(bw::Display::qualityLevel(), 0);
  EXPECT_EQ(bw::Display::shadows(), bw::ShadowQuality::HardOnly);
  EXPECT_EQ(bw::Display::requestedWidth(), bw::Display::screenWidth());
  EXPECT_EQ(bw::Display::renderScale(), 1.0f);
  s.imageQuality = 0;
  s.shadow = false;
  s.resolution = 2;
  GameInitial::ApplyDisplaySettings(s);
  EXPECT_EQ(bw::Display::qualityLevel(), 2);
  EXPECT_EQ(bw::Display::shadows(), bw::ShadowQuality::Disable);
  EXPECT_EQ(bw::Display::renderScale(), 0.5f);
  EXPECT_GT(bw::Display::requestedWidth(), 0) << "never 0 x 0";
  EXPECT_TRUE(bw::Display::fullScreen());
  s.imageQuality = 2;  // not a value of the settings screen
  GameInitial::ApplyDisplaySettings(s);
  EXPECT_EQ(bw::Display::qualityLevel(), 2);
}

TEST_F(StartUp, QuitAndPauseSaveTheStore) {
  GameInitial::OnRuntimeMethodLoad();
  SaveData::SetString("marker", "1");
  // The argument false means the app is resuming, which must not write. Only the call with true
  // saves, so the file first appears after that one.
  GameInitial::OnAppPause(false);
  EXPECT_FALSE(std::filesystem::exists(file()));
  GameInitial::OnAppPause(true);
  EXPECT_NE(ReadAll(file()).find("marker"), std::string::npos);
  // The marker changes after the pause save has put "1" on disk. Reading "2" after Discard
  // therefore proves that the quit hook wrote the file again.
  SaveData::SetString("marker", "2");
  GameInitial::InstallAppHooks();
  bw::Platform::NotifyQuit();
  SaveData::Discard();
  EXPECT_EQ(SaveData::GetString("marker"), "2");
}

TEST_F(StartUp, DumpHoldsTheThreeRecordsAndTheCounter) {
  GameInitial::OnRuntimeMethodLoad();
  NpcData n;
  n.pid = 256;
  n.name = "主人公";
  n.likeData.push_back({3, 12.5f});
  // The person is added only to the live list and never handed to the store, so finding it in the
  // dump shows that the dump reads the records in memory.
  NpcData::persons.push_back(n);
  auto doc = nlohmann::json::parse(DumpRecordsJson());
  EXPECT_EQ(doc["LaunchApp"], 1);
  EXPECT_EQ(doc["NPCData"][0]["pid"], 256);
  EXPECT_EQ(doc["NPCData"][0]["name"], "主人公");
  EXPECT_EQ(doc["NPCData"][0]["likeData"][0]["like"], 12.5);
  EXPECT_EQ(doc["PlayerData"]["model"], "f02_blazer_010_h");
  EXPECT_EQ(doc["SetupData"]["student"], 45);
}

}  // namespace
