// The player's spawn, record merge, observable values, status line and restarts.
#include "game/population/status_handler.h"
#include "population_fixture.h"

namespace {

// Loads a population together with a player avatar. The helpers look the avatar up at each call,
// so they follow a restart to the new object.
class PlayerTest : public PopulationTest {
 protected:
  // Runs the loading to its end, so settings, the chosen model and saved records must be set
  // before the call. Characters get pids from 0 up, even ones female and odd ones male, and one
  // more frame passes before the test looks at the result.
  void LoadWithPlayer(int characters = 2) {
    RegisterAvatar();
    for (int pid = 0; pid < characters; ++pid) AddCharacter(pid, pid % 2 ? NpcData::Sex::MALE : NpcData::Sex::FEMALE);
    Begin();
    RunLoading();
    rt->Step();
  }
  bw::GameObject* avatar() const { return AvatarSelect::player.get(); }
  // Null when there is no avatar or it lacks the component, which is why tests assert on it before
  // reading through it.
  PlayerManager* player() const { return avatar() ? avatar()->GetComponent<PlayerManager>() : nullptr; }
};

// With no saved record, the loading has to build both directions: the player's entries about the
// two characters and their entries about pid 256.
TEST_F(PlayerTest, FreshInstallCreatesThePlayersRecordAndEveryonesEntryAboutIt) {
  SetupData::setupData.playerHeight = 1.2f;
  LoadWithPlayer();
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(player()->mainUI.get(), hud);
  NpcData* s = PersonManager::FindSaved(256);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nameEng, "Tsumugi Hazuki");
  EXPECT_EQ(s->money, 250);
  ASSERT_EQ(player()->playerData.likeData.size(), 2u);
  // Shared entries mean that a change of liking in the live list shows in the saved record without
  // a copy.
  EXPECT_TRUE(player()->playerData.likeData.SharesEntriesWith(s->likeData));
  for (int pid = 0; pid < 2; ++pid) {
    auto& live = Npc(pm->npc[pid].get())->npcData.likeData;
    const LikeData* about = LikeFor(live, 256);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->sex, NpcData::Sex::FEMALE);
    EXPECT_TRUE(live.SharesEntriesWith(PersonManager::FindSaved(pid)->likeData));
  }
  // The avatar is the last entry of the population, placed and scaled.
  ASSERT_EQ(pm->npc.size(), 3u);
  EXPECT_EQ(pm->npc.back().get(), avatar());
  EXPECT_NEAR(avatar()->transform().position().x, 5, 1e-4);
  // The height setting lands on the rig's scale, which is why the check goes through the child and
  // not the avatar itself.
  EXPECT_NEAR(avatar()->transform().Find("RagdollRig")->localScale().y, 1.2f, 1e-6);
  EXPECT_EQ(camera->GetComponent<FakeCamera>()->target.get(), avatar());
  EXPECT_EQ(hud->bottom, "HP100.0 / G250 / Repute 0.0");
  EXPECT_EQ(pm->SearchPerson(256), avatar());
}

// Character 0 remembers the player as male while the avatar is female, so the sex must change and
// the liking of 30 must survive. Character 1 has no record at all and covers the case of a missing
// entry.
TEST_F(PlayerTest, AReturningPlayerWhoseAvatarChangedSexUpdatesEveryonesEntry) {
  NpcData saved;
  saved.pid = 256;
  saved.nameEng = "Returning";
  saved.money = 1234;
  saved.repute = -3.5f;
  NpcData::persons.push_back(saved);
  NpcData zero;
  zero.pid = 0;
  zero.likeData.push_back({256, 30, NpcData::Sex::MALE, LikeData::Relation::FRIEND});
  NpcData::persons.push_back(zero);
  LoadWithPlayer();
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(player()->playerData.nameEng, "Returning");
  EXPECT_EQ(player()->playerData.money, 1234);
  const LikeData* about = LikeFor(Npc(pm->npc[0].get())->npcData.likeData, 256);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->like, 30);
  EXPECT_EQ(about->sex, NpcData::Sex::FEMALE);
  // Checked in the saved list as well, since correcting only the live one would bring the old sex
  // back at the next load.
  EXPECT_EQ(LikeFor(PersonManager::FindSaved(0)->likeData, 256)->sex, NpcData::Sex::FEMALE);
  // Character 1 had no entry: it gets one, in its live and its saved list.
  EXPECT_NE(LikeFor(Npc(pm->npc[1].get())->npcData.likeData, 256), nullptr);
  EXPECT_NE(LikeFor(PersonManager::FindSaved(1)->likeData, 256), nullptr);
  // The player's own list gained entries for both characters, shared with its record.
  EXPECT_EQ(player()->playerData.likeData.size(), 2u);
  EXPECT_TRUE(player()->playerData.likeData.SharesEntriesWith(PersonManager::FindSaved(256)->likeData));
  // Money and reputation come from the saved record; the health of 100 is not set in it.
  EXPECT_EQ(hud->bottom, "HP100.0 / G1234 / Repute -3.5");
}

