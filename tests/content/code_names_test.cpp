// The names the game's code looks things up by exist in the content.
//
// The game's sources (game/**/*.cpp|h, and engine/locomotion, which drives the characters'
// animators by name) are scanned for string literals handed to the lookup
// calls listed in kLookups (tags, layers, objects by name, resources by path, animator
// parameters), plus two naming conventions that also catch names kept in constants and
// tables: "Is..." literals are animator bools, and "Effect/...", "UI/...", "Material/..."
// literals are resource paths. Each name must be found in the content: in the scene and
// template files, the material files, the animator graphs, or among what the code itself
// registers or creates (a template by path, an object by name). A failure names the source
// line and what is missing.
//
// The content's own references are checked too: every template builds through the component
// registry, and every resource path, mesh, material and animator graph named in a scene or
// template file exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content_files.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/modules.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "game/game.h"

using content_test::ContentDir;
using content_test::ReadText;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

enum class Kind { Tag, Layer, Object, Resource, AnimParam };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Tag: return "tag";
    case Kind::Layer: return "layer";
    case Kind::Object: return "object name";
    case Kind::Resource: return "resource path";
    case Kind::AnimParam: return "animator parameter";
  }
  return "?";
}

// The lookup calls whose string arguments name content. `allArgs`: every literal argument
// counts (GetMask("A", "B")), else only a literal first argument.
struct Lookup {
  const char* call;
  Kind kind;
  bool allArgs = false;
};
constexpr Lookup kLookups[] = {
    {"FindWithTag", Kind::Tag},
    {"FindGameObjectWithTag", Kind::Tag},
    {"FindGameObjectsWithTag", Kind::Tag},
    {"CompareTag", Kind::Tag},
    {"NameToLayer", Kind::Layer},
    {"GetMask", Kind::Layer, true},
    {"Find", Kind::Object},  // runtime, transform (a child path) and library look-ups; see Classify
    {"FindChild", Kind::Object},
    {"FindDeepChild", Kind::Object},
    {"Instantiate", Kind::Resource},
    {"HasResource", Kind::Resource},
    {"SetBool", Kind::AnimParam},
    {"SetFloat", Kind::AnimParam},
    {"SetInteger", Kind::AnimParam},
    {"SetTrigger", Kind::AnimParam},
    {"ResetTrigger", Kind::AnimParam},
    {"GetBool", Kind::AnimParam},
    {"GetFloat", Kind::AnimParam},
    {"GetInteger", Kind::AnimParam},
    {"CrossFade", Kind::AnimParam},  // a state name
    {"CrossFadeInFixedTime", Kind::AnimParam},
    {"Play", Kind::AnimParam},
};

// Calls through which the code itself provides a name.
constexpr const char* kCreatesObject[] = {"CreateObject", "CreateTemplate", "SetName"};
constexpr const char* kRegistersResource[] = {"RegisterResource", "Register"};
constexpr const char* kSetsTag[] = {"SetTag"};

// Resource folders: a literal that starts with one of these is a resource path wherever it
// appears in the code.
constexpr const char* kResourcePrefixes[] = {"Effect/", "UI/", "Character/", "Item/", "Vehicle/",
                                             "Material/", "Mesh/", "Texture/", "Scene/"};

bool StartsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

bool IsResourcePath(const std::string& s) {
  for (const char* p : kResourcePrefixes)
    if (StartsWith(s, p) && s.size() > std::string_view(p).size()) return true;
  return false;
}

// "IsTalkA", "IsDakko": the animator bools' naming.
bool IsAnimBoolName(const std::string& s) {
  static const std::regex re("^Is[A-Z][A-Za-z0-9_]*$");
  return std::regex_match(s, re);
}

struct Use {
  std::string file;
  int line = 0;
  std::string call;  // the lookup call, or the convention that found it
  Kind kind;
  std::string name;
  std::string Where() const { return file + ":" + std::to_string(line) + " (" + call + ")"; }
};

