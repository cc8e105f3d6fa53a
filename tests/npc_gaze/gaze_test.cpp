// Gaze: who a character looks at, the looking and looking-away phases, the heart
// effects of characters in love, and the look handed to the animator.
#include <gtest/gtest.h>

#include <set>

#include "game/npc/look_at_controller.h"
#include "interaction/world_fixture.h"

class GazeTest : public WorldTest {
 protected:
  // A watcher at `pos` facing +Z, with a heart effect.
  Chara Watcher(int pid, bw::Vec3 pos = bw::Vec3(0)) {
    Chara c = Make(pid, pos, [&](Chara& w) {
      auto* look = w.go->AddComponent<LookAtController>();
      look->lookRadius = 5;
      look->t = 1;
      look->v = 2;
      look->viewAngle = 80;
    });
    heart = rt->CreateObject("Heart", &c.go->transform());
    heart->SetActive(false);
    c.nb->particle = {heart};
    return c;
  }
  // The player, on the player's layer, with its own heart effect and head.
  bw::GameObject* Player(bw::Vec3 pos) {
    bw::GameObject* p = rt->CreateObject("Player", nullptr, false);
    p->SetTag("Player");
    p->SetLayer(game::kLayerPlayer);
    p->transform().SetPosition(pos);
    p->AddComponent<bw::SphereCollider>()->radius = 0.3f;
    playerHead = rt->CreateObject("PlayerHead", &p->transform());
    playerHeart = rt->CreateObject("PlayerHeart", &p->transform());
    playerHeart->SetActive(false);
    auto* motor = p->AddComponent<NpcBehaviour>();  // the avatar's behaviour component
    motor->head = playerHead;
    motor->particle = {playerHeart};
    p->SetActive(true);
    return p;
  }
  static LookAtController* Look(const Chara& c) { return c.go->GetComponent<LookAtController>(); }
  static void Lover(Chara& c, int pid, LikeData::Relation rel = LikeData::Relation::LOVER) {
    auto e = std::make_shared<LikeData>();
    e->pid = pid;
    e->relation = rel;
    c.rec().likeData.Add(e);
  }

  bw::GameObject* heart = nullptr;
  bw::GameObject* playerHead = nullptr;
  bw::GameObject* playerHeart = nullptr;
};

TEST_F(GazeTest, VisibilityIsTheHalfAngleAroundTheForwardDirection) {
  bw::GameObject* self = rt->CreateObject("Self");
  bw::GameObject* other = rt->CreateObject("Other");
  self->transform().SetEulerAngles({0, 30, 0});  // facing 30 degrees right of +Z
  struct Case {
    float yaw;  // direction of the other from the self, degrees right of +Z
    float up;
    bool seen;
  };
  const Case cases[] = {{30, 0, true},  {30 + 79, 0, true}, {30 - 79, 0, true}, {30 + 81, 0, false},
                        {30 - 81, 0, false}, {210, 0, false}, {30, 4, true},     {30, 40, false}};
  for (const auto& k : cases) {
    const float r = k.yaw * bw::kDeg2Rad;
    other->transform().SetPosition({5 * std::sin(r), k.up, 5 * std::cos(r)});
    EXPECT_EQ(LookAtController::Visibility(other->transform(), self->transform(), 80), k.seen)
        << "yaw " << k.yaw << " up " << k.up;
  }
}

TEST_F(GazeTest, AScanPicksSomebodyInViewAndInReachNeverItself) {
  Chara w = Watcher(1);
  Chara behind = Make(2, {0, 0, -2});
  Chara far = Make(3, {0, 0, 9});
  Chara seen = Make(4, {1, 0, 3});
  Chara beside = Make(5, {-1, 0, 3});
  (void)behind;
  (void)far;
  Frames(1);
  std::set<bw::GameObject*> picked;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    bw::Random::Seed(seed);
    Look(w)->lookTarget = nullptr;
    Look(w)->Scan();
    ASSERT_NE(Look(w)->lookTarget.get(), nullptr);
    picked.insert(Look(w)->lookTarget.get());
  }
  // The heads of the two in view, each picked sometimes (the candidates are shuffled).
  EXPECT_EQ(picked, (std::set<bw::GameObject*>{seen.head, beside.head}));

  // Nobody in view: no target.
  rt->DestroyImmediate(seen.go);
  rt->DestroyImmediate(beside.go);
  Look(w)->lookTarget = nullptr;
  Look(w)->Scan();
  EXPECT_EQ(Look(w)->lookTarget.get(), nullptr);
}

