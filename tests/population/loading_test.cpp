// The population loading: its frame-by-frame sequence and progress texts, the merge of
// saved and live records with shared like entries, head counts, saving while loading,
// auto mode and the lookups by pid.
#include <cmath>

#include "population_fixture.h"

namespace {

struct Change {
  uint64_t frame;
  std::string text;
};

std::vector<Change> Record(bw::Runtime& rt, PersonManager& pm, int maxFrames = 4000) {
  std::vector<Change> out;
  for (int i = 0; i < maxFrames && !pm.loaded(); ++i) {
    rt.Step();
    if (out.empty() || out.back().text != pm.loadingText) out.push_back({rt.clock().frameCount, pm.loadingText});
  }
  return out;
}

TEST_F(PopulationTest, LoadingRunsFrameByFrameWithItsProgressTexts) {
  std::vector<bw::GameObject*> pieces;
  for (int i = 0; i < 2; ++i) pieces.push_back(rt->CreateObject("Map" + std::to_string(i), nullptr, false));
  for (auto* p : pieces) pm->obj.emplace_back(p);
  std::vector<bw::GameObject*> officers;
  for (int i = 0; i < 3; ++i) officers.push_back(rt->CreateObject("Police" + std::to_string(i), nullptr, false));
  for (auto* o : officers) pm->police.emplace_back(o);
  for (int pid = 0; pid < 3; ++pid) AddCharacter(pid);
  SetupData::setupData.police = 2;
  Begin();

  auto changes = Record(*rt, *pm);
  std::vector<std::string> texts;
  for (auto& c : changes) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Map Load 0%", "Map Load 50%", "Map Load 100%", "NPC Load 0",
                                             "NPC Load 50%", "NPC Load 100%", "NPC Load 0", "NPC Load 33%",
                                             "NPC Load 67%", "NPC Load 100%"}));
  ASSERT_EQ(changes.size(), 10u);
  // One second before the first map piece, then one piece per frame.
  EXPECT_NEAR(static_cast<double>(changes[1].frame - changes[0].frame), 60, 1);
  EXPECT_EQ(changes[2].frame - changes[1].frame, 1u);
  // A second after the map, "NPC Load 0"; a second later the first officer.
  EXPECT_NEAR(static_cast<double>(changes[3].frame - changes[2].frame), 60, 1);
  EXPECT_NEAR(static_cast<double>(changes[4].frame - changes[3].frame), 60, 1);
  EXPECT_EQ(changes[5].frame - changes[4].frame, 1u);
  EXPECT_EQ(changes[8].frame - changes[7].frame, 1u);
  EXPECT_FLOAT_EQ(pm->sliderValue, 1.0f);

  for (auto* p : pieces) EXPECT_TRUE(p->activeSelf());
  EXPECT_TRUE(officers[0]->activeSelf());
  EXPECT_TRUE(officers[1]->activeSelf());
  EXPECT_FALSE(officers[2]->activeSelf());
  // The loading screen goes away at the end.
  for (auto* o : ui) EXPECT_FALSE(o->activeSelf());
  EXPECT_EQ(PersonManager::gameManager.get(), gm);
}

TEST_F(PopulationTest, CharactersAreSwitchedOnOnePerFrameRenamedAndDetached) {
  auto* a = AddCharacter(0);
  auto* b = AddCharacter(1);
  Begin();
  while (pm->loadingText != "NPC Load 50%" && rt->clock().frameCount < 2000) rt->Step();
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(a->name(), "0");
  EXPECT_EQ(a->transform().parent(), nullptr);
  rt->Step();
  EXPECT_TRUE(b->activeSelf());
  EXPECT_EQ(b->name(), "1");
}

