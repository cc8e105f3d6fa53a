/*
 * Runs the game world: it owns objects and templates, drives component callbacks, loads scenes and
 * resumes coroutines. Step() is the heart: it advances the clock, runs pending Starts, fixed
 * steps, Update, LateUpdate and the coroutine passes between them, then carries out destruction
 * and scene changes at the end of the frame. Callbacks may create, disable or destroy nearly
 * anything while a list is being walked, so the lists are walked by index or as copies, removed
 * entries become null holes, and handles are checked again after callbacks. Freed objects are
 * first marked dead through their life tokens and deleted later in ProcessDestroys().
 */
#include "engine/core/runtime.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/scene_load.h"
#include "engine/core/time.h"
#include "engine/platform/large_pages.h"

namespace bw {

// State of one started coroutine. Its address stays the same while the list of coroutines grows,
// because the promise of each coroutine in the chain points back at it.
struct CoroutineRecord {
  uint64_t id = 0;
  // Set when this record waits for the fixed step or the end of the frame, so that those passes
  // are skipped while nothing waits for them (most waits are for seconds or the next frame).
  bool* fixedWaits = nullptr;
  bool* endOfFrameWaits = nullptr;
  Ref<Component> owner;
  // The outermost coroutine, whose frame the record must destroy. While it awaits nested ones,
  // current is the innermost, which is the one to resume.
  Coroutine::Handle root;
  Coroutine::Handle current;
  WaitState wait;
  bool running = false;
  // Set when a stop is asked for while the coroutine is on the call stack; its frame cannot be
  // destroyed until it has suspended.
  bool stopRequested = false;
  bool finished = false;
  bool counted = false;  // in its owner's count of live coroutines
};

// When a record wakes next, as the passes over the coroutines read it (see WakeOf).
struct CoroutineWake {
  double until = 0;
  uint64_t frame = 0;
  WaitKind kind = WaitKind::None;
};


namespace {
Runtime* g_current = nullptr;
// These numbers index kPhaseBits, Impl::phase, Impl::phaseHoles and a component's slot_, so all of
// them must keep the same order.
constexpr int kPhaseFixed = 0, kPhaseUpdate = 1, kPhaseLate = 2;
constexpr uint8_t kPhaseBits[3] = {Component::kFixedUpdate, Component::kUpdate, Component::kLateUpdate};
// How much the heap grows before its new part is backed with large pages (see LargePages).
constexpr size_t kHeapGrowthForLargePages = size_t{16} << 20;

enum CoroutinePass { kPassFrame = 0, kPassEndOfFrame = 1, kPassFixed = 2 };
}  // namespace

struct Runtime::Impl {
  // Enabled components per phase. A component's slot_[p] is its index here, or negative when it is
  // not listed, so removal writes a null without a search; phaseHoles asks RunPhase to close the
  // gaps.
  std::vector<Component*> phase[3];
  bool phaseHoles[3] = {false, false, false};
  std::vector<Ref<Component>> pendingStart;

  // Kept apart from the live objects, so templates are not met by Find, by tag lookups or when a
  // scene is unloaded.
  std::vector<std::unique_ptr<GameObject>> templates;
  struct Resource {
    std::function<void(GameObject&)> build;
    GameObject* built = nullptr;
    bool building = false;
  };
  std::map<std::string, Resource, std::less<>> resources;
  std::map<std::string, SceneBuilder, std::less<>> scenes;
  std::map<std::string, std::function<ScenePlan()>, std::less<>> scenePlans;

  std::vector<Ref<GameObject>> destroyObjects;
  std::vector<Ref<Component>> destroyComponents;
  // A delayed Destroy: one of go and comp is set, the other stays none. Being handles, they read
  // as none if the target dies before its time.
  struct Timed {
    double at;
    Ref<GameObject> go;
    Ref<Component> comp;
  };
  std::vector<Timed> timed;
  bool anyFreed = false;

  // The coroutines in the order they started, each with a copy of when it next wakes, so that a
  // pass reads one short entry for each that still sleeps and only the records that are due.
  struct CoroutineEntry {
    std::unique_ptr<CoroutineRecord> rec;
    CoroutineWake wake;
  };
  std::vector<CoroutineEntry> coroutines;
  bool fixedWaits = false, endOfFrameWaits = false;  // see CoroutineRecord
  bool coroutineEnded = false;  // a record finished or was stopped since the list was last tidied
  std::unordered_map<uint64_t, CoroutineRecord*> coroutineById;
  // The ids each owner with live coroutines started, in order (some may have ended since): stopping
  // an owner's coroutines does not search the list of everybody's. An owner's entry goes when its
  // last one ends and when its coroutines are stopped, so none outlives its owner.
  std::unordered_map<const Component*, std::vector<uint64_t>> coroutinesOf;
  uint64_t nextCoroutineId = 1;

  // The objects of each tag in creation order (by serial). A destroyed object leaves a hole that
  // keeps its serial, so removing one is a binary search, not a pass over a list that can hold
  // nearly every object; the holes are closed once they are half the list.
  struct TagList {
    struct Entry {
      uint64_t serial;
      GameObject* go;  // null: a hole
    };
    std::vector<Entry> entries;
    size_t holes = 0;

    // First entry whose serial is not below the given one; it relies on the entries staying
    // sorted, which is why holes keep their serial.
    auto At(uint64_t serial) {
      return std::lower_bound(entries.begin(), entries.end(), serial,
                              [](const Entry& e, uint64_t s) { return e.serial < s; });
    }
    void Add(GameObject* go) {
      if (entries.empty() || entries.back().serial < go->serial())
        entries.push_back({go->serial(), go});
      else
        entries.insert(At(go->serial()), {go->serial(), go});
    }
    void Remove(GameObject* go) {
      auto it = At(go->serial());
      if (it == entries.end() || it->go != go) return;
      it->go = nullptr;
      // With four entries, one or two holes stay and the third closes them all, so the cost of
      // tidying is spread over many removals.
      if (++holes * 2 > entries.size()) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.go; }),
                      entries.end());
        holes = 0;
      }
    }
  };
  std::unordered_map<std::string, TagList> tagIndex;

  std::vector<std::pair<int, std::function<void(std::string_view)>>> sceneListeners;
  int nextListener = 1;
};

