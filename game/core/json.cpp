/*
 * Writes JSON by appending to a caller's string and reads it by moving one offset forward through
 * a text. On the writing side values and keys pass through Sep first, so a single flag places the
 * commas at any nesting depth. On the reading side the caller pulls values one by one, and the
 * first error is latched together with its offset. The member and element loops end on an error
 * just as they do on a closing bracket, so a caller has to check failed() afterwards to tell the
 * two apart.
 */
#include "game/core/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace jsonio {

// --- writer ------------------------------------------------------------------

namespace {
// Extra bytes each byte needs when escaped: 0 for most, 1 for \" \\ \n ..., 5 for \u00XX.
struct EscapeTable {
  unsigned char extra[256];
  constexpr EscapeTable() : extra() {
    // The order matters: the whole control range gets 5 first, then the few bytes with a short
    // escape are lowered to 1. Bytes from 0x80 up stay at 0, so UTF-8 text passes through
    // unescaped.
    for (int c = 0; c < 0x20; ++c) extra[c] = 5;
    extra[static_cast<unsigned char>('"')] = 1;
    extra[static_cast<unsigned char>('\\')] = 1;
    for (char c : {'\n', '\r', '\t', '\b', '\f'}) extra[static_cast<unsigned char>(c)] = 1;
  }
};
constexpr EscapeTable kEscape;
}  // namespace


void Writer::BeginObject() {
  Sep();
  out_ += '{';
  // Sep has just set the flag for this object as a value; clearing it keeps a comma away from the
  // first member. EndObject sets it again for whatever follows the brace.
  needComma_ = false;
}
void Writer::EndObject() {
  out_ += '}';
  needComma_ = true;
}
void Writer::BeginArray() {
  Sep();
  out_ += '[';
  needComma_ = false;
}
void Writer::EndArray() {
  out_ += ']';
  needComma_ = true;
}
void Writer::Key(std::string_view name) {
  Sep();
  // Member names are the records' field names: plain identifiers need no escaping.
  bool plain = true;
  for (unsigned char c : name) plain = plain && kEscape.extra[c] == 0;
  if (plain) {
    out_ += '"';
    out_.append(name);
    out_ += "\":";
  } else {
    AppendQuoted(out_, name);
    out_ += ':';
  }
  // Undoes what Sep set, so that the value after the colon gets no comma. The value's own Sep sets
  // the flag again for the next key.
  needComma_ = false;
}
void Writer::Int(long long v) {
  Sep();
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}
void Writer::Float(float v) {
  Sep();
  AppendFloat(out_, v);
}
void Writer::Bool(bool v) {
  Sep();
  out_ += v ? "true" : "false";
}
void Writer::String(std::string_view s) {
  Sep();
  AppendQuoted(out_, s);
}
void Writer::Null() {
  Sep();
  out_ += "null";
}

size_t QuotedSize(std::string_view s) {
  // Must agree with what AppendQuoted writes. The four bytes a, quote, b, newline need 4 + 2 extra
  // + 2 quotes = 8.
  size_t extra = 0;
  for (unsigned char c : s) extra += kEscape.extra[c];
  return s.size() + extra + 2;
}

void AppendQuoted(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  // Count first, then fill in place: one allocation, no small appends.
  size_t extra = 0;
  for (unsigned char c : s) extra += kEscape.extra[c];
  size_t at = out.size();
  out.resize(at + s.size() + extra + 2);
  // Taken after the resize, which may move the buffer. The code below must fill exactly the
  // counted bytes: a short escape writes 2 for its count of 1 extra, the default case 6 for its 5.
  char* d = out.data() + at;
  *d++ = '"';
  if (extra == 0) {
    std::memcpy(d, s.data(), s.size());
    d += s.size();
  } else {
    for (unsigned char c : s) {
      if (!kEscape.extra[c]) {
        *d++ = static_cast<char>(c);
        continue;
      }
      *d++ = '\\';
      switch (c) {
        case '"': *d++ = '"'; break;
        case '\\': *d++ = '\\'; break;
        case '\n': *d++ = 'n'; break;
        case '\r': *d++ = 'r'; break;
        case '\t': *d++ = 't'; break;
        case '\b': *d++ = 'b'; break;
        case '\f': *d++ = 'f'; break;
        // Only control bytes without a short escape get here, all below 0x20, so the first two hex
        // digits are fixed at 00.
        default:
          *d++ = 'u';
          *d++ = '0';
          *d++ = '0';
          *d++ = kHex[c >> 4];
          *d++ = kHex[c & 15];
      }
    }
  }
  *d++ = '"';
}