// A source file with comments blanked out (string literals kept), so that names in comments
// are not taken for lookups. Line breaks stay where they were.
std::string StripComments(const std::string& src) {
  std::string out = src;
  enum { Code, Line, Block, Str, Chr } st = Code;
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i], n = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (st) {
      case Code:
        if (c == '/' && n == '/') st = Line, out[i] = ' ';
        else if (c == '/' && n == '*') st = Block, out[i] = ' ';
        else if (c == '"') st = Str;
        else if (c == '\'') st = Chr;
        break;
      case Line:
        if (c == '\n') st = Code;
        else out[i] = ' ';
        break;
      case Block:
        if (c == '*' && n == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          st = Code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case Str:
        if (c == '\\') ++i;
        else if (c == '"') st = Code;
        break;
      case Chr:
        if (c == '\\') ++i;
        else if (c == '\'') st = Code;
        break;
    }
  }
  return out;
}

int LineOf(const std::string& text, size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

// The literal arguments of a call whose '(' is at `open`: the first argument's literal (or
// every literal argument when `all`), none when the argument is not a plain literal.
std::vector<std::string> LiteralArgs(const std::string& text, size_t open, bool all) {
  std::vector<std::string> out;
  int depth = 0;
  size_t argStart = open + 1;
  auto take = [&](size_t a, size_t b) {
    static const std::regex lit("^\\s*\\{?\\s*\"([^\"\\\\]*)\"\\s*\\}?\\s*$");
    std::smatch m;
    std::string arg = text.substr(a, b - a);
    if (std::regex_match(arg, m, lit)) out.push_back(m[1]);
  };
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {  // skip over a literal
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (--depth == 0) {
        take(argStart, i);
        break;
      }
    }
    if (c == ',' && depth == 1) {
      take(argStart, i);
      if (!all) break;
      argStart = i + 1;
    }
  }
  return out;
}

// Everything the code refers to, and what it provides itself.
struct CodeScan {
  std::vector<Use> uses;
  std::set<std::string> createdObjects, registeredResources, assignedTags;
  int files = 0;
};

void ScanFile(const fs::path& path, const std::string& label, CodeScan& scan) {
  const std::string text = StripComments(ReadText(path.string()));
  ++scan.files;
  // Calls: an identifier followed by '('.
  static const std::regex call("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\(");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
    auto args = [&](bool all) { return LiteralArgs(text, open, all); };
    for (const Lookup& l : kLookups) {
      if (name != l.call) continue;
      for (const std::string& a : args(l.allArgs)) {
        Kind k = l.kind;
        // Find serves the runtime (an object), a transform (a child path) and the
        // material, mesh and texture libraries (a resource path).
        if (k == Kind::Object && IsResourcePath(a)) k = Kind::Resource;
        // Material properties ("_Outline") share the animator's setter names.
        if (k == Kind::AnimParam && StartsWith(a, "_")) continue;
        if (!a.empty()) scan.uses.push_back({label, LineOf(text, open), name, k, a});
      }
    }
    for (const char* c : kCreatesObject)
      if (name == c)
        for (const std::string& a : args(false)) scan.createdObjects.insert(a);
    for (const char* c : kRegistersResource)
      if (name == c)
        for (const std::string& a : args(false)) scan.registeredResources.insert(a);
    for (const char* c : kSetsTag)
      if (name == c)
        for (const std::string& a : args(false)) scan.assignedTags.insert(a);
  }
  // Conventions over every literal.
  static const std::regex str("\"([^\"\\\\\\n]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), str); it != std::sregex_iterator(); ++it) {
    const std::string s = (*it)[1];
    const int line = LineOf(text, static_cast<size_t>(it->position(0)));
    // A literal joined to more ("Texture/Chara/Skirt" + i) is the start of a name, not a name.
    size_t after = static_cast<size_t>(it->position(0) + it->length(0));
    while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
    if (after < text.size() && text[after] == '+') continue;
    if (!s.empty() && s.back() == '/') continue;
    if (IsAnimBoolName(s)) scan.uses.push_back({label, line, "\"Is...\" literal", Kind::AnimParam, s});
    else if (IsResourcePath(s)) scan.uses.push_back({label, line, "resource-path literal", Kind::Resource, s});
  }
}

// The game's code, and the engine module that drives the characters' animators by name.
constexpr const char* kScannedFolders[] = {"game", "engine/locomotion"};

