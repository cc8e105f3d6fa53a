// The component lifecycle and frame order the whole game relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/time.h"

using namespace bw;

namespace {
// Every Probe writes here as "id:Event", so one list shows the order of calls across objects and
// components. It is global and outlives each test, which is why the fixture clears it in SetUp.
std::vector<std::string> g_log;

class Probe : public Component {
  // The id is read when each event is logged. On an active object, Awake and OnEnable run inside
  // AddComponent, so they are logged as "p" even when the caller sets another id on the returned
  // pointer.
  BW_COMPONENT(Probe)
  std::string id = "p";
  void Awake() override { g_log.push_back(id + ":Awake"); }
  void OnEnable() override { g_log.push_back(id + ":OnEnable"); }
  void Start() override { g_log.push_back(id + ":Start"); }
  void FixedUpdate() override { g_log.push_back(id + ":FixedUpdate"); }
  void Update() override { g_log.push_back(id + ":Update"); }
  void LateUpdate() override { g_log.push_back(id + ":LateUpdate"); }
  void OnDisable() override { g_log.push_back(id + ":OnDisable"); }
  void OnDestroy() override { g_log.push_back(id + ":OnDestroy"); }
};

// Only Update: must not be put in the other phase lists.
class UpdateOnly : public Component {
  BW_COMPONENT(UpdateOnly)
  int updates = 0;
  void Update() override { ++updates; }
};

struct Spawner : Component {
  BW_COMPONENT(Spawner)
  bool done = false;
  void Update() override {
    if (done) return;
    // Set before the Probe is added, so later Updates return at once and exactly one Probe is
    // made.
    done = true;
    gameObject()->AddComponent<Probe>()->id = "late";
  }
};
struct Killer : Component {
  BW_COMPONENT(Killer)
  Ref<GameObject> victim;
  void Update() override {
    // The Ref turns false once its object is destroyed, so the call is made once although Update
    // runs each frame.
    if (victim) Runtime::Current()->DestroyImmediate(victim.get());
  }
};
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  // GoogleTest builds a new fixture for each test. The frame count of exactly 60 checked below
  // relies on the clock starting at zero with a new Runtime.
  Runtime rt;
};

// Compares whole entries, so "p:Update" does not count "p:LateUpdate".
int Count(const std::string& s) { return static_cast<int>(std::count(g_log.begin(), g_log.end(), s)); }
}  // namespace

TEST_F(Lifecycle, AwakeAndEnableAtOnceStartDeferredToFirstFrame) {
  auto* go = rt.CreateObject("a");
  go->AddComponent<Probe>();
  EXPECT_EQ(g_log, (std::vector<std::string>{"p:Awake", "p:OnEnable"}));
  g_log.clear();
  rt.Step();
  // Frame 1 has no fixed step yet (1/60 s < 0.02 s): Start, Update, LateUpdate.
  EXPECT_EQ(g_log, (std::vector<std::string>{"p:Start", "p:Update", "p:LateUpdate"}));
}

TEST_F(Lifecycle, FixedStepsFollowTheirOwnClock) {
  auto* go = rt.CreateObject("a");
  go->AddComponent<Probe>();
  rt.StepFrames(60);  // one second: 50 steps of 0.02 s, 60 frames
  EXPECT_EQ(Count("p:FixedUpdate"), 50);
  EXPECT_EQ(Count("p:Update"), 60);
  EXPECT_EQ(Time::frameCount(), 60u);
  EXPECT_NEAR(Time::time(), 1.0f, 1e-5f);
}

TEST_F(Lifecycle, DisabledComponentAwakesButDoesNotStartUntilEnabled) {
  auto* go = rt.CreateObject("a", nullptr, false);
  auto* p = go->AddComponent<Probe>();
  // Disabled while the object is still inactive, before Awake, so that activation finds the
  // component already off.
  p->SetEnabled(false);
  EXPECT_TRUE(g_log.empty());  // inactive object: nothing yet
  go->SetActive(true);
  // Awake follows the object's activation and ignores the component's own switch; OnEnable needs
  // both to be on.
  EXPECT_EQ(g_log, (std::vector<std::string>{"p:Awake"}));
  rt.Step();
  EXPECT_EQ(Count("p:Start"), 0);
  p->SetEnabled(true);
  // The Start held back so far and the first Update both fall in this one frame.
  rt.Step();
  EXPECT_EQ(Count("p:Start"), 1);
  EXPECT_EQ(Count("p:Update"), 1);
}

TEST_F(Lifecycle, DeactivationDisablesChildrenAndReactivationDoesNotRestart) {
  auto* parent = rt.CreateObject("parent");
  auto* child = rt.CreateObject("child", &parent->transform());
  child->AddComponent<Probe>()->id = "c";
  rt.Step();
  // Drops the first Start from the log, so the count of zero further down means that enabling
  // again did not repeat it.
  g_log.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(g_log, (std::vector<std::string>{"c:OnDisable"}));
  rt.Step();
  EXPECT_EQ(Count("c:Update"), 0);
  parent->SetActive(true);
  rt.Step();
  EXPECT_EQ(Count("c:OnEnable"), 1);
  EXPECT_EQ(Count("c:Start"), 0);
  EXPECT_EQ(Count("c:Update"), 1);
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
  auto* go = rt.CreateObject("a");
  auto* p = go->AddComponent<Probe>();
  Ref<GameObject> ref(go);
  Ref<Probe> pref(p);
  rt.Step();
  g_log.clear();
  rt.Destroy(go);
  EXPECT_TRUE(ref);  // still there this frame
  EXPECT_TRUE(go->destroyPending());
  // From here on, only the Refs may be asked about the object; go and p point to things that are
  // gone.
  rt.Step();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref.destroyed());
  EXPECT_FALSE(pref);
  EXPECT_EQ(Count("p:OnDisable"), 1);
  EXPECT_EQ(Count("p:OnDestroy"), 1);
  EXPECT_EQ(rt.Find("a"), nullptr);
}

