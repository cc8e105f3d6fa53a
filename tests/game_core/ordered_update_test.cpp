// The ordered update dispatcher: order rules, repeated registrations, the node pool, the
// broadcasters, and registrations changed while a list runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "game/core/ordered_update.h"

namespace {

// One log shared by all receivers, so the order of its entries is the order of the calls.
std::vector<std::string> g_log;

// A receiver that is not a component, with a few operations.
struct Probe {
  Probe(std::string name = "") : id(std::move(name)) {}
  std::string id;
  // Runs after the entry is logged, so a receiver that removes itself here still shows in that
  // pass.
  std::function<void()> extra;
  void Tick() {
    g_log.push_back(id);
    if (extra) extra();
  }
  void Other() { g_log.push_back(id + ".other"); }
  // Builds a new callback on each call, so removal has to match on receiver and method, not on
  // identity. It holds this probe's address, so a registered probe must not move; the vectors of
  // probes below get their full size up front for that reason.
  UpdateCallback cb() { return UpdateCallback(this, &Probe::Tick); }
};

// The dispatcher's lists are static and outlast a test, so they are reset on both sides. Probes
// are locals of the test body and are gone by TearDown, so their registrations must be cleared
// there before any list runs again.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    g_log.clear();
  }
  void TearDown() override { OrderedUpdate::ResetForTests(); }
  // Runs one update pass by hand, without a runtime: first the list of negative orders, then the
  // rest. It returns a copy of the log.
  static std::vector<std::string> RunUpdate() {
    g_log.clear();
    OrderedUpdate::OnPreUpdateCall();
    OrderedUpdate::OnPostUpdateCall();
    return g_log;
  }
};

using Log = std::vector<std::string>;

TEST_F(Dispatcher, LatestRegistrationRunsFirstAndGroupsRunInOrder) {
  Probe a{"A"}, b{"B"}, c{"C"}, d{"D"}, e{"E"};
  OrderedUpdate::OnUpdate += a.cb();
  OrderedUpdate::OnUpdate += b.cb();
  EXPECT_EQ(RunUpdate(), (Log{"B", "A"}));
  OrderedUpdate::AddUpdateReceiver(c.cb(), 5);
  OrderedUpdate::AddUpdateReceiver(d.cb(), -3);
  OrderedUpdate::OnPreUpdate += e.cb();  // order -2000
  // The pre list gives E (-2000) and D (-3). Then come the OnUpdate group with the latest first, B
  // before A, and last C with order 5.
  EXPECT_EQ(RunUpdate(), (Log{"E", "D", "B", "A", "C"}));
  // The flag chooses the list: true is the pre list with orders -2000 and -3, false the post list
  // with the OnUpdate group and order 5.
  EXPECT_EQ(OrderedUpdate::GroupCount(UpdatePhase::Update, true), 2);
  EXPECT_EQ(OrderedUpdate::GroupCount(UpdatePhase::Update, false), 2);
  // Only the post list runs from the post entry point.
  g_log.clear();
  OrderedUpdate::OnPostUpdateCall();
  EXPECT_EQ(g_log, (Log{"B", "A", "C"}));
}

TEST_F(Dispatcher, InsertsGroupsBetweenAndAtTheEnds) {
  Probe p[6] = {{"10"}, {"30"}, {"20"}, {"5"}, {"40"}, {"20b"}};
  int orders[6] = {10, 30, 20, 5, 40, 20};
  // 30 goes at the end, 20 between two groups, 5 at the front and 40 at the end again. The second
  // 20 makes no new group but joins the one there, and as the later registration it runs first.
  for (int i = 0; i < 6; ++i) OrderedUpdate::AddUpdateReceiver(p[i].cb(), orders[i]);
  EXPECT_EQ(RunUpdate(), (Log{"5", "10", "20b", "20", "30", "40"}));
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 20), 2);
}

