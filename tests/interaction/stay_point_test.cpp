// Seats and other stay points: taking one, the end of a stay by time, by an order, by
// walking off or by the character going away, dynamic stays, and the timetable's early end.
#include <gtest/gtest.h>

#include "game/npc/use_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene_data.h"
#include "game/player/stay_point.h"
#include "interaction/world_fixture.h"

// Fixture with a seat that carries both the in-use marker and the stay point, and one idle
// character. A stay lasts 2 seconds unless a test changes totalTime.
class StayPointTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    seat = rt->CreateObject("Desk_1A_00");
    seat->SetTag("StayPoint");
    marker = seat->AddComponent<UseObject>();
    stay = seat->AddComponent<StayPoint>();
    stay->animFlag = AnimName::IsSit;
    stay->totalTime = 2;
    stay->SetEnabled(false);  // points wait switched off until somebody takes them
    c = Make(1);
    Frames(1);
  }
  // The character sits down (what arriving at the point does).
  void Sit() {
    // The contact sphere goes off first, so that Freed() can tell whether the end of the stay
    // switched it on again.
    c.nb->EnableTrigger(false);
    stay->Take(*c.nb);
  }
  // True only when the whole release has happened: marker cleared, character let go, point
  // switched off, pose bool off and contact sphere back on. The action mode is left out because it
  // depends on how the stay ended.
  bool Freed() const {
    return !marker->inUse && !stay->holding() && !stay->enabled() && !c.Bool("IsSit") && c.trigger->enabled();
  }

  bw::GameObject* seat = nullptr;
  UseObject* marker = nullptr;
  StayPoint* stay = nullptr;
  Chara c;
};

TEST_F(StayPointTest, SeatsTheCharacterForItsTimeThenFreesTheSeat) {
  Sit();
  EXPECT_TRUE(stay->enabled());
  EXPECT_TRUE(marker->inUse);
  EXPECT_EQ(c.nb->actionMode, ActionMode::STAY);
  EXPECT_TRUE(c.Bool("IsSit"));
  EXPECT_EQ(stay->nb.get(), c.nb);

  // At 60 frames a second this is 114 frames, just short of the 2 seconds. The 0.2 below adds 12
  // more, which makes 2.1 seconds and passes the limit.
  Seconds(1.9f);
  EXPECT_TRUE(marker->inUse);
  EXPECT_EQ(c.nb->actionMode, ActionMode::STAY);
  EXPECT_NEAR(stay->currentTime, 1.9f, 0.02f);

  Seconds(0.2f);
  EXPECT_TRUE(Freed());
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  // The timer is back at zero, so the next character gets the full time.
  EXPECT_EQ(stay->currentTime, 0);

  // The seat is free for the next one.
  Chara d = Make(2, {1, 0, 0});
  stay->Take(*d.nb);
  EXPECT_TRUE(marker->inUse);
  EXPECT_EQ(stay->nb.get(), d.nb);
}