TEST_F(Lifecycle, DestroyAfterDelayUsesGameTime) {
  auto* go = rt.CreateObject("a");
  Ref<GameObject> ref(go);
  rt.Destroy(go, 0.5f);
  // 29 frames are about 0.483 s and 31 are about 0.517 s. Frame 30 falls on the limit itself,
  // where rounding could decide, so it is not checked.
  rt.StepFrames(29);
  EXPECT_TRUE(ref);
  rt.StepFrames(2);
  EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, HandlesTellDestroyedFromInactive) {
  auto* go = rt.CreateObject("a");
  Ref<GameObject> ref(go);
  // Never assigned, so it is empty but not destroyed: a handle tells "had a target that is gone"
  // from "never had one", though both test false.
  Ref<GameObject> never;
  go->SetActive(false);
  EXPECT_TRUE(ref);
  EXPECT_FALSE(ref->activeInHierarchy());
  EXPECT_FALSE(ref.destroyed());
  rt.DestroyImmediate(go);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref.destroyed());
  EXPECT_FALSE(never.destroyed());
  EXPECT_TRUE(never.empty());
}

TEST_F(Lifecycle, DestroyingAParentDestroysChildrenAndNotifiesEach) {
  auto* parent = rt.CreateObject("parent");
  parent->AddComponent<Probe>()->id = "p";
  auto* child = rt.CreateObject("child", &parent->transform());
  child->AddComponent<Probe>()->id = "c";
  Ref<GameObject> c(child);
  rt.Destroy(parent);
  rt.Step();
  EXPECT_FALSE(c);
  EXPECT_EQ(Count("c:OnDestroy"), 1);
  EXPECT_EQ(Count("p:OnDestroy"), 1);
  EXPECT_EQ(rt.objectCount(), 0u);
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  rt.CreateObject("a")->AddComponent<Spawner>();
  rt.Step();
  EXPECT_EQ(Count("p:Awake"), 1);  // the id is set after AddComponent returns
  EXPECT_EQ(Count("late:Start"), 0);
  EXPECT_EQ(Count("late:Update"), 0);
  // The Probe was added in the middle of frame 1's Update, so its Start and first Update come
  // together in frame 2.
  rt.Step();
  EXPECT_EQ(Count("late:Start"), 1);
  EXPECT_EQ(Count("late:Update"), 1);
}

TEST_F(Lifecycle, DestroyImmediateOfAnotherComponentDuringUpdateIsSafe) {
  auto* a = rt.CreateObject("a");
  auto* k = a->AddComponent<Killer>();
  auto* b = rt.CreateObject("b");
  auto* u = b->AddComponent<UpdateOnly>();
  k->victim = b;
  (void)u;
  // Frame 1 removes b in the middle of the Update pass that also serves its UpdateOnly; the two
  // further frames would show an entry left behind. u must not be read after this.
  rt.StepFrames(3);
  EXPECT_EQ(rt.Find("b"), nullptr);
}

TEST_F(Lifecycle, PhaseListsOnlyHoldOverriddenPhases) {
  auto* go = rt.CreateObject("a");
  auto* u = go->AddComponent<UpdateOnly>();
  // Compared for equality and before any frame has run, so one extra phase would fail the test.
  EXPECT_EQ(u->phases(), Component::kUpdate);
  rt.StepFrames(5);
  EXPECT_EQ(u->updates, 5);
}

TEST_F(Lifecycle, SceneChangeKeepsPersistentObjects) {
  rt.RegisterScene("One", [](Runtime& r) { r.CreateObject("fromOne")->AddComponent<Probe>()->id = "one"; });
  rt.RegisterScene("Two", [](Runtime& r) { r.CreateObject("fromTwo"); });
  // Runs the registered function at once, without a Step, so fromOne exists when this returns.
  ASSERT_TRUE(rt.LoadSceneNow("One"));
  auto* keep = rt.CreateObject("keep");
  rt.DontDestroyOnLoad(keep);
  rt.Step();
  rt.LoadScene("Two");
  EXPECT_NE(rt.Find("fromOne"), nullptr);  // deferred to the end of the frame
  // The scenes change within this step, so fromOne gets its OnDisable and OnDestroy here, while
  // keep passes into Two.
  rt.Step();
  EXPECT_EQ(rt.Find("fromOne"), nullptr);
  EXPECT_NE(rt.Find("fromTwo"), nullptr);
  EXPECT_NE(rt.Find("keep"), nullptr);
  EXPECT_EQ(Count("one:OnDisable"), 1);
  EXPECT_EQ(Count("one:OnDestroy"), 1);
  EXPECT_EQ(rt.activeScene(), "Two");
  // A name that was never registered makes the load return false.
  EXPECT_FALSE(rt.LoadSceneNow("Nowhere"));
}

TEST_F(Lifecycle, SceneLoadedListenersRunBeforeAnyStart) {
  rt.RegisterScene("One", [](Runtime& r) { r.CreateObject("x")->AddComponent<Probe>(); });
  rt.AddSceneLoadedListener([](std::string_view) { g_log.push_back("loaded"); });
  rt.LoadSceneNow("One");
  rt.Step();
  // The first three entries come from LoadSceneNow itself: the scene's function adds the Probe,
  // then the listener is called. The rest is the first frame, too short for a fixed step.
  EXPECT_EQ(g_log, (std::vector<std::string>{"p:Awake", "p:OnEnable", "loaded", "p:Start", "p:Update",
                                             "p:LateUpdate"}));
}
