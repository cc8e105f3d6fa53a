// Clip and state graph files: faults are reported with the file and the field; the
// game's own animation content loads and defines what the game code switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "anim_test_util.h"
#include "engine/platform/file_util.h"

namespace bw {
namespace {

// Checks the clip and graph loaders from two sides: broken JSON must be refused with an error that
// names the file and field, and the game's content must load and hold the parameters, states and
// events listed here. The first tests hand strings straight to the parsers. The file tests go
// through a content directory set with SetAnimContentDir, which outlives a test, so the one that
// points it at a temporary directory sets it again before it ends. The GameContent tests share a
// fixture that loads the character graph, and the last test builds human rigs without any clip.
TEST(AnimClipFile, FaultsNameTheField) {
  // Each row is wrong in one place, so the error can be pinned to one field. In the row with keys
  // at 0.5 and 0.2, the error must blame index 1, the key that steps back in time, and not index
  // 0.
  struct Case {
    const char* json;
    const char* expect;  // part of the error text
  } cases[] = {
      {"{", "walk.json: not valid JSON"},
      {R"({"length": 1})", "walk.json: name: missing"},
      {R"({"name": "w", "length": 0})", "walk.json: length: must be above 0"},
      {R"({"name": "w", "length": "1"})", "walk.json: length: expected a number"},
      {R"({"name": "w", "length": 1, "tracks": {"Tail": [{"t": 0, "rot": [0, 0, 0]}]}})", "tracks.Tail: unknown bone"},
      {R"({"name": "w", "length": 1, "tracks": {"Head": [{"t": 0, "rot": [0, 0]}]}})",
       "tracks.Head[0].rot: expected an array of 3 numbers"},
      {R"({"name": "w", "length": 1, "tracks": {"Head": [{"t": 0.5, "rot": [0, 0, 0]}, {"t": 0.2, "rot": [0, 0, 0]}]}})",
       "tracks.Head[1].t: keys must be in increasing time"},
      {R"({"name": "w", "length": 1, "tracks": {"Head": [{"t": 2, "rot": [0, 0, 0]}]}})", "tracks.Head[0].t: outside the clip"},
      {R"({"name": "w", "length": 1, "events": [{"t": 0.5}]})", "events[0].name: missing"},
      {R"({"name": "w", "length": 1, "events": [{"t": 1.5, "name": "EndEat"}]})", "events[0].t: outside the clip"},
      {R"({"name": "w", "length": 1, "rootMotion": [{"t": 0, "pos": [0, 0, 0]}]})", "rootMotion: needs at least 2 keys"},
      {R"({"name": "w", "length": 1, "interp": "cubic"})", "interp: expected"},
      {R"({"name": "w", "length": 1, "loop": 1})", "loop: expected true or false"},
  };
  for (const Case& c : cases) {
    AnimClip clip;
    // Declared inside the loop so that text left over from an earlier row cannot satisfy this
    // row's search.
    std::string err;
    EXPECT_FALSE(ParseAnimClip(c.json, "clips/walk.json", clip, err)) << c.json;
    EXPECT_NE(err.find(c.expect), std::string::npos) << "got: " << err;
    // Most rows expect only the field part of the message, so the path is checked apart from it,
    // with its directory.
    EXPECT_NE(err.find("clips/walk.json"), std::string::npos) << err;
  }
}

TEST(AnimClipFile, EndEventsAndSampling) {
  AnimClip c;
  std::string err;
  // The events are written out of time order on purpose, EndEat before Chew, and the clip has no
  // loop field, which makes it a one-shot clip.
  ASSERT_TRUE(ParseAnimClip(R"({"name": "eat", "length": 2, "interp": "linear",
      "tracks": {"RightLowerArm": [{"t": 0, "rot": [0, 0, 0]}, {"t": 1, "rot": [-90, 0, 0]}]},
      "events": [{"t": 1.9, "name": "EndEat"}, {"t": 0.5, "name": "Chew"}]})",
                            "eat.json", c, err))
      << err;
  // Stops the test here if the count is off, because the next lines index both events.
  ASSERT_EQ(c.events.size(), 2u);
  EXPECT_EQ(c.events[0].name, "Chew") << "sorted by time";
  EXPECT_FALSE(c.events[0].atEnd);
  // EndEat sits at 1.9 in a clip of length 2, so an event counts as the end by being the last one
  // and need not lie exactly on the clip's length.
  EXPECT_TRUE(c.events[1].atEnd) << "the last event of a one-shot clip ends it";
  // Time 0.5 is halfway between the keys at 0 and 1, so linear interpolation from 0 to -90 degrees
  // gives -45. glm::angle returns the size of the turn without that sign, hence 45.
  Quat half = c.SampleTrack(c.tracks[0], 0.5f);
  EXPECT_NEAR(glm::angle(half) * kRad2Deg, 45.0f, 0.1f);
  // Time 5 is past both the last key at 1 and the clip's length of 2. The track must neither wrap
  // round nor extrapolate, so the last key's 90 degrees stay.
  EXPECT_NEAR(glm::angle(c.SampleTrack(c.tracks[0], 5.0f)) * kRad2Deg, 90.0f, 0.1f) << "held after the last key";
}

