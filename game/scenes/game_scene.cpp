#include "game/scenes/game_scene.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/core/scene_load.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/avatar/network_player.h"
#include "game/core/content_names.h"
#include "game/core/player_data.h"
#include "game/core/text_localizer.h"
#include "game/core/ui_text_localizer.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_idle.h"
#include "game/npc/npc_move.h"
#include "game/npc/timetable.h"
#include "game/npc/use_object.h"
#include "game/player/item.h"
#include "game/player/stay_point.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/scenes/camera_follow.h"
#include "game/scenes/component_fields.h"
#include "game/scenes/hud_echo.h"
#include "game/scenes/json_fields.h"
#include "game/scenes/move_map.h"
#include "game/scenes/scene_change.h"
#include "game/ui/operation_name.h"
#include "game/ui/ui_manager.h"
#include "game/world/time_manager.h"

using nlohmann::json;

void GameSceneSetup::Reflect(bw::Reflector& r) {
  r.Field("hud", hud);
  r.Field("characterTemplates", characterTemplates);
  r.Field("characterModels", characterModels);
  r.Field("playerModels", playerModels);
  r.Field("characterFolder", characterFolder);
  r.Field("spawnPointPrefix", spawnPointPrefix);
  r.Field("policePrefix", policePrefix);
  r.Field("policeBodyStrip", policeBodyStrip);
  r.Field("namePlate", namePlate);
  r.Field("pointTags", pointTags);
  r.Field("pointPoses", pointPoses);
  r.Field("pointTimes", pointTimes);
}

void HudLinks::Reflect(bw::Reflector& r) {
  r.Field("timerText", timerText);
  r.Field("timerTextB", timerTextB);
  r.Field("slider", slider);
  r.Field("loadingValue", loadingValue);
  r.Field("loadingBg", loadingBg);
  r.Field("managerButtons", managerButtons);
  r.Field("warpButtons", warpButtons);
  r.Field("warpPoints", warpPoints);
  r.Field("sceneLoading", sceneLoading);
}

namespace {

bool ReadJsonFile(const std::string& path, json& out, std::string& why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = path + ": cannot read the file";
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  out = json::parse(ss.str(), nullptr, false);
  if (out.is_discarded()) {
    why = path + ": not valid JSON";
    return false;
  }
  return true;
}

// A people file read and parsed, ahead of the building (or read now when not prepared).
struct ParsedFile {
  bool read = false;  // tried
  bool ok = false;
  json doc;
  std::string why;
  void Read(const std::string& path) {
    read = true;
    ok = ReadJsonFile(path, doc, why);
  }
};

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Fields of the people files that no component took, reported once per run of the set-up.
class UnusedFields {
 public:
  void Add(const std::string& section, const std::vector<std::string>& problems) {
    for (auto& p : problems) seen_.insert(section + "." + p);
  }
  void Report(const std::string& file) const {
    if (seen_.empty()) return;
    std::string list;
    for (auto& s : seen_) list += (list.empty() ? "" : "; ") + s;
    bw::Log::Info(file + ": not applied to the characters: " + list);
  }

