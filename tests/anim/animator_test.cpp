// The Animator's state graph: parameters, transitions, events, end events, root motion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim_test_util.h"
#include "engine/core/jobs.h"
#include "engine/core/time.h"

namespace bw {
namespace {

using test::EventLog;

// The tests below depend on these times and on which events count as end events. Eat can leave by
// exit time or by IsEat turning false. Attack is entered through anyState or by Play.
// AttackCheckEnd is marked atEnd, while EndEat and Recover have no mark but come last in clips
// that do not loop. Sit, idle and walk loop. The walk covers 1.6 units in its 1 s cycle.
const char* kGraph = R"({
  "name": "test",
  "parameters": [
    {"name": "IsSit", "type": "bool"}, {"name": "IsEat", "type": "bool"},
    {"name": "InputVertical", "type": "float"}, {"name": "Attack", "type": "trigger"},
    {"name": "Mode", "type": "int"}
  ],
  "clips": [
    {"name": "idle", "length": 1, "loop": true, "events": [{"t": 0.5, "name": "Breath"}]},
    {"name": "walk", "length": 1, "loop": true,
     "rootMotion": [{"t": 0, "pos": [0, 0, 0]}, {"t": 1, "pos": [0, 0, 1.6], "yaw": 0}]},
    {"name": "sit", "length": 2, "loop": true},
    {"name": "eat", "length": 2, "events": [{"t": 0.5, "name": "Chew", "arg": 3}, {"t": 1.8, "name": "EndEat"}]},
    {"name": "attack", "length": 1,
     "events": [{"t": 0.3, "name": "AttackCheck"}, {"t": 0.6, "name": "AttackCheckEnd", "atEnd": true},
                {"t": 0.9, "name": "Recover"}]}
  ],
  "states": [
    {"name": "Locomotion", "blend": {"param": "InputVertical",
      "motions": [{"clip": "idle", "threshold": 0}, {"clip": "walk", "threshold": 1}]}},
    {"name": "Sit", "clip": "sit"},
    {"name": "Eat", "clip": "eat"},
    {"name": "Attack", "clip": "attack"},
    {"name": "Special", "clip": "idle"}
  ],
  "defaultState": "Locomotion",
  "transitions": [
    {"from": "Locomotion", "to": "Sit", "conditions": [{"param": "IsSit", "mode": "true"}], "duration": 0.25},
    {"from": "Sit", "to": "Locomotion", "conditions": [{"param": "IsSit", "mode": "false"}], "duration": 0.25},
    {"from": "Locomotion", "to": "Eat", "conditions": [{"param": "IsEat", "mode": "true"}], "duration": 0.1},
    {"from": "Eat", "to": "Locomotion", "exitTime": 1.0, "duration": 0.2},
    {"from": "Eat", "to": "Locomotion", "conditions": [{"param": "IsEat", "mode": "false"}], "duration": 0.1},
    {"from": "Attack", "to": "Locomotion", "exitTime": 1.0, "duration": 0.1},
    {"from": "Locomotion", "to": "Special", "conditions": [{"param": "Mode", "mode": "equals", "value": 3}]},
    {"from": "Special", "to": "Locomotion", "conditions": [{"param": "Mode", "mode": "notEqual", "value": 3}]}
  ],
  "anyState": [
    {"to": "Attack", "conditions": [{"param": "Attack", "mode": "trigger"}], "duration": 0.1}
  ]
})";

// Destroys its own object when the attack connects.
class Killer : public Component {
  BW_COMPONENT(Killer)
  bool OnMessage(std::string_view op, const MessageArg&) override {
    // The object goes while its animator is still delivering the event, and this component goes
    // with it, so no member may be used after this call.
    if (op == "AttackCheck") gameObject()->runtime()->DestroyImmediate(gameObject());
    return true;
  }
};

