// The campus characters' morning in the real game scene: walking their timetables from the
// gate to their desks, sitting down, never walking on without progress past the give-up time,
// and the same morning twice from the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../game_scene/game_scene_fixture.h"
#include "engine/core/log.h"
#include "game/npc/action_mode.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_invariants.h"
#include "game/npc/npc_move.h"
#include "game/population/npc_manager.h"
#include "game/player/stay_point.h"
#include "game/world/time_manager.h"

using game_scene_test::SceneRun;

namespace {

struct Walker {
  bw::Ref<bw::GameObject> go;
  bw::Vec3 start{0.0f};
  // The walk without progress now under way: its target, the best distance so far, its length.
  bw::GameObject* walkTarget = nullptr;
  float bestDistance = 0;
  float stalled = 0;
  float longestStall = 0;
  int stallMode = -1;
  bool everSeated = false;
};

float Flat(bw::Vec3 a, bw::Vec3 b) {
  a.y = b.y = 0;
  return glm::length(a - b);
}

// The campus morning, from the loading's end until the clock shows `untilHour`:`untilMinute`,
// with the characters watched every frame.
class Morning {
 public:
  Morning() : run_(std::make_unique<SceneRun>()) {
    logId_ = bw::Log::AddListener([this](bw::LogLevel level, std::string_view msg) {
      if (level == bw::LogLevel::Error) errors.emplace_back(msg);
    });
  }
  ~Morning() { bw::Log::RemoveListener(logId_); }

  SceneRun& run() { return *run_; }
  TimeManager* clock() const { return run_->manager ? run_->manager->GetComponent<TimeManager>() : nullptr; }

  void Start() {
    run_->RunLoading();
    for (auto& r : run_->pm->npc)
      if (bw::GameObject* go = r.get(); go && go->activeInHierarchy() && go->GetComponent<NpcBehaviour>()) {
        Walker w;
        w.go = go;
        w.start = go->transform().position();
        walkers.push_back(w);
      }
  }

  // One frame, then the watch of every character.
  void Step() {
    run_->rt->Step();
    rules.Check(*run_->rt);
    const float dt = 1.0f / 60.0f;
    for (Walker& w : walkers) {
      bw::GameObject* go = w.go.get();
      auto* nb = go ? go->GetComponent<NpcBehaviour>() : nullptr;
      if (!nb) continue;
      if (nb->actionMode == ActionMode::STAY) w.everSeated = true;
      bw::GameObject* t = nb->target.get();
      const bool walking = nb->actionMode == ActionMode::MOVE && t;
      if (!walking || t != w.walkTarget) {
        w.walkTarget = walking ? t : nullptr;
        w.bestDistance = walking ? glm::length(t->transform().position() - go->transform().position()) : 0;
        w.stalled = 0;
        continue;
      }
      const float d = glm::length(t->transform().position() - go->transform().position());
      if (d < w.bestDistance - NpcMove::PROGRESS_DISTANCE) {
        w.bestDistance = d;
        w.stalled = 0;
      } else {
        w.stalled += dt;
        w.longestStall = std::max(w.longestStall, w.stalled);
      }
    }
  }

  // Steps until the clock reads the time (at most `maxFrames`); false when it never did.
  bool StepUntil(int hour, int minute, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      TimeManager* c = clock();
      if (c && c->setMinute * 60 + c->setSeconds >= hour * 60 + minute) return true;
      Step();
    }
    return false;
  }

  std::vector<Walker> walkers;
  std::vector<std::string> errors;
  // The population's rules after every frame (a walk without progress counts as one that
  // gets neither closer nor anywhere else, as the walk itself counts it).
  NpcInvariants rules;

 private:
  std::unique_ptr<SceneRun> run_;
  int logId_ = 0;
};

std::vector<bw::Vec3> PositionsAfter(int frames) {
  Morning m;
  m.Start();
  for (int i = 0; i < frames; ++i) m.Step();
  std::vector<bw::Vec3> out;
  for (auto& w : m.walkers) out.push_back(w.go ? w.go->transform().position() : bw::Vec3(NAN));
  return out;
}

}  // namespace

// One morning, shared by the checks below: 7:30 to 8:55 of game time.
class NpcDay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    morning = new Morning();
    morning->Start();
    startMinute = morning->clock()->setMinute * 60 + morning->clock()->setSeconds;
    // The first pupil of 1A when the homeroom ends (8:50): it began at 8:30 at her desk.
    reachedHomeroom = morning->StepUntil(8, 50, 90 * 60 * 60);
    for (const Walker& w : morning->walkers)
      if (auto* nm = w.go->GetComponent<NpcManager>(); nm && nm->npcData.pid == 0) {
        homeroomPosition = w.go->transform().position();
        homeroomMode = w.go->GetComponent<NpcBehaviour>()->actionMode;
      }
    reachedEnd = morning->StepUntil(8, 55, 20 * 60 * 60);
  }
  static void TearDownTestSuite() {
    delete morning;
    morning = nullptr;
  }

  static Morning* morning;
  static int startMinute;
  static bool reachedHomeroom, reachedEnd;
  static bw::Vec3 homeroomPosition;
  static ActionMode homeroomMode;
};
Morning* NpcDay::morning = nullptr;
int NpcDay::startMinute = 0;
bool NpcDay::reachedHomeroom = false;
bool NpcDay::reachedEnd = false;
bw::Vec3 NpcDay::homeroomPosition{0.0f};
ActionMode NpcDay::homeroomMode = ActionMode::IDLE;

