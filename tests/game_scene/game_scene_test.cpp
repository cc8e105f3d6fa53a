// The game scene from its real content: the loading sequence with its exact progress texts,
// every person of the people file as a character with its record, the avatar joining the
// population, the HUD's clock and status texts, saving, game over and restart.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <regex>
#include <set>

#include "engine/core/layers.h"
#include "engine/platform/prefs.h"
#include "engine/render/particles.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/npc/behaviour_motor.h"
#include "game/population/avatar_select.h"
#include "game/population/npc_manager.h"
#include "game/scenes/camera_follow.h"
#include "game/scenes/game_scene.h"
#include "game/ui/ui_manager.h"
#include "game/world/time_manager.h"
#include "game_scene_fixture.h"
#include "game/npc/behaviour_motor.h"
#include "engine/render/particles.h"

using game_scene_test::ContentDir;
using game_scene_test::ReadJson;
using game_scene_test::SceneRun;
using nlohmann::json;

namespace {

// Loads the real game scene without a display and compares the result with the people file and the
// expected texts. The LoadedScene tests share one SceneRun, created and run through the loading
// once for the suite, so time and changes carry over from one test to the next and each has to
// leave the scene usable. The tests at the end build runs of their own, because they need other
// people data or settings in place before the loading. What is saved is checked by reading the
// save file back from the run's data folder.
json People() { return ReadJson(ContentDir() + "/people/people.json")["persons"]; }

// A null object and an object without a text both give null, so one assertion on the result covers
// the two.
bw::Text* TextOf(bw::GameObject* go) { return go ? go->GetComponent<bw::Text>() : nullptr; }

// An empty reference counts as inactive instead of being followed.
bool ActiveInHierarchy(const bw::Ref<bw::GameObject>& g) { return g && g->activeInHierarchy(); }

// One scene run for the checks that only read what the loading made.
class LoadedScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Building the run loads the scene but steps nothing, which leaves room to record the starting
    // state before RunLoading.
    run = new SceneRun();
    if (!run->pm) return;
    // Before the first frame: the characters as the scene set-up placed them.
    for (auto& g : run->pm->npc) {
      // A missing character gets NaN; comparisons with NaN are false, so the distance check on it
      // fails instead of passing by chance.
      before.push_back(g ? g->transform().position() : bw::Vec3(NAN));
      activeBefore.push_back(g && g->activeSelf());
    }
    frames = run->RunLoading();
  }
  static void TearDownTestSuite() {
    // The run's destructor also clears the global language, clock, data folder and person list, so
    // the tests after this suite start from their own values.
    delete run;
    run = nullptr;
  }
  static inline SceneRun* run = nullptr;
  static inline std::vector<bw::Vec3> before;
  static inline std::vector<bool> activeBefore;
  static inline int frames = 0;
};

TEST_F(LoadedScene, LoadingShowsTheExactProgressTexts) {
  ASSERT_TRUE(run->loaded);
  ASSERT_NE(run->pm, nullptr);
  ASSERT_TRUE(run->pm->loaded());
  // Counts the people file only; the avatar is the one entry more in the scene's list.
  const size_t people = People().size();
  // The characters, and the avatar entered at the end when it registered.
  ASSERT_EQ(run->pm->npc.size(), people + 1);
  EXPECT_EQ(run->pm->npc.back().get(), AvatarSelect::player.get());
  std::vector<std::string> expected = {"Map Load 0%",  "Map Load 13%", "Map Load 25%", "Map Load 38%",
                                       "Map Load 50%", "Map Load 63%", "Map Load 75%", "Map Load 88%",
                                       "Map Load 100%", "NPC Load 0",  "NPC Load 50%", "NPC Load 100%",
                                       "NPC Load 0"};
  // Neighbouring steps can round to the same percentage once there are more than 100 people: with
  // 200, steps 1 and 2 both give 1%. The recorder in SceneRun keeps a repeated text once, so the
  // expected list does the same.
  for (size_t k = 1; k <= people; ++k) {
    std::string t = "NPC Load " + std::to_string(static_cast<int>(std::lround(100.0 * k / people))) + "%";
    if (t != expected.back()) expected.push_back(t);
  }
  EXPECT_EQ(run->progress, expected);
  // The texts reached the loading screen, which is gone at the end.
  bw::GameObject* value = run->Named("LoadingValue");
  ASSERT_NE(TextOf(value), nullptr);
  EXPECT_EQ(TextOf(value)->text, expected.back());
  EXPECT_FALSE(value->activeSelf());
  EXPECT_FALSE(run->Named("LoadingSlider")->activeSelf());
  EXPECT_FALSE(run->Named("LoadingBg")->activeSelf());
  auto* slider = run->Named("LoadingSlider")->GetComponent<bw::Slider>();
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  // Five waits of one second; the map pieces, the two officers and the characters one a frame.
  EXPECT_GE(frames, 5 * 60 + 8 + 2 + static_cast<int>(people));
  const auto& at = run->progressFrames;
  // The indices below are positions in the expected list: 0 is "Map Load 0%", 1 to 8 are the eight
  // map pieces and 9 is the first "NPC Load 0". The size has to match before they mean anything.
  ASSERT_EQ(at.size(), expected.size());
  EXPECT_EQ(at[1] - at[0], 60u) << "a second before the first map piece";
  EXPECT_EQ(at[8] - at[1], 7u) << "a map piece a frame";
  // 60 frames for the wait and one more before the text changes.
  EXPECT_EQ(at[9] - at[8], 61u) << "a second after the map, then the police";
}

