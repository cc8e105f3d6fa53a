// A small streaming JSON writer and pull reader for the game's records and the save
// file. Numbers are written and read without any locale: floats in their shortest
// form that reads back as the same float, integers plainly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace jsonio {

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // A member name inside an object; the value follows with one of the calls below.
  void Key(std::string_view name);
  void Int(long long v);
  void Float(float v);
  void Bool(bool v);
  void String(std::string_view s);
  void Null();
  std::string& out() { return out_; }

 private:
  void Sep() {
    if (needComma_) out_ += ',';
    needComma_ = true;
  }
  std::string& out_;
  bool needComma_ = false;
};

// Appends `s` as a JSON string (quotes included).
void AppendQuoted(std::string& out, std::string_view s);
// Bytes AppendQuoted adds for `s`.
size_t QuotedSize(std::string_view s);
// Shortest text that reads back as the same float ("0.7", "1e+20"); not-a-number
// and infinities, which JSON cannot hold, are written as 0 and the largest float.
void AppendFloat(std::string& out, float v);
std::string FloatText(float v);

enum class Type { Null, Bool, Number, String, Array, Object, End, Invalid };

// Pull reader over a text. After any error `failed()` is true and every call returns false.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // What the next value is, without consuming it.
  Type Peek();
  // Object: BeginObject(), then while (NextMember(key)) { read or SkipValue(); }.
  bool BeginObject();
  bool NextMember(std::string& key);
  // Array: BeginArray(), then while (NextElement()) { read the element }.
  bool BeginArray();
  bool NextElement();

  // Typed reads. When the next value has another type (or a number does not fit),
  // the value is skipped, `v` keeps what it held and false is returned, but the reader
  // is not failed: records keep their defaults for such members.
  bool ReadInt(int32_t& v);
  bool ReadFloat(float& v);
  bool ReadBool(bool& v);
  // null reads as the empty string.
  bool ReadString(std::string& v);
  bool SkipValue();

  // True when only whitespace is left.
  bool AtEnd();
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  size_t offset() const { return pos_; }

 private:
  void SkipWs() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++pos_;
    }
  }
  bool Fail(const char* what);
  bool Expect(char c);
  bool ParseString(std::string& out);
  bool NumberToken(std::string_view& tok);
  bool Skip(int depth);
  bool Literal(std::string_view word);

  std::string_view s_;
  size_t pos_ = 0;
  bool failed_ = false;
  bool first_ = false;  // the next member/element is the first of its container
  std::string error_;
};

}  // namespace jsonio
