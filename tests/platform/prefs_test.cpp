// The preferences store: values survive a reload, every change is on the disk at once,
// and a broken file is kept aside instead of being overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs.h"
#include "temp_dir.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte, so the exact comparisons below also cover the final newline. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opening for output truncates, so the text replaces whatever the file held.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Returns full paths in no fixed order. The tests index the result only after checking that it
// holds exactly one entry.
std::vector<std::string> BrokenFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".broken-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::SetDataDir(tmp.path());
    // The store is static and keeps its values between tests, so it must reload after the folder
    // has changed. The listener comes later and hears nothing from this reload.
    Prefs::Reload();
    listener = Log::AddListener([this](LogLevel level, std::string_view msg) {
      if (level >= LogLevel::Warning) warnings.emplace_back(msg);
    });
  }
  void TearDown() override {
    // The listener captures this fixture, so it has to go before the fixture is destroyed.
    Log::RemoveListener(listener);
    Platform::SetDataDir("");
  }
  std::string file() const { return tmp / "prefs.json"; }
  TempDir tmp;
  int listener = 0;
  std::vector<std::string> warnings;
};

TEST_F(PrefsTest, ValuesReachTheFileAtOnceAndSurviveAReload) {
  EXPECT_FALSE(Prefs::HasKey("InitSave"));
  EXPECT_EQ(Prefs::GetInt("InitSave", 7), 7);
  Prefs::SetInt("InitSave", 145);
  Prefs::SetInt("LaunchApp", -3);
  EXPECT_EQ(Prefs::filePath(), file());
  // Read before any reload, so these bytes can only come from the SetInt calls themselves.
  EXPECT_EQ(ReadAll(file()), "{\"InitSave\":145,\"LaunchApp\":-3}\n");
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("InitSave"), 145);
  EXPECT_EQ(Prefs::GetInt("LaunchApp"), -3);
  Prefs::DeleteKey("LaunchApp");
  Prefs::Reload();
  EXPECT_FALSE(Prefs::HasKey("LaunchApp"));
  EXPECT_TRUE(Prefs::HasKey("InitSave"));
  Prefs::DeleteAll();
  Prefs::Reload();
  EXPECT_TRUE(Prefs::Keys().empty());
  EXPECT_EQ(ReadAll(file()), "{}\n");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(PrefsTest, ExtremeValuesAndOddKeysRoundTrip) {
  Prefs::SetInt("max", 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, and the minus sign would be
  // applied after the literal.
  Prefs::SetInt("min", -2147483647 - 1);
  Prefs::SetInt("quote\"back\\slash", 1);
  Prefs::SetInt("日本語", 2);
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("max"), 2147483647);
  EXPECT_EQ(Prefs::GetInt("min"), -2147483647 - 1);
  EXPECT_EQ(Prefs::GetInt("quote\"back\\slash"), 1);
  EXPECT_EQ(Prefs::GetInt("日本語"), 2);
}

TEST_F(PrefsTest, BrokenFilesAreKeptAsideLoggedAndTheStoreStartsEmpty) {
  // In order: a cut-off object, no JSON at all, an array at the top, a fraction, a string value,
  // and a number above the int maximum of 2147483647.
  const char* broken[] = {"{\"InitSave\":14", "not json", "[1,2]", "{\"InitSave\":1.5}", "{\"a\":\"x\"}",
                          "{\"big\":99999999999}"};
  for (const char* text : broken) {
    // Removes the copy kept in the previous round, so the count of one below belongs to this text.
    for (auto& f : BrokenFiles(tmp.path())) fs::remove(f);
    warnings.clear();
    WriteAll(file(), text);
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("InitSave")) << text;
    EXPECT_EQ(Prefs::Keys().size(), 0u) << text;
    ASSERT_EQ(warnings.size(), 1u) << text;
    auto aside = BrokenFiles(tmp.path());
    ASSERT_EQ(aside.size(), 1u) << text;
    EXPECT_EQ(ReadAll(aside[0]), text);
    // The warning has to name the kept copy, so that a user can find it.
    EXPECT_NE(warnings[0].find(aside[0]), std::string::npos) << warnings[0];
    // The next change writes a fresh file; the kept copy stays.
    Prefs::SetInt("LaunchApp", 1);
    EXPECT_EQ(ReadAll(file()), "{\"LaunchApp\":1}\n");
    EXPECT_EQ(ReadAll(aside[0]), text);
  }
}

TEST_F(PrefsTest, AMissingFileIsNotAnError) {
  EXPECT_EQ(Prefs::GetInt("LaunchApp", 0), 0);
  EXPECT_FALSE(fs::exists(file()));  // reading creates nothing
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