TEST_F(Dispatcher, SameCallbackTwiceRunsTwiceAndIsRemovedOneAtATime) {
  Probe a{"A"};
  OrderedUpdate::OnUpdate += a.cb();
  OrderedUpdate::OnUpdate += a.cb();
  // The same receiver with another method counts as a different callback, so removing a.cb() does
  // not touch it.
  OrderedUpdate::OnUpdate += UpdateCallback(&a, &Probe::Other);
  EXPECT_EQ(RunUpdate(), (Log{"A.other", "A", "A"}));
  OrderedUpdate::OnUpdate -= a.cb();
  EXPECT_EQ(RunUpdate(), (Log{"A.other", "A"}));
  Probe stranger{"S"};
  OrderedUpdate::OnUpdate -= stranger.cb();                 // not registered: nothing changes
  OrderedUpdate::RemoveUpdateReceiver(a.cb(), 7);           // wrong order: nothing changes
  OrderedUpdate::RemoveLateUpdateReceiver(a.cb());          // wrong phase: nothing changes
  EXPECT_EQ(RunUpdate(), (Log{"A.other", "A"}));
}

TEST_F(Dispatcher, PhasesAreSeparate) {
  Probe u{"U"}, f{"F"}, l{"L"};
  OrderedUpdate::OnUpdate += u.cb();
  OrderedUpdate::OnFixedUpdate += f.cb();
  OrderedUpdate::OnLateUpdate += l.cb();
  OrderedUpdate::OnPostFixedUpdateCall();
  OrderedUpdate::OnPostLateUpdateCall();
  OrderedUpdate::OnPostUpdateCall();
  // The log follows the order of the three calls above, not that of the registrations.
  EXPECT_EQ(g_log, (Log{"F", "L", "U"}));
}

TEST_F(Dispatcher, PoolKeepsAtMostEightNodes) {
  std::vector<Probe> probes(12);
  // Twelve different orders make twelve groups, each with a node of its own.
  for (int i = 0; i < 12; ++i) OrderedUpdate::AddUpdateReceiver(probes[i].cb(), i + 1);
  EXPECT_EQ(OrderedUpdate::updateNodesPoolCount(), 0);
  for (int i = 0; i < 12; ++i) OrderedUpdate::RemoveUpdateReceiver(probes[i].cb(), i + 1);
  // Twelve nodes are given back, but the pool keeps eight and lets the other four go.
  EXPECT_EQ(OrderedUpdate::updateNodesPoolCount(), 8);
  EXPECT_EQ(OrderedUpdate::GroupCount(UpdatePhase::Update, false), 0);
  // Reused nodes come back empty but for their new receiver.
  OrderedUpdate::AddUpdateReceiver(probes[0].cb(), 3);
  // The new group takes its node from the pool: 8 - 1 = 7. The count below shows that no earlier
  // receiver is left in it.
  EXPECT_EQ(OrderedUpdate::updateNodesPoolCount(), 7);
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 3), 1);
}

// --- changes while a list runs ------------------------------------------------

TEST_F(Dispatcher, ReceiverRemovingItselfRunsOnceAndOthersStillRun) {
  Probe a{"A"}, b{"B"}, c{"C"};
  OrderedUpdate::OnUpdate += a.cb();
  OrderedUpdate::OnUpdate += b.cb();
  OrderedUpdate::OnUpdate += c.cb();
  // Set after registering, which works because the callback points at the probe and does not copy
  // it.
  b.extra = [&] { OrderedUpdate::OnUpdate -= b.cb(); };
  EXPECT_EQ(RunUpdate(), (Log{"C", "B", "A"}));
  EXPECT_EQ(RunUpdate(), (Log{"C", "A"}));
}