TEST_F(LoadedScene, EveryPersonOfThePeopleFileIsACharacterAtItsStartPoint) {
  ASSERT_NE(run->pm, nullptr);
  const json people = People();
  ASSERT_GE(run->pm->npc.size(), people.size());
  std::set<int> seen;
  // Character i belongs to record i of the file. The loop ends before the avatar, which has no
  // record there.
  for (size_t i = 0; i < people.size(); ++i) {
    SCOPED_TRACE("character " + std::to_string(i));
    const json& rec = people[i]["npcData"];
    bw::GameObject* go = run->pm->npc[i].get();
    ASSERT_NE(go, nullptr);
    EXPECT_FALSE(activeBefore[i]) << "characters wait switched off until the loading";
    // The object is named after its place in the list, while the record is found by pid.
    EXPECT_EQ(go->name(), std::to_string(i));
    EXPECT_TRUE(go->CompareTag("NPC"));
    EXPECT_EQ(go->layer(), game::kLayerNpc);
    EXPECT_EQ(go->transform().parent(), nullptr);
    auto* nm = go->GetComponent<NpcManager>();
    ASSERT_NE(nm, nullptr);
    EXPECT_EQ(nm->npcData.pid, rec["pid"].get<int>());
    EXPECT_EQ(nm->npcData.name, rec["name"].get<std::string>());
    EXPECT_EQ(nm->npcData.nameEng, rec["nameEng"].get<std::string>());
    EXPECT_EQ(static_cast<int>(nm->npcData.npcType), rec["npcType"].get<int>());
    EXPECT_EQ(static_cast<int>(nm->npcData.sex), rec["sex"].get<int>());
    EXPECT_FLOAT_EQ(nm->npcData.money, rec["money"].get<float>());
    EXPECT_EQ(nm->hair, people[i]["npcManager"]["hair"].get<int>());
    EXPECT_TRUE(go->activeSelf()) << "default head counts keep every character";
    bw::Transform* plate = go->transform().Find("NameText");
    ASSERT_NE(plate, nullptr);
    auto* label = plate->gameObject()->GetComponentInChildren<bw::Label3D>(true);
    ASSERT_NE(label, nullptr);
    // The plate shows the English name because SceneRun sets the device language to English.
    EXPECT_EQ(label->text, nm->npcData.nameEng);
    // The hearts a character in love shows: its own copy, off until played.
    auto* nb = go->GetComponent<NpcBehaviour>();
    ASSERT_NE(nb, nullptr);
    ASSERT_FALSE(nb->particle.empty());
    bw::GameObject* hearts = nb->particle.front().get();
    ASSERT_NE(hearts, nullptr);
    EXPECT_TRUE(hearts->transform().IsChildOf(go->transform()));
    EXPECT_FALSE(hearts->activeSelf());
    EXPECT_NE(hearts->GetComponentInChildren<bw::ParticleSystem>(true), nullptr);
    // The saved record, with an entry about every other character and the player.
    NpcData* saved = PersonManager::FindSaved(nm->npcData.pid);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->nameEng, nm->npcData.nameEng);
    // Everyone but the character itself is people - 1, and the player brings it back to people.
    EXPECT_EQ(saved->likeData.size(), people.size());
    seen.insert(nm->npcData.pid);
    // Placed at its start point by pid.
    char point[32];
    // The pid is padded to two digits, so pid 7 starts at NpcStart_07.
    std::snprintf(point, sizeof point, "NpcStart_%02d", nm->npcData.pid);
    bw::GameObject* sp = run->Named(point);
    ASSERT_NE(sp, nullptr);
    // Uses the position recorded before the first frame; the characters have been free to move
    // since then.
    const bw::Vec3 d = before[i] - sp->transform().position();
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.01f);
  }
  // As many different pids as people, so no two characters share one.
  EXPECT_EQ(seen.size(), people.size());
}

