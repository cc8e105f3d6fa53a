// Loading a scene over several frames: progress, the held activation, the switch, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/core/scene_load.h"

using namespace bw;

namespace {

// Counts its Start calls, to tell an object that was only created from one that has been through a
// frame.
struct Marker : Component {
  BW_COMPONENT(Marker)
  int started = 0;
  void Start() override { ++started; }
};

// A scene of `steps` preparation steps; each step records its index into the plan's state,
// the builder names one object after what was prepared.
std::function<ScenePlan()> CountingPlan(int steps, std::atomic<int>* plans, int slowStep = -1) {
  // Captures by value, so the function can outlive this call. The counter is held by pointer and
  // must live as long as the plan can still be asked for.
  return [=] {
    ++*plans;
    // Each plan gets a new list, so loading the scene again does not mix in old entries. The steps
    // and the builder share ownership of it.
    auto done = std::make_shared<std::vector<int>>();
    ScenePlan p;
    for (int i = 0; i < steps; ++i)
      p.prepare.push_back([done, i, slowStep] {
        if (i == slowStep) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // There is no lock here: this relies on one step ending before the next begins, and on the
        // builder coming after the last.
        done->push_back(i);
      });
    p.build = [done](Runtime& rt) {
      std::string name = "Built";
      // Four steps in order give Built_0_1_2_3, so one name lookup checks both that they all ran
      // and in which order.
      for (int i : *done) name += "_" + std::to_string(i);
      rt.CreateObject(name)->AddComponent<Marker>();
    };
    return p;
  };
}

class SceneLoad : public ::testing::Test {
 protected:
  Runtime rt;
  std::atomic<int> plans{0};
  // Every test of this fixture starts with Old active and New known but not yet loaded.
  void SetUp() override {
    rt.RegisterScene("Old", [](Runtime& r) { r.CreateObject("OldThing"); });
    rt.RegisterScenePlan("New", CountingPlan(4, &plans));
    rt.LoadSceneNow("Old");
  }
};

TEST_F(SceneLoad, ProgressClimbsOneStepAFrameAndTheSceneWaitsForActivation) {
  auto op = rt.LoadSceneAsync("New");
  ASSERT_TRUE(op);
  // Set before the first frame, so the load can prepare everything but may not switch scenes.
  op->allowSceneActivation = false;
  EXPECT_FLOAT_EQ(op->progress(), 0);
  std::vector<float> seen;
  for (int i = 0; i < 8; ++i) {
    rt.Step();
    seen.push_back(op->progress());
    EXPECT_NE(rt.Find("OldThing"), nullptr) << "frame " << i << ": the old scene plays on while held";
  }
  // Step 1 starts at the end of the first frame and is joined at the end of the next one.
  std::vector<float> want = {0, 0.225f, 0.45f, 0.675f, 0.9f, 0.9f, 0.9f, 0.9f};
  ASSERT_EQ(seen.size(), want.size());
  // The steps share 0.9 of the progress, so each of the four adds 0.225. The first frame only
  // starts a step and still reads 0; from the fifth on the value waits at 0.9 for the activation.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-6) << "frame " << i;
  EXPECT_TRUE(op->prepared());
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(rt.activeScene(), "Old");

  // Everything is prepared by now, so a single frame is enough for the switch.
  op->allowSceneActivation = true;
  rt.Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1);
  EXPECT_EQ(rt.activeScene(), "New");
  EXPECT_EQ(rt.Find("OldThing"), nullptr);
  GameObject* built = rt.Find("Built_0_1_2_3");
  ASSERT_NE(built, nullptr) << "every step ran, in order, before the builder";
  EXPECT_EQ(built->GetComponent<Marker>()->started, 0) << "activated at the end of the frame, not started";
  rt.Step();
  EXPECT_EQ(built->GetComponent<Marker>()->started, 1);
  EXPECT_EQ(rt.sceneLoadInProgress(), nullptr);
}

TEST_F(SceneLoad, ASlowStepHoldsTheFrameSoTheSwitchFrameNeverDependsOnTheMachine) {
  rt.RegisterScenePlan("Slow", CountingPlan(3, &plans, /*slowStep=*/1));
  auto op = rt.LoadSceneAsync("Slow");
  ASSERT_TRUE(op);
  int frames = 0;
  // The limit of 100 frames makes a load that never finishes fail the test instead of hanging it.
  while (!op->isDone() && frames < 100) {
    rt.Step();
    ++frames;
  }
  // Frame 1 only starts a step. The 60 ms step makes the frame that joins it longer but adds no
  // frame to the count.
  EXPECT_EQ(frames, 4) << "3 steps joined on frames 2-4, activation allowed: the switch on frame 4";
  EXPECT_NE(rt.Find("Built_0_1_2"), nullptr);
}

TEST_F(SceneLoad, PlainScenesArePreparedAtTheEndOfTheFrameThatAsked) {
  auto op = rt.LoadSceneAsync("Old");
  ASSERT_TRUE(op);
  op->allowSceneActivation = false;
  rt.Step();
  // A scene registered without a plan has no steps, so one frame brings it to 0.9. The scene to
  // load may also be the one already active.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  op->allowSceneActivation = true;
  rt.Step();
  EXPECT_TRUE(op->isDone());
}