CodeScan ScanGameCode() {
  CodeScan scan;
  std::vector<fs::path> files;
  for (const char* folder : kScannedFolders) {
    const fs::path root = fs::path(BW_SOURCE_DIR) / folder;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
        files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) ScanFile(f, fs::relative(f, BW_SOURCE_DIR).string(), scan);
  // Duplicates (a call caught by its name and by a convention) are reported once.
  std::sort(scan.uses.begin(), scan.uses.end(), [](const Use& a, const Use& b) {
    return std::tie(a.file, a.line, a.name, a.kind) < std::tie(b.file, b.line, b.name, b.kind);
  });
  scan.uses.erase(std::unique(scan.uses.begin(), scan.uses.end(),
                              [](const Use& a, const Use& b) {
                                return a.file == b.file && a.line == b.line && a.name == b.name && a.kind == b.kind;
                              }),
                  scan.uses.end());
  return scan;
}

// What the content holds.
struct ContentIndex {
  std::set<std::string> objectNames, tagsCarried, animParams, animStates;
  // Every string value of a scene or template file with the file it is in.
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::pair<std::string, std::string>> controllers;  // file, graph path
  std::vector<std::pair<std::string, std::string>> layersUsed, tagsUsed;
  std::vector<fs::path> templateFiles;
};

void IndexObject(const json& o, const std::string& file, ContentIndex& idx) {
  if (!o.is_object()) return;
  if (o.contains("name") && o["name"].is_string()) idx.objectNames.insert(o["name"].get<std::string>());
  if (o.contains("tag") && o["tag"].is_string()) {
    idx.tagsCarried.insert(o["tag"].get<std::string>());
    idx.tagsUsed.emplace_back(file, o["tag"].get<std::string>());
  }
  if (o.contains("layer") && o["layer"].is_string()) idx.layersUsed.emplace_back(file, o["layer"].get<std::string>());
  if (o.contains("components"))
    for (const json& c : o["components"])
      if (c.is_object() && c.contains("controller") && c["controller"].is_string())
        idx.controllers.emplace_back(file, c["controller"].get<std::string>());
  if (o.contains("children"))
    for (const json& c : o["children"]) IndexObject(c, file, idx);
}

void CollectStrings(const json& v, const std::string& file, ContentIndex& idx) {
  if (v.is_string()) idx.strings.emplace_back(file, v.get<std::string>());
  else if (v.is_array() || v.is_object())
    for (const json& e : v) CollectStrings(e, file, idx);
}

ContentIndex IndexContent() {
  ContentIndex idx;
  const fs::path content = ContentDir();
  for (const auto& e : fs::directory_iterator(content / "scenes")) {
    if (e.path().extension() != ".json") continue;
    json doc = json::parse(ReadText(e.path().string()), nullptr, false);
    if (doc.is_discarded() || !doc.contains("objects")) continue;  // points.json lists points, not objects
    const std::string file = fs::relative(e.path(), content).string();
    for (const json& o : doc["objects"]) IndexObject(o, file, idx);
    CollectStrings(doc, file, idx);
  }
  for (const auto& e : fs::recursive_directory_iterator(content / "templates")) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    idx.templateFiles.push_back(e.path());
    json doc = json::parse(ReadText(e.path().string()), nullptr, false);
    if (doc.is_discarded()) continue;
    const std::string file = fs::relative(e.path(), content).string();
    // An instantiated template's root is named after its file.
    idx.objectNames.insert(e.path().stem().string());
    if (doc.contains("root")) IndexObject(doc["root"], file, idx);
    CollectStrings(doc, file, idx);
  }
  std::sort(idx.templateFiles.begin(), idx.templateFiles.end());
  for (const auto& e : fs::directory_iterator(content / "anim" / "graphs")) {
    json g = json::parse(ReadText(e.path().string()), nullptr, false);
    if (g.is_discarded()) continue;
    for (const json& p : g["parameters"]) idx.animParams.insert(p.value("name", ""));
    for (const json& s : g["states"]) idx.animStates.insert(s.value("name", ""));
  }
  return idx;
}

