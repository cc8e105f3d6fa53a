// Triangle meshes and procedural shapes. Plain data: the renderer uploads a mesh
// to the GPU the first time it draws it (and again after it changes).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace bw {

struct Vertex {
  Vec3 position{0.0f};
  Vec3 normal{0, 1, 0};
  Vec2 uv{0.0f};
  Color color{};  // multiplied with the material colour
};

// Axis-aligned box by its corners (mesh and culling bounds; physics uses bw::Bounds).
struct Aabb {
  Vec3 min{0.0f}, max{0.0f};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extents() const { return (max - min) * 0.5f; }
  void Encapsulate(const Vec3& p);
  // The box that holds this one after a transform.
  Aabb Transformed(const Mat4& m) const;
};

class Mesh {
 public:
  Mesh() = default;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  ~Mesh();

  std::string name;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // triangles

  // Call after changing vertices or indices: recomputes bounds, schedules a re-upload.
  void MarkChanged();
  const Aabb& bounds() const { return bounds_; }
  size_t triangleCount() const { return indices.size() / 3; }
  uint32_t version() const { return version_; }
  // Smooth normals from the triangles (for hand-made meshes).
  void RecalculateNormals();
  // A copy with every triangle's own vertices and face normals (the low-poly look).
  std::shared_ptr<Mesh> Faceted() const;
  // Multiply every vertex colour.
  void SetColor(const Color& c);
  // A coarse copy for depth-only drawing (shadows): vertices snapped to a grid of
  // `cellsAcross` cells along the longest side (at least three along every side) and merged
  // per cell (their mean position), triangles that collapse or repeat dropped. Positions only.
  std::shared_ptr<Mesh> Clustered(int cellsAcross) const;
  // Clustered(4), made once per version of this mesh (a change of the mesh frees the old copy).
  const Mesh& ShadowProxy() const;
  // Clustered(4) with face normals, for drawing the mesh where it is only a few pixels big.
  const Mesh& CoarseCopy() const;

  // --- procedural shapes, centred on the origin --------------------------
  static std::shared_ptr<Mesh> Box(const Vec3& size = Vec3(1.0f));
  // A flat plane on XZ facing +Y, `size` along X and Z, `divisions` quads per side.
  static std::shared_ptr<Mesh> Plane(const Vec2& size = Vec2(10.0f), int divisions = 1);
  // A quad on XY facing -Z (towards a viewer looking along +Z).
  static std::shared_ptr<Mesh> Quad(const Vec2& size = Vec2(1.0f));
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int slices = 16, int stacks = 10);
  // Along Y, from -height/2 to +height/2.
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int slices = 16);
  static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int slices = 16, int capStacks = 4);
  // Base at y = -height/2, tip at +height/2.
  static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int slices = 16);
  // A 2D outline (XZ, counter-clockwise seen from above) pulled up along Y from 0 to height.
  // Caps are triangulated by ear clipping (simple polygons, convex or not).
  static std::shared_ptr<Mesh> Extrude(const std::vector<Vec2>& outline, float height, bool caps = true);

  // One mesh from several, each with its own transform and vertex colour.
  struct Part {
    const Mesh* mesh = nullptr;
    Mat4 transform{1.0f};
    Color color{};
  };
  static std::shared_ptr<Mesh> Merge(const std::vector<Part>& parts);
  // Append another mesh, transformed; normals use the inverse transpose.
  void Append(const Mesh& other, const Mat4& transform, const Color& color = {});

  // --- GPU side (owned by the renderer; opaque here) --------------------
  struct GpuState {
    uint32_t vao = 0, vbo = 0, ibo = 0;
    uint32_t uploadedVersion = 0;
    uint64_t context = 0;  // which GL context made them
  };
  mutable GpuState gpu;
  // The renderer installs a deleter so GPU buffers go with the mesh.
  static void SetGpuDeleter(void (*fn)(GpuState&));

 private:
  Aabb bounds_;
  uint32_t version_ = 1;
  mutable std::shared_ptr<Mesh> shadowProxy_, coarse_;
  mutable uint32_t shadowProxyVersion_ = 0, coarseVersion_ = 0;
};

// Named meshes the game and the scene data refer to ("Mesh/Cube").
class MeshLibrary {
 public:
  static void Register(std::string name, std::shared_ptr<Mesh> mesh);
  // Null when unknown. The built-in shapes are "Mesh/Cube", "Mesh/Plane", "Mesh/Quad",
  // "Mesh/Sphere", "Mesh/Cylinder", "Mesh/Capsule", "Mesh/Cone".
  static std::shared_ptr<Mesh> Find(std::string_view name);
  static std::vector<std::string> Names();
  // The first name (in the order of Names) under which this mesh is registered; "" when none.
  static std::string NameOf(const Mesh* mesh);
};

}  // namespace bw
