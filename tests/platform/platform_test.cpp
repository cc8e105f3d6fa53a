// Platform services: data folder, language, date and time, app events, file writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/runtime.h"
#include "engine/platform/file_util.h"
#include "engine/platform/platform.h"
#include "temp_dir.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

// Binary mode hands the bytes back unchanged. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a mismatch in the caller's EXPECT_EQ rather than as an
// exception.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DataFolder, DefaultFollowsXdgAndIsCreatedWithoutTrailingSlash) {
  TempDir tmp;
  // The slash at the end is deliberate: the expected path below has a single slash after "share",
  // so joining must not double it.
  ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() + "/share/").c_str());
  Platform::SetDataDir("");
  std::string p = Platform::persistentDataPath();
  EXPECT_EQ(p, tmp.path() + "/share/Brindlewood/Brindlewood2");
  EXPECT_TRUE(fs::is_directory(p));
}

TEST(DataFolder, HomeIsUsedWithoutXdg) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", tmp.path().c_str());
  Platform::SetDataDir("");
  EXPECT_EQ(Platform::persistentDataPath(), tmp.path() + "/.local/share/Brindlewood/Brindlewood2");
}

TEST(DataFolder, DataDirFlagWinsAndNestedFoldersAreMade) {
  TempDir tmp;
  Platform::SetDataDir(tmp.path() + "/a/b/c//");
  // A folder set explicitly is used as it stands, less its trailing slashes: unlike the XDG and
  // HOME defaults, it gets no company and product folders appended.
  EXPECT_EQ(Platform::persistentDataPath(), tmp.path() + "/a/b/c");
  EXPECT_TRUE(fs::is_directory(tmp.path() + "/a/b/c"));
  Platform::SetDataDir("");
}

TEST(Identity, NamesAndVersion) {
  EXPECT_EQ(Platform::companyName(), "Brindlewood");
  EXPECT_EQ(Platform::productName(), "Brindlewood2");
  EXPECT_FALSE(Platform::version().empty());
  EXPECT_NE(Platform::version(), "0.0.0");
}

TEST(Language, FromLocaleNames) {
  // Matching ignores case ("JA_jp") and whatever follows the language code, and the plain C and
  // POSIX locales count as English. The lone "j" shows that the start of a code is not enough.
  struct Case {
    const char* locale;
    Language lang;
  } cases[] = {{"ja_JP.UTF-8", Language::Japanese}, {"ja", Language::Japanese}, {"JA_jp", Language::Japanese},
               {"en_US.UTF-8", Language::English},  {"en", Language::English},  {"C", Language::English},
               {"C.UTF-8", Language::English},      {"POSIX", Language::English}, {"fr_FR.UTF-8", Language::Other},
               {"j", Language::Other}};
  for (auto& c : cases) EXPECT_EQ(Platform::LanguageFromLocale(c.locale), c.lang) << c.locale;
}

