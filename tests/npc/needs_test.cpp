// Needs: growth, thresholds, toilet use, wetting, episodes, energy, and the routines
// surviving a deactivation.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "npc/npc_fixture.h"

namespace {
// Multiples of `step` within float noise.
bool IsMultipleOf(float v, float step) {
  // The nearest whole count of steps is taken first, so only the distance to it counts: 3.3 with
  // step 0.3 gives k = 11 and a remainder near 0, while 0.45 gives 1.5, rounds to 2 and misses by
  // 0.15.
  const float k = std::round(v / step);
  return std::fabs(v - k * step) < 1e-3f;
}
}  // namespace

// The two characters differ only in whether the agent is enabled. Over 60 frames at 0.01 each, the
// walker goes from 50 down to 49.4 and the sitter up to 50.6.
TEST_F(NpcTest, EnergyChangesPerFrameNotPerSecond) {
  Chara walker = Make(1);
  Chara sitter = Make(2, bw::Vec3(10, 0, 0));
  Frames(1);
  walker.nb->patrolOFF = sitter.nb->patrolOFF = true;
  walker.rec().energy = 50;
  sitter.rec().energy = 50;
  sitter.agent->SetEnabled(false);
  Frames(60);
  EXPECT_NEAR(walker.rec().energy, 49.4f, 1e-3f) << "0.01 per frame while the agent walks";
  EXPECT_NEAR(sitter.rec().energy, 50.6f, 1e-3f);
  // The first frame would give 100.005, so the exact comparison below holds only if the value is
  // cut back to 100 and kept there for the remaining frames.
  sitter.rec().energy = 99.995f;
  Frames(5);
  EXPECT_EQ(sitter.rec().energy, 100) << "the record's limits apply every frame";
}

TEST_F(NpcTest, HungerGrowsByFixedStepsAndStopsWhileHungry) {
  Chara c = Make(1);
  c.rec().hungry = 0;
  Seconds(60);
  const float h = c.rec().hungry;
  // Growth made only of 0.3 steps shows that hunger does not depend on frame time or on a random
  // amount. Only the number of checks varies.
  EXPECT_TRUE(IsMultipleOf(h, 0.3f)) << h;
  // One check every 1 to 5 s.
  EXPECT_GE(h, 0.3f * 11);
  // With checks 1 s apart there are at most 60 in a minute, so 18.0 is the ceiling. The slowest
  // pace of 5 s gives 12, and the lower bound allows one fewer for the start.
  EXPECT_LE(h, 0.3f * 60 + 1e-3f);

  // Hungry: no growth until the need is back at 0.
  c.nb->npcVital->vHungry->hungry = true;
  // 40 is neither 0 nor near the threshold of 100, so the flag alone can be what holds the value
  // still for 30 s.
  c.rec().hungry = 40;
  Seconds(30);
  EXPECT_EQ(c.rec().hungry, 40);
  c.rec().hungry = 0;
  // A single check both clears the flag and adds the first step, hence 0.3 rather than 0
  // afterwards.
  c.nb->npcVital->vHungry->Observ(*c.nb);
  EXPECT_FALSE(c.nb->npcVital->vHungry->hungry);
  EXPECT_FLOAT_EQ(c.rec().hungry, 0.3f);
}

