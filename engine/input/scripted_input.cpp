/*
 * Turns a text timeline into a list of input actions sorted by frame and plays it into Input. Load
 * reads the file and hands its text to Parse, which checks names and numbers up front, so a bad
 * line stops the load and not the run. Apply then walks the list with a cursor, next_, and calls
 * the injector for each action that has come due. A failed Parse leaves the earlier list and
 * cursor as they were.
 */
#include "engine/input/scripted_input.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/input/input.h"

namespace bw {
namespace {

std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// from_chars reports overflow and takes no leading blank or plus sign. The end pointer test turns
// down trailing characters, so 12x is an error and not 12.
bool ParseU64(const std::string& s, uint64_t& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseInt(const std::string& s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseFloat(const std::string& s, float& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Joins the tokens from up to, but not including, to. Names with blanks need it: key:left and
// shift become key:left shift, with one space between them.
std::string Join(const std::vector<std::string>& t, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += t[i];
  }
  return out;
}

// A control a press/release/tap/hold line may name.
bool ValidControl(const std::string& c, std::string& why) {
  // Keep these prefixes in step with SetControl, which does not check names again. why is written
  // only when the result is false.
  if (c.rfind("key:", 0) == 0) {
    if (Input::KeyFromName(c.substr(4)) > 0) return true;
    why = "unknown key '" + c.substr(4) + "'";
    return false;
  }
  if (c.rfind("mouse:", 0) == 0) {
    std::string b = c.substr(6);
    if (b == "left" || b == "right" || b == "middle") return true;
    why = "unknown mouse button '" + b + "' (left, right, middle)";
    return false;
  }
  if (Input::IsButtonName(c)) return true;
  why = "unknown button '" + c + "' (A B X Y L1 L2 R1 R2 Back, key:NAME, mouse:NAME)";
  return false;
}

void SetControl(const std::string& c, bool held) {
  if (c.rfind("key:", 0) == 0) {
    Input::InjectKeyByName(c.substr(4), held);
  } else if (c.rfind("mouse:", 0) == 0) {
    std::string b = c.substr(6);
    // ValidControl has let through only left, right and middle, so a name that is neither of the
    // first two is middle.
    int m = b == "left" ? Input::kLeft : b == "right" ? Input::kRight : Input::kMiddle;
    Input::InjectMouseButton(m, held, Input::mousePosition());
  } else {
    Input::InjectButton(c, held);
  }
}

}  // namespace

bool ScriptedInput::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the input script";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), error, path);
}

bool ScriptedInput::Parse(std::string_view text, std::string& error, std::string_view sourceName) {
  std::vector<Action> parsed;
  int lineNo = 0;
  size_t pos = 0;
  auto fail = [&](const std::string& msg) {
    error = std::string(sourceName) + ":" + std::to_string(lineNo) + ": " + msg;
    return false;
  };
  // With <= a last line without a newline is still read, and size + 1 ends the loop. Empty text
  // gives one blank line, so it parses to an empty list.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (size_t hash = line.find('#'); hash != std::string_view::npos) {
      // A '#' starts a comment, except inside typed text.
      auto t0 = Tokens(line.substr(0, hash));
      // Judged by the tokens before the first #: 70 text a # b has text in second place and stays
      // whole, while 10 press A # b is cut to 10 press A.
      if (!(t0.size() >= 2 && t0[1] == "text")) line = line.substr(0, hash);
    }
    auto t = Tokens(line);
    if (t.empty()) continue;
    Action a;
    a.line = lineNo;
    if (!ParseU64(t[0], a.frame)) return fail("expected a frame number, got '" + t[0] + "'");
    if (t.size() < 2) return fail("missing command after the frame number");
    const std::string& cmd = t[1];
    std::string why;
    if (cmd == "press" || cmd == "release" || cmd == "tap") {
      if (t.size() < 3) return fail(cmd + " needs a control name");
      a.kind = cmd == "press" ? Action::Press : cmd == "release" ? Action::Release : Action::Tap;
      a.control = Join(t, 2, t.size());
      if (!ValidControl(a.control, why)) return fail(why);
      if (a.kind == Action::Tap) {
        // A tap is stored as two actions on the same frame; the stable sort below keeps the press
        // ahead of the release.
        a.kind = Action::Press;
        parsed.push_back(a);
        a.kind = Action::Release;
      }
      parsed.push_back(a);
    } else if (cmd == "hold") {
      int frames = 0;
      if (t.size() < 4 || !ParseInt(t.back(), frames) || frames < 1)
        return fail("hold needs a control and a frame count of at least 1 (e.g. 20 hold R1 30)");
      a.kind = Action::Press;
      // Everything between the command and the count is the name: 15 hold key:left shift 30
      // presses key:left shift at frame 15 and releases it at 45.
      a.control = Join(t, 2, t.size() - 1);
      if (!ValidControl(a.control, why)) return fail(why);
      parsed.push_back(a);
      a.kind = Action::Release;
      a.frame += static_cast<uint64_t>(frames);
      parsed.push_back(a);
    } else if (cmd == "axis") {
      if (t.size() < 4 || !ParseFloat(t.back(), a.value)) return fail("axis needs a name and a value (e.g. 30 axis Horizontal 0.5)");
      a.kind = Action::Axis;
      a.control = Join(t, 2, t.size() - 1);
      if (!Input::IsAxisName(a.control)) return fail("unknown axis '" + a.control + "'");
      parsed.push_back(a);
    } else if (cmd == "touch") {
      if (t.size() != 6) return fail("touch needs finger, phase, x and y (e.g. 50 touch 0 began 100 200)");
      if (!ParseInt(t[2], a.finger) || a.finger < 0) return fail("bad finger id '" + t[2] + "'");
      // The index found here is cast to TouchPhase in Apply, so this order must match that enum. A
      // phase left at -1 means an unknown word.
      static const char* const phases[] = {"began", "moved", "stationary", "ended", "canceled"};
      a.phase = -1;
      for (int i = 0; i < 5; ++i)
        if (t[3] == phases[i]) a.phase = i;
      if (a.phase < 0) return fail("unknown touch phase '" + t[3] + "' (began moved stationary ended canceled)");
      if (!ParseFloat(t[4], a.position.x) || !ParseFloat(t[5], a.position.y)) return fail("bad touch position");
      a.kind = Action::Touch;
      parsed.push_back(a);
    } else if (cmd == "mouse" || cmd == "click" || cmd == "scroll") {
      if (t.size() != 4 || !ParseFloat(t[2], a.position.x) || !ParseFloat(t[3], a.position.y))
        return fail(cmd + " needs two numbers (e.g. 60 " + cmd + " 640 360)");
      a.kind = cmd == "mouse" ? Action::Mouse : cmd == "click" ? Action::Click : Action::Scroll;
      parsed.push_back(a);
    } else if (cmd == "text") {
      // The text is the rest of the line after "text " (spaces inside are kept).
      size_t at = line.find("text");
      // The frame token is all digits by now, so the first match is the command itself. Just one
      // blank after it is dropped; further ones belong to the text.
      std::string_view rest = line.substr(at + 4);
      if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      if (rest.empty()) return fail("text needs the text to type");
      a.kind = Action::Text;
      a.control = std::string(rest);
      parsed.push_back(a);
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  // hold appends its release ahead of its turn, so the list needs sorting. Stable keeps file order
  // within a frame: 20 hold R1 30 followed by 50 press R1 releases, then presses at frame 50, and
  // R1 stays held.
  std::stable_sort(parsed.begin(), parsed.end(), [](const Action& x, const Action& y) { return x.frame < y.frame; });
  actions_ = std::move(parsed);
  next_ = 0;
  return true;
}

// The list is sorted, so the last entry has the highest frame, releases made by hold included.
uint64_t ScriptedInput::lastFrame() const { return actions_.empty() ? 0 : actions_.back().frame; }

void ScriptedInput::Apply(uint64_t frame) {
  // With <= the actions of frames the caller skipped still run, late but in order. The cursor only
  // moves forward, so each action runs once until Parse rewinds it.
  while (next_ < actions_.size() && actions_[next_].frame <= frame) {
    const Action& a = actions_[next_++];
    switch (a.kind) {
      case Action::Press: SetControl(a.control, true); break;
      case Action::Release: SetControl(a.control, false); break;
      case Action::Tap: break;  // expanded into press + release when parsed
      case Action::Axis: Input::InjectAxis(a.control, a.value); break;
      case Action::Touch: Input::InjectTouch(a.finger, static_cast<TouchPhase>(a.phase), a.position); break;
      case Action::Mouse: Input::InjectMouseMove(a.position); break;
      case Action::Click:
        Input::InjectMouseButton(Input::kLeft, true, a.position);
        Input::InjectMouseButton(Input::kLeft, false, a.position);
        break;
      case Action::Text: Input::InjectText(a.control); break;
      case Action::Scroll: Input::InjectScroll(a.position); break;
    }
  }
}

}  // namespace bw