// Gives each test a fresh runtime with one rigged character running kGraph and an EventLog on the
// same object to catch the clip events.
class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAnim(rt);
    go = rt.CreateObject("Chara");
    BuildHumanRig(*go, BodyProportions{});
    anim = go->AddComponent<Animator>();
    log = go->AddComponent<EventLog>();
    anim->SetController(test::Graph(kGraph));
    // Graph returns null when the JSON does not parse; the fatal check stops the test here, before
    // its body relies on the graph.
    ASSERT_NE(anim->controller(), nullptr);
  }
  // During a cross-fade this is still the state being left; Next gives the one being entered.
  std::string State() const { return std::string(anim->GetCurrentAnimatorStateInfo().name); }
  std::string Next() const { return std::string(anim->GetNextAnimatorStateInfo().name); }
  // Step until the state (not fading) is `name`, at most n frames; returns the frames taken.
  int StepUntil(const std::string& name, int n = 120) {
    // The step comes before the check, so the result is at least 1 even if the state already
    // matched, and -1 means it was not reached. Callers therefore test for a result above 0.
    for (int i = 1; i <= n; ++i) {
      rt.Step();
      if (State() == name && !anim->IsInTransition()) return i;
    }
    return -1;
  }

  // The runtime owns the character, so the raw pointers below hold only while the object lives; a
  // test that destroys it must not use them afterwards.
  Runtime rt;
  GameObject* go = nullptr;
  Animator* anim = nullptr;
  EventLog* log = nullptr;
};

TEST_F(AnimatorTest, BoolsSwitchStatesThroughCrossFades) {
  rt.Step();
  EXPECT_EQ(State(), "Locomotion");
  anim->SetBool("IsSit", true);
  rt.Step();
  EXPECT_TRUE(anim->IsInTransition());
  EXPECT_EQ(State(), "Locomotion");  // the state faded from
  EXPECT_EQ(Next(), "Sit");
  // 0.25 s of fade is 15 frames.
  int n = StepUntil("Sit");
  // The step above has already used one frame of the fade, and the bounds leave one frame either
  // way around 15.
  EXPECT_GE(n, 14);
  EXPECT_LE(n, 16);
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo().IsName("Sit"));
  anim->SetBool("IsSit", false);
  EXPECT_GT(StepUntil("Locomotion"), 0);

  // Special is guarded by equals 3 on the way in and notEqual 3 on the way out, so the 2 set below
  // is enough to leave it.
  anim->SetInteger("Mode", 3);
  EXPECT_GT(StepUntil("Special"), 0);
  anim->SetInteger("Mode", 2);
  EXPECT_GT(StepUntil("Locomotion"), 0);
}

TEST_F(AnimatorTest, ATransitionFiresOnTheFrameItsParameterChangesWhileOthersChangeEveryFrame) {
  rt.Step();
  // The float runs from 0.5 to 0.79 and only moves the blend inside Locomotion. The bool set after
  // the loop must still be noticed in the very next step.
  for (int i = 0; i < 30; ++i) {
    anim->SetFloat("InputVertical", 0.5f + 0.01f * static_cast<float>(i));  // read by no transition
    rt.Step();
  }
  EXPECT_EQ(State(), "Locomotion");
  EXPECT_FALSE(anim->IsInTransition());
  anim->SetBool("IsSit", true);
  rt.Step();
  EXPECT_EQ(Next(), "Sit");
}

TEST_F(AnimatorTest, UnknownNamesAndWrongTypesAreIgnored) {
  rt.Step();
  anim->SetBool("NONE", true);
  anim->SetFloat("NoSuchFloat", 3);
  anim->SetInteger("NoSuchInt", 3);
  anim->SetTrigger("NoSuchTrigger");
  anim->ResetTrigger("NoSuchTrigger");
  anim->SetFloat("IsSit", 1);        // a bool written as a float
  anim->SetInteger("IsEat", 1);      // a bool written as an int
  anim->SetBool("InputVertical", true);
  // Neither the bool write above nor NaN may reach the float, which is why it still reads 0 below.
  anim->SetFloat("InputVertical", std::nanf(""));
  EXPECT_FALSE(anim->GetBool("NONE"));
  EXPECT_FALSE(anim->GetBool("IsSit"));
  EXPECT_EQ(anim->GetFloat("InputVertical"), 0.0f);
  EXPECT_EQ(anim->GetInteger("nothing"), 0);
  EXPECT_FALSE(anim->HasParameter("NONE"));
  anim->Play("NoSuchState");
  anim->CrossFade("NoSuchState", 0.2f);
  // Had IsSit or IsEat been set by the wrong-typed writes, a fade of at most 15 frames would have
  // finished by now and changed the state.
  rt.StepFrames(30);
  EXPECT_EQ(State(), "Locomotion");
  EXPECT_FALSE(anim->IsInTransition());

  // An animator without a graph takes every call quietly.
  auto* bare = rt.CreateObject("Bare")->AddComponent<Animator>();
  bare->SetBool("IsSit", true);
  bare->Play("Sit");
  rt.Step();
  // With no graph there is no state to index, and -1 says so.
  EXPECT_EQ(bare->GetCurrentAnimatorStateInfo().state, -1);
}