TEST_F(PlayerTest, ObservableValuesNotifyOncePerSetAndReachTheRecord) {
  LoadWithPlayer();
  ASSERT_NE(player(), nullptr);
  // One subscriber each is the baseline: none would leave the status line stale, two would write
  // it twice per set.
  EXPECT_EQ(PlayerManager::hp.subscriberCount(), 1u);
  EXPECT_EQ(PlayerManager::money.subscriberCount(), 1u);
  EXPECT_EQ(PlayerManager::repute.subscriberCount(), 1u);
  // Loading has already written the line, so the checks compare against this count and not against
  // zero.
  int before = hud->bottomWrites;
  PlayerManager::money.Value(250);  // the same value still rewrites the line
  EXPECT_EQ(hud->bottomWrites, before + 1);
  PlayerManager::hp.Value(42.25f);
  EXPECT_EQ(hud->bottomWrites, before + 2);
  EXPECT_EQ(player()->playerData.hp, 42.25f);
  // 42.25 is shown as 42.3: the tie is rounded up, where plain printf formatting would usually
  // round it to the even digit and give 42.2.
  EXPECT_EQ(hud->bottom, "HP42.3 / G250 / Repute 0.0");
  PlayerManager::repute.Value(-150);
  EXPECT_EQ(player()->playerData.repute, -100) << "reputation is clamped";
  // The line shows the clamped value too, not the -150 that was set.
  EXPECT_EQ(hud->bottom, "HP42.3 / G250 / Repute -100.0");
}

TEST_F(PlayerTest, MoneyEarnedWhileInactiveIsPaidOutAtTheNextEnable) {
  LoadWithPlayer();
  ASSERT_NE(player(), nullptr);
  // Deactivating drops the subscription, so a change made now would not reach the player's record
  // by notification.
  avatar()->SetActive(false);
  EXPECT_EQ(PlayerManager::money.subscriberCount(), 0u);
  PlayerManager::getMoneyTmp = 40;
  avatar()->SetActive(true);
  // The starting 250 plus the 40 put aside.
  EXPECT_EQ(PlayerManager::money.Value(), 290);
  // Back to zero, or the same 40 would be paid again at the next enable.
  EXPECT_EQ(PlayerManager::getMoneyTmp, 0);
  EXPECT_EQ(player()->playerData.money, 290);
  EXPECT_EQ(PlayerManager::money.subscriberCount(), 1u);
}

