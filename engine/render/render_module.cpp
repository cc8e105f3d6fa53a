#include "engine/render/render_module.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/render_components.h"

namespace bw {

void InstallRender(Runtime& rt) {
  (void)rt;
  // The render module keeps no per-runtime state outside its components: the
  // renderer reads them when it draws. Build the named resources now so the first
  // scene load does not pay for them.
  MeshLibrary::Find("Mesh/Cube");
  MaterialLibrary::Find("Material/Default");
  TextureLibrary::Find("Texture/White");
}

void RegisterRenderComponents() {
  ComponentRegistry::Register<Camera>();
  ComponentRegistry::Register<MeshFilter>();
  ComponentRegistry::Register<MeshRenderer>();
  ComponentRegistry::Register<Light>();
  ComponentRegistry::Register<LineRenderer>();
  ComponentRegistry::Register<Decal>();
  ComponentRegistry::Register<SpriteRenderer>();
  ComponentRegistry::Register<ParticleSystem>();
}

namespace {

MeshRenderer* AddShape(Runtime& rt, const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                       const Vec3& pos, const Vec3& euler = Vec3(0.0f), bool isStatic = true,
                       Transform* parent = nullptr) {
  GameObject* go = rt.CreateObject(name, parent);
  go->transform().SetLocalPosition(pos);
  go->transform().SetLocalEulerAngles(euler);
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(std::move(mat));
  r->isStatic = isStatic;
  return r;
}

std::shared_ptr<Material> Toon(const Color& c) {
  auto m = std::make_shared<Material>(Shader::Find("Brindlewood/Toon Outline"));
  m->SetColor("_Color", c);
  m->SetFloat("_Outline", 0.3f);
  m->SetColor("_OutlineColor", {0.12f, 0.09f, 0.10f, 1});
  return m;
}

// A simple character of about 460 triangles: a toon body (one mesh, clothes and
// legs told apart by vertex colour), a face and hair, outlined; about 1.6 m tall.
GameObject* AddCharacter(Runtime& rt, const char* name, const Vec3& pos, float yaw, const Color& clothes,
                         const Color& hair) {
  GameObject* root = rt.CreateObject(name);
  root->transform().SetPosition(pos);
  root->transform().SetEulerAngles({0, yaw, 0});
  // Three levels of detail: full, and coarser ones for when the character stands
  // less than 16% and 8% of the view's height tall.
  struct Level {
    std::shared_ptr<Mesh> torso, leg, head, hairCap;
  };
  static const Level levels[] = {
      {Mesh::Capsule(0.22f, 1.05f, 10, 3), Mesh::Cylinder(0.07f, 0.55f, 8), Mesh::Sphere(0.19f, 10, 7),
       Mesh::Sphere(0.205f, 10, 6)},
      {Mesh::Capsule(0.22f, 1.05f, 8, 2), Mesh::Cylinder(0.07f, 0.55f, 6), Mesh::Sphere(0.19f, 8, 5),
       Mesh::Sphere(0.205f, 8, 5)},
      {Mesh::Capsule(0.22f, 1.05f, 6, 2), Mesh::Cylinder(0.07f, 0.55f, 4), Mesh::Sphere(0.19f, 6, 4),
       Mesh::Sphere(0.205f, 6, 4)}};
  const float screenHeights[] = {1.0f, 0.16f, 0.08f};
  auto at = [](const Vec3& p) { return glm::translate(Mat4(1.0f), p); };
  Color legs{0.2f, 0.22f, 0.3f, 1};
  auto bodyOf = [&](const Level& l) {
    return Mesh::Merge({{l.torso.get(), at({0, 0.95f, 0}), clothes},
                        {l.leg.get(), at({-0.09f, 0.28f, 0}), legs},
                        {l.leg.get(), at({0.09f, 0.28f, 0}), legs}});
  };
  auto skin = std::make_shared<Material>(Shader::Find("Brindlewood/Toon Face"));
  skin->SetColor("_Color", {1.0f, 0.87f, 0.78f, 1});
  MeshRenderer* body = AddShape(rt, "Body", bodyOf(levels[0]), Toon({1, 1, 1, 1}), {0, 0, 0}, {}, false,
                                &root->transform());
  // The hair's shadow covers the head's.
  MeshRenderer* face = AddShape(rt, "FaceRender", levels[0].head, skin, {0, 1.6f, 0}, {}, false, &root->transform());
  face->castShadows = false;
  MeshRenderer* hairR = AddShape(rt, "Hair", levels[0].hairCap, Toon(hair), {0, 1.65f, -0.03f}, {}, false,
                                 &root->transform());
  for (size_t i = 1; i < std::size(levels); ++i) {
    body->lods.push_back({bodyOf(levels[i]), screenHeights[i]});
    face->lods.push_back({levels[i].head, screenHeights[i]});
    hairR->lods.push_back({levels[i].hairCap, screenHeights[i]});
  }
  for (MeshRenderer* r : {body, face, hairR}) r->lodSize = 1.7f;
  // Where the UI puts this character's 3D label (name plate, face icon).
  GameObject* anchor = rt.CreateObject("LabelAnchor", &root->transform());
  anchor->transform().SetLocalPosition({0, 2.05f, 0});
  return root;
}

void BuildRenderTest(Runtime& rt) {
  RenderSettings::Reset();
  RenderSettings::skybox = MaterialLibrary::Find("Material/Sky");

  GameObject* camObj = rt.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  auto* cam = camObj->AddComponent<Camera>();
  cam->fieldOfView = 50;
  camObj->transform().SetPosition({-1.5f, 4.2f, -12.0f});
  camObj->transform().LookAt(Vec3(0.5f, 1.3f, 3.0f));

  GameObject* sunObj = rt.CreateObject("Directional Light");
  sunObj->transform().SetEulerAngles({42, -35, 0});
  auto* sun = sunObj->AddComponent<Light>();
  sun->color = {1.0f, 0.94f, 0.84f, 1};
  sun->intensity = 1.0f;

  auto grass = MaterialLibrary::Create({0.56f, 0.76f, 0.42f, 1});
  auto path = MaterialLibrary::Create({0.86f, 0.80f, 0.68f, 1});
  auto wall = MaterialLibrary::Create({0.95f, 0.91f, 0.83f, 1});
  auto roof = MaterialLibrary::Create({0.74f, 0.36f, 0.30f, 1});
  auto trunk = MaterialLibrary::Create({0.47f, 0.34f, 0.26f, 1});
  auto leaves = MaterialLibrary::Create({0.40f, 0.66f, 0.36f, 1});
  auto blossom = MaterialLibrary::Create({0.98f, 0.76f, 0.84f, 1});
  auto window = MaterialLibrary::Create({0.45f, 0.62f, 0.78f, 1});

  // The ground and what lies flat on it take shadows but cast none (nothing is under
  // them): the shadow map is not filled with the whole ground every frame.
  AddShape(rt, "Ground", Mesh::Plane(Vec2(160.0f), 8), grass, {0, 0, 0})->castShadows = false;
  AddShape(rt, "Path", Mesh::Box({3.0f, 0.04f, 60.0f}), path, {0.5f, 0.02f, 10})->castShadows = false;
  AddShape(rt, "Plaza", Mesh::Box({14.0f, 0.06f, 8.0f}), path, {0.5f, 0.03f, 4})->castShadows = false;

  // The school building: an L-shaped block with windows and a roof.
  std::vector<Vec2> outline = {{-14, 0}, {14, 0}, {14, 6}, {-6, 6}, {-6, 14}, {-14, 14}};
  GameObject* school = rt.CreateObject("School");
  school->transform().SetPosition({0, 0, 14});
  AddShape(rt, "Walls", Mesh::Extrude(outline, 7.5f), wall, {0, 0, 0}, {}, true, &school->transform());
  AddShape(rt, "Roof", Mesh::Extrude(outline, 0.5f), roof, {0, 7.5f, 0}, {}, true, &school->transform());
  for (int i = 0; i < 9; ++i)
    for (int f = 0; f < 2; ++f)
      AddShape(rt, "Window", Mesh::Box({1.6f, 1.3f, 0.1f}), window,
               {-11.5f + static_cast<float>(i) * 3.0f, 2.2f + static_cast<float>(f) * 3.0f, -0.03f}, {}, true,
               &school->transform());
  // Trees around the plaza.
  auto trunkMesh = Mesh::Cylinder(0.18f, 2.0f, 7);
  auto crown = Mesh::Sphere(1.3f, 8, 6)->Faceted();
  const Vec3 trees[] = {{-7, 0, 2}, {8, 0, 1}, {-9, 0, -4}, {10, 0, -5}, {-4, 0, 8}, {6, 0, 8}};
  for (size_t i = 0; i < std::size(trees); ++i) {
    AddShape(rt, "Trunk", trunkMesh, trunk, trees[i] + Vec3(0, 1, 0));
    AddShape(rt, "Crown", crown, i % 2 ? leaves : blossom, trees[i] + Vec3(0, 2.8f, 0));
  }

  // Lit props in the plaza: a box, a sphere, a cylinder and a cone (dynamic, shadowed).
  AddShape(rt, "Crate", Mesh::Box({1.2f, 1.2f, 1.2f}), MaterialLibrary::Create({0.88f, 0.52f, 0.30f, 1}),
           {-3.2f, 0.6f, 1.5f}, {0, 25, 0}, false);
  AddShape(rt, "Ball", Mesh::Sphere(0.5f, 16, 10), MaterialLibrary::Create({0.35f, 0.55f, 0.85f, 1}),
           {4.0f, 0.5f, 0.5f}, {}, false);
  AddShape(rt, "Bin", Mesh::Cylinder(0.35f, 1.0f, 12), MaterialLibrary::Create({0.35f, 0.62f, 0.45f, 1}),
           {5.5f, 0.5f, 3.0f}, {}, false);
  AddShape(rt, "Cone", Mesh::Cone(0.3f, 0.7f, 12), MaterialLibrary::Create({1.0f, 0.55f, 0.15f, 1}),
           {-1.6f, 0.35f, -2.5f}, {}, false);

  // Characters with toon outlines.
  AddCharacter(rt, "Student A", {-0.8f, 0, 0.5f}, 160, {0.25f, 0.30f, 0.52f, 1}, {0.30f, 0.20f, 0.16f, 1});
  AddCharacter(rt, "Student B", {0.9f, 0, 1.2f}, 200, {0.85f, 0.85f, 0.88f, 1}, {0.12f, 0.10f, 0.12f, 1});
  AddCharacter(rt, "Teacher", {2.6f, 0, -0.5f}, 220, {0.45f, 0.36f, 0.30f, 1}, {0.55f, 0.40f, 0.25f, 1});

  // Falling blossoms over the plaza.
  GameObject* petals = rt.CreateObject("Blossoms");
  petals->transform().SetPosition({0, 9, 2});
  auto* ps = petals->AddComponent<ParticleSystem>();
  ps->ApplyPreset(ParticlePreset::Blossoms);
  ps->shapeBox = {24, 1, 20};
  ps->Play();
  ps->Simulate(1.0f / 60.0f);
  for (int i = 0; i < 600; ++i) ps->Simulate(1.0f / 60.0f);  // already falling when the scene opens

  // A beam reflecting off the school wall.
  GameObject* beamObj = rt.CreateObject("Beam");
  auto* beam = beamObj->AddComponent<LineRenderer>();
  beam->positions = {{-6.5f, 1.2f, -1.0f}, {-2.0f, 1.5f, 13.95f}, {1.5f, 1.0f, 4.5f}};
  beam->startWidth = beam->endWidth = 0.08f;
  beam->startColor = {1.0f, 0.35f, 0.3f, 1};
  beam->endColor = {1.0f, 0.6f, 0.4f, 1};

  // Decals: bullet holes on the wall, a blood print on the plaza.
  auto holes = MaterialLibrary::Find("Material/BulletHole");
  const Vec3 hits[] = {{2.6f, 1.3f, 13.99f}, {3.0f, 1.6f, 13.99f}, {2.4f, 1.8f, 13.99f}, {3.3f, 1.2f, 13.99f}};
  for (size_t i = 0; i < std::size(hits); ++i)
    Decal::Spawn(rt, hits[i], {0, 0, -1}, holes, {0.35f, 0.35f}, 0, static_cast<float>(i) * 70.0f);
  Decal::Spawn(rt, {-2.0f, 0.045f, -1.0f}, {0, 1, 0}, MaterialLibrary::Find("Material/BloodDecal"), {1.1f, 1.1f},
               0, 20.0f);

  // Room for the UI: the characters' "LabelAnchor" children carry their 3D labels;
  // the screen panel is drawn by the UI module over the frame.
  rt.CreateObject("UI Root");
}

// Walks a character around a circle (benchmark crowd).
class BenchWalker : public Component {
 public:
  BW_COMPONENT(BenchWalker)
  Vec3 centre{0.0f};
  float radius = 5, speed = 0.3f, phase = 0;
  void Update() override {
    phase += speed * Time::deltaTime();
    Vec3 p = centre + Vec3(std::cos(phase) * radius, 0, std::sin(phase) * radius);
    transform()->SetPosition(p);
    transform()->SetEulerAngles({0, -phase * kRad2Deg, 0});
  }
};

}  // namespace

void RegisterRenderTestScene(Runtime& rt) { rt.RegisterScene("RenderTest", BuildRenderTest); }

void PopulateRenderBench(Runtime& rt, int characters, int staticObjects) {
  const Color clothes[] = {{0.25f, 0.30f, 0.52f, 1}, {0.85f, 0.85f, 0.88f, 1}, {0.45f, 0.36f, 0.30f, 1},
                           {0.20f, 0.22f, 0.30f, 1}, {0.70f, 0.30f, 0.35f, 1}};
  const Color hair[] = {{0.30f, 0.20f, 0.16f, 1}, {0.12f, 0.10f, 0.12f, 1}, {0.55f, 0.40f, 0.25f, 1}};
  for (int i = 0; i < characters; ++i) {
    float a = static_cast<float>(i) * 2.399f;
    float r = 3.0f + static_cast<float>(i % 8) * 2.2f;
    GameObject* c = AddCharacter(rt, "Bench Character", {0, 0, 0}, 0, clothes[i % 5], hair[i % 3]);
    auto* w = c->AddComponent<BenchWalker>();
    w->centre = {0, 0, 4};
    w->radius = r;
    w->phase = a;
    w->speed = 0.6f / r;
  }
  auto trunk = MaterialLibrary::Create({0.47f, 0.34f, 0.26f, 1});
  const std::shared_ptr<Material> mats[] = {
      MaterialLibrary::Create({0.40f, 0.66f, 0.36f, 1}), MaterialLibrary::Create({0.98f, 0.76f, 0.84f, 1}),
      MaterialLibrary::Create({0.95f, 0.91f, 0.83f, 1}), MaterialLibrary::Create({0.60f, 0.62f, 0.66f, 1}),
      MaterialLibrary::Create({0.74f, 0.36f, 0.30f, 1}), MaterialLibrary::Create({0.55f, 0.45f, 0.35f, 1})};
  auto crown = Mesh::Sphere(1.3f, 8, 6)->Faceted();
  auto trunkMesh = Mesh::Cylinder(0.18f, 2.0f, 7);
  auto post = Mesh::Cylinder(0.08f, 3.0f, 8);
  auto bench = Mesh::Box({1.8f, 0.45f, 0.5f});
  auto block = Mesh::Box({4.0f, 3.0f, 4.0f});
  // A fixed pseudo-random layout (no draw from the game's generator).
  uint32_t s = 12345;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  };
  int made = 0;
  while (made < staticObjects) {
    Vec3 p((next() - 0.5f) * 400.0f, 0, (next() - 0.5f) * 400.0f);
    if (std::fabs(p.x) < 16 && p.z > -14 && p.z < 30) continue;  // keep the plaza and the school clear
    int kind = static_cast<int>(next() * 4);
    float yaw = next() * 360;
    if (kind == 0 && made + 2 <= staticObjects) {
      AddShape(rt, "Trunk", trunkMesh, trunk, p + Vec3(0, 1, 0));
      AddShape(rt, "Crown", crown, mats[made % 2], p + Vec3(0, 2.8f, 0));
      made += 2;
    } else if (kind == 1) {
      AddShape(rt, "Post", post, mats[3], p + Vec3(0, 1.5f, 0));
      ++made;
    } else if (kind == 2) {
      AddShape(rt, "Bench", bench, mats[5], p + Vec3(0, 0.225f, 0), {0, yaw, 0});
      ++made;
    } else {
      AddShape(rt, "Block", block, mats[2 + (made % 3)], p + Vec3(0, 1.5f, 0), {0, yaw, 0});
      ++made;
    }
  }
}

}  // namespace bw