// Real time follows the unscaled frame clock until another source is set. The runtime built last
// becomes the current one.
Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  realTime_ = [this] { return clock_.unscaledTime; };
  g_current = this;
}

Runtime::~Runtime() {
  CancelSceneLoad("the runtime ended");  // waits for a preparation step still running
  // Everything goes, persistent objects too, with the usual OnDisable/OnDestroy.
  std::vector<Ref<GameObject>> roots;
  // Handles to the roots are collected first, because destroying one root runs callbacks that may
  // destroy another.
  for (auto& o : objects_)
    if (!o->transform().parent()) roots.emplace_back(o.get());
  for (auto& r : roots)
    if (r) DestroyNow(r.get());
  ProcessDestroys();
  // The records do not destroy their coroutine frames themselves, so any left over must be
  // destroyed by hand before the list is cleared.
  for (auto& e : impl_->coroutines)
    if (e.rec->root) e.rec->root.destroy();
  impl_->coroutines.clear();
  impl_->templates.clear();
  // Cleared at the end, so that callbacks run during the shutdown still find a current runtime,
  // and left alone if a newer runtime has taken over.
  if (g_current == this) g_current = nullptr;
}

Runtime* Runtime::Current() { return g_current; }

double Runtime::realTime() const { return realTime_ ? realTime_() : clock_.unscaledTime; }

// --- objects -------------------------------------------------------------------

GameObject* Runtime::NewObject(std::string name, Transform* parent, bool isTemplate) {
  auto* go = new GameObject(this, std::move(name), isTemplate);
  if (isTemplate) {
    impl_->templates.emplace_back(go);
  } else {
    objects_.emplace_back(go);
    impl_->tagIndex[go->tag()].Add(go);
  }
  go->transform_.Link(parent);
  return go;
}

GameObject* Runtime::CreateObject(std::string name, Transform* parent, bool active) {
  // A child of a template has to be a template itself, or it would be a live object hanging in a
  // tree that is not part of the scene.
  if (parent && parent->gameObject()->isTemplate()) return CreateTemplate(std::move(name), parent);
  GameObject* go = NewObject(std::move(name), parent, false);
  go->activeSelf_ = active;
  go->RecomputeActive(parent ? parent->gameObject()->activeInHierarchy() : true);
  return go;
}

GameObject* Runtime::CreateTemplate(std::string name, Transform* parent) {
  return NewObject(std::move(name), parent, true);
}

// Must be told the tag the object was filed under: Remove() looks in that list alone and does
// nothing if the object is not there.
void Runtime::Retagged(GameObject* go, const std::string& oldTag) {
  impl_->tagIndex[oldTag].Remove(go);
  // An object already freed is in no list, and must not come back into one.
  if (go->lifeToken()->alive) impl_->tagIndex[go->tag()].Add(go);
}

namespace {
// Points references that lead into the copied hierarchy at the copy.
class RemapReflector final : public Reflector {
 public:
  explicit RemapReflector(const std::unordered_map<const Object*, Object*>& m) : map_(m) {}
  void Field(const char*, int&) override {}
  void Field(const char*, float&) override {}
  void Field(const char*, bool&) override {}
  void Field(const char*, std::string&) override {}
  void Field(const char*, Vec2&) override {}
  void Field(const char*, Vec3&) override {}
  void Field(const char*, Quat&) override {}
  void Field(const char*, Color&) override {}
  void Field(const char*, std::vector<int>&) override {}
  void Field(const char*, std::vector<float>&) override {}
  void Field(const char*, std::vector<std::string>&) override {}
  void Field(const char*, Ref<GameObject>& v) override { Map(v); }
  void Field(const char*, std::vector<Ref<GameObject>>& v) override {
    for (auto& r : v) Map(r);
  }
  void ComponentRef(const char*, Ref<Component>& v, const char*) override { Map(v); }

 private:
  template <class T>
  void Map(Ref<T>& r) {
    // A reference to something outside the copied tree is not in the map and stays as it is, so
    // the copy shares it with the original.
    if (!r) return;
    auto it = map_.find(r.get());
    if (it != map_.end()) r = static_cast<T*>(it->second);
  }
  const std::unordered_map<const Object*, Object*>& map_;
};
}  // namespace

// Copies the tree depth first and records each source object and component with its copy in map.
// References still lead to the originals afterwards; the caller remaps them once the map is
// complete.
GameObject* Runtime::CloneTree(const GameObject& src, Transform* parent, bool asTemplate,
                               std::unordered_map<const Object*, Object*>& map) {
  GameObject* go = NewObject(src.name(), parent, asTemplate);
  // NewObject() filed the copy under its initial tag, so the index must be moved to the source's
  // tag. Templates are in no index and take the tag directly.
  if (!asTemplate && go->tag_ != src.tag_) {
    std::string old = go->tag_;
    go->tag_ = src.tag_;
    Retagged(go, old);
  } else {
    go->tag_ = src.tag_;
  }
  go->layer_ = src.layer_;
  go->activeSelf_ = src.activeSelf_;
  go->transform_.localPosition_ = src.transform_.localPosition_;
  go->transform_.localRotation_ = src.transform_.localRotation_;
  go->transform_.localScale_ = src.transform_.localScale_;
  go->transform_.MarkDirty();
  map[&src] = go;
  for (auto& c : src.components_) {
    // A component about to be destroyed is not carried over into the copy.
    if (c->destroyPending()) continue;
    Component* copy = c->CloneInto(*go);
    if (!copy) {
      Log::Error(std::string("component ") + c->TypeName() + " of \"" + src.name() + "\" cannot be copied");
      continue;
    }
    map[c.get()] = copy;
  }
  for (Transform* child : src.transform_.children()) CloneTree(*child->gameObject(), &go->transform_, asTemplate, map);
  return go;
}

// Works in three stages whose order matters. The whole tree is copied first, since a reference may
// lead to an object copied later; then references are remapped; activation comes last, so Awake
// and OnEnable see references into the copy. A copy under a template parent becomes a template and
// is not activated.
GameObject* Runtime::Instantiate(const GameObject& original, Transform* parent) {
  bool asTemplate = parent && parent->gameObject()->isTemplate();
  std::unordered_map<const Object*, Object*> map;
  GameObject* root = CloneTree(original, parent, asTemplate, map);
  RemapReflector remap(map);
  for (auto& [from, to] : map)
    if (auto* c = dynamic_cast<Component*>(to)) c->Reflect(remap);
  if (!asTemplate) ActivateTree(root);
  return root;
}