TEST_F(AnimatorTest, EventsArriveAtTheirClipTimes) {
  rt.Step();
  anim->SetBool("IsEat", true);
  rt.Step();
  // Read after the step, because the flag set before it is acted on during that step.
  uint64_t start = Time::frameCount();  // the transition into Eat began this frame
  rt.StepFrames(150);
  // "Chew" at 0.5 s is 30 frames in; "EndEat" at 1.8 s is 108 frames in.
  EXPECT_NEAR(static_cast<double>(log->FirstFrame("Chew") - start), 30, 1);
  // 1.8 s at 60 frames a second is 108, give or take one. The frames are unsigned, so an event
  // that never came (frame 0) wraps to a huge difference and fails the check.
  EXPECT_NEAR(static_cast<double>(log->FirstFrame("EndEat") - start), 108, 1);
  // 150 frames are 2.5 s. Eat runs out at 2 s and fades back for 0.2 s before it can start again,
  // so a second Chew is not due until about 2.7 s.
  EXPECT_EQ(log->Count("Chew"), 1);
  EXPECT_EQ(log->Count("EndEat"), 1);
  for (auto& e : log->entries)
    if (e.name == "Chew") {
      EXPECT_EQ(e.arg.AsInt(), 3);
    }
  // The exit time took it back to locomotion (IsEat still set: it eats again).
  EXPECT_GE(log->Count("Breath") + log->Count("EndEat"), 1);
}

TEST_F(AnimatorTest, LoopingEventsFireOncePerCycle) {
  // The run ends at frame 220, ten frames after the event at 3.5 s (frame 210) and well before the
  // next at 4.5 s (frame 270), so a frame of drift cannot change the count.
  rt.StepFrames(60 * 3 + 40);  // 3.67 s of idle: Breath at 0.5, 1.5, 2.5, 3.5
  EXPECT_EQ(log->Count("Breath"), 4);
}

TEST_F(AnimatorTest, EndEventStillFiresWhenATransitionCutsTheClip) {
  rt.Step();
  anim->SetBool("IsEat", true);
  // 40 frames are 0.67 s, between Chew at frame 30 and EndEat at frame 108.
  rt.StepFrames(40);  // past "Chew", before "EndEat"
  ASSERT_EQ(log->Count("Chew"), 1);
  ASSERT_EQ(log->Count("EndEat"), 0);
  anim->SetBool("IsEat", false);
  rt.Step();
  // The clip is cut more than a second before EndEat is due, yet the event comes in the step that
  // starts the transition, so game code waiting for it is not left hanging.
  EXPECT_EQ(log->Count("EndEat"), 1);
  // Long enough for the fade to finish and for the original time of EndEat to pass, where a second
  // delivery would show.
  rt.StepFrames(200);
  EXPECT_EQ(log->Count("EndEat"), 1) << "delivered once per visit";
}

TEST_F(AnimatorTest, EndEventStillFiresWhenCrossFadeCutsTheClip) {
  rt.Step();
  anim->Play("Attack");
  rt.StepFrames(12);  // 0.2 s: before AttackCheck
  anim->CrossFade("Sit", 0.2f);
  // No step has run since CrossFade, so the end events are delivered inside the call itself.
  EXPECT_EQ(log->Count("AttackCheckEnd"), 1);
  EXPECT_EQ(log->Count("Recover"), 1) << "the last event of a one-shot clip is an end event too";
  EXPECT_EQ(log->Count("AttackCheck"), 0) << "ordinary events are not forced";
  rt.StepFrames(60);
  EXPECT_EQ(log->Count("AttackCheckEnd"), 1);
}