TEST_F(GazeTest, HeartsShowWhenACharacterInLoveSeesThePlayer) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, LikeData::Relation>> likes;
    bool ownHeart, playerHeart;
  };
  using R = LikeData::Relation;
  const Case cases[] = {
      {"no lover", {{256, R::FRIEND}, {7, R::OTHERS}}, false, false},
      {"a lover who is not the player", {{7, R::LOVER}}, true, false},
      {"the player is the lover", {{7, R::OTHERS}, {256, R::LOVER}}, true, true},
      {"the first lover decides", {{256, R::OTHERS}, {7, R::LOVER}, {256, R::LOVER}}, true, false},
  };
  bw::GameObject* player = Player({0, 0, 3});
  int pid = 10;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    playerHeart->SetActive(false);
    Chara w = Watcher(pid++);
    for (auto& [p, rel] : k.likes) Lover(w, p, rel);
    Frames(1);
    Look(w)->Scan();
    EXPECT_EQ(Look(w)->lookTarget.get(), playerHead);
    EXPECT_EQ(Look(w)->playerHead.get(), playerHead);
    EXPECT_EQ(heart->activeSelf(), k.ownHeart);
    EXPECT_EQ(playerHeart->activeSelf(), k.playerHeart);
    // The hearts play for 10 s (no new sighting meanwhile).
    Look(w)->SetEnabled(false);
    Seconds(9.8f);
    EXPECT_EQ(heart->activeSelf(), k.ownHeart);
    Seconds(0.4f);
    EXPECT_FALSE(heart->activeSelf());
    EXPECT_FALSE(playerHeart->activeSelf());
    rt->DestroyImmediate(w.go);
  }
  (void)player;
}

TEST_F(GazeTest, ACharacterInLoveSeeingAnotherCharacterShowsNoHeart) {
  Chara w = Watcher(1);
  Lover(w, 2);
  Chara other = Make(2, {0, 0, 2});
  Frames(1);
  Look(w)->Scan();
  EXPECT_EQ(Look(w)->lookTarget.get(), other.head);
  EXPECT_FALSE(heart->activeSelf());
}

TEST_F(GazeTest, LooksForVSecondsThenAwayForTSecondsEvenWithThePersonStillInView) {
  Chara w = Watcher(1);
  Chara other = Make(2, {0, 0, 2});
  // Runs of frames with and without a target, over 10 s.
  std::vector<std::pair<bool, int>> runs;
  for (int f = 0; f < 600; ++f) {
    Frames(1);
    const bool looking = Look(w)->lookTarget.get() == other.head;
    if (runs.empty() || runs.back().first != looking) runs.emplace_back(looking, 0);
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 5u);
  EXPECT_FALSE(runs[0].first);
  EXPECT_NEAR(runs[0].second, 60, 2);  // the first wait of t = 1 s
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(runs[i].second, runs[i].first ? 120 : 60, 2);  // v = 2 s looking, t = 1 s away
  }
}

TEST_F(GazeTest, TheLookGoesToTheAnimatorAndStopsWithTheComponent) {
  Chara w = Watcher(1);
  Chara other = Make(2, {0, 0, 2});
  Frames(1);
  LookAtController* look = Look(w);
  look->OnAnimatorIK();
  EXPECT_EQ(w.anim->lookAtWeight(), 0.0f);
  look->Scan();
  look->OnAnimatorIK();
  EXPECT_EQ(w.anim->lookAtWeight(), 0.5f);
  const bw::Vec3 headPos = other.head->transform().position();
  EXPECT_EQ(look->targetPos, headPos);

  // The behaviour code switches gaze off for a conversation: the look is dropped and no
  // new scan happens until it is switched on again.
  w.nb->EnableGaze(false);
  EXPECT_EQ(look->lookTarget.get(), nullptr);
  EXPECT_EQ(w.anim->lookAtWeight(), 0.0f);
  Seconds(5);
  EXPECT_EQ(look->lookTarget.get(), nullptr);
  w.nb->EnableGaze(true);
  Seconds(1.1f);
  EXPECT_EQ(look->lookTarget.get(), other.head);
}

TEST_F(GazeTest, ATargetThatLeftTheViewIsDroppedAtOnce) {
  Chara w = Watcher(1);
  Chara other = Make(2, {0, 0, -2});  // behind the watcher
  Frames(1);
  LookAtController* look = Look(w);
  look->SetEnabled(false);
  look->lookTarget = other.head;
  look->SetEnabled(true);  // the routine decides at once
  EXPECT_EQ(look->lookTarget.get(), nullptr);
  // One frame, v and t pass before the next scan.
  other.go->transform().SetPosition({0, 0, 2});
  Seconds(2.9f);
  EXPECT_EQ(look->lookTarget.get(), nullptr);
  Seconds(0.2f);
  EXPECT_EQ(look->lookTarget.get(), other.head);
}