GameObject* Runtime::Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                 Transform* parent) {
  // Place before activation so Awake/OnEnable see the final pose.
  bool asTemplate = parent && parent->gameObject()->isTemplate();
  std::unordered_map<const Object*, Object*> map;
  GameObject* root = CloneTree(original, parent, asTemplate, map);
  root->transform().SetPositionAndRotation(position, rotation);
  RemapReflector remap(map);
  for (auto& [from, to] : map)
    if (auto* c = dynamic_cast<Component*>(to)) c->Reflect(remap);
  if (!asTemplate) ActivateTree(root);
  return root;
}

GameObject* Runtime::Instantiate(std::string_view path, Transform* parent) {
  GameObject* t = LoadResource(path);
  if (!t) {
    Log::Error("no resource at \"" + std::string(path) + "\"");
    return nullptr;
  }
  return Instantiate(*t, parent);
}

GameObject* Runtime::Instantiate(std::string_view path, const Vec3& position, const Quat& rotation) {
  GameObject* t = LoadResource(path);
  if (!t) {
    Log::Error("no resource at \"" + std::string(path) + "\"");
    return nullptr;
  }
  return Instantiate(*t, position, rotation);
}

// Sets the flag to inactive first, so the recompute starts from a known state whatever the copy
// held, then derives activity from the parent, or from true for a root.
void Runtime::ActivateTree(GameObject* root) {
  Transform* p = root->transform().parent();
  root->activeInHierarchy_ = false;
  root->RecomputeActive(p ? p->gameObject()->activeInHierarchy() : true);
}

void Runtime::DontDestroyOnLoad(GameObject* go) {
  if (!go) return;
  // UnloadScene() looks at the flag on roots alone, so marking a child would not keep it; the
  // whole tree around the object persists.
  GameObject* root = go->transform().root()->gameObject();
  root->persistent_ = true;
}

// --- lifecycle -------------------------------------------------------------------

void Runtime::ComponentAttached(Component* c) {
  GameObject* go = c->owner_;
  if (!go->activeInHierarchy()) return;
  Ref<Component> keep(c);
  if (!c->awoken_) {
    c->awoken_ = true;
    c->Awake();
  }
  // Awake may have destroyed the component, disabled it, switched its object off or already caused
  // its activation, so everything is asked again. The handle must be tested first, before c is
  // touched.
  if (keep && c->enabled_ && go->activeInHierarchy() && !c->enabledCalled_) ComponentActivated(c);
}

// Puts the component into the phase lists it asks for, queues its Start and calls OnEnable. The
// flag enabledCalled_ pairs each OnEnable with one OnDisable, and is set before the callback so
// that a nested call returns at once.
void Runtime::ComponentActivated(Component* c) {
  if (c->enabledCalled_ || c->destroyPending()) return;
  c->enabledCalled_ = true;
  for (int p = 0; p < 3; ++p) {
    if ((c->phases_ & kPhaseBits[p]) && c->slot_[p] < 0) {
      c->slot_[p] = static_cast<int32_t>(impl_->phase[p].size());
      impl_->phase[p].push_back(c);
    }
  }
  // Start is queued, not called: it runs in the next RunStarts(), after OnEnable, and once in a
  // component's life.
  if (!c->started_ && !c->startQueued_) {
    c->startQueued_ = true;
    impl_->pendingStart.emplace_back(c);
  }
  c->OnEnable();
}

void Runtime::ComponentDeactivated(Component* c) {
  if (!c->enabledCalled_) return;
  c->enabledCalled_ = false;
  for (int p = 0; p < 3; ++p) {
    if (c->slot_[p] >= 0) {
      // A null is written instead of erasing, because RunPhase() may be walking this list now and
      // other components' slots would shift.
      impl_->phase[p][c->slot_[p]] = nullptr;
      c->slot_[p] = -1;
      impl_->phaseHoles[p] = true;
    }
  }
  StopCoroutinesOf(c);
  c->OnDisable();
}

void Runtime::OnActiveChanged(GameObject* go, bool nowActive) {
  Ref<GameObject> keep(go);
  // Index loop: callbacks may add components.
  for (size_t i = 0; i < go->components_.size(); ++i) {
    // A callback may have destroyed the object or switched it back. This pass is then out of date
    // and stops, or it would enable components of an inactive object.
    if (!keep || go->activeInHierarchy_ != nowActive) return;
    Component* c = go->components_[i].get();
    if (c->destroyPending()) continue;
    if (nowActive) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (!keep || !go->activeInHierarchy_) return;
      }
      if (c->enabled_) ComponentActivated(c);
    } else {
      ComponentDeactivated(c);
    }
  }
}

// Takes the queue in batches, so a Start that adds components appends to a fresh queue, and those
// are started in the next round of the same call.
void Runtime::RunStarts() {
  while (!impl_->pendingStart.empty()) {
    std::vector<Ref<Component>> batch;
    batch.swap(impl_->pendingStart);
    for (auto& r : batch) {
      Component* c = r.get();
      if (!c || !c->startQueued_) continue;
      // Cleared even when the component turns out inactive; otherwise ComponentActivated() would
      // think it still queued and it would not be started later.
      c->startQueued_ = false;
      if (c->started_) continue;
      if (!c->isActiveAndEnabled()) continue;  // queued again when enabled
      c->started_ = true;
      c->Start();
    }
  }
}

void Runtime::RunPhase(int p) {
  auto& list = impl_->phase[p];
  // The size is fixed beforehand: components added during the pass wait for the next one. Access
  // is by index because adding may move the vector's storage.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // Null is a component removed during the pass or since. One not started yet is skipped, so
    // Start comes before its first update.
    if (!c || !c->started_) continue;
    switch (p) {
      case kPhaseFixed: c->FixedUpdate(); break;
      case kPhaseUpdate: c->Update(); break;
      default: c->LateUpdate(); break;
    }
  }
  // Closes the gaps after the walk, keeping the order, and rewrites each slot: from A, null, C the
  // list becomes A, C and C's slot goes from 2 to 1.
  if (impl_->phaseHoles[p]) {
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      list[i]->slot_[p] = static_cast<int32_t>(w);
      list[w++] = list[i];
    }
    list.resize(w);
    impl_->phaseHoles[p] = false;
  }
}

