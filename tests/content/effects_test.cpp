// Effect templates and face icons: every effect instantiates with the materials it names and
// plays headless; the puddle lies flat on the ground; each face icon has a picture and a
// material; and a character's icon without a display of its own makes one and shows the
// sprite the behaviour code picks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "content_files.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/render_components.h"
#include "engine/render/render_module.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"
#include "game/npc/face_icon.h"
#include "game/npc/register_npc.h"

using content_test::ContentDir;
namespace fs = std::filesystem;

namespace {

class Effects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bw::RegisterRenderComponents();
    bw::RegisterUIComponents();
    RegisterNpcComponents();
    for (const char* f : {"/materials/effects.json", "/materials/face_icons.json"}) {
      std::string error;
      loaded += bw::MaterialLibrary::LoadFile(ContentDir() + f, &error);
      errors += error;
    }
  }
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    rt = std::make_unique<bw::Runtime>();
    bw::SceneData::RegisterTemplateFolder(*rt, ContentDir() + "/templates");  // "Effect/..." paths
  }
  void TearDown() override {
    rt.reset();
    OrderedUpdate::ResetForTests();
  }
  static std::vector<std::string> EffectNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(ContentDir() + "/templates/Effect"))
      if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static inline int loaded = 0;
  static inline std::string errors;
  std::unique_ptr<bw::Runtime> rt;
};

TEST_F(Effects, MaterialFilesLoadWithTheirPictures) {
  EXPECT_EQ(errors, "");
  EXPECT_GT(loaded, 10);
  for (const char* m : {"Material/Effect/Heart", "Material/Effect/Puddle", "Material/Effect/Smoke"}) {
    auto mat = bw::MaterialLibrary::Find(m);
    ASSERT_NE(mat, nullptr) << m;
    ASSERT_NE(mat->mainTexture(), nullptr) << m;
    EXPECT_EQ(mat->mainTexture()->width(), 64) << m;
  }
}