TEST_F(PopulationTest, FreshInstallGivesEveryoneARecordAndALikeEntryPerOtherPerson) {
  for (int pid = 0; pid < 4; ++pid) AddCharacter(pid, pid % 2 ? NpcData::Sex::MALE : NpcData::Sex::FEMALE);
  Begin();
  RunLoading();
  ASSERT_EQ(NpcData::persons.size(), 4u);
  for (int pid = 0; pid < 4; ++pid) {
    const NpcData& s = NpcData::persons[pid];
    EXPECT_EQ(s.pid, pid);
    EXPECT_EQ(s.nameEng, "Name" + std::to_string(pid));
    ASSERT_EQ(s.likeData.size(), 3u);
    std::vector<int> order;
    for (const LikeData& l : s.likeData) {
      order.push_back(l.pid);
      EXPECT_EQ(l.like, 0);
      EXPECT_EQ(l.relation, LikeData::Relation::OTHERS);
      EXPECT_EQ(l.sex, l.pid % 2 ? NpcData::Sex::MALE : NpcData::Sex::FEMALE);
    }
    std::vector<int> expected;
    for (int j = 0; j < 4; ++j)
      if (j != pid) expected.push_back(j);
    EXPECT_EQ(order, expected);
    // The live list and the saved list: two lists, the same entries.
    const auto& live = Npc(pm->npc[pid].get())->npcData.likeData;
    EXPECT_TRUE(live.SharesEntriesWith(s.likeData));
    EXPECT_NE(&live, &s.likeData);
  }
}

TEST_F(PopulationTest, ReturningPeopleKeepTheirIdentityAndShareTheirLikeEntries) {
  NpcData saved;
  saved.pid = 0;
  saved.name = "保存";
  saved.nameEng = "Saved";
  saved.repute = -40;
  saved.personality = NpcData::Personality::FRATERNITY;
  saved.money = 999;
  saved.likeData.push_back({1, 40, NpcData::Sex::MALE, LikeData::Relation::FRIEND});
  NpcData::persons.push_back(saved);
  NpcData stranger;  // a record without a character
  stranger.pid = 77;
  stranger.nameEng = "Gone";
  NpcData::persons.push_back(stranger);

  auto* a = AddCharacter(0);
  auto* b = AddCharacter(1, NpcData::Sex::MALE);
  auto* c = AddCharacter(2);  // a newcomer
  Npc(a)->npcData.money = 5;
  Begin();
  RunLoading();

  NpcData& live = Npc(a)->npcData;
  EXPECT_EQ(live.nameEng, "Saved");
  EXPECT_EQ(live.name, "保存");
  EXPECT_EQ(live.repute, -40);
  EXPECT_EQ(live.personality, NpcData::Personality::FRATERNITY);
  EXPECT_EQ(live.money, 5) << "money carries over for the player only";
  ASSERT_EQ(live.likeData.size(), 2u);
  EXPECT_EQ(live.likeData[0].pid, 1);
  EXPECT_EQ(live.likeData[0].like, 40);
  EXPECT_EQ(live.likeData[1].pid, 2);  // the newcomer, appended at 0
  EXPECT_EQ(live.likeData[1].like, 0);

  NpcData* s = PersonManager::FindSaved(0);
  ASSERT_NE(s, nullptr);
  // The like table of 0 towards 1 is the same object in the live and the saved record.
  EXPECT_EQ(&live.likeData[0], &s->likeData[0]);
  live.likeData[0].like = 75;
  live.likeData[0].relation = LikeData::Relation::LOVER;
  EXPECT_EQ(s->likeData[0].like, 75);
  EXPECT_EQ(s->likeData[0].relation, LikeData::Relation::LOVER);
  // ...but the lists are distinct: an entry added later to one is not in the other.
  live.likeData.push_back({9, 1});
  EXPECT_EQ(s->likeData.size(), 2u);

  // The newcomer got a record with entries for everyone else; the stranger is kept.
  NpcData* n = PersonManager::FindSaved(2);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->likeData.size(), 2u);
  EXPECT_NE(PersonManager::FindSaved(77), nullptr);
  EXPECT_EQ(NpcData::persons.size(), 4u);
  (void)b;
  (void)c;
}