// --- destruction -------------------------------------------------------------------

void Runtime::Destroy(GameObject* go, float delay) {
  if (!go) return;
  if (go->isTemplate()) {
    Log::Error("templates cannot be destroyed (\"" + go->name() + "\")");
    return;
  }
  // The delay counts in scaled game time, so it stands still while timeScale is 0. A zero or
  // negative delay means the end of this frame.
  if (delay > 0) {
    impl_->timed.push_back({clock_.time + delay, Ref<GameObject>(go), {}});
    return;
  }
  // Asking twice is harmless: the second request finds the flag and is not queued.
  if (go->destroyPending_) return;
  go->destroyPending_ = true;
  impl_->destroyObjects.emplace_back(go);
}

void Runtime::Destroy(Component* c, float delay) {
  if (!c) return;
  if (delay > 0) {
    impl_->timed.push_back({clock_.time + delay, {}, Ref<Component>(c)});
    return;
  }
  if (c->destroyPending_) return;
  impl_->destroyComponents.emplace_back(c);
  // Pending until the end of the frame; lookups stop finding it at once.
  c->destroyPending_ = true;
}

void Runtime::DestroyImmediate(GameObject* go) {
  if (!go) return;
  DestroyNow(go);
  // Also carries out everything else waiting for destruction, including delayed requests that are
  // due, not just this object.
  ProcessDestroys();
}

void Runtime::DestroyImmediate(Component* c) {
  if (!c) return;
  DestroyComponentNow(c);
}

void Runtime::DestroyNow(GameObject* go) {
  Ref<GameObject> keep(go);
  if (go->isTemplate_) return;
  // Leave the hierarchy first, so the object and its children get OnDisable.
  if (go->activeInHierarchy_) {
    go->activeSelf_ = false;
    go->RecomputeActive(false);
  }
  // OnDisable ran just above and may itself have destroyed the object.
  if (!keep) return;
  // OnDestroy, children first.
  std::vector<GameObject*> order;
  // The stack visits parents before their descendants, and walking the result backwards turns that
  // round. For a root with children A and B the visit is root, B, A, so OnDestroy runs for A, B,
  // then root.
  std::vector<GameObject*> stack{go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    order.push_back(g);
    for (Transform* c : g->transform_.children()) stack.push_back(c->gameObject());
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    GameObject* g = *it;
    g->destroyPending_ = true;
    for (auto& c : g->components_) {
      StopCoroutinesOf(c.get());
      // A component that was not awoken gets no OnDestroy. The flag is cleared before the call, so
      // a nested destruction does not call it a second time.
      if (c->awoken_) {
        c->awoken_ = false;
        c->OnDestroy();
      }
    }
  }
  // Taken out of its parent's children first, so the surviving parent does not keep a pointer to a
  // freed child.
  go->transform_.Unlink();
  FreeObject(go);
}

// Hands over the transforms noted as moved and starts an empty list, reusing the storage of out.
// Clearing noted_ lets a transform be noted again; nulls left by FreeObject() are squeezed out in
// place, keeping the order.
void Runtime::TakeMovedTransforms(std::vector<Transform*>& out) {
  out.clear();
  out.swap(moved_);
  size_t n = 0;
  for (Transform* t : out)
    if (t) {
      t->noted_ = false;
      out[n++] = t;
    }
  out.resize(n);
}

// Cuts the subtree out of every list that holds raw pointers to it. Nothing is deleted here, so
// code further up the call stack may still be using the objects.
void Runtime::FreeObject(GameObject* go) {
  // Free the subtree: mark each; the owning list drops them in ProcessDestroys.
  for (Transform* c : go->transform_.children_) {
    c->parent_ = nullptr;
    FreeObject(c->gameObject());
  }
  go->transform_.children_.clear();
  if (go->transform_.noted_) {
    go->transform_.noted_ = false;
    // TakeMovedTransforms() would otherwise hand out a pointer to a deleted transform. The noted_
    // flag spares this search for objects that did not move.
    std::replace(moved_.begin(), moved_.end(), &go->transform_, static_cast<Transform*>(nullptr));
  }
  impl_->tagIndex[go->tag_].Remove(go);
  for (auto& c : go->components_) {
    for (int p = 0; p < 3; ++p)
      if (c->slot_[p] >= 0) {
        impl_->phase[p][c->slot_[p]] = nullptr;
        c->slot_[p] = -1;
        impl_->phaseHoles[p] = true;
      }
    c->token_->alive = false;  // handles read as none from now on
  }
  go->token_->alive = false;
  impl_->anyFreed = true;
}

void Runtime::DestroyComponentNow(Component* c) {
  GameObject* go = c->owner_;
  StopCoroutinesOf(c);
  if (c->enabledCalled_) ComponentDeactivated(c);
  if (c->awoken_) {
    c->awoken_ = false;
    c->OnDestroy();
  }
  // Its callbacks may have enabled the component again, which lists it once more; the phase lists
  // must not keep a pointer to it after the erase below.
  for (int p = 0; p < 3; ++p)
    if (c->slot_[p] >= 0) {
      impl_->phase[p][c->slot_[p]] = nullptr;
      c->slot_[p] = -1;
      impl_->phaseHoles[p] = true;
    }
  auto& comps = go->components_;
  for (auto it = comps.begin(); it != comps.end(); ++it)
    if (it->get() == c) {
      // The object owns its components, so this erase deletes c; nothing may touch it afterwards.
      comps.erase(it);
      ++GameObject::componentListsChanged_;
      break;
    }
}

