// Developer tool: a line-up of characters in a hidden window, saved as screenshots, to check
// the looks by eye.   chara_shots <out-dir> [model ...]
// Without models: one character of each body type from the front, then from the side and a
// close-up of the faces; then a line-up of every avatar model, the items and the vehicles.
// Last, the five face icons, one over each head.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/modules.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "engine/render/render_module.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"
#include "game/avatar/chara_meshes.h"
#include "game/avatar/register_avatar.h"
#include "game/core/content_names.h"
#include "game/core/register_core.h"
#include "game/npc/face_icon.h"
#include "game/npc/register_npc.h"
#include "game/player/register_player.h"
#include "game/population/register_population.h"
#include "game/ui/register_ui.h"
#include "game/world/register_world.h"

namespace {

// Set in main before the first Shot, which uses it without a check. The runtime creates the
// object; this is only a pointer to it.
bw::GameObject* g_cam = nullptr;

// Takes one picture. The camera is moved before the frame is stepped, so that step and the render
// both see the new view. Each call advances the scene by one frame, so successive pictures are
// slightly apart in animation time. The path is printed only when the save succeeds, so the output
// lists the pictures that were written.
void Shot(bw::Runtime& rt, bw::Renderer& r, const std::string& path, bw::Vec3 eye, bw::Vec3 at, float fov) {
  g_cam->transform().SetPosition(eye);
  g_cam->transform().LookAt(at);
  g_cam->GetComponent<bw::Camera>()->fieldOfView = fov;
  rt.StepFrames(1);
  r.Render(rt);
  if (r.Screenshot(path)) std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : ".";
  std::vector<std::string> models;
  for (int i = 2; i < argc; ++i) models.push_back(argv[i]);
  if (models.empty())
    models = {"f02_blazer_010_h", "f03_sailor_020_h", "m01_blazer_010_h", "m02_blazer_010_h", "m05_suit_010_h"};
  // Locals are destroyed in reverse order, so the runtime goes first, then the renderer, and the
  // window it was initialised with goes last. Keep the declarations in this order.
  bw::Window window;
  bw::WindowConfig cfg;
  cfg.hidden = true;
  if (!window.Open(cfg)) return 1;
  bw::Renderer renderer;
  if (!renderer.Init(window)) return 1;

  // Tags, component types and materials are all registered before the template folder is added and
  // the first character is instantiated.
  game::RegisterGameTagsAndLayers();
  bw::RegisterEngineModuleComponents();  // every engine module's components, as the game has them
  RegisterCoreComponents();
  RegisterWorldComponents();
  RegisterPlayerComponents();
  RegisterUiComponents();
  RegisterPopulationComponents();
  RegisterAvatarComponents();
  RegisterNpcComponents();
  RegisterCharacterPartComponents();
  RegisterCharacterMaterials();
  {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(std::string(BW_SOURCE_DIR) + "/content/materials"))
      if (e.path().extension() == ".json") files.push_back(e.path());
    // directory_iterator gives no fixed order; sorting keeps the load order the same on each run.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      std::string error;
      // A file that loads nothing is reported and passed over; the line-up goes on with the other
      // materials.
      if (bw::MaterialLibrary::LoadFile(f.string(), &error) == 0 && !error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    }
  }

  bw::Runtime rt;
  bw::InstallRender(rt);
  bw::InstallAnim(rt);
  bw::SceneData::RegisterTemplateFolder(rt, std::string(BW_SOURCE_DIR) + "/content/templates");
  g_cam = rt.CreateObject("Main Camera");
  g_cam->SetTag("MainCamera");
  g_cam->AddComponent<bw::Camera>()->backgroundColor = {0.75f, 0.85f, 0.95f, 1};
  bw::GameObject* sun = rt.CreateObject("Sun");
  sun->transform().SetEulerAngles({40, -35, 0});
  sun->AddComponent<bw::Light>();
  bw::GameObject* ground = rt.CreateObject("Ground");
  auto* gmr = ground->AddComponent<bw::MeshRenderer>();
  gmr->mesh = bw::Mesh::Plane(bw::Vec2(60.0f), 6);
  gmr->SetSharedMaterial(bw::MaterialLibrary::Create({0.72f, 0.7f, 0.66f, 1}));

  std::vector<bw::GameObject*> line;
  const float gap = 0.9f;
  for (size_t i = 0; i < models.size(); ++i) {
    bw::GameObject* c = rt.Instantiate("Character/NPC/" + models[i]);
    // A model that can't be instantiated leaves a gap, because positions follow the index in
    // models while line holds only the characters that exist.
    if (!c) continue;
    c->SetActive(true);
    // Centres the row on x = 0: five models stand at -1.8, -0.9, 0, 0.9 and 1.8.
    c->transform().SetPosition({(static_cast<float>(i) - (models.size() - 1) * 0.5f) * gap, 0, 0});
    // The frames below are stepped without a render, so the animation must not wait for the
    // character to be seen.
    if (auto* a = c->GetComponent<bw::Animator>()) a->cullingMode = bw::AnimatorCullingMode::AlwaysAnimate;
    line.push_back(c);
  }
  // Gives the animations 40 frames to get under way before the first picture.
  rt.StepFrames(40);
  // The camera backs away as the row grows: five models give w = 4.5 and a distance of 2.2 + 3.6 =
  // 5.8.
  const float w = models.size() * gap;
  Shot(rt, renderer, out + "/lineup_front.png", {0, 1.2f, 2.2f + w * 0.8f}, {0, 0.85f, 0}, 40);
  // This distance is fixed, so a long row can run past the edges of the picture.
  Shot(rt, renderer, out + "/lineup_faces.png", {0, 1.45f, 2.0f}, {0, 1.35f, 0}, 45);
  // Aims at the first model, at x = -1.8 in a row of five, from a fixed place beside it.
  Shot(rt, renderer, out + "/lineup_left.png", {-1.4f, 1.5f, 1.1f}, {-(models.size() - 1) * 0.5f * gap, 1.3f, 0}, 35);
  Shot(rt, renderer, out + "/lineup_back.png", {0.5f, 1.4f, -(2.2f + w * 0.8f)}, {0, 0.85f, 0}, 40);
  for (auto* c : line) c->transform().SetEulerAngles({0, 60, 0});
  Shot(rt, renderer, out + "/lineup_turned.png", {0, 1.3f, 2.2f + w * 0.8f}, {0, 0.85f, 0}, 40);
  // The face icons, sprite 0 to 4 from left to right, as the behaviour code shows them.
  for (size_t i = 0; i < line.size(); ++i) {
    // Undoes the 60 degree turn from the picture before.
    line[i]->transform().SetEulerAngles({0, 0, 0});
    FaceIcon* icon = line[i]->GetComponentInChildren<FaceIcon>(true);
    if (!icon || !icon->image) continue;
    // Counts over the characters that exist and wraps round, so with five sprites a sixth
    // character shows sprite 0 again.
    icon->image->sprite = icon->icon[i % icon->icon.size()];
    icon->image->SetEnabled(true);
    icon->SetEnabled(true);
  }
  Shot(rt, renderer, out + "/lineup_face_icons.png", {0, 1.6f, 1.6f + w * 0.8f}, {0, 1.25f, 0}, 40);
  return 0;
}