TEST_F(NpcDay, TheWholePopulationIsOnCampusAndTheClockRuns) {
  ASSERT_TRUE(morning->run().loaded);
  EXPECT_EQ(morning->walkers.size(), 51u);
  EXPECT_LT(startMinute, 7 * 60 + 40);  // before the first route of the day starts
  EXPECT_TRUE(reachedHomeroom);
  EXPECT_TRUE(reachedEnd);
  EXPECT_TRUE(morning->errors.empty()) << morning->errors.front();
}

TEST_F(NpcDay, EveryCharacterHasMovedOrSitsAtItsRoutePoint) {
  for (const Walker& w : morning->walkers) {
    bw::GameObject* go = w.go.get();
    ASSERT_NE(go, nullptr);
    auto* nb = go->GetComponent<NpcBehaviour>();
    ASSERT_NE(nb, nullptr);
    const bw::Vec3 p = go->transform().position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << go->name();
    const bool moved = glm::length(p - w.start) > 2.0f;
    bool atPoint = false;
    if (NpcPatrol* patrol = nb->npcPatrol.get())
      if (bw::GameObject* last = patrol->LastPointTarget())
        atPoint = Flat(last->transform().position(), p) < nb->ArrivalDistance();
    EXPECT_TRUE(moved || nb->actionMode == ActionMode::STAY || atPoint)
        << go->name() << " stands at its start point in mode " << ToString(nb->actionMode);
  }
}

TEST_F(NpcDay, SeatsAreTakenOneCharacterEach) {
  int seated = 0;
  std::map<const StayPoint*, int> holders;
  for (const Walker& w : morning->walkers) {
    auto* nb = w.go->GetComponent<NpcBehaviour>();
    if (w.everSeated) ++seated;
    if (nb->actionMode != ActionMode::STAY || !nb->target) continue;
    if (auto* sp = nb->target->GetComponent<StayPoint>()) {
      ++holders[sp];
      EXPECT_EQ(sp->nb.get(), nb) << w.go->name() << " sits on a seat held for someone else";
    }
  }
  // Most of the school has sat down at its desk by the first lesson.
  EXPECT_GE(seated, 30);
  for (auto& [sp, n] : holders) EXPECT_EQ(n, 1) << sp->gameObject()->name();
}

TEST_F(NpcDay, NoWalkGoesOnWithoutProgressPastTheGiveUpTime) {
  EXPECT_TRUE(morning->rules.ok()) << morning->rules.violation().Message();
  EXPECT_LE(morning->rules.longestStall(), NpcMove::STUCK_TIME + 2.0f);
  // Standing in a queue or a crowd without getting closer happens, but not for minutes.
  for (const Walker& w : morning->walkers)
    EXPECT_LE(w.longestStall, 2 * NpcMove::STUCK_TIME) << w.go->name();
}

// Aoi Takahashi (pid 0, timetable student_00): her arrival route ends at Desk_1A_00 and
// the homeroom (8:30 to 8:50) keeps her there; by its end she is in room 1A on the second
// floor.
TEST_F(NpcDay, APupilIsInItsClassroomByTheEndOfHomeroom) {
  ASSERT_TRUE(reachedHomeroom);
  const bw::Vec3 p = homeroomPosition;
  EXPECT_GT(p.x, -38.0f);
  EXPECT_LT(p.x, -24.0f);
  EXPECT_GT(p.z, 3.15f);
  EXPECT_LT(p.z, 12.0f);
  EXPECT_NEAR(p.y, 4.0f, 0.6f);
  // At her desk, or chatting with a neighbour who came by.
  EXPECT_TRUE(homeroomMode == ActionMode::STAY || homeroomMode == ActionMode::TALK ||
              homeroomMode == ActionMode::TALKIDLE)
      << ToString(homeroomMode);
}

TEST(NpcDayRepeat, TheSameSeedGivesTheSameMorning) {
  const auto a = PositionsAfter(1800);
  const auto b = PositionsAfter(1800);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x) << "character " << i;
    EXPECT_EQ(a[i].y, b[i].y) << "character " << i;
    EXPECT_EQ(a[i].z, b[i].z) << "character " << i;
  }
}