void Runtime::ProcessDestroys() {
  // Timed destruction that is due.
  if (!impl_->timed.empty()) {
    // The small margin makes up for rounding in the summed clock, so a delay of whole frames does
    // not slip to the frame after.
    auto due = [&](const Impl::Timed& t) { return t.at <= clock_.time + 1e-9; };
    std::vector<Impl::Timed> now;
    for (auto& t : impl_->timed)
      if (due(t)) now.push_back(t);
    impl_->timed.erase(std::remove_if(impl_->timed.begin(), impl_->timed.end(), due), impl_->timed.end());
    for (auto& t : now) {
      if (t.go) Destroy(t.go.get());
      if (t.comp) Destroy(t.comp.get());
    }
  }
  // Deferred destruction may destroy more (OnDestroy handlers); loop until quiet.
  while (!impl_->destroyComponents.empty() || !impl_->destroyObjects.empty()) {
    // The queue is swapped out before it is walked, because OnDestroy may add to it; what it adds
    // is taken in the next round of the loop.
    std::vector<Ref<Component>> comps;
    comps.swap(impl_->destroyComponents);
    for (auto& r : comps) {
      Component* c = r.get();
      if (!c) continue;
      DestroyComponentNow(c);
    }
    std::vector<Ref<GameObject>> gos;
    gos.swap(impl_->destroyObjects);
    for (auto& r : gos)
      if (r) DestroyNow(r.get());
  }
  // Deletes the objects marked dead, in one pass over the list however many there are, and skips
  // the pass when nothing was freed.
  if (impl_->anyFreed) {
    impl_->anyFreed = false;
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return !o->lifeToken()->alive; }),
                   objects_.end());
  }
}

// --- finding ------------------------------------------------------------------------

GameObject* Runtime::Find(std::string_view path) const {
  if (path.empty()) return nullptr;
  bool fromRoot = path.front() == '/';
  if (fromRoot) path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (auto& o : objects_) {
    if (!o->activeInHierarchy() || o->name() != first) continue;
    if (slash == std::string_view::npos) {
      if (!fromRoot || !o->transform().parent()) return o.get();
      continue;
    }
    if (o->transform().parent() && fromRoot) continue;
    if (Transform* t = o->transform().Find(path.substr(slash + 1)); t && t->gameObject()->activeInHierarchy())
      return t->gameObject();
  }
  return nullptr;
}

GameObject* Runtime::FindWithTag(std::string_view tag) const {
  auto it = impl_->tagIndex.find(std::string(tag));
  if (it == impl_->tagIndex.end()) return nullptr;
  // Entries are sorted by serial, so the oldest active object with the tag is returned.
  for (const auto& e : it->second.entries)
    if (e.go && e.go->activeInHierarchy()) return e.go;
  return nullptr;
}

std::vector<GameObject*> Runtime::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto it = impl_->tagIndex.find(std::string(tag));
  if (it == impl_->tagIndex.end()) return out;
  for (const auto& e : it->second.entries)
    if (e.go && e.go->activeInHierarchy()) out.push_back(e.go);
  return out;
}

std::vector<GameObject*> Runtime::AllObjects(bool rootsOnly) const {
  std::vector<GameObject*> out;
  out.reserve(objects_.size());
  // Objects already freed stay in the list until ProcessDestroys() deletes them, so they are
  // filtered out here. Inactive ones are included.
  for (auto& o : objects_)
    if (o->lifeToken()->alive && (!rootsOnly || !o->transform().parent())) out.push_back(o.get());
  return out;
}

// --- resources ------------------------------------------------------------------------

void Runtime::RegisterResource(std::string path, std::function<void(GameObject&)> build) {
  impl_->resources[std::move(path)] = Impl::Resource{std::move(build), nullptr, false};
}

bool Runtime::HasResource(std::string_view path) const { return impl_->resources.count(path) > 0; }

