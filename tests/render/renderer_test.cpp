#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <stb_image.h>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "gl_fixture.h"

namespace bw::test {
namespace {

constexpr float kTol = 2.5f / 255.0f;

void ExpectColor(const Color& got, const Color& want, float tol = kTol) {
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
}

class RendererTest : public GlTest {
 protected:
  Camera* MakeCamera(const Vec3& pos, const Vec3& lookAt) {
    GameObject* go = rt->CreateObject("Main Camera");
    go->SetTag("MainCamera");
    auto* cam = go->AddComponent<Camera>();
    go->transform().SetPosition(pos);
    go->transform().LookAt(lookAt);
    return cam;
  }
  Light* MakeSun(const Vec3& euler, const Color& c = {1, 1, 1, 1}) {
    GameObject* go = rt->CreateObject("Sun");
    go->transform().SetEulerAngles(euler);
    auto* l = go->AddComponent<Light>();
    l->color = c;
    l->shadowStrength = 1.0f;
    return l;
  }
  MeshRenderer* MakeBox(const Vec3& pos, std::shared_ptr<Material> m, const Vec3& size = Vec3(1.0f)) {
    GameObject* go = rt->CreateObject("Box");
    go->transform().SetPosition(pos);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = Mesh::Box(size);
    r->SetSharedMaterial(std::move(m));
    return r;
  }
  Color PixelAt(Camera* cam, const Vec3& world) {
    Vec3 s = cam->WorldToScreenPoint(world);
    return renderer.ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }
};

TEST_F(RendererTest, UnlitBoxShowsItsColourAgainstSolidBackground) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0.2f, 0.4f, 0.6f, 1};
  MakeBox({0, 0, 0}, MaterialLibrary::Create({0.9f, 0.1f, 0.3f, 1}, "Brindlewood/Unlit"));
  Frame();
  ExpectColor(renderer.ReadPixel(kW / 2, kH / 2), {0.9f, 0.1f, 0.3f, 1});
  ExpectColor(renderer.ReadPixel(2, 2), {0.2f, 0.4f, 0.6f, 1});
  ExpectColor(renderer.ReadPixel(kW - 3, kH - 3), {0.2f, 0.4f, 0.6f, 1});
}

TEST_F(RendererTest, LitBoxFacesFollowTheSunAndSkyShowsAround) {
  Camera* cam = MakeCamera({3, 3, -3}, {0, 0, 0});
  MakeSun({60, 30, 0});  // from above, behind the camera's left shoulder
  auto grey = MaterialLibrary::Create({0.8f, 0.8f, 0.8f, 1});
  MakeBox({0, 0, 0}, grey, Vec3(2.0f));
  Frame();
  Color top = PixelAt(cam, {0, 1.0f, 0});
  Color front = PixelAt(cam, {0.3f, -0.3f, -1.0f});  // the -Z face
  Color side = PixelAt(cam, {1.0f, -0.3f, -0.3f});   // the +X face
  // The sun shines down and along +Z: the top is brightest, the -Z face is lit, +X faces away.
  EXPECT_GT(Luma(top), Luma(side) + 0.05f);
  EXPECT_GT(Luma(front), Luma(side) + 0.02f);
  // Grey material under white light stays grey (no tint creeping in).
  EXPECT_NEAR(top.r, top.g, 0.08f);
  EXPECT_NEAR(top.g, top.b, 0.12f);
  // Default sky: blue above, paler towards the horizon.
  cam->transform()->LookAt(cam->transform()->position() + Vec3(0, 1, 0.6f));
  Frame();
  Color high = renderer.ReadPixel(kW / 2, kH / 2);
  EXPECT_GT(high.b, high.r + 0.25f);
  cam->transform()->LookAt(cam->transform()->position() + Vec3(0, 0.02f, -1));
  Frame();
  Color horizon = renderer.ReadPixel(kW / 2, kH / 2);
  EXPECT_GT(horizon.r, high.r + 0.2f);
}