 private:
  std::set<std::string> seen_;
};

// Applies one section of a person's data to the first of the components that has each field.
std::vector<std::string> ApplyToAny(const std::vector<bw::Component*>& targets, const json& section) {
  if (!section.is_object()) return {"(section): expected an object of fields"};
  std::map<std::string, int> unusedBy;  // member problem -> how many targets could not use it
  int count = 0;
  for (bw::Component* c : targets) {
    if (!c) continue;
    ++count;
    for (auto& p : ApplyFields(*c, section)) ++unusedBy[p];
  }
  std::vector<std::string> left;
  for (auto& [p, n] : unusedBy)
    if (n == count) left.push_back(p);
  if (count == 0)
    for (auto it = section.begin(); it != section.end(); ++it) left.push_back(it.key() + ": no component for it");
  return left;
}

// The template of a person or officer: its own "model", else the one of its body type, else the
// default avatar model; empty when none of them exists.
std::string ModelFor(bw::Runtime& rt, const json& entry, const GameSceneSetup& setup) {
  std::vector<std::string> choices;
  if (auto m = entry.find("model"); m != entry.end() && m->is_string()) choices.push_back(m->get<std::string>());
  int body = entry.value("charaType", 0);
  if (body >= 0 && static_cast<size_t>(body) < setup.characterModels.size())
    choices.push_back(setup.characterModels[body]);
  choices.push_back(PlayerData{}.model);
  for (auto& c : choices)
    if (rt.HasResource(setup.characterTemplates + c)) return setup.characterTemplates + c;
  return {};
}

// A character object from its template, inactive under `parent`, as the population expects it:
// tagged "NPC" on the layer "NPC", with its per-person component.
bw::GameObject* NewCharacter(bw::Runtime& rt, const std::string& path, bw::Transform* parent) {
  bw::GameObject* go = rt.Instantiate(path, parent);
  if (!go) return nullptr;
  go->SetActive(false);
  go->SetTag("NPC");
  go->SetLayer(game::kLayerNpc);
  // A template that also serves as the avatar carries the player's own components: a
  // character of the population does without them.
  for (const char* type : {"PlayerManager", "vThirdPersonInput", "ThirdPersonController", "ActionHandler",
                           "PickUpHandler", "VehicleHandler"})
    while (bw::Component* c = go->GetComponentByTypeName(type)) rt.DestroyImmediate(c);
  if (!go->GetComponent<NpcManager>()) go->AddComponent<NpcManager>();
  return go;
}

void PlaceAt(bw::GameObject& go, bw::GameObject* point) {
  if (!point) return;
  go.transform().SetPositionAndRotation(point->transform().position(), point->transform().rotation());
}

// The name plate ("NameText"): the template's own, or else one from the plate template. It
// shows the person's name in the device's language (the behaviour component, when the
// character has one, writes it again when it starts).
void ShowName(bw::Runtime& rt, bw::GameObject& go, const NpcData& d, const std::string& plateTemplate) {
  bw::Transform* t = go.transform().Find("NameText");
  if (!t && !plateTemplate.empty())
    if (bw::GameObject* plate = rt.Instantiate(plateTemplate, &go.transform())) {
      plate->SetName("NameText");
      t = &plate->transform();
    }
  if (!t) return;
  const std::string name = TextLocalizer::textSet(d.name, d.nameEng);
  if (auto* op = t->gameObject()->GetComponent<OperationName>(); op && op->nameText) {
    op->SetName(name);
  } else if (auto* label = t->gameObject()->GetComponentInChildren<bw::Label3D>(true)) {
    label->text = name;
  }
}

void AddGlyphs(const std::string& s) {
  if (!s.empty()) bw::UiFonts::AddText(s);
}

// Use markers and stay points onto the campus's interaction points, by tag.
void FurnishPoints(bw::Runtime& rt, const GameSceneSetup& setup) {
  for (size_t i = 0; i < setup.pointTags.size(); ++i) {
    const std::string pose = i < setup.pointPoses.size() ? setup.pointPoses[i] : std::string();
    const float time = i < setup.pointTimes.size() ? setup.pointTimes[i] : 10.0f;
    AnimName flag = AnimName::NONE;
    if (!pose.empty() && !AnimNameFromString(pose, flag))
      bw::Log::Warning("Scene set-up: no pose \"" + pose + "\" for the points tagged " + setup.pointTags[i]);
    for (bw::GameObject* go : rt.FindGameObjectsWithTag(setup.pointTags[i])) {
      auto* marker = go->GetComponent<UseObject>();
      if (!marker) marker = go->AddComponent<UseObject>();
      if (pose.empty() || go->GetComponent<StayPoint>()) continue;
      auto* sp = go->AddComponent<StayPoint>();
      sp->animFlag = flag;
      sp->totalTime = time;
      sp->useObject = marker;
      sp->SetEnabled(false);  // switched on while it holds a character
    }
  }
}

// A person's day: its named timetable onto the patrol, its area sub-routes onto the sub-patrol,
// the item template it carries onto the shoulder slot its behaviour equips when it starts.
// Names the data does not know go into `missing` ("timetable X", point names ...).
class DayPlan {
 public:
  DayPlan(bw::Runtime& rt, const std::string& timetablesFile) : rt_(rt) {
    if (timetablesFile.empty()) return;
    std::string why;
    loaded_ = book_.LoadFile(timetablesFile, &why);
    if (!loaded_) bw::Log::Warning(timetablesFile + ": " + why + "; the characters have no timetables");
    points_ = TimetableBook::SceneLookup(rt);
  }

