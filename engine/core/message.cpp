/*
 * Converts the one argument of an operation invoked by name into the kind its receiver asks for.
 * Each reader tries its own kind first, then those it can convert, and ends in a default, so a
 * kind that does not fit reads as zero, false, empty or null instead of throwing.
 */
#include "engine/core/message.h"

#include <charconv>

#include "engine/core/game_object.h"

namespace bw {

MessageArg::MessageArg(GameObject* go) : v_(Ref<GameObject>(go)) {}

int MessageArg::AsInt() const {
  if (auto* i = std::get_if<int>(&v_)) return *i;
  // The cast drops the fraction: 2.9 reads as 2 and -2.9 as -2.
  if (auto* f = std::get_if<float>(&v_)) return static_cast<int>(*f);
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&v_)) {
    int out = 0;
    // Parsing stops at the first unusable character and leaves out alone on failure: "12abc" gives
    // 12, "abc" gives 0.
    std::from_chars(s->data(), s->data() + s->size(), out);
    return out;
  }
  return 0;
}

float MessageArg::AsFloat() const {
  if (auto* f = std::get_if<float>(&v_)) return *f;
  if (auto* i = std::get_if<int>(&v_)) return static_cast<float>(*i);
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0f : 0.0f;
  if (auto* s = std::get_if<std::string>(&v_)) {
    float out = 0;
    std::from_chars(s->data(), s->data() + s->size(), out);
    return out;
  }
  return 0;
}

bool MessageArg::AsBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  if (auto* i = std::get_if<int>(&v_)) return *i != 0;
  if (auto* f = std::get_if<float>(&v_)) return *f != 0;
  // Exact match: "True" and "2" read as false.
  if (auto* s = std::get_if<std::string>(&v_)) return *s == "true" || *s == "1";
  if (auto* o = std::get_if<Ref<GameObject>>(&v_)) return static_cast<bool>(*o);
  return false;
}

std::string MessageArg::AsString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* i = std::get_if<int>(&v_)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v_)) {
    char buf[32];
    // Writes no terminator, so the length comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, *f);
    return std::string(buf, r.ptr);
  }
  if (auto* b = std::get_if<bool>(&v_)) return *b ? "true" : "false";
  if (auto* o = std::get_if<Ref<GameObject>>(&v_)) return *o ? (*o)->name() : std::string();
  return {};
}

GameObject* MessageArg::AsObject() const {
  if (auto* o = std::get_if<Ref<GameObject>>(&v_)) return o->get();
  return nullptr;
}

}  // namespace bw
