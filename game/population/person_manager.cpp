/*
 * Brings up the population in one coroutine and keeps it in step with the saved table
 * NpcData::persons. Loading switches on map pieces and police, adds the auto-mode avatar, and then
 * LoadCharacter ties characters to their saved records; OnSave copies the live values back and
 * writes the table. The avatar must join npc before the characters load, because like tables are
 * built from the whole list. A live record and its saved one hold separate lists of the same like
 * entries, so a changed entry shows in both. SearchPerson answers pid lookups through an index
 * that it checks on use.
 */
#include "game/population/person_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "game/population/avatar_select.h"
#include "game/population/npc_manager.h"
#include "game/population/player_manager.h"

namespace {

// Finds a reference field of a component by name through its field table.
class RefFieldReader final : public bw::Reflector {
 public:
  // Keeps only a view of the name, so the text must outlive the reader, as a literal does.
  explicit RefFieldReader(const char* name) : name_(name) {}
  // Other kinds of field are accepted and ignored; only references to objects are of interest.
  void Field(const char*, int&) override {}
  void Field(const char*, float&) override {}
  void Field(const char*, bool&) override {}
  void Field(const char*, std::string&) override {}
  void Field(const char*, bw::Vec2&) override {}
  void Field(const char*, bw::Vec3&) override {}
  void Field(const char*, bw::Quat&) override {}
  void Field(const char*, bw::Color&) override {}
  void Field(const char*, std::vector<int>&) override {}
  void Field(const char*, std::vector<float>&) override {}
  void Field(const char*, std::vector<std::string>&) override {}
  // An empty reference leaves found null, which sends NameLabelOf on to the child object.
  void Field(const char* n, bw::Ref<bw::GameObject>& v) override {
    if (std::string_view(n) == name_) found = v.get();
  }
  void Field(const char*, std::vector<bw::Ref<bw::GameObject>>&) override {}
  void ComponentRef(const char*, bw::Ref<bw::Component>&, const char*) override {}
  bw::GameObject* found = nullptr;

 private:
  std::string_view name_;
};

// The name label of a character: its behaviour component's "nameText", or else a child
// object named "NameText".
bw::GameObject* NameLabelOf(bw::GameObject& go, bw::Component* behaviour) {
  if (behaviour) {
    RefFieldReader reader("nameText");
    // The reader writes to none of the fields it is handed, so this leaves the behaviour component
    // unchanged.
    behaviour->Reflect(reader);
    if (reader.found) return reader.found;
  }
  if (bw::Transform* t = go.transform().Find("NameText")) return t->gameObject();
  return nullptr;
}

bool HasLikeFor(const SharedList<LikeData>& list, int32_t pid) {
  return list.Find([pid](const LikeData& l) { return l.pid == pid; }) != nullptr;
}

LikeData NewLike(const NpcData& about) { return LikeData{about.pid, 0, about.sex, LikeData::Relation::OTHERS}; }

}  // namespace

bw::GameObject* FindObjectByName(bw::Runtime& rt, std::string_view name) {
  for (bw::GameObject* go : rt.AllObjects())
    if (go->name() == name) return go;
  return nullptr;
}

// Use the pointer before another record is added to the table. LoadCharacter and OnSave look it up
// afresh for each person.
NpcData* PersonManager::FindSaved(int32_t pid) {
  for (NpcData& d : NpcData::persons)
    if (d.pid == pid) return &d;
  return nullptr;
}

// Rounds because float values often fall just short: 0.29f times 100 is slightly under 29, and
// cutting it off would show 28.
int PersonManager::Percent(float value) { return static_cast<int>(std::lround(static_cast<double>(value) * 100.0)); }

// The clamp also absorbs the rounding error of many added steps, which could carry the sum past
// the maximum.
void PersonManager::SetBar(float value) {
  sliderValue = std::clamp(value, 0.0f, sliderMaxValue);
  if (showProgress) showProgress(*this);
}

void PersonManager::AddBar(float step) { SetBar(sliderValue + step); }

void PersonManager::SetText(std::string text) {
  loadingText = std::move(text);
  if (showProgress) showProgress(*this);
}

// Pausing saves as well as quitting, since a mobile system may end a paused app without a quit
// event.
void PersonManager::OnEnable() {
  pauseListener_ = bw::Platform::AddPauseListener([this](bool paused) {
    if (paused) OnSave();
  });
  quitListener_ = bw::Platform::AddQuitListener([this] { OnSave(); });
}

// Both listeners capture this component, so they must be removed before it goes away.
void PersonManager::OnDisable() {
  bw::Platform::RemovePauseListener(pauseListener_);
  bw::Platform::RemoveQuitListener(quitListener_);
  pauseListener_ = quitListener_ = 0;
}

void PersonManager::OnDestroy() {}

