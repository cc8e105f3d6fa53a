// A timeline of input by frame, for headless runs and tests (`--input FILE`).
//
//   # comment                     blank lines and comments are skipped
//   10 press A                    hold a button (A B X Y L1 L2 R1 R2 Back) ...
//   12 release A                  ... and let it go
//   20 hold R1 30                 held from frame 20, released at frame 50
//   40 tap B                      pressed and released within frame 40
//   30 axis Horizontal 0.5        an axis keeps its scripted value until set again
//   15 press key:left shift       a keyboard key by name (also with release, tap, hold)
//   16 tap mouse:right            a mouse button (left, right, middle)
//   50 touch 0 began 100 200      touch finger 0: began, moved, stationary, ended, canceled
//   60 mouse 640 360              move the mouse
//   61 click 640 360              left click (press and release) at a screen point
//   70 text こんにちは             type committed text into the focused field
//   71 scroll 0 -1                mouse wheel notches
//
// Positions are screen pixels from the bottom-left corner. Lines run in file
// order within a frame. Frame numbers are those of Input::frame().
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace bw {

class ScriptedInput {
 public:
  struct Action {
    enum Kind { Press, Release, Tap, Axis, Touch, Mouse, Click, Text, Scroll };
    uint64_t frame = 0;
    Kind kind = Press;
    std::string control;  // button name, "key:NAME", "mouse:NAME", or axis name
    float value = 0;
    int finger = 0;
    int phase = 0;  // TouchPhase
    Vec2 position{0.0f};
    int line = 0;
  };

  // Parses a whole file; false with "FILE:LINE: message" in `error` on the first bad line.
  bool Load(const std::string& path, std::string& error);
  bool Parse(std::string_view text, std::string& error, std::string_view sourceName = "input");

  // Applies the actions of `frame` (Input::BeginFrame calls this).
  void Apply(uint64_t frame);
  const std::vector<Action>& actions() const { return actions_; }
  uint64_t lastFrame() const;

 private:
  std::vector<Action> actions_;  // sorted by frame, file order within a frame
  size_t next_ = 0;
};

}  // namespace bw