void AppendFloat(std::string& out, float v) {
  if (std::isnan(v)) v = 0;
  if (std::isinf(v)) v = v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string FloatText(float v) {
  std::string s;
  AppendFloat(s, v);
  return s;
}

// --- reader ------------------------------------------------------------------

bool Reader::Fail(const char* what) {
  // Later failures are mostly consequences of the first, so they do not replace its message or
  // offset. The false result lets callers fail and return in one statement.
  if (!failed_) {
    failed_ = true;
    error_ = std::string(what) + " at offset " + std::to_string(pos_);
  }
  return false;
}

bool Reader::Expect(char c) {
  if (failed_) return false;
  SkipWs();
  if (pos_ >= s_.size()) return Fail("unexpected end of text");
  if (s_[pos_] != c) {
    char msg[] = "expected 'x'";
    // Index 10 is the x between the quotes.
    msg[10] = c;
    return Fail(msg);
  }
  ++pos_;
  return true;
}

// Judges by the first character alone: a misspelt word starting with t still counts as Bool and is
// caught later by Literal. Leading whitespace is consumed, which leaves pos_ on the value itself,
// as the typed reads need.
Type Reader::Peek() {
  if (failed_) return Type::Invalid;
  SkipWs();
  if (pos_ >= s_.size()) return Type::End;
  switch (s_[pos_]) {
    case '{': return Type::Object;
    case '[': return Type::Array;
    case '"': return Type::String;
    case 't':
    case 'f': return Type::Bool;
    case 'n': return Type::Null;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Type::Number;
    default: return Type::Invalid;
  }
}

bool Reader::BeginObject() {
  if (!Expect('{')) return false;
  // One flag serves all nesting levels. The outer container has already cleared it by the time an
  // inner one opens, and the inner one clears it on its first step, so it is false again when the
  // outer loop resumes.
  first_ = true;
  return true;
}

bool Reader::BeginArray() {
  if (!Expect('[')) return false;
  first_ = true;
  return true;
}

// On true, pos_ is just past the colon, and the caller must consume exactly one value before the
// next call. A trailing comma, as in {"a":1,}, fails here because a name must follow it.
bool Reader::NextMember(std::string& key) {
  if (failed_) return false;
  SkipWs();
  if (pos_ >= s_.size()) return Fail("unexpected end of text in an object");
  if (first_) {
    first_ = false;
    if (s_[pos_] == '}') {
      ++pos_;
      return false;
    }
  } else {
    if (s_[pos_] == '}') {
      ++pos_;
      return false;
    }
    if (s_[pos_] != ',') return Fail("expected ',' or '}'");
    ++pos_;
    SkipWs();
  }
  if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("expected a member name");
  if (!ParseString(key)) return false;
  return Expect(':');
}

// Does not look at the element itself: for [1,] the second call returns true, and it is the read
// of the missing element that fails.
bool Reader::NextElement() {
  if (failed_) return false;
  SkipWs();
  if (pos_ >= s_.size()) return Fail("unexpected end of text in an array");
  if (first_) {
    first_ = false;
    if (s_[pos_] == ']') {
      ++pos_;
      return false;
    }
    return true;
  }
  if (s_[pos_] == ']') {
    ++pos_;
    return false;
  }
  if (s_[pos_] != ',') return Fail("expected ',' or ']'");
  ++pos_;
  return true;
}

namespace {
// One to four bytes, with six payload bits in each byte after the lead: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// At the opening quote.
bool Reader::ParseString(std::string& out) {
  ++pos_;
  // The old content goes first, so after an error `out` may be empty or hold only part of the
  // string.
  out.clear();
  size_t start = pos_;
  // Fast path: no escapes.
  while (pos_ < s_.size()) {
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      out.assign(s_.data() + start, pos_ - start);
      ++pos_;
      return true;
    }
    if (c == '\\') break;
    if (c < 0x20) return Fail("control character in a string");
    ++pos_;
  }
  if (pos_ >= s_.size()) return Fail("unterminated string");
  out.reserve(pos_ - start + 64);
  out.assign(s_.data() + start, pos_ - start);
  while (pos_ < s_.size()) {
    // Copy the run up to the next quote or backslash in one go.
    size_t run = pos_;
    while (run < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[run]);
      if (c == '"' || c == '\\') break;
      if (c < 0x20) {
        // Moves to the offending byte, so that the error reports its offset and not the start of
        // the run.
        pos_ = run;
        return Fail("control character in a string");
      }
      ++run;
    }
    out.append(s_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= s_.size()) break;
    char c = s_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    // Escape.
    if (pos_ + 1 >= s_.size()) break;
    char e = s_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Advances pos_ only when all four digits are valid.
        auto hex4 = [&](uint32_t& v) {
          if (pos_ + 4 > s_.size()) return false;
          v = 0;
          for (int i = 0; i < 4; ++i) {
            int h = HexVal(s_[pos_ + i]);
            if (h < 0) return false;
            v = v * 16 + static_cast<uint32_t>(h);
          }
          pos_ += 4;
          return true;
        };
        uint32_t cp;
        if (!hex4(cp)) return Fail("bad \\u escape");
        // A high surrogate needs a low one right after it: D83D and DE00 give 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. A half without its partner becomes U+FFFD and does not fail the
        // text.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t lo = 0;
          size_t save = pos_;
          if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
            pos_ += 2;
            if (hex4(lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              // Back to the second backslash, so that escape is decoded on its own in the next
              // turn: D83D followed by 0041 gives U+FFFD and then A.
              pos_ = save;
              cp = 0xFFFD;
            }
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
        break;
      }
      default: return Fail("bad escape in a string");
    }
  }
  return Fail("unterminated string");
}