TEST_F(PopulationTest, SavedLikeChangesReachTheFileThroughTheLiveRecord) {
  auto* a = AddCharacter(0);
  AddCharacter(1);
  Begin();
  RunLoading();
  Npc(a)->npcData.likeData[0].like = 55;
  gm->SendMessage("OnSave");
  SaveData::Discard();  // read back what the file holds
  auto stored = SaveData::GetList<NpcData>(NpcData::SAVE_DATA_NAME, {});
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].likeData.at(0).like, 55);
}

struct HeadCountCase {
  int students, teachers, police;
  int expectedStudentsOn, expectedTeachersOn, expectedPoliceOn;
};

class HeadCounts : public PopulationTest, public ::testing::WithParamInterface<HeadCountCase> {};

TEST_P(HeadCounts, AreCutToTheSettingsAndNeverReachPastTheContent) {
  const HeadCountCase& c = GetParam();
  std::vector<bw::GameObject*> studentsGo, teachersGo, officers;
  for (int pid = 0; pid < 4; ++pid) studentsGo.push_back(AddCharacter(pid));
  for (int pid = 4; pid < 6; ++pid) teachersGo.push_back(AddCharacter(pid, NpcData::Sex::MALE, NpcData::NpcType::TEACHER));
  for (int i = 0; i < 2; ++i) {
    officers.push_back(rt->CreateObject("Police" + std::to_string(i), nullptr, false));
    pm->police.emplace_back(officers.back());
  }
  SetupData::setupData.student = c.students;
  SetupData::setupData.teacher = c.teachers;
  SetupData::setupData.police = c.police;
  Begin();
  std::vector<std::string> texts;
  while (!pm->loaded() && rt->clock().frameCount < 4000) {
    rt->Step();
    EXPECT_TRUE(std::isfinite(pm->sliderValue));
    EXPECT_GE(pm->sliderValue, 0.0f);
    EXPECT_LE(pm->sliderValue, 1.0f);
    if (texts.empty() || texts.back() != pm->loadingText) texts.push_back(pm->loadingText);
  }
  ASSERT_TRUE(pm->loaded());
  rt->Step();
  int s = 0, t = 0, p = 0;
  for (auto* g : studentsGo) s += g->activeSelf();
  for (auto* g : teachersGo) t += g->activeSelf();
  for (auto* g : officers) p += g->activeSelf();
  EXPECT_EQ(s, c.expectedStudentsOn);
  EXPECT_EQ(t, c.expectedTeachersOn);
  EXPECT_EQ(p, c.expectedPoliceOn);
  // The first ones in pid order stay.
  for (int i = 0; i < c.expectedStudentsOn; ++i) EXPECT_TRUE(studentsGo[i]->activeSelf());
  // Everyone keeps a record.
  EXPECT_EQ(NpcData::persons.size(), 6u);
  for (auto& text : texts) EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Settings, HeadCounts,
                         ::testing::Values(HeadCountCase{2, 1, 2, 2, 1, 2},    // cut
                                           HeadCountCase{45, 6, 5, 4, 2, 2},   // more than the content
                                           HeadCountCase{0, 0, 0, 0, 0, 0},    // nobody, no officers
                                           HeadCountCase{-3, 1, -1, 0, 1, 0},  // out of range
                                           HeadCountCase{10, 6, 99, 4, 2, 2}));

TEST_F(PopulationTest, NoMapPiecesAndNoCharactersStillFinish) {
  SetupData::setupData.police = 0;
  Begin();
  RunLoading();
  EXPECT_TRUE(pm->loaded());
  EXPECT_TRUE(std::isfinite(pm->sliderValue));
  EXPECT_EQ(pm->loadingText, "NPC Load 0");
}

TEST_F(PopulationTest, NameLabelsAreDestroyedWhenTheSettingIsOff) {
  auto* a = AddCharacter(0);
  auto* b = AddCharacter(1);
  SetupData::setupData.npcName = false;
  Begin();
  RunLoading();
  EXPECT_EQ(a->transform().Find("NameText"), nullptr);
  EXPECT_EQ(b->transform().Find("NameText"), nullptr);
}

