// One simulated second (60 frames) of walking characters on a campus-sized navigation mesh:
// crowd agents with kinematic capsules, 2 m trigger spheres and animators (see the arguments below).
// The two warm-up seconds cover the first burst of path requests (every character asks at once;
// the crowd answers them in order within a per-frame search budget, 560 of them in about 15
// frames), so the timed second sees the crowd in its steady state: walking, with a few new paths.
// Compare two builds by running them at the same time (both then see the same load on a shared
// machine), and read the 560/56 ratio within one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/core/runtime.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"

namespace {

using namespace bw;

constexpr int kCharacterLayer = 10, kReachLayer = 11, kBuildingLayer = 12;

// Counts trigger contacts so that they are not optimised away.
class Reach final : public Component {
  BW_COMPONENT(Reach)
 public:
  int seen = 0;
  void OnTriggerEnter(Collider*) override { ++seen; }
};

// Walks to random points of its campus, one after another.
class Wander final : public Component {
  BW_COMPONENT(Wander)
 public:
  NavMeshAgent* agent = nullptr;
  Animator* animator = nullptr;
  float centreX = 0, centreZ = 0, halfX = 145, halfZ = 95;
  void Update() override {
    if (animator) animator->SetFloat("InputVertical", glm::length(agent->velocity()) / 1.5f);
    if (!agent->pathPending() && agent->remainingDistance() < 1.0f)
      agent->SetDestination({Random::Range(centreX - halfX, centreX + halfX), 0,
                             Random::Range(centreZ - halfZ, centreZ + halfZ)});
  }
};

struct Campus {
  std::unique_ptr<Runtime> rt;
  std::vector<NavMeshAgent*> agents;
  // animation: 0 none, 1 animators (states, transitions, events; no bone poses, as headless),
  // 2 animators with a rig each and bone poses (as when a window draws them).
  // tiles: the campus is laid out tiles by tiles times side by side (the ground, its buildings and
  // the area the characters wander over), so that tiles * tiles times the characters walk at the
  // same density as on one campus.
  explicit Campus(int characters, bool bodies = true, int animation = 0, int tiles = 1) {
    Random::Seed(7);
    NavMesh::SetMaxAgents(std::max(1024, characters));
    NavMesh::SetCacheDir((std::filesystem::temp_directory_path() / "bw_bench_nav").string());
    std::filesystem::create_directories(NavMesh::cacheDir());
    rt = std::make_unique<Runtime>();
    InstallPhysics(*rt);
    InstallNavigation(*rt);
    InstallAnim(*rt);
    SetAnimEvaluatePoses(*rt, animation == 2);
    // Reach spheres see characters only (not the ground, the buildings or each other).
    for (int layer = 0; layer < 32; ++layer)
      if (layer != kCharacterLayer) Physics::IgnoreLayerCollision(kReachLayer, layer, true);
    const float halfX = 150.0f * static_cast<float>(tiles) - 5, halfZ = 100.0f * static_cast<float>(tiles) - 5;
    // A scene of its own for a larger ground, so that each keeps its navigation mesh in the cache.
    const std::string scene = tiles == 1 ? "Campus" : "Campus" + std::to_string(tiles) + "x" + std::to_string(tiles);
    rt->RegisterScene(scene, [tiles](Runtime& r) {
      GameObject* ground = r.CreateObject("Ground");
      ground->transform().SetPosition({0, -0.5f, 0});
      ground->AddComponent<BoxCollider>()->size = {300.0f * static_cast<float>(tiles), 1, 200.0f * static_cast<float>(tiles)};
      ground->AddComponent<NavMeshSource>();
      // Buildings on a loose grid, leaving streets between them.
      for (int ti = 0; ti < tiles; ++ti)
        for (int tj = 0; tj < tiles; ++tj) {
          const float ox = 300.0f * (static_cast<float>(ti) - static_cast<float>(tiles - 1) * 0.5f);
          const float oz = 200.0f * (static_cast<float>(tj) - static_cast<float>(tiles - 1) * 0.5f);
          for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 5; ++j) {
              GameObject* b = r.CreateObject("Building");
              b->SetLayer(kBuildingLayer);
              float w = 12 + (i * 7 + j * 3) % 10, d = 10 + (i * 5 + j * 11) % 12;
              b->transform().SetPosition({ox - 130 + i * 37.0f, 6, oz - 80 + j * 40.0f});
              b->AddComponent<BoxCollider>()->size = {w, 12, d};
              b->AddComponent<NavMeshSource>();
            }
        }
    });
    rt->LoadSceneNow(scene);
    for (int n = 0; n < characters; ++n) {
      GameObject* c = rt->CreateObject("Character");
      c->SetLayer(kCharacterLayer);
      Vec3 p;
      NavMeshHit hit;
      do {
        p = {Random::Range(-halfX, halfX), 0, Random::Range(-halfZ, halfZ)};
      } while (!NavMesh::SamplePosition(p, hit, 0.5f));
      c->transform().SetPosition(hit.position);
      if (bodies) {
      c->AddComponent<Rigidbody>()->isKinematic = true;
      auto* capsule = c->AddComponent<CapsuleCollider>();
      capsule->radius = 0.3f;
      capsule->height = 1.7f;
      capsule->center = {0, 0.85f, 0};
      GameObject* reach = rt->CreateObject("Reach", &c->transform());
      reach->SetLayer(kReachLayer);
      auto* s = reach->AddComponent<SphereCollider>();
      s->radius = 2;
      s->isTrigger = true;
      reach->AddComponent<Reach>();
      }
      auto* agent = c->AddComponent<NavMeshAgent>();
      agent->speed = 1.5f;
      agents.push_back(agent);
      auto* wander = c->AddComponent<Wander>();
      wander->agent = agent;
      // Each walks on the campus it starts on, so that where there are several, a walk and its path
      // search are as long as on one.
      const auto centre = [tiles](float v, float size) {
        const int t =
            std::clamp(static_cast<int>(std::floor(v / size + static_cast<float>(tiles) * 0.5f)), 0, tiles - 1);
        return size * (static_cast<float>(t) - static_cast<float>(tiles - 1) * 0.5f);
      };
      wander->centreX = centre(hit.position.x, 300.0f);
      wander->centreZ = centre(hit.position.z, 200.0f);
      if (animation > 0) {
        if (animation == 2) BuildHumanRig(*c, BodyProportions::ForBodyType(n % 5));
        auto* anim = c->AddComponent<Animator>();
        anim->LoadController("graphs/character.json");
        wander->animator = anim;
      }
    }
    rt->StepFrames(120);  // paths found, walking under way
  }
};