TEST_F(Dispatcher, ReceiverRemovingOneThatHasNotRunYetSkipsItOnly) {
  Probe a{"A"}, b{"B"}, c{"C"}, d{"D"};
  for (Probe* p : {&a, &b, &c, &d}) OrderedUpdate::OnUpdate += p->cb();
  // Runs D, C, B, A. C removes A (not run yet) and itself: no one runs twice, B still runs.
  c.extra = [&] {
    OrderedUpdate::OnUpdate -= a.cb();
    OrderedUpdate::OnUpdate -= c.cb();
  };
  // A was removed before its turn and is skipped. C is logged because it removed itself during its
  // own call, and B keeps its turn although the entries around it are gone.
  EXPECT_EQ(RunUpdate(), (Log{"D", "C", "B"}));
  EXPECT_EQ(RunUpdate(), (Log{"D", "B"}));
}

TEST_F(Dispatcher, ReceiverRemovingOneThatAlreadyRanDoesNotRepeatAnyone) {
  Probe a{"A"}, b{"B"}, c{"C"};
  for (Probe* p : {&a, &b, &c}) OrderedUpdate::OnUpdate += p->cb();
  // Runs C, B, A. A removes C and B, both already run this pass.
  a.extra = [&] {
    OrderedUpdate::OnUpdate -= c.cb();
    OrderedUpdate::OnUpdate -= b.cb();
  };
  // The entries removed are those the pass has already gone through, so their removal must not
  // shift it into calling anyone again.
  EXPECT_EQ(RunUpdate(), (Log{"C", "B", "A"}));
  EXPECT_EQ(RunUpdate(), (Log{"A"}));
}

TEST_F(Dispatcher, RemovingEveryoneMidRunEmptiesTheGroupsSafely) {
  Probe p[4] = {{"0"}, {"1"}, {"2"}, {"3"}};
  for (auto& x : p) OrderedUpdate::OnUpdate += x.cb();
  Probe later{"later"};
  OrderedUpdate::AddUpdateReceiver(later.cb(), 10);
  // Probe 3 registered last and so runs first. It removes itself and the three still waiting,
  // which leaves the running group empty in the middle of its pass.
  p[3].extra = [&] {
    for (auto& x : p) OrderedUpdate::OnUpdate -= x.cb();
  };
  EXPECT_EQ(RunUpdate(), (Log{"3", "later"})) << "the next group still runs";
  // The emptied group is gone after the pass, and only the one with order 10 is left.
  EXPECT_EQ(OrderedUpdate::GroupCount(UpdatePhase::Update, false), 1);
  EXPECT_EQ(RunUpdate(), (Log{"later"}));
}

TEST_F(Dispatcher, RegistrationsAddedDuringARunStartWithTheNextPass) {
  Probe a{"A"}, n{"N"}, g{"G"};
  OrderedUpdate::OnUpdate += a.cb();
  // Keeps the second pass from registering the same callbacks again.
  bool once = false;
  a.extra = [&] {
    if (once) return;
    once = true;
    OrderedUpdate::OnUpdate += n.cb();            // same group: next pass
    OrderedUpdate::AddUpdateReceiver(g.cb(), -5);  // the pre list already ran
  };
  EXPECT_EQ(RunUpdate(), (Log{"A"}));
  // G comes first because its negative order puts it in the pre list. N is the newest in its group
  // and so runs before A.
  EXPECT_EQ(RunUpdate(), (Log{"G", "N", "A"}));
}

TEST_F(Dispatcher, ManyRegistrationsGrowingTheListDuringACallAreSafe) {
  Probe a{"A"};
  std::vector<Probe> added(100);
  OrderedUpdate::OnUpdate += a.cb();
  bool once = false;
  a.extra = [&] {
    if (once) return;
    once = true;
    for (auto& p : added) OrderedUpdate::OnUpdate += p.cb();  // reallocates the list
  };
  EXPECT_EQ(RunUpdate().size(), 1u);
  // The 100 added ones and A itself; without the flag A would add another 100 in this pass.
  EXPECT_EQ(RunUpdate().size(), 101u);
}

// --- with the engine ------------------------------------------------------------

