// Scene objects: hierarchy, transforms, tags, layers, lookups, templates and messages.
#include <gtest/gtest.h>

#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"

using namespace bw;

namespace {
// Compares each component with an absolute tolerance, so small rounding from quaternion maths does
// not fail a test. A failure is reported at these lines rather than at the caller's.
void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Stands in for a game component in the tests below: value and target show what a copy takes over,
// received logs the messages in the order they came.
class Holder : public Component {
  BW_COMPONENT(Holder)
  int value = 0;
  Ref<GameObject> target;
  std::vector<std::string> received;
  // Names value and target for copying and leaves received out. The instantiate test relies on
  // both: the number is carried over, and the reference is redirected when it points inside the
  // copied tree.
  void Reflect(Reflector& r) override {
    r.Field("value", value);
    r.Field("target", target);
  }
  // Returning true marks the message as handled. Any other name returns false, which is how
  // SendMessage("NobodyListens") comes back false. An entry is the object's name, a colon and the
  // argument as text, such as "b:1" or "a:2.5".
  bool OnMessage(std::string_view op, const MessageArg& arg) override {
    if (op == "Ping") {
      received.push_back(name() + ":" + arg.AsString());
      return true;
    }
    return false;
  }
};
}  // namespace

TEST(Transform, WorldPoseThroughParents) {
  Runtime rt;
  auto* a = rt.CreateObject("a");
  auto* b = rt.CreateObject("b", &a->transform());
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetEulerAngles({0, 90, 0});
  // The yaw on a turns this offset from (0, 0, 2) into (2, 0, 0), and a's position adds 10, which
  // gives x = 12 below.
  b->transform().SetLocalPosition({0, 0, 2});
  // +90 yaw turns local +Z into world +X.
  ExpectVec(b->transform().position(), {12, 0, 0});
  ExpectVec(b->transform().forward(), {1, 0, 0});
  // The parent's scale stretches the child's offset but not the parent's own position: 10 + 2 * 2
  // = 14.
  a->transform().SetLocalScale({2, 2, 2});
  ExpectVec(b->transform().position(), {14, 0, 0});
  // The point is b's own world position, so undoing translation, rotation and scale must end at
  // b's local origin.
  ExpectVec(b->transform().InverseTransformPoint({14, 0, 0}), {0, 0, 0});
}

// A change anywhere above a transform shows in its version and its world pose, whichever was
// read in between, and also after moving it under a parent that has not changed for long.
TEST(Transform, ChangesAboveShowInVersionAndWorldPose) {
  Runtime rt;
  auto* root = rt.CreateObject("root");
  auto* mid = rt.CreateObject("mid", &root->transform());
  auto* leaf = rt.CreateObject("leaf", &mid->transform());
  auto* other = rt.CreateObject("other");
  other->transform().SetPosition({0, 5, 0});
  leaf->transform().SetLocalPosition({0, 0, 1});
  ExpectVec(leaf->transform().position(), {0, 0, 1});
  // The version is only compared for being equal or different, so the tests do not depend on how
  // far a change moves it.
  uint32_t v = leaf->transform().version();
  EXPECT_EQ(leaf->transform().version(), v) << "reading changes nothing";
  root->transform().SetPosition({3, 0, 0});  // two levels up; mid was never read since
  EXPECT_NE(leaf->transform().version(), v);
  ExpectVec(leaf->transform().position(), {3, 0, 1});
  v = leaf->transform().version();
  // Leaf sits at local (0, 0, 1). The 90 degree yaw on mid turns that into (1, 0, 0), and root
  // adds 3, so leaf ends at x = 4 and z = 0.
  mid->transform().SetLocalRotation(QuatFromEuler({0, 90, 0}));
  EXPECT_NE(leaf->transform().version(), v);
  ExpectVec(leaf->transform().position(), {4, 0, 0});
  v = leaf->transform().version();
  uint32_t rootV = root->transform().version();
  // Passing false keeps the local pose, so leaf lands at other's (0, 5, 0) plus its own (0, 0, 1).
  // The version must change although other has not been touched since its own setup.
  leaf->transform().SetParent(&other->transform(), false);  // under an old, unchanged parent
  EXPECT_NE(leaf->transform().version(), v);
  EXPECT_EQ(root->transform().version(), rootV) << "a child's change does not reach its old parents";
  ExpectVec(leaf->transform().position(), {0, 5, 1});
}

