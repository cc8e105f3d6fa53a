// Loading a scene over several frames while the current one plays on.
//
//   auto op = rt.LoadSceneAsync("GameScene");
//   op->allowSceneActivation = false;        // hold the new scene back ...
//   ... each frame: show op->progress() ...  // 0 .. 0.9 while preparing, 0.9 once prepared
//   op->allowSceneActivation = true;         // ... and let it replace the current scene
//
// A scene registered with a plan (Runtime::RegisterScenePlan) is prepared in steps: one
// step a frame, each on a worker thread, joined at the end of the next frame (the main
// thread waits for it if it is not done yet). So the frame on which a load is prepared
// and the frame on which the scene activates depend only on the number of steps and on
// the game, never on the speed of the machine: same seed and input, same game. A scene
// registered with a plain builder has no preparation: it is prepared at the end of the
// frame that asked for it.
//
// Activation happens at the end of a frame (after the end-of-frame coroutines and the
// destruction of that frame): the current scene is unloaded, the plan's builder makes the
// new scene's objects on the main thread, the systems and scene-loaded listeners hear of
// it, as with Runtime::LoadSceneNow.
#pragma once
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace bw {

struct ScenePlan {
  // Work that touches no object, no runtime and no random generator (reading and parsing
  // files into the plan's own state), in order, one step a frame on a worker thread.
  std::vector<std::function<void()>> prepare;
  // Makes the scene's objects from what the steps prepared, on the main thread.
  SceneBuilder build;
};

class SceneLoadOperation {
 public:
  static constexpr float kPreparedProgress = 0.9f;

  const std::string& sceneName() const { return sceneName_; }
  // 0 to 0.9 while preparing (steps done / steps × 0.9), 0.9 once prepared and waiting
  // for activation, 1 once the scene is active.
  float progress() const { return progress_; }
  bool prepared() const { return stepsDone_ == stepCount_; }
  // The new scene is the active one.
  bool isDone() const { return done_; }
  // The load ended without its scene: a preparation step threw, or another scene load
  // (LoadSceneNow, LoadScene) came first. The current scene stays.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // When false the prepared scene waits at 0.9. Main thread only.
  bool allowSceneActivation = true;

 private:
  friend class Runtime;
  std::string sceneName_;
  ScenePlan plan_;
  size_t stepCount_ = 0, stepsDone_ = 0;
  std::future<void> worker_;
  float progress_ = 0;
  bool done_ = false;
  std::string error_;
};

}  // namespace bw