TEST(AnimGraphFile, FaultsNameTheField) {
  // Ends with a comma so that it can be spliced between the parameters and the states of a row.
  // Rows that need a valid clip to get as far as their own fault include it.
  const std::string clips = R"("clips": [{"name": "idle", "length": 1, "loop": true}],)";
  struct Case {
    // Holds a std::string because many rows are joined at run time; a plain pointer into such a
    // temporary would dangle once the table is built.
    std::string json;
    const char* expect;
  } cases[] = {
      {R"({"name": "g", "parameters": [], "states": []})", "states: a graph needs at least one state"},
      {R"({"name": "g", "parameters": [{"name": "A", "type": "string"}], "states": []})", "parameters[0].type"},
      {R"({"name": "g", "parameters": [], "states": [{"name": "S", "clip": "missing"}]})",
       "states[0].clip: clip \"missing\" not found"},
      {R"({"name": "g", "parameters": [], )" + clips + R"( "states": [{"name": "S"}]})", "states[0]: a state needs either"},
      {R"({"name": "g", "parameters": [], )" + clips +
           R"( "states": [{"name": "S", "clip": "idle"}], "transitions": [{"from": "S", "to": "T", "exitTime": 1}]})",
       "transitions[0].to: no state \"T\""},
      {R"({"name": "g", "parameters": [{"name": "IsSit", "type": "bool"}], )" + clips +
           R"( "states": [{"name": "S", "clip": "idle"}], "transitions": [{"from": "S", "to": "S",
              "conditions": [{"param": "IsSit", "mode": "greater", "value": 1}]}]})",
       "transitions[0].conditions[0].mode: \"greater\" does not fit the type of parameter \"IsSit\""},
      {R"({"name": "g", "parameters": [], )" + clips +
           R"( "states": [{"name": "S", "clip": "idle"}], "anyState": [{"to": "S", "conditions": [{"param": "X", "mode": "true"}]}]})",
       "anyState[0].conditions[0].param: no parameter \"X\""},
      {R"({"name": "g", "parameters": [], )" + clips +
           R"( "states": [{"name": "S", "clip": "idle"}], "transitions": [{"from": "S", "to": "S"}]})",
       "transitions[0]: a transition needs conditions or an exit time"},
      {R"({"name": "g", "parameters": [], )" + clips + R"( "states": [{"name": "S", "blend": {"param": "V", "motions": []}}]})",
       "states[0].blend.param: no float parameter \"V\""},
      {R"({"name": "g", "parameters": [], )" + clips + R"( "states": [{"name": "S", "clip": "idle"}], "defaultState": "Q"})",
       "defaultState: no state \"Q\""},
  };
  for (const Case& c : cases) {
    AnimatorController g;
    std::string err;
    EXPECT_FALSE(ParseAnimatorController(c.json, "graphs/g.json", nullptr, g, err)) << c.json;
    // The expected text is glued to the file prefix, so the field path must follow the file name
    // directly. This is stricter than two separate searches.
    EXPECT_NE(err.find(std::string("graphs/g.json: ") + c.expect), std::string::npos) << "got: " << err;
  }
}

