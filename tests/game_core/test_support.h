// Helpers for the game core tests: temp folders, file access, captured log lines and a
// locale whose decimal separator is a comma.
#pragma once
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bw-core-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> FilesContaining(const std::string& dir, const std::string& part) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().string());
  return out;
}

// Log lines at warning level and above, while alive.
class LogCapture {
 public:
  LogCapture() {
    id_ = bw::Log::AddListener([this](bw::LogLevel level, std::string_view msg) {
      if (level >= bw::LogLevel::Warning) lines.emplace_back(msg);
      all.emplace_back(msg);
    });
  }
  ~LogCapture() { bw::Log::RemoveListener(id_); }
  std::vector<std::string> lines;
  std::vector<std::string> all;

 private:
  int id_;
};

// Switches the C and C++ locales to German (decimal comma) for the scope, building the
// locale in a temp folder when the system has none. `active()` is false when that fails.
class CommaLocale {
 public:
  CommaLocale() {
    static const Holder holder{Build()};
    const std::string& dir = holder.dir;
    if (dir.empty()) return;
    ::setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      try {
        old_ = std::locale::global(std::locale("de_DE.UTF-8"));
      } catch (...) {
      }
      active_ = true;
    }
  }
  ~CommaLocale() {
    if (active_) {
      std::setlocale(LC_ALL, "C");
      std::locale::global(old_);
    }
    ::unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  struct Holder {
    std::string dir;
    ~Holder() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  };
  static std::string Build() {
    std::string dir = (std::filesystem::temp_directory_path() / ("bw-locale-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return dir;
  }
  bool active_ = false;
  std::locale old_;
};

// A silent mono 8-bit WAV file of the given length.
inline void WriteSilentWav(const std::string& path, float seconds, int rate = 8000) {
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto le16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  uint32_t samples = static_cast<uint32_t>(seconds * static_cast<float>(rate));
  std::string w = "RIFF";
  le32(w, 36 + samples);
  w += "WAVEfmt ";
  le32(w, 16);
  le16(w, 1);  // PCM
  le16(w, 1);  // mono
  le32(w, static_cast<uint32_t>(rate));
  le32(w, static_cast<uint32_t>(rate));  // bytes per second
  le16(w, 1);
  le16(w, 8);
  w += "data";
  le32(w, samples);
  w.append(samples, static_cast<char>(0x80));
  WriteAll(path, w);
}
