// Helpers shared by the animation tests.
#pragma once
#include <string>
#include <vector>

#include "engine/anim/anim_data.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace bw::test {

// Records every operation invoked by name on its object, with the frame it arrived in.
class EventLog : public Component {
  BW_COMPONENT(EventLog)
  struct Entry {
    std::string name;
    uint64_t frame;
    MessageArg arg;
  };
  std::vector<Entry> entries;
  bool OnMessage(std::string_view op, const MessageArg& arg) override;
  int Count(std::string_view name) const;
  // Frame of the first delivery of `name`, or 0 when it never came.
  uint64_t FirstFrame(std::string_view name) const;
};

// A graph parsed from JSON text (inline clips only); fails the test on a parse error.
std::shared_ptr<const AnimatorController> Graph(const std::string& json);

}  // namespace bw::test