TEST(Transform, ReparentKeepsWorldPoseOrLocalPose) {
  Runtime rt;
  auto* p = rt.CreateObject("p");
  p->transform().SetPosition({5, 0, 0});
  p->transform().SetEulerAngles({0, 45, 0});
  auto* c = rt.CreateObject("c");
  c->transform().SetPosition({1, 2, 3});
  // Passing true keeps the world pose: the local pose is worked out again against p's offset and
  // 45 degree turn, so c does not move in the world.
  c->transform().SetParent(&p->transform(), true);
  ExpectVec(c->transform().position(), {1, 2, 3});
  // Without the second argument the world pose is kept as well, here while c goes back to being a
  // root.
  c->transform().SetParent(nullptr);
  ExpectVec(c->transform().position(), {1, 2, 3});
  c->transform().SetLocalPosition({0, 0, 1});
  // Passing false keeps the local numbers and lets the world pose change with the new parent.
  c->transform().SetParent(&p->transform(), false);
  ExpectVec(c->transform().localPosition(), {0, 0, 1});
  // A parent cannot become its own child's child.
  p->transform().SetParent(&c->transform());
  // At this point c is p's child, so the call is refused and p stays a root.
  EXPECT_EQ(p->transform().parent(), nullptr);
}

// Compares rotations and not angles, because different sets of Euler angles can describe the same
// rotation.
TEST(Transform, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 90.5f, 0}, {45, 180, 270}, {80, 10, 5}};
  for (const Vec3& e : cases) {
    Quat q = QuatFromEuler(e);
    Quat back = QuatFromEuler(EulerFromQuat(q));
    // For unit quaternions a dot product of 1 means the same rotation. The absolute value is
    // needed because q and -q also stand for one rotation and would give -1.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
  }
}

TEST(Transform, LookAtFacesTheTarget) {
  Runtime rt;
  auto* a = rt.CreateObject("a");
  a->transform().SetPosition({1, 0, 1});
  // The direction is target minus position: (1, 0, 11) - (1, 0, 1) = (0, 0, 10), which normalizes
  // to +Z. The second target gives (-10, 0, 0), so -X.
  a->transform().LookAt(Vec3(1, 0, 11));
  ExpectVec(a->transform().forward(), {0, 0, 1});
  a->transform().LookAt(Vec3(-9, 0, 1));
  ExpectVec(a->transform().forward(), {-1, 0, 0});
}

TEST(Objects, FindByNamePathAndTagInCreationOrder) {
  Runtime rt;
  // A tag has to be known before SetTag accepts it; the unknown one at the end of this test leaves
  // the old tag in place.
  Tags::Add("NPC");
  auto* root = rt.CreateObject("Root");
  auto* child = rt.CreateObject("Child", &root->transform());
  rt.CreateObject("Leaf", &child->transform());
  auto* n1 = rt.CreateObject("n1");
  auto* n2 = rt.CreateObject("n2");
  auto* n3 = rt.CreateObject("n3");
  // The tags are set in the order n3, n1, n2, so the expected n1, n2, n3 can come only from
  // creation order and not from tagging order.
  n3->SetTag("NPC");
  n1->SetTag("NPC");
  n2->SetTag("NPC");
  EXPECT_EQ(rt.Find("Root/Child/Leaf")->name(), "Leaf");
  // A leading slash starts the path at the roots, and Child is not a root. The bare name in the
  // next lookup finds Leaf two levels down.
  EXPECT_EQ(rt.Find("/Child"), nullptr);
  EXPECT_EQ(rt.Find("Leaf")->name(), "Leaf");
  auto tagged = rt.FindGameObjectsWithTag("NPC");
  ASSERT_EQ(tagged.size(), 3u);
  EXPECT_EQ(tagged[0], n1);
  EXPECT_EQ(tagged[1], n2);
  EXPECT_EQ(tagged[2], n3);
  n2->SetActive(false);
  EXPECT_EQ(rt.FindGameObjectsWithTag("NPC").size(), 2u);
  EXPECT_EQ(rt.Find("n2"), nullptr);  // inactive objects are not found by name
  n1->SetTag("NoSuchTag");            // unknown: logged, unchanged
  EXPECT_EQ(n1->tag(), "NPC");
}

