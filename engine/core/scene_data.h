// Scenes and templates as data (JSON), built through the component registry.
//
// A scene or template file:
//   { "objects": [ {
//       "name": "GameManager", "tag": "GameController", "layer": "Default", "active": true,
//       "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],      (local; rotation = Euler degrees)
//       "components": [ { "type": "TimeManager", "enabled": true, "dayLength": 1440 } ],
//       "children": [ ... ],
//       "template": "Character/f02"        (optional: instantiate that resource here, then apply the above)
//   } ] }
// A template file has a single "root" object instead of "objects".
// Object references in fields are paths: "/Root/Child" from a root, or a plain name (the first object of that
// name in the same file). Component references name the object; the field's type picks the component.
// Errors name the file, the object (its path) and the field.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace bw {

class Runtime;
class GameObject;

struct SceneLoadError {
  std::string file, object, field, message;
  std::string ToString() const;
};

// A scene file read and parsed, not yet built (see SceneData::ParseSceneFile).
class ParsedScene;

class SceneData {
 public:
  // Build the objects of a scene file into the running world. Objects are created inactive, their fields set and
  // references resolved, and only then activated, so Awake sees a complete scene. On error nothing is kept.
  static bool LoadScene(Runtime& rt, std::string_view jsonText, const std::string& fileLabel, SceneLoadError* err);
  static bool LoadSceneFile(Runtime& rt, const std::string& path, SceneLoadError* err);
  // The same in two halves: reading and parsing touch no object (a scene's preparation may
  // do it on a worker thread); building makes the objects. Null (and `err`) when the file
  // cannot be read or is not JSON.
  static std::shared_ptr<const ParsedScene> ParseSceneFile(const std::string& path, SceneLoadError* err);
  static bool LoadScene(Runtime& rt, const ParsedScene& scene, SceneLoadError* err);
  // Build a template (no lifecycle) from a template file into `root`.
  static bool BuildTemplate(Runtime& rt, GameObject& root, std::string_view jsonText, const std::string& fileLabel,
                            SceneLoadError* err);
  // Register every *.json below `folder` as a resource: folder/Character/f02.json -> "Character/f02".
  static int RegisterTemplateFolder(Runtime& rt, const std::string& folder);
  // Register a scene backed by a file; errors are logged with file, object and field.
  static void RegisterSceneFile(Runtime& rt, const std::string& sceneName, const std::string& path);
  // The live world as JSON: every object with its tag, layer, active flags, pose and components' fields.
  static std::string DumpWorld(Runtime& rt);
};

}  // namespace bw
