/*
 * Moves field values into components through their Reflect methods, without knowing the component
 * types. CopyFields visits the source with a FieldRecorder and then the target with a FieldWriter,
 * pairing values purely by visiting order, so both components must reflect the same fields in the
 * same sequence. ApplyFields instead matches by name: a JsonFieldSetter looks up each visited
 * field in a JSON object, writes what fits and collects a message for what does not. Fields that
 * fail keep their previous value.
 */
#include "game/scenes/component_fields.h"

#include <cmath>
#include <set>
#include <variant>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/scenes/json_fields.h"

namespace {

using nlohmann::json;

// One field's value as the first pass saw it. Values are copied, not addressed: fields
// such as enumerations pass through temporaries while they are visited.
using FieldValue = std::variant<int, float, bool, std::string, bw::Vec2, bw::Vec3, bw::Quat, bw::Color,
                                std::vector<int>, std::vector<float>, std::vector<std::string>,
                                std::vector<bw::Vec3>, bw::Ref<bw::GameObject>,
                                std::vector<bw::Ref<bw::GameObject>>, bw::Ref<bw::Component>>;

// First pass over the source: the value of every field, in visiting order.
class FieldRecorder final : public bw::Reflector {
 public:
  // One entry for each visited field, including references that the writer may later refuse;
  // leaving one out would shift the fields after it.
  std::vector<FieldValue> values;
  void Field(const char*, int& v) override { values.emplace_back(v); }
  void Field(const char*, float& v) override { values.emplace_back(v); }
  void Field(const char*, bool& v) override { values.emplace_back(v); }
  void Field(const char*, std::string& v) override { values.emplace_back(v); }
  void Field(const char*, bw::Vec2& v) override { values.emplace_back(v); }
  void Field(const char*, bw::Vec3& v) override { values.emplace_back(v); }
  void Field(const char*, bw::Quat& v) override { values.emplace_back(v); }
  void Field(const char*, bw::Color& v) override { values.emplace_back(v); }
  void Field(const char*, std::vector<int>& v) override { values.emplace_back(v); }
  void Field(const char*, std::vector<float>& v) override { values.emplace_back(v); }
  void Field(const char*, std::vector<std::string>& v) override { values.emplace_back(v); }
  // The array is copied into a vector together with its length, so the writer can compare it with
  // the target's count.
  void Field(const char*, bw::Vec3* v, size_t count) override { values.emplace_back(std::vector<bw::Vec3>(v, v + count)); }
  void Field(const char*, bw::Ref<bw::GameObject>& v) override { values.emplace_back(v); }
  void Field(const char*, std::vector<bw::Ref<bw::GameObject>>& v) override { values.emplace_back(v); }
  void ComponentRef(const char*, bw::Ref<bw::Component>& v, const char*) override { values.emplace_back(v); }
};

// A null reference does not count as a template object, so empty references are copied like
// ordinary ones.
bool IsTemplateObject(const bw::GameObject* g) { return g && g->isTemplate(); }

// Second pass over the target: each field takes the recorded value of the same position.
class FieldWriter final : public bw::Reflector {
 public:
  // Keeps a reference to the recorded values, so the recorder must outlive the writer.
  explicit FieldWriter(const std::vector<FieldValue>& s) : values_(s) {}
  void Field(const char*, int& v) override { Copy(v); }
  void Field(const char*, float& v) override { Copy(v); }
  void Field(const char*, bool& v) override { Copy(v); }
  void Field(const char*, std::string& v) override { Copy(v); }
  void Field(const char*, bw::Vec2& v) override { Copy(v); }
  void Field(const char*, bw::Vec3& v) override { Copy(v); }
  void Field(const char*, bw::Quat& v) override { Copy(v); }
  void Field(const char*, bw::Color& v) override { Copy(v); }
  void Field(const char*, std::vector<int>& v) override { Copy(v); }
  void Field(const char*, std::vector<float>& v) override { Copy(v); }
  void Field(const char*, std::vector<std::string>& v) override { Copy(v); }
  // Copies as many elements as both sides have: with 4 recorded and 3 in the target, 3 are written
  // and the fourth is dropped.
  void Field(const char*, bw::Vec3* v, size_t count) override {
    if (auto* s = Next<std::vector<bw::Vec3>>())
      for (size_t i = 0; i < count && i < s->size(); ++i) v[i] = (*s)[i];
  }
  // A reference into the template is not copied, since it would tie the target to the template
  // object; the target keeps the reference it has.
  void Field(const char*, bw::Ref<bw::GameObject>& v) override {
    if (auto* s = Next<bw::Ref<bw::GameObject>>())
      if (!IsTemplateObject(s->get())) v = *s;
  }
  void Field(const char*, std::vector<bw::Ref<bw::GameObject>>& v) override {
    if (auto* s = Next<std::vector<bw::Ref<bw::GameObject>>>()) {
      bool fromTemplate = false;
      // One template object in the list is enough to leave the whole target list untouched, so it
      // never becomes a mixture of old and new entries.
      for (auto& r : *s) fromTemplate = fromTemplate || IsTemplateObject(r.get());
      if (!fromTemplate) v = *s;
    }
  }
  // A null source reference is tested first, because asking it for its game object would
  // dereference null; it clears the target's reference.
  void ComponentRef(const char*, bw::Ref<bw::Component>& v, const char*) override {
    if (auto* s = Next<bw::Ref<bw::Component>>())
      if (!*s || !IsTemplateObject((*s)->gameObject())) v = *s;
  }