TEST_F(RendererTest, ShadowDarkensTheGroundUnderAnObjectOnlyWhenOn) {
  Camera* cam = MakeCamera({0, 6, -8}, {0, 0, 0});
  MakeSun({90, 0, 0});  // straight down: the shadow falls right below
  auto ground = MaterialLibrary::Create({0.7f, 0.7f, 0.7f, 1});
  GameObject* g = rt->CreateObject("Ground");
  auto* gr = g->AddComponent<MeshRenderer>();
  gr->mesh = Mesh::Plane(Vec2(20.0f));
  gr->SetSharedMaterial(ground);
  MakeBox({0, 2, 0}, MaterialLibrary::Create({0.5f, 0.5f, 0.9f, 1}), {1.5f, 0.3f, 1.5f});
  // A ground point under the slab, seen past its front edge, and one in the open.
  Vec3 under(0, 0, -0.5f), open(4, 0, -0.5f);
  Display::SetShadows(ShadowQuality::Disable);
  Frame();
  EXPECT_FALSE(renderer.stats().shadowsDrawn);
  Color underOff = PixelAt(cam, under), openOff = PixelAt(cam, open);
  Display::SetShadows(ShadowQuality::HardOnly);
  Frame();
  EXPECT_TRUE(renderer.stats().shadowsDrawn);
  Color underOn = PixelAt(cam, under), openOn = PixelAt(cam, open);
  EXPECT_LT(Luma(underOn), Luma(underOff) - 0.15f);
  ExpectColor(openOn, openOff, 3.0f / 255.0f);
  ExpectColor(underOff, openOff, 3.0f / 255.0f);
}

TEST_F(RendererTest, StaticGroundIsCutIntoPiecesAndShadowedOnlyNearTheCamera) {
  Camera* cam = MakeCamera({0, 4, -8}, {0, 0, 4});
  MakeSun({90, 0, 0});  // straight down
  GameObject* g = rt->CreateObject("Ground");
  auto* gr = g->AddComponent<MeshRenderer>();
  gr->mesh = Mesh::Plane(Vec2(96.0f), 12);  // 288 triangles
  gr->SetSharedMaterial(MaterialLibrary::Create({0.7f, 0.7f, 0.7f, 1}));
  gr->isStatic = true;
  gr->castShadows = false;
  MakeBox({0, 2, 0}, MaterialLibrary::Create({0.5f, 0.5f, 0.9f, 1}), {1.5f, 0.3f, 1.5f});
  Display::SetShadows(ShadowQuality::Disable);
  Frame();
  // The pieces of the ground behind the camera are left out.
  EXPECT_LT(renderer.stats().triangles, 288 + 12);
  EXPECT_GT(renderer.stats().triangles, 100);
  Color farOff = PixelAt(cam, {0, 0, 40});
  Display::SetShadows(ShadowQuality::HardOnly);
  Frame();
  ASSERT_TRUE(renderer.stats().shadowsDrawn);
  Color under = PixelAt(cam, {0, 0, -0.5f}), open = PixelAt(cam, {4, 0, -0.5f});
  // Under the slab, in the shadow box: dark. Far away, past the box: lit as without shadows.
  EXPECT_LT(Luma(under), Luma(open) - 0.15f);
  ExpectColor(PixelAt(cam, {0, 0, 40}), farOff, 3.0f / 255.0f);
  ExpectColor(open, farOff, 3.0f / 255.0f);
}

TEST_F(RendererTest, ShadowCastersOutOfViewCastOnlyWhenTheirShadowReachesIt) {
  Camera* cam = MakeCamera({0, 6, -8}, {0, 0, 0});
  MakeSun({45, 0, 0});  // down and along +Z
  GameObject* g = rt->CreateObject("Ground");
  auto* gr = g->AddComponent<MeshRenderer>();
  gr->mesh = Mesh::Plane(Vec2(80.0f), 4);
  gr->SetSharedMaterial(MaterialLibrary::Create({0.7f, 0.7f, 0.7f, 1}));
  gr->castShadows = false;
  auto grey = MaterialLibrary::Create({0.5f, 0.5f, 0.5f, 1});
  MakeBox({0, 1, -20}, grey);  // behind the camera, its shadow too: left out
  MakeBox({0, 8, -12}, grey);  // behind and above the camera, its shadow on the ground in view
  Frame();
  ASSERT_TRUE(renderer.stats().shadowsDrawn);
  EXPECT_EQ(renderer.stats().shadowCasters, 1);
  EXPECT_LT(Luma(PixelAt(cam, {0, 0, -4.0f})), Luma(PixelAt(cam, {3, 0, -4.0f})) - 0.15f);
}