// Destroying most of a tag's objects, in an order of its own, and retagging some of the rest:
// what is left is found in creation order, with nothing destroyed among it.
TEST(Objects, TagLookupsAfterManyDestroysAndRetagsKeepCreationOrder) {
  Runtime rt;
  Tags::Add("NPC");
  std::vector<GameObject*> made;
  for (int i = 0; i < 200; ++i) {
    made.push_back(rt.CreateObject("o" + std::to_string(i)));
    made.back()->SetTag("NPC");
  }
  std::vector<GameObject*> kept;
  // Walks from the newest object to the oldest, against creation order. For example 199 is
  // retagged (199 % 7 = 3), 198 is destroyed at once, 197 is queued for the end of the frame, and
  // 195 is left alone because it divides by 5.
  for (int i = 199; i >= 0; --i)
    if (i % 7 == 3) {
      made[i]->SetTag("Untagged");  // leaves and comes back in its place
      made[i]->SetTag("NPC");
    } else if (i % 5 != 0) {
      if (i % 3 == 0)
        rt.DestroyImmediate(made[i]);  // some freed at once, some at the end of the frame
      else
        rt.Destroy(made[i]);
    }
  // The queued destroys are carried out in this frame; before it those objects still exist.
  rt.Step();
  // Applies the same rule in ascending order, which is creation order, to build the expected list.
  // That leaves 63 of the 200 objects, starting with made[0].
  for (int i = 0; i < 200; ++i)
    if (i % 7 == 3 || i % 5 == 0) kept.push_back(made[i]);
  EXPECT_EQ(rt.FindGameObjectsWithTag("NPC"), kept);
  EXPECT_EQ(rt.FindWithTag("NPC"), kept.front());
  // Objects made after the holes were closed come after the survivors.
  GameObject* late = rt.CreateObject("late");
  late->SetTag("NPC");
  kept.push_back(late);
  EXPECT_EQ(rt.FindGameObjectsWithTag("NPC"), kept);
  // Destroy only queues, so the pointers hold until the step below. After it they must not be
  // followed.
  for (GameObject* g : kept) rt.Destroy(g);
  rt.Step();
  EXPECT_TRUE(rt.FindGameObjectsWithTag("NPC").empty());
  EXPECT_EQ(rt.FindWithTag("NPC"), nullptr);
}

TEST(Objects, LayersAndMasks) {
  LayerMask::SetName(21, "Enemy");
  EXPECT_EQ(LayerMask::NameToLayer("Enemy"), 21);
  EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
  // Default is layer 0 and Enemy layer 21. The unknown name adds no bit, although its lookup above
  // gives -1.
  EXPECT_EQ(LayerMask::GetMask({"Default", "Enemy", "Nope"}), (1u << 0) | (1u << 21));
}

TEST(Objects, ComponentsInChildrenAndParents) {
  Runtime rt;
  auto* a = rt.CreateObject("a");
  auto* b = rt.CreateObject("b", &a->transform());
  auto* c = rt.CreateObject("c", &b->transform());
  auto* h = c->AddComponent<Holder>();
  EXPECT_EQ(a->GetComponentInChildren<Holder>(), h);
  // The upward search begins at the object itself, so c finds its own component without any parent
  // having one.
  EXPECT_EQ(c->GetComponentInParent<Holder>(), h);
  EXPECT_EQ(h->GetComponentInParent<Holder>(), h);
  // Switching b off also takes c out of the active hierarchy, although c's own flag is untouched.
  // The default search then skips it, and passing true includes inactive objects.
  b->SetActive(false);
  EXPECT_EQ(a->GetComponentInChildren<Holder>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Holder>(true), h);
  EXPECT_EQ(a->GetComponentsInChildren<Holder>(true).size(), 1u);
}