// Builds the template on the first request and returns the same one from then on. A builder that
// asks for its own path gets null instead of recursing, because building is set and built is not
// yet.
GameObject* Runtime::LoadResource(std::string_view path) {
  auto it = impl_->resources.find(path);
  if (it == impl_->resources.end()) return nullptr;
  // Stays valid while the builder registers further paths, since inserting into a std::map does
  // not move its elements.
  auto& r = it->second;
  if (!r.built && !r.building) {
    r.building = true;
    // The template is named after the last part of the path: "ui/Button" gives "Button", and a
    // path without a slash is used whole.
    std::string name(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
    GameObject* root = CreateTemplate(name);
    r.build(*root);
    r.built = root;
    r.building = false;
  }
  return r.built;
}

std::vector<std::string> Runtime::ResourcePaths() const {
  std::vector<std::string> out;
  for (auto& [k, v] : impl_->resources) out.push_back(k);
  return out;
}

// --- scenes ------------------------------------------------------------------------------

void Runtime::RegisterScene(std::string name, SceneBuilder builder) { impl_->scenes[std::move(name)] = std::move(builder); }
bool Runtime::HasScene(std::string_view name) const { return impl_->scenes.count(name) > 0; }
std::vector<std::string> Runtime::SceneNames() const {
  std::vector<std::string> out;
  for (auto& [k, v] : impl_->scenes) out.push_back(k);
  return out;
}

// Notes the name alone; the change happens at the end of Step(), when no callback is running. A
// later call in the same frame replaces the earlier one.
void Runtime::LoadScene(std::string_view name) { pendingScene_ = std::string(name); }

void Runtime::UnloadScene() {
  std::vector<Ref<GameObject>> roots;
  for (auto& o : objects_)
    if (!o->transform().parent() && !o->persistent_) roots.emplace_back(o.get());
  for (auto& r : roots)
    if (r) DestroyNow(r.get());
  ProcessDestroys();
  // Systems are called from a copy of the list, so one may add or remove systems in its callback.
  for (auto* s : std::vector<System*>(systems_)) s->SceneUnloaded();
}

bool Runtime::LoadSceneNow(std::string_view name) {
  auto it = impl_->scenes.find(name);
  if (it == impl_->scenes.end()) {
    Log::Error("no scene named \"" + std::string(name) + "\"");
    return false;
  }
  // Comes after the name was checked, so a wrong name disturbs neither the current scene nor a
  // load in progress.
  CancelSceneLoad("the scene \"" + std::string(name) + "\" was loaded at once");
  SceneBuilder builder = it->second;  // the builder may register scenes
  ActivateScene(name, builder);
  return true;
}

// The order is fixed: the old scene goes completely, the new name is set so the builder can read
// it, the scene is built, then systems hear of it before the listeners.
void Runtime::ActivateScene(std::string_view name, const SceneBuilder& builder) {
  UnloadScene();
  activeScene_ = std::string(name);
  builder(*this);
  for (auto* s : std::vector<System*>(systems_)) s->SceneLoaded(activeScene_);
  // Copied, because a listener may add or remove listeners, itself included.
  auto listeners = impl_->sceneListeners;
  for (auto& [id, fn] : listeners) fn(activeScene_);
  // The old scene's memory went back and the new one's came in: the heap is looked at again.
  LargePages::BackHeap();
}

// Makes a planned scene loadable both ways: LoadSceneNow() finds a builder that runs the steps in
// place, LoadSceneAsync() finds the planner. The lambda copies planner because the original is
// moved into the second table.
void Runtime::RegisterScenePlan(std::string name, std::function<ScenePlan()> planner) {
  // At once: every step here, then the builder.
  RegisterScene(name, [planner](Runtime& rt) {
    ScenePlan plan = planner();
    for (auto& step : plan.prepare) step();
    if (plan.build) plan.build(rt);
  });
  impl_->scenePlans[std::move(name)] = std::move(planner);
}

std::shared_ptr<SceneLoadOperation> Runtime::LoadSceneAsync(std::string_view name) {
  if (asyncLoad_) {
    Log::Warning("the scene \"" + std::string(name) + "\" is not loaded: \"" + asyncLoad_->sceneName() +
                 "\" is loading");
    return nullptr;
  }
  auto it = impl_->scenes.find(name);
  if (it == impl_->scenes.end()) {
    Log::Error("no scene named \"" + std::string(name) + "\"");
    return nullptr;
  }
  auto op = std::make_shared<SceneLoadOperation>();
  op->sceneName_ = std::string(name);
  if (auto p = impl_->scenePlans.find(name); p != impl_->scenePlans.end()) {
    op->plan_ = p->second();
  } else {
    // A scene without a plan has no steps to prepare and goes straight to activation.
    op->plan_.build = it->second;
  }
  op->stepCount_ = op->plan_.prepare.size();
  asyncLoad_ = op;
  return op;
}

void Runtime::CancelSceneLoad(const std::string& why) {
  if (!asyncLoad_) return;
  std::shared_ptr<SceneLoadOperation> op = std::move(asyncLoad_);
  asyncLoad_.reset();
  // A running step cannot be interrupted, so this blocks until it ends. wait() is used, not get(),
  // so an exception from the step is dropped with the future.
  if (op->worker_.valid()) op->worker_.wait();
  op->worker_ = {};
  op->error_ = why;
}

// At the end of each frame: join the step started last frame, start the next one, or,
// once prepared and allowed, replace the current scene.
void Runtime::AdvanceSceneLoad() {
  if (!asyncLoad_) return;
  std::shared_ptr<SceneLoadOperation> hold = asyncLoad_;  // kept alive through a failure
  SceneLoadOperation& op = *hold;
  if (op.worker_.valid()) {
    try {
      // Blocks until the step has ended, so a step that takes longer than a frame holds up the
      // frame. An exception thrown in the step comes out here and ends the load.
      op.worker_.get();
    } catch (const std::exception& e) {
      op.worker_ = {};
      CancelSceneLoad(std::string("preparing the scene \"") + op.sceneName_ + "\" failed: " + e.what());
      Log::Error(op.error_);
      return;
    } catch (...) {
      op.worker_ = {};
      CancelSceneLoad("preparing the scene \"" + op.sceneName_ + "\" failed");
      Log::Error(op.error_);
      return;
    }
    ++op.stepsDone_;
    // Progress covers the share of steps done: after 2 of 4 it is half of kPreparedProgress. The
    // count is not zero here, since a worker existed.
    op.progress_ = SceneLoadOperation::kPreparedProgress * static_cast<float>(op.stepsDone_) /
                   static_cast<float>(op.stepCount_);
  }
  if (op.stepsDone_ < op.stepCount_) {
    // One step runs at a time and the next starts after the last was joined, so a step may use the
    // results of those before it.
    op.worker_ = std::async(std::launch::async, op.plan_.prepare[op.stepsDone_]);
    return;
  }
  op.progress_ = SceneLoadOperation::kPreparedProgress;
  // Stays prepared, frame after frame, until activation is allowed.
  if (!op.allowSceneActivation) return;
  // Released before activation, so the builder or a listener may start another load.
  asyncLoad_.reset();
  SceneBuilder build = std::move(op.plan_.build);
  op.plan_ = {};
  // Calling an empty std::function would throw, so a plan without a builder gives an empty scene.
  ActivateScene(op.sceneName_, build ? build : SceneBuilder([](Runtime&) {}));
  op.progress_ = 1;
  op.done_ = true;
}

int Runtime::AddSceneLoadedListener(std::function<void(std::string_view)> fn) {
  // Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
  int id = impl_->nextListener++;
  impl_->sceneListeners.emplace_back(id, std::move(fn));
  return id;
}

void Runtime::RemoveSceneLoadedListener(int id) {
  auto& l = impl_->sceneListeners;
  l.erase(std::remove_if(l.begin(), l.end(), [id](auto& p) { return p.first == id; }), l.end());
}

// --- systems -----------------------------------------------------------------------------

void Runtime::AddSystem(System* s) {
  // Adding a system twice has no effect. Systems are called in the order they were added.
  if (std::find(systems_.begin(), systems_.end(), s) == systems_.end()) systems_.push_back(s);
}
void Runtime::RemoveSystem(System* s) { systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end()); }

// --- the frame -------------------------------------------------------------------------------