TEST_F(LoadedScene, TheAvatarJoinsThePopulationAsPid256AndTheCameraFollowsIt) {
  ASSERT_NE(run->pm, nullptr);
  bw::GameObject* avatar = AvatarSelect::player.get();
  ASSERT_NE(avatar, nullptr);
  EXPECT_TRUE(avatar->activeInHierarchy());
  auto* pl = avatar->GetComponent<PlayerManager>();
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->playerData.pid, 256);
  NpcData* saved = PersonManager::FindSaved(256);
  ASSERT_NE(saved, nullptr);
  // The avatar has no record in the file, so its entries are about all the people there and not
  // one fewer.
  EXPECT_EQ(saved->likeData.size(), People().size());
  EXPECT_EQ(NpcData::persons.size(), People().size() + 1);
  EXPECT_EQ(run->pm->SearchPerson(256), avatar);
  bw::GameObject* spawn = run->Named("PlayerSpawn");
  ASSERT_NE(spawn, nullptr);
  // Only the distance along the ground counts here; the height is left out of the sum.
  const bw::Vec3 d = avatar->transform().position() - spawn->transform().position();
  EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 1.0f);
  bw::GameObject* cam = run->Named("MainCamera");
  ASSERT_NE(cam, nullptr);
  run->Seconds(1);  // the camera closes in on its resting place
  auto* follow = cam->GetComponent<CameraFollow>();
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->target.get(), avatar);
  const bw::Vec3 c = cam->transform().position() - avatar->transform().position();
  // A camera set back by distance and raised by height is at most the sum of the two away in a
  // straight line; 0.5 is slack for a camera still closing in.
  EXPECT_LT(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), follow->distance + follow->height + 0.5f);
  EXPECT_GT(cam->transform().position().y, avatar->transform().position().y + 1.0f);
}

