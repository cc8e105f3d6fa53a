/*
 * Turns JSON text into animation clips and state graphs, samples clips at a given time, and keeps
 * loaded files in a process-wide cache. Parsing helpers throw a ParseError carrying the path of
 * the field at fault; the public parse functions catch it, return false with a one-line message,
 * and write their result only on success. A graph is built in a fixed order: parameters, inline
 * clips, states, then transitions, because each step looks up names the earlier ones defined.
 * States point at clips by raw pointer, while the graph's shared pointers keep those clips alive.
 * Sampling relies on the strictly increasing key times that parsing enforces.
 */
#include "engine/anim/anim_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/platform/file_util.h"

namespace bw {

using nlohmann::json;

// --- sampling --------------------------------------------------------------------

namespace {

// The smooth curve 3u^2 - 2u^3 has zero slope at both ends, so motion slows into and out of each
// key. It keeps 0, 0.5 and 1 where they are, while u = 0.25 becomes 0.15625.
float Ease(float u, bool smooth) { return smooth ? u * u * (3 - 2 * u) : u; }

// Index i of the key before t (keys[i].t <= t < keys[i+1].t) and the blend factor.
template <class K>
bool Bracket(const std::vector<K>& keys, float t, size_t& i, float& u) {
  // With no keys, i and u stay unset, so a caller must return its own rest value when this is
  // false.
  if (keys.empty()) return false;
  // Times before the first key hold that key. A u of 0 tells callers to use keys[i] alone, which
  // matters because keys[i + 1] may not exist.
  if (t <= keys.front().t || keys.size() == 1) {
    i = 0;
    u = 0;
    return true;
  }
  if (t >= keys.back().t) {
    i = keys.size() - 1;
    u = 0;
    return true;
  }
  // Finds the first key strictly later than t. The two checks above leave t between the first and
  // last key, so both i and i + 1 are valid. With keys at 0, 0.5 and 1 and t = 0.6, the search
  // lands on index 2, so i = 1 and u = 0.1 / 0.5 = 0.2.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const K& k) { return v < k.t; });
  i = static_cast<size_t>(it - keys.begin()) - 1;
  float span = keys[i + 1].t - keys[i].t;
  u = span > 0 ? (t - keys[i].t) / span : 0;
  return true;
}

}  // namespace

// A track without keys gives the identity rotation, that is, no change from the rest pose.
Quat AnimClip::SampleTrack(const BoneTrack& track, float t) const {
  size_t i;
  float u;
  if (!Bracket(track.keys, t, i, u)) return Quat(1, 0, 0, 0);
  // Returning early here is what keeps the next line from reading past the last key, since Bracket
  // reports u = 0 for it.
  if (u <= 0) return track.keys[i].rot;
  return glm::slerp(track.keys[i].rot, track.keys[i + 1].rot, Ease(u, smooth));
}

Vec3 AnimClip::SampleHips(float t) const {
  size_t i;
  float u;
  if (!Bracket(hips, t, i, u)) return Vec3(0);
  if (u <= 0) return hips[i].pos;
  return glm::mix(hips[i].pos, hips[i + 1].pos, Ease(u, smooth));
}

// Both outputs are always written: they are zeroed first, so a clip without root motion reports no
// displacement and no turn.
void AnimClip::SampleRoot(float t, Vec3& pos, float& yaw) const {
  size_t i;
  float u;
  pos = Vec3(0);
  yaw = 0;
  if (!Bracket(rootMotion, t, i, u)) return;
  if (u <= 0) {
    pos = rootMotion[i].pos;
    yaw = rootMotion[i].yaw;
    return;
  }
  // Root motion is a path: interpolate straight so that speed stays even.
  pos = glm::mix(rootMotion[i].pos, rootMotion[i + 1].pos, u);
  // Yaw is blended as a plain number and not wrapped at 360. Keys of 0 and 360 make a full turn,
  // and 350 to 10 turns back through 340 degrees; to go on forwards, the second key has to be
  // written as 370.
  yaw = rootMotion[i].yaw + (rootMotion[i + 1].yaw - rootMotion[i].yaw) * u;
}

// Reads the lookup built by Index, so a parameter added or renamed afterwards is not found under
// its new name until Index runs again. Returns -1 for an unknown name.
int AnimatorController::FindParameter(std::string_view n) const {
  auto it = paramIndex_.find(n);
  return it == paramIndex_.end() ? -1 : it->second;
}

int AnimatorController::FindState(std::string_view n) const {
  auto it = stateIndex_.find(n);
  return it == stateIndex_.end() ? -1 : it->second;
}

// Derives all lookup data from parameters, states and transitions, clearing the old data first so
// that it can be run repeatedly. If a name occurs twice, emplace keeps the first index. Must be
// called again after any change to those arrays, as the stored values are positions in them.
void AnimatorController::Index() {
  paramIndex_.clear();
  stateIndex_.clear();
  for (size_t i = 0; i < parameters.size(); ++i) paramIndex_.emplace(parameters[i].name, static_cast<int>(i));
  for (size_t i = 0; i < states.size(); ++i) stateIndex_.emplace(states[i].name, static_cast<int>(i));
  for (auto& s : states) {
    s.transitions.clear();
    s.watchedParams = 0;
    s.timedTransitions = false;
  }
  // Folds one transition into a summary of what could make it fire. Parameter indices wrap at 64,
  // so parameters 1 and 65 share bit 1: a set bit means that one of them may matter, while a clear
  // bit rules out both.
  auto watch = [](const AnimTransition& t, uint64_t& mask, bool& timed) {
    timed |= t.hasExitTime;
    for (const TransitionCondition& c : t.conditions) mask |= uint64_t{1} << (static_cast<unsigned>(c.param) & 63u);
  };
  // Walking the array in order gives each state its transitions in the order they were written,
  // which is their priority.
  for (size_t i = 0; i < transitions.size(); ++i) {
    int f = transitions[i].from;
    // Any-state transitions have from = -1 and are skipped here; they are summarised separately
    // below.
    if (f >= 0 && f < static_cast<int>(states.size())) {
      states[f].transitions.push_back(static_cast<int>(i));
      watch(transitions[i], states[f].watchedParams, states[f].timedTransitions);
    }
  }
  anyStateWatchedParams = 0;
  anyStateTimed = false;
  for (int i : anyStateTransitions)
    if (i >= 0 && i < static_cast<int>(transitions.size())) watch(transitions[i], anyStateWatchedParams, anyStateTimed);
}

// --- parsing -----------------------------------------------------------------------

namespace {

// Thrown inside the parser; turned into the error text at the top.
struct ParseError {
  std::string field, problem;
};

// Being [[noreturn]], it lets the helpers use a value straight after their check. ParseError does
// not derive from std::exception, so it needs its own catch clause in every public parse function.
[[noreturn]] void Fail(const std::string& field, const std::string& problem) { throw ParseError{field, problem}; }

// The returned reference points into the parsed document and is valid only as long as that
// document. On a value that is not an object, find gives end() and the error would read "missing",
// so callers check with Obj first.
const json& Need(const json& obj, const char* key, const std::string& path) {
  auto it = obj.find(key);
  if (it == obj.end()) Fail(path.empty() ? key : path + "." + key, "missing");
  return *it;
}

// Sub and At build the field path shown in errors: At("states", 2) gives "states[2]", and Sub of
// that with "clip" gives "states[2].clip". An empty path stands for the document root and adds no
// leading dot.
std::string Sub(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

float Num(const json& v, const std::string& path) {
  if (!v.is_number()) Fail(path, "expected a number");
  double d = v.get<double>();
  if (!std::isfinite(d)) Fail(path, "not a finite number");
  return static_cast<float>(d);
}

// Only an absent key takes the default. A key that is present with a null or a string is still an
// error.
float OptNum(const json& obj, const char* key, const std::string& path, float dflt) {
  auto it = obj.find(key);
  return it == obj.end() ? dflt : Num(*it, Sub(path, key));
}

bool OptBool(const json& obj, const char* key, const std::string& path, bool dflt) {
  auto it = obj.find(key);
  if (it == obj.end()) return dflt;
  if (!it->is_boolean()) Fail(Sub(path, key), "expected true or false");
  return it->get<bool>();
}

// Empty strings are refused too, so names and references read through here have at least one
// character.
std::string Str(const json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "expected a string");
  std::string s = v.get<std::string>();
  if (s.empty()) Fail(path, "empty");
  return s;
}

Vec3 Vec(const json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 3) Fail(path, "expected an array of 3 numbers");
  return {Num(v[0], At(path, 0)), Num(v[1], At(path, 1)), Num(v[2], At(path, 2))};
}

const json& Obj(const json& v, const std::string& path) {
  if (!v.is_object()) Fail(path, "expected an object");
  return v;
}
const json& Arr(const json& v, const std::string& path) {
  if (!v.is_array()) Fail(path, "expected an array");
  return v;
}

// Establishes the order that Bracket's binary search depends on. Equal times are refused as well,
// so no two neighbouring keys have a zero span. The small tolerance admits a last key that
// rounding puts just past the end: for a length of 1, 1.00005 passes and 1.001 fails.
template <class K>
void CheckOrder(const std::vector<K>& keys, float length, const std::string& path) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].t < 0 || keys[i].t > length + 1e-4f) Fail(At(path, i) + ".t", "outside the clip (0 to length)");
    if (i > 0 && keys[i].t <= keys[i - 1].t) Fail(At(path, i) + ".t", "keys must be in increasing time");
  }
}

