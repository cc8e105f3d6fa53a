// The headless game: game seconds simulated per wall second on the campus ("GameScene"), with
// its 51 characters and with ten times as many (the extra ones are copies of the people file's
// persons, with their timetables, at their start points; twice that in two phases), at several
// times of the school day; and the whole-day soak, one full game day with the characters' rules
// checked after every frame.
//
// The second argument says where the copies live: 0 all on the one campus, ten times as many
// people in the same rooms and at the same desks; 1 each copy on a campus of its own, the map
// repeated side by side, so that the world grows with its people and they keep the one campus's
// density. Between them the two tell what the number of characters costs from what crowding
// them costs.
//
//   bench_game                                   everything (the soak takes a while)
//   bench_game --benchmark_filter=Campus         the speed cases only
//   bench_game --benchmark_filter=DaySoak        the whole-day soak only
//   bench_game --benchmark_filter=CrowdSoak      one game hour of the ten-fold crowd, checked
//
// Counters: "game_s_per_s" (game seconds per wall second: 60 frames are one game second, so
// 50 means fifty times faster than real time), "us_per_frame" and "where" (the characters'
// positions summed at the end: a change that keeps every walk keeps this figure).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/modules.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "game/game.h"
#include "game/npc/npc_invariants.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/population/player_manager.h"
#include "game/scenes/game_scene.h"
#include "game/world/time_manager.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kContent = BW_BENCH_CONTENT_DIR;

json ReadJson(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}

// The people file with `copies` times its persons: copy k of person i has pid k * n + i, the
// same timetable, look and record, and an English name with the copy's number.
std::string MultipliedPeople(const fs::path& dir, int copies) {
  json doc = ReadJson(kContent + "/people/people.json");
  json persons = doc["persons"];
  const int n = static_cast<int>(persons.size());
  json out = json::array();
  for (int k = 0; k < copies; ++k)
    for (int i = 0; i < n; ++i) {
      json p = persons[static_cast<size_t>(i)];
      p["npcData"]["pid"] = k * n + i;
      if (k > 0) p["npcData"]["nameEng"] = p["npcData"].value("nameEng", std::string()) + " " + std::to_string(k + 1);
      out.push_back(std::move(p));
    }
  doc["persons"] = std::move(out);
  const fs::path file = dir / "people.json";
  std::ofstream(file, std::ios::binary) << doc.dump();
  return file.string();
}

std::string CopyName(const std::string& name, int k) { return k == 0 ? name : name + "~" + std::to_string(k + 1); }