void PersonManager::Start() { StartCoroutine(Loading()); }

bool PersonManager::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "OnSave") {
    OnSave();
    return true;
  }
  return false;
}

bw::Coroutine PersonManager::Loading() {
  loading_ = true;
  // A reference, not a copy: settings changed during one of the waits below are seen by the later
  // steps.
  const SetupData& setup = SetupData::setupData;
  // 1-2. Map pieces.
  gameManager = gameObject();
  sliderMaxValue = 1;
  SetBar(0);
  // One step per piece, and 0 for an empty list to avoid dividing by zero. Four pieces give 0.25,
  // shown as 25, 50, 75 and 100%.
  val = obj.empty() ? 0.0f : 1.0f / static_cast<float>(obj.size());
  SetText("Map Load " + std::to_string(Percent(sliderValue)) + "%");
  co_await bw::WaitForSeconds(1);
  for (size_t i = 0; i < obj.size(); ++i) {
    if (bw::GameObject* o = obj[i].get()) o->SetActive(true);
    AddBar(val);
    SetText("Map Load " + std::to_string(Percent(sliderValue)) + "%");
    // One piece per frame spreads the cost of activation and lets the progress be redrawn.
    co_await bw::NextFrame();
  }
  co_await bw::WaitForSeconds(1);
  // 3-4. Police: the configured number, never more than there are officers.
  SetBar(0);
  SetText("NPC Load 0");
  co_await bw::WaitForSeconds(1);
  // Limits the setting at both ends: 12 configured with 5 officers present gives 5 and a step of
  // 0.2, while a negative number gives none.
  const int officers = std::clamp<int>(setup.police, 0, static_cast<int>(police.size()));
  val = officers > 0 ? 1.0f / static_cast<float>(officers) : 0.0f;
  for (int n = 0; n < officers; ++n) {
    if (bw::GameObject* p = police[n].get()) p->SetActive(true);
    AddBar(val);
    SetText("NPC Load " + std::to_string(Percent(sliderValue)) + "%");
    co_await bw::NextFrame();
  }
  co_await bw::WaitForSeconds(1);
  // 5-6. The avatar joins the population in auto mode.
  SetBar(0);
  SetText("NPC Load 0");
  co_await bw::WaitForSeconds(1);
  // Must come before the step and npcBehaviour are sized from npc, as it may append an entry.
  if (setup.gameMode == 1) SpawnAutoAvatar();
  // 7-8. Characters, one per frame.
  val = npc.empty() ? 0.0f : 1.0f / static_cast<float>(npc.size());
  npcBehaviour.assign(npc.size(), {});
  for (size_t i = 0; i < npc.size(); ++i) {
    bw::GameObject* go = npc[i].get();
    if (!go) continue;
    // Stored before the debug test, so a character skipped there still has its behaviour at the
    // matching index.
    npcBehaviour[i] = go->GetComponentByTypeName("NpcBehaviour");
    // In debug mode only characters already active in the scene are loaded. The rest get no saved
    // record here, though OnSave may add one.
    if (debug && !go->activeSelf()) continue;
    LoadCharacter(i);
    AddBar(val);
    SetText("NPC Load " + std::to_string(Percent(sliderValue)) + "%");
    co_await bw::NextFrame();
  }
  // 9. The player in manual mode.
  if (setup.gameMode == 0)
    if (auto* select = GetComponent<AvatarSelect>()) select->PlayerStart();
  // 10. Loading screen off.
  if (hideLoadingScreen) {
    hideLoadingScreen(*this);
  } else {
    for (auto* r : {&slider, &loadingValue, &loadingBg})
      if (bw::GameObject* o = r->get()) o->SetActive(false);
  }
  loading_ = false;
  // Set last, so loaded() turns true only after the characters are handled and, in manual mode,
  // PlayerStart has returned.
  loaded_ = true;
}