 private:
  template <class T>
  const T* Next() {
    if (i_ >= values_.size()) return nullptr;
    // The position advances even when the stored type differs. That field is then skipped, and the
    // following ones still meet their own values. Each visited field must therefore call Next
    // exactly once.
    return std::get_if<T>(&values_[i_++]);
  }
  template <class T>
  void Copy(T& v) {
    if (const T* s = Next<T>()) v = *s;
  }
  const std::vector<FieldValue>& values_;
  size_t i_ = 0;
};

// Sets the fields named by the members of a JSON object; remembers what it could not use.
class JsonFieldSetter final : public bw::Reflector {
 public:
  // The JSON object is held by reference and has to live as long as the setter.
  JsonFieldSetter(const json& j, std::string prefix) : j_(j), prefix_(std::move(prefix)) {}
  std::vector<std::string> problems;

  void Field(const char* n, int& v) override {
    if (const json* m = Get(n)) {
      // Booleans are accepted as 1 and 0. A number written as 3.0 passes the floor test and
      // becomes 3, while 3.5 is reported and the field is left alone.
      if (m->is_boolean()) {
        v = m->get<bool>() ? 1 : 0;
      } else if (m->is_number() && std::floor(m->get<double>()) == m->get<double>()) {
        v = static_cast<int>(m->get<double>());
      } else {
        Bad(n, "expected a whole number");
      }
    }
  }
  void Field(const char* n, float& v) override {
    if (const json* m = Get(n)) {
      if (m->is_number()) {
        v = m->get<float>();
      } else {
        Bad(n, "expected a number");
      }
    }
  }
  void Field(const char* n, bool& v) override {
    if (const json* m = Get(n)) {
      if (m->is_boolean()) {
        v = m->get<bool>();
      } else {
        Bad(n, "expected true or false");
      }
    }
  }
  void Field(const char* n, std::string& v) override {
    if (const json* m = Get(n)) {
      if (m->is_string()) {
        v = m->get<std::string>();
      } else {
        Bad(n, "expected a string");
      }
    }
  }
  void Field(const char* n, bw::Vec2& v) override {
    if (const json* m = Get(n)) {
      if (Numbers(*m, 2)) {
        v = {(*m)[0].get<float>(), (*m)[1].get<float>()};
      } else {
        Bad(n, "expected [x, y]");
      }
    }
  }
  void Field(const char* n, bw::Vec3& v) override {
    if (const json* m = Get(n)) {
      if (Numbers(*m, 3)) {
        v = {(*m)[0].get<float>(), (*m)[1].get<float>(), (*m)[2].get<float>()};
      } else {
        Bad(n, "expected [x, y, z]");
      }
    }
  }
  void Field(const char* n, bw::Quat& v) override {
    if (const json* m = Get(n)) {
      // Rotations are given as three Euler angles and converted, so a list with the four
      // components of a quaternion is refused.
      if (Numbers(*m, 3)) {
        v = bw::QuatFromEuler(bw::Vec3((*m)[0].get<float>(), (*m)[1].get<float>(), (*m)[2].get<float>()));
      } else {
        Bad(n, "expected Euler angles [x, y, z]");
      }
    }
  }
  void Field(const char* n, bw::Color& v) override {
    if (const json* m = Get(n)) {
      // In the object form a missing channel defaults to 1, so {"r": 0.2} gives (0.2, 1, 1, 1). A
      // channel that is present but not a number fails this test and the list test too, and ends
      // in the message below.
      if (m->is_object() && Channel(*m, "r") && Channel(*m, "g") && Channel(*m, "b") && Channel(*m, "a")) {
        v = {m->value("r", 1.0f), m->value("g", 1.0f), m->value("b", 1.0f), m->value("a", 1.0f)};
      } else if (Numbers(*m, 3) || Numbers(*m, 4)) {
        v = {(*m)[0].get<float>(), (*m)[1].get<float>(), (*m)[2].get<float>(),
             m->size() == 4 ? (*m)[3].get<float>() : 1.0f};
      } else {
        Bad(n, "expected a colour {\"r\", \"g\", \"b\", \"a\"} or [r, g, b(, a)]");
      }
    }
  }
  void Field(const char* n, std::vector<int>& v) override {
    if (const json* m = Get(n)) {
      // The list is collected separately and moved into the field only if all its elements fit, so
      // [1, 2.5] leaves the old list in place. Elements must be stored as integers: 3.0 is refused
      // here, although the single int field takes it.
      std::vector<int> out;
      bool ok = m->is_array();
      if (ok)
        for (auto& e : *m) {
          if (!e.is_number_integer()) ok = false;
          else out.push_back(e.get<int>());
        }
      if (ok) {
        v = std::move(out);
      } else {
        Bad(n, "expected a list of whole numbers");
      }
    }
  }
  void Field(const char* n, std::vector<float>& v) override {
    if (const json* m = Get(n)) {
      // Collected aside like the integer list, so one wrong element leaves the old list in place;
      // whole numbers are accepted as well.
      std::vector<float> out;
      bool ok = m->is_array();
      if (ok)
        for (auto& e : *m) {
          if (!e.is_number()) ok = false;
          else out.push_back(e.get<float>());
        }
      if (ok) {
        v = std::move(out);
      } else {
        Bad(n, "expected a list of numbers");
      }
    }
  }
  void Field(const char* n, std::vector<std::string>& v) override {
    if (const json* m = Get(n)) {
      // Numbers are not turned into text: a single element that is not a string rejects the list.
      std::vector<std::string> out;
      bool ok = m->is_array();
      if (ok)
        for (auto& e : *m) {
          if (!e.is_string()) ok = false;
          else out.push_back(e.get<std::string>());
        }
      if (ok) {
        v = std::move(out);
      } else {
        Bad(n, "expected a list of strings");
      }
    }
  }
  // Object references are not people data: members naming them are reported.
  void Field(const char* n, bw::Ref<bw::GameObject>&) override {
    // Get also marks the member as used, so it is reported once with this reason and not again as
    // an unknown field.
    if (Get(n)) Bad(n, "object references cannot be set from this data");
  }
  void Field(const char* n, std::vector<bw::Ref<bw::GameObject>>&) override {
    if (Get(n)) Bad(n, "object references cannot be set from this data");
  }
  void ComponentRef(const char* n, bw::Ref<bw::Component>&, const char*) override {
    if (Get(n)) Bad(n, "component references cannot be set from this data");
  }

