// The save store: the file format (byte for byte), round trips, broken files, and saves
// that are interrupted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/platform/file_util.h"
#include "engine/platform/platform.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "test_support.h"

namespace fs = std::filesystem;

// glibc keeps the locale search path it builds for LOCPATH (the German locale of the
// locale test) for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

const std::string kFileName = "Brindlewood.Brindlewood2.savedata.json";

class SaveStore : public ::testing::Test {
 protected:
  // The store reads its file on first use after Discard, not here. This lets a test write the file
  // itself, as long as it does so before its first SaveData call.
  void SetUp() override {
    bw::Platform::SetDataDir(tmp.path());
    SaveData::Discard();
  }
  void TearDown() override {
    // The fault hook is global and would outlive the test, making later saves fail, so it is
    // removed before anything else is cleaned up.
    bw::files::SetWriteFaultHookForTests({});
    SaveData::Discard();
    bw::Platform::SetDataDir("");
  }
  std::string file() const { return tmp / kFileName; }
  TempDir tmp;
  LogCapture log;
};

// The values are picked to strain the writer: quotes, a backslash, a line break, Japanese text,
// and floats such as 0.1 with no exact binary form. The second person leaves most fields at their
// defaults. The stored reference file is compared with this data byte for byte, so a change here
// needs the same change there.
std::vector<NpcData> SamplePersons() {
  NpcData a;
  a.pid = 1;
  a.name = "佐藤 \"サト\" 美";
  a.nameEng = "Sato \\ Mi";
  a.sex = NpcData::Sex::FEMALE;
  a.hp = 100;
  a.money = 250;
  a.mental = 50.5f;
  a.stress = 0.1f;
  a.repute = -20;
  a.energy = 99.9f;
  a.hungry = 150;
  a.desire = 12.25f;
  a.actionType = NpcData::ActionType::ESCAPE;
  a.personality = NpcData::Personality::FRATERNITY;
  a.likeData.push_back({2, 0.7f, NpcData::Sex::MALE, LikeData::Relation::FRIEND});
  NpcData b;
  b.pid = 2;
  b.name = "けん\nケン";
  b.nameEng = "Ken";
  b.npcType = NpcData::NpcType::TEACHER;
  return {a, b};
}

// Comparing the JSON text covers every written field at once and shows the difference on failure.
// A field that is not serialised would go unnoticed.
void ExpectSamePerson(const NpcData& x, const NpcData& y) {
  EXPECT_EQ(jsonio::ToJson(x), jsonio::ToJson(y));
}

