// The loading overlay between scenes, and the intermediate loader.
//
// LoadingScene sits on the overlay (inactive until a scene change switches it on). Once
// active it loads `sceneName` in the background with the activation held back, shows
// "Scene Load " and the percentage on `loadingValue` and on the overlay's slider; when the
// load is ready (90 %) it shows "Scene Load 100%", holds `wait` seconds and lets the new
// scene replace the current one. A change once started runs to its end.
#pragma once
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Text;
class SceneLoadOperation;
}  // namespace bw

class LoadingScene : public bw::Component {
 public:
  BW_COMPONENT(LoadingScene)

  std::string sceneName;        // the scene to load
  bw::Ref<bw::GameObject> bg;   // shown while loading
  float wait = 1.0f;            // seconds held at 100 %
  bw::Ref<bw::Text> loadingValue;

  // Headless runs print each new progress text as "[Loading] Scene Load 46%".
  static inline bool printProgress = false;

  // "Scene Load " + the progress in percent without decimals + "%" (0.456 -> "Scene Load 46%").
  static std::string ProgressText(float progress);

  // The load under way (null before the overlay starts or when the scene is unknown).
  bw::SceneLoadOperation* operation() const { return op_.get(); }

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(bw::Reflector& r) override;

 private:
  bw::Coroutine Load();
  void Show(float progress, const std::string& text);
  std::shared_ptr<bw::SceneLoadOperation> op_;
  bool started_ = false;
  std::string shown_;
};

// The intermediate loader: when created, loads the scene named by the process-wide
// `sceneName` (set it before loading the loader's own scene).
class DeplenishLoad : public bw::Component {
 public:
  BW_COMPONENT(DeplenishLoad)
  inline static std::string sceneName;
  void Awake() override;
};

namespace bw {
class Runtime;
}

// A loading overlay (the template "UI/SceneLoading", inactive) that leads to `sceneName`;
// null (logged) when the template does not exist.
bw::GameObject* CreateLoadingOverlay(bw::Runtime& rt, const std::string& sceneName,
                                     const std::string& overlayTemplate = "UI/SceneLoading");
