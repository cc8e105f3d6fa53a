// Scenes and templates as data: fields, references, errors that name file, object and field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"

using namespace bw;

namespace {
// Has one field of each kind that scene data can fill: numbers, text, vector, colour, lists, and
// references to objects and to a component.
class Door : public Component {
  BW_COMPONENT(Door)
  float speed = 1;
  int count = 0;
  bool locked = false;
  std::string label;
  Vec3 offset{0.0f};
  Color tint;
  std::vector<int> codes;
  Ref<GameObject> partner;
  std::vector<Ref<GameObject>> points;
  Ref<Door> other;
  bool partnerSeenInAwake = false;
  // These names are the keys a scene file may use for a Door. A key that is not among them is an
  // error, as "sped" shows below.
  void Reflect(Reflector& r) override {
    r.Field("speed", speed);
    r.Field("count", count);
    r.Field("locked", locked);
    r.Field("label", label);
    r.Field("offset", offset);
    r.Field("tint", tint);
    r.Field("codes", codes);
    r.Field("partner", partner);
    r.Field("points", points);
    r.Field("other", other);
  }
  // Records whether the reference was already set when Awake ran. It is left out of Reflect, so
  // scene data cannot set it.
  void Awake() override { partnerSeenInAwake = static_cast<bool>(partner); }
};

class SceneDataTest : public ::testing::Test {
 protected:
  // Scene text names components and tags by string, so both must be known before loading.
  // Otherwise the load fails on "type" or "tag", as in the error cases below.
  void SetUp() override {
    ComponentRegistry::Register<Door>();
    Tags::Add("StayPoint");
  }
  Runtime rt;
  SceneLoadError err;
};

// DoorA refers to DoorB before DoorB is described, and DoorB refers back, so references can be
// resolved only once every object exists. One uses a path from the root, the others bare names.
const char* kScene = R"({"objects": [
  {"name": "School", "children": [
     {"name": "DoorA", "tag": "StayPoint", "position": [1, 2, 3], "rotation": [0, 90, 0],
      "components": [{"type": "Door", "speed": 2.5, "count": 3, "locked": true, "label": "教室",
                      "offset": [0, 1, 0], "tint": "#ff8000", "codes": [1, 2],
                      "partner": "/School/DoorB", "points": ["DoorB", "Hidden"], "other": "DoorB"}]},
     {"name": "DoorB", "components": [{"type": "Door", "partner": "DoorA"}]},
     {"name": "Hidden", "active": false}
  ]}
]})";
}  // namespace

