// Animation data: clips (keyframed bone rotations, hips offset, root motion, events)
// and state graphs (parameters, states, transitions), both authored as JSON files
// under content/anim/ and loaded with errors that name the file and the field.
//
// Clip file (content/anim/clips/<name>.json):
//   { "name": "walk", "length": 1.0, "loop": true, "interp": "smooth" | "linear",
//     "tracks": { "LeftUpperLeg": [ {"t": 0, "rot": [x, y, z]}, ... ], ... },   // Euler degrees, relative to rest
//     "hips":   [ {"t": 0, "pos": [x, y, z]} ],          // hips offset from rest, metres for a 1.6 m body
//     "rootMotion": [ {"t": 0, "pos": [x, y, z], "yaw": 0} ],  // displacement since the clip start
//     "events": [ {"t": 0.9, "name": "EndEat", "atEnd": true, "arg": 1} ] }
// The last event of a non-looping clip counts as its end event as well.
//
// State graph file (content/anim/graphs/<name>.json):
//   { "name": "character",
//     "parameters": [ {"name": "IsSit", "type": "bool" | "float" | "int" | "trigger", "default": 0} ],
//     "clips": [ {inline clip}, ... ],                       // optional, besides clips/<name>.json
//     "states": [ {"name": "Sit", "clip": "sit", "speed": 1, "loop": true, "speedParam": "p",
//                  "blend": {"param": "InputVertical", "motions": [ {"clip": "idle", "threshold": 0} ]} } ],
//     "defaultState": "Locomotion",
//     "transitions": [ {"from": "A", "to": "B", "conditions": [ {"param": "IsSit", "mode": "true"} ],
//                       "exitTime": 0.9, "duration": 0.25, "offset": 0} ],
//     "anyState": [ {"to": "B", "conditions": [...], "duration": 0.1, "canTransitionToSelf": false} ] }
// Condition modes: "true", "false" (bools), "greater", "less" (floats, ints), "equals", "notEqual"
// (ints), "trigger" (triggers). A transition without "exitTime" has none.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/human_rig.h"
#include "engine/core/math.h"
#include "engine/core/message.h"

namespace bw {

struct RotationKey {
  float t = 0;
  Quat rot{1, 0, 0, 0};
};
struct PositionKey {
  float t = 0;
  Vec3 pos{0.0f};
};
struct RootMotionKey {
  float t = 0;
  Vec3 pos{0.0f};
  float yaw = 0;  // degrees about +Y
};
struct AnimEvent {
  float t = 0;
  std::string name;
  MessageArg arg;
  bool atEnd = false;  // still delivered when the clip is cut short
};
struct BoneTrack {
  HumanBone bone = HumanBone::Hips;
  std::vector<RotationKey> keys;
};

struct AnimClip {
  std::string name;
  float length = 1;
  bool loop = false;
  bool smooth = true;  // ease between keys instead of straight interpolation
  std::vector<BoneTrack> tracks;
  std::vector<PositionKey> hips;
  std::vector<RootMotionKey> rootMotion;
  std::vector<AnimEvent> events;  // sorted by time

  // Rotation of a track at clip time t (seconds, clamped to the clip).
  Quat SampleTrack(const BoneTrack& track, float t) const;
  Vec3 SampleHips(float t) const;
  // Root displacement and yaw since the clip start at time t.
  void SampleRoot(float t, Vec3& pos, float& yaw) const;
  bool hasRootMotion() const { return rootMotion.size() >= 2; }
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  float defaultValue = 0;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual, Trigger };
struct TransitionCondition {
  int param = -1;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct AnimTransition {
  int from = -1;  // -1: from any state
  int to = -1;
  std::vector<TransitionCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;  // normalized time of the source state
  float duration = 0.25f;  // cross-fade, seconds
  float offset = 0;  // normalized start time in the destination
  bool canTransitionToSelf = false;  // any-state transitions only
};

struct BlendMotion {
  const AnimClip* clip = nullptr;
  float threshold = 0;
};

struct AnimState {
  std::string name;
  const AnimClip* clip = nullptr;  // a single clip, or
  std::vector<BlendMotion> blend;  // a 1D blend by `blendParam`, thresholds ascending
  int blendParam = -1;
  float speed = 1;
  int speedParam = -1;  // float parameter multiplying the speed
  bool loop = false;
  std::vector<int> transitions;  // indices into AnimatorController::transitions, in priority order
  // What can make one of its transitions fire (filled by Index): the parameters its conditions read
  // (bit = index % 64), and whether one waits for an exit time.
  uint64_t watchedParams = 0;
  bool timedTransitions = false;
};

class AnimatorController {
 public:
  std::string name;
  std::string source;  // the file it came from
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  std::vector<int> anyStateTransitions;  // indices into transitions, in priority order
  uint64_t anyStateWatchedParams = 0;    // as AnimState's, for the any-state transitions
  bool anyStateTimed = false;
  int defaultState = 0;
  std::vector<std::shared_ptr<const AnimClip>> clips;  // every clip the states use

  int FindParameter(std::string_view n) const;
  int FindState(std::string_view n) const;
  // Rebuilds the name lookups (after building a graph in code).
  void Index();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, int, Hash, std::equal_to<>> paramIndex_, stateIndex_;
};

// Parse a clip from JSON text. `source` names the file in errors. False with `error` set
// ("<source>: <field>: <problem>") on a fault.
bool ParseAnimClip(std::string_view json, const std::string& source, AnimClip& out, std::string& error);
bool LoadAnimClipFile(const std::string& path, AnimClip& out, std::string& error);

// Finds a clip named by a state graph (not one of its inline clips); null with `error` set when absent.
using ClipResolver =
    std::function<std::shared_ptr<const AnimClip>(const std::string& clipName, std::string& error)>;
bool ParseAnimatorController(std::string_view json, const std::string& source, const ClipResolver& clips,
                             AnimatorController& out, std::string& error);

// The folder of the animation content (content/anim); tests and tools may point it elsewhere.
const std::string& AnimContentDir();
void SetAnimContentDir(std::string dir);

// Loads a state graph by path relative to the content folder ("graphs/character.json") or
// absolute; the clips it names come from "clips/<name>.json" in the content folder. Cached for the process:
// every animator of the same graph shares one copy. Null with `error` set on a fault.
std::shared_ptr<const AnimatorController> LoadAnimatorController(const std::string& path, std::string* error = nullptr);
void ClearAnimCache();

}  // namespace bw