  void Apply(const json& person, bw::GameObject& go) {
    if (auto t = person.find("timetable"); t != person.end() && t->is_string() && !t->get<std::string>().empty()) {
      if (auto* patrol = go.GetComponent<NpcPatrol>(); patrol && loaded_) {
        bool found = false;
        for (auto& m : book_.ApplyTimetable(t->get<std::string>(), *patrol, points_, &found)) missing_.insert(m);
        if (!found) missing_.insert("timetable " + t->get<std::string>());
      }
    }
    if (auto s = person.find("subRoutes"); s != person.end() && s->is_array()) {
      if (auto* sub = go.GetComponent<NpcSubPatrol>(); sub && loaded_) {
        std::vector<std::string> names;
        for (auto& n : *s)
          if (n.is_string()) names.push_back(n.get<std::string>());
        for (auto& m : book_.ApplySubRoutes(names, *sub, points_)) missing_.insert(m);
      }
    }
    if (auto i = person.find("shoulderItem"); i != person.end() && i->is_string() && !i->get<std::string>().empty())
      Carry(i->get<std::string>(), go);
  }

  void Report(const std::string& file) const {
    if (missing_.empty()) return;
    std::string list;
    for (auto& m : missing_) list += (list.empty() ? "" : ", ") + m;
    bw::Log::Warning(file + ": not in the campus or the timetables, left out of the characters' days: " + list);
  }

 private:
  void Carry(const std::string& path, bw::GameObject& go) {
    auto* nb = go.GetComponent<NpcBehaviour>();
    bw::GameObject* tpl = rt_.HasResource(path) ? rt_.LoadResource(path) : nullptr;
    Item* item = tpl ? tpl->GetComponent<Item>() : nullptr;
    if (!nb || !item) {
      missing_.insert("item " + path);
      return;
    }
    // The behaviour equips the named template when it starts (a copy takes the slot).
    switch (item->handType) {
      case Item::SHOULDER_L:
        nb->pickupShoulderL = tpl;
        break;
      case Item::SHOULDER_R:
        nb->pickupShoulderR = tpl;
        break;
      default:
        missing_.insert("item " + path + " (not a shoulder item)");
        break;
    }
  }

  bw::Runtime& rt_;
  TimetableBook book_;
  TimetableBook::PointLookup points_;
  bool loaded_ = false;
  std::set<std::string> missing_;
};

void PlaceCharacters(bw::Runtime& rt, PersonManager& pm, const GameSceneSetup& setup, const std::string& file,
                     const std::string& timetablesFile, ParsedFile& parsed) {
  if (!parsed.read) parsed.Read(file);
  if (!parsed.ok) {
    bw::Log::Error(parsed.why + "; the campus has no characters");
    return;
  }
  const json& doc = parsed.doc;
  const json persons = doc.value("persons", json::array());
  std::vector<const json*> order;
  for (auto& p : persons)
    if (p.is_object() && p.contains("npcData")) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(), [](const json* a, const json* b) {
    return (*a)["npcData"].value("pid", 0) < (*b)["npcData"].value("pid", 0);
  });