TEST_F(LoadedScene, TheHudShowsTheClockAndThePlayersStatusLine) {
  ASSERT_NE(run->manager, nullptr);
  auto* ui = run->manager->GetComponent<UIManager>();
  auto* tm = run->manager->GetComponent<TimeManager>();
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(tm, nullptr);
  ASSERT_TRUE(tm->timerText);
  ASSERT_TRUE(tm->timerTextB);
  EXPECT_EQ(tm->timerText->text, tm->ClockText());
  EXPECT_EQ(tm->timerTextB->text, tm->ClockText());
  // The scene starts at 07:30 on the day of the device's date; a game minute a second.
  EXPECT_TRUE(std::regex_match(tm->timerText->text, std::regex(R"(4/8\(Mon\) AM 07:(3\d|4\d))")))
      << tm->timerText->text;
  ASSERT_TRUE(ui->playerBottomStatusText);
  // The line is rebuilt from the current values of the three observables, so the check holds
  // whatever the shared run has done to them.
  EXPECT_EQ(ui->playerBottomStatusText->text,
            PlayerManager::BottomStatusText(PlayerManager::hp.Value(), PlayerManager::money.Value(),
                                            PlayerManager::repute.Value()));
  // rfind with position 0 matches at the very start only, which makes this a prefix test.
  EXPECT_EQ(ui->playerBottomStatusText->text.rfind("HP", 0), 0u) << ui->playerBottomStatusText->text;
  // The playing HUD: main and control panels on; the sheets, the game-over and the shells off.
  EXPECT_TRUE(ActiveInHierarchy(ui->mainPanel));
  EXPECT_TRUE(ActiveInHierarchy(ui->controlPanel));
  // The list holds pointers to the references, so a panel that was never connected fails the check
  // instead of being read.
  for (auto* p : {&ui->gameoverPanel, &ui->setupPanel, &ui->movePanel, &ui->photoPanel, &ui->talkPanel,
                  &ui->tellPanel, &ui->shopPanel})
    EXPECT_TRUE(*p && !(*p)->activeSelf());
  EXPECT_FALSE(ui->playerStatusText->gameObject()->activeInHierarchy());
  EXPECT_FALSE(ui->navigation->enabled());
  // Every widget the HUD manager writes into came with the HUD template.
  for (bool set : {bool(ui->crossHair), bool(ui->actionText), bool(ui->statusText), bool(ui->talkText),
                   bool(ui->talkStatusText), bool(ui->talkSlider), bool(ui->ammo)})
    EXPECT_TRUE(set);
  // Labels are Japanese in the template and English on an English device.
  EXPECT_EQ(TextOf(run->Named("StatusButtonLabel"))->text, "Status");
  EXPECT_EQ(TextOf(run->Named("RestartButtonLabel"))->text, "Restart");
}

TEST_F(LoadedScene, TheClockLightsTheCampusFromItsSkiesSunAndWindows) {
  auto* tm = run->manager->GetComponent<TimeManager>();
  ASSERT_NE(tm, nullptr);
  ASSERT_EQ(tm->skybox.size(), 5u);
  for (auto& sky : tm->skybox) EXPECT_TRUE(sky);
  EXPECT_TRUE(tm->buildingWindow);
  ASSERT_TRUE(tm->sun);
  EXPECT_EQ(tm->sun->name(), "Sun");
  EXPECT_TRUE(tm->light);
  // Morning: the first sky, full ambient light, the morning sun.
  EXPECT_EQ(bw::RenderSettings::skybox, tm->skybox[0]);
  EXPECT_FLOAT_EQ(bw::RenderSettings::ambientIntensity, 1.0f);
  // Takes the lighting of hour 7, so the shared run's clock must not have reached 08:00 by now.
  const bw::Quat want = bw::QuatFromEuler(TimeManager::LightingFor(7).sunAngles);
  // A quaternion and its negative are the same rotation, hence the absolute value. A dot product
  // above 0.9999 means the two differ by less than about 1.6 degrees.
  EXPECT_GT(std::abs(glm::dot(tm->sun->transform().localRotation(), want)), 0.9999f);
}

TEST_F(LoadedScene, MessagesShowOnTheMessageLineForThreeSeconds) {
  auto* ui = run->manager->GetComponent<UIManager>();
  ASSERT_NE(ui, nullptr);
  ASSERT_TRUE(ui->message);
  // Drops what is still queued from earlier tests; the four seconds that follow outlast the
  // message already on the line.
  ui->msg.clear();
  run->Seconds(4);  // whatever was showing is gone
  ui->AddMessage("first");
  // Added last but shown first: the line is read 3.05, 6.05 and 9.15 s from here and gives this
  // message, then "first", then nothing.
  ui->AddMessage(UIManager::PersonMessage(3, "is calling the police"));
  run->Seconds(3.05f);
  EXPECT_TRUE(ui->message->enabled());
  EXPECT_EQ(ui->message->text, "#3 is calling the police");
  run->Seconds(3);
  EXPECT_EQ(ui->message->text, "first");
  run->Seconds(3.1f);
  EXPECT_FALSE(ui->message->enabled());
}

TEST_F(LoadedScene, TheStatusButtonOpensAndClosesThePlayersSheet) {
  auto* ui = run->manager->GetComponent<UIManager>();
  bw::GameObject* button = run->Named("StatusButton");
  ASSERT_NE(button, nullptr);
  auto* b = button->GetComponent<bw::Button>();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->Press());
  EXPECT_TRUE(ui->playerStatusText->gameObject()->activeInHierarchy());
  // The same button closes the sheet again, which also puts the shared scene back as it was.
  ASSERT_TRUE(b->Press());
  EXPECT_FALSE(ui->playerStatusText->gameObject()->activeInHierarchy());
}