  // Has to run after Reflect, because members count as unused until a field of that name has been
  // visited. The prefix is added back since used_ holds full field names.
  void ReportUnused() {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!used_.count(prefix_ + it.key())) problems.push_back(it.key() + ": no such field");
  }

 private:
  // Finds the JSON member for a field, or null when the field lacks the prefix or the object does
  // not mention it. With the prefix "a." the field "a.hp" looks up "hp", while a field "hp" is out
  // of reach for the data.
  const json* Get(const char* n) {
    std::string_view name(n);
    if (!name.starts_with(prefix_)) return nullptr;
    std::string key(name.substr(prefix_.size()));
    auto it = j_.find(key);
    if (it == j_.end()) return nullptr;
    // Marked before the value is checked, so a member of the wrong type gets its type message
    // only.
    used_.insert(std::string(name));
    return &*it;
  }
  static bool Numbers(const json& m, size_t count) {
    if (!m.is_array() || m.size() != count) return false;
    for (auto& e : m)
      if (!e.is_number()) return false;
    return true;
  }
  // An absent channel passes because the caller fills in a default for it.
  static bool Channel(const json& m, const char* k) { return !m.contains(k) || m[k].is_number(); }
  void Bad(const char* n, const char* why) {
    // Cutting off the prefix is valid because callers get here only after Get has matched it; the
    // message then shows the key as written in the data.
    problems.push_back(std::string(n).substr(prefix_.size()) + ": " + why);
  }
  const json& j_;
  std::string prefix_;
  std::set<std::string> used_;
};

}  // namespace

// The recording is finished before the first write, and both passes happen within this call, so
// the values outlive the writer that refers to them.
void CopyFields(bw::Component& from, bw::Component& to) {
  FieldRecorder rec;
  from.Reflect(rec);
  FieldWriter w(rec.values);
  to.Reflect(w);
}

// Fields are set one at a time without rollback: when problems come back, the fields that did fit
// have already changed. An empty result means every member of the object was used.
std::vector<std::string> ApplyFields(bw::Component& c, const json& object, const std::string& prefix) {
  if (!object.is_object()) return {"(whole value): expected an object of fields"};
  JsonFieldSetter setter(object, prefix);
  c.Reflect(setter);
  setter.ReportUnused();
  return setter.problems;
}

std::vector<std::string> ApplyFieldsJson(bw::Component& c, const std::string& jsonObject, const std::string& prefix) {
  // The last argument turns off exceptions, so malformed text yields a discarded value that the
  // next line reports, and the component is not touched.
  json j = json::parse(jsonObject, nullptr, false);
  if (j.is_discarded()) return {"(whole value): not valid JSON"};
  return ApplyFields(c, j, prefix);
}