// The game set up as the app does (headless): its tags and layers, components, materials and
// template resources.
class CodeNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bw::Audio::Init(true);
    rt = new bw::Runtime();
    bw::RegisterEngineModuleComponents();
    bw::InstallEngineModules(*rt, true, "");
    game::Register(*rt, true);
    scan = new CodeScan(ScanGameCode());
    content = new ContentIndex(IndexContent());
  }
  static void TearDownTestSuite() {
    delete scan;
    delete content;
    delete rt;
    scan = nullptr;
    content = nullptr;
    rt = nullptr;
  }

  static bool ResourceExists(const std::string& path) {
    if (StartsWith(path, "Material/")) return bw::MaterialLibrary::Find(path) != nullptr;
    if (StartsWith(path, "Mesh/")) return bw::MeshLibrary::Find(path) != nullptr;
    if (StartsWith(path, "Texture/")) return bw::TextureLibrary::Find(path) != nullptr;
    return rt->HasResource(path) || scan->registeredResources.count(path) > 0;
  }

  // The uses of one kind that `exists` rejects, one line each.
  template <class F>
  static std::string Missing(Kind kind, F exists) {
    std::string out;
    int n = 0;
    for (const Use& u : scan->uses) {
      if (u.kind != kind || exists(u.name)) continue;
      out += "\n  " + u.Where() + ": " + KindName(kind) + " \"" + u.name + "\"";
      ++n;
    }
    return n == 0 ? std::string() : std::to_string(n) + " missing:" + out;
  }

  static int Count(Kind kind) {
    return static_cast<int>(std::count_if(scan->uses.begin(), scan->uses.end(), [&](const Use& u) { return u.kind == kind; }));
  }

  static inline bw::Runtime* rt = nullptr;
  static inline CodeScan* scan = nullptr;
  static inline ContentIndex* content = nullptr;
};

// The scan itself works: it sees the game's sources and the lookups everyone knows are there.
TEST_F(CodeNames, ScanFindsTheKnownLookups) {
  EXPECT_GT(scan->files, 50);
  auto has = [](Kind k, const std::string& name) {
    return std::any_of(scan->uses.begin(), scan->uses.end(),
                       [&](const Use& u) { return u.kind == k && u.name == name; });
  };
  EXPECT_TRUE(has(Kind::Tag, "Corpse"));
  EXPECT_TRUE(has(Kind::Layer, "NPC"));
  EXPECT_TRUE(has(Kind::Object, "GameManager"));
  EXPECT_TRUE(has(Kind::Resource, "Effect/Piss"));
  EXPECT_TRUE(has(Kind::Resource, "UI/DamageUI"));
  EXPECT_TRUE(has(Kind::AnimParam, "IsDakko"));
  EXPECT_TRUE(has(Kind::AnimParam, "IsTalkA"));
  if (fs::exists(fs::path(BW_SOURCE_DIR) / "engine/locomotion")) {
    EXPECT_TRUE(has(Kind::AnimParam, "IsGrounded"));
    EXPECT_TRUE(has(Kind::AnimParam, "JumpMove")) << "a state the locomotion cross-fades to";
  }
  for (Kind k : {Kind::Tag, Kind::Layer, Kind::Object, Kind::Resource, Kind::AnimParam})
    RecordProperty(KindName(k), Count(k));
}

TEST(CodeScanner, ReadsLiteralArgumentsAndIgnoresComments) {
  const std::string src = StripComments(
      "a.CompareTag(\"NPC\"); // CompareTag(\"InComment\")\n"
      "/* FindWithTag(\"Block\") */ x = GetMask(\"Player\", \"NPC\");\n"
      "go->CompareTag(tagName); rt.Find(\"A(1)\");\n");
  EXPECT_EQ(src.find("InComment"), std::string::npos);
  EXPECT_EQ(src.find("Block"), std::string::npos);
  EXPECT_EQ(LiteralArgs(src, src.find('('), false), std::vector<std::string>{"NPC"});
  const size_t mask = src.find("GetMask(") + 7;
  EXPECT_EQ(LiteralArgs(src, mask, true), (std::vector<std::string>{"Player", "NPC"}));
  EXPECT_TRUE(LiteralArgs(src, src.find("CompareTag(tag") + 10, false).empty());
  EXPECT_EQ(LiteralArgs(src, src.find("Find(") + 4, false), std::vector<std::string>{"A(1)"});
  EXPECT_EQ(LineOf(src, src.find("GetMask")), 2);
}

