// What the renderer draws: mesh renderers, the sun light, scene lighting settings,
// line renderers (beams) and decals. No GL here: these work headless.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace bw {

class Runtime;
namespace render_detail {
struct EnabledList;
}

// The mesh a renderer on the same object draws.
class MeshFilter : public Component {
 public:
  BW_COMPONENT(MeshFilter)
  std::shared_ptr<Mesh> sharedMesh;
  void Reflect(Reflector& r) override;
};

class MeshRenderer : public Component {
 public:
  BW_COMPONENT(MeshRenderer)
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& o);
  ~MeshRenderer() override;

  // The mesh drawn: this one when set, else the MeshFilter's on the same object.
  std::shared_ptr<Mesh> mesh;
  bool castShadows = true;
  bool receiveShadows = true;
  // Never moves: merged with its neighbours of the same material into static batches.
  bool isStatic = false;

  const Mesh* currentMesh() const;
  void SetMesh(std::shared_ptr<Mesh> m) { mesh = std::move(m); }

  // Simpler meshes for when the object looks small, from the most detailed down:
  // a level is drawn while the object spans less than its `screenHeight` (a fraction
  // of the view's height), e.g. {{half, 0.12f}, {quarter, 0.06f}}.
  struct Lod {
    std::shared_ptr<Mesh> mesh;
    float screenHeight = 0;
  };
  std::vector<Lod> lods;
  // The size the levels are chosen by, in metres (0: the longest side of the world
  // bounds). The parts of one character given its height switch together.
  float lodSize = 0;
  // The mesh drawn when the object spans `screenHeight` of the view.
  const Mesh* MeshAtScreenHeight(float screenHeight) const;

  // Shared materials (one per sub-mesh; this engine draws the whole mesh with each).
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
  std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  // This renderer's own copy of its first material (made on first use, then reused);
  // changing it affects no other renderer.
  Material* material();
  // Own copies of every material.
  std::vector<Material*> materials();
  // Replace every slot (the list keeps its length, or becomes one slot when empty).
  void SetMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(std::move(m)); }

  // World-space bounds of the mesh; empty bounds at the position without a mesh.
  Aabb worldBounds() const;

  // Every enabled renderer of every runtime, in the order they were enabled.
  static const std::vector<MeshRenderer*>& enabledRenderers();

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct render_detail::EnabledList;
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> instanced_;
  int enabledSlot_ = -1;  // place in the list of enabled ones
};

enum class LightType { Directional = 1, Point = 2 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// A light. The scene's sun is its one directional light (RenderSettings::sun or the
// brightest enabled one); it shines along its object's forward (+Z) direction.
class Light : public Component {
 public:
  BW_COMPONENT(Light)
  Light() = default;
  Light(const Light&) = default;
  ~Light() override;

  LightType type = LightType::Directional;
  Color color{1.0f, 0.96f, 0.88f, 1};
  float intensity = 1.0f;
  float range = 10.0f;  // point lights
  LightShadows shadows = LightShadows::Hard;
  float shadowStrength = 0.75f;

  Vec3 direction() const;
  static const std::vector<Light*>& enabledLights();
  // The sun of the current runtime: RenderSettings::sun when set and enabled, else
  // the enabled directional light with the highest intensity; null when none.
  static Light* sun();

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct render_detail::EnabledList;
  int enabledSlot_ = -1;
};

// Scene-wide lighting. Plain values the game sets (the clock, the weather).
struct RenderSettings {
  // Scales the ambient (sky) light: 1 by day, 0.2 at night.
  inline static float ambientIntensity = 1.0f;
  // Ambient colours from above and below (a soft hemisphere).
  inline static Color ambientSkyColor{0.62f, 0.68f, 0.80f, 1};
  inline static Color ambientGroundColor{0.54f, 0.49f, 0.46f, 1};
  // The sky material ("Brindlewood/Sky"); null draws the camera's background colour.
  inline static std::shared_ptr<Material> skybox;
  inline static Ref<Light> sun;
  inline static bool fog = true;
  inline static float fogStart = 50.0f;
  inline static float fogEnd = 220.0f;
  // Fog colour; alpha 0 takes the sky's horizon colour.
  inline static Color fogColor{0, 0, 0, 0};
  // Back to the defaults (tests, new game).
  static void Reset();
};

// A strip of camera-facing segments through points: a beam, a tracer, a rope.
class LineRenderer : public Component {
 public:
  BW_COMPONENT(LineRenderer)
  LineRenderer();
  LineRenderer(const LineRenderer&) = default;
  ~LineRenderer() override;

  std::vector<Vec3> positions;
  bool useWorldSpace = true;
  float startWidth = 0.05f, endWidth = 0.05f;
  Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 1};
  std::shared_ptr<Material> material;  // "Material/Beam" by default

  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int n) { positions.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
  void SetPosition(int i, const Vec3& p);
  Vec3 GetPosition(int i) const;
  // Points in world space.
  std::vector<Vec3> WorldPositions() const;

  static const std::vector<LineRenderer*>& enabledLines();
  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct render_detail::EnabledList;
  int enabledSlot_ = -1;
};

// A flat picture laid on a surface (bullet hole, blood print). The picture lies in
// the object's XY plane and faces back along -forward: turn the object so that
// forward points into the surface (LookRotation(-normal)).
class Decal : public Component {
 public:
  BW_COMPONENT(Decal)
  Decal();
  Decal(const Decal&) = default;
  ~Decal() override;

  Vec2 size{0.2f, 0.2f};
  Color color{1, 1, 1, 1};
  std::shared_ptr<Material> material;  // "Material/BulletHole" by default

  // A new decal object at a surface point; destroyed after `lifetime` seconds when > 0.
  static Decal* Spawn(Runtime& rt, const Vec3& point, const Vec3& normal, std::shared_ptr<Material> material,
                      const Vec2& size, float lifetime = 0, float spinDegrees = 0);

  static const std::vector<Decal*>& enabledDecals();
  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct render_detail::EnabledList;
  int enabledSlot_ = -1;
};

// A picture that always faces the camera (an emotion icon over a head): a quad of `size`
// metres (times the object's scale) centred on the object, drawn with its material after
// the transparent things. Draws nothing without a material. Plain data headless.
class SpriteRenderer : public Component {
 public:
  BW_COMPONENT(SpriteRenderer)
  SpriteRenderer() = default;
  SpriteRenderer(const SpriteRenderer&) = default;
  ~SpriteRenderer() override;

  std::shared_ptr<Material> material;
  Vec2 size{0.5f, 0.5f};
  Color color{1, 1, 1, 1};

  static const std::vector<SpriteRenderer*>& enabledSprites();
  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct render_detail::EnabledList;
  int enabledSlot_ = -1;
};

}  // namespace bw