TEST(AnimGraphFile, LoadsFromFilesWithSharedClips) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("bw_anim_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "clips");
  fs::create_directories(dir / "graphs");
  // One good clip and one with a negative length. The graphs below have no clips section and refer
  // to these by name alone, so loading them has to find the clip files in the content directory.
  files::WriteFileAtomic((dir / "clips/idle.json").string(), R"({"name": "idle", "length": 1, "loop": true})");
  files::WriteFileAtomic((dir / "clips/bad.json").string(), R"({"name": "bad", "length": -1})");
  files::WriteFileAtomic((dir / "graphs/a.json").string(),
                         R"({"name": "a", "parameters": [], "states": [{"name": "Idle", "clip": "idle"}]})");
  files::WriteFileAtomic((dir / "graphs/b.json").string(),
                         R"({"name": "b", "parameters": [], "states": [{"name": "Bad", "clip": "bad"}]})");
  // Set after the files are written; the relative graph paths below are resolved against this
  // directory.
  SetAnimContentDir(dir.string());
  std::string err;
  auto a1 = LoadAnimatorController("graphs/a.json", &err);
  ASSERT_TRUE(a1) << err;
  // Compares addresses, not contents. a1 is still held here, so a second load cannot match merely
  // by reusing freed memory.
  EXPECT_EQ(LoadAnimatorController("graphs/a.json").get(), a1.get()) << "one copy per process";
  EXPECT_FALSE(LoadAnimatorController("graphs/b.json", &err));
  // The graph b.json is well formed itself; the error must name the clip file that broke it, not
  // just the graph.
  EXPECT_NE(err.find("clips/bad.json: length: must be above 0"), std::string::npos) << err;
  EXPECT_FALSE(LoadAnimatorController("graphs/none.json", &err));
  // err still held the text for b.json before this call, but that text does not contain none.json,
  // so a stale message cannot pass.
  EXPECT_NE(err.find("graphs/none.json: cannot be read"), std::string::npos) << err;

  // An animator whose graph fails logs the fault once and runs as a bare animator.
  {
    // The runtime lives in its own block so that it is destroyed before the content directory is
    // changed and the files are removed.
    Runtime rt;
    InstallAnim(rt);
    // Created inactive so that controllerPath is in place before SetActive starts the animator.
    GameObject* go = rt.CreateObject("C", nullptr, false);
    auto* an = go->AddComponent<Animator>();
    an->controllerPath = "graphs/b.json";
    go->SetActive(true);
    rt.StepFrames(2);
    EXPECT_EQ(an->controller(), nullptr);
  }
  SetAnimContentDir("");
  fs::remove_all(dir);
}

// --- the game's content --------------------------------------------------------------

// The character animator's bools that game code writes by name.
const char* kGameBools[] = {
    // NPC animation names, in value order (NONE has no parameter)
    "IsTalkA", "IsTalkB", "IsTalkC", "IsTalkD", "IsTalkE", "IsTalkF", "IsCry", "IsKiss", "IsAttack", "IsDucking",
    "IsSit", "IsSleep", "IsSwim", "IsSitB", "IsPassenger", "IsEat", "IsTyping", "IsTeach", "IsPoseM", "IsPhone",
    "IsTell",
    // poses, dances, carrying, vehicles
    "IsPoseA", "IsPoseB", "IsPoseC", "IsPoseD", "IsPoseE", "IsDanceA", "IsDanceB", "IsDanceC", "IsDanceD", "IsDanceE",
    "IsDakko", "IsDrive", "IsVehicle",
    // the player's controller flags
    "IsGrounded", "IsCrouching", "IsSprinting", "IsJumping", "IsStrafing", "IsDefaultAttack", "IsAttackA", "IsAttackB",
    "IsAttackB_A", "IsAttackC", "IsAttackC_A", "IsAttackD", "IsAttackE", "IsAttackF", "IsAttackG", "IsFly", "IsCall",
    "IsBye", "IsTalk", "IsMorasu",
    // throws
    "IsThrow", "IsOneHandThrow", "IsTowHandThrow", "IsSoccerKick", "IsVolleyThrow"};