// A tag searched for must be carried by something in the content (or be given by the code);
// a tag only compared against must at least be in the tag table.
TEST_F(CodeNames, EveryTagSearchedForIsCarriedAndEveryTagComparedIsKnown) {
  for (Use& u : scan->uses)
    if (u.kind == Kind::Tag && u.call != "CompareTag" && !(content->tagsCarried.count(u.name) || scan->assignedTags.count(u.name)))
      ADD_FAILURE() << u.Where() << ": no scene or template object carries the tag \"" << u.name
                    << "\" and the code gives it to none";
  EXPECT_EQ(Missing(Kind::Tag, [](const std::string& t) { return bw::Tags::Exists(t); }), "");
}

TEST_F(CodeNames, EveryLayerIsNamed) {
  EXPECT_EQ(Missing(Kind::Layer, [](const std::string& l) { return bw::LayerMask::NameToLayer(l) >= 0; }), "");
}

TEST_F(CodeNames, EveryObjectNameIsInASceneOrTemplateOrMadeByTheCode) {
  EXPECT_EQ(Missing(Kind::Object,
                    [](const std::string& path) {
                      // A child path "A/B": every step is an object of that name.
                      size_t start = 0;
                      while (start <= path.size()) {
                        size_t slash = path.find('/', start);
                        std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                        if (!step.empty() && !content->objectNames.count(step) && !scan->createdObjects.count(step))
                          return false;
                        if (slash == std::string::npos) break;
                        start = slash + 1;
                      }
                      return true;
                    }),
            "");
}

TEST_F(CodeNames, EveryResourcePathExists) {
  EXPECT_EQ(Missing(Kind::Resource, [](const std::string& p) { return ResourceExists(p); }), "");
}

TEST_F(CodeNames, EveryAnimatorParameterIsInTheCharacterGraph) {
  EXPECT_EQ(Missing(Kind::AnimParam,
                    [](const std::string& p) { return content->animParams.count(p) || content->animStates.count(p); }),
            "");
}

// --- the content's own references ------------------------------------------------------------

TEST_F(CodeNames, EveryTemplateBuildsThroughTheComponentRegistry) {
  ASSERT_FALSE(content->templateFiles.empty());
  std::string failures;
  for (const fs::path& f : content->templateFiles) {
    bw::GameObject* root = rt->CreateTemplate(f.stem().string());  // named as when registered
    bw::SceneLoadError err;
    const std::string label = fs::relative(f, ContentDir()).string();
    if (!bw::SceneData::BuildTemplate(*rt, *root, ReadText(f.string()), label, &err))
      failures += "\n  " + err.ToString();
  }
  EXPECT_EQ(failures, "");
}

TEST_F(CodeNames, EveryResourceMeshAndMaterialNamedInTheContentExists) {
  std::set<std::string> seen;
  std::string failures;
  for (const auto& [file, value] : content->strings) {
    // Some fields hold a comma-separated list of materials.
    size_t start = 0;
    while (start <= value.size()) {
      const size_t comma = value.find(',', start);
      const std::string s = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (IsResourcePath(s) && s.back() != '/' && seen.insert(file + "|" + s).second && !ResourceExists(s))
        failures += "\n  " + file + ": \"" + s + "\"";
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  EXPECT_EQ(failures, "");
}

TEST_F(CodeNames, EveryAnimatorGraphNamedInTheContentExists) {
  std::string failures;
  std::set<std::string> seen;
  for (const auto& [file, graph] : content->controllers) {
    if (!seen.insert(graph).second) continue;
    if (!fs::exists(fs::path(ContentDir()) / "anim" / graph)) failures += "\n  " + file + ": \"" + graph + "\"";
  }
  EXPECT_EQ(failures, "");
}

TEST_F(CodeNames, EveryTagAndLayerTheContentUsesIsKnown) {
  std::string failures;
  std::set<std::string> seen;
  for (const auto& [file, tag] : content->tagsUsed)
    if (seen.insert("t" + tag).second && !bw::Tags::Exists(tag)) failures += "\n  " + file + ": tag \"" + tag + "\"";
  for (const auto& [file, layer] : content->layersUsed)
    if (seen.insert("l" + layer).second && bw::LayerMask::NameToLayer(layer) < 0)
      failures += "\n  " + file + ": layer \"" + layer + "\"";
  EXPECT_EQ(failures, "");
}

}  // namespace