TEST(Language, EnvironmentOrderAndOverride) {
  ScopedEnv all("LC_ALL", nullptr), msg("LC_MESSAGES", nullptr), lang("LANG", "en_GB.UTF-8"),
      language("LANGUAGE", "ja:en");
  // An override left in place would hide the environment variables this test is about.
  Platform::OverrideLanguage(std::nullopt);
  EXPECT_EQ(Platform::systemLanguage(), Language::English);  // LANG comes before LANGUAGE
  {
    ScopedEnv m("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(Platform::systemLanguage(), Language::Japanese);
    // LC_ALL outranks LC_MESSAGES, and a language that is neither Japanese nor English ends the
    // search as Other instead of falling through to the Japanese below it. Both variables go back
    // to their outer values at the closing brace.
    ScopedEnv a("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(Platform::systemLanguage(), Language::Other);
  }
  {
    ScopedEnv l("LANG", "");
    EXPECT_EQ(Platform::systemLanguage(), Language::Japanese);  // first entry of LANGUAGE
  }
  Platform::OverrideLanguage(Language::Japanese);
  EXPECT_EQ(Platform::systemLanguage(), Language::Japanese);
  // Without the override the environment decides again, and LANG is back to en_GB because the
  // inner scope has ended.
  Platform::OverrideLanguage(std::nullopt);
  EXPECT_EQ(Platform::systemLanguage(), Language::English);
}

TEST(DateTimeParse, AcceptsTheThreeForms) {
  DateTime d;
  ASSERT_TRUE(Platform::ParseDateTime("2024-02-29T23:59", d));
  EXPECT_EQ(d, (DateTime{2024, 2, 29, 23, 59, 0}));
  ASSERT_TRUE(Platform::ParseDateTime("2023-04-01", d));
  // Parts the text leaves out come back as zero, so a bare date means midnight.
  EXPECT_EQ(d, (DateTime{2023, 4, 1, 0, 0, 0}));
  ASSERT_TRUE(Platform::ParseDateTime("2023-12-31 08:05:09", d));
  EXPECT_EQ(d, (DateTime{2023, 12, 31, 8, 5, 9}));
}

TEST(DateTimeParse, RejectsMalformedAndOutOfRange) {
  // Several entries would slip past a lenient number parser: "+023" has a sign in a four-character
  // year, and the full-width digits are several bytes each in UTF-8. 1900 divides by 100 but not
  // by 400, so it has no 29 February.
  const char* bad[] = {"",
                       "2023",
                       "2023-1-01T00:00",
                       "2023-13-01T00:00",
                       "2023-00-10T00:00",
                       "2023-02-29T00:00",  // not a leap year
                       "1900-02-29T00:00",
                       "2023-04-31T00:00",
                       "2023-04-01T24:00",
                       "2023-04-01T23:60",
                       "2023-04-01T23:59:60",
                       "2023-04-01X12:00",
                       "2023-04-01T12:00Z",
                       "+023-04-01T12:00",
                       "0000-01-01T00:00",
                       "２０２３-04-01T12:00",
                       "2023-04-01T12:0a"};
  for (const char* text : bad) {
    // Distinct values in every field reveal a partial write: "2023-04-01T24:00" is only wrong at
    // the hour, after a good year, month and day.
    DateTime d{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(Platform::ParseDateTime(text, d)) << text;
    EXPECT_EQ(d, (DateTime{1, 2, 3, 4, 5, 6})) << "unchanged on failure: " << text;
  }
  DateTime d;
  EXPECT_TRUE(Platform::ParseDateTime("2000-02-29T12:00", d));  // divisible by 400
}

TEST(DateTimeArithmetic, CrossesDaysMonthsAndYears) {
  EXPECT_EQ(Platform::AddSeconds({2023, 12, 31, 23, 59, 30}, 45), (DateTime{2024, 1, 1, 0, 0, 15}));
  EXPECT_EQ(Platform::AddSeconds({2024, 2, 28, 12, 0, 0}, 86400), (DateTime{2024, 2, 29, 12, 0, 0}));
  EXPECT_EQ(Platform::AddSeconds({2024, 3, 1, 0, 0, 0}, -1), (DateTime{2024, 2, 29, 23, 59, 59}));
  // One day back from the epoch is 1969-12-31 00:00:00, and one second more lands on the 30th.
  // Before 1970 the division into days must round down, not toward zero.
  EXPECT_EQ(Platform::AddSeconds({1970, 1, 1, 0, 0, 0}, -86401), (DateTime{1969, 12, 30, 23, 59, 59}));
}

TEST(DateTimeNow, OverrideAdvancesWithGameTime) {
  Runtime rt;
  Platform::OverrideNow(DateTime{2024, 4, 1, 7, 59, 0});
  EXPECT_EQ(Platform::Now(), (DateTime{2024, 4, 1, 7, 59, 0}));
  // 5400 frames at 60 a second are 90 s, which takes 07:59:00 to 08:00:30.
  rt.StepFrames(60 * 90);  // 90 s of game time
  EXPECT_EQ(Platform::Now(), (DateTime{2024, 4, 1, 8, 0, 30}));
  Platform::OverrideNow(std::nullopt);
  DateTime real = Platform::Now();
  EXPECT_TRUE(Platform::IsValid(real));
  EXPECT_GE(real.year, 2024);
}

TEST(AppEvents, ListenersRunInOrderAndMayRemoveThemselves) {
  std::vector<std::string> log;
  // The ids are declared first and captured by reference, so that b's listener can remove c, whose
  // id is assigned only after b is registered.
  int a = 0, b = 0, c = 0;
  a = Platform::AddPauseListener([&](bool p) { log.push_back(std::string("a") + (p ? "1" : "0")); });
  b = Platform::AddPauseListener([&](bool p) {
    log.push_back("b");
    Platform::RemovePauseListener(b);  // itself
    Platform::RemovePauseListener(c);  // one not yet called this round
  });
  c = Platform::AddPauseListener([&](bool) { log.push_back("c"); });
  // The first round calls a, then b, which takes out both itself and c before c's turn; the second
  // round finds only a.
  Platform::NotifyPause(true);
  Platform::NotifyPause(false);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b", "a0"}));
  // The listener refers to this test's local log, so it must not stay registered once the test
  // returns.
  Platform::RemovePauseListener(a);

  int quits = 0;
  int q = Platform::AddQuitListener([&] { ++quits; });
  Platform::NotifyQuit();
  Platform::RemoveQuitListener(q);
  Platform::NotifyQuit();
  EXPECT_EQ(quits, 1);
}

// --- file writes ---------------------------------------------------------------

class AtomicWrite : public ::testing::Test {
 protected:
  // The hook outlives a single test, and TearDown runs even when an ASSERT has ended the test
  // early.
  void TearDown() override { files::SetWriteFaultHookForTests({}); }
  TempDir tmp;
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
  std::string p = tmp / "f.json";
  files::WriteFileAtomic(p, "old");
  files::WriteFileAtomic(p, "new text");
  EXPECT_EQ(ReadAll(p), "new text");
  EXPECT_FALSE(fs::exists(p + ".tmp"));
}

TEST_F(AtomicWrite, FailedWriteKeepsTheOldFile) {
  std::string p = tmp / "f.json";
  files::WriteFileAtomic(p, "the old content");
  std::string big(3 << 20, 'x');  // several chunks
  // The hook gets the bytes written so far and returns false to make the write fail: here from 1
  // MiB on, with most of the 3 MiB still to come.
  files::SetWriteFaultHookForTests([](size_t written) { return written < (1u << 20); });
  EXPECT_THROW(files::WriteFileAtomic(p, big), std::system_error);
  EXPECT_EQ(ReadAll(p), "the old content");
  EXPECT_FALSE(fs::exists(p + ".tmp"));
}

TEST_F(AtomicWrite, ProcessDyingHalfWayKeepsTheOldFile) {
  std::string p = tmp / "f.json";
  files::WriteFileAtomic(p, "the old content");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook is set in the child only, so the parent's writes are unaffected. Leaving through
    // _exit skips destructors, so the child's copy of the fixture does not clean up tmp while the
    // parent still needs it.
    files::SetWriteFaultHookForTests([](size_t written) {
      if (written >= (1u << 20)) ::_exit(0);  // dies in the middle of the write
      return true;
    });
    files::WriteFileAtomic(p, std::string(3 << 20, 'y'));
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 0 is the hook's exit code; 1 would mean that the write ran to its end and the death half way
  // was never tested.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(p), "the old content");
}

TEST_F(AtomicWrite, MissingFolderThrowsNamingTheFile) {
  std::string p = tmp / "no/such/folder/f.json";
  // A try block instead of EXPECT_THROW, because the message is checked too.
  try {
    files::WriteFileAtomic(p, "x");
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("f.json"), std::string::npos);
  }
}

TEST_F(AtomicWrite, KeepAsidePicksAFreeName) {
  std::string p = tmp / "f.json";
  files::WriteFileAtomic(p, "one");
  std::string first = files::KeepAside(p);
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(fs::exists(p));
  EXPECT_NE(first.find("f.json.broken-"), std::string::npos);
  files::WriteFileAtomic(p, "two");
  // The first file kept aside still exists, so reusing its name would lose "one".
  std::string second = files::KeepAside(p);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadAll(first), "one");
  EXPECT_EQ(ReadAll(second), "two");
  // With nothing to keep, the answer is an empty name, not an exception.
  EXPECT_TRUE(files::KeepAside(tmp / "absent").empty());
}

}  // namespace