// Gives each test the loaded character graph. A failed ASSERT in SetUp keeps the test body from
// running, which is why the tests use graph without a null check.
class GameContent : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAnimContentDir("");
    std::string err;
    graph = LoadAnimatorController("graphs/character.json", &err);
    ASSERT_TRUE(graph) << err;
  }
  // Const because the loader hands out one shared copy per process; a test that changed it would
  // change what other users of the graph see.
  std::shared_ptr<const AnimatorController> graph;
};

TEST_F(GameContent, EveryClipFileLoads) {
  namespace fs = std::filesystem;
  // Counts the clips so that the test cannot pass on a directory without JSON files, where the
  // loop would check nothing.
  int n = 0;
  for (auto& e : fs::directory_iterator(AnimContentDir() + "/clips")) {
    if (e.path().extension() != ".json") continue;
    AnimClip c;
    std::string err;
    EXPECT_TRUE(LoadAnimClipFile(e.path().string(), c, err)) << err;
    // Graphs find shared clips by name, as idle finds clips/idle.json, so a name that differs from
    // the file stem would break that lookup.
    EXPECT_EQ(c.name, e.path().stem().string());
    ++n;
  }
  EXPECT_GT(n, 0);
}

TEST_F(GameContent, CharacterGraphDefinesTheGameParameters) {
  for (const char* b : kGameBools) {
    int i = graph->FindParameter(b);
    // FindParameter gives -1 for an unknown name; the ASSERT stops the test before that could be
    // used as an index.
    ASSERT_GE(i, 0) << b;
    EXPECT_EQ(graph->parameters[i].type, AnimatorParameterType::Bool) << b;
  }
  for (const char* f : {"InputVertical", "InputTalkValue"}) {
    int i = graph->FindParameter(f);
    ASSERT_GE(i, 0) << f;
    EXPECT_EQ(graph->parameters[i].type, AnimatorParameterType::Float) << f;
  }
  EXPECT_EQ(graph->FindParameter("NONE"), -1);
  // These two states are not named after a bool, so the test that walks through the bools does not
  // reach them.
  EXPECT_GE(graph->FindState("Jump"), 0);
  EXPECT_GE(graph->FindState("JumpMove"), 0);
}

// Each bool plays its own state (a state whose name is the bool's), and clearing it returns to locomotion.
TEST_F(GameContent, EachAnimationBoolReachesItsState) {
  Runtime rt;
  InstallAnim(rt);
  GameObject* go = rt.CreateObject("Chara");
  // The rig is built before the animator is added, so the bones exist by the time a controller is
  // set.
  BuildHumanRig(*go, BodyProportions::ForBodyType(0));
  auto* a = go->AddComponent<Animator>();
  a->SetController(graph);
  // One step lets the animator settle into its starting state before the first bool is written.
  rt.Step();
  for (const char* b : kGameBools) {
    if (graph->FindState(b) < 0) continue;  // flags such as IsGrounded only qualify other states
    a->SetBool(b, true);
    // The throw states need the general IsThrow flag beside their own bool. The name search
    // catches names such as IsOneHandThrow; IsSoccerKick lacks the word and is named separately.
    if (std::string(b).find("Throw") != std::string::npos || std::string(b) == "IsSoccerKick") a->SetBool("IsThrow", true);
    rt.StepFrames(40);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, b) << b;
    // Both flags are cleared for every bool, which does no harm where IsThrow was not set. One
    // animator serves the whole loop, so it must be back in Locomotion before the next bool is
    // tried.
    a->SetBool(b, false);
    a->SetBool("IsThrow", false);
    rt.StepFrames(40);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Locomotion") << "after " << b;
  }
}