// A campus of their own for the copies, at the density of the one campus: the map and its points
// repeated `campusOffset` metres along x for each copy ("Desk_1A_00~2" is copy 2's desk), and
// copy k of a person following its original's timetable and sub-routes through copy k's
// points. Writes the campus and timetable files and rewrites the people file to match.
struct OwnCampuses {
  std::string scene, timetables;
};
OwnCampuses WriteOwnCampuses(const fs::path& dir, const std::string& peopleFile, int copies, float campusOffset) {
  OwnCampuses out;
  json scene = ReadJson(kContent + "/scenes/GameScene.json");
  json maps = json::array();
  auto shifted = [](json o, float dx) {
    json p = o.value("position", json::array({0.0, 0.0, 0.0}));
    p[0] = p[0].get<double>() + dx;
    o["position"] = p;
    return o;
  };
  for (json& top : scene["objects"]) {
    const std::string name = top.value("name", std::string());
    if (name.rfind("Map_", 0) == 0)
      for (int k = 1; k < copies; ++k) maps.push_back(shifted(top, campusOffset * static_cast<float>(k)));
    if (name != "Points") continue;
    json siblings = json::array();
    for (const json& p : top["children"])
      for (int k = 1; k < copies; ++k) {
        json c = shifted(p, campusOffset * static_cast<float>(k));
        c["name"] = CopyName(p.value("name", std::string()), k);
        siblings.push_back(std::move(c));
      }
    for (json& c : siblings) top["children"].push_back(std::move(c));
  }
  for (json& m : maps) scene["objects"].push_back(std::move(m));
  out.scene = (dir / "GameScene.json").string();
  std::ofstream(out.scene, std::ios::binary) << scene.dump();

  json book = ReadJson(kContent + "/people/timetables.json");
  auto rename = [](json& node, int k, auto& self) -> void {
    if (node.is_object()) {
      for (auto it = node.begin(); it != node.end(); ++it)
        if (it.key() == "target" && it->is_string()) *it = CopyName(it->get<std::string>(), k);
        else self(*it, k, self);
    } else if (node.is_array()) {
      for (json& e : node) self(e, k, self);
    }
  };
  for (const char* list : {"timetables", "subRoutes"}) {
    json all = json::array();
    for (int k = 0; k < copies; ++k)
      for (json t : book[list]) {
        t["name"] = CopyName(t.value("name", std::string()), k);
        rename(t, k, rename);
        all.push_back(std::move(t));
      }
    book[list] = std::move(all);
  }
  out.timetables = (dir / "timetables.json").string();
  std::ofstream(out.timetables, std::ios::binary) << book.dump();

  json people = ReadJson(peopleFile);
  const int n = static_cast<int>(people["persons"].size()) / copies;
  for (int i = 0; i < static_cast<int>(people["persons"].size()); ++i) {
    json& p = people["persons"][static_cast<size_t>(i)];
    const int k = i / n;
    if (p.contains("timetable") && p["timetable"].is_string()) p["timetable"] = CopyName(p["timetable"], k);
    if (p.contains("subRoutes") && p["subRoutes"].is_array())
      for (json& r : p["subRoutes"])
        if (r.is_string()) r = CopyName(r.get<std::string>(), k);
  }
  std::ofstream(peopleFile, std::ios::binary) << people.dump();
  return out;
}