TEST_F(AnimatorTest, EndEventFiresWhenAFadeIntoTheClipIsInterrupted) {
  rt.Step();
  anim->SetBool("IsEat", true);
  // Two frames into the 0.1 s fade, which lasts six, so Eat is still only the destination.
  rt.StepFrames(2);
  ASSERT_TRUE(anim->IsInTransition());
  ASSERT_EQ(Next(), "Eat");
  // No step follows before Play, so it is Play that cuts the fade. The cleared flag keeps the
  // graph from going back into Eat later and adding another EndEat.
  anim->SetBool("IsEat", false);
  anim->Play("Sit");
  EXPECT_EQ(log->Count("EndEat"), 1);
  // IsSit is false, so the graph soon starts the 15-frame fade out of Sit. After 10 frames that
  // fade is still running, and the state being left is the one reported.
  rt.StepFrames(10);
  EXPECT_EQ(State(), "Sit");
}

TEST_F(AnimatorTest, EndEventFiresOnceWhenTheClipRunsOut) {
  rt.Step();
  anim->Play("Attack");
  // 1.5 s covers the 1 s clip and its 0.1 s fade out. End events already delivered at their own
  // times must not come again when the state is left.
  rt.StepFrames(90);
  EXPECT_EQ(log->Count("AttackCheck"), 1);
  EXPECT_EQ(log->Count("AttackCheckEnd"), 1);
  EXPECT_EQ(log->Count("Recover"), 1);
  EXPECT_EQ(State(), "Locomotion");
}

TEST_F(AnimatorTest, TriggersFireOnceAndResetTriggerCancels) {
  rt.Step();
  anim->SetTrigger("Attack");
  // A trigger that is set and not yet used reads as true through GetBool.
  EXPECT_TRUE(anim->GetBool("Attack"));
  rt.Step();
  EXPECT_EQ(Next(), "Attack");
  EXPECT_FALSE(anim->GetBool("Attack")) << "a transition consumes its trigger";
  // The attack takes 1 s plus a 0.1 s fade, about 66 frames, which fits in the default limit of
  // 120.
  EXPECT_GT(StepUntil("Locomotion"), 0);
  EXPECT_EQ(log->Count("AttackCheck"), 1);

  anim->SetTrigger("Attack");
  // Both calls come before a step, so the graph does not get to see the trigger.
  anim->ResetTrigger("Attack");
  rt.StepFrames(5);
  EXPECT_EQ(State(), "Locomotion");
  EXPECT_FALSE(anim->IsInTransition());
}

TEST_F(AnimatorTest, AnyStateTransitionInterruptsAFade) {
  rt.Step();
  anim->SetBool("IsSit", true);
  // Three of the fade's 15 frames have run, so Sit is not yet fully reached when the attack comes.
  rt.StepFrames(3);
  ASSERT_EQ(Next(), "Sit");
  anim->SetTrigger("Attack");
  rt.Step();
  EXPECT_EQ(Next(), "Attack");
  EXPECT_EQ(State(), "Sit") << "the interrupted destination is now faded from";
}

TEST_F(AnimatorTest, PlayAndCrossFadeSetNormalizedTime) {
  // Keeps Sit from leaving by its IsSit false transition while its time is measured.
  anim->SetBool("IsSit", true);
  rt.Step();
  anim->Play("Sit", 0.5f);
  // Play takes effect at once and drops the running fade: the new time can be read without a step.
  EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f);
  rt.StepFrames(60);  // 1 s of a 2 s clip
  // 0.5 plus 1 s of a 2 s clip is 1.0. The value counts on through the loops instead of wrapping,
  // so at double speed the next half second adds 0.5 and gives 1.5.
  EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo().length, 2.0f);
  anim->speed = 2;
  rt.StepFrames(30);
  EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 1.5f, 0.01f);
}

TEST_F(AnimatorTest, RootMotionMovesTheCharacterWhenApplied) {
  go->transform().SetEulerAngles({0, 90, 0});  // facing +X
  anim->SetFloat("InputVertical", 1);
  rt.StepFrames(60);
  EXPECT_NEAR(go->transform().position().x, 0, 1e-4) << "not applied unless asked";
  // The motion is reported in the character's own space, along its forward z, even though it faces
  // +X. It is turned into world space when applied, so below the same walk shows up in x.
  EXPECT_GT(anim->deltaPosition().z, 0);
  anim->applyRootMotion = true;
  // Measured from here so that only the cycle with applyRootMotion set is counted.
  Vec3 before = go->transform().position();
  rt.StepFrames(60);  // one cycle: 1.6 m for a 1.6 m body
  Vec3 moved = go->transform().position() - before;
  EXPECT_NEAR(moved.x, 1.6f, 0.03f);
  EXPECT_NEAR(moved.z, 0, 1e-3);
}