TEST_F(SaveStore, FileIsByteForByteTheExpectedOne) {
  PlayerData player;
  player.model = "f01_sailor";
  player.option = {1, 5};
  player.hairColor = {0.5f, 0.25f, 1, 1};
  SetupData setup;
  setup.rotateSpeed = 2.5f;
  setup.police = 3;

  // The file lists keys in the order they were first set, so reordering these calls changes the
  // expected bytes. The Keys check further down relies on the same order.
  SaveData::SetList(NpcData::SAVE_DATA_NAME, SamplePersons());
  SaveData::SetClass(PlayerData::SAVE_DATA_NAME, player);
  SaveData::SetClass(SetupData::SAVE_DATA_NAME, setup);
  SaveData::SetInt("count", -42);
  SaveData::SetFloat("ratio", 0.7f);
  SaveData::Save();

  const std::string expected = ReadAll(std::string(BW_TEST_DATA_DIR) + "/expected_save.json");
  // An empty reference would prove nothing about the format, so the test stops here.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadAll(file()), expected);

  // And it loads back to the same records.
  SaveData::Discard();
  auto persons = SaveData::GetList(NpcData::SAVE_DATA_NAME, std::vector<NpcData>{});
  ASSERT_EQ(persons.size(), 2u);
  auto sample = SamplePersons();
  ExpectSamePerson(persons[0], sample[0]);
  ExpectSamePerson(persons[1], sample[1]);
  EXPECT_EQ(persons[0].name, "佐藤 \"サト\" 美");
  EXPECT_EQ(persons[0].likeData.at(0).like, 0.7f);
  PlayerData p2 = SaveData::GetClass(PlayerData::SAVE_DATA_NAME, PlayerData{});
  EXPECT_EQ(p2.model, "f01_sailor");
  EXPECT_EQ(p2.option, (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(p2.hairColor, (bw::Color{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(SaveData::GetClass(SetupData::SAVE_DATA_NAME, SetupData{}).police, 3);
  EXPECT_EQ(SaveData::GetInt("count"), -42);
  EXPECT_EQ(SaveData::GetFloat("ratio"), 0.7f);
  EXPECT_EQ(SaveData::Keys(), (std::vector<std::string>{"NPCData", "PlayerData", "SetupData", "count", "ratio"}));

  // Saving the loaded store again changes nothing.
  SaveData::Save();
  EXPECT_EQ(ReadAll(file()), expected);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SaveStore, FirstLaunchGivesTheDefaultsAndCreatesNoFile) {
  // The marked pid of 9 makes the caller's list recognisable: a missing key has to return exactly
  // this default, not a fresh list. Reading must not add the default to the store either, which
  // the ContainsKey checks confirm.
  std::vector<NpcData> mine(3);
  mine[1].pid = 9;
  auto got = SaveData::GetList(NpcData::SAVE_DATA_NAME, mine);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].pid, 9);
  EXPECT_EQ(SaveData::GetClass(PlayerData::SAVE_DATA_NAME, PlayerData{}).model, "f02_blazer_010_h");
  for (const char* k : {"NPCData", "PlayerData", "SetupData"}) EXPECT_FALSE(SaveData::ContainsKey(k));
  EXPECT_TRUE(SaveData::Keys().empty());
  EXPECT_EQ(SaveData::GetString("x", "dflt"), "dflt");
  EXPECT_EQ(SaveData::GetInt("x", 5), 5);
  EXPECT_EQ(SaveData::GetFloat("x", 2.5f), 2.5f);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SaveStore, EmptyStoreWritesTwoEmptyArrays) {
  SaveData::Save();
  // An empty store still writes the byte order mark, both arrays and a final line break. This
  // loads without a log line, unlike a file with no content, which counts as broken.
  EXPECT_EQ(ReadAll(file()), "\xEF\xBB\xBF{\"keys\":[],\"values\":[]}\n");
  SaveData::Discard();
  EXPECT_TRUE(SaveData::Keys().empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SaveStore, SetThenGetWithoutSaveGivesAnEqualFreshRecord) {
  SetupData s;
  s.student = 10;
  // Zero differs from the default volume of 1, so the comparison below also shows that a stored
  // zero is not mistaken for a missing value.
  s.volume = 0;
  SaveData::SetClass("SetupData", s);
  SetupData a = SaveData::GetClass("SetupData", SetupData{});
  SetupData b = SaveData::GetClass("SetupData", SetupData{});
  EXPECT_EQ(jsonio::ToJson(a), jsonio::ToJson(s));
  a.student = 30;  // a fresh object: changing it changes nothing stored
  EXPECT_EQ(b.student, 10);
  EXPECT_EQ(SaveData::GetClass("SetupData", SetupData{}).student, 10);
}

TEST_F(SaveStore, TextWithQuotesBackslashesControlsAndJapaneseSurvives) {
  // The explicit length of 8 is needed for the text with a NUL in it: three letters, the NUL and
  // four letters. Built from the literal alone, the string would end after "nul".
  const std::string texts[] = {"\"quoted\" \\ back\\slash", "改行\n付き\tタブ", std::string("nul\0byte", 8),
                               "\x01\x1f control", "絵文字 😀 と / slash", "{\"json\":\"inside\"}", ""};
  int i = 0;
  for (const auto& t : texts) SaveData::SetString("k" + std::to_string(i++), t);
  SaveData::Save();
  std::string raw = ReadAll(file());
  // Line breaks inside the texts have to be escaped, so the only raw one left is the one that ends
  // the file.
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 1) << "one line only";
  SaveData::Discard();
  i = 0;
  for (const auto& t : texts) EXPECT_EQ(SaveData::GetString("k" + std::to_string(i++)), t);
}

TEST_F(SaveStore, FileWithoutBomAndWithWhitespaceLoads) {
  WriteAll(file(), "  {\n \"keys\" : [ \"a\" , \"b\" ],\n \"values\" : [\"1\", \"\\u65e5\\u672c\"] }\n\n");
  EXPECT_EQ(SaveData::GetInt("a"), 1);
  EXPECT_EQ(SaveData::GetString("b"), "日本");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SaveStore, ShorterValuesListLoadsOnlyThePairs) {
  // Pairs are formed by position up to the shorter list, so "c" has no partner and is left out
  // instead of getting an empty value.
  WriteAll(file(), "{\"keys\":[\"a\",\"b\",\"c\"],\"values\":[\"1\",\"2\"]}");
  EXPECT_EQ(SaveData::Keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(SaveData::ContainsKey("c"));
}

TEST_F(SaveStore, RepeatedKeyKeepsTheFirstValueAndSaysSo) {
  // The third pair repeats "a" with the value 3. The earlier 1 wins, and the single log line is
  // the only trace of the dropped value.
  WriteAll(file(), "{\"keys\":[\"a\",\"b\",\"a\"],\"values\":[\"1\",\"2\",\"3\"]}");
  EXPECT_EQ(SaveData::GetInt("a"), 1);
  EXPECT_EQ(SaveData::Keys().size(), 2u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("twice"), std::string::npos);
}

TEST_F(SaveStore, EmptyKeyIsRejectedEverywhereButContainsKey) {
  // The helper accepts only std::invalid_argument with this exact message. Both a call that
  // returns normally and a different message are reported as failures.
  auto expectInvalid = [](auto&& fn) {
    try {
      fn();
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "invalid key!!");
    }
  };
  SaveData::SetString("a", "1");
  expectInvalid([] { SaveData::SetString("", "x"); });
  expectInvalid([] { SaveData::GetString(""); });
  expectInvalid([] { SaveData::SetInt("", 1); });
  expectInvalid([] { SaveData::GetInt(""); });
  expectInvalid([] { SaveData::SetFloat("", 1); });
  expectInvalid([] { SaveData::GetFloat(""); });
  expectInvalid([] { SaveData::SetClass("", SetupData{}); });
  expectInvalid([] { SaveData::GetClass("", SetupData{}); });
  expectInvalid([] { SaveData::SetList("", std::vector<LikeData>{}); });
  expectInvalid([] { SaveData::GetList("", std::vector<LikeData>{}); });
  expectInvalid([] { SaveData::Remove(""); });
  expectInvalid([] { SaveData::Savedatabase().GetJsonString(""); });
  EXPECT_FALSE(SaveData::ContainsKey(""));
  // The rejected writes must have left nothing behind, so "a" is still the only key.
  EXPECT_EQ(SaveData::Keys(), std::vector<std::string>{"a"});
  SaveData::Remove("not there");  // nothing happens
  EXPECT_EQ(SaveData::Keys(), std::vector<std::string>{"a"});
  // An absent key gives a null pointer here while an empty key throws, so callers have to check
  // the result before using it.
  EXPECT_EQ(SaveData::Savedatabase().GetJsonString("not there"), nullptr);
}

TEST_F(SaveStore, NumbersThatDoNotParseReadAsZeroNotTheDefault) {
  // The whole text must form a number, apart from surrounding spaces, so "12abc" gives 0 and not
  // 12. An int read does not round or wrap either: "1.5" and "1e3" give 0, and so does 2147483648,
  // which is one above the largest int32.
  struct Case {
    const char* text;
    int asInt;
    float asFloat;
  } cases[] = {{"12", 12, 12},       {" -7 ", -7, -7},        {"+3", 3, 3},          {"1.5", 0, 1.5f},
               {"abc", 0, 0},        {"", 0, 0},              {"12abc", 0, 0},       {"2147483648", 0, 2147483648.0f},
               {"-2147483648", INT32_MIN, -2147483648.0f},   {"1e3", 0, 1000},      {"0,5", 0, 0}};
  for (auto& c : cases) {
    SaveData::SetString("n", c.text);
    // The default of 99 tells the two outcomes apart: it is returned only when the key is absent,
    // whereas a key with unusable text gives 0.
    EXPECT_EQ(SaveData::GetInt("n", 99), c.asInt) << c.text;
    EXPECT_EQ(SaveData::GetFloat("n", 99), c.asFloat) << c.text;
  }
}

TEST_F(SaveStore, NumbersIgnoreTheLocale) {
  CommaLocale de;
  if (!de.active()) GTEST_SKIP() << "no German locale could be built here";
  char buf[32];
  // This confirms that the C library really prints a comma now. Without the check, the test could
  // pass under an ordinary locale and prove nothing.
  std::snprintf(buf, sizeof buf, "%.1f", 0.5);
  ASSERT_STREQ(buf, "0,5") << "the locale is not in effect";
  SaveData::SetFloat("f", 1234.5f);
  SetupData s;
  s.rotateSpeed = 2.5f;
  s.playerHeight = 0.3f;
  SaveData::SetClass("SetupData", s);
  // The stored text is checked as well as the value, because a writer and a reader that both used
  // a comma would still agree with each other.
  EXPECT_EQ(SaveData::GetString("f"), "1234.5");
  EXPECT_NE(SaveData::GetString("SetupData").find("\"rotateSpeed\":2.5,"), std::string::npos);
  SaveData::Save();
  SaveData::Discard();
  EXPECT_EQ(SaveData::GetFloat("f"), 1234.5f);
  SetupData back = SaveData::GetClass("SetupData", SetupData{});
  EXPECT_EQ(back.rotateSpeed, 2.5f);
  EXPECT_EQ(back.playerHeight, 0.3f);
}

TEST_F(SaveStore, RecordsWithMissingUnknownOrMistypedMembersKeepDefaults) {
  SaveData::SetString("PlayerData",
                      "{\"model\":\"m01\",\"hair\":\"long\",\"extra\":{\"deep\":[1,{\"x\":null}]},"
                      "\"option\":[3,\"x\",4],\"hairColor\":{\"g\":0.5},\"skirtLong\":2.0}");
  PlayerData p = SaveData::GetClass("PlayerData", PlayerData{});
  EXPECT_EQ(p.model, "m01");
  EXPECT_EQ(p.hair, 0);            // mistyped: default
  EXPECT_EQ(p.hair_OP, 99);        // missing: default
  EXPECT_EQ(p.skirtLong, 2);       // a whole number written as 2.0
  // A mistyped list element becomes 0 and keeps its place, so the following elements do not shift.
  EXPECT_EQ(p.option, (std::vector<int32_t>{3, 0, 4}));
  // Only g was given, so the other three channels keep the default of 1. Nested records are filled
  // member by member, not replaced as a whole.
  EXPECT_EQ(p.hairColor, (bw::Color{1, 0.5f, 1, 1}));

  // Lists are stored inside an object under "target". The second person has no pid and a like
  // entry with a single member, so the defaults must also hold inside nested lists.
  SaveData::SetString("NPCData", "{\"target\":[{\"pid\":4},{\"likeData\":[{\"like\":5}]}]}");
  auto persons = SaveData::GetList("NPCData", std::vector<NpcData>{});
  ASSERT_EQ(persons.size(), 2u);
  EXPECT_EQ(persons[0].pid, 4);
  EXPECT_TRUE(persons[0].likeData.empty());
  ASSERT_EQ(persons[1].likeData.size(), 1u);
  EXPECT_EQ(persons[1].likeData[0].like, 5);
  EXPECT_EQ(persons[1].likeData[0].relation, LikeData::Relation::OTHERS);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SaveStore, UnreadableStoredRecordGivesTheDefaultAndALogLine) {
  SaveData::SetString("SetupData", "{\"student\":3");  // cut short
  SetupData mine;
  mine.student = 17;
  EXPECT_EQ(SaveData::GetClass("SetupData", mine).student, 17);
  // This is valid JSON, but not an object with a "target" list, so it counts as unreadable just
  // like the truncated text above. Two bad reads give two log lines.
  SaveData::SetString("NPCData", "[1,2]");
  EXPECT_EQ(SaveData::GetList("NPCData", std::vector<NpcData>(2)).size(), 2u);
  EXPECT_EQ(log.lines.size(), 2u);
}

struct BrokenCase {
  // This becomes the suffix of the test name, so it must be unique and contain only characters
  // that GoogleTest allows there.
  const char* name;
  std::string text;
};

class BrokenSaveFile : public SaveStore, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSaveFile, IsKeptAsideLoggedOnceAndTheStoreStartsEmpty) {
  const std::string text = GetParam().text;
  WriteAll(file(), text);
  // This first access triggers the load: reading fails, the file is renamed aside, one line is
  // logged, and the store carries on empty.
  EXPECT_TRUE(SaveData::Keys().empty());
  ASSERT_EQ(log.lines.size(), 1u);
  auto aside = FilesContaining(tmp.path(), ".broken-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadAll(aside[0]), text);
  EXPECT_EQ(SaveData::Savedatabase().keptAsidePath(), aside[0]);
  EXPECT_NE(log.lines[0].find(aside[0]), std::string::npos) << log.lines[0];
  // The bad file is moved and not copied, so a later save cannot overwrite the evidence.
  EXPECT_FALSE(fs::exists(file()));

  // Saving afterwards writes a new file and leaves the kept copy alone.
  SaveData::SetInt("LaunchCheck", 1);
  SaveData::Save();
  EXPECT_EQ(ReadAll(aside[0]), text);
  SaveData::Discard();
  EXPECT_EQ(SaveData::GetInt("LaunchCheck"), 1);
}

// This runs while the parameter list is built, before any fixture exists, so it may use only the
// reference file. The cut is made by bytes and may fall inside a multi-byte character.
std::string Truncated() {
  std::string full = ReadAll(std::string(BW_TEST_DATA_DIR) + "/expected_save.json");
  return full.substr(0, full.size() / 2);
}

// The cases range from no content at all to well-formed JSON of the wrong shape. A missing
// "values" array makes the whole file broken, although one that is merely too short is accepted.
// The 5000 open brackets check that deep nesting ends in an ordinary error and not in a stack
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSaveFile,
    ::testing::Values(BrokenCase{"truncated", Truncated()}, BrokenCase{"empty", ""},
                      BrokenCase{"bomOnly", "\xEF\xBB\xBF"}, BrokenCase{"garbage", "\x89PNG\r\n\x1a\n"},
                      BrokenCase{"noArrays", "{}"}, BrokenCase{"noValues", "{\"keys\":[\"a\"]}"},
                      BrokenCase{"keysNotTexts", "{\"keys\":[1],\"values\":[\"1\"]}"},
                      BrokenCase{"valuesNotArray", "{\"keys\":[],\"values\":{}}"},
                      BrokenCase{"array", "[\"keys\",\"values\"]"},
                      BrokenCase{"trailingText", "{\"keys\":[],\"values\":[]}{\"keys\":[]}"},
                      BrokenCase{"badEscape", "{\"keys\":[\"\\x\"],\"values\":[\"1\"]}"},
                      BrokenCase{"deepNesting", "{\"keys\":[],\"values\":[],\"x\":" + std::string(5000, '[') + "}"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SaveStore, FailedSaveRaisesAndLeavesFileAndMemoryAsTheyWere) {
  SaveData::SetString("a", "old");
  SaveData::Save();
  const std::string before = ReadAll(file());
  // The text is 3 MiB and the hook refuses to go on once 1 MiB has been written, so the save fails
  // part way through and not before it starts.
  SaveData::SetString("a", std::string(3 << 20, 'n'));
  bw::files::SetWriteFaultHookForTests([](size_t written) { return written < (1u << 20); });
  EXPECT_THROW(SaveData::Save(), std::system_error);
  EXPECT_EQ(ReadAll(file()), before);
  // Memory keeps the new value after the failure, so a later save can try again. The partly
  // written temporary file must be gone as well.
  EXPECT_EQ(SaveData::GetString("a").size(), size_t(3 << 20));
  EXPECT_TRUE(FilesContaining(tmp.path(), ".tmp").empty());
}

TEST_F(SaveStore, ProcessKilledDuringSaveLeavesTheLastGoodFile) {
  SaveData::SetList("NPCData", SamplePersons());
  SaveData::Save();
  const std::string before = ReadAll(file());
  // The child gets its own copy of the loaded store but shares the folder on disk, so its
  // interrupted save acts on the very file the parent checks afterwards.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SaveData::SetString("NPCData", std::string(4 << 20, 'z'));
    bw::files::SetWriteFaultHookForTests([](size_t written) {
      // The exit comes only after some bytes have been written, and its code 0 tells the parent
      // that the child died inside the write. Code 1 means that Save returned or threw.
      if (written > 0) ::_exit(0);
      return true;
    });
    // Nothing may escape from the child. An exception, or a normal return, would let it run on
    // through the test framework and clean up the parent's folder, which is also why it leaves
    // through _exit.
    try {
      SaveData::Save();
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not die inside the write";
  EXPECT_EQ(ReadAll(file()), before);
  // The parent still holds the two persons in memory. Discarding them makes the count below come
  // from the file.
  SaveData::Discard();
  EXPECT_EQ(SaveData::GetList("NPCData", std::vector<NpcData>{}).size(), 2u);
}

TEST_F(SaveStore, ClosingTheStoreSavesIt) {
  SaveData::SetInt("x", 3);
  SaveData::Close();
  // This has to be checked before the next read, because GetInt creates the store again and loads
  // the value that Close wrote.
  EXPECT_FALSE(SaveData::IsCreated());
  EXPECT_EQ(SaveData::GetInt("x"), 3);
}

TEST_F(SaveStore, TheWrappersKeepOrderAndPairs) {
  OrderedMap<std::string, std::string> m;
  m.Set("z", "1");
  m.Set("a", "2");
  // Replacing a value keeps the key's first position, so "z" stays ahead of "a" although it was
  // set last.
  m.Set("z", "3");  // replaced in place
  Serialization<std::string, std::string> w(m);
  // This step splits the map into the two parallel lists that are then written out as JSON.
  w.OnBeforeSerialize();
  EXPECT_EQ(w.keys, (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(w.values, (std::vector<std::string>{"3", "2"}));
  EXPECT_EQ(jsonio::ToJson(w), "{\"keys\":[\"z\",\"a\"],\"values\":[\"3\",\"2\"]}");
  Serialization<std::string, std::string> back;
  ASSERT_TRUE(jsonio::FromJson("{\"keys\":[\"k\",\"l\"],\"values\":[\"v\"]}", back));
  // The map is rebuilt from the lists here, before ToDictionary is used. The key "l" has no value
  // and is left out, and the result is still 0.
  EXPECT_EQ(back.OnAfterDeserialize(), 0);
  EXPECT_EQ(back.ToDictionary().size(), 1u);
  EXPECT_EQ(*back.ToDictionary().Find("k"), "v");

  // With a single type argument the wrapper holds a plain list and writes it under "target", the
  // same shape that the stored NPCData uses.
  Serialization<LikeData> list(std::vector<LikeData>(2));
  EXPECT_EQ(jsonio::ToJson(list),
            "{\"target\":[{\"pid\":0,\"like\":0,\"sex\":0,\"relation\":0},{\"pid\":0,\"like\":0,\"sex\":0,\"relation\":0}]}");
  EXPECT_EQ(list.ToList().size(), 2u);
}

}  // namespace