TEST_F(Effects, EveryEffectPlaysHeadlessWithTheMaterialsItNames) {
  const std::vector<std::string> names = EffectNames();
  // The ones the game and its content name; the folder may hold more.
  for (const char* needed : {"Piss", "Heart", "Blood", "Explosion"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << "no Effect/" << needed;
  const auto fallback = bw::MaterialLibrary::Find("Material/Particle");
  for (const std::string& n : names) {
    SCOPED_TRACE("Effect/" + n);
    bw::GameObject* fx = rt->Instantiate("Effect/" + n, bw::Vec3(0, 1, 0), bw::Quat(1, 0, 0, 0));
    ASSERT_NE(fx, nullptr);
    fx->SetActive(true);
    auto systems = fx->GetComponentsInChildren<bw::ParticleSystem>();
    auto decals = fx->GetComponentsInChildren<bw::Decal>();
    EXPECT_FALSE(systems.empty() && decals.empty()) << "shows nothing";
    // The most particles alive at once over its first second.
    int alive = 0;
    for (int f = 0; f < 60; ++f) {
      rt->Step();
      int now = 0;
      for (bw::ParticleSystem* ps : systems) now += ps->particleCount();
      alive = std::max(alive, now);
    }
    for (bw::ParticleSystem* ps : systems)
      EXPECT_NE(ps->material, fallback) << ps->gameObject()->name() << " kept the default material";
    for (bw::Decal* d : decals) EXPECT_NE(d->material, bw::MaterialLibrary::Find("Material/BulletHole"));
    if (!systems.empty()) {
      EXPECT_GT(alive, 0) << "no particle in its first second";
    }
  }
}

TEST_F(Effects, BurstsAndOverLifetimeValuesComeFromTheTemplate) {
  bw::GameObject* fx = rt->Instantiate("Effect/Explosion", bw::Vec3(0), bw::Quat(1, 0, 0, 0));
  ASSERT_NE(fx, nullptr);
  auto* fire = fx->transform().Find("Fire")->gameObject()->GetComponent<bw::ParticleSystem>();
  ASSERT_NE(fire, nullptr);
  ASSERT_EQ(fire->bursts.size(), 2u);
  EXPECT_EQ(fire->bursts[0].count, 40);
  EXPECT_FLOAT_EQ(fire->bursts[1].time, 0.08f);
  EXPECT_FALSE(fire->looping);
  EXPECT_FLOAT_EQ(fire->sizeOverLifetimeEnd, 2.0f);
  EXPECT_EQ(fire->material, bw::MaterialLibrary::Find("Material/Effect/Fire"));
}

// The game leaves the effect 1 m above the character's feet; its puddle lies on the ground,
// facing up.
TEST_F(Effects, ThePuddleLiesFlatOnTheGroundUnderTheCharacter) {
  const bw::Vec3 feet(3, 0, -2);
  bw::GameObject* fx = rt->Instantiate("Effect/Piss", feet + bw::Vec3(0, 1, 0), bw::Quat(1, 0, 0, 0));
  ASSERT_NE(fx, nullptr);
  fx->SetActive(true);
  auto decals = fx->GetComponentsInChildren<bw::Decal>();
  ASSERT_EQ(decals.size(), 1u);
  const bw::Transform& t = decals[0]->gameObject()->transform();
  EXPECT_GT(glm::dot(t.forward(), bw::Vec3(0, -1, 0)), 0.999f) << "the puddle must face into the ground";
  EXPECT_NEAR(t.position().y, feet.y, 0.03f);
  EXPECT_NEAR(t.position().x, feet.x, 1e-4f);
  EXPECT_NEAR(t.position().z, feet.z, 1e-4f);
}

TEST_F(Effects, EveryFaceIconHasAPictureAndAMaterial) {
  ASSERT_EQ(FaceIcon::DefaultIcons().size(), 5u) << "sprite numbers 0 to 4";
  for (const std::string& sprite : FaceIcon::DefaultIcons()) {
    SCOPED_TRACE(sprite);
    const std::string png = ContentDir() + "/UI/" + sprite + ".png";  // where the UI's images look too
    auto tex = bw::Texture::Load(png);
    ASSERT_NE(tex, nullptr) << png;
    EXPECT_EQ(tex->width(), 64);
    // A round badge: opaque in the middle, clear in the corners.
    EXPECT_GT(tex->GetPixel(32, 32).a, 0.99f);
    EXPECT_LT(tex->GetPixel(1, 1).a, 0.01f);
    auto mat = bw::MaterialLibrary::Find(FaceIcon::SpriteMaterial(sprite));
    ASSERT_NE(mat, nullptr);
    EXPECT_NE(mat->mainTexture(), nullptr);
  }
}

TEST_F(Effects, AnIconWithoutItsOwnDisplayMakesOneAndShowsThePickedSprite) {
  bw::GameObject* chara = rt->CreateObject("Chara", nullptr, false);
  bw::GameObject* holder = rt->CreateObject("FaceIcon", &chara->transform());
  holder->transform().SetLocalPosition({0, 2.3f, 0});
  FaceIcon* icon = holder->AddComponent<FaceIcon>();
  icon->exitTime = 3;
  icon->SetEnabled(false);
  chara->SetActive(true);
  ASSERT_NE(icon->image.get(), nullptr) << "the icon made no sprite holder";
  auto* sprite = dynamic_cast<bw::SpriteRenderer*>(icon->canvas.get());
  ASSERT_NE(sprite, nullptr) << "the icon made no camera-facing sprite";
  EXPECT_FALSE(sprite->enabled()) << "hidden until shown";
  ASSERT_EQ(icon->icon, FaceIcon::DefaultIcons());

  // What BehaviourMotor::ShowFaceIcon(4) does.
  icon->image->sprite = icon->icon[4];
  icon->image->SetEnabled(true);
  icon->SetEnabled(true);
  EXPECT_TRUE(sprite->enabled());
  EXPECT_EQ(sprite->material, bw::MaterialLibrary::Find("Material/FaceIcon/Love"));
  // A new pick while it shows is taken up at the next late update.
  icon->image->sprite = icon->icon[1];
  icon->OnLateUpdate();
  EXPECT_EQ(sprite->material, bw::MaterialLibrary::Find("Material/FaceIcon/Cry"));
  icon->SetEnabled(false);
  EXPECT_FALSE(sprite->enabled());
}

}  // namespace
