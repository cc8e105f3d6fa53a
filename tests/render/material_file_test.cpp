// Material files: named materials registered from data, faults named by file, entry and field.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/render/material.h"

using namespace bw;

namespace {
// The process id in the name keeps test processes running side by side apart. A second call with
// the same name in one process overwrites the file, and the caller removes it.
std::string Write(const std::string& name, const std::string& text) {
  auto p = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(p) << text;
  return p.string();
}
}  // namespace

// LoadFile() returns how many materials it registered. The short form "color" ends up under
// "_Color", while "colors" and "floats" use the property names as they are; a colour may leave out
// "a".
TEST(MaterialFile, RegistersColoursAndFloats) {
  std::string f = Write("mats_ok", R"({"materials": [
    {"name": "Material/Test/Wall", "shader": "Brindlewood/Lit", "color": {"r": 0.5, "g": 0.25, "b": 1, "a": 1}},
    {"name": "Material/Test/Sky", "shader": "Brindlewood/Sky", "colors": {"_SkyColor": {"r": 0.1, "g": 0.2, "b": 0.3}},
     "floats": {"_Outline": 0.02}}]})");
  std::string error;
  EXPECT_EQ(MaterialLibrary::LoadFile(f, &error), 2) << error;
  auto wall = MaterialLibrary::Find("Material/Test/Wall");
  ASSERT_NE(wall, nullptr);
  EXPECT_FLOAT_EQ(wall->GetColor("_Color").g, 0.25f);
  auto sky = MaterialLibrary::Find("Material/Test/Sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_FLOAT_EQ(sky->GetColor("_SkyColor").b, 0.3f);
  EXPECT_FLOAT_EQ(sky->GetFloat("_Outline"), 0.02f);
  std::filesystem::remove(f);
}

// The message has to hold the file's path and the place of the fault. An entry without a name is
// given by its index, hence "material 0". In the first case the valid A comes before the faulty B,
// and the count is still 0.
TEST(MaterialFile, FaultsNameTheEntryAndLoadNothing) {
  struct Case {
    const char* text;
    const char* mentions;
  } cases[] = {
      {R"({"materials": [{"name": "Material/Test/A"}, {"name": "Material/Test/B", "shader": "Nope"}]})", "\"Material/Test/B\", field \"shader\""},
      {R"({"materials": [{"name": "Material/Test/C", "color": "red"}]})", "field \"color\""},
      {R"({"materials": [{"shader": "Brindlewood/Lit"}]})", "material 0"},
      {R"({"mats": []})", "\"materials\""},
      {R"({not json)", "not valid JSON"},
  };
  for (auto& c : cases) {
    std::string f = Write("mats_bad", c.text);
    std::string error;
    EXPECT_EQ(MaterialLibrary::LoadFile(f, &error), 0) << c.text;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_NE(error.find(f), std::string::npos) << error;
    std::filesystem::remove(f);
  }
  EXPECT_EQ(MaterialLibrary::Find("Material/Test/A"), nullptr);  // nothing of a faulty file is kept
  std::string error;
  // An unreadable file also returns 0, so only the error text tells it from a faulty one.
  EXPECT_EQ(MaterialLibrary::LoadFile("/nonexistent/mats.json", &error), 0);
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}
