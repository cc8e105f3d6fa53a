// Meshes, materials, renderers and particles without a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/display.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/render/particles.h"
#include "engine/render/render_components.h"

namespace bw {
namespace {

// Cross product of two edges: its direction follows the order of the indices and its length is
// twice the triangle's area. It is left unnormalised because the extrusion test reads areas from
// it. `i` is the position of a triangle's first index, so callers step by 3; nothing here checks
// the range.
Vec3 FaceNormal(const Mesh& m, size_t i) {
  const Vec3& a = m.vertices[m.indices[i]].position;
  const Vec3& b = m.vertices[m.indices[i + 1]].position;
  const Vec3& c = m.vertices[m.indices[i + 2]].position;
  return glm::cross(b - a, c - a);
}

struct ShapeCase {
  const char* name;
  std::function<std::shared_ptr<Mesh>()> make;
  Vec3 size;
};

TEST(MeshShapes, ClosedShapesFaceOutwardAndHaveTheirSize) {
  const ShapeCase cases[] = {
      {"box", [] { return Mesh::Box({2, 1, 3}); }, {2, 1, 3}},
      {"sphere", [] { return Mesh::Sphere(0.5f, 12, 8); }, {1, 1, 1}},
      {"cylinder", [] { return Mesh::Cylinder(0.5f, 2, 12); }, {1, 2, 1}},
      {"capsule", [] { return Mesh::Capsule(0.5f, 2, 12, 3); }, {1, 2, 1}},
      {"cone", [] { return Mesh::Cone(0.5f, 1, 12); }, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    auto m = c.make();
    ASSERT_FALSE(m->indices.empty()) << c.name;
    ASSERT_EQ(m->indices.size() % 3, 0u) << c.name;
    Vec3 size = m->bounds().max - m->bounds().min;
    EXPECT_NEAR(size.x, c.size.x, 0.02f) << c.name;
    EXPECT_NEAR(size.y, c.size.y, 0.02f) << c.name;
    EXPECT_NEAR(size.z, c.size.z, 0.02f) << c.name;
    Vec3 centre = m->bounds().center();
    int inward = 0;
    for (size_t i = 0; i < m->indices.size(); i += 3) {
      Vec3 n = FaceNormal(*m, i);
      // A triangle with no area has a zero normal, so its dot product below would be 0 and count
      // as inward.
      if (glm::length(n) < 1e-9f) continue;  // degenerate pole triangles
      Vec3 mid = (m->vertices[m->indices[i]].position + m->vertices[m->indices[i + 1]].position +
                  m->vertices[m->indices[i + 2]].position) / 3.0f;
      // This holds only for convex shapes: the centre of the bounds lies inside them, so an
      // outward normal points the same way as the line from the centre to the face. A concave
      // shape needs another check, such as the areas summed in the next test.
      if (glm::dot(n, mid - centre) <= 0) ++inward;
    }
    EXPECT_EQ(inward, 0) << c.name;
  }
}

TEST(MeshShapes, ExtrudedConcaveOutlineHasFullCapsEitherWinding) {
  // An L of area 3 (three unit squares), given clockwise.
  std::vector<Vec2> l = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
  auto m = Mesh::Extrude(l, 2.0f);
  float up = 0, down = 0;
  for (size_t i = 0; i < m->indices.size(); i += 3) {
    Vec3 n = FaceNormal(*m, i);
    // Half of `n.y` is the triangle's area seen from above. A cap triangle of area 0.5 has `n.y` =
    // 1 and adds 0.5, while walls have `n.y` near 0 and fall under the threshold. A triangle
    // turned the wrong way would land in the other sum.
    if (n.y > 1e-6f) up += n.y * 0.5f;
    if (n.y < -1e-6f) down += -n.y * 0.5f;
  }
  // Filling the notch of the L would give more than 3 and a hole in a cap less. Six corners cut
  // into 6 - 2 = 4 triangles, which is the count per cap used below.
  EXPECT_NEAR(up, 3.0f, 1e-4f);
  EXPECT_NEAR(down, 3.0f, 1e-4f);
  EXPECT_NEAR(m->bounds().max.y, 2.0f, 1e-5f);
  // Six walls of two triangles, and two caps of four.
  EXPECT_EQ(m->triangleCount(), 6u * 2 + 2u * 4);
}

TEST(MeshShapes, MergeKeepsWindingUnderMirroringAndBakesColour) {
  auto box = Mesh::Box();
  // The scale applies first, then the move, so x becomes 5 - x and a box reaching from -0.5 to 0.5
  // lands between 4.5 and 5.5. A mirror reverses the turn of each triangle, so the merge has to
  // swap the index order to keep faces outward.
  Mat4 mirror = glm::scale(glm::translate(Mat4(1.0f), {5, 0, 0}), {-1, 1, 1});
  auto merged = Mesh::Merge({{box.get(), Mat4(1.0f), {1, 0, 0, 1}}, {box.get(), mirror, {0, 1, 0, 1}}});
  ASSERT_EQ(merged->vertices.size(), box->vertices.size() * 2);
  for (size_t i = 0; i < merged->indices.size(); i += 3) {
    const Vertex& v = merged->vertices[merged->indices[i]];
    // Compares the normal given by the index order with the stored one. If only one of the two
    // were turned by the mirror, the product would be negative.
    EXPECT_GT(glm::dot(FaceNormal(*merged, i), v.normal), 0) << "triangle " << i / 3;
  }
  // The first and last vertices stand for the two parts, which relies on the merge keeping its
  // parts in the order given.
  EXPECT_EQ(merged->vertices.front().color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(merged->vertices.back().color, (Color{0, 1, 0, 1}));
  EXPECT_NEAR(merged->bounds().max.x, 5.5f, 1e-5f);
}

TEST(Materials, PropertiesReadDefaultsAndSurviveShaderSwitches) {
  Material m(Shader::Find("Brindlewood/Cutout"));
  EXPECT_TRUE(m.HasProperty("_Cutoff"));
  // Nothing has been set yet, so this value comes from the shader's own default.
  EXPECT_FLOAT_EQ(m.GetFloat("_Cutoff"), 0.5f);
  EXPECT_FALSE(m.HasProperty("_Outline"));
  m.SetColor("_Color", {0.78f, 0.78f, 0.78f, 1});
  // The character look switch: to the toon shader with its properties, then back.
  m.SetShader(Shader::Find("Brindlewood/Toon Outline"));
  EXPECT_TRUE(m.HasProperty("_Outline"));
  m.SetFloat("_Outline", 0.3f);
  m.SetColor("_OutlineColor", {0, 0, 0, 1});
  EXPECT_EQ(m.shader()->name, "Brindlewood/Toon Outline");
  EXPECT_EQ(m.GetColor("_Color"), (Color{0.78f, 0.78f, 0.78f, 1}));
  m.SetShader(Shader::Find("Brindlewood/Cutout"));
  EXPECT_EQ(m.shader()->name, "Brindlewood/Cutout");
  // The cutout shader does not declare `_Outline`, yet the value is still there: values belong to
  // the material, and a shader switch drops none of them.
  EXPECT_FLOAT_EQ(m.GetFloat("_Outline"), 0.3f);
  EXPECT_EQ(Shader::Find("No/Such"), nullptr);
  uint32_t v = m.version();
  m.SetFloat("_Cutoff", 0.2f);
  // Only growth is checked, not the size of the step, so a change may raise the counter by more
  // than one.
  EXPECT_GT(m.version(), v);
}

TEST(Materials, LibraryNamesTheGamesMaterials) {
  for (const char* name : {"Material/Default", "Material/Sky", "Material/RainSky", "Material/SnowSky",
                           "Material/BulletHole", "Material/BloodDecal", "Material/Beam"})
    EXPECT_NE(MaterialLibrary::Find(name), nullptr) << name;
  auto mine = MaterialLibrary::Create({1, 0, 0, 1});
  MaterialLibrary::Register("Material/ReturnBloodUniform", mine);
  EXPECT_EQ(MaterialLibrary::Find("Material/ReturnBloodUniform"), mine);
  // Registering also names the material, by the part of the path after the last slash.
  EXPECT_EQ(mine->name, "ReturnBloodUniform");
  EXPECT_EQ(MaterialLibrary::Find("Material/Nope"), nullptr);
  EXPECT_TRUE(MaterialLibrary::Find("Material/Sky")->HasProperty("_Tint"));
}

TEST(MeshRenderers, InstanceMaterialsBelongToOneRendererAndItsCopies) {
  Runtime rt;
  auto shared = MaterialLibrary::Create({0.5f, 0.5f, 0.5f, 1});
  GameObject* a = rt.CreateObject("A");
  auto* ra = a->AddComponent<MeshRenderer>();
  ra->SetSharedMaterial(shared);
  GameObject* b = rt.CreateObject("B");
  auto* rb = b->AddComponent<MeshRenderer>();
  rb->SetSharedMaterial(shared);
  // The first call gives this renderer a material of its own; from then on the same pointer comes
  // back, so it can be kept while editing.
  Material* inst = ra->material();
  EXPECT_EQ(ra->material(), inst);  // made once, then reused
  inst->SetColor({1, 0, 0, 1});
  EXPECT_EQ(shared->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(rb->sharedMaterial(), shared);
  // A copy of an object with an instance material gets an instance of its own.
  GameObject* c = rt.Instantiate(*a);
  auto* rc = c->GetComponent<MeshRenderer>();
  ASSERT_NE(rc, nullptr);
  // The copy is made after the instance exists. Had both renderers kept one instance, turning the
  // copy blue below would also recolour the original.
  EXPECT_NE(rc->sharedMaterial().get(), inst);
  EXPECT_EQ(rc->sharedMaterial()->color(), (Color{1, 0, 0, 1}));
  rc->material()->SetColor({0, 0, 1, 1});
  EXPECT_EQ(inst->color(), (Color{1, 0, 0, 1}));
  // A copy of a renderer using the shared material keeps sharing it.
  GameObject* d = rt.Instantiate(*b);
  EXPECT_EQ(d->GetComponent<MeshRenderer>()->sharedMaterial(), shared);
}

// The renderers drawn are the enabled ones, in the order they were last enabled, through copies
// (which carry the original's place in the list), switching off and on, and destroying.
TEST(MeshRenderers, EnabledListFollowsEnablesCopiesAndDestroys) {
  Runtime rt;
  std::vector<MeshRenderer*> made;
  for (int i = 0; i < 40; ++i) made.push_back(rt.CreateObject("R" + std::to_string(i))->AddComponent<MeshRenderer>());
  std::vector<MeshRenderer*> expect;
  // Takes out 1, 5, 9 and so on up to 37, ten renderers from the middle of the list, so the order
  // of the rest has to survive removals.
  for (int i = 0; i < 40; ++i)
    if (i % 4 == 1) made[i]->SetEnabled(false);  // out
  MeshRenderer* copy = rt.Instantiate(*made[2]->gameObject())->GetComponent<MeshRenderer>();
  made[5]->SetEnabled(true);  // back in, at the end
  for (int i = 0; i < 40; ++i)
    if (i % 6 == 0) rt.DestroyImmediate(made[i]->gameObject());
  // The destroyed ones are 0, 6, 12 up to 36: seven, all even, so none was among the ten switched
  // off. That leaves 40 - 10 - 7 = 23 originals in their first order, then the copy, then number
  // 5, which was enabled last.
  for (int i = 0; i < 40; ++i)
    if (i % 4 != 1 && i % 6 != 0) expect.push_back(made[i]);
  expect.push_back(copy);
  expect.push_back(made[5]);
  EXPECT_EQ(MeshRenderer::enabledRenderers(), expect);
  // Destroying the original leaves its copy listed, and the other way round.
  rt.DestroyImmediate(made[2]->gameObject());
  // `made[2]` is already destroyed here; the pointer is only compared, never followed.
  expect.erase(std::find(expect.begin(), expect.end(), made[2]));
  EXPECT_EQ(MeshRenderer::enabledRenderers(), expect);
  rt.DestroyImmediate(copy->gameObject());
  expect.erase(std::find(expect.begin(), expect.end(), copy));
  EXPECT_EQ(MeshRenderer::enabledRenderers(), expect);
  // Walks the test's own vector, since each switch-off takes an entry out of the live list. That
  // list is static, so leftovers from another test would also break the comparisons above.
  for (MeshRenderer* r : expect) r->SetEnabled(false);
  EXPECT_TRUE(MeshRenderer::enabledRenderers().empty());
}

// A renderer names its mesh and materials by what they are registered as now.
TEST(MeshRenderers, ReflectedNamesFollowTheLibraries) {
  auto first = Mesh::Box(Vec3(1.0f));
  auto second = Mesh::Box(Vec3(2.0f));
  MeshLibrary::Register("Mesh/Test/B", first);
  // B was registered earlier, but A is the answer: names are ranked by their text, not by when
  // they were added.
  MeshLibrary::Register("Mesh/Test/A", first);  // two names: the first in order is given
  EXPECT_EQ(MeshLibrary::NameOf(first.get()), "Mesh/Test/A");
  MeshLibrary::Register("Mesh/Test/A", second);  // the name now stands for another mesh
  EXPECT_EQ(MeshLibrary::NameOf(first.get()), "Mesh/Test/B");
  EXPECT_EQ(MeshLibrary::NameOf(second.get()), "Mesh/Test/A");
  // Registering null takes the name away, and a mesh without a name gives an empty string.
  MeshLibrary::Register("Mesh/Test/B", nullptr);
  EXPECT_EQ(MeshLibrary::NameOf(first.get()), "");
  EXPECT_EQ(MeshLibrary::NameOf(MeshLibrary::Find("Mesh/Cube").get()), "Mesh/Cube");

  auto mat = MaterialLibrary::Create({0, 1, 0, 1});
  MaterialLibrary::Register("Material/Test/Green", mat);
  EXPECT_EQ(MaterialLibrary::PathOf(mat.get()), "Material/Test/Green");
  EXPECT_EQ(MaterialLibrary::PathOf(MaterialLibrary::Find("Material/Default").get()), "Material/Default");

  // What the world's dump says of a renderer.
  Runtime rt;
  auto* r = rt.CreateObject("R")->AddComponent<MeshRenderer>();
  r->mesh = second;
  r->SetSharedMaterial(mat);
  const std::string dump = SceneData::DumpWorld(rt);
  // The quotes are part of the search, so the path must appear as a whole string and not as the
  // start of a longer one.
  EXPECT_NE(dump.find("\"Mesh/Test/A\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Material/Test/Green\""), std::string::npos) << dump;
  // The libraries are static and outlive this runtime, so the test names are taken out again.
  MaterialLibrary::Register("Material/Test/Green", nullptr);
  MeshLibrary::Register("Mesh/Test/A", nullptr);
  EXPECT_EQ(MaterialLibrary::PathOf(mat.get()), "");
}

TEST(Lights, SunIsTheChosenOrBrightestDirectionalLight) {
  Runtime rt;
  // The chosen sun is a static setting, so it is cleared before the first check and again at the
  // end, when the lights of this runtime are about to go.
  RenderSettings::Reset();
  EXPECT_EQ(Light::sun(), nullptr);
  GameObject* a = rt.CreateObject("A");
  auto* la = a->AddComponent<Light>();
  la->intensity = 0.5f;
  GameObject* b = rt.CreateObject("B");
  b->transform().SetEulerAngles({90, 0, 0});
  auto* lb = b->AddComponent<Light>();
  lb->intensity = 1.0f;
  // With no light chosen, the brighter one wins: 1.0 against 0.5.
  EXPECT_EQ(Light::sun(), lb);
  EXPECT_NEAR(glm::length(lb->direction() - Vec3(0, -1, 0)), 0, 1e-5f);  // pitched 90: shining down
  RenderSettings::sun = la;
  // The chosen light wins although it is the dimmer one, but only while its object is active;
  // below, the choice falls back to the brightest.
  EXPECT_EQ(Light::sun(), la);
  a->SetActive(false);
  EXPECT_EQ(Light::sun(), lb);
  RenderSettings::Reset();
}

class Particles : public ::testing::Test {
 protected:
  // The quality level is global and one of the tests lowers it, so it is set before and after each
  // test.
  void SetUp() override { Display::SetQualityLevel(2); }
  void TearDown() override { Display::SetQualityLevel(2); }
  // The object starts inactive so that `playOnAwake` can be cleared before the system wakes.
  // Created active, it could already be playing when the test gets it.
  ParticleSystem* Make(Runtime& rt) {
    GameObject* go = rt.CreateObject("PS", nullptr, false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    go->SetActive(true);
    return ps;
  }
  static constexpr float kDt = 1.0f / 60.0f;
};

TEST_F(Particles, BurstsFireOnceAndParticlesDieAfterTheirLifetime) {
  Runtime rt;
  ParticleSystem* ps = Make(rt);
  ps->ApplyPreset(ParticlePreset::Blood);
  EXPECT_FALSE(ps->isPlaying());
  ps->Play();
  ps->Simulate(kDt);
  // One step is enough for the whole burst of 30, so emission does not wait for a rate.
  EXPECT_EQ(ps->particleCount(), 30);
  for (int i = 0; i < 30; ++i) ps->Simulate(kDt);  // half a second: lifetimes are 0.5 to 0.9 s
  EXPECT_LE(ps->particleCount(), 30);
  EXPECT_GT(ps->particleCount(), 0);
  // Makes 91 steps in all, about 1.52 s, which is past the longest lifetime of 0.9 s.
  for (int i = 0; i < 60; ++i) ps->Simulate(kDt);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());  // not looping: done
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(Particles, GravityPullsDownAndStopEndsEmission) {
  Runtime rt;
  ParticleSystem* ps = Make(rt);
  ps->shape = ParticleShape::Point;
  // With no speed, no spread and no rate, the one particle from `Emit` moves by gravity alone, and
  // its lifetime of 10 s outlasts the test.
  ps->startSpeedMin = ps->startSpeedMax = 0;
  ps->gravityModifier = 1;
  ps->rateOverTime = 0;
  ps->startLifetimeMin = ps->startLifetimeMax = 10;
  ps->Play();
  ps->Emit(1);
  for (int i = 0; i < 60; ++i) ps->Simulate(kDt);
  ASSERT_EQ(ps->particleCount(), 1);
  // The exact fall is 4.905. Stepping the speed before the position gives 9.81 * 60 * 61 / 2 /
  // 3600 = 4.987, so the tolerance of 0.1 leaves room for that kind of integration.
  EXPECT_NEAR(ps->particles()[0].position.y, -0.5f * 9.81f, 0.1f);  // s = g t^2 / 2
  ps->rateOverTime = 100;
  ps->Simulate(1.0f);
  // One particle from before plus 100 from a second at the new rate; the margin of one allows for
  // rounding at the ends of the step.
  EXPECT_NEAR(ps->particleCount(), 101, 1);
  ps->Stop();
  int n = ps->particleCount();
  ps->Simulate(kDt);
  // A plain stop ends emission but leaves live particles alone; only `Stop(true)` removes them as
  // well.
  EXPECT_EQ(ps->particleCount(), n);
  ps->Stop(true);
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, SameSeedSameParticlesAndTheGameSequenceIsUntouched) {
  auto run = [this](int quality) {
    Display::SetQualityLevel(quality);
    Random::Seed(42);
    Runtime rt;
    ParticleSystem* ps = Make(rt);
    ps->ApplyPreset(ParticlePreset::Snow);
    ps->Play();
    for (int i = 0; i < 30; ++i) ps->Simulate(kDt);
    std::vector<Vec3> pos;
    for (auto& p : ps->particles()) pos.push_back(p.position);
    // Drawn after the simulation, so it shows whether the particles took numbers from the game's
    // own sequence. If they did so per particle, the low quality run would give a different value.
    return std::make_pair(pos, Random::NextU32());
  };
  auto a = run(2), b = run(2), low = run(0);
  ASSERT_FALSE(a.first.empty());
  // Positions are compared exactly, without a tolerance: the same seed and steps must repeat bit
  // for bit.
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  // Fewer particles at the low level, and the game's next random draw is the same.
  EXPECT_LT(low.first.size(), a.first.size() * 3 / 4);
  EXPECT_EQ(low.second, a.second);
}

TEST(Decals, SpawnFacesTheSurfaceAndExpires) {
  Runtime rt;
  Decal* d = Decal::Spawn(rt, {1, 2, 3}, {0, 0, -1}, nullptr, {0.3f, 0.3f}, 0.5f);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->material, nullptr);  // the bullet hole by default
  // The decal looks against the surface normal, so a normal of -z gives a forward of +z.
  EXPECT_NEAR(glm::length(d->transform()->forward() - Vec3(0, 0, 1)), 0, 1e-5f);  // into the wall
  // Held by `Ref` because the object is destroyed during the loop, and a plain pointer could not
  // show that.
  Ref<GameObject> go = d->gameObject();
  for (int i = 0; i < 40; ++i) rt.Step();
  EXPECT_FALSE(go.get());
}

}  // namespace
}  // namespace bw