TEST_F(GameContent, GameAnimationEventsAreThere) {
  // Returns atEnd of the first matching event, so an absent clip, an absent event and an event
  // that does not end its clip all come back as false.
  auto has = [&](const char* clip, const char* event) {
    for (auto& c : graph->clips)
      if (c->name == clip)
        for (auto& e : c->events)
          if (e.name == event) return e.atEnd;
    return false;
  };
  EXPECT_TRUE(has("eat", "EndEat"));
  EXPECT_TRUE(has("call", "EndCall"));
  // Several clips report the same EndCall event, so its name alone does not tell which clip
  // finished.
  EXPECT_TRUE(has("bye", "EndCall"));
  EXPECT_TRUE(has("talk", "EndCall"));
  EXPECT_TRUE(has("morasu", "EndMorasu"));
  EXPECT_TRUE(has("throw_one_hand", "ThrowEnd"));
  EXPECT_TRUE(has("attack", "AttackCheckEnd"));
  // These two events are looked up for presence only, since has() would also answer false for an
  // event that exists in mid-clip.
  bool throwIn = false, attackCheck = false;
  for (auto& c : graph->clips)
    for (auto& e : c->events) {
      throwIn |= c->name == "throw_one_hand" && e.name == "ThrowIn";
      attackCheck |= c->name == "attack" && e.name == "AttackCheck";
    }
  EXPECT_TRUE(throwIn);
  EXPECT_TRUE(attackCheck);
}

TEST(HumanRigBuild, FiveBodiesStandOnTheirFeet) {
  Runtime rt;
  for (int type = 0; type <= 4; ++type) {
    BodyProportions body = BodyProportions::ForBodyType(type);
    GameObject* go = rt.CreateObject("Body" + std::to_string(type));
    // Spreads the bodies one unit apart along X, which is why the left-hand check below compares
    // with the body's own x and not with 0.
    go->transform().SetPosition({float(type), 0, 0});
    HumanRig* rig = BuildHumanRig(*go, body);
    for (int b = 0; b < kHumanBoneCount; ++b) {
      HumanBone hb = static_cast<HumanBone>(b);
      Transform* t = rig->GetBone(hb);
      ASSERT_NE(t, nullptr) << HumanBoneName(hb);
      EXPECT_EQ(t->gameObject()->name(), HumanBoneName(hb));
      HumanBone p = HumanBoneParent(hb);
      // HumanBone::Count stands for "no parent", so the root bone skips the parent check.
      if (p != HumanBone::Count) {
        EXPECT_EQ(t->parent(), rig->GetBone(p)) << HumanBoneName(hb);
      }
    }
    for (int p = 0; p < kAttachPointCount; ++p) EXPECT_NE(rig->GetAttachPoint(static_cast<AttachPoint>(p)), nullptr);
    float sole = rig->GetAttachPoint(AttachPoint::FootL)->position().y;
    // body.head is a fraction of the body height, and half a head is added above the attach point.
    // With a head of 0.14 and a height of 1.5, for example, that adds 0.105.
    float crown = rig->GetAttachPoint(AttachPoint::Head)->position().y + body.head * body.height * 0.5f;
    EXPECT_NEAR(sole, 0, 1e-4) << type;
    // The tolerance grows with the body: 3% of a height of 1.6 allows 0.048.
    EXPECT_NEAR(crown - sole, body.height, 0.03f * body.height) << type;
    EXPECT_LT(rig->GetBone(HumanBone::LeftHand)->position().x, go->transform().position().x) << "left is -X";
    EXPECT_GT(rig->GetBone(HumanBone::Head)->position().y, rig->GetBone(HumanBone::Chest)->position().y);
  }
  EXPECT_LT(BodyProportions::ForBodyType(0).height, BodyProportions::ForBodyType(4).height);
}

}  // namespace
}  // namespace bw