// One headless game in a fresh data folder, like the executable's: engine modules, the
// game's registrations, the start-up routine, the campus loaded and its population switched on.
class Game {
 public:
  // With `ownCampus`, each copy beyond the first lives on a campus of its own (see
  // WriteOwnCampuses); otherwise all share the one campus and its points.
  Game(int copies, const char* date, uint64_t seed = 1, bool ownCampus = false) : copies(copies) {
    dir_ = fs::temp_directory_path() / ("bench_game_" + std::to_string(::getpid()) + "_" + std::to_string(copies));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    bw::Platform::SetDataDir(dir_.string());
    bw::Prefs::Reload();
    SaveData::Discard();
    bw::Platform::OverrideLanguage(bw::Language::English);
    bw::DateTime when;
    bw::Platform::ParseDateTime(date, when);
    bw::Platform::OverrideNow(when, true);
    bw::Random::Seed(seed);
    NpcData::persons.clear();
    SetupData::setupData = SetupData{};
    PlayerData::playerData = PlayerData{};
    PlayerManager::hp.Dispose();
    PlayerManager::money.Dispose();
    PlayerManager::repute.Dispose();
    PersonManager::gameManager = nullptr;
    bw::Audio::Init(true);
    rt = std::make_unique<bw::Runtime>();
    bw::RegisterEngineModuleComponents();
    // The repeated campuses' mesh is kept apart from the content's.
    bw::InstallEngineModules(*rt, true, ownCampus ? NavCacheFor(copies) : kContent + "/navmesh");
    game::Register(*rt, true);
    if (copies > 1) {
      GameSceneFiles files = DefaultGameSceneFiles(kContent);
      files.people = MultipliedPeople(dir_, copies);
      if (ownCampus) {
        const OwnCampuses own = WriteOwnCampuses(dir_, files.people, copies, kCampusOffset);
        files.scene = own.scene;
        files.timetables = own.timetables;
      }
      rt->RegisterScene("GameScene", [files, ownCampus](bw::Runtime& r) {
        BuildGameScene(r, files);
        SpreadCopies(r, ownCampus ? kCampusOffset : 0.0f);
      });
    }
    loaded = rt->LoadSceneNow("GameScene");
    game::AfterFirstSceneLoaded();
    // Head counts for the whole multiplied population.
    SetupData::setupData.student = 1000;
    SetupData::setupData.teacher = 1000;
    bw::GameObject* gm = PersonManager::gameManager.get();
    if (!gm)
      for (bw::GameObject* go : rt->AllObjects())
        if (go->name() == "GameManager") gm = go;
    pm = gm ? gm->GetComponent<PersonManager>() : nullptr;
    clock = gm ? gm->GetComponent<TimeManager>() : nullptr;
    for (int i = 0; i < 5000 && pm && !pm->loaded(); ++i) rt->Step();
    rt->Step();
    population = 0;
    if (pm)
      for (auto& r : pm->npc)
        if (r && r->activeInHierarchy()) ++population;
  }
  ~Game() {
    rt.reset();
    SaveData::Discard();
    bw::Platform::SetDataDir("");
    bw::Prefs::Reload();
    bw::Platform::OverrideLanguage(std::nullopt);
    bw::Platform::OverrideNow(std::nullopt);
    NpcData::persons.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static constexpr float kCampusOffset = 320.0f;
  // The people file's persons: the copies come in blocks of this many in the population's list.
  static constexpr size_t kPeople = 51;
  // The characters away from the campus of their copy (the k-th block in the list; the player's
  // character, after them, lives on the first).
  static int Strays(const Game& g) {
    int strays = 0;
    for (size_t i = 0; g.pm && i < std::min(g.pm->npc.size(), kPeople * static_cast<size_t>(g.copies)); ++i)
      if (const bw::GameObject* go = g.pm->npc[i].get(); go && go->activeInHierarchy()) {
        const float home = kCampusOffset * static_cast<float>(i / kPeople);
        if (std::fabs(go->transform().position().x - home) > kCampusOffset / 2) ++strays;
      }
    return strays;
  }
  static std::string NavCacheFor(int copies) {
    const fs::path d = fs::temp_directory_path() / ("bench_game_navmesh_" + std::to_string(copies));
    fs::create_directories(d);
    return d.string();
  }

  // Copies beyond the first stand around their original's start point, 2 to 10 m from it (on
  // their own campus when there is one).
  static void SpreadCopies(bw::Runtime& r, float campusOffset) {
    bw::GameObject* gm = nullptr;
    for (bw::GameObject* go : r.AllObjects())
      if (go->name() == "GameManager") gm = go;
    auto* people = gm ? gm->GetComponent<PersonManager>() : nullptr;
    if (!people) return;
    for (size_t i = kPeople; i < people->npc.size(); ++i) {
      bw::GameObject* go = people->npc[i].get();
      bw::GameObject* original = people->npc[i % kPeople].get();
      if (!go || !original) continue;
      const float k = static_cast<float>(i / kPeople);  // 1..9
      const float a = k * 2.4f;
      bw::Vec3 p = original->transform().position();
      if (campusOffset > 0) p.x += campusOffset * k;
      else p += bw::Vec3(std::cos(a), 0.0f, std::sin(a)) * (1.0f + k);
      go->transform().SetPositionAndRotation(p, original->transform().rotation());
    }
  }

  std::unique_ptr<bw::Runtime> rt;
  PersonManager* pm = nullptr;
  TimeManager* clock = nullptr;
  bool loaded = false;
  int population = 0;
  int copies = 1;

 private:
  fs::path dir_;
};

// Frames per iteration: one game second.
constexpr int kFrames = 60;

// Where the characters stand, summed: the same figure before and after a change shows that the
// change left every walk as it was.
double WhereSum(const Game& g) {
  double sum = 0;
  if (g.pm)
    for (auto& r : g.pm->npc)
      if (const bw::GameObject* go = r.get(); go && go->activeInHierarchy()) {
        const bw::Vec3 p = go->transform().position();
        sum += std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
      }
  return sum;
}

void Report(benchmark::State& state, const Game& g) {
  state.counters["characters"] = g.population;
  state.counters["where"] = WhereSum(g);
  state.counters["game_s_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["us_per_frame"] =
      benchmark::Counter(kFrames * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The timed part on its own, so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*RunTimedFrames*').
[[gnu::noinline]] void RunTimedFrames(bw::Runtime& rt, int frames) { rt.StepFrames(frames); }

// The campus at a time of day: loaded, 20 game seconds to settle, then one game second per
// iteration.
void Campus(benchmark::State& state, const char* date) {
  Game g(static_cast<int>(state.range(0)), date, 1, state.range(1) != 0);
  if (!g.loaded || !g.pm || !g.pm->loaded()) {
    state.SkipWithError("the game scene did not load");
    return;
  }
  g.rt->StepFrames(20 * 60);
  for (auto _ : state) RunTimedFrames(*g.rt, kFrames);
  Report(state, g);
  if (state.range(1) != 0) {
    // Each copy keeps to its own campus: one that strays went to a point of another's, which
    // would make the crowd denser than it is meant to be.
    const int strays = Game::Strays(g);
    state.counters["strays"] = strays;
    if (strays > 0) state.SkipWithError("characters left their own campus");
  }
}

void BM_CampusArrival(benchmark::State& s) { Campus(s, "2026-04-08T07:45"); }
void BM_CampusLessons(benchmark::State& s) { Campus(s, "2026-04-08T10:10"); }
void BM_CampusLunch(benchmark::State& s) { Campus(s, "2026-04-08T12:25"); }
void BM_CampusClubs(benchmark::State& s) { Campus(s, "2026-04-08T16:10"); }
void BM_CampusHome(benchmark::State& s) { Campus(s, "2026-04-08T17:50"); }

// A soak: `frames` frames from `date` with the characters' rules checked after every frame.
void Soak(benchmark::State& state, const char* date, int frames) {
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<Game>(static_cast<int>(state.range(0)), date, 1, state.range(1) != 0);
    NpcInvariants rules;
    state.ResumeTiming();
    if (!g->loaded || !g->pm || !g->pm->loaded()) {
      state.SkipWithError("the game scene did not load");
      return;
    }
    for (int f = 0; f < frames; ++f) {
      g->rt->Step();
      if (!rules.Check(*g->rt)) {
        const std::string m = rules.violation().Message();
        std::fprintf(stderr, "%s\n", m.c_str());
        state.SkipWithError(m.c_str());
        return;
      }
    }
    state.counters["characters"] = g->population;
    state.counters["longest_stall_s"] = rules.longestStall();
    state.counters["game_s_per_s"] = benchmark::Counter(frames / 60.0, benchmark::Counter::kIsIterationInvariantRate);
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
}

// One whole game day (06:00 to 06:00); one game minute is one second of game time.
void BM_DaySoak(benchmark::State& state) { Soak(state, "2026-04-08T06:00", 24 * 60 * 60); }
// The crowd soak: ten times the population for one game hour of the morning (arrival,
// homeroom, the first lesson).
void BM_CrowdSoak(benchmark::State& state) { Soak(state, "2026-04-08T07:40", 60 * 60); }

}  // namespace

BENCHMARK(BM_CampusArrival)->Args({1, 0})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CampusLessons)->Args({1, 0})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CampusLunch)->Args({1, 0})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CampusClubs)->Args({1, 0})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CampusHome)->Args({1, 0})->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond)->Iterations(30);
// Twenty times the campus's people, in two phases: how the cost goes on growing past the ten-fold
// crowd, where the copies of each person already walk and sit in knots around the same points.
BENCHMARK(BM_CampusLessons)->Args({20, 0})->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CampusHome)->Args({20, 0})->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DaySoak)->Args({1, 0})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CrowdSoak)->Args({10, 0})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CrowdSoak)->Args({10, 1})->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