TEST_F(StayPointTest, AStayEndsAtTheNextUpdateWhenSomethingElseTookTheCharacter) {
  struct Case {
    const char* what;
    std::function<void(NpcBehaviour&)> change;
    // The stay must leave a mode set by someone else alone: COME and MOVE survive the release.
    ActionMode modeAfter;
  };
  const Case cases[] = {
      {"interrupted (BehaviourForced)", [](NpcBehaviour& nb) { nb.BehaviourForced(); }, ActionMode::IDLE},
      {"an order took over",
       [](NpcBehaviour& nb) {
         nb.inOrder = true;
         nb.actionOrder = ActionMode::COME;
         nb.actionMode = ActionMode::COME;
       },
       ActionMode::COME},
      {"walked off to another point", [](NpcBehaviour& nb) { nb.actionMode = ActionMode::MOVE; }, ActionMode::MOVE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The cases share one character, and the order case leaves COME and inOrder behind, so all
    // three fields are reset before it sits down again.
    c.nb->actionMode = ActionMode::IDLE;
    c.nb->actionOrder = ActionMode::IDLE;
    c.nb->inOrder = false;
    // Ten minutes, so the few frames of a case can never end the stay by time.
    stay->totalTime = 600;
    Sit();
    Frames(3);
    ASSERT_TRUE(marker->inUse);
    k.change(*c.nb);
    Frames(1);
    EXPECT_TRUE(Freed());
    EXPECT_EQ(c.nb->actionMode, k.modeAfter);
  }
}

TEST_F(StayPointTest, TheTimetableEndsAStayAtTheNextUpdate) {
  stay->totalTime = 600;
  Sit();
  Frames(10);
  stay->EndSoon();
  Frames(1);
  EXPECT_TRUE(Freed());
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
}

TEST_F(StayPointTest, ACharacterThatIsGoneLeavesNoSeatInUse) {
  Sit();
  Frames(2);
  rt->DestroyImmediate(c.go);
  Frames(1);
  // The point is checked field by field because Freed() reads the character's animator and contact
  // sphere, which were destroyed with it.
  EXPECT_FALSE(marker->inUse);
  EXPECT_FALSE(stay->holding());
  EXPECT_FALSE(stay->enabled());
}

TEST_F(StayPointTest, APointThatGoesAwayLetsItsCharacterGo) {
  // The marker on another object, to see it freed.
  bw::GameObject* markerObj = rt->CreateObject("Marker");
  auto* other = markerObj->AddComponent<UseObject>();
  stay->useObject = other;
  Sit();
  Frames(2);
  ASSERT_TRUE(other->inUse);
  rt->DestroyImmediate(seat);
  // No frame runs between the destruction and these checks, so the release has to happen while the
  // point is being destroyed.
  EXPECT_FALSE(other->inUse);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_FALSE(c.Bool("IsSit"));
  Frames(2);  // nothing left to update
}

TEST_F(StayPointTest, ADynamicStayFallsWithGravityAndIsKinematicAgainAfterwards) {
  // The character is built kinematic and without gravity. This flag makes the stay reverse both,
  // and the end of the stay has to put them back.
  stay->g = true;
  Sit();
  Frames(1);
  EXPECT_FALSE(c.body->isKinematic);
  EXPECT_TRUE(c.body->useGravity);
  stay->EndSoon();
  Frames(1);
  EXPECT_TRUE(c.body->isKinematic);
  EXPECT_FALSE(c.body->useGravity);
}

TEST_F(StayPointTest, AnEnabledPointWithoutACharacterTouchesNothing) {
  // A marker set by someone else (a toilet in use) stays as it is.
  marker->inUse = true;
  stay->SetEnabled(true);
  // Longer than the 2 seconds of totalTime, so a timer that ran without a character would have
  // ended the stay and cleared the marker.
  Seconds(3);
  EXPECT_TRUE(marker->inUse);
  EXPECT_TRUE(stay->enabled());
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
}

TEST_F(StayPointTest, ThePoseIsAuthoredByItsAnimatorName) {
  // The scene below names its components by type, so both types are registered before it is
  // loaded.
  bw::ComponentRegistry::Register<StayPoint>();
  bw::ComponentRegistry::Register<UseObject>();
  bw::SceneLoadError err;
  ASSERT_TRUE(bw::SceneData::LoadScene(*rt, R"({"objects": [{"name": "Bath_F_00", "tag": "StayPoint", "components": [
      {"type": "UseObject"}, {"type": "StayPoint", "enabled": false, "animFlag": "IsSitB", "totalTime": 600, "g": true}]}]})",
                                       "points.json", &err))
      << err.ToString();
  auto* bath = rt->Find("Bath_F_00")->GetComponent<StayPoint>();
  ASSERT_NE(bath, nullptr);
  EXPECT_EQ(bath->animFlag, AnimName::IsSitB);
  EXPECT_EQ(bath->totalTime, 600);
  EXPECT_TRUE(bath->g);
  EXPECT_FALSE(bath->enabled());
  bath->Take(*c.nb);
  EXPECT_TRUE(c.Bool("IsSitB"));
  // The scene text gives no marker for the point, so it must have picked the UseObject on its own
  // object.
  EXPECT_EQ(bath->useObject.get(), rt->Find("Bath_F_00")->GetComponent<UseObject>());
}
