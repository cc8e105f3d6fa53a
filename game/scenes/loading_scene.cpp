#include "game/scenes/loading_scene.h"

#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_load.h"
#include "engine/ui/ui.h"

std::string LoadingScene::ProgressText(float progress) {
  return "Scene Load " + std::to_string(std::lround(progress * 100.0f)) + "%";
}

void LoadingScene::OnEnable() {
  if (started_) return;  // one-way: a second activation does not start a second load
  started_ = true;
  StartCoroutine(Load());
}

void LoadingScene::OnDisable() {
  // Switched off half-way (not by the switch itself): the change still runs to its end.
  if (op_ && !op_->isDone() && !op_->failed()) op_->allowSceneActivation = true;
}

void LoadingScene::Show(float progress, const std::string& text) {
  if (auto* slider = GetComponentInChildren<bw::Slider>(true)) {
    slider->maxValue = 1;
    slider->SetValueWithoutNotify(progress);
  }
  if (loadingValue) loadingValue->text = text;
  if (printProgress && text != shown_) {
    std::printf("[Loading] %s\n", text.c_str());
    std::fflush(stdout);
  }
  shown_ = text;
}

bw::Coroutine LoadingScene::Load() {
  bw::Runtime* rt = gameObject()->runtime();
  op_ = rt->LoadSceneAsync(sceneName);
  if (!op_) {
    // An unknown scene (or another change under way): the overlay goes away, the scene stays.
    bw::Log::Error("Loading overlay \"" + gameObject()->name() + "\": the scene \"" + sceneName +
                   "\" cannot be loaded");
    started_ = false;
    gameObject()->SetActive(false);
    co_return;
  }
  op_->allowSceneActivation = false;
  while (op_->progress() < bw::SceneLoadOperation::kPreparedProgress) {
    if (op_->failed()) {
      bw::Log::Error("Loading overlay: " + op_->error());
      op_ = nullptr;
      started_ = false;
      gameObject()->SetActive(false);
      co_return;
    }
    Show(op_->progress(), ProgressText(op_->progress()));
    if (bg) bg->SetActive(true);
    co_await bw::WaitForEndOfFrame();
  }
  Show(1.0f, "Scene Load 100%");
  co_await bw::WaitForSeconds(wait);
  // Nothing of the old scene's assets needs releasing here: templates stay registered and
  // objects go with their scene.
  op_->allowSceneActivation = true;
}

void LoadingScene::Reflect(bw::Reflector& r) {
  r.Field("sceneName", sceneName);
  r.Field("bg", bg);
  r.Field("wait", wait);
  r.Field("loadingValue", loadingValue);
}

void DeplenishLoad::Awake() {
  bw::Runtime* rt = gameObject()->runtime();
  if (sceneName.empty() || !rt->HasScene(sceneName)) {
    bw::Log::Warning("DeplenishLoad: no scene \"" + sceneName + "\" to load");
    return;
  }
  rt->LoadScene(sceneName);  // at the end of this frame: the loader's own scene is still being built
}

bw::GameObject* CreateLoadingOverlay(bw::Runtime& rt, const std::string& sceneName, const std::string& overlayTemplate) {
  bw::GameObject* tpl = rt.HasResource(overlayTemplate) ? rt.LoadResource(overlayTemplate) : nullptr;
  if (!tpl) {
    bw::Log::Error("No loading overlay template \"" + overlayTemplate + "\"");
    return nullptr;
  }
  bw::GameObject* overlay = rt.Instantiate(*tpl);
  overlay->SetActive(false);
  overlay->SetName("SceneLoading" + sceneName);
  if (auto* ls = overlay->GetComponent<LoadingScene>()) ls->sceneName = sceneName;
  return overlay;
}