// The timed part on its own, so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*RunTimedSecond*').
[[gnu::noinline]] void RunTimedSecond(Runtime& rt) { rt.StepFrames(60); }

void CampusSecond(benchmark::State& state, int tiles) {
  Campus campus(static_cast<int>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)), tiles);
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    RunTimedSecond(*campus.rt);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ms_per_frame"] = total / (60.0 * static_cast<double>(state.iterations()));
  state.counters["agents"] = static_cast<double>(state.range(0));
  // Where the characters ended up: the same for two builds that walk them the same way (with the
  // same number of iterations, as in the one-iteration cases).
  double where = 0;
  for (size_t i = 0; i < campus.agents.size(); ++i) {
    const Vec3 p = campus.agents[i]->gameObject()->transform().position();
    where += (p.x + 2.0 * p.z) * static_cast<double>(i % 7 + 1);
  }
  state.counters["where"] = where;
}
void BM_CampusSecond(benchmark::State& state) { CampusSecond(state, 1); }
// Arguments as BM_CampusSecond's, and then the campuses along each side.
void BM_CampusSecondSpread(benchmark::State& state) { CampusSecond(state, static_cast<int>(state.range(3))); }
// Arguments: characters; 1 with capsules and trigger spheres, 0 navigation alone; animation 0 none,
// 1 animators without bone poses (headless), 2 animators with rigs and poses (windowed).
BENCHMARK(BM_CampusSecond)
    ->Args({56, 1, 1})
    ->Args({560, 1, 1})
    ->Args({56, 1, 2})
    ->Args({560, 1, 2})
    ->Args({56, 1, 0})
    ->Args({560, 1, 0})
    ->Args({56, 0, 0})
    ->Args({560, 0, 0})
    // Twice the larger crowd: past the size at which a crowd's data fits in the second-level
    // cache, how the cost grows with the number of characters (and their density) alone.
    ->Args({1120, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Nine campuses side by side with nine times the characters: 504 walk at the density of 56 on
// one campus, each among the buildings of the campus it starts on (so its walks and path searches
// are as long as on one), and the ratio to 56 on one (BM_CampusSecond/56/1/1) shows how the cost
// grows with the number of characters alone, at the same density (9 for linear growth).
BENCHMARK(BM_CampusSecondSpread)
    ->Args({56, 1, 1, 1})
    ->Args({504, 1, 1, 3})
    ->Args({56, 0, 0, 1})
    ->Args({504, 0, 0, 3})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// One iteration of each case, for instruction counts under valgrind (see RunTimedSecond).
BENCHMARK(BM_CampusSecond)
    ->Name("BM_CampusSecondOnce")
    ->ArgsProduct({{56, 560}, {1}, {0, 1, 2}})
    ->Args({56, 0, 0})
    ->Args({560, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CampusSecondSpread)
    ->Name("BM_CampusSecondSpreadOnce")
    ->Args({56, 1, 1, 1})
    ->Args({504, 1, 1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CampusNavMeshFromCache(benchmark::State& state) {
  Campus campus(0);
  for (auto _ : state) campus.rt->LoadSceneNow("Campus");
  state.counters["from_cache"] = NavMesh::lastBuild().fromCache ? 1 : 0;
  state.counters["build_ms"] = NavMesh::lastBuild().milliseconds;
}
BENCHMARK(BM_CampusNavMeshFromCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