void Runtime::Step() {
  Clock& k = clock_;
  k.frameCount++;
  k.unscaledDeltaTime = static_cast<float>(Time::kFrameSeconds);
  // At timeScale 0 this is 0 and no fixed time builds up, yet Update, LateUpdate and the frame
  // passes still run.
  k.deltaTime = static_cast<float>(Time::kFrameSeconds * k.timeScale);
  k.unscaledTime += Time::kFrameSeconds;
  k.time += Time::kFrameSeconds * k.timeScale;

  RunStarts();

  // Fixed steps due this frame. The epsilon keeps 0.02 s steps exact over 1/60 s frames.
  k.fixedAccumulator += Time::kFrameSeconds * k.timeScale;
  int steps = 0;
  // Runs as many fixed steps as the saved time covers. With 1/60 s frames and 0.02 s steps, the
  // first frame runs none and the next five run one each: 0.1 s is six frames and five steps.
  while (k.fixedDeltaTime > 0 && k.fixedAccumulator + 1e-9 >= k.fixedDeltaTime) {
    if (steps == kMaxFixedStepsPerFrame) {
      k.fixedAccumulator = 0;  // drop the backlog rather than spiral
      break;
    }
    k.inFixedStep = true;
    RunPhase(kPhaseFixed);
    for (auto* s : std::vector<System*>(systems_)) s->FixedStep(k.fixedDeltaTime);
    ResumeCoroutines(kPassFixed);
    k.inFixedStep = false;
    k.fixedAccumulator -= k.fixedDeltaTime;
    ++steps;
    // Components made in this fixed step are started before the next step or the Update pass,
    // which would skip them otherwise.
    RunStarts();
  }

  RunPhase(kPhaseUpdate);
  ResumeCoroutines(kPassFrame);
  for (auto* s : std::vector<System*>(systems_)) s->AfterUpdate(k.deltaTime);
  RunPhase(kPhaseLate);
  for (auto* s : std::vector<System*>(systems_)) s->AfterLateUpdate(k.deltaTime);

  ResumeCoroutines(kPassEndOfFrame);
  for (auto* s : std::vector<System*>(systems_)) s->EndOfFrame();
  ProcessDestroys();
  if (!pendingScene_.empty()) {
    std::string next = std::move(pendingScene_);
    // Cleared before loading, so a LoadScene() call from the new scene's builder is kept for the
    // end of the next frame.
    pendingScene_.clear();
    LoadSceneNow(next);
  }
  AdvanceSceneLoad();
  // A heap that grew (a scene or a crowd loaded) is backed with large pages again.
  LargePages::BackHeapIfGrown(kHeapGrowthForLargePages);
}

// --- coroutines -----------------------------------------------------------------------------

namespace {
// When the record wakes next, as the passes read it: never, once it ended or waits for a child
// (which wakes it itself).
CoroutineWake WakeOf(const CoroutineRecord& r) {
  // No pass treats the Child kind as due, so an ended record is left alone until it is dropped.
  if (r.finished || !r.root) return {0, 0, WaitKind::Child};
  return {r.wait.until, r.wait.frame, r.wait.kind};
}

// Runs the innermost coroutine until it next suspends. The wait is emptied first, because the
// resumed code sets its new one through SetWait(); running turns a stop from inside into a
// request.
void ResumeRecord(CoroutineRecord* r) {
  r->running = true;
  r->wait = WaitState{};
  r->current.resume();
  r->running = false;
  if (r->root.done()) {
    r->finished = true;
    // An error that reached the root has no awaiting parent to go to, so it is logged and does not
    // disturb the frame.
    if (auto e = r->root.promise().error) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        Log::Error(std::string("coroutine ended with an error: ") + ex.what());
      } catch (...) {
        Log::Error("coroutine ended with an unknown error");
      }
    }
  }
}
}  // namespace

// Takes an ended record out of its owner's count (an owner already destroyed has none to keep).
void Runtime::Uncount(CoroutineRecord* r) {
  if (!r->counted) return;
  r->counted = false;
  // Dropping the entry with the last live coroutine keeps the map from holding a pointer to an
  // owner that is later destroyed.
  if (Component* c = r->owner.get(); c && c->liveCoroutines_ > 0 && --c->liveCoroutines_ == 0)
    impl_->coroutinesOf.erase(c);
}

// Registers the record before the first resume, since the body may at once wait, start others or
// stop itself. An inactive owner starts nothing and an empty handle comes back.
CoroutineHandle Runtime::StartCoroutine(Component* owner, Coroutine c) {
  if (!c.valid()) return {};
  if (!owner->isActiveAndEnabled()) {
    Log::Warning(std::string("coroutine not started: ") + owner->TypeName() + " on \"" + owner->name() +
                 "\" is inactive");
    return {};
  }
  auto rec = std::make_unique<CoroutineRecord>();
  rec->id = impl_->nextCoroutineId++;
  rec->fixedWaits = &impl_->fixedWaits;
  rec->endOfFrameWaits = &impl_->endOfFrameWaits;
  rec->owner = owner;
  rec->root = c.release();
  rec->root.promise().record = rec.get();
  rec->current = rec->root;
  CoroutineRecord* r = rec.get();
  impl_->coroutineById[r->id] = r;
  // An index, not a reference: the first run may start more coroutines and so move the list's
  // storage.
  const size_t at = impl_->coroutines.size();
  impl_->coroutines.push_back({std::move(rec), {}});
  r->counted = true;
  ++owner->liveCoroutines_;
  {
    std::vector<uint64_t>& ids = impl_->coroutinesOf[owner];
    // The live count already includes the new one, so an owner with a single live coroutine has
    // its list cleaned when it holds ten ids.
    if (ids.size() >= 2 * owner->liveCoroutines_ + 8) {  // drop the ended ones now and then
      ids.erase(std::remove_if(ids.begin(), ids.end(), [&](uint64_t id) { return !CoroutineRunning(id); }),
                ids.end());
    }
    ids.push_back(r->id);
  }
  ResumeRecord(r);  // runs at once up to its first wait (others it starts come after it)
  impl_->coroutines[at].wake = WakeOf(*r);
  CoroutineHandle h(r->id);
  // Ended or stopped during its first run. A stopped one still has a suspended frame, which
  // StopCoroutine() destroys; a finished one is cleaned up by the next pass that tidies the list.
  if (r->stopRequested || r->finished) {
    r->finished = true;
    Uncount(r);
    impl_->coroutineEnded = true;
    if (r->stopRequested) StopCoroutine(h);
  }
  return h;
}

void Runtime::StopCoroutine(CoroutineHandle h) {
  auto it = impl_->coroutineById.find(h.id());
  if (it == impl_->coroutineById.end()) return;
  CoroutineRecord* r = it->second;
  if (r->running) {
    r->stopRequested = true;  // freed once it suspends
    return;
  }
  // The record itself stays in the list, marked as finished, because a pass may be walking it;
  // ResumeCoroutines() drops it later.
  r->finished = true;
  Uncount(r);
  impl_->coroutineEnded = true;
  if (r->root) {
    r->root.destroy();
    r->root = {};
  }
  impl_->coroutineById.erase(it);
}

void Runtime::StopCoroutinesOf(Component* owner) {
  if (owner->liveCoroutines_ == 0) return;  // most components never start one
  auto it = impl_->coroutinesOf.find(owner);
  if (it == impl_->coroutinesOf.end()) return;
  // The ids are moved out first: stopping the last coroutine makes Uncount() erase this same map
  // entry, which would pull the list away from under the loop.
  std::vector<uint64_t> ids = std::move(it->second);
  impl_->coroutinesOf.erase(it);
  for (uint64_t id : ids)
    if (CoroutineRunning(id)) StopCoroutine(CoroutineHandle(id));
}