TEST_F(LoadedScene, GameOverSavesAndTheRestartButtonLeavesIt) {
  auto* ui = run->manager->GetComponent<UIManager>();
  ASSERT_NE(ui, nullptr);
  // The handler is reached by its name, and the argument 0 selects the "Assault" text checked
  // below.
  run->manager->SendMessage("GameOver", 0);
  EXPECT_TRUE(ui->gameoverPanel->activeSelf());
  EXPECT_FALSE(ui->mainPanel->activeSelf());
  bw::Transform* msg = ui->gameoverPanel->transform().Find("Message");
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->gameObject()->GetComponent<bw::Text>()->text, "You are dead(Assault)");
  // The population went to the save file.
  EXPECT_EQ(run->SavedList("NPCData").size(), People().size() + 1);
  auto* restart = run->Named("RestartButton")->GetComponent<bw::Button>();
  // Besides being checked itself, the restart brings back the playing panels for the tests that
  // still use this run.
  ASSERT_TRUE(restart->Press());
  EXPECT_FALSE(ui->gameoverPanel->activeSelf());
  EXPECT_TRUE(ui->mainPanel->activeSelf());
  EXPECT_TRUE(ui->controlPanel->activeSelf());
}

TEST_F(LoadedScene, OnSaveWritesEveryPersonWithALikeEntryForEveryOther) {
  // A change made through a live record reaches the file.
  auto* nm = run->pm->npc[5]->GetComponent<NpcManager>();
  // Written to the component's record, not to the saved list, so finding it in the file shows that
  // saving picks up the live values.
  nm->npcData.repute = 77.5f;
  run->manager->SendMessage("OnSave");
  const json saved = run->SavedList("NPCData");
  const size_t people = People().size();
  ASSERT_EQ(saved.size(), people + 1);
  std::set<int> pids;
  for (auto& r : saved) {
    pids.insert(r["pid"].get<int>());
    // The same number fits everyone: a character knows the others and the player, the avatar knows
    // all the people.
    EXPECT_EQ(r["likeData"].size(), people) << "pid " << r["pid"];
    if (r["pid"] == 5) {
      EXPECT_FLOAT_EQ(r["repute"].get<float>(), 77.5f);
    }
  }
  // The set is as large as the list, so no pid was written twice.
  EXPECT_EQ(pids.size(), people + 1);
  EXPECT_TRUE(pids.count(256));
}

TEST_F(LoadedScene, PausingAndQuittingTheAppSaveThePopulation) {
  auto* nm = run->pm->npc[7]->GetComponent<NpcManager>();
  // Reads the save file anew on each call, so it gives what has been written and not what is in
  // memory.
  auto savedRepute = [&] {
    for (auto& r : run->SavedList("NPCData"))
      if (r["pid"] == 7) return r["repute"].get<float>();
    // None of the values set below is negative, so a record missing from the file fails the
    // comparison.
    return -1.0f;
  };
  nm->npcData.repute = 12.25f;
  bw::Platform::NotifyPause(true);
  EXPECT_FLOAT_EQ(savedRepute(), 12.25f);
  // Changed before the resume on purpose: had resuming saved, the file would now hold 33.5 and not
  // 12.25. The quit then writes it.
  nm->npcData.repute = 33.5f;
  bw::Platform::NotifyPause(false);  // resuming saves nothing
  EXPECT_FLOAT_EQ(savedRepute(), 12.25f);
  bw::Platform::NotifyQuit();
  EXPECT_FLOAT_EQ(savedRepute(), 33.5f);
}

TEST_F(LoadedScene, TheOfficersSwitchedOnHaveBodies) {
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE("officer " + std::to_string(n));
    bw::GameObject* officer = run->Named("Police_0" + std::to_string(n));
    ASSERT_NE(officer, nullptr);
    // The officers are switched on from number 0 up: a police count of 2 leaves Police_00 and
    // Police_01 active and the other three off.
    EXPECT_EQ(officer->activeSelf(), n < SetupData::setupData.police);
    bw::Transform* body = officer->transform().Find("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->gameObject()->layer(), game::kLayerPolice);
    // Looked up by type name; the component that drives the characters must not sit on an
    // officer's body.
    EXPECT_EQ(body->gameObject()->GetComponentByTypeName("NpcBehaviour"), nullptr);
  }
}