// Applies JSON's number grammar before any conversion. A leading zero ends the integer part, so
// 012 yields the token 0 and leaves 12 for the next call to reject. pos_ moves only on success, so
// an error points at the number's start.
bool Reader::NumberToken(std::string_view& tok) {
  size_t start = pos_;
  size_t p = pos_;
  auto digit = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
  if (p < s_.size() && s_[p] == '-') ++p;
  if (!digit(p)) return Fail("bad number");
  if (s_[p] == '0') {
    ++p;
  } else {
    while (digit(p)) ++p;
  }
  if (p < s_.size() && s_[p] == '.') {
    ++p;
    if (!digit(p)) return Fail("bad number");
    while (digit(p)) ++p;
  }
  if (p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) {
    ++p;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
    if (!digit(p)) return Fail("bad number");
    while (digit(p)) ++p;
  }
  tok = s_.substr(start, p - start);
  pos_ = p;
  return true;
}

bool Reader::ReadInt(int32_t& v) {
  // The && false turns even a successful skip into a failed read. The reader itself fails only if
  // the skipped value is malformed.
  if (Peek() != Type::Number) return SkipValue() && false;
  std::string_view tok;
  if (!NumberToken(tok)) return false;
  int32_t i;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), i);
  if (r.ec == std::errc() && r.ptr == tok.data() + tok.size()) {
    v = i;
    return true;
  }
  // 3.0 or 1e2: accept when it is a whole number in range.
  double d;
  // A double holds every int32 exactly, so the range test is exact too. 2.5 and 3000000000 both
  // return false with the token already consumed.
  auto rd = std::from_chars(tok.data(), tok.data() + tok.size(), d);
  if (rd.ec == std::errc() && rd.ptr == tok.data() + tok.size() && d == std::floor(d) && d >= INT32_MIN &&
      d <= INT32_MAX) {
    v = static_cast<int32_t>(d);
    return true;
  }
  return false;
}

bool Reader::ReadFloat(float& v) {
  if (Peek() != Type::Number) return SkipValue() && false;
  std::string_view tok;
  if (!NumberToken(tok)) return false;
  // A local keeps `v` untouched when the number does not fit, as with 1e99.
  float f;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), f);
  if (r.ec == std::errc() && r.ptr == tok.data() + tok.size()) {
    v = f;
    return true;
  }
  return false;
}

bool Reader::Literal(std::string_view word) {
  // substr stops at the end of the text, so a cut-off "tru" compares unequal. pos_ must lie inside
  // the text, which the callers' Peek has ensured.
  if (s_.substr(pos_, word.size()) != word) return Fail("bad literal");
  pos_ += word.size();
  return true;
}

bool Reader::ReadBool(bool& v) {
  if (Peek() != Type::Bool) return SkipValue() && false;
  if (s_[pos_] == 't') {
    if (!Literal("true")) return false;
    v = true;
  } else {
    if (!Literal("false")) return false;
    v = false;
  }
  return true;
}

bool Reader::ReadString(std::string& v) {
  Type t = Peek();
  if (t == Type::Null) {
    if (!Literal("null")) return false;
    v.clear();
    return true;
  }
  if (t != Type::String) return SkipValue() && false;
  return ParseString(v);
}

bool Reader::SkipValue() { return Skip(0); }

bool Reader::Skip(int depth) {
  // Bounds the recursion, and so the stack use, on deeply nested text. The outermost value has
  // depth 0, so depths 0 to 200 pass.
  if (depth > 200) return Fail("nesting too deep");
  switch (Peek()) {
    case Type::Null: return Literal("null");
    case Type::Bool: return s_[pos_] == 't' ? Literal("true") : Literal("false");
    case Type::Number: {
      std::string_view tok;
      return NumberToken(tok);
    }
    case Type::String: {
      std::string tmp;
      return ParseString(tmp);
    }
    case Type::Array: {
      if (!BeginArray()) return false;
      while (NextElement())
        if (!Skip(depth + 1)) return false;
      // The loop also ends on an error, so the flag decides the result.
      return !failed_;
    }
    case Type::Object: {
      if (!BeginObject()) return false;
      std::string key;
      while (NextMember(key))
        if (!Skip(depth + 1)) return false;
      return !failed_;
    }
    case Type::End: return Fail("unexpected end of text");
    // After an earlier error Peek returns Invalid and ends up here as well; Fail then keeps the
    // first message.
    default: return Fail("unexpected character");
  }
}

bool Reader::AtEnd() {
  SkipWs();
  return pos_ >= s_.size();
}

}  // namespace jsonio