  DayPlan days(rt, timetablesFile);  // points looked up before the characters add their own objects
  bw::GameObject* folder = rt.CreateObject(setup.characterFolder, nullptr, false);
  UnusedFields unused;
  std::string missing;
  for (size_t k = 0; k < order.size(); ++k) {
    const json& p = *order[k];
    const int pid = p["npcData"].value("pid", -1);
    if (pid != static_cast<int>(k))
      bw::Log::Warning(file + ": pid " + std::to_string(pid) + " is person " + std::to_string(k) +
                       " of the file; the population wants pids 0, 1, 2 ... without gaps");
    const std::string model = ModelFor(rt, p, setup);
    bw::GameObject* go = model.empty() ? nullptr : NewCharacter(rt, model, &folder->transform());
    if (!go) {
      missing += (missing.empty() ? "" : ", ") + std::to_string(pid);
      continue;
    }
    auto* nm = go->GetComponent<NpcManager>();
    json record = p["npcData"];
    record.erase("likeData");  // like tables come from the save, built while loading
    unused.Add("npcData", ApplyFields(*nm, record, "npcData."));
    if (p.contains("npcManager")) unused.Add("npcManager", ApplyFields(*nm, p["npcManager"]));
    if (p.contains("charaType")) {
      auto* np = go->GetComponent<NetworkPlayer>();
      if (!np) np = go->AddComponent<NetworkPlayer>();
      unused.Add("charaType", ApplyFields(*np, json{{"charaType", p["charaType"]}}));
    }
    if (p.contains("behaviour"))
      unused.Add("behaviour",
                 ApplyToAny({go->GetComponent<NpcBehaviour>(), go->GetComponent<NpcMove>()}, p["behaviour"]));
    if (p.contains("npcIdle")) unused.Add("npcIdle", ApplyToAny({go->GetComponent<NpcIdle>()}, p["npcIdle"]));
    go->SetName(nm->npcData.nameEng.empty() ? "Character" + std::to_string(pid) : nm->npcData.nameEng);
    ShowName(rt, *go, nm->npcData, setup.namePlate);
    if (auto* nb = go->GetComponent<NpcBehaviour>(); nb && !nb->nameText)
      if (bw::Transform* plate = go->transform().Find("NameText")) nb->nameText = plate->gameObject()->GetComponent<OperationName>();
    days.Apply(p, *go);
    PlaceAt(*go, rt.Find(setup.spawnPointPrefix + TwoDigits(pid)));
    AddGlyphs(nm->npcData.name);
    pm.npc.emplace_back(go);
  }
  if (!missing.empty())
    bw::Log::Error(file + ": no character template (\"" + setup.characterTemplates + "\" + model) for the persons with pid " + missing +
                   "; they are left out of the population");
  unused.Report(file);
  days.Report(file);
  folder->SetActive(true);  // the characters themselves stay off until the loading
}

void DressPolice(bw::Runtime& rt, const GameSceneSetup& setup, const std::string& file, ParsedFile& parsed) {
  if (!parsed.read) parsed.Read(file);
  if (!parsed.ok) {
    bw::Log::Error(parsed.why + "; the police officers have no bodies");
    return;
  }
  const json& doc = parsed.doc;
  for (auto& u : doc.value("police", json::array())) {
    if (!u.is_object()) continue;
    const int unit = u.value("unit", -1);
    bw::GameObject* officer = FindObjectByName(rt, setup.policePrefix + TwoDigits(unit));
    if (!officer) {
      bw::Log::Warning(file + ": no officer object for unit " + std::to_string(unit));
      continue;
    }
    const std::string model = ModelFor(rt, u, setup);
    if (model.empty()) {
      bw::Log::Error(file + ": no character template for police unit " + std::to_string(unit));
      continue;
    }
    bw::GameObject* body = rt.Instantiate(model, &officer->transform());
    if (!body) continue;
    body->SetName("Body");
    body->transform().SetLocalPosition(bw::Vec3(0.0f));
    body->transform().SetLocalRotation(bw::Quat(1, 0, 0, 0));
    for (const std::string& type : setup.policeBodyStrip)
      while (bw::Component* c = body->GetComponentByTypeName(type)) rt.DestroyImmediate(c);
    for (const char* type : {"PlayerManager", "vThirdPersonInput", "ThirdPersonController"})
      while (bw::Component* c = body->GetComponentByTypeName(type)) rt.DestroyImmediate(c);
    body->SetTag("Untagged");
    body->SetLayerRecursively(officer->layer());
    if (auto* nm = body->GetComponent<NpcManager>()) {
      json identity = json::object();
      for (const char* k : {"name", "nameEng", "sex", "hp"})
        if (u.contains(k)) identity[k] = u[k];
      ApplyFields(*nm, identity, "npcData.");
      nm->npcData.pid = -1;  // not a person of the population
      AddGlyphs(nm->npcData.name);
    }
    if (u.contains("charaType"))
      if (auto* np = body->GetComponent<NetworkPlayer>()) ApplyFields(*np, json{{"charaType", u["charaType"]}});
    if (auto sp = u.find("spawnPoint"); sp != u.end() && sp->is_string())
      PlaceAt(*officer, FindObjectByName(rt, sp->get<std::string>()));
  }
}