TEST_F(NpcTest, HungerAtItsThresholdInterruptsAndSaysSo) {
  Chara c = Make(1);
  Chara partner = Make(2, bw::Vec3(3, 0, 0));
  Frames(1);
  c.nb->StartTalkWith(partner.go);
  // One step of 0.3 takes this to 100.1, just past the threshold, so the direct check below must
  // raise the flag.
  c.rec().hungry = 99.8f;
  c.nb->npcVital->vHungry->Observ(*c.nb);
  EXPECT_TRUE(c.nb->npcVital->vHungry->hungry);
  EXPECT_EQ(c.nb->ActionTextValue(), "I'm Hungry!");
  // The interruption takes two stages: the check only pushes the talk's clock to its forced end,
  // and the character leaves the talk for IDLE in the next frame.
  EXPECT_EQ(c.nb->npcTalk->currentTime, BehaviourMotor::kForcedEndTime) << "the conversation is cut short";
  Frames(1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
}

TEST_F(NpcTest, ToiletNeedAtItsThresholdSendsTheCharacterToTheToilet) {
  struct Case {
    bool inOrder;
    ActionMode mode;
    bool goes;
  };
  // The second character is following under an order. Its need still grows past 100, but inToilet
  // and patrolOFF stay false and its mode is left alone.
  const Case cases[] = {{false, ActionMode::MOVE, true}, {true, ActionMode::FOLLOW, false}};
  int pid = 1;
  // Both characters stay in the same world, so each case takes a new pid.
  for (const Case& k : cases) {
    Chara c = Make(pid++);
    Frames(1);
    c.nb->actionMode = k.mode;
    c.nb->inOrder = k.inOrder;
    c.rec().toilet = 100;
    c.nb->npcVital->vToilet->Observ(*c.nb);
    EXPECT_GT(c.rec().toilet, 100);
    EXPECT_EQ(c.nb->inToilet, k.goes);
    EXPECT_EQ(c.nb->patrolOFF, k.goes);
    if (k.goes) {
      EXPECT_FALSE(c.nb->npcPatrol->inPatrol);
      EXPECT_TRUE(c.nb->npcPatrol->pouse);
      EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "interrupted";
    } else {
      EXPECT_EQ(c.nb->actionMode, k.mode) << "an order blocks the search";
    }
  }
  // No growth while on the toilet.
  Chara s = Make(9);
  Frames(1);
  s.nb->actionMode = ActionMode::TOILET;
  s.rec().toilet = 50;
  // The check is called directly, so an unchanged 50 means the check itself refused to add, not
  // that no check happened to fall due.
  s.nb->npcVital->vToilet->Observ(*s.nb);
  EXPECT_EQ(s.rec().toilet, 50);
}

// At 200 the character wets itself: the witness pass starts on its own object, even when
// the player carries it.
TEST_F(NpcTest, WettingAtTheLimitStartsTheWitnessPassOnTheCharacterItself) {
  // The carrier logs the same two operations as the character, so a pass started on the parent
  // instead of the character would show up in carrierLog.
  bw::GameObject* carrier = rt->CreateObject("Player");
  auto* carrierLog = carrier->AddComponent<OpLog>();
  Chara c = Make(1);
  auto* log = c.go->AddComponent<OpLog>();
  // Without this filter, other operations sent to the object would also be logged and break the
  // exact list compared below.
  log->only = {"GetDangerType", "NpcDispatch"};
  carrierLog->only = log->only;
  c.go->transform().SetParent(&carrier->transform());
  Frames(1);
  // On its way to a full toilet, the timetable stopped by the need.
  bw::GameObject* toilet = Point("Toilet", "Toilet_L", bw::Vec3(5, 0, 0), true);
  c.nb->inToilet = true;
  c.nb->patrolOFF = true;
  c.nb->StopPatrol();
  c.nb->actionMode = ActionMode::MOVE;
  c.nb->target = toilet;
  // The smallest draw is 0.1, so any draw takes this past 200 (199.95 + 0.1 = 200.05) and the
  // outcome does not depend on the random seed.
  c.rec().toilet = 199.95f;
  c.rec().mental = 50;
  c.nb->npcVital->vToilet->Observ(*c.nb);

  EXPECT_EQ(c.rec().toilet, 0);
  // Wetting costs 5 points of mental, 50 to 45.
  EXPECT_FLOAT_EQ(c.rec().mental, 45);
  EXPECT_FALSE(c.nb->inToilet);
  EXPECT_EQ(c.nb->ActionTextValue(), "Wet one's pants");
  // The order matters as well as the names: the danger type has to arrive before the dispatch that
  // follows it.
  ASSERT_EQ(log->Names(), (std::vector<std::string>{"GetDangerType", "NpcDispatch"}));
  EXPECT_EQ(log->ops[0].second.AsInt(), 2) << "danger type 2, wetting oneself";
  EXPECT_TRUE(carrierLog->ops.empty()) << "the carrier is not the culprit";
  // Nothing holds the timetable any more.
  EXPECT_FALSE(c.nb->patrolOFF);
  EXPECT_TRUE(c.nb->npcPatrol->inPatrol);
  EXPECT_FALSE(c.nb->npcPatrol->pouse);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "no more walking to the toilet";
}

TEST_F(NpcTest, ToiletUseTakesTenSecondsAndFreesTheToilet) {
  Chara c = Make(1);
  bw::GameObject* toilet = Point("Toilet_D", "Toilet_M", bw::Vec3(0, 0, 0.5f), true);
  Frames(1);
  c.nb->inToilet = true;
  c.nb->patrolOFF = true;
  c.nb->StopPatrol();
  c.rec().toilet = 120;
  // The mode and target are set by hand to skip the walk, so the ten seconds are counted from the
  // next frame.
  c.nb->actionMode = ActionMode::TOILET;
  c.nb->target = toilet;
  Frames(1);
  EXPECT_TRUE(toilet->GetComponent<UseObject>()->inUse);
  EXPECT_FALSE(c.trigger->enabled());
  EXPECT_EQ(c.nb->ActionTextValue(), "Phew");
  // This makes 589 frames with the one above, short of the 600 in ten seconds. The 0.3 s that
  // follow bring it to 607, so the end must fall between the two.
  Seconds(9.8f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::TOILET);
  Seconds(0.3f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_EQ(c.rec().toilet, 0);
  EXPECT_FALSE(c.nb->inToilet);
  EXPECT_FALSE(toilet->GetComponent<UseObject>()->inUse);
  EXPECT_FALSE(c.nb->patrolOFF);
  EXPECT_EQ(c.nb->ActionTextValue(), "Refreshing!");
}

TEST_F(NpcTest, AToiletIsFreedWhenItsUserGoesAway) {
  Chara c = Make(1);
  bw::GameObject* toilet = Point("Toilet", "Toilet_L", bw::Vec3(0, 0, 0.5f), true);
  Frames(1);
  c.nb->actionMode = ActionMode::TOILET;
  c.nb->target = toilet;
  Frames(30);
  ASSERT_TRUE(toilet->GetComponent<UseObject>()->inUse);
  // No frame runs between this and the check below, so the marker has to be released by the
  // deactivation itself. A later update of the character could not do it, as it is inactive by
  // then.
  c.go->SetActive(false);  // gets into a car, is killed ...
  EXPECT_FALSE(toilet->GetComponent<UseObject>()->inUse);
}

TEST_F(NpcTest, DesireEpisodeStartsAtItsThresholdAndEndsAfterAMinuteWithATarget) {
  Chara c = Make(1);
  Chara partner = Make(2, bw::Vec3(4, 0, 0));
  Frames(1);
  // Even the smallest draw of 0.1 reaches 100.05, so one check is enough to start the episode.
  c.rec().desire = 99.95f;
  c.nb->npcVital->vDesire->Observ(*c.nb);
  ASSERT_TRUE(c.nb->inDesire);
  EXPECT_TRUE(c.nb->patrolOFF);
  // Without a target the episode does not time out.
  Seconds(70);
  EXPECT_TRUE(c.nb->inDesire);
  // The 70 s spent without a target still count. Once a target is set, the limit of 60 s is
  // already exceeded and the episode ends in the very next frame.
  c.nb->target = partner.go;
  c.nb->actionMode = ActionMode::STAY;
  Frames(1);
  EXPECT_FALSE(c.nb->inDesire) << "over 60 s with a target";
  EXPECT_EQ(c.rec().desire, 0);
  EXPECT_FALSE(c.nb->patrolOFF);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
}

// Sets up a triangle of likes between characters 1, 2 and 3. The pids are fixed in the lists, so
// the tests must create their characters with these numbers.
class JealousyTest : public NpcTest {
 protected:
  // Character 1 likes 2 most; 2 likes `rivalPid` most.
  void Likes(Chara& one, Chara& two, int rivalPid) {
    using R = LikeData::Relation;
    one.rec().likeData.push_back({2, 80, NpcData::Sex::MALE, R::OTHERS});
    one.rec().likeData.push_back({3, 20, NpcData::Sex::FEMALE, R::OTHERS});
    // The likes of the second character go into this copy only; its live record stays without
    // them. The value of 90 later read from the jealousy target can therefore come only from
    // NpcData::persons.
    NpcData saved2 = two.rec();
    // With rival 3 the second character likes 1 at 10 and 3 at 90. With rival 1 it likes 1 at 90
    // and 3 at 5, so its favourite is the first character itself.
    saved2.likeData.push_back({1, rivalPid == 1 ? 90.0f : 10.0f, NpcData::Sex::FEMALE, R::OTHERS});
    saved2.likeData.push_back({3, rivalPid == 3 ? 90.0f : 5.0f, NpcData::Sex::FEMALE, R::OTHERS});
    // This stores a copy, so later writes to one.rec(), such as the jealousy value, do not reach
    // the stored person.
    NpcData::persons.push_back(one.rec());
    NpcData::persons.push_back(saved2);
  }
};

TEST_F(JealousyTest, StartsOnlyWithARivalInTheWorldAndInterruptsOnlyThen) {
  Chara one = Make(1);
  Chara two = Make(2, bw::Vec3(5, 0, 0), NpcData::Sex::MALE);
  Likes(one, two, 3);
  Frames(1);
  one.nb->StartTalkWith(two.go);
  // Starting at the threshold makes the draw irrelevant, and the need stays there when no rival is
  // found, so a later check can succeed without more growth.
  one.rec().jealousy = 100;
  one.nb->npcVital->vJealousy->Observ(*one.nb);
  EXPECT_FALSE(one.nb->inJealousy) << "no character 3 in the world";
  EXPECT_EQ(one.nb->actionMode, ActionMode::TALK) << "nothing to be jealous of yet: not interrupted";
  EXPECT_NE(one.nb->npcTalk->currentTime, BehaviourMotor::kForcedEndTime);
  EXPECT_GE(one.rec().jealousy, 100) << "the next check tries again";

  // Nothing else changes before the second check, so the rival's presence alone decides whether
  // the episode starts.
  Chara three = Make(3, bw::Vec3(9, 0, 0));
  one.nb->npcVital->vJealousy->Observ(*one.nb);
  EXPECT_TRUE(one.nb->inJealousy);
  EXPECT_TRUE(one.nb->patrolOFF);
  EXPECT_EQ(one.nb->npcTalk->currentTime, BehaviourMotor::kForcedEndTime);
  ASSERT_EQ(one.nb->npcVital->vJealousy->target.size(), 1u);
  EXPECT_EQ(one.nb->npcVital->vJealousy->target[0].pid, 3);
  EXPECT_FLOAT_EQ(one.nb->npcVital->vJealousy->target[0].like, 90);

  // The episode ends when its target lies dead.
  Frames(1);
  one.nb->target = three.go;
  // Changing the tag is all it takes to count as dead here; the object stays active and in place.
  three.go->SetTag("Corpse");
  Frames(1);
  EXPECT_FALSE(one.nb->inJealousy);
  EXPECT_TRUE(one.nb->npcVital->vJealousy->target.empty());
  EXPECT_EQ(one.rec().jealousy, 0);
}

TEST_F(JealousyTest, ResetsWhenTheFavouriteLovesTheCharacterMost) {
  Chara one = Make(1);
  Chara two = Make(2, bw::Vec3(5, 0, 0), NpcData::Sex::MALE);
  Likes(one, two, 1);
  Frames(1);
  one.rec().jealousy = 100;
  one.nb->npcVital->vJealousy->Observ(*one.nb);
  EXPECT_FALSE(one.nb->inJealousy);
  // Here the need drops to 0, unlike the case of a missing rival, where it stays at 100 or more
  // for another try.
  EXPECT_EQ(one.rec().jealousy, 0);
}

// The routines stop with the object and start again when it is activated again.
TEST_F(NpcTest, NeedsKeepGrowingAfterTheCharacterIsActivatedAgain) {
  Chara c = Make(1);
  Seconds(10);
  EXPECT_GT(c.rec().hungry, 0);
  c.go->SetActive(false);
  Seconds(5);
  c.go->SetActive(true);
  // Read after the reactivation, so growth can come only from routines that were started again.
  // With at most 5 s between hunger checks, 12 s leave room for at least two.
  const float before = c.rec().hungry;
  Seconds(12);
  EXPECT_GT(c.rec().hungry, before);
  EXPECT_GT(c.rec().toilet, 0);
}

// One check of each need adds the amount of its draw, and nothing during its own episode.
TEST_F(NpcTest, EachCheckAddsItsNeedsAmount) {
  Chara c = Make(1);
  Frames(1);
  c.nb->patrolOFF = true;
  auto& r = c.rec();
  for (int i = 0; i < 50; ++i) {
    const float t = r.toilet, d = r.desire, j = r.jealousy, h = r.hungry;
    c.nb->npcVital->vToilet->Observ(*c.nb);
    c.nb->npcVital->vDesire->Observ(*c.nb);
    c.nb->npcVital->vJealousy->Observ(*c.nb);
    c.nb->npcVital->vHungry->Observ(*c.nb);
    EXPECT_GE(r.toilet - t, 0.1f - 1e-4f);
    EXPECT_LE(r.toilet - t, 5.0f + 1e-4f);
    EXPECT_GE(r.desire - d, 0.1f - 1e-4f);
    EXPECT_LE(r.desire - d, 3.0f + 1e-4f);
    EXPECT_GE(r.jealousy - j, 0.1f - 1e-4f);
    EXPECT_LE(r.jealousy - j, 3.0f + 1e-4f);
    EXPECT_NEAR(r.hungry - h, 0.3f, 1e-4f);
    // Capping at 90 keeps the next draw away from the thresholds: toilet reaches at most 95, the
    // others 93. Hunger needs no cap, as 50 steps add only 15.
    r.toilet = std::min(r.toilet, 90.0f);
    r.desire = std::min(r.desire, 90.0f);
    r.jealousy = std::min(r.jealousy, 90.0f);
  }
  c.nb->inDesire = true;
  c.nb->inJealousy = true;
  const float d = r.desire, j = r.jealousy;
  c.nb->npcVital->vDesire->Observ(*c.nb);
  c.nb->npcVital->vJealousy->Observ(*c.nb);
  EXPECT_EQ(r.desire, d);
  EXPECT_EQ(r.jealousy, j);
}

// The soak's range rule: a need raised by its check (or by eating) is back inside its range
// at once, not only at the character's next update, so nobody reads 100.3 desire in between.
TEST_F(NpcTest, NeedsAreInsideTheirRangesRightAfterTheirChecks) {
  Chara c = Make(1);
  Frames(1);
  // All three start within one smallest draw of their upper limits, so the first check of each
  // would overshoot unless it cuts the value itself.
  c.rec().desire = 99.9f;
  c.rec().jealousy = 99.9f;
  c.rec().toilet = 199.9f;
  bool sawDesire = false;
  for (int i = 0; i < 20 * 60; ++i) {
    Frames(1);
    const NpcData& r = c.rec();
    ASSERT_LE(r.desire, 100.0f) << "frame " << i;
    ASSERT_LE(r.jealousy, 100.0f) << "frame " << i;
    ASSERT_LE(r.toilet, 200.0f) << "frame " << i;
    ASSERT_GE(r.mental, 0.0f) << "frame " << i;
    // Remembered across frames, because the flag could be cleared again before the loop ends.
    sawDesire = sawDesire || c.nb->inDesire;
  }
  EXPECT_TRUE(sawDesire) << "the desire check ran and crossed its threshold";
  // Wetting with little mental left does not take it below 0.
  c.rec().mental = 2;
  c.rec().toilet = 199.9f;
  // Ends as soon as the wetting resets the need to 0, or after 20 s at the latest. The loss of 5
  // from a mental of 2 would give -3, so exactly 0 shows the lower limit at work.
  for (int i = 0; i < 20 * 60 && c.rec().toilet > 100; ++i) Frames(1);
  EXPECT_FLOAT_EQ(c.rec().mental, 0);
}