// Fills c from a whole clip file (empty path) or from an inline clip of a graph (a path such as
// "clips[0]"). It throws at the first fault and leaves c half filled, so callers pass an object
// they can discard.
void ParseClipObject(const json& j, const std::string& path, AnimClip& c) {
  Obj(j, path.empty() ? "(document)" : path);
  c = AnimClip{};
  c.name = Str(Need(j, "name", path), Sub(path, "name"));
  // Length is read before the keys and events because their times are checked against it.
  c.length = Num(Need(j, "length", path), Sub(path, "length"));
  if (c.length <= 0) Fail(Sub(path, "length"), "must be above 0");
  c.loop = OptBool(j, "loop", path, false);
  if (auto it = j.find("interp"); it != j.end()) {
    std::string m = Str(*it, Sub(path, "interp"));
    if (m == "smooth")
      c.smooth = true;
    else if (m == "linear")
      c.smooth = false;
    else
      Fail(Sub(path, "interp"), "expected \"smooth\" or \"linear\"");
  }
  if (auto it = j.find("tracks"); it != j.end()) {
    std::string tp = Sub(path, "tracks");
    Obj(*it, tp);
    for (auto& [boneName, keys] : it->items()) {
      std::string bp = Sub(tp, boneName);
      BoneTrack tr;
      if (!HumanBoneFromName(boneName, tr.bone)) Fail(bp, "unknown bone");
      Arr(keys, bp);
      // A listed bone must have a key; a bone that should stay at rest is left out of the tracks
      // instead.
      if (keys.empty()) Fail(bp, "no keys");
      for (size_t i = 0; i < keys.size(); ++i) {
        std::string kp = At(bp, i);
        Obj(keys[i], kp);
        RotationKey k;
        k.t = Num(Need(keys[i], "t", kp), Sub(kp, "t"));
        k.rot = QuatFromEuler(Vec(Need(keys[i], "rot", kp), Sub(kp, "rot")));
        // Keep neighbouring keys in the same hemisphere so that slerp takes the short way.
        if (!tr.keys.empty() && glm::dot(tr.keys.back().rot, k.rot) < 0) k.rot = -k.rot;
        tr.keys.push_back(k);
      }
      CheckOrder(tr.keys, c.length, bp);
      c.tracks.push_back(std::move(tr));
    }
  }
  if (auto it = j.find("hips"); it != j.end()) {
    std::string hp = Sub(path, "hips");
    Arr(*it, hp);
    for (size_t i = 0; i < it->size(); ++i) {
      std::string kp = At(hp, i);
      Obj((*it)[i], kp);
      c.hips.push_back({Num(Need((*it)[i], "t", kp), Sub(kp, "t")), Vec(Need((*it)[i], "pos", kp), Sub(kp, "pos"))});
    }
    CheckOrder(c.hips, c.length, hp);
  }
  if (auto it = j.find("rootMotion"); it != j.end()) {
    std::string rp = Sub(path, "rootMotion");
    Arr(*it, rp);
    for (size_t i = 0; i < it->size(); ++i) {
      std::string kp = At(rp, i);
      Obj((*it)[i], kp);
      RootMotionKey k;
      k.t = Num(Need((*it)[i], "t", kp), Sub(kp, "t"));
      k.pos = Vec(Need((*it)[i], "pos", kp), Sub(kp, "pos"));
      k.yaw = OptNum((*it)[i], "yaw", kp, 0);
      c.rootMotion.push_back(k);
    }
    CheckOrder(c.rootMotion, c.length, rp);
    // One key describes no movement, and hasRootMotion asks for at least two. An empty array is
    // accepted and means the clip has no root motion.
    if (c.rootMotion.size() == 1) Fail(rp, "needs at least 2 keys");
  }
  if (auto it = j.find("events"); it != j.end()) {
    std::string ep = Sub(path, "events");
    Arr(*it, ep);
    for (size_t i = 0; i < it->size(); ++i) {
      std::string kp = At(ep, i);
      const json& e = Obj((*it)[i], kp);
      AnimEvent ev;
      ev.t = Num(Need(e, "t", kp), Sub(kp, "t"));
      if (ev.t < 0 || ev.t > c.length + 1e-4f) Fail(Sub(kp, "t"), "outside the clip (0 to length)");
      // The check above tolerates times slightly past the end; clamping them keeps every stored
      // event time within the clip. With a length of 1, an event at 1.00005 is stored at 1.
      ev.t = std::min(ev.t, c.length);
      ev.name = Str(Need(e, "name", kp), Sub(kp, "name"));
      ev.atEnd = OptBool(e, "atEnd", kp, false);
      if (auto a = e.find("arg"); a != e.end()) {
        // The integer test has to come before the general number test, which is also true for
        // integers: otherwise 1 would be passed on as a float. Without "arg" the event keeps a
        // default MessageArg.
        if (a->is_boolean())
          ev.arg = MessageArg(a->get<bool>());
        else if (a->is_number_integer())
          ev.arg = MessageArg(a->get<int>());
        else if (a->is_number())
          ev.arg = MessageArg(Num(*a, Sub(kp, "arg")));
        else if (a->is_string())
          ev.arg = MessageArg(a->get<std::string>());
        else
          Fail(Sub(kp, "arg"), "expected a number, a bool or a string");
      }
      c.events.push_back(std::move(ev));
    }
    // A stable sort keeps events with equal times in the order they were written.
    std::stable_sort(c.events.begin(), c.events.end(), [](const AnimEvent& a, const AnimEvent& b) { return a.t < b.t; });
    // Has to follow the sort, since back() must be the latest event and not the last one in the
    // file. Events written at 0.9 and then 0.5 mark the one at 0.9. Looping clips keep just the
    // atEnd flags they were given.
    if (!c.loop && !c.events.empty()) c.events.back().atEnd = true;
  }
}

