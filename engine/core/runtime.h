// The runtime: owns every live GameObject, runs the frame, loads scenes.
//
// Frame order (Runtime::Step), written down once in docs/architecture.md:
//   1. Start for components enabled since the last frame
//   2. fixed steps due this frame (0..kMaxFixedStepsPerFrame): FixedUpdate, systems' fixed step
//      (physics and its contact callbacks), WaitForFixedUpdate coroutines
//   3. Start for components enabled during the fixed steps
//   4. Update
//   5. coroutines waiting for a time, a frame or a condition
//   6. systems' after-update (navigation, animation and its events, IK)
//   7. LateUpdate
//   8. systems' after-late-update (cameras, render preparation)
//   9. end of frame: WaitForEndOfFrame coroutines, timed and deferred destruction, a requested scene change
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"

namespace bw {

// An engine module that takes part in the frame (physics, navigation, animation, rendering).
class System {
 public:
  virtual ~System() = default;
  virtual const char* name() const = 0;
  virtual void FixedStep(float dt) {}
  virtual void AfterUpdate(float dt) {}
  virtual void AfterLateUpdate(float dt) {}
  virtual void EndOfFrame() {}
  // The active scene is about to be unloaded (after its objects got OnDisable/OnDestroy).
  virtual void SceneUnloaded() {}
  // A scene finished loading (objects created and enabled, none started).
  virtual void SceneLoaded(std::string_view sceneName) {}
};

using SceneBuilder = std::function<void(Runtime&)>;
struct ScenePlan;           // engine/core/scene_load.h
class SceneLoadOperation;   // engine/core/scene_load.h

class Runtime {
 public:
  static constexpr int kMaxFixedStepsPerFrame = 4;

  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime in use (the last one constructed and not yet destroyed).
  static Runtime* Current();

  // --- objects -----------------------------------------------------------
  // A new active object at the scene root (or under `parent`).
  // Pass active = false to set fields before Awake runs (Awake comes with SetActive(true)).
  GameObject* CreateObject(std::string name, Transform* parent = nullptr, bool active = true);
  // Deep copy of an object and its children, components and their fields;
  // references inside the copied hierarchy are remapped to the copy.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                          Transform* parent = nullptr);
  // Instantiate the template registered at a resource path ("Character/f02_blazer_010_h"); null when unknown.
  GameObject* Instantiate(std::string_view resourcePath, Transform* parent = nullptr);
  GameObject* Instantiate(std::string_view resourcePath, const Vec3& position, const Quat& rotation);

  // Destroy at the end of this frame (or after `delay` seconds of game time).
  void Destroy(GameObject* go, float delay = 0);
  void Destroy(Component* c, float delay = 0);
  // Destroy now (loading code and tests).
  void DestroyImmediate(GameObject* go);
  void DestroyImmediate(Component* c);
  void DontDestroyOnLoad(GameObject* go);