TEST_F(SceneDataTest, FieldsAndReferencesAreSetBeforeAwake) {
  ASSERT_TRUE(SceneData::LoadScene(rt, kScene, "test.json", &err)) << err.ToString();
  GameObject* a = rt.Find("School/DoorA");
  ASSERT_NE(a, nullptr);
  auto* d = a->GetComponent<Door>();
  EXPECT_FLOAT_EQ(d->speed, 2.5f);
  EXPECT_EQ(d->count, 3);
  EXPECT_TRUE(d->locked);
  EXPECT_EQ(d->label, "教室");
  // The green part of #ff8000 is hex 80, which is 128 of 255, about 0.502.
  EXPECT_NEAR(d->tint.g, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(d->codes, (std::vector<int>{1, 2}));
  EXPECT_EQ(a->tag(), "StayPoint");
  EXPECT_NEAR(a->transform().position().z, 3.0f, 1e-5f);
  EXPECT_EQ(d->partner->name(), "DoorB");
  ASSERT_EQ(d->points.size(), 2u);
  // A reference may point at an inactive object, unlike Find, which skips those.
  EXPECT_EQ(d->points[1]->name(), "Hidden");
  EXPECT_FALSE(d->points[1]->activeInHierarchy());
  // The file gives just an object's name; because the field is a Ref<Door>, it resolves to the
  // Door on that object.
  ASSERT_TRUE(d->other);
  EXPECT_EQ(d->other->gameObject()->name(), "DoorB");
  EXPECT_TRUE(d->partnerSeenInAwake);
  EXPECT_TRUE(rt.Find("School/DoorB")->GetComponent<Door>()->partnerSeenInAwake);
}

TEST_F(SceneDataTest, ErrorsNameFileObjectAndFieldAndKeepNothing) {
  struct Case {
    const char* text;
    const char* object;
    const char* field;
  } cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Door", "speed": "fast"}]}]})", "/A (Door)", "speed"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Door", "sped": 1}]}]})", "/A (Door)", "sped"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "/A", "type"},
      {R"({"objects": [{"name": "A", "tag": "NoSuchTag"}]})", "/A", "tag"},
      {R"({"objects": [{"name": "A", "layer": "NoSuchLayer"}]})", "/A", "layer"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Door", "partner": "Z"}]}]}]})",
       "/A/B (Door)", "partner"},
      {R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})", "/A", "postion"},
      {R"({"objects": [{"name": "A", "template": "Nowhere/X"}]})", "/A", "template"},
  };
  // All cases share one runtime, so a count of 0 after each shows that a failed load takes back
  // the objects it had begun, such as A and B in the partner case.
  for (auto& c : cases) {
    SceneLoadError e;
    EXPECT_FALSE(SceneData::LoadScene(rt, c.text, "bad.json", &e)) << c.text;
    EXPECT_EQ(e.file, "bad.json");
    // An error in a component's field adds the type in brackets to the object's path; an error in
    // the object's own keys gives the path alone.
    EXPECT_EQ(e.object, c.object) << c.text;
    EXPECT_EQ(e.field, c.field) << c.text;
    EXPECT_EQ(rt.objectCount(), 0u) << c.text;
  }
  SceneLoadError e;
  // Text that cannot be parsed has no object or field to name, but the message must still name the
  // file.
  EXPECT_FALSE(SceneData::LoadScene(rt, "{not json", "broken.json", &e));
  EXPECT_NE(e.ToString().find("broken.json"), std::string::npos);
}

TEST_F(SceneDataTest, TemplatesFromAFolderInstantiateAndDump) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("bw_tpl_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Character");
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the folder is read.
  std::ofstream(dir / "Character" / "f02.json")
      << R"({"root": {"tag": "StayPoint", "components": [{"type": "Door", "count": 9, "partner": "Head"}],
                      "children": [{"name": "Head", "position": [0, 1.5, 0]}]}})";
  // The result is the number of templates registered. The resource path is the path below the
  // folder without the extension: Character/f02.
  EXPECT_EQ(SceneData::RegisterTemplateFolder(rt, dir.string()), 1);
  ASSERT_TRUE(rt.HasResource("Character/f02"));
  GameObject* g = rt.Instantiate("Character/f02");
  ASSERT_NE(g, nullptr);
  // The root in the file has no name, so it takes the file's.
  EXPECT_EQ(g->name(), "f02");
  EXPECT_EQ(g->tag(), "StayPoint");
  auto* d = g->GetComponent<Door>();
  EXPECT_EQ(d->count, 9);
  ASSERT_TRUE(d->partner);
  EXPECT_EQ(d->partner->transform().parent(), &g->transform());  // remapped to the copy's head
  // The dump writes references as paths from the root and puts no space after a colon; the
  // searches below depend on both.
  std::string dump = SceneData::DumpWorld(rt);
  EXPECT_NE(dump.find("\"count\":9"), std::string::npos);
  EXPECT_NE(dump.find("\"partner\":\"/f02/Head\""), std::string::npos);
  fs::remove_all(dir);
}

TEST_F(SceneDataTest, SceneFilesRegisterAsScenes) {
  namespace fs = std::filesystem;
  fs::path f = fs::temp_directory_path() / ("bw_scene_" + std::to_string(::getpid()) + ".json");
  std::ofstream(f) << kScene;
  SceneData::RegisterSceneFile(rt, "Campus", f.string());
  // Loading goes by the registered name and not by the file path.
  ASSERT_TRUE(rt.LoadSceneNow("Campus"));
  EXPECT_NE(rt.Find("School/DoorA"), nullptr);
  fs::remove(f);
}