// Chooses the template named as the saved model, else the one named as the default model, else the
// first that exists. If there is none, no avatar is added and the warning says "none".
void PersonManager::SpawnAutoAvatar() {
  bw::Runtime* rt = gameObject()->runtime();
  const std::string& model = PlayerData::playerData.model;
  bw::GameObject* chosen = nullptr;
  for (auto& t : playerNpc)
    if (t && t->name() == model) {
      chosen = t.get();
      break;
    }
  if (!chosen) {
    // A model without a template: the default model, or else the first template there is.
    const std::string fallback = PlayerData{}.model;
    for (auto& t : playerNpc)
      if (t && t->name() == fallback) {
        chosen = t.get();
        break;
      }
    if (!chosen)
      for (auto& t : playerNpc)
        if (t) {
          chosen = t.get();
          break;
        }
    bw::Log::Warning("No character for the avatar model \"" + model + "\"; using \"" +
                     (chosen ? chosen->name() : std::string("none")) + "\"");
  }
  if (chosen) {
    bw::GameObject* avatar = rt->Instantiate(*chosen);
    // The avatar takes the next free index: after characters 0 to 19 it is entry 20, and
    // LoadCharacter names it "20" although its pid is 256.
    npc.emplace_back(avatar);
    // Has to be set before LoadCharacter runs, which finds the saved record by pid and restores
    // money for 256 alone.
    if (auto* nm = avatar->GetComponent<NpcManager>()) nm->npcData.pid = 256;
    AvatarSelect::player = avatar;
    if (bw::GameObject* cam = FindObjectByName(*rt, "MainCamera")) {
      cam->SetActive(true);
      cam->SendMessage("SetTarget", avatar);
    }
    if (auto* select = GetComponent<AvatarSelect>())
      if (bw::GameObject* sp = select->spawnPoint.get()) avatar->transform().SetPosition(sp->transform().position());
    avatar->transform().SetLocalEulerAngles(bw::Vec3(0, -90, 0));
  }
  // The template that was copied stays; the unused ones are destroyed.
  for (auto& t : playerNpc)
    if (t && t.get() != chosen) rt->Destroy(t.get());
}

// Expects npc[i] to exist and npcBehaviour to be sized already; Loading sees to both before the
// call.
void PersonManager::LoadCharacter(size_t i) {
  bw::GameObject* go = npc[i].get();
  auto* nm = go->GetComponent<NpcManager>();
  go->SetActive(true);
  // ScanPerson compares this name with the pid, which relies on entry i having pid i.
  go->SetName(std::to_string(i));
  go->transform().SetParent(nullptr);
  if (!nm) return;
  NpcData& live = nm->npcData;

  if (NpcData* s = FindSaved(live.pid)) {
    // A returning person: identity and like table from the saved record.
    live.likeData = s->likeData;
    live.repute = s->repute;
    live.name = s->name;
    live.nameEng = s->nameEng;
    live.npcType = s->npcType;
    live.personality = s->personality;
    // Other characters keep the money their live record already has.
    if (live.pid == 256) live.money = s->money;
    // Adds entries only for characters the saved table doesn't know yet, leaving old ones
    // untouched. If person 0 has entries for 1 and 2 and the scene also holds 3, only 3 is added.
    // Characters not loaded yet count too, since only their pid and sex are needed.
    for (size_t j = 0; j < npc.size(); ++j) {
      if (j == i || !npc[j]) continue;
      auto* other = npc[j]->GetComponent<NpcManager>();
      if (other && !HasLikeFor(live.likeData, other->npcData.pid)) live.likeData.push_back(NewLike(other->npcData));
    }
    // Passes the added entries to the saved record. OnSave does not copy the like table of an
    // existing record, so it depends on this sharing.
    s->likeData = live.likeData;  // a new list, the same entries
  } else {
    // A new person.
    NpcData n;
    // Only identity, repute and likes are taken over; the remaining fields, money among them, keep
    // NpcData's defaults.
    n.pid = live.pid;
    n.name = live.name;
    n.nameEng = live.nameEng;
    n.npcType = live.npcType;
    n.personality = live.personality;
    n.repute = live.repute;
    // There is no test for existing entries here, so this counts on the live like table being
    // empty at first.
    for (size_t j = 0; j < npc.size(); ++j) {
      if (j == i || !npc[j]) continue;
      if (auto* other = npc[j]->GetComponent<NpcManager>()) live.likeData.push_back(NewLike(other->npcData));
    }
    n.likeData = live.likeData;
    NpcData::persons.push_back(std::move(n));
  }

  // Head counts: characters beyond the configured numbers go off but keep their records.
  if (live.npcType == NpcData::NpcType::STUDENT) {
    // Counted in npc order and past the limit: with 30 configured and 35 students, the last 5 go
    // off and student ends at 35. The record is made before this, so they stay in the table.
    if (++student > SetupData::setupData.student) go->SetActive(false);
  } else if (live.npcType == NpcData::NpcType::TEACHER) {
    if (++teacher > SetupData::setupData.teacher) go->SetActive(false);
  }

  if (!SetupData::setupData.npcName)
    if (bw::GameObject* label = NameLabelOf(*go, npcBehaviour[i].get()))
      if (go->runtime()) go->runtime()->Destroy(label);
}

