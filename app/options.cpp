/*
 * Turns the command line into an Options record and holds the help text. ParseOptions walks the
 * arguments once, left to right, splits "--name=value" forms and uses two lambdas to settle
 * whether a flag takes a value. The first problem ends the walk and comes back as a ParseResult
 * with a message. When a flag is repeated, the later value replaces the earlier one. Rules between
 * options are checked after the walk, so the order of the flags does not matter to them.
 */
#include "app/options.h"

#include <charconv>

namespace bw {

// This list is separate from the chain of comparisons in ParseOptions, so a new flag has to be
// added in both places. The text ends with its own newline, which is why main can print it with
// fputs.
std::string UsageText() {
  return R"(Usage: brindlewood2 [options]

  --headless            run without a window or sound device, on the fixed 60 Hz step
  --realtime            pace a headless run at 60 frames per real second (to watch it)
  --frames N            quit after N frames of game time (60 frames = 1 second)
  --data-dir DIR        keep the save file and preferences in DIR
  --seed N              seed the random generator (same seed and input, same game)
  --lang ja|en          choose the language of the texts (default: the system language)
  --date YYYY-MM-DDTHH:MM  start the game's calendar at this local date and time
  --scene NAME          start in this scene instead of the title ("GameScene" is the campus)
  --dump-state FILE     on quit, write the game's records and world state as JSON to FILE
  --input FILE          play a scripted input timeline (headless tests and demos)
  --screenshot FILE     on quit, save the last frame as a PNG (needs a window)
  --screenshot-every N  with --screenshot, also save a frame every N frames, named after the
                        game clock (FILE "day.png" gives "day_0730.png", "day_0800.png" ...)
  --draw-shots-only     with --screenshot-every, draw only the frames that are saved (the game
                        still steps every frame; for long time-lapses)
  --follow PID          once the population is in, the camera follows the character with this pid
  --check-invariants    check the characters after every frame (positions, needs, targets,
                        seats and toilets, walks without progress); the first broken rule ends
                        the run with a message and exit status 3
  --version             print the version and exit
  --help                print this help and exit
)";
}

namespace {
// Accepts plain decimal digits. from_chars stops at the first character it cannot use, so the end
// pointer is compared too: "60fps" would give 60 but leaves "fps" over and is refused. A number
// above 18446744073709551615 fails through r.ec.
bool ParseU64(const std::string& s, uint64_t& v) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args, Options& o) {
  auto fail = [](std::string msg) { return ParseResult{false, std::move(msg)}; };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool hasInline = false;
    // The cut is at the first '=', so "--data-dir=a=b" keeps "a=b" as its value. Single-dash
    // arguments are not split: "-h=1" ends up as an unknown option.
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasInline = true;
    }
    // Without an inline value this moves i onto the next argument, so it must be called once per
    // flag; the loop then steps past the value. A next argument starting with "--" counts as
    // another flag, but such a value can still be given inline, as in "--input=--x".
    auto needValue = [&](const char* what) -> std::optional<ParseResult> {
      if (hasInline) return std::nullopt;
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
        return fail("option " + a + " needs a value (" + what + ")");
      value = args[++i];
      return std::nullopt;
    };
    auto noValue = [&]() -> std::optional<ParseResult> {
      if (hasInline) return fail("option " + a + " takes no value");
      return std::nullopt;
    };
    if (a == "--headless") {
      if (auto e = noValue()) return *e;
      o.headless = true;
    } else if (a == "--realtime") {
      if (auto e = noValue()) return *e;
      o.realtime = true;
    } else if (a == "--draw-shots-only") {
      if (auto e = noValue()) return *e;
      o.drawShotsOnly = true;
    } else if (a == "--follow") {
      if (auto e = needValue("a pid")) return *e;
      uint64_t n;
      if (!ParseU64(value, n)) return fail("option --follow needs a character's pid, not \"" + value + "\"");
      o.follow = n;
    } else if (a == "--check-invariants") {
      if (auto e = noValue()) return *e;
      o.checkInvariants = true;
    } else if (a == "--help" || a == "-h") {
      if (auto e = noValue()) return *e;
      o.help = true;
    } else if (a == "--version") {
      if (auto e = noValue()) return *e;
      o.version = true;
    } else if (a == "--frames") {
      if (auto e = needValue("a number of frames")) return *e;
      uint64_t n;
      if (!ParseU64(value, n)) return fail("option --frames needs a whole number of frames, not \"" + value + "\"");
      // 0 is accepted: the session then loads its scene and quits without a step.
      o.frames = n;
    } else if (a == "--screenshot-every") {
      if (auto e = needValue("a number of frames")) return *e;
      uint64_t n;
      // 0 is refused because the session computes frame % N with it.
      if (!ParseU64(value, n) || n == 0)
        return fail("option --screenshot-every needs a whole number of frames above 0, not \"" + value + "\"");
      o.screenshotEvery = n;
    } else if (a == "--seed") {
      if (auto e = needValue("a number")) return *e;
      uint64_t n;
      if (!ParseU64(value, n)) return fail("option --seed needs a whole number, not \"" + value + "\"");
      o.seed = n;
    } else if (a == "--data-dir") {
      if (auto e = needValue("a folder")) return *e;
      // "--data-dir=" passes needValue with an empty string, which RunSession would read as the
      // option not being given.
      if (value.empty()) return fail("option --data-dir needs a folder");
      o.dataDir = value;
    } else if (a == "--lang") {
      if (auto e = needValue("ja or en")) return *e;
      if (value != "ja" && value != "en") return fail("option --lang takes ja or en, not \"" + value + "\"");
      o.lang = value;
    } else if (a == "--date") {
      if (auto e = needValue("YYYY-MM-DDTHH:MM")) return *e;
      o.date = value;  // checked by the platform's date parser
    } else if (a == "--scene") {
      if (auto e = needValue("a scene name")) return *e;
      if (value.empty()) return fail("option --scene needs a scene name");
      o.scene = value;
    } else if (a == "--dump-state") {
      if (auto e = needValue("a file")) return *e;
      o.dumpState = value;
    } else if (a == "--input") {
      if (auto e = needValue("a file")) return *e;
      o.input = value;
    } else if (a == "--screenshot") {
      if (auto e = needValue("a file")) return *e;
      o.screenshot = value;
    } else {
      // Quotes the argument as typed, including a "=value" part that has been cut from a.
      return fail("unknown option " + args[i] + " (see --help)");
    }
  }
  if (o.screenshotEvery && o.screenshot.empty()) return fail("option --screenshot-every needs --screenshot FILE");
  if (o.drawShotsOnly && !o.screenshotEvery) return fail("option --draw-shots-only needs --screenshot-every N");
  return {};
}

}  // namespace bw