// The new avatar is requested while the old one still exists, so removing the old one must not
// take the new one's entry or subscriptions along. Three rounds make leftovers add up and show.
TEST_F(PlayerTest, ARestartLeavesNoDanglingEntryAndNoDoubleSubscription) {
  LoadWithPlayer();
  ASSERT_NE(player(), nullptr);
  const size_t count = pm->npc.size();
  for (int round = 0; round < 3; ++round) {
    // Kept for comparing addresses only; the object must not be read once it has been destroyed.
    bw::GameObject* old = avatar();
    gm->SendMessageUpwards("PlayerStart");
    rt->Destroy(old);
    rt->Step();
    rt->Step();
    ASSERT_NE(avatar(), old);
    // The old entry leaves and the new one joins, so the size stays the same after each round.
    EXPECT_EQ(pm->npc.size(), count);
    for (auto& e : pm->npc) EXPECT_NE(e.get(), nullptr);
    EXPECT_EQ(pm->npc.back().get(), avatar());
    EXPECT_EQ(PlayerManager::hp.subscriberCount(), 1u);
    EXPECT_EQ(PlayerManager::money.subscriberCount(), 1u);
    EXPECT_EQ(PlayerManager::repute.subscriberCount(), 1u);
  }
  int before = hud->bottomWrites;
  // A leftover subscription from any of the three restarts would make this single set write the
  // line more than once.
  PlayerManager::hp.Value(10);
  EXPECT_EQ(hud->bottomWrites, before + 1);
  // Still one record for the player, everyone still one entry about it.
  int records = 0;
  // Adds 1 for each record with the player's pid, so a duplicate gives 2, which a simple lookup
  // would not reveal.
  for (auto& d : NpcData::persons) records += d.pid == 256;
  EXPECT_EQ(records, 1);
  for (int pid = 0; pid < 2; ++pid) {
    int entries = 0;
    for (auto& l : Npc(pm->npc[pid].get())->npcData.likeData) entries += l.pid == 256;
    EXPECT_EQ(entries, 1);
  }
}

TEST_F(PlayerTest, ADestroyedAvatarLeavesThePopulation) {
  LoadWithPlayer();
  ASSERT_NE(player(), nullptr);
  const size_t count = pm->npc.size();
  rt->Destroy(avatar());
  rt->Step();
  // The entry is removed, not left behind as an empty slot: three entries become two.
  EXPECT_EQ(pm->npc.size(), count - 1);
  EXPECT_EQ(PlayerManager::hp.subscriberCount(), 0u);
  gm->SendMessage("OnSave");  // nothing dangling to trip over
  // The saved record does not depend on the avatar, so it outlasts both the destruction and a save
  // made without a player.
  EXPECT_NE(PersonManager::FindSaved(256), nullptr);
}

TEST_F(PlayerTest, SaveCopiesThePlayersMoneyAndIdentity) {
  LoadWithPlayer();
  // Set through the observable, so the test covers the whole way from the value through the
  // player's record to the file.
  PlayerManager::money.Value(777);
  gm->SendMessage("OnSave");
  // Drops what is held in memory, so the list below is read from what was stored.
  SaveData::Discard();
  auto stored = SaveData::GetList<NpcData>(NpcData::SAVE_DATA_NAME, {});
  const NpcData* p = nullptr;
  // p points into stored and stays null if the record is missing, which the assertion below
  // catches.
  for (auto& d : stored)
    if (d.pid == 256) p = &d;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->money, 777);
  EXPECT_EQ(p->nameEng, "Tsumugi Hazuki");
}

TEST_F(PlayerTest, AnUnknownAvatarModelFallsBackToTheDefaultResource) {
  // Must be set before loading, which is when the avatar is chosen.
  PlayerData::playerData.model = "retired_model";
  LoadWithPlayer();
  EXPECT_NE(player(), nullptr);
}

TEST_F(PlayerTest, TheStatusButtonShowsAndHidesThePanel) {
  LoadWithPlayer();
  // The button sits on an object of its own and is given no reference to the player or the panel.
  auto* button = rt->CreateObject("StatusButton")->AddComponent<StatusHandler>();
  button->OnStatus();
  EXPECT_TRUE(player()->isStatus);
  EXPECT_TRUE(hud->statusShown);
  // The same call hides the panel again, and the player's flag and the panel must agree after each
  // press.
  button->OnStatus();
  EXPECT_FALSE(player()->isStatus);
  EXPECT_FALSE(hud->statusShown);
}

TEST_F(PlayerTest, StatusLineFormat) {
  EXPECT_EQ(PlayerManager::BottomStatusText(100, 250, -3.5f), "HP100.0 / G250 / Repute -3.5");
  // Edge cases of the format: 0.04 rounds down to 0.0, negative money keeps its sign after the G,
  // and the tie 0.25 rounds up to 0.3.
  EXPECT_EQ(PlayerManager::BottomStatusText(0.04f, -20, 0.25f), "HP0.0 / G-20 / Repute 0.3");
}

}  // namespace