void PersonManager::OnSave() {
  const int npcLayer = bw::LayerMask::NameToLayer("NPC");
  const int playerLayer = bw::LayerMask::NameToLayer("Player");
  // The saved record of a live one; a person not loaded yet (saved while loading, or left out) gets its
  // record now, sharing the live like entries.
  auto savedFor = [](const NpcData& r) {
    // The new record has no pid yet; the loop below writes it straight after, before the next
    // search. The like list must be handed over here, since the loop does not copy it.
    NpcData* s = FindSaved(r.pid);
    if (!s) {
      NpcData n;
      n.likeData = r.likeData;
      NpcData::persons.push_back(std::move(n));
      // Taken from the table because n has been moved from.
      s = &NpcData::persons.back();
    }
    return s;
  };
  for (auto& entry : npc) {
    bw::GameObject* go = entry.get();
    if (!go) continue;
    // The layer decides which component holds the live record. Objects on other layers, or without
    // that component, are skipped and their saved records stay unchanged.
    const NpcData* live = nullptr;
    bool player = false;
    if (go->layer() == npcLayer) {
      if (auto* nm = go->GetComponent<NpcManager>()) live = &nm->npcData;
    } else if (go->layer() == playerLayer) {
      if (auto* pm = go->GetComponent<PlayerManager>()) live = &pm->playerData;
      player = true;
    }
    if (!live) continue;
    const NpcData& r = *live;
    NpcData* s = savedFor(r);
    s->pid = r.pid;
    s->name = r.name;
    s->nameEng = r.nameEng;
    if (player) s->money = r.money;  // money carries over for the player only
    s->repute = r.repute;
    s->npcType = r.npcType;
    s->personality = r.personality;
  }
  SaveData::SetList(NpcData::SAVE_DATA_NAME, NpcData::persons);
  // A failed write is logged and not thrown on, as this also runs inside the pause and quit
  // listeners. The table in memory keeps the new values.
  try {
    SaveData::Save();
  } catch (const std::exception& e) {
    bw::Log::Error(std::string("Cannot save the population: ") + e.what());
  }
}

namespace {
// The object's name is the pid written out ("17"), without building the text.
bool NameIsPid(const std::string& name, int32_t id) {
  int32_t v = 0;
  auto r = std::from_chars(name.data(), name.data() + name.size(), v);
  // The number must use up the whole name: "17" matches 17, but "17a" and an empty name do not.
  return r.ec == std::errc() && r.ptr == name.data() + name.size() && v == id && !name.empty() && name[0] != '+';
}
}  // namespace

// Accepts a match by name or by record, as the two passes of ScanPerson do together. With names
// alone, the cached avatar would be rejected and searched for again on each call.
bool PersonManager::Matches(bw::GameObject& go, int32_t id) {
  if (go.CompareTag("NPC")) {
    if (NameIsPid(go.name(), id)) return true;
    if (auto* nm = go.GetComponent<NpcManager>(); nm && nm->npcData.pid == id) return true;
  }
  if (go.CompareTag("Player"))
    if (auto* pm = go.GetComponent<PlayerManager>(); pm && pm->playerData.pid == id) return true;
  return false;
}

// The first pass goes by name for NPCs. Pid 256 of an avatar named "20" is missed there and found
// by the second pass, as is a character that does not have its index as name yet.
bw::GameObject* PersonManager::ScanPerson(int32_t id) const {
  for (auto& entry : npc) {
    bw::GameObject* go = entry.get();
    if (!go) continue;
    if (go->CompareTag("NPC") && NameIsPid(go->name(), id)) return go;
    if (go->CompareTag("Player"))
      if (auto* pm = go->GetComponent<PlayerManager>(); pm && pm->playerData.pid == id) return go;
  }
  // The avatar character of auto mode keeps its slot's name: found by its record.
  for (auto& entry : npc) {
    bw::GameObject* go = entry.get();
    if (go && go->CompareTag("NPC"))
      if (auto* nm = go->GetComponent<NpcManager>(); nm && nm->npcData.pid == id) return go;
  }
  return nullptr;
}

bw::GameObject* PersonManager::SearchPerson(int32_t id) const {
  // Characters look each other up by pid all day (favourites, rivals): an index instead of a
  // walk through the population, each answer checked again before it is given.
  if (byPidSize_ != npc.size()) {
    byPid_.clear();
    byPidSize_ = npc.size();
  }
  if (auto it = byPid_.find(id); it != byPid_.end()) {
    if (bw::GameObject* go = it->second.get(); go && Matches(*go, id)) return go;
    byPid_.erase(it);
  }
  bw::GameObject* found = ScanPerson(id);
  // Only hits are stored, so a pid that nobody has costs a full scan on each call.
  if (found) byPid_[id] = found;
  return found;
}

// npcBehaviour is not listed because Loading rebuilds it. student and teacher are, so the head
// counts continue from whatever value is set there.
void PersonManager::Reflect(bw::Reflector& r) {
  r.Field("npc", npc);
  r.Field("obj", obj);
  r.Field("police", police);
  r.Field("playerNpc", playerNpc);
  r.Field("slider", slider);
  r.Field("loadingValue", loadingValue);
  r.Field("loadingBg", loadingBg);
  r.Field("debug", debug);
  r.Field("student", student);
  r.Field("teacher", teacher);
}