TEST_F(SceneLoad, LoadingAtOnceRunsThePlanToo) {
  ASSERT_TRUE(rt.LoadSceneNow("New"));
  EXPECT_NE(rt.Find("Built_0_1_2_3"), nullptr);
  // The steps and the builder came from a single plan, made once for this load.
  EXPECT_EQ(plans.load(), 1);
}

TEST_F(SceneLoad, UnknownScenesAndASecondLoadAreRefused) {
  EXPECT_EQ(rt.LoadSceneAsync("Nowhere"), nullptr);
  auto first = rt.LoadSceneAsync("New");
  ASSERT_TRUE(first);
  EXPECT_EQ(rt.LoadSceneAsync("Old"), nullptr) << "one load at a time";
  // The refused request leaves the first load in place.
  EXPECT_EQ(rt.sceneLoadInProgress(), first.get());
}

TEST_F(SceneLoad, AFailingStepEndsTheLoadAndKeepsTheScene) {
  rt.RegisterScenePlan("Broken", [] {
    ScenePlan p;
    // The exception must not escape from the frame: it ends the load, and its text is found in the
    // operation's error.
    p.prepare.push_back([] { throw std::runtime_error("no such file"); });
    p.build = [](Runtime& r) { r.CreateObject("ShouldNotExist"); };
    return p;
  });
  auto op = rt.LoadSceneAsync("Broken");
  ASSERT_TRUE(op);
  for (int i = 0; i < 4; ++i) rt.Step();
  EXPECT_TRUE(op->failed());
  EXPECT_NE(op->error().find("no such file"), std::string::npos) << op->error();
  // A failed load does not count as done, so code that waits on isDone alone would wait for ever.
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(rt.activeScene(), "Old");
  EXPECT_EQ(rt.Find("ShouldNotExist"), nullptr);
  EXPECT_EQ(rt.sceneLoadInProgress(), nullptr);
  EXPECT_TRUE(rt.LoadSceneAsync("New")) << "a new load may start";
}

TEST_F(SceneLoad, ALoadAtOnceCancelsTheLoadInProgress) {
  auto op = rt.LoadSceneAsync("New");
  ASSERT_TRUE(op);
  op->allowSceneActivation = false;
  rt.Step();
  rt.Step();
  // LoadScene only asks for the switch, which comes in the step below. That switch ends the
  // pending load, which then reports failed.
  rt.LoadScene("Old");  // at the end of this frame
  rt.Step();
  EXPECT_TRUE(op->failed());
  EXPECT_EQ(rt.Find("Built_0_1_2_3"), nullptr);
  for (int i = 0; i < 6; ++i) rt.Step();
  EXPECT_EQ(rt.activeScene(), "Old");
  EXPECT_EQ(rt.Find("Built_0_1_2_3"), nullptr);
}

TEST(SceneLoadLifetime, ARuntimeEndingMidLoadWaitsForTheRunningStep) {
  // Declared outside the block, so the operation can still be asked after its runtime has gone.
  std::shared_ptr<SceneLoadOperation> op;
  // Shared with the step, so the write is valid whichever side lets go first.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    Runtime rt;
    rt.RegisterScenePlan("Slow", [flag] {
      ScenePlan p;
      p.prepare.push_back([flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        *flag = true;
      });
      p.build = [](Runtime&) {};
      return p;
    });
    op = rt.LoadSceneAsync("Slow");
    rt.Step();  // the step starts
  }
  // The step sets the flag after 50 ms and nothing here waits for it, so a true value shows that
  // the runtime's destructor did.
  EXPECT_TRUE(*flag);
  EXPECT_TRUE(op->failed());
}

TEST(SceneLoadParsed, AParsedSceneFileBuildsAsTheFileDoes) {
  const std::string path = (std::filesystem::temp_directory_path() / "bw_scene_load_test.json").string();
  {
    // The block closes the stream, so the text is in the file before it is parsed.
    std::ofstream f(path);
    f << R"({"objects":[{"name":"Gate","position":[1,2,3],"children":[{"name":"Bell"}]}]})";
  }
  Runtime rt;
  SceneLoadError err;
  auto parsed = SceneData::ParseSceneFile(path, &err);
  ASSERT_TRUE(parsed) << err.ToString();
  ASSERT_TRUE(SceneData::LoadScene(rt, *parsed, &err)) << err.ToString();
  ASSERT_TRUE(SceneData::LoadScene(rt, *parsed, &err)) << "the parsed scene can be built again";
  // The file holds two objects and was built twice without clearing the first set: 2 * 2 = 4.
  // Objects start with the tag Untagged, so this lookup counts them all.
  EXPECT_EQ(rt.FindGameObjectsWithTag("Untagged").size(), 4u);
  ASSERT_NE(rt.Find("Gate/Bell"), nullptr);
  EXPECT_FLOAT_EQ(rt.Find("Gate")->transform().position().y, 2);

  EXPECT_EQ(SceneData::ParseSceneFile(path + ".missing", &err), nullptr);
  EXPECT_NE(err.message.find("cannot read"), std::string::npos);
  {
    std::ofstream f(path);
    // Opening the file again for writing replaces its earlier text.
    f << "{not json";
  }
  EXPECT_EQ(SceneData::ParseSceneFile(path, &err), nullptr);
  EXPECT_NE(err.message.find("not valid JSON"), std::string::npos);
  std::filesystem::remove(path);
}

}  // namespace