TEST(Objects, InstantiateCopiesDeepAndRemapsInnerReferences) {
  Runtime rt;
  auto* tpl = rt.CreateTemplate("Person");
  auto* head = rt.CreateTemplate("Head", &tpl->transform());
  head->transform().SetLocalPosition({0, 1.6f, 0});
  auto* outside = rt.CreateObject("Outside");
  auto* h = tpl->AddComponent<Holder>();
  h->value = 7;
  // This reference stays inside the template tree, while the one from Head below leaves it. The
  // two must be treated differently on copying.
  h->target = head;
  auto* h2 = head->AddComponent<Holder>();
  h2->target = outside;

  // The quaternion takes w first, so (1, 0, 0, 0) is no rotation.
  auto* copy = rt.Instantiate(*tpl, Vec3(5, 0, 0), Quat(1, 0, 0, 0));
  auto* ch = copy->GetComponent<Holder>();
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->value, 7);
  ASSERT_TRUE(ch->target);
  EXPECT_NE(ch->target.get(), head);  // points into the copy
  EXPECT_EQ(ch->target->transform().parent(), &copy->transform());
  EXPECT_EQ(ch->target->GetComponent<Holder>()->target.get(), outside);  // outside refs stay
  // The copy's root is at x = 5, and the copied Head keeps its local height of 1.6.
  ExpectVec(ch->target->transform().position(), {5, 1.6f, 0});
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_FALSE(tpl->activeInHierarchy());
  // Templates take no part in the frame.
  EXPECT_EQ(rt.Find("Person"), copy);
}

TEST(Objects, ResourcePathsBuildOnFirstUse) {
  Runtime rt;
  int builds = 0;
  // Registering only stores the builder. The first Instantiate of the path runs it once to make a
  // template, and later calls copy that template, so builds stays at 1 for two separate objects.
  rt.RegisterResource("UI/UpMoveText", [&](GameObject& root) {
    ++builds;
    root.AddComponent<Holder>()->value = 3;
  });
  EXPECT_EQ(builds, 0);
  auto* a = rt.Instantiate("UI/UpMoveText");
  auto* b = rt.Instantiate("UI/UpMoveText");
  EXPECT_EQ(builds, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // The name is the last part of the resource path.
  EXPECT_EQ(a->name(), "UpMoveText");
  EXPECT_EQ(b->GetComponent<Holder>()->value, 3);
  EXPECT_EQ(rt.Instantiate("UI/Missing"), nullptr);
}

TEST(Objects, MessagesReachSelfAncestorsOrDescendants) {
  Runtime rt;
  auto* a = rt.CreateObject("a");
  auto* b = rt.CreateObject("b", &a->transform());
  auto* c = rt.CreateObject("c", &b->transform());
  auto* ha = a->AddComponent<Holder>();
  auto* hb = b->AddComponent<Holder>();
  auto* hc = c->AddComponent<Holder>();
  // SendMessage stays on b's own components. Upwards starts at c itself and goes on to b and a;
  // Broadcast starts at a and goes down. That is why only b logs the 1, while all three log 2.5
  // and x.
  EXPECT_TRUE(b->SendMessage("Ping", 1));
  EXPECT_TRUE(c->SendMessageUpwards("Ping", 2.5f));
  EXPECT_TRUE(a->BroadcastMessage("Ping", "x"));
  EXPECT_FALSE(a->SendMessage("NobodyListens"));  // not an error
  EXPECT_EQ(ha->received, (std::vector<std::string>{"a:2.5", "a:x"}));
  EXPECT_EQ(hb->received, (std::vector<std::string>{"b:1", "b:2.5", "b:x"}));
  EXPECT_EQ(hc->received, (std::vector<std::string>{"c:2.5", "c:x"}));
  // Objects as arguments.
  MessageArg obj(c);
  EXPECT_EQ(obj.AsObject(), c);
}

TEST(Objects, RegistryCreatesByTypeName) {
  Runtime rt;
  // The type has to be registered before it can be created from its name; an unregistered name
  // gives null.
  ComponentRegistry::Register<Holder>();
  auto* go = rt.CreateObject("a");
  auto* c = ComponentRegistry::Create("Holder", *go);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->TypeName(), "Holder");
  // Finding the component on go shows that Create also attached it, not just built it.
  EXPECT_EQ(go->GetComponentByTypeName("Holder"), c);
  EXPECT_EQ(ComponentRegistry::Create("Nope", *go), nullptr);
}
