// Command-line options of brindlewood2.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw {

struct Options {
  bool headless = false;
  bool realtime = false;            // --realtime: pace a headless run at 60 frames per real second
  std::optional<uint64_t> frames;   // --frames N: quit after N frames
  std::string dataDir;              // --data-dir DIR
  std::optional<uint64_t> seed;     // --seed N
  std::string lang;                 // --lang ja|en
  std::string date;                 // --date YYYY-MM-DDTHH:MM
  std::string scene;                // --scene NAME
  std::string dumpState;            // --dump-state FILE
  std::string input;                // --input FILE (scripted input timeline)
  std::string screenshot;           // --screenshot FILE (after the last frame)
  std::optional<uint64_t> screenshotEvery;  // --screenshot-every N: also one every N frames
  std::optional<uint64_t> follow;   // --follow PID: the camera follows that character
  bool drawShotsOnly = false;       // --draw-shots-only: with --screenshot-every, draw only the shots
  bool checkInvariants = false;     // --check-invariants: stop with an error at a broken rule
  bool help = false;
  bool version = false;
};

struct ParseResult {
  bool ok = true;
  std::string error;  // names the flag
};

ParseResult ParseOptions(const std::vector<std::string>& args, Options& out);
std::string UsageText();

}  // namespace bw