TEST_F(AnimatorTest, RootMotionReadLaterIsTheLastTicks) {
  anim->SetFloat("InputVertical", 1);
  rt.StepFrames(30);
  // Copied, because the following step replaces the animator's value.
  const Vec3 walked = anim->deltaPosition();
  ASSERT_GT(walked.z, 0);
  rt.Step();
  anim->SetFloat("InputVertical", 0);  // after the tick: the tick's motion stands
  // Changing the parameter must not recompute the motion of a tick already done. The margin of 5%
  // allows for the small difference between two walking frames.
  EXPECT_NEAR(anim->deltaPosition().z, walked.z, walked.z * 0.05f);
  rt.Step();
  EXPECT_LT(anim->deltaPosition().z, walked.z * 0.5f) << "the next tick stands still";
}

TEST_F(AnimatorTest, HeadlessRunsStatesAndEventsButLeavesBones) {
  // Turns off pose sampling for the whole runtime; the two rotations read next are the baseline
  // for showing that no bone was written.
  SetAnimEvaluatePoses(rt, false);
  HumanRig* rig = go->GetComponent<HumanRig>();
  Quat rest = rig->GetBone(HumanBone::LeftUpperLeg)->localRotation();
  Quat headRest = rig->GetBone(HumanBone::Head)->localRotation();
  // The game still hears the IK pass and sets its goals; the bones are not solved.
  int ikPasses = 0;
  // The listener captures a local by reference, so no step may run after this test body returns.
  anim->AddIKPassListener([&](Animator& a) {
    ++ikPasses;
    a.SetLookAtWeight(1);
    a.SetLookAtPosition(go->transform().position() + Vec3(2, 1.5f, 1));
  });
  rt.Step();
  anim->Play("Attack");
  // 70 frames are 1.17 s, past both attack events at 0.3 s and 0.6 s.
  rt.StepFrames(70);
  EXPECT_EQ(log->Count("AttackCheck"), 1);
  EXPECT_EQ(log->Count("AttackCheckEnd"), 1);
  EXPECT_FALSE(anim->poseValid());
  EXPECT_EQ(rig->GetBone(HumanBone::LeftUpperLeg)->localRotation(), rest);
  // 71 steps have run by now, one before Play and 70 after, and the listener is due in each of
  // them even without poses.
  EXPECT_GE(ikPasses, 70);
  EXPECT_EQ(rig->GetBone(HumanBone::Head)->localRotation(), headRest);
  // AlwaysAnimate poses regardless.
  anim->cullingMode = AnimatorCullingMode::AlwaysAnimate;
  rt.Step();
  EXPECT_TRUE(anim->poseValid());
}

TEST_F(AnimatorTest, PhysicsUpdateModeAdvancesWithTheFixedStep) {
  anim->updateMode = AnimatorUpdateMode::AnimatePhysics;
  anim->SetBool("IsSit", true);
  rt.Step();
  // Play drops the fade begun by the step above, so the time is counted from 0.
  anim->Play("Sit");
  Time::SetFixedDeltaTime(0.02f);
  rt.StepFrames(60);  // 1 s of game time: 50 fixed steps of 0.02 s
  // 1 s of a 2 s clip is 0.5. A fixed step adds 0.02 / 2 = 0.01, so the margin is two fixed steps.
  EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 0.02f);
}

TEST_F(AnimatorTest, AnEventHandlerMayDestroyTheCharacter) {
  go->AddComponent<Killer>();
  // A second character attacks at the same time: the first one's end in the middle of event
  // delivery must not cost the second its own events.
  auto* other = rt.CreateObject("Other");
  auto* a2 = other->AddComponent<Animator>();
  a2->SetController(test::Graph(kGraph));
  auto* log2 = other->AddComponent<EventLog>();
  rt.Step();
  anim->Play("Attack");
  a2->Play("Attack");
  // The reference turns empty when the object goes, whereas go, anim and log dangle after the
  // steps below and are not used again.
  Ref<GameObject> ref(go);
  // AttackCheck is due at 0.3 s, frame 18, so 40 frames leave time for trouble after the
  // destruction to show.
  rt.StepFrames(40);
  EXPECT_FALSE(ref);
  EXPECT_EQ(log2->Count("AttackCheck"), 1);
  EXPECT_EQ(rt.GetSystem<AnimSystem>()->animatorCount(), 1u);
}