// Auto mode: one inactive character per avatar model, named as the model.
void PreparePlayerCharacters(bw::Runtime& rt, PersonManager& pm, const GameSceneSetup& setup) {
  bw::GameObject* holder = nullptr;
  for (const std::string& model : setup.playerModels) {
    const std::string path = setup.characterTemplates + model;
    if (!rt.HasResource(path)) {
      bw::Log::Warning("No character template \"" + path + "\" for the avatar model \"" + model + "\"");
      continue;
    }
    if (!holder) holder = rt.CreateObject("PlayerNpc", nullptr, false);
    if (bw::GameObject* go = NewCharacter(rt, path, &holder->transform())) {
      go->SetName(model);
      go->SetActive(true);  // active itself: the copy made from it in auto mode wakes
      pm.playerNpc.emplace_back(go);
    }
  }
}

// Each child of the set-up template names a scene object; the object gets the child's
// components (those it lacks) with the child's field values.
void MergeIntoScene(bw::Runtime& rt, bw::GameObject& setupRoot) {
  for (bw::Transform* t : setupRoot.transform().children()) {
    bw::GameObject* from = t->gameObject();
    bw::GameObject* to = FindObjectByName(rt, from->name());
    if (!to) {
      bw::Log::Warning("Scene set-up: no scene object \"" + from->name() + "\"");
      continue;
    }
    for (auto& c : from->components()) {
      bw::Component* target = to->GetComponentByTypeName(c->TypeName());
      if (!target) target = bw::ComponentRegistry::Create(c->TypeName(), *to);
      if (target) CopyFields(*c, *target);
    }
  }
}

