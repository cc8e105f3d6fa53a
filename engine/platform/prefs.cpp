/*
 * Keeps named integers in one in-memory map and mirrors them to a JSON file. The public calls,
 * apart from Reload, first go through Ensure, which reads the file on first use; a change then
 * goes through Write, which puts the whole map on disk again. The map leads while the program
 * runs: a failed write is logged and the new value stays in memory. A file that cannot be used is
 * set aside and the map starts empty.
 */
#include "engine/platform/prefs.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/file_util.h"
#include "engine/platform/platform.h"

namespace bw {
namespace {

struct PrefsState {
  bool loaded = false;
  std::string path;
  std::map<std::string, int> values;  // sorted: the file is the same for the same values
};

PrefsState& S() {
  static PrefsState s;
  return s;
}

void AppendEscaped(std::string& out, const std::string& s) {
  out += '"';
  // Unsigned, because a signed char would make the bytes of UTF-8 text from 0x80 up negative and
  // send them into the control-character branch; as it is they are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void Load() {
  auto& s = S();
  // Set before the early return, so a missing file counts as loaded and later calls do not look
  // for it again.
  s.loaded = true;
  s.values.clear();
  s.path = Platform::persistentDataPath() + "/prefs.json";
  if (!files::Exists(s.path)) return;
  std::string text, error;
  std::string problem;
  if (!files::ReadWholeFile(s.path, text, &error)) {
    problem = "cannot be read (" + error + ")";
  } else {
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
      problem = "is not a JSON object";
    } else {
      for (auto& [key, value] : doc.items()) {
        if (value.is_number_integer() && value.get<long long>() >= INT32_MIN && value.get<long long>() <= INT32_MAX) {
          s.values[key] = static_cast<int>(value.get<long long>());
        } else {
          problem = "has a value that is not a small integer (\"" + key + "\")";
          // One bad value, such as 2147483648 or 1.5, also drops the keys already taken, so a
          // half-read set is not used.
          s.values.clear();
          break;
        }
      }
    }
  }
  if (problem.empty()) return;
  std::string aside = files::KeepAside(s.path);
  Log::Warning("Preferences file " + s.path + " " + problem + "; " +
               (aside.empty() ? std::string("it could not be moved aside") : "kept as " + aside) +
               "; starting with empty preferences");
}

void Ensure() {
  if (!S().loaded) Load();
}

void Write() {
  auto& s = S();
  std::string out = "{";
  bool first = true;
  for (auto& [k, v] : s.values) {
    if (!first) out += ',';
    first = false;
    AppendEscaped(out, k);
    out += ':';
    char buf[16];
    // to_chars writes no terminating zero, so the text ends at r.ptr; the longest value,
    // -2147483648, takes 11 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
  out += "}\n";
  try {
    files::WriteFileAtomic(s.path, out);
  } catch (const std::system_error& e) {
    Log::Error(std::string("Cannot write the preferences: ") + e.what());
  }
}

}  // namespace

int Prefs::GetInt(const std::string& key, int defaultValue) {
  Ensure();
  auto it = S().values.find(key);
  return it == S().values.end() ? defaultValue : it->second;
}

void Prefs::SetInt(const std::string& key, int value) {
  Ensure();
  auto [it, inserted] = S().values.try_emplace(key, value);
  if (!inserted) {
    // An unchanged value costs no write, unless the file has gone and has to be made again.
    if (it->second == value && files::Exists(S().path)) return;
    it->second = value;
  }
  Write();
}

bool Prefs::HasKey(const std::string& key) {
  Ensure();
  return S().values.count(key) != 0;
}

void Prefs::DeleteKey(const std::string& key) {
  Ensure();
  if (S().values.erase(key)) Write();
}

void Prefs::DeleteAll() {
  Ensure();
  S().values.clear();
  Write();
}

void Prefs::Reload() { Load(); }

std::string Prefs::filePath() {
  Ensure();
  return S().path;
}

std::vector<std::string> Prefs::Keys() {
  Ensure();
  std::vector<std::string> out;
  for (auto& kv : S().values) out.push_back(kv.first);
  return out;
}

}  // namespace bw