std::string Describe(const std::string& source, const ParseError& e) { return source + ": " + e.field + ": " + e.problem; }

}  // namespace

bool ParseAnimClip(std::string_view text, const std::string& source, AnimClip& out, std::string& error) {
  // The false argument turns off exceptions for syntax errors; bad text comes back as a discarded
  // value instead.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    error = source + ": not valid JSON";
    return false;
  }
  try {
    // Parsing into a local leaves out untouched when a fault is thrown halfway.
    AnimClip c;
    ParseClipObject(j, "", c);
    out = std::move(c);
    return true;
  } catch (const ParseError& e) {
    error = Describe(source, e);
    return false;
  } catch (const json::exception& e) {
    error = source + ": " + e.what();
    return false;
  }
}

// The path is used as given, without being resolved against the content folder, and also serves as
// the source name in errors.
bool LoadAnimClipFile(const std::string& path, AnimClip& out, std::string& error) {
  std::string text, why;
  if (!files::ReadWholeFile(path, text, &why)) {
    error = path + ": cannot be read" + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  return ParseAnimClip(text, path, out, error);
}

namespace {

// Names are resolved through g's lookups, so g.Index() must have run after its parameters and
// states were added. With any set, from stays -1.
AnimTransition ParseTransition(const json& j, const std::string& path, const AnimatorController& g, bool any) {
  Obj(j, path);
  AnimTransition t;
  if (!any) {
    std::string from = Str(Need(j, "from", path), Sub(path, "from"));
    t.from = g.FindState(from);
    if (t.from < 0) Fail(Sub(path, "from"), "no state \"" + from + "\"");
  } else if (j.contains("from")) {
    Fail(Sub(path, "from"), "any-state transitions have no source");
  }
  std::string to = Str(Need(j, "to", path), Sub(path, "to"));
  t.to = g.FindState(to);
  if (t.to < 0) Fail(Sub(path, "to"), "no state \"" + to + "\"");
  if (auto it = j.find("exitTime"); it != j.end()) {
    // Presence is kept in its own flag because 0 is a valid exit time and could not also mean
    // "none".
    t.hasExitTime = true;
    t.exitTime = Num(*it, Sub(path, "exitTime"));
    if (t.exitTime < 0) Fail(Sub(path, "exitTime"), "must not be negative");
  }
  t.duration = OptNum(j, "duration", path, 0.25f);
  if (t.duration < 0) Fail(Sub(path, "duration"), "must not be negative");
  t.offset = OptNum(j, "offset", path, 0);
  t.canTransitionToSelf = OptBool(j, "canTransitionToSelf", path, false);
  if (auto it = j.find("conditions"); it != j.end()) {
    std::string cp = Sub(path, "conditions");
    Arr(*it, cp);
    for (size_t i = 0; i < it->size(); ++i) {
      std::string kp = At(cp, i);
      const json& c = Obj((*it)[i], kp);
      TransitionCondition tc;
      std::string pname = Str(Need(c, "param", kp), Sub(kp, "param"));
      tc.param = g.FindParameter(pname);
      if (tc.param < 0) Fail(Sub(kp, "param"), "no parameter \"" + pname + "\"");
      auto type = g.parameters[tc.param].type;
      std::string mode = Str(Need(c, "mode", kp), Sub(kp, "mode"));
      using T = AnimatorParameterType;
      // Each branch records whether the mode suits the parameter's type, and one check after the
      // chain reports a mismatch. For example, "greater" on a bool parameter sets ok to false. A
      // missing "value" is reported before the mismatch.
      bool ok = true;
      if (mode == "true") {
        tc.mode = ConditionMode::If;
        ok = type == T::Bool;
      } else if (mode == "false") {
        tc.mode = ConditionMode::IfNot;
        ok = type == T::Bool;
      } else if (mode == "trigger") {
        tc.mode = ConditionMode::Trigger;
        ok = type == T::Trigger;
      } else if (mode == "greater" || mode == "less") {
        tc.mode = mode == "greater" ? ConditionMode::Greater : ConditionMode::Less;
        ok = type == T::Float || type == T::Int;
        tc.threshold = Num(Need(c, "value", kp), Sub(kp, "value"));
      } else if (mode == "equals" || mode == "notEqual") {
        tc.mode = mode == "equals" ? ConditionMode::Equals : ConditionMode::NotEqual;
        // Floats are refused here although "greater" and "less" accept them, as exact equality is
        // unreliable for computed floats.
        ok = type == T::Int;
        tc.threshold = Num(Need(c, "value", kp), Sub(kp, "value"));
      } else {
        Fail(Sub(kp, "mode"), "unknown mode \"" + mode + "\"");
      }
      if (!ok) Fail(Sub(kp, "mode"), "\"" + mode + "\" does not fit the type of parameter \"" + pname + "\"");
      t.conditions.push_back(tc);
    }
  }
  // With neither, nothing would say when the transition should fire.
  if (!t.hasExitTime && t.conditions.empty()) Fail(path, "a transition needs conditions or an exit time");
  return t;
}

}  // namespace

// Builds the graph in a local and moves it to out at the end, so a failed parse leaves out
// unchanged. The resolver is asked only for clips that are not defined inline, and it may be empty
// if there are none.
bool ParseAnimatorController(std::string_view text, const std::string& source, const ClipResolver& resolve,
                             AnimatorController& out, std::string& error) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    error = source + ": not valid JSON";
    return false;
  }
  try {
    Obj(j, "(document)");
    AnimatorController g;
    g.source = source;
    g.name = Str(Need(j, "name", ""), "name");
    // Parameters.
    const json& params = Arr(Need(j, "parameters", ""), "parameters");
    for (size_t i = 0; i < params.size(); ++i) {
      std::string pp = At("parameters", i);
      const json& p = Obj(params[i], pp);
      AnimatorParameter ap;
      ap.name = Str(Need(p, "name", pp), Sub(pp, "name"));
      std::string type = Str(Need(p, "type", pp), Sub(pp, "type"));
      if (type == "bool")
        ap.type = AnimatorParameterType::Bool;
      else if (type == "float")
        ap.type = AnimatorParameterType::Float;
      else if (type == "int")
        ap.type = AnimatorParameterType::Int;
      else if (type == "trigger")
        ap.type = AnimatorParameterType::Trigger;
      else
        Fail(Sub(pp, "type"), "expected \"bool\", \"float\", \"int\" or \"trigger\"");
      // Defaults of every type share one float field, so true is stored as 1 and false as 0.
      if (auto d = p.find("default"); d != p.end())
        ap.defaultValue = d->is_boolean() ? (d->get<bool>() ? 1.0f : 0.0f) : Num(*d, Sub(pp, "default"));
      // A second parameter of the same name could never be found, because the lookup keeps the
      // first.
      for (auto& q : g.parameters)
        if (q.name == ap.name) Fail(Sub(pp, "name"), "parameter \"" + ap.name + "\" given twice");
      g.parameters.push_back(std::move(ap));
    }
    // Inline clips.
    std::map<std::string, std::shared_ptr<const AnimClip>> clipByName;
    if (auto it = j.find("clips"); it != j.end()) {
      Arr(*it, "clips");
      for (size_t i = 0; i < it->size(); ++i) {
        auto c = std::make_shared<AnimClip>();
        ParseClipObject((*it)[i], At("clips", i), *c);
        if (clipByName.count(c->name)) Fail(At("clips", i) + ".name", "clip \"" + c->name + "\" given twice");
        clipByName[c->name] = c;
      }
    }
    // Looks among the inline clips first, so they win over a clip file of the same name. A
    // resolved clip is added to the same map, which means each name is resolved once per graph and
    // the map owns the clip while states hold its raw pointer.
    auto clip = [&](const std::string& name, const std::string& field) -> const AnimClip* {
      auto it = clipByName.find(name);
      if (it != clipByName.end()) return it->second.get();
      std::string why;
      std::shared_ptr<const AnimClip> c = resolve ? resolve(name, why) : nullptr;
      if (!c) Fail(field, "clip \"" + name + "\" not found" + (why.empty() ? "" : ": " + why));
      clipByName[name] = c;
      return c.get();
    };
    // States.
    const json& states = Arr(Need(j, "states", ""), "states");
    if (states.empty()) Fail("states", "a graph needs at least one state");
    for (size_t i = 0; i < states.size(); ++i) {
      std::string sp = At("states", i);
      const json& s = Obj(states[i], sp);
      AnimState st;
      st.name = Str(Need(s, "name", sp), Sub(sp, "name"));
      for (auto& o : g.states)
        if (o.name == st.name) Fail(Sub(sp, "name"), "state \"" + st.name + "\" given twice");
      st.speed = OptNum(s, "speed", sp, 1);
      if (auto it = s.find("speedParam"); it != s.end()) {
        std::string pn = Str(*it, Sub(sp, "speedParam"));
        st.speedParam = -1;
        // Searches the array directly because the name lookups are not built until all states are
        // read.
        for (size_t k = 0; k < g.parameters.size(); ++k)
          if (g.parameters[k].name == pn) st.speedParam = static_cast<int>(k);
        if (st.speedParam < 0 || g.parameters[st.speedParam].type != AnimatorParameterType::Float)
          Fail(Sub(sp, "speedParam"), "no float parameter \"" + pn + "\"");
      }
      bool hasClip = s.contains("clip"), hasBlend = s.contains("blend");
      // The two are equal when both keys are present or both are absent, and either case is an
      // error.
      if (hasClip == hasBlend) Fail(sp, "a state needs either \"clip\" or \"blend\"");
      if (hasClip) {
        st.clip = clip(Str(s["clip"], Sub(sp, "clip")), Sub(sp, "clip"));
        st.loop = st.clip->loop;
      } else {
        std::string bp = Sub(sp, "blend");
        const json& b = Obj(s["blend"], bp);
        std::string pn = Str(Need(b, "param", bp), Sub(bp, "param"));
        for (size_t k = 0; k < g.parameters.size(); ++k)
          if (g.parameters[k].name == pn) st.blendParam = static_cast<int>(k);
        if (st.blendParam < 0 || g.parameters[st.blendParam].type != AnimatorParameterType::Float)
          Fail(Sub(bp, "param"), "no float parameter \"" + pn + "\"");
        const json& ms = Arr(Need(b, "motions", bp), Sub(bp, "motions"));
        if (ms.empty()) Fail(Sub(bp, "motions"), "no motions");
        for (size_t k = 0; k < ms.size(); ++k) {
          std::string mp = At(Sub(bp, "motions"), k);
          Obj(ms[k], mp);
          BlendMotion m;
          m.clip = clip(Str(Need(ms[k], "clip", mp), Sub(mp, "clip")), Sub(mp, "clip"));
          m.threshold = Num(Need(ms[k], "threshold", mp), Sub(mp, "threshold"));
          // Strictly increasing thresholds keep the motions sorted and the gap between neighbours
          // above zero.
          if (!st.blend.empty() && m.threshold <= st.blend.back().threshold)
            Fail(Sub(mp, "threshold"), "thresholds must increase");
          st.blend.push_back(m);
        }
        // A blend loops by default only if all its motions do: a looping walk blended with a
        // non-looping idle gives false. An explicit "loop" on the state overrides this, as it does
        // for a single clip.
        st.loop = true;
        for (auto& m : st.blend) st.loop = st.loop && m.clip->loop;
      }
      st.loop = OptBool(s, "loop", sp, st.loop);
      g.states.push_back(std::move(st));
    }
    // This first pass makes names findable for the default state and for ParseTransition. The
    // transition lists stay empty until the second pass below.
    g.Index();
    // When the key is absent, defaultState stays 0, the first state, which exists because an empty
    // list was refused above.
    if (auto it = j.find("defaultState"); it != j.end()) {
      std::string dn = Str(*it, "defaultState");
      g.defaultState = g.FindState(dn);
      if (g.defaultState < 0) Fail("defaultState", "no state \"" + dn + "\"");
    }
    if (auto it = j.find("transitions"); it != j.end()) {
      Arr(*it, "transitions");
      for (size_t i = 0; i < it->size(); ++i) g.transitions.push_back(ParseTransition((*it)[i], At("transitions", i), g, false));
    }
    if (auto it = j.find("anyState"); it != j.end()) {
      Arr(*it, "anyState");
      for (size_t i = 0; i < it->size(); ++i) {
        g.transitions.push_back(ParseTransition((*it)[i], At("anyState", i), g, true));
        // Any-state transitions share the array with the ordinary ones and are appended after
        // them: with 5 ordinary transitions, the first any-state one has index 5.
        g.anyStateTransitions.push_back(static_cast<int>(g.transitions.size()) - 1);
      }
    }
    // Passes ownership of the clips from the local map to the graph, inline clips that no state
    // uses included. Without this the states' raw pointers would dangle once the map is destroyed.
    // Moving the graph later moves the shared pointers but not the clips, so the addresses hold.
    for (auto& [n, c] : clipByName) g.clips.push_back(c);
    // Runs again now that the transitions exist, to fill each state's list and the watch masks.
    g.Index();
    out = std::move(g);
    out.Index();
    return true;
  } catch (const ParseError& e) {
    error = Describe(source, e);
    return false;
  } catch (const json::exception& e) {
    error = source + ": " + e.what();
    return false;
  }
}