TEST_F(PopulationTest, NameLabelsStayWhenTheSettingIsOn) {
  auto* a = AddCharacter(0);
  Begin();
  RunLoading();
  EXPECT_NE(a->transform().Find("NameText"), nullptr);
}

TEST_F(PopulationTest, SavingWhileLoadingSavesEveryoneAndLosesNoRecord) {
  NpcData old;
  old.pid = 50;
  old.nameEng = "Old friend";
  NpcData::persons.push_back(old);
  for (int pid = 0; pid < 3; ++pid) AddCharacter(pid);
  Begin();
  // Two of the three characters loaded, then the app is paused.
  while (pm->loadingText != "NPC Load 67%" && rt->clock().frameCount < 4000) rt->Step();
  ASSERT_TRUE(pm->loading());
  bw::Platform::NotifyPause(true);
  ASSERT_EQ(NpcData::persons.size(), 4u);
  EXPECT_NE(PersonManager::FindSaved(2), nullptr) << "the character not loaded yet is saved too";
  EXPECT_NE(PersonManager::FindSaved(50), nullptr);
  {
    SaveData::Discard();
    auto stored = SaveData::GetList<NpcData>(NpcData::SAVE_DATA_NAME, {});
    EXPECT_EQ(stored.size(), 4u);
  }
  RunLoading();
  // Loading goes on with the record made by the save: no duplicate, entries shared.
  EXPECT_EQ(NpcData::persons.size(), 4u);
  NpcData* s2 = PersonManager::FindSaved(2);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->likeData.size(), 2u);
  EXPECT_TRUE(Npc(pm->npc[2].get())->npcData.likeData.SharesEntriesWith(s2->likeData));
  // "OnSave" sent before anything started: still no loss.
  gm->SendMessage("OnSave");
  EXPECT_EQ(NpcData::persons.size(), 4u);
}

TEST_F(PopulationTest, SaveOnQuitCopiesTheIdentityOfEveryCharacter) {
  auto* a = AddCharacter(0);
  Begin();
  RunLoading();
  Npc(a)->npcData.repute = 33;
  Npc(a)->npcData.hp = 1;
  bw::Platform::NotifyQuit();
  EXPECT_EQ(PersonManager::FindSaved(0)->repute, 33);
  EXPECT_EQ(PersonManager::FindSaved(0)->hp, 0) << "health starts each run from the template";
}

TEST_F(PopulationTest, DebugLeavesInactiveCharactersOut) {
  auto* a = AddCharacter(0);
  auto* b = AddCharacter(1);
  b->SetActive(false);
  a->SetActive(true);
  pm->debug = true;
  Begin();
  RunLoading();
  EXPECT_EQ(NpcData::persons.size(), 1u);
  EXPECT_EQ(b->name(), "Chara1");
  // Saving with a character that never got a record: it gets one, nothing is lost.
  gm->SendMessage("OnSave");
  EXPECT_EQ(NpcData::persons.size(), 2u);
}

// --- auto mode ------------------------------------------------------------------------------

class AutoMode : public PopulationTest {
 protected:
  bw::GameObject* AddModel(const std::string& name) {
    bw::GameObject* go = rt->CreateObject(name, nullptr, false);
    go->SetLayer(game::kLayerNpc);
    go->SetTag("NPC");
    auto* nm = go->AddComponent<NpcManager>();
    nm->npcData.pid = 900;
    nm->npcData.nameEng = "Avatar " + name;
    pm->playerNpc.emplace_back(go);
    return go;
  }
};