std::string LastSegment(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bw::GameObject* InstallHud(bw::Runtime& rt, bw::GameObject& manager, const std::string& hudTemplate) {
  bw::GameObject* tpl = rt.LoadResource(hudTemplate);
  if (!tpl) {
    bw::Log::Error("No HUD template \"" + hudTemplate + "\"; the game scene has no HUD");
    return nullptr;
  }
  // Built under an inactive holder, so that nothing of the HUD wakes before it is wired.
  bw::GameObject* holder = rt.CreateObject("(hud)", nullptr, false);
  bw::GameObject* hud = rt.Instantiate(*tpl, &holder->transform());
  hud->SetName(LastSegment(hudTemplate));

  // The HUD manager belongs on the manager object; the template carries its wiring.
  if (auto* authored = hud->GetComponent<UIManager>()) {
    UIManager* ui = manager.GetComponent<UIManager>();
    if (!ui) ui = manager.AddComponent<UIManager>();
    CopyFields(*authored, *ui);
    rt.DestroyImmediate(authored);
  }
  if (auto* links = hud->GetComponent<HudLinks>()) {
    if (auto* tm = manager.GetComponent<TimeManager>()) {
      tm->timerText = links->timerText;
      tm->timerTextB = links->timerTextB;
    }
    if (auto* pm = manager.GetComponent<PersonManager>()) {
      pm->slider = links->slider;
      pm->loadingValue = links->loadingValue;
      pm->loadingBg = links->loadingBg;
    }
    for (auto& b : links->managerButtons)
      if (b)
        if (auto* button = b->GetComponent<bw::Button>()) button->messageTarget = &manager;
    // The warp buttons' destinations are campus objects, named in the links.
    for (size_t i = 0; i < links->warpButtons.size(); ++i) {
      MoveMap* warp = links->warpButtons[i] ? links->warpButtons[i]->GetComponent<MoveMap>() : nullptr;
      if (!warp || warp->spawnPoint) continue;
      const std::string point = i < links->warpPoints.size() ? links->warpPoints[i] : std::string();
      warp->spawnPoint = point.empty() ? nullptr : FindObjectByName(rt, point);
      if (!warp->spawnPoint)
        bw::Log::Warning("HUD: no warp point \"" + point + "\" in the campus for " + warp->gameObject()->name());
    }
    // The game manager's own question (the way back to the title from the game over)
    // uses the HUD's loading overlay; it is switched on only when asked for.
    if (auto* change = manager.GetComponent<SceneChange>()) {
      if (!change->Sceneloading) change->Sceneloading = links->sceneLoading;
      change->SetEnabled(false);
    }
  }
  // Labels: Japanese in the template, English from their localiser on other devices.
  for (auto* loc : hud->GetComponentsInChildren<UiTextLocalizer>(true)) {
    bw::Text* text = loc->GetComponent<bw::Text>();
    if (!text) continue;
    bw::Ref<bw::Text> ref(text);
    loc->SetTarget({[ref](const std::string& s) {
                      if (ref) ref->text = s;
                    },
                    [ref](int size) {
                      if (ref) ref->fontSize = size;
                    }});
    loc->Apply();  // now, also for panels that open later
  }
  for (auto* text : hud->GetComponentsInChildren<bw::Text>(true)) AddGlyphs(text->text);

  hud->transform().SetParent(nullptr, false);
  rt.DestroyImmediate(holder);
  return hud;
}

GameSceneFiles DefaultGameSceneFiles(const std::string& contentDir) {
  GameSceneFiles f;
  f.scene = contentDir + "/scenes/GameScene.json";
  f.people = contentDir + "/people/people.json";
  f.police = contentDir + "/people/police.json";
  f.timetables = contentDir + "/people/timetables.json";
  return f;
}

namespace {

// What the loading prepares before the game scene is built: the files read and parsed.
struct PreparedGameScene {
  std::shared_ptr<const bw::ParsedScene> campus;
  bw::SceneLoadError campusError;
  bool campusRead = false;
  ParsedFile people, police;
};

bool BuildPrepared(bw::Runtime& rt, const GameSceneFiles& files, PreparedGameScene& ready, std::string* error) {
  auto fail = [error](const std::string& why) {
    bw::Log::Error(why);
    if (error) *error = why;
    return false;
  };
  if (!ready.campusRead) ready.campus = bw::SceneData::ParseSceneFile(files.scene, &ready.campusError);
  bw::SceneLoadError err = ready.campusError;
  if (!ready.campus || !bw::SceneData::LoadScene(rt, *ready.campus, &err)) return fail(err.ToString());
  bw::GameObject* manager = FindObjectByName(rt, "GameManager");
  PersonManager* pm = manager ? manager->GetComponent<PersonManager>() : nullptr;
  if (!pm) return fail(files.scene + ": no object \"GameManager\" with a PersonManager");

  GameSceneSetup setup;
  if (bw::GameObject* tpl = rt.LoadResource(files.setupTemplate)) {
    if (auto* s = tpl->GetComponent<GameSceneSetup>()) CopyFields(*s, setup);
    MergeIntoScene(rt, *tpl);
  } else {
    bw::Log::Warning("No scene set-up \"" + files.setupTemplate + "\"; the game scene uses the default models");
  }

  FurnishPoints(rt, setup);
  bw::GameObject* hud = InstallHud(rt, *manager, setup.hud);
  PlaceCharacters(rt, *pm, setup, files.people, files.timetables, ready.people);
  DressPolice(rt, setup, files.police, ready.police);
  PreparePlayerCharacters(rt, *pm, setup);
  if (bw::GameObject* cam = FindObjectByName(rt, "MainCamera"))
    if (!cam->GetComponent<bw::ThirdPersonCamera>()) cam->AddComponent<bw::ThirdPersonCamera>();
  if (hud && UIManager::printMessages) hud->AddComponent<HudEcho>();
  return true;
}

}  // namespace

bool BuildGameScene(bw::Runtime& rt, const GameSceneFiles& files, std::string* error) {
  PreparedGameScene ready;
  return BuildPrepared(rt, files, ready, error);
}

void RegisterGameScene(bw::Runtime& rt, GameSceneFiles files) {
  // Loaded in the background: the campus, then the people and the police files are read and
  // parsed one a frame while the current scene plays on; the objects are built at the switch.
  rt.RegisterScenePlan("GameScene", [files] {
    auto ready = std::make_shared<PreparedGameScene>();
    bw::ScenePlan plan;
    plan.prepare.push_back([ready, files] {
      ready->campus = bw::SceneData::ParseSceneFile(files.scene, &ready->campusError);
      ready->campusRead = true;
    });
    plan.prepare.push_back([ready, files] { ready->people.Read(files.people); });
    plan.prepare.push_back([ready, files] { ready->police.Read(files.police); });
    plan.build = [ready, files](bw::Runtime& r) { BuildPrepared(r, files, *ready, nullptr); };
    return plan;
  });
}