TEST(AnimSystem, GoesAwayWithItsRuntime) {
  // Repeated so that animators left over from an earlier runtime would raise the count above 1.
  for (int i = 0; i < 3; ++i) {
    Runtime rt;
    InstallAnim(rt);
    InstallAnim(rt);  // once only
    auto* a = rt.CreateObject("A")->AddComponent<Animator>();
    a->SetController(test::Graph(kGraph));
    rt.StepFrames(3);
    EXPECT_EQ(rt.GetSystem<AnimSystem>()->animatorCount(), 1u);
    a->SetEnabled(false);
    // Disabling takes the animator out of the system at once, without a step.
    EXPECT_EQ(rt.GetSystem<AnimSystem>()->animatorCount(), 0u);
  }
  // Animators made before the system still join it.
  Runtime rt;
  auto* a = rt.CreateObject("A")->AddComponent<Animator>();
  a->SetController(test::Graph(kGraph));
  InstallAnim(rt);
  EXPECT_EQ(rt.GetSystem<AnimSystem>()->animatorCount(), 1u);
}

TEST(AnimatorCopy, InstantiatedCharactersAnimateOnTheirOwn) {
  Runtime rt;
  InstallAnim(rt);
  GameObject* tpl = rt.CreateTemplate("Chara");
  BuildHumanRig(*tpl, BodyProportions::ForBodyType(2));
  auto* a = tpl->AddComponent<Animator>();
  a->SetController(test::Graph(kGraph));
  GameObject* c1 = rt.Instantiate(*tpl);
  GameObject* c2 = rt.Instantiate(*tpl);
  auto* a1 = c1->GetComponent<Animator>();
  auto* a2 = c2->GetComponent<Animator>();
  ASSERT_TRUE(a1 && a2);
  // The copy must use its own bones: were the rig still pointing into the template, the head's
  // root would not be c1.
  EXPECT_EQ(a1->rig()->GetBoneObject(HumanBone::Head)->transform().root(), &c1->transform());
  a1->SetBool("IsSit", true);
  // Twice the 15 frames of the fade into Sit. Only a1 was told to sit, so a2 moving as well would
  // mean shared parameters.
  rt.StepFrames(30);
  EXPECT_EQ(a1->GetCurrentAnimatorStateInfo().name, "Sit");
  EXPECT_EQ(a2->GetCurrentAnimatorStateInfo().name, "Locomotion");
  // Three animators exist, but the one on the template does not count.
  EXPECT_EQ(rt.GetSystem<AnimSystem>()->animatorCount(), 2u);
}