TEST_F(AutoMode, TheAvatarJoinsAsPid256AndTheCameraFollowsIt) {
  SetupData::setupData.gameMode = 1;
  for (int pid = 0; pid < 2; ++pid) AddCharacter(pid);
  bw::Ref<bw::GameObject> def(AddModel("f02_blazer_010_h"));
  bw::GameObject* other = AddModel("m01_school");
  PlayerData::playerData.model = "m01_school";
  Begin();
  RunLoading();
  ASSERT_EQ(pm->npc.size(), 3u);
  bw::GameObject* avatar = pm->npc[2].get();
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(Npc(avatar)->npcData.pid, 256);
  EXPECT_EQ(Npc(avatar)->npcData.nameEng, "Avatar m01_school");
  EXPECT_EQ(AvatarSelect::player.get(), avatar);
  EXPECT_EQ(camera->GetComponent<FakeCamera>()->target.get(), avatar);
  EXPECT_TRUE(camera->activeSelf());
  EXPECT_NEAR(avatar->transform().position().x, 5, 1e-4);
  EXPECT_NEAR(avatar->transform().position().z, 7, 1e-4);
  EXPECT_NEAR(avatar->transform().forward().x, -1, 1e-4);  // turned by -90 degrees
  EXPECT_TRUE(!def || def->destroyPending());  // the unused model is gone
  EXPECT_FALSE(other->destroyPending());
  // Every character's like list has an entry about the avatar.
  for (int pid = 0; pid < 2; ++pid) EXPECT_NE(LikeFor(Npc(pm->npc[pid].get())->npcData.likeData, 256), nullptr);
  EXPECT_NE(PersonManager::FindSaved(256), nullptr);
  EXPECT_EQ(pm->SearchPerson(256), avatar);
  EXPECT_EQ(pm->SearchPerson(1), pm->npc[1].get());
  EXPECT_EQ(pm->SearchPerson(7), nullptr);
}

TEST_F(AutoMode, AModelWithoutATemplateFallsBackToTheDefaultModel) {
  SetupData::setupData.gameMode = 1;
  AddCharacter(0);
  AddModel("m01_school");
  AddModel("f02_blazer_010_h");
  PlayerData::playerData.model = "no_such_model";
  Begin();
  int frames = RunLoading();
  EXPECT_LT(frames, 5000);
  ASSERT_EQ(pm->npc.size(), 2u);
  ASSERT_NE(pm->npc[1].get(), nullptr);
  EXPECT_EQ(Npc(pm->npc[1].get())->npcData.nameEng, "Avatar f02_blazer_010_h");
  EXPECT_EQ(Npc(pm->npc[1].get())->npcData.pid, 256);
}

TEST_F(AutoMode, NoTemplatesAtAllLeavesNoEmptySlot) {
  SetupData::setupData.gameMode = 1;
  AddCharacter(0);
  PlayerData::playerData.model = "no_such_model";
  Begin();
  RunLoading();
  EXPECT_TRUE(pm->loaded());
  EXPECT_EQ(pm->npc.size(), 1u);
}

}  // namespace

// SearchPerson answers from its index by pid, and never an answer that no longer holds: a
// character destroyed, renamed or replaced is looked up again.
TEST_F(AutoMode, SearchPersonFollowsCharactersThatGoOrChange) {
  for (int pid = 0; pid < 3; ++pid) AddCharacter(pid);
  Begin();
  RunLoading();
  ASSERT_EQ(pm->npc.size(), 3u);
  bw::GameObject* one = pm->npc[1].get();
  EXPECT_EQ(pm->SearchPerson(1), one);
  EXPECT_EQ(pm->SearchPerson(1), one);  // from the index
  // Renamed and given another pid: no longer person 1.
  one->SetName("spare");
  Npc(one)->npcData.pid = 9;
  EXPECT_EQ(pm->SearchPerson(1), nullptr);
  EXPECT_EQ(pm->SearchPerson(9), one);
  // Gone: not found, and a newcomer with its pid is.
  rt->DestroyImmediate(one);
  EXPECT_EQ(pm->SearchPerson(9), nullptr);
  bw::GameObject* newcomer = pm->npc[2].get();
  Npc(newcomer)->npcData.pid = 9;
  EXPECT_EQ(pm->SearchPerson(9), newcomer);
  EXPECT_EQ(pm->SearchPerson(2), newcomer) << "still found by its name";
}
