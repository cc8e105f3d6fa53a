// The executable end to end: a fresh data folder, the save file and preferences, the launch counter, exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Starts the built game through the shell and judges it by its exit status, the files it leaves in
// its data folder and its captured output. Tests that need a folder take a path from FreshDir,
// pass it as --data-dir and remove it at the end. RunGame throws the output away, so the test that
// reads it builds its own command line.
int RunGame(const std::string& args) {
  std::string cmd = std::string(BW_GAME_EXE) + " " + args + " >/dev/null 2>&1";
  int s = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code itself, so it has to be unpacked. A shell
  // ended by a signal gives -1, which matches no expected code.
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
// The process id keeps test processes running side by side apart, and the tag separates tests
// within one process. The folder is removed but not created, so a test can check that the game
// makes it.
fs::path FreshDir(const char* tag) {
  fs::path d = fs::temp_directory_path() / (std::string("bw_run_") + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  return d;
}
}  // namespace

TEST(Executable, FreshFolderGetsSaveAndPreferencesAndCountsLaunches) {
  fs::path dir = FreshDir("fresh");
  ASSERT_EQ(RunGame("--headless --frames 60 --data-dir " + dir.string()), 0);
  EXPECT_TRUE(fs::exists(dir / "Brindlewood.Brindlewood2.savedata.json"));
  std::string prefs = Slurp(dir / "prefs.json");
  EXPECT_NE(prefs.find("\"LaunchApp\":1"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("\"InitSave\":145"), std::string::npos) << prefs;
  // The second launch uses the same folder, so the counter must be read back from disk to reach 2.
  ASSERT_EQ(RunGame("--headless --frames 1 --data-dir " + dir.string()), 0);
  prefs = Slurp(dir / "prefs.json");
  EXPECT_NE(prefs.find("\"LaunchApp\":2"), std::string::npos) << prefs;
  fs::remove_all(dir);
}

TEST(Executable, DumpStateHoldsRecordsAndWorld) {
  fs::path dir = FreshDir("dump");
  fs::path dump = dir / "state.json";
  fs::create_directories(dir);
  ASSERT_EQ(RunGame("--headless --frames 10 --seed 3 --scene GameScene --data-dir " + dir.string() + " --dump-state " +
                dump.string()),
            0);
  std::string s = Slurp(dump);
  EXPECT_NE(s.find("\"SetupData\""), std::string::npos);
  EXPECT_NE(s.find("\"GameManager\""), std::string::npos);
  EXPECT_NE(s.find("\"LaunchApp\":1"), std::string::npos);
  fs::remove_all(dir);
}

TEST(Executable, BadInputExitsWithStatusTwo) {
  EXPECT_EQ(RunGame("--no-such-flag"), 2);
  EXPECT_EQ(RunGame("--headless --frames ten"), 2);
  EXPECT_EQ(RunGame("--headless --scene NoSuchScene --frames 1"), 2);
  // The date is well formed, but February has no 30th day.
  EXPECT_EQ(RunGame("--headless --date 2026-02-30T10:00 --frames 1"), 2);
  EXPECT_EQ(RunGame("--help"), 0);
}

// The population's rules checked after every frame: a quiet run passes and says what it checked.
TEST(Executable, CheckedRunOfTheCampusPasses) {
  fs::path dir = FreshDir("checked");
  // The shell opens out.txt before the game starts, so the folder must exist by then.
  fs::create_directories(dir);
  const fs::path out = dir / "out.txt";
  const std::string cmd = std::string(BW_GAME_EXE) + " --headless --frames 900 --seed 5 --scene GameScene --date 2026-04-08T12:35 " +
                          "--check-invariants --data-dir " + dir.string() + " >" + out.string() + " 2>&1";
  const int s = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 0) << Slurp(out);
  EXPECT_NE(Slurp(out).find("[Invariants] 900 frames checked"), std::string::npos) << Slurp(out);
  fs::remove_all(dir);
}