// --- files and the cache -----------------------------------------------------------

namespace {

// Both maps are keyed by the full file path, not by the clip or graph name.
struct Cache {
  std::string dir = BW_ANIM_CONTENT_DIR;
  std::map<std::string, std::shared_ptr<const AnimClip>> clips;
  std::map<std::string, std::shared_ptr<const AnimatorController>> graphs;
};
// A function-local static is constructed on first use, so loading also works from the initialisers
// of other static objects.
Cache& TheCache() {
  static Cache c;
  return c;
}

// A path starting with '/' is kept; others go under the content folder, so with the folder
// "/data", "graphs/a.json" becomes "/data/graphs/a.json". Paths are not normalised, and two
// spellings of one file are cached separately.
std::string Resolve(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return TheCache().dir + "/" + path;
}

}  // namespace

const std::string& AnimContentDir() { return TheCache().dir; }
// An empty string restores the built-in folder. The cache is dropped so that nothing loaded from
// the previous folder is handed out again.
void SetAnimContentDir(std::string dir) {
  TheCache().dir = dir.empty() ? std::string(BW_ANIM_CONTENT_DIR) : std::move(dir);
  ClearAnimCache();
}

// Drops just the cache's own references: graphs still held elsewhere stay alive with their clips,
// and the next load reads the files again.
void ClearAnimCache() {
  TheCache().clips.clear();
  TheCache().graphs.clear();
}

