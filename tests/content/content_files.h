// Shared helpers of the content tests: where the content lives and how to read it.
#pragma once
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace content_test {

inline std::string ContentDir() { return std::string(BW_SOURCE_DIR) + "/content"; }

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parses a content file; an unreadable or malformed file gives a discarded value.
inline nlohmann::json LoadJson(const std::string& relPath) {
  return nlohmann::json::parse(ReadText(ContentDir() + "/" + relPath), nullptr, false);
}

// The names of every point and volume the campus promises to provide.
inline std::set<std::string> CampusPointNames() {
  std::set<std::string> names;
  nlohmann::json doc = LoadJson("scenes/points.json");
  if (doc.is_discarded()) return names;
  for (const auto& p : doc["points"]) names.insert(p.value("name", ""));
  for (const auto& v : doc["volumes"]) names.insert(v.value("name", ""));
  return names;
}

}  // namespace content_test