// Transitions are looked at again only when their parameters change, so a value set while the
// character was in another state, or a parameter past the 64th, must still be seen.
TEST(AnimatorTransitions, ParametersSetEarlierOrFarDownTheListAreSeen) {
  std::string params, clip = R"({"name": "idle", "length": 1, "loop": true})";
  // Builds parameters P0 to P69, with a comma before all but the first. P68 and P69 are the 69th
  // and 70th, past the 64th.
  for (int i = 0; i < 70; ++i) params += std::string(i ? ", " : "") + R"({"name": "P)" + std::to_string(i) + R"(", "type": "bool"})";
  std::string json = R"({"name": "wide", "parameters": [)" + params + R"(], "clips": [)" + clip + R"(],
    "states": [{"name": "A", "clip": "idle"}, {"name": "B", "clip": "idle"}, {"name": "C", "clip": "idle"},
               {"name": "D", "clip": "idle"}],
    "defaultState": "A",
    "transitions": [
      {"from": "A", "to": "B", "conditions": [{"param": "P69", "mode": "true"}], "duration": 0},
      {"from": "B", "to": "C", "conditions": [{"param": "P3", "mode": "true"}], "duration": 0.1},
      {"from": "C", "to": "D", "conditions": [{"param": "P3", "mode": "false"}, {"param": "P68", "mode": "true"}],
       "duration": 0}
    ]})";
  Runtime rt;
  InstallAnim(rt);
  auto* a = rt.CreateObject("Chara")->AddComponent<Animator>();
  a->SetController(test::Graph(json));
  auto state = [&] { return std::string(a->GetCurrentAnimatorStateInfo().name); };
  rt.StepFrames(3);
  a->SetBool("P3", true);  // nothing in A looks at it
  rt.StepFrames(3);
  EXPECT_EQ(state(), "A");
  a->SetBool("P69", true);
  // A to B has no fade and B to C takes 0.1 s, or 6 frames, so 20 are enough for both.
  rt.StepFrames(20);
  EXPECT_EQ(state(), "C") << "B saw P3, set before B was entered";
  a->SetBool("P68", true);  // not enough on its own
  rt.StepFrames(3);
  EXPECT_EQ(state(), "C");
  // P68 was set earlier and did nothing while P3 was true; this change completes the pair, so both
  // conditions must be looked at again.
  a->SetBool("P3", false);
  rt.StepFrames(2);
  EXPECT_EQ(state(), "D");
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// A crowd of posed characters changing states (cross-fades, blends, fades cut short) gives the
// same bones whether their poses are sampled on one thread or on four.
TEST(AnimatorPoses, SampledOnThreadsTheSameAsOnOne) {
  // Plays one fixed script with the given thread count and returns the sampled bone rotations. The
  // script depends only on the frame f and the index n, so two runs can differ only through the
  // threads.
  auto run = [](int threads) {
    jobs::SetThreads(threads);
    Runtime rt;
    InstallAnim(rt);
    std::vector<Animator*> anims;
    for (int n = 0; n < 96; ++n) {
      GameObject* c = rt.CreateObject("Chara");
      BuildHumanRig(*c, BodyProportions::ForBodyType(n % 5));
      Animator* a = c->AddComponent<Animator>();
      EXPECT_TRUE(a->LoadController("graphs/character.json"));
      anims.push_back(a);
    }
    const char* flags[] = {"IsSit", "IsDanceA", "IsTalkA", "IsEat", "IsPhone"};
    std::vector<Quat> bones;
    for (int f = 0; f < 240; ++f) {
      for (size_t n = 0; n < anims.size(); ++n) {
        Animator* a = anims[n];
        // Sweeps the blend between 0 and 1, with a phase that differs by character so that they do
        // not all share one pose.
        a->SetFloat("InputVertical", 0.5f + 0.5f * std::sin(0.05f * static_cast<float>(f + n)));
        // Every character now and then takes up something and drops it again, some within a
        // cross-fade (which then fades on from the pose it had).
        const int period = 30 + static_cast<int>(n % 7) * 9;
        if ((f + static_cast<int>(n)) % period == 0) a->SetBool(flags[n % 5], true);
        // The flag goes off 4, 16 or 28 frames after it came on, inside even the shortest period
        // of 30. Character 0 takes it up at frames 0, 30 and 60 and drops it at 4, 34 and 64.
        if ((f + static_cast<int>(n)) % period == 4 + static_cast<int>(n % 3) * 12) a->SetBool(flags[n % 5], false);
      }
      rt.Step();
      // Samples at frames 19, 39 and so on to 239, twelve times in all. Absent bones are skipped,
      // which both runs do alike because the bodies are the same.
      if (f % 20 == 19)
        for (Animator* a : anims)
          for (int b = 0; b < kHumanBoneCount; ++b)
            if (Transform* t = a->rig()->GetBone(static_cast<HumanBone>(b))) bones.push_back(t->localRotation());
    }
    jobs::SetThreads(0);
    return bones;
  };
  const uint64_t before = jobs::SpreadLoops();
  const std::vector<Quat> one = run(1), four = run(4);
  // The counter has to rise, or the poses were not spread over threads at all and the comparison
  // would prove nothing.
  EXPECT_GT(jobs::SpreadLoops(), before);
  // Checked first because the loop indexes both lists by the length of one.
  ASSERT_EQ(one.size(), four.size());
  ASSERT_FALSE(one.empty());
  size_t posed = 0;
  for (size_t i = 0; i < one.size(); ++i) {
    // The rotations must match exactly, with no tolerance; the index printed on failure tells
    // which sample differed.
    ASSERT_EQ(one[i], four[i]) << i;
    posed += one[i] != Quat(1, 0, 0, 0);
  }
  // Two crowds that stayed at rest would also match, so more than a quarter of the samples must
  // differ from the rotation compared above.
  EXPECT_GT(posed, one.size() / 4);  // the bones really moved
}

}  // namespace
}  // namespace bw