class Ticker : public bw::Component {
  BW_COMPONENT(Ticker)
  std::string id;
  // Registration follows the enabled state, so SetActive on the object is enough to add or remove
  // the callback.
  void OnEnable() override { OrderedUpdate::OnUpdate += UpdateCallback(this, &Ticker::Tick); }
  void OnDisable() override { OrderedUpdate::OnUpdate -= UpdateCallback(this, &Ticker::Tick); }
  void Tick() { g_log.push_back(id); }
};

// Registers and does not unregister, so destroying it leaves an entry behind for the dispatcher to
// deal with.
class Leaky : public bw::Component {
  BW_COMPONENT(Leaky)
  void OnEnable() override { OrderedUpdate::OnLateUpdate += UpdateCallback(this, &Leaky::Tick); }
  void Tick() { g_log.push_back("leaky"); }
};

TEST_F(Dispatcher, BroadcastersRunTheListsEachFrameAndIdleWhenEmpty) {
  bw::Runtime rt;
  auto* go1 = rt.CreateObject("one");
  auto* t1 = go1->AddComponent<Ticker>();
  // The component is already registered here. That does no harm, because id is read only when Tick
  // runs.
  t1->id = "one";
  auto* go2 = rt.CreateObject("two");
  go2->AddComponent<Ticker>()->id = "two";
  // The registrations made by the two components created this object; the test itself does not. It
  // is persistent and carries the calls from the engine's frame to the lists.
  bw::GameObject* holder = rt.Find("OrderedUpdate");
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->persistent());
  EXPECT_TRUE(OrderedUpdate::Armed(UpdatePhase::Update, false));
  EXPECT_FALSE(OrderedUpdate::Armed(UpdatePhase::LateUpdate, false));
  rt.Step();
  EXPECT_EQ(g_log, (Log{"two", "one"}));
  // Disabling removes the callbacks at once, so the list is already empty and the broadcaster idle
  // before the next frame.
  go1->SetActive(false);
  go2->SetActive(false);
  EXPECT_FALSE(OrderedUpdate::Armed(UpdatePhase::Update, false)) << "empty list: idle broadcaster";
  g_log.clear();
  rt.Step();
  EXPECT_TRUE(g_log.empty());
  go1->SetActive(true);
  EXPECT_TRUE(OrderedUpdate::Armed(UpdatePhase::Update, false)) << "re-armed";
  rt.Step();
  EXPECT_EQ(g_log, (Log{"one"}));
}

TEST_F(Dispatcher, DestroyedReceiverThatNeverUnregisteredIsDroppedNotCalled) {
  bw::Runtime rt;
  auto* go = rt.CreateObject("leaky");
  go->AddComponent<Leaky>();
  rt.Step();
  EXPECT_EQ(g_log, (Log{"leaky"}));
  rt.DestroyImmediate(go);
  g_log.clear();
  rt.Step();
  rt.Step();
  EXPECT_TRUE(g_log.empty());
  // Besides not being called, the dead entry is cleared out: its group is gone and the late
  // broadcaster is idle again.
  EXPECT_EQ(OrderedUpdate::GroupCount(UpdatePhase::LateUpdate, false), 0);
  EXPECT_FALSE(OrderedUpdate::Armed(UpdatePhase::LateUpdate, false));
}

TEST_F(Dispatcher, ANewRuntimeGetsNewBroadcasters) {
  Probe a{"A"};
  {
    bw::Runtime rt;
    OrderedUpdate::OnUpdate += a.cb();
    rt.Step();
    EXPECT_EQ(g_log, (Log{"A"}));
  }
  bw::Runtime rt2;
  Probe b{"B"};
  OrderedUpdate::OnUpdate += b.cb();  // first use with this runtime makes the object again
  g_log.clear();
  rt2.Step();
  // A was registered under the first runtime and still runs under the second, because the lists do
  // not belong to a runtime. B is newer and goes first.
  EXPECT_EQ(g_log, (Log{"B", "A"}));
}

}  // namespace