bool Runtime::CoroutineRunning(uint64_t id) const {
  auto it = impl_->coroutineById.find(id);
  // A finished coroutine keeps its id in the map until the list is tidied, so finding the id is
  // not enough.
  return it != impl_->coroutineById.end() && !it->second->finished;
}

size_t Runtime::coroutineCount() const {
  size_t n = 0;
  for (auto& e : impl_->coroutines) n += !e.rec->finished;
  return n;
}

void Runtime::ResumeCoroutines(int pass) {
  auto& list = impl_->coroutines;
  if (pass == kPassFixed) {
    if (!impl_->fixedWaits) return;
    impl_->fixedWaits = false;  // set again by every wait for the next fixed step
  } else if (pass == kPassEndOfFrame) {
    if (!impl_->endOfFrameWaits) return;
    impl_->endOfFrameWaits = false;
  }
  // Coroutines started during the pass lie beyond n. They have already run to their first wait and
  // are looked at in the next pass.
  const size_t n = list.size();
  const uint64_t frame = clock_.frameCount;
  for (size_t i = 0; i < n; ++i) {
    const CoroutineWake w = list[i].wake;  // the record's wait, as of its last resume
    bool due = false;
    switch (w.kind) {
      case WaitKind::Seconds: due = pass == kPassFrame && w.frame < frame && clock_.time + 1e-9 >= w.until; break;
      case WaitKind::RealSeconds: due = pass == kPassFrame && w.frame < frame && realTime() + 1e-9 >= w.until; break;
      // A wait is held back until the frame counter has passed its own frame: with frame 10 it is
      // first due in frame 11, so a loop of such waits runs once a frame.
      case WaitKind::NextFrame: due = pass == kPassFrame && w.frame < frame; break;
      case WaitKind::EndOfFrame: due = pass == kPassEndOfFrame; break;
      case WaitKind::FixedUpdate: due = pass == kPassFixed; break;
      case WaitKind::Until:
      case WaitKind::While: due = pass == kPassFrame && w.frame < frame; break;
      case WaitKind::None: due = pass == kPassFrame; break;
      case WaitKind::Child: break;
    }
    if (!due) continue;
    CoroutineRecord* r = list[i].rec.get();
    // The entry's copy of the wait can be out of date, since another coroutine may have stopped
    // this one earlier in the pass.
    if (r->finished || r->stopRequested || !r->root) continue;
    // Disabling or destroying the owner stops its coroutines at once; this is the last guard
    // before one resumes (conditions are owner code too, so they are asked after it).
    if (!r->owner || !r->owner->isActiveAndEnabled()) {
      StopCoroutine(CoroutineHandle(r->id));
      continue;
    }
    // A missing condition differs between the two: Until then stays asleep, While goes on at once.
    if (w.kind == WaitKind::Until) due = r->wait.condition && r->wait.condition();
    else if (w.kind == WaitKind::While) due = !(r->wait.condition && r->wait.condition());
    if (!due) continue;
    ResumeRecord(r);
    if (r->finished) {
      Uncount(r);
      impl_->coroutineEnded = true;
    }
    // The coroutine asked to be stopped while it ran. It is off the stack now, so the frame can be
    // destroyed.
    if (r->stopRequested) {
      r->stopRequested = false;
      r->running = false;
      StopCoroutine(CoroutineHandle(r->id));
    }
    list[i].wake = WakeOf(*r);  // (resumes may have started others: the list may have moved)
  }
  // Drop finished records (keep order of the rest).
  if (impl_->coroutineEnded) {
    // Done after the walk, when no index into the list is in use. Records that ended by themselves
    // still hold their frame; stopped ones have already given theirs up.
    impl_->coroutineEnded = false;
    for (auto& e : list)
      if (CoroutineRecord* r = e.rec.get(); r->finished) {
        if (r->root) {
          r->root.destroy();
          r->root = {};
        }
        impl_->coroutineById.erase(r->id);
      }
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& e) { return e.rec->finished; }), list.end());
  }
}

namespace detail {
// Called with the coroutine that is about to suspend, possibly a nested one. It becomes current,
// so the next resume enters there and not at the root. Raising the flags is what keeps the fixed
// and end-of-frame passes from being skipped.
void SetWait(std::coroutine_handle<Coroutine::promise_type> h, WaitState w) {
  CoroutineRecord* r = h.promise().record;
  if (!r) return;
  if (w.kind == WaitKind::FixedUpdate && r->fixedWaits) *r->fixedWaits = true;
  if (w.kind == WaitKind::EndOfFrame && r->endOfFrameWaits) *r->endOfFrameWaits = true;
  r->wait = std::move(w);
  r->current = h;
}
double GameTimeNow() { return g_current ? g_current->clock().time : 0; }
double RealTimeNow() { return g_current ? g_current->realTime() : 0; }
uint64_t FrameNow() { return g_current ? g_current->clock().frameCount : 0; }
}  // namespace detail

std::coroutine_handle<> Coroutine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  auto& p = h.promise();
  // A nested coroutine ended: its parent becomes current and resumes at once, without waiting for
  // a pass. The root has no parent and returns control to ResumeRecord().
  if (p.continuation) {
    if (p.record) p.record->current = Coroutine::Handle::from_address(p.continuation.address());
    return p.continuation;
  }
  return std::noop_coroutine();
}

std::coroutine_handle<> Coroutine::await_suspend(Handle parent) noexcept {
  auto& cp = h_.promise();
  // The child joins its parent's record, so one record serves the whole chain and stopping it ends
  // them together.
  cp.record = parent.promise().record;
  cp.continuation = parent;
  if (cp.record) {
    cp.record->wait = WaitState{WaitKind::Child, 0, 0, {}};
    cp.record->current = h_;
  }
  // Returning the handle starts the child at once; its own first wait then replaces the Child wait
  // set above.
  return h_;
}

void Coroutine::await_resume() const {
  // Passes the child's error on to the parent at its co_await, where it can be caught.
  if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
}

// Asks by id, so a handle kept after its coroutine has gone reads as not running.
bool CoroutineHandle::running() const { return g_current && g_current->CoroutineRunning(id_); }

}  // namespace bw
