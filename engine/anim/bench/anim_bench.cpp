// 560 characters on the character graph: headless (states, transitions and events only)
// against full pose evaluation with a look-at, one frame per iteration.
#include <benchmark/benchmark.h>

#include "engine/anim/anim_data.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace {

// Frames picks an entry with % 8, so the number of names here and that divisor must change
// together.
const char* kBools[] = {"IsTalkA", "IsSit", "IsEat", "IsPhone", "IsDanceB", "IsCry", "IsTyping", "IsAttack"};

// Builds the scene outside the timed loop, so an iteration measures only the bool changes and one
// Step of the runtime.
void Frames(benchmark::State& state, bool poses, bool lookAt) {
  bw::Runtime rt;
  bw::InstallAnim(rt);
  bw::SetAnimEvaluatePoses(rt, poses);
  auto graph = bw::LoadAnimatorController("graphs/character.json");
  if (!graph) {
    state.SkipWithError("character graph did not load");
    return;
  }
  std::vector<bw::Animator*> anims;
  for (int i = 0; i < 560; ++i) {
    bw::GameObject* go = rt.CreateObject("Chara");
    // Spreads the characters over a grid 40 wide; i / 40 divides as integers, so i = 559 stands at
    // x = 39, z = 13.
    go->transform().SetPosition({float(i % 40), 0, float(i / 40)});
    bw::BuildHumanRig(*go, bw::BodyProportions::ForBodyType(i % 5));
    auto* a = go->AddComponent<bw::Animator>();
    a->SetController(graph);
    a->SetFloat("InputVertical", float(i % 4));
    if (lookAt) {
      a->SetLookAtPosition({20, 1.5f, 7});
      a->SetLookAtWeight(0.5f, 0.2f, 1, 0.5f, 0.5f);
    }
    anims.push_back(a);
  }
  uint64_t frame = 0;
  for (auto _ : state) {
    // Every 2 s each character switches activity (staggered), as the behaviour code does.
    for (size_t i = 0; i < anims.size(); ++i)
      if ((frame + i) % 120 == 0) {
        // Clearing every name first leaves a character with at most one of these bools set.
        for (const char* b : kBools) anims[i]->SetBool(b, false);
        // Character 1 switches on frame 119, where 119 / 120 + 1 = 1 picks IsSit, and on frame 239
        // it moves on to IsEat. Four or five characters switch in any one frame.
        anims[i]->SetBool(kBools[(frame / 120 + i) % 8], true);
      }
    rt.Step();
    ++frame;
  }
  // One item is one character for one frame, so the reported rate counts characters, not frames.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 560);
}

void BM_560AnimatorsHeadless(benchmark::State& s) { Frames(s, false, false); }
void BM_560AnimatorsWithPoses(benchmark::State& s) { Frames(s, true, false); }
void BM_560AnimatorsWithPosesAndLookAt(benchmark::State& s) { Frames(s, true, true); }

}  // namespace

BENCHMARK(BM_560AnimatorsHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_560AnimatorsWithPoses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_560AnimatorsWithPosesAndLookAt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