// Scene set-ups with different data or settings, each on a runtime of its own.

TEST(GameSceneData, ARenamedStudentInThePeopleFileIsRenamedInTheGame) {
  TempDir tmp;
  // The change is made to a copy in a temp folder, so the content that the other tests read stays
  // as it is.
  json doc = ReadJson(ContentDir() + "/people/people.json");
  doc["persons"][3]["npcData"]["name"] = "新しい 名前";
  doc["persons"][3]["npcData"]["nameEng"] = "New Name";
  const std::string file = tmp / "people.json";
  // The stream is a temporary that closes at the end of the statement, so the whole file is on
  // disk before the scene reads it.
  std::ofstream(file) << doc.dump();
  // SceneRun calls this after the game's own registrations and before loading the scene, so the
  // scene loads with the files given here.
  SceneRun run([&](bw::Runtime& rt) {
    GameSceneFiles files = DefaultGameSceneFiles(ContentDir());
    files.people = file;
    RegisterGameScene(rt, files);
  });
  // The loading is not run: the records are already on the characters once the scene has been set
  // up.
  ASSERT_NE(run.pm, nullptr);
  ASSERT_GT(run.pm->npc.size(), 3u);
  auto* nm = run.pm->npc[3]->GetComponent<NpcManager>();
  EXPECT_EQ(nm->npcData.name, "新しい 名前");
  EXPECT_EQ(nm->npcData.nameEng, "New Name");
}

TEST(GameSceneData, AutoModeAddsTheAvatarAsOneMoreCharacterWithPid256) {
  SceneRun run;
  ASSERT_NE(run.pm, nullptr);
  // SceneRun's constructor resets these settings, so they can only be changed after it, and they
  // must be in place before RunLoading acts on them.
  SetupData::setupData.gameMode = 1;  // after the start-up routine read the (empty) save
  SetupData::setupData.student = 10;
  SetupData::setupData.npcName = false;
  run.RunLoading();
  ASSERT_TRUE(run.pm->loaded());
  const size_t people = People().size();
  ASSERT_EQ(run.pm->npc.size(), people + 1);
  bw::GameObject* avatar = run.pm->npc.back().get();  // the avatar character, appended before the loading
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(AvatarSelect::player.get(), avatar);
  // In this mode the avatar carries an NpcManager like the other characters; in the shared run
  // above it is found with a PlayerManager.
  auto* nm = avatar->GetComponent<NpcManager>();
  ASSERT_NE(nm, nullptr);
  EXPECT_EQ(nm->npcData.pid, 256);
  EXPECT_EQ(run.Named("MainCamera")->GetComponent<CameraFollow>()->target.get(), avatar);
  // Head counts: the first ten students stay, the teachers all stay.
  int students = 0, teachers = 0;
  // Ends before the avatar at the back of the list, so the avatar does not add to either head
  // count.
  for (size_t i = 0; i < people; ++i) {
    auto* c = run.pm->npc[i]->GetComponent<NpcManager>();
    // Characters over the head count stay in the list but are switched off, so only the active
    // ones are counted.
    if (!run.pm->npc[i]->activeSelf()) continue;
    if (c->npcData.npcType == NpcData::NpcType::STUDENT) ++students;
    if (c->npcData.npcType == NpcData::NpcType::TEACHER) ++teachers;
  }
  EXPECT_EQ(students, 10);
  EXPECT_EQ(teachers, 6);
  // Name plates off: the loading took every character's plate away.
  for (size_t i = 0; i < people; ++i) EXPECT_EQ(run.pm->npc[i]->transform().Find("NameText"), nullptr) << i;
  // Everyone has an entry about the avatar.
  for (NpcData& d : NpcData::persons)
    if (d.pid != 256) {
      // The avatar's own record is passed over, since it holds entries about the others only.
      EXPECT_TRUE(d.likeData.Find([](const LikeData& l) { return l.pid == 256; })) << d.pid;
    }
}

}  // namespace
