// JSON form of the game's plain records. A record lists its fields once:
//
//   struct LikeData {
//     int32_t pid = 0; float like = 0;
//     template <class V> void Visit(V& v) { v("pid", pid); v("like", like); }
//   };
//
// Writing gives one member per field in that order; reading starts from the record
// as it is (a default-built one) and overwrites each field that has a member of the
// same name. Unknown members are ignored; a member of the wrong type is skipped and
// the field keeps its value.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "game/core/json.h"
#include "game/core/shared_list.h"

namespace jsonio {

struct NullVisitor {
  template <class F>
  void operator()(const char*, F&) {}
};

template <class T>
concept Record = requires(T& t, NullVisitor& v) { t.Visit(v); };

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsVector<SharedList<T>> : std::true_type {};

template <class T>
void WriteValue(Writer& w, const T& v);
template <class T>
bool ReadValue(Reader& r, T& v);

struct ColorFields {
  bw::Color& c;
  template <class V>
  void Visit(V& vis) {
    vis("r", c.r);
    vis("g", c.g);
    vis("b", c.b);
    vis("a", c.a);
  }
};

template <class T>
struct ListWrapper {
  std::vector<T>& target;
  template <class V>
  void Visit(V& v) {
    v("target", target);
  }
};

struct FieldWriter {
  Writer& w;
  template <class F>
  void operator()(const char* name, const F& f) {
    w.Key(name);
    WriteValue(w, f);
  }
};

struct FieldReader {
  Reader& r;
  const std::string& key;
  bool found = false;
  template <class F>
  void operator()(const char* name, F& f) {
    if (found || key != name) return;
    found = true;
    ReadValue(r, f);
  }
};

template <class T>
void WriteValue(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_enum_v<T>) {
    w.Int(static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<T>) {
    w.Int(static_cast<long long>(v));
  } else if constexpr (std::is_same_v<T, float>) {
    w.Float(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, bw::Color>) {
    w.BeginObject();
    w.Key("r"); w.Float(v.r);
    w.Key("g"); w.Float(v.g);
    w.Key("b"); w.Float(v.b);
    w.Key("a"); w.Float(v.a);
    w.EndObject();
  } else if constexpr (IsVector<T>::value) {
    w.BeginArray();
    for (const auto& e : v) WriteValue(w, e);
    w.EndArray();
  } else if constexpr (Record<T>) {
    w.BeginObject();
    FieldWriter fw{w};
    const_cast<T&>(v).Visit(fw);
    w.EndObject();
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
}

// Reads the members of an object into `rec` (at the '{').
template <class T>
bool ReadMembers(Reader& r, T& rec) {
  if (!r.BeginObject()) return false;
  std::string key;
  while (r.NextMember(key)) {
    FieldReader fr{r, key};
    rec.Visit(fr);
    if (!fr.found) r.SkipValue();
    if (r.failed()) return false;
  }
  return !r.failed();
}

template <class T>
bool ReadValue(Reader& r, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return r.ReadBool(v);
  } else if constexpr (std::is_enum_v<T>) {
    int32_t i = static_cast<int32_t>(v);
    bool ok = r.ReadInt(i);
    v = static_cast<T>(i);
    return ok;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return r.ReadInt(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return r.ReadFloat(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return r.ReadString(v);
  } else if constexpr (std::is_same_v<T, bw::Color>) {
    if (r.Peek() != Type::Object) return r.SkipValue() && false;
    ColorFields fields{v};
    return ReadMembers(r, fields);
  } else if constexpr (IsVector<T>::value) {
    if (r.Peek() == Type::Null) return r.SkipValue();
    if (r.Peek() != Type::Array) return r.SkipValue() && false;
    v.clear();
    r.BeginArray();
    while (r.NextElement()) {
      v.emplace_back();
      ReadValue(r, v.back());
      if (r.failed()) return false;
    }
    return !r.failed();
  } else if constexpr (Record<T>) {
    if (r.Peek() != Type::Object) return r.SkipValue() && false;
    return ReadMembers(r, v);
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
}

// The JSON text of a record (one compact line).
template <Record T>
std::string ToJson(const T& rec) {
  std::string out;
  Writer w(out);
  WriteValue(w, rec);
  return out;
}

// Reads a record from its JSON text. False (with a reason) when the text is not one
// JSON object; `rec` may then be partly filled.
template <Record T>
bool FromJson(std::string_view text, T& rec, std::string* error = nullptr) {
  Reader r(text);
  bool ok = r.Peek() == Type::Object && ReadMembers(r, rec) && r.AtEnd();
  if (!ok && error) *error = r.failed() ? r.error() : std::string("the text is not one JSON object");
  return ok;
}

// A list in the wrapper form {"target":[...]}.
template <class T>
std::string ListToJson(const std::vector<T>& list) {
  std::string out;
  Writer w(out);
  w.BeginObject();
  w.Key("target");
  WriteValue(w, list);
  w.EndObject();
  return out;
}

template <class T>
bool ListFromJson(std::string_view text, std::vector<T>& list, std::string* error = nullptr) {
  ListWrapper<T> w{list};
  return FromJson(text, w, error);
}

}  // namespace jsonio