  // Active object by name, or by a path "Root/Child".
  GameObject* Find(std::string_view nameOrPath) const;
  // Active objects with a tag, in creation order.
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  // Every live object (active or not) in creation order; roots only with rootsOnly.
  std::vector<GameObject*> AllObjects(bool rootsOnly = false) const;
  size_t objectCount() const { return objects_.size(); }
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& o : objects_)
      if (includeInactive || o->activeInHierarchy())
        if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& o : objects_)
      if (includeInactive || o->activeInHierarchy())
        for (auto* c : o->GetComponents<T>()) out.push_back(c);
    return out;
  }

  // --- templates (objects outside the world; no lifecycle) ----------------
  GameObject* CreateTemplate(std::string name, Transform* parent = nullptr);
  // Register a builder for a resource path; the template is built on first use.
  void RegisterResource(std::string path, std::function<void(GameObject& root)> build);
  bool HasResource(std::string_view path) const;
  // The template at a resource path, built on first use; null when unknown.
  GameObject* LoadResource(std::string_view path);
  std::vector<std::string> ResourcePaths() const;

  // --- scenes ------------------------------------------------------------
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  std::vector<std::string> SceneNames() const;
  // Change scene at the end of this frame.
  void LoadScene(std::string_view name);
  // Change scene now; returns false for an unknown scene.
  bool LoadSceneNow(std::string_view name);
  const std::string& activeScene() const { return activeScene_; }
  // A scene prepared in steps and then built (engine/core/scene_load.h); `planner` makes a
  // fresh plan for each load. LoadSceneNow runs the whole plan at once.
  void RegisterScenePlan(std::string name, std::function<ScenePlan()> planner);
  // Load a scene over several frames (engine/core/scene_load.h); null for an unknown scene
  // or while another such load runs.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name);
  // The load over several frames in progress, else null.
  SceneLoadOperation* sceneLoadInProgress() const { return asyncLoad_.get(); }
  // Called after each scene load, before any of its components starts.
  int AddSceneLoadedListener(std::function<void(std::string_view)> fn);
  void RemoveSceneLoadedListener(int id);

  // --- frame -------------------------------------------------------------
  // Run one frame of game time (1/60 s times the time scale).
  void Step();
  void StepFrames(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) Step();
  }
  void AddSystem(System* s);
  void RemoveSystem(System* s);
  template <class T>
  T* GetSystem() const {
    for (auto* s : systems_)
      if (auto* t = dynamic_cast<T*>(s)) return t;
    return nullptr;
  }
  // Unscaled real time source (seconds); the headless loop leaves it on game time.
  void SetRealTimeSource(std::function<double()> fn) { realTime_ = std::move(fn); }

  // --- time (read through bw::Time) ---------------------------------------
  struct Clock {
    double time = 0, unscaledTime = 0;
    float deltaTime = 0, unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    double fixedAccumulator = 0;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
  };
  Clock& clock() { return clock_; }
  double realTime() const;

  // The transforms whose pose changed since the last call, among those watched or with watched
  // ones below them (see Transform::SetWatchSlot), each once, in the order they first changed.
  void TakeMovedTransforms(std::vector<Transform*>& out);

  // --- coroutines (through Component) --------------------------------------
  CoroutineHandle StartCoroutine(Component* owner, Coroutine c);
  void StopCoroutine(CoroutineHandle h);
  void StopCoroutinesOf(Component* owner);
  bool CoroutineRunning(uint64_t id) const;
  size_t coroutineCount() const;

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend Component* AttachClone(GameObject&, Component*, uint8_t, bool);
  friend void detail::SetWait(std::coroutine_handle<Coroutine::promise_type>, WaitState);
  void Uncount(CoroutineRecord* r);
  struct Impl;

  GameObject* NewObject(std::string name, Transform* parent, bool isTemplate);
  GameObject* CloneTree(const GameObject& src, Transform* parent, bool asTemplate,
                        std::unordered_map<const Object*, Object*>& map);
  void ActivateTree(GameObject* root);
  void ComponentAttached(Component* c);
  void ComponentActivated(Component* c);    // becomes enabled and active
  void ComponentDeactivated(Component* c);  // stops being enabled and active
  void OnActiveChanged(GameObject* go, bool nowActive);
  void Retagged(GameObject* go, const std::string& oldTag);
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void FreeObject(GameObject* go);
  void NoteMoved(Transform* t) { moved_.push_back(t); }
  void RunStarts();
  void RunPhase(int phase);
  void ResumeCoroutines(int which);
  void ProcessDestroys();
  void UnloadScene();
  void ActivateScene(std::string_view name, const SceneBuilder& builder);
  void AdvanceSceneLoad();
  void CancelSceneLoad(const std::string& why);

  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<GameObject>> objects_;  // live world, creation order
  std::vector<System*> systems_;
  std::vector<Transform*> moved_;  // see TakeMovedTransforms (a freed one is taken out)
  Clock clock_;
  std::function<double()> realTime_;
  std::string activeScene_;
  std::string pendingScene_;
  std::shared_ptr<SceneLoadOperation> asyncLoad_;
};

}  // namespace bw