// A cached graph is returned without reading the file or touching error. Failures are not cached,
// so a corrected file loads on the next call.
std::shared_ptr<const AnimatorController> LoadAnimatorController(const std::string& path, std::string* error) {
  Cache& cache = TheCache();
  std::string full = Resolve(path);
  if (auto it = cache.graphs.find(full); it != cache.graphs.end()) return it->second;
  std::string text, why, err;
  if (!files::ReadWholeFile(full, text, &why)) {
    if (error) *error = full + ": cannot be read" + (why.empty() ? "" : " (" + why + ")");
    return nullptr;
  }
  // Clips are cached apart from graphs, so two graphs that name "walk" share one clip. Clips
  // loaded for a graph that then fails to parse remain cached.
  ClipResolver resolver = [&cache](const std::string& name, std::string& e) -> std::shared_ptr<const AnimClip> {
    std::string file = cache.dir + "/clips/" + name + ".json";
    if (auto it = cache.clips.find(file); it != cache.clips.end()) return it->second;
    auto c = std::make_shared<AnimClip>();
    if (!LoadAnimClipFile(file, *c, e)) return nullptr;
    // Graphs refer to clip files by name, so a differing name inside the file is treated as a
    // fault. The clip is cached only after this check.
    if (c->name != name) {
      e = file + ": name: \"" + c->name + "\" differs from the file name";
      return nullptr;
    }
    cache.clips[file] = c;
    return c;
  };
  auto g = std::make_shared<AnimatorController>();
  if (!ParseAnimatorController(text, full, resolver, *g, err)) {
    if (error) *error = err;
    return nullptr;
  }
  cache.graphs[full] = g;
  return g;
}

}  // namespace bw
