// The game scene ("GameScene"): the campus file, and on top of it the HUD, the characters of
// the people file at their start points (each with its timetable, its area sub-routes and
// the item on its shoulder), the police officers' bodies and the follow camera.
//
// What is added is data too: the template "Scene/GameScene" (a GameSceneSetup on its root,
// and children named like scene objects whose components are added to those objects), the
// HUD template it names ("UI/Hud") and the people files. Renaming a student in people.json
// or moving a HUD panel needs no rebuild.
#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Runtime;
class Text;
}  // namespace bw

// The set-up of the game scene, on the root of the template "Scene/GameScene".
class GameSceneSetup : public bw::Component {
 public:
  BW_COMPONENT(GameSceneSetup)
  // The HUD canvas template.
  std::string hud = "UI/Hud";
  // The templates of the characters: this path followed by a model name.
  std::string characterTemplates = "Character/NPC/";
  // The character model of each body type (entry = NetworkPlayer charaType), used for a
  // person of the people file that names no "model" of its own.
  std::vector<std::string> characterModels;
  // The avatar models offered in auto mode (PersonManager.playerNpc), each named as the model.
  std::vector<std::string> playerModels;
  // Where the characters wait, inactive, until the loading switches them on.
  std::string characterFolder = "Characters";
  // A person's start point: this path followed by its pid with two digits ("Points/NpcStart_07").
  std::string spawnPointPrefix = "Points/NpcStart_";
  // The officer objects: this name followed by the unit with two digits ("Police_00").
  std::string policePrefix = "Police_";
  // Components of a character template that an officer's body does without (the officers
  // are driven as police units, not as characters of the population).
  std::vector<std::string> policeBodyStrip;
  // The name plate given to a character whose template has no "NameText" of its own.
  std::string namePlate = "UI/NamePlate";
  // The campus's interaction points by tag: each object with tag pointTags[i] gets a use
  // marker (one character at a time) and, when pointPoses[i] names a pose ("IsSit"), a stay
  // point of pointTimes[i] seconds that holds the character in that pose. Points that
  // already carry their own are left as they are.
  std::vector<std::string> pointTags;
  std::vector<std::string> pointPoses;
  std::vector<float> pointTimes;
  void Reflect(bw::Reflector& r) override;
};

// On the root of the HUD template: the HUD's widgets that components other than the HUD
// manager use, and the buttons whose operations go to the game manager.
class HudLinks : public bw::Component {
 public:
  BW_COMPONENT(HudLinks)
  bw::Ref<bw::Text> timerText, timerTextB;             // TimeManager
  bw::Ref<bw::GameObject> slider, loadingValue, loadingBg;  // PersonManager's loading screen
  std::vector<bw::Ref<bw::GameObject>> managerButtons;  // their messageTarget becomes "GameManager"
  // The move panel's warp buttons (MoveMap) and the campus objects they lead to, by name.
  std::vector<bw::Ref<bw::GameObject>> warpButtons;
  std::vector<std::string> warpPoints;
  // The loading overlay back to the title (also used by the game manager's SceneChange).
  bw::Ref<bw::GameObject> sceneLoading;
  void Reflect(bw::Reflector& r) override;
};

struct GameSceneFiles {
  std::string scene;   // the campus scene file
  std::string people;  // students and teachers
  std::string police;  // police officers
  std::string timetables;  // the named daily timetables and area sub-routes of the people file
  std::string setupTemplate = "Scene/GameScene";
};

// The files of the game's content folder.
GameSceneFiles DefaultGameSceneFiles(const std::string& contentDir);
// Registers "GameScene" built by BuildGameScene.
void RegisterGameScene(bw::Runtime& rt, GameSceneFiles files);
// Loads the campus and adds the HUD, the characters and the officers. False (with the
// reason, also logged) when the campus or its manager object cannot be loaded; missing
// characters or HUD parts are logged and left out.
bool BuildGameScene(bw::Runtime& rt, const GameSceneFiles& files, std::string* error = nullptr);

// The HUD template instantiated into the scene and wired: its HUD manager onto the manager
// object, the clock texts onto the TimeManager, the loading screen onto the PersonManager.
// Returns the HUD's root, or null when the template does not exist.
bw::GameObject* InstallHud(bw::Runtime& rt, bw::GameObject& manager, const std::string& hudTemplate);
