// Operations invoked by name on objects ("SendMessage"): a name and at most one argument.
#pragma once
#include <string>
#include <variant>

#include "engine/core/ref.h"

namespace bw {

class GameObject;

// The argument of an operation invoked by name: none, int, float, bool, string or an object.
class MessageArg {
 public:
  using Value = std::variant<std::monostate, int, float, bool, std::string, Ref<GameObject>>;
  MessageArg() = default;
  MessageArg(int v) : v_(v) {}
  MessageArg(float v) : v_(v) {}
  MessageArg(double v) : v_(static_cast<float>(v)) {}
  MessageArg(bool v) : v_(v) {}
  MessageArg(std::string v) : v_(std::move(v)) {}
  MessageArg(const char* v) : v_(std::string(v)) {}
  MessageArg(GameObject* go);
  MessageArg(Ref<GameObject> go) : v_(std::move(go)) {}

  bool none() const { return std::holds_alternative<std::monostate>(v_); }
  // Readers convert between the numeric kinds; a missing value reads as 0 / false / "" / null.
  int AsInt() const;
  float AsFloat() const;
  bool AsBool() const;
  std::string AsString() const;
  GameObject* AsObject() const;
  const Value& value() const { return v_; }

 private:
  Value v_;
};

// Where an operation invoked by name is delivered.
enum class SendScope { Self, Upwards, Broadcast };

}  // namespace bw