TEST_F(RendererTest, CullingDropsObjectsBehindTheCamera) {
  MakeCamera({0, 0, 0}, {0, 0, 1});
  auto m = MaterialLibrary::Create({1, 1, 1, 1});
  for (int i = 0; i < 5; ++i) MakeBox({static_cast<float>(i) - 2, 0, 10}, m);
  for (int i = 0; i < 7; ++i) MakeBox({static_cast<float>(i) - 3, 0, -10}, m);
  MakeBox({0, 0, 2000}, m);  // beyond the far plane
  Frame();
  EXPECT_EQ(renderer.stats().objectsDrawn, 5);
  EXPECT_EQ(renderer.stats().objectsCulled, 8);
}

TEST_F(RendererTest, MaterialChangesShowInPixelsAndInstancesStayApart) {
  Camera* cam = MakeCamera({0, 0, -6}, {0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  auto shared = MaterialLibrary::Create({0.2f, 0.8f, 0.2f, 1}, "Brindlewood/Unlit");
  MeshRenderer* a = MakeBox({-1.5f, 0, 0}, shared);
  MeshRenderer* b = MakeBox({1.5f, 0, 0}, shared);
  Frame();
  ExpectColor(PixelAt(cam, {-1.5f, 0, -0.5f}), {0.2f, 0.8f, 0.2f, 1});
  a->material()->SetColor("_Color", {0.9f, 0.5f, 0.1f, 1});
  Frame();
  ExpectColor(PixelAt(cam, {-1.5f, 0, -0.5f}), {0.9f, 0.5f, 0.1f, 1});
  ExpectColor(PixelAt(cam, {1.5f, 0, -0.5f}), {0.2f, 0.8f, 0.2f, 1});
  // Changing the shared material reaches the renderer that still uses it.
  shared->SetColor({0.1f, 0.2f, 0.9f, 1});
  Frame();
  ExpectColor(PixelAt(cam, {1.5f, 0, -0.5f}), {0.1f, 0.2f, 0.9f, 1});
  ExpectColor(PixelAt(cam, {-1.5f, 0, -0.5f}), {0.9f, 0.5f, 0.1f, 1});
  // Emission adds light on a lit material.
  b->SetSharedMaterial(MaterialLibrary::Create({0, 0, 0, 1}));
  b->material()->SetColor("_EmissionColor", {1, 1, 1, 1});
  Frame();
  ExpectColor(PixelAt(cam, {1.5f, 0, -0.5f}), {1, 1, 1, 1});
}

TEST_F(RendererTest, StaticObjectsAreMergedAndStillDrawn) {
  Camera* cam = MakeCamera({0, 30, -0.01f}, {0, 0, 0});  // looking straight down
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  auto red = MaterialLibrary::Create({1, 0, 0, 1}, "Brindlewood/Unlit");
  auto green = MaterialLibrary::Create({0, 1, 0, 1}, "Brindlewood/Unlit");
  for (int x = 0; x < 10; ++x)
    for (int z = 0; z < 10; ++z)
      MakeBox({static_cast<float>(x) * 2 - 9, 0, static_cast<float>(z) * 2 - 9}, x < 5 ? red : green)->isStatic = true;
  Frame();
  // One batch per 48 m cell the grid touches (it spans the cell corner at the origin);
  // plain colours of one shader share a batch.
  EXPECT_EQ(renderer.stats().staticBatches, 4);
  EXPECT_EQ(renderer.stats().objectsDrawn, 0);
  ExpectColor(PixelAt(cam, {-1, 0.5f, -1}), {1, 0, 0, 1});
  ExpectColor(PixelAt(cam, {1, 0.5f, -1}), {0, 1, 0, 1});
  // A colour change on a shared material reaches the batched objects.
  green->SetColor({0, 0, 1, 1});
  Frame();
  ExpectColor(PixelAt(cam, {1, 0.5f, -1}), {0, 0, 1, 1});
  ExpectColor(PixelAt(cam, {-1, 0.5f, -1}), {1, 0, 0, 1});
  // Disabling one static object rebuilds its batch without it.
  int hidden = 0;
  for (auto* r : rt->FindObjectsOfType<MeshRenderer>())
    if (glm::length(r->transform()->position() - Vec3(-1, 0, -1)) < 0.1f) {
      r->gameObject()->SetActive(false);
      ++hidden;
    }
  ASSERT_EQ(hidden, 1);
  Frame();
  EXPECT_EQ(renderer.stats().triangles, 99 * 12);
  ExpectColor(PixelAt(cam, {-1, 0.5f, -1}), {0, 0, 0, 1});
}

TEST_F(RendererTest, StaticBatchesDrawOnlyTheirPartsInViewAndLargeEnoughToSee) {
  // All in one 48 m cell, one material: one batch, drawn in part.
  Camera* cam = MakeCamera({8, 1, 8}, {8, 1, 20});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  auto white = MaterialLibrary::Create({1, 1, 1, 1}, "Brindlewood/Unlit");
  auto add = [&](const Vec3& p, float size) { MakeBox(p, white, Vec3(size))->isStatic = true; };
  for (int i = 0; i < 3; ++i) add({4.0f + static_cast<float>(i) * 4, 1, 20}, 1);  // in front
  for (int i = 0; i < 3; ++i) add({4.0f + static_cast<float>(i) * 4, 1, 2}, 1);   // behind the camera
  add({8, 1, 40}, 2);      // far, large: drawn
  add({9, 1, 40}, 0.05f);  // far, a fraction of a pixel: left out
  Frame();
  EXPECT_EQ(renderer.stats().staticBatches, 1);
  EXPECT_EQ(renderer.stats().triangles, 4 * 12);
  ExpectColor(PixelAt(cam, {8, 1, 39}), {1, 1, 1, 1});
  ExpectColor(PixelAt(cam, {4, 1, 19.5f}), {1, 1, 1, 1});
  // Turned round, the camera sees the three behind it and none of the rest.
  cam->transform()->LookAt({8, 1, 0});
  Frame();
  EXPECT_EQ(renderer.stats().triangles, 3 * 12);
  ExpectColor(PixelAt(cam, {8, 1, 2.5f}), {1, 1, 1, 1});
}

TEST_F(RendererTest, SimplerMeshesAreDrawnWhenTheObjectLooksSmall) {
  Camera* cam = MakeCamera({0, 0, -3}, {0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  MeshRenderer* r = MakeBox({0, 0, 0}, MaterialLibrary::Create({1, 1, 1, 1}, "Brindlewood/Unlit"));
  r->mesh = Mesh::Sphere(0.5f, 24, 16);
  auto coarse = Mesh::Sphere(0.5f, 8, 6), coarsest = Mesh::Sphere(0.5f, 5, 4);
  r->lods = {{coarse, 0.2f}, {coarsest, 0.05f}};
  // 1 m across at distance d spans 1 / (2 d tan 30°) of the view: 29% at 3 m, 14% at 6 m, 3% at 30 m.
  const struct {
    float distance;
    const Mesh* mesh;
  } cases[] = {{3, r->mesh.get()}, {6, coarse.get()}, {30, coarsest.get()}};
  for (const auto& c : cases) {
    cam->transform()->SetPosition({0, 0, -c.distance});
    Frame();
    EXPECT_EQ(renderer.stats().triangles, static_cast<int64_t>(c.mesh->triangleCount())) << c.distance;
    EXPECT_EQ(renderer.stats().simplerLevels, c.mesh == r->mesh.get() ? 0 : 1) << c.distance;
    ExpectColor(renderer.ReadPixel(kW / 2, kH / 2), {1, 1, 1, 1});
  }
  // A size given for the choice (a whole character's height) overrides the bounds.
  r->lodSize = 4.0f;
  cam->transform()->SetPosition({0, 0, -6});
  Frame();
  EXPECT_EQ(renderer.stats().triangles, static_cast<int64_t>(r->mesh->triangleCount()));
}

TEST_F(RendererTest, ToonOutlineDrawsAroundCharacters) {
  Camera* cam = MakeCamera({0, 1, -4}, {0, 1, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {1, 1, 1, 1};
  MakeSun({45, 0, 0});
  auto toon = std::make_shared<Material>(Shader::Find("Brindlewood/Toon Outline"));
  toon->SetColor("_Color", {0.9f, 0.9f, 0.9f, 1});
  toon->SetFloat("_Outline", 3.0f);
  toon->SetColor("_OutlineColor", {0, 0, 0, 1});
  GameObject* go = rt->CreateObject("Body");
  go->transform().SetPosition({0, 1, 0});
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = Mesh::Sphere(0.5f, 24, 16);
  r->SetSharedMaterial(toon);
  Frame();
  // Just outside the silhouette's right edge: the outline colour.
  Vec3 edge = cam->WorldToScreenPoint({0.5f, 1, 0});
  bool dark = false;
  for (int dx = 0; dx < 4; ++dx)
    if (Luma(renderer.ReadPixel(static_cast<int>(edge.x) + dx, static_cast<int>(edge.y))) < 0.2f) dark = true;
  EXPECT_TRUE(dark);
  toon->SetFloat("_Outline", 0);
  Frame();
  dark = false;
  for (int dx = 1; dx < 4; ++dx)
    if (Luma(renderer.ReadPixel(static_cast<int>(edge.x) + dx, static_cast<int>(edge.y))) < 0.2f) dark = true;
  EXPECT_FALSE(dark);
}

TEST_F(RendererTest, ScreenshotWritesThePngOfTheLastFrame) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 1, 1};
  MakeBox({0, 0, 0}, MaterialLibrary::Create({1, 1, 0, 1}, "Brindlewood/Unlit"));
  std::string path = (std::filesystem::temp_directory_path() / "bw_render_shot.png").string();
  std::remove(path.c_str());
  EXPECT_FALSE(renderer.Screenshot(path));  // nothing drawn yet
  Frame();
  ASSERT_TRUE(renderer.Screenshot(path));
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(0);
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  // Top-left row first in the file: background there, the box in the middle.
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[2], 255);
  const unsigned char* mid = data + ((kH / 2) * kW + kW / 2) * 4;
  EXPECT_EQ(mid[0], 255);
  EXPECT_EQ(mid[1], 255);
  EXPECT_EQ(mid[2], 0);
  stbi_image_free(data);
  std::remove(path.c_str());
  EXPECT_FALSE(renderer.Screenshot("/nonexistent-dir/x.png"));
}

TEST_F(RendererTest, ReducedRenderScaleDrawsSmallerAndFillsTheWindow) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  MakeBox({0, 0, 0}, MaterialLibrary::Create({1, 1, 1, 1}, "Brindlewood/Unlit"));
  Display::SetRenderScale(0.5f);
  Frame();
  EXPECT_EQ(renderer.stats().renderWidth, kW / 2);
  EXPECT_EQ(renderer.stats().renderHeight, kH / 2);
  ExpectColor(renderer.ReadPixel(kW / 4, kH / 4), {1, 1, 1, 1});
  Display::SetRenderScale(1.0f);
}

// Beams, decals and particles in front of a wall; with a sun, the shadowed
// variants of the programs draw them (a sun from behind the camera keeps the
// wall lit).
class StreamedGeometryTest : public RendererTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamedGeometryTest, ParticlesBeamsAndDecalsReachThePicture) {
  if (GetParam()) {
    MakeSun({30, 0, 0});
    Display::SetShadows(ShadowQuality::HardOnly);
  }
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  GameObject* lineObj = rt->CreateObject("Beam");
  auto* line = lineObj->AddComponent<LineRenderer>();
  line->positions = {{-3, 1, 0}, {3, 1, 0}};
  line->startWidth = line->endWidth = 0.3f;
  line->startColor = line->endColor = {1, 0, 0, 1};
  auto wall = MaterialLibrary::Create({1, 1, 1, 1}, "Brindlewood/Unlit");
  MakeBox({0, -1, 1}, wall, {4, 1, 0.2f});
  Decal::Spawn(*rt, {0, -1, 0.9f}, {0, 0, -1}, MaterialLibrary::Find("Material/BulletHole"), {0.6f, 0.6f});
  GameObject* psObj = rt->CreateObject("Puff");
  psObj->transform().SetPosition({0, -2.2f, 0});
  auto* ps = psObj->AddComponent<ParticleSystem>();
  ps->rateOverTime = 0;
  ps->shape = ParticleShape::Point;
  ps->startSpeedMin = ps->startSpeedMax = 0;
  ps->startSizeMin = ps->startSizeMax = 0.6f;
  ps->startColor = ps->startColor2 = {0, 1, 0, 1};
  ps->material = MaterialLibrary::Create({1, 1, 1, 1}, "Brindlewood/Unlit");
  ps->Emit(1);
  Frame();
  EXPECT_GT(PixelAt(cam, {0, 1, 0}).r, 0.5f);
  EXPECT_LT(Luma(PixelAt(cam, {0, -1, 0.9f})), 0.5f);  // the hole's dark core on the white wall
  EXPECT_GT(PixelAt(cam, {0.8f, -1, 0.9f}).r, 0.9f);   // wall around it
  EXPECT_GT(PixelAt(cam, {0, -2.2f, 0}).g, 0.9f);
  EXPECT_EQ(renderer.stats().particles, 1);
  EXPECT_EQ(renderer.stats().shadowsDrawn, GetParam());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSun, StreamedGeometryTest, ::testing::Bool());

TEST(RendererEs, ShadersCompileAsGlEs30) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Window w;
  WindowConfig cfg;
  cfg.width = 64;
  cfg.height = 64;
  cfg.gles = true;
  cfg.hidden = true;
  if (!w.Open(cfg)) GTEST_SKIP() << "no OpenGL ES 3.0 context here: " << w.lastError();
  std::string err;
  EXPECT_TRUE(Renderer::CompileAllShaders(true, &err)) << err;
  Renderer r;
  ASSERT_TRUE(r.Init(w)) << r.lastError();
  // A frame with a static batch: GL ES has no multi-draw, the chunks go one by one.
  Display::SetRenderScale(1.0f);
  Display::SetShadows(ShadowQuality::HardOnly);
  RenderSettings::Reset();
  RenderSettings::fog = false;
  Runtime rt;
  GameObject* camObj = rt.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  auto* cam = camObj->AddComponent<Camera>();
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  camObj->transform().SetPosition({0, 0, -5});
  auto unlit = MaterialLibrary::Create({0.2f, 0.9f, 0.4f, 1}, "Brindlewood/Unlit");
  for (float x : {20.0f, 0.0f}) {  // two chunks of one batch, one out of view
    GameObject* go = rt.CreateObject("Box");
    go->transform().SetPosition({x, 0, 0});
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->mesh = Mesh::Box(Vec3(1.0f));
    mr->SetSharedMaterial(unlit);
    mr->isStatic = true;
  }
  r.Render(rt);
  EXPECT_EQ(r.stats().triangles, 12);
  Color c = r.ReadPixel(32, 32);
  EXPECT_NEAR(c.g, 0.9f, 0.02f);
  EXPECT_NEAR(c.r, 0.2f, 0.02f);
  RenderSettings::Reset();
}

}  // namespace
}  // namespace bw::test
