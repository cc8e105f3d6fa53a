/*
 * Builds triangle meshes (box, plane, quad, sphere, cylinder, capsule, cone, extruded outline),
 * merges and simplifies them, and keeps a library of named ones. The shape builders push vertices
 * with correct normals and hand the mesh to Finish, which turns the triangles to match those
 * normals, so their own index order need not be right. MarkChanged ties the rest together: it
 * refreshes the bounds and raises the version that CoarseCopy and ShadowProxy compare with their
 * cached copies. Code that edits vertices or indices directly must therefore call it afterwards.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/render/named_library.h"

namespace bw {
namespace {

constexpr float kPi = 3.14159265358979f;
// One callback for all meshes, set through SetGpuDeleter. While it is null, destroying a mesh
// leaves its GPU handles alone.
void (*g_gpuDeleter)(Mesh::GpuState&) = nullptr;

// Triangles are stored so that cross(b - a, c - a) points out of the surface.
void Tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
  m.indices.push_back(a);
  m.indices.push_back(b);
  m.indices.push_back(c);
}

// Adds a vertex without looking for an equal one and returns its index. Faces that need a hard
// edge between them rely on getting separate vertices.
uint32_t V(Mesh& m, const Vec3& p, const Vec3& n, const Vec2& uv) {
  m.vertices.push_back({p, n, uv, {}});
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// A quad p0..p3 in counter-clockwise order seen from outside (normal n).
void Quad4(Mesh& m, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& n) {
  uint32_t a = V(m, p0, n, {0, 0}), b = V(m, p1, n, {1, 0}), c = V(m, p2, n, {1, 1}), d = V(m, p3, n, {0, 1});
  Tri(m, a, b, c);
  Tri(m, a, c, d);
}

// Fix the winding of every triangle so it agrees with its vertex normals.
void OrientByNormals(Mesh& m) {
  // The three normals are summed, so the triangle is judged by their average direction. A triangle
  // whose dot product is exactly zero, such as one without area, stays as it is. Swapping the last
  // two indices reverses the winding but keeps the first corner.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vertex& a = m.vertices[m.indices[i]];
    const Vertex& b = m.vertices[m.indices[i + 1]];
    const Vertex& c = m.vertices[m.indices[i + 2]];
    Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    Vec3 n = a.normal + b.normal + c.normal;
    if (glm::dot(face, n) < 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

// Surface of revolution around Y from a profile of (radius, y, normal radial, normal y).
struct ProfilePoint {
  // One ring of the surface: r is its distance from the Y axis, y its height, and v the texture
  // coordinate shared by the whole ring.
  float r, y;
  Vec2 n;  // radial, vertical
  float v;
};

// Sweeps each profile point into a ring and joins neighbouring rings with two triangles per slice.
// Neighbouring points are always joined, so a profile cannot contain a gap.
void Revolve(Mesh& m, const std::vector<ProfilePoint>& prof, int slices) {
  uint32_t base = static_cast<uint32_t>(m.vertices.size());
  for (size_t j = 0; j < prof.size(); ++j) {
    // The loop includes i == slices, so the first and last vertices of a ring share a position but
    // have u = 0 and u = 1. Without the extra one the texture would run backwards across the last
    // slice. That makes a row slices + 1 vertices long: with 8 slices, the vertex above index 3 is
    // index 12.
    for (int i = 0; i <= slices; ++i) {
      float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(slices);
      float cs = std::cos(a), sn = std::sin(a);
      Vec3 p(prof[j].r * cs, prof[j].y, prof[j].r * sn);
      Vec3 n = glm::normalize(Vec3(prof[j].n.x * cs, prof[j].n.y, prof[j].n.x * sn));
      V(m, p, n, {static_cast<float>(i) / static_cast<float>(slices), prof[j].v});
    }
  }
  uint32_t row = static_cast<uint32_t>(slices + 1);
  for (size_t j = 0; j + 1 < prof.size(); ++j) {
    for (int i = 0; i < slices; ++i) {
      uint32_t a = base + static_cast<uint32_t>(j) * row + static_cast<uint32_t>(i);
      uint32_t b = a + 1, c = a + row, d = a + row + 1;
      Tri(m, a, c, b);
      Tri(m, b, c, d);
    }
  }
}

// A fan around a centre vertex, with a circular cut of the texture. The triangles have the same
// order whether `up` is set or not; only the normal differs, and Finish flips the upward ones.
void Disc(Mesh& m, float r, float y, bool up, int slices) {
  Vec3 n(0, up ? 1.0f : -1.0f, 0);
  uint32_t centre = V(m, {0, y, 0}, n, {0.5f, 0.5f});
  uint32_t first = static_cast<uint32_t>(m.vertices.size());
  for (int i = 0; i <= slices; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(slices);
    V(m, {r * std::cos(a), y, r * std::sin(a)}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  for (int i = 0; i < slices; ++i) Tri(m, centre, first + static_cast<uint32_t>(i), first + static_cast<uint32_t>(i) + 1);
}

std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m, const char* name) {
  m->name = name;
  // Quad shows why this is needed: its corners run so that the cross product points to +Z while
  // its normal is -Z, and both triangles are swapped here.
  OrientByNormals(*m);
  m->MarkChanged();
  return m;
}

// Twice the signed area of the triangle: positive when a, b, c turn counter-clockwise, zero when
// they lie on a line.
float Cross2(const Vec2& a, const Vec2& b, const Vec2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Expects a, b, c counter-clockwise. Points on an edge or a corner count as inside, so an ear that
// merely touches another outline point is refused.
bool InTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon; returns index triples.
std::vector<uint32_t> Triangulate(const std::vector<Vec2>& poly) {
  std::vector<uint32_t> out;
  std::vector<uint32_t> idx(poly.size());
  for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
  size_t guard = 0;
  while (idx.size() > 3 && guard++ < poly.size() * poly.size()) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      uint32_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      if (Cross2(poly[a], poly[b], poly[c]) <= 0) continue;  // reflex
      bool empty = true;
      for (uint32_t k : idx)
        if (k != a && k != b && k != c && InTriangle(poly[k], poly[a], poly[b], poly[c])) {
          empty = false;
          break;
        }
      if (!empty) continue;
      out.insert(out.end(), {a, b, c});
      idx.erase(idx.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // degenerate outline: give up on the rest
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

NamedLibrary<Mesh>& Library() {
  // Built once, on first use. The shapes go straight into the local library because
  // MeshLibrary::Register calls Library() itself and would re-enter this initialisation.
  static NamedLibrary<Mesh> lib = [] {
    NamedLibrary<Mesh> l;
    l.Register("Mesh/Cube", Mesh::Box());
    l.Register("Mesh/Plane", Mesh::Plane(Vec2(10.0f), 1));
    l.Register("Mesh/Quad", Mesh::Quad());
    l.Register("Mesh/Sphere", Mesh::Sphere());
    l.Register("Mesh/Cylinder", Mesh::Cylinder());
    l.Register("Mesh/Capsule", Mesh::Capsule());
    l.Register("Mesh/Cone", Mesh::Cone());
    // Finish has already given these meshes short names such as "Box"; the library name replaces
    // them.
    for (auto& [k, v] : l.items()) v->name = k;
    return l;
  }();
  return lib;
}

}  // namespace

void Aabb::Encapsulate(const Vec3& p) {
  min = glm::min(min, p);
  max = glm::max(max, p);
}

// Moves the centre and adds up the absolute contribution of each axis, which gives the box around
// the turned box without visiting eight corners. glm matrices are indexed by column first, hence
// m[j][i]. A quarter turn about Y takes half sizes (1, 2, 3) to (3, 2, 1). The matrix must be
// affine, as w is dropped without a divide.
Aabb Aabb::Transformed(const Mat4& m) const {
  Vec3 c = Vec3(m * Vec4(center(), 1.0f));
  Vec3 e = extents();
  Vec3 ne(0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ne[i] += std::fabs(m[j][i]) * e[j];
  return {c - ne, c + ne};
}

Mesh::~Mesh() {
  if (g_gpuDeleter && (gpu.vao || gpu.vbo || gpu.ibo)) g_gpuDeleter(gpu);
}

void Mesh::SetGpuDeleter(void (*fn)(GpuState&)) { g_gpuDeleter = fn; }

void Mesh::MarkChanged() {
  ++version_;
  if (vertices.empty()) {
    bounds_ = {};
    return;
  }
  // Starts from a real vertex, not from a zero box, which would pull the origin into the bounds of
  // a mesh that lies away from it.
  bounds_ = {vertices[0].position, vertices[0].position};
  for (const Vertex& v : vertices) bounds_.Encapsulate(v.position);
}

void Mesh::RecalculateNormals() {
  for (Vertex& v : vertices) v.normal = Vec3(0.0f);
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    Vertex& a = vertices[indices[i]];
    Vertex& b = vertices[indices[i + 1]];
    Vertex& c = vertices[indices[i + 2]];
    // Left unnormalised on purpose of weighting: the length is twice the triangle's area, so large
    // triangles count for more in a shared vertex's normal.
    Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  // A vertex used by no triangle, or whose contributions cancel out, gets an upward normal, since
  // normalising a zero vector would give NaN.
  for (Vertex& v : vertices) v.normal = glm::length(v.normal) > 1e-12f ? glm::normalize(v.normal) : Vec3(0, 1, 0);
  MarkChanged();
}

// Gives each triangle three vertices of its own so that all three can carry the face normal. UVs,
// colours and winding are kept; a triangle without area takes the normal of its first corner.
std::shared_ptr<Mesh> Mesh::Faceted() const {
  auto m = std::make_shared<Mesh>();
  m->name = name;
  m->vertices.reserve(indices.size());
  m->indices.reserve(indices.size());
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    Vertex a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
    Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    n = glm::length(n) > 1e-12f ? glm::normalize(n) : a.normal;
    a.normal = b.normal = c.normal = n;
    for (const Vertex& v : {a, b, c}) {
      m->indices.push_back(static_cast<uint32_t>(m->vertices.size()));
      m->vertices.push_back(v);
    }
  }
  m->MarkChanged();
  return m;
}

// Simplifies by laying a grid over the bounds and merging all vertices of a cell into one at their
// average position. Triangles that collapse or repeat are dropped. Only position, UV and colour
// are filled in; CoarseCopy gets its normals from Faceted afterwards.
std::shared_ptr<Mesh> Mesh::Clustered(int cellsAcross) const {
  auto m = std::make_shared<Mesh>();
  m->name = name;
  if (vertices.empty() || indices.size() < 3) {
    m->MarkChanged();
    return m;
  }
  Aabb b{vertices[0].position, vertices[0].position};
  for (const Vertex& v : vertices) b.Encapsulate(v.position);
  // Cells as big as the longest side allows, but at least three across every side, so that
  // thin parts (an arm, a skirt) keep most of their width.
  Vec3 size = b.max - b.min;
  float base = std::max({size.x, size.y, size.z}) / static_cast<float>(std::max(1, cellsAcross));
  Vec3 cell;
  for (int i = 0; i < 3; ++i) {
    // For a size of (2, 0.5, 0.1) and cellsAcross 4, base is 0.5: x gets 4 cells, while y and z
    // would round to 1 and 0 and are raised to 3.
    float n = std::max(3.0f, std::round(size[i] / std::max(base, 1e-9f)));
    // The slight enlargement keeps a vertex on the maximum side in the last cell instead of
    // opening one more. A flat side gets cell size 1, which avoids a division by zero and puts
    // everything in cell 0.
    cell[i] = size[i] > 0 ? size[i] / n * 1.0001f : 1.0f;
  }
  auto key = [&](const Vec3& p) {
    // The clamp at 1e6 stays below 2^21, so each axis fits its 21 bits of the key.
    auto q = [&](int i) { return static_cast<uint64_t>(std::clamp((p[i] - b.min[i]) / cell[i], 0.0f, 1e6f)); };
    return q(0) | (q(1) << 21) | (q(2) << 42);
  };
  std::unordered_map<uint64_t, uint32_t> cellOf;
  std::vector<Vec3> sum;
  std::vector<float> count;
  std::vector<uint32_t> first;  // a cell keeps the UV and colour of its first vertex (a valid palette cell)
  std::vector<uint32_t> remap(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    // The next free index is offered with the key; it is stored only if the cell is new, otherwise
    // the existing index comes back.
    auto [it, added] = cellOf.try_emplace(key(vertices[i].position), static_cast<uint32_t>(sum.size()));
    if (added) {
      sum.emplace_back(0.0f);
      count.push_back(0);
      first.push_back(static_cast<uint32_t>(i));
    }
    sum[it->second] += vertices[i].position;
    count[it->second] += 1;
    remap[i] = it->second;
  }
  m->vertices.resize(sum.size());
  for (size_t i = 0; i < sum.size(); ++i) {
    m->vertices[i].position = sum[i] / count[i];
    m->vertices[i].uv = vertices[first[i]].uv;
    m->vertices[i].color = vertices[first[i]].color;
  }
  std::unordered_map<uint64_t, bool> seen;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint32_t a = remap[indices[i]], c1 = remap[indices[i + 1]], c2 = remap[indices[i + 2]];
    // Two corners fell into the same cell, so the triangle has become a line or a point.
    if (a == c1 || c1 == c2 || a == c2) continue;
    // The same triangle once, whichever vertex it starts at (the winding is kept).
    uint32_t lo = std::min({a, c1, c2});
    uint32_t t0 = a, t1 = c1, t2 = c2;
    while (t0 != lo) std::tie(t0, t1, t2) = std::make_tuple(t1, t2, t0);
    // Starting at the smallest index makes (7, 2, 5) and (5, 7, 2) both (2, 5, 7), while the
    // opposite face (2, 7, 5) keeps a key of its own. Keys are distinct while indices stay below
    // 2^21; the 4 cells across used below give at most 64 vertices.
    uint64_t k = (static_cast<uint64_t>(t0) << 42) | (static_cast<uint64_t>(t1) << 21) | t2;
    if (!seen.emplace(k, true).second) continue;
    m->indices.insert(m->indices.end(), {a, c1, c2});
  }
  m->MarkChanged();
  return m;
}

// Rebuilt only when the version has moved since the last call. A rebuild replaces the old copy, so
// the returned reference should not be kept across changes to the mesh.
const Mesh& Mesh::CoarseCopy() const {
  if (!coarse_ || coarseVersion_ != version_) {
    coarse_ = Clustered(4)->Faceted();
    coarseVersion_ = version_;
  }
  return *coarse_;
}

// Cached like CoarseCopy, but without Faceted, so triangles go on sharing vertices and there are
// fewer of them.
const Mesh& Mesh::ShadowProxy() const {
  if (!shadowProxy_ || shadowProxyVersion_ != version_) {
    shadowProxy_ = Clustered(4);
    shadowProxyVersion_ = version_;
  }
  return *shadowProxy_;
}

void Mesh::SetColor(const Color& c) {
  for (Vertex& v : vertices) v.color = {v.color.r * c.r, v.color.g * c.g, v.color.b * c.b, v.color.a * c.a};
  MarkChanged();
}

std::shared_ptr<Mesh> Mesh::Box(const Vec3& size) {
  auto m = std::make_shared<Mesh>();
  Vec3 h = size * 0.5f;
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& f : n) {
    // Two axes spanning the face.
    Vec3 u = std::fabs(f.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // The helper axis u is X for the top and bottom faces, because crossing Y with itself would
    // give zero. For size (2, 4, 6) the +X face has its centre at (1, 0, 0) and reaches 2 along Y
    // and 3 along Z.
    Vec3 v = glm::cross(f, u);
    Vec3 c = f * h;
    Vec3 uu = u * h, vv = v * h;
    Quad4(*m, c - uu - vv, c + uu - vv, c + uu + vv, c - uu + vv, f);
  }
  return Finish(m, "Box");
}

std::shared_ptr<Mesh> Mesh::Plane(const Vec2& size, int divisions) {
  auto m = std::make_shared<Mesh>();
  divisions = std::max(1, divisions);
  uint32_t row = static_cast<uint32_t>(divisions + 1);
  for (int j = 0; j <= divisions; ++j)
    for (int i = 0; i <= divisions; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(divisions);
      float v = static_cast<float>(j) / static_cast<float>(divisions);
      // Centred on the origin in XZ. UVs are in units of length, not 0 to 1, so a repeating
      // texture tiles once per unit: a plane 10 wide has u from 0 to 10.
      V(*m, {(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y}, {0, 1, 0}, {u * size.x, v * size.y});
    }
  for (uint32_t j = 0; j < static_cast<uint32_t>(divisions); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(divisions); ++i) {
      uint32_t a = j * row + i;
      Tri(*m, a, a + row, a + 1);
      Tri(*m, a + 1, a + row, a + row + 1);
    }
  return Finish(m, "Plane");
}

std::shared_ptr<Mesh> Mesh::Quad(const Vec2& size) {
  auto m = std::make_shared<Mesh>();
  Vec2 h = size * 0.5f;
  // Faces -Z; the corners are listed the other way round and Finish swaps them.
  Quad4(*m, {-h.x, -h.y, 0}, {h.x, -h.y, 0}, {h.x, h.y, 0}, {-h.x, h.y, 0}, {0, 0, -1});
  return Finish(m, "Quad");
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int slices, int stacks) {
  auto m = std::make_shared<Mesh>();
  slices = std::max(3, slices);
  stacks = std::max(2, stacks);
  std::vector<ProfilePoint> prof;
  for (int j = 0; j <= stacks; ++j) {
    // Latitude from -90 degrees at the bottom to +90 at the top. Its cosine and sine serve as both
    // the scaled position and the unit normal.
    float t = kPi * static_cast<float>(j) / static_cast<float>(stacks) - kPi / 2;
    prof.push_back({radius * std::cos(t), radius * std::sin(t), {std::cos(t), std::sin(t)},
                    static_cast<float>(j) / static_cast<float>(stacks)});
  }
  Revolve(*m, prof, slices);
  return Finish(m, "Sphere");
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int slices) {
  auto m = std::make_shared<Mesh>();
  slices = std::max(3, slices);
  float h = height * 0.5f;
  Revolve(*m, {{radius, -h, {1, 0}, 0}, {radius, h, {1, 0}, 1}}, slices);
  // The caps have rim vertices of their own, so the edge between wall and cap stays sharp.
  Disc(*m, radius, h, true, slices);
  Disc(*m, radius, -h, false, slices);
  return Finish(m, "Cylinder");
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int slices, int capStacks) {
  auto m = std::make_shared<Mesh>();
  slices = std::max(3, slices);
  capStacks = std::max(1, capStacks);
  // `height` includes both round ends. Radius 0.5 and height 2 leave a wall from y = -0.5 to 0.5;
  // a height below twice the radius gives a sphere of that radius.
  float half = std::max(0.0f, height * 0.5f - radius);
  std::vector<ProfilePoint> prof;
  for (int j = 0; j <= capStacks; ++j) {
    float t = -kPi / 2 + (kPi / 2) * static_cast<float>(j) / static_cast<float>(capStacks);
    prof.push_back({radius * std::cos(t), -half + radius * std::sin(t), {std::cos(t), std::sin(t)}, 0});
  }
  // Both halves have a ring at their equator, and Revolve's band between those two rings forms the
  // straight wall. v is 0 on the lower half and 1 on the upper, so the texture spans only the
  // wall.
  for (int j = 0; j <= capStacks; ++j) {
    float t = (kPi / 2) * static_cast<float>(j) / static_cast<float>(capStacks);
    prof.push_back({radius * std::cos(t), half + radius * std::sin(t), {std::cos(t), std::sin(t)}, 1});
  }
  Revolve(*m, prof, slices);
  return Finish(m, "Capsule");
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int slices) {
  auto m = std::make_shared<Mesh>();
  slices = std::max(3, slices);
  float h = height * 0.5f;
  // The side's normal is perpendicular to its slope, so height and radius trade places: radius 3
  // and height 4 give (0.8 outward, 0.6 up).
  Vec2 n = glm::normalize(Vec2(height, radius));
  // Each side triangle gets its own tip so the shading stays flat near the tip.
  for (int i = 0; i < slices; ++i) {
    float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(slices);
    float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(slices);
    float am = (a0 + a1) * 0.5f;
    auto nrm = [&](float a) { return glm::normalize(Vec3(n.x * std::cos(a), n.y, n.x * std::sin(a))); };
    uint32_t p0 = V(*m, {radius * std::cos(a0), -h, radius * std::sin(a0)}, nrm(a0), {0, 0});
    uint32_t p1 = V(*m, {radius * std::cos(a1), -h, radius * std::sin(a1)}, nrm(a1), {1, 0});
    uint32_t tip = V(*m, {0, h, 0}, nrm(am), {0.5f, 1});
    Tri(*m, p0, tip, p1);
  }
  Disc(*m, radius, -h, false, slices);
  return Finish(m, "Cone");
}

std::shared_ptr<Mesh> Mesh::Extrude(const std::vector<Vec2>& outlineIn, float height, bool caps) {
  auto m = std::make_shared<Mesh>();
  // Fewer than three points enclose nothing; the caller gets an empty mesh, not null.
  if (outlineIn.size() < 3) return Finish(m, "Extrude");
  std::vector<Vec2> outline = outlineIn;
  // Make it counter-clockwise (x right, second coordinate = z).
  float area = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vec2& a = outline[i];
    const Vec2& b = outline[(i + 1) % outline.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // Both the outward edge normals and Triangulate depend on this order. For the unit square (0,0),
  // (1,0), (1,1), (0,1) the sum is 2, so it stays; the first edge then gets the normal -Z, away
  // from the inside.
  if (area < 0) std::reverse(outline.begin(), outline.end());
  float perimeter = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
    Vec2 d = b - a;
    float len = glm::length(d);
    // Coinciding points, such as an outline that repeats its first point at the end, would give a
    // normal of NaN.
    if (len < 1e-6f) continue;
    // Outward normal of a counter-clockwise edge in (x, z).
    Vec3 n = glm::normalize(Vec3(d.y, 0, -d.x));
    // Each edge has four vertices of its own for sharp corners, and u continues from edge to edge
    // so the texture wraps around the walls in units of length.
    uint32_t v0 = V(*m, {a.x, 0, a.y}, n, {perimeter, 0});
    uint32_t v1 = V(*m, {b.x, 0, b.y}, n, {perimeter + len, 0});
    uint32_t v2 = V(*m, {b.x, height, b.y}, n, {perimeter + len, height});
    uint32_t v3 = V(*m, {a.x, height, a.y}, n, {perimeter, height});
    Tri(*m, v0, v1, v2);
    Tri(*m, v0, v2, v3);
    perimeter += len;
  }
  if (caps) {
    std::vector<uint32_t> tris = Triangulate(outline);
    for (int side = 0; side < 2; ++side) {
      float y = side ? height : 0;
      Vec3 n(0, side ? 1.0f : -1.0f, 0);
      uint32_t base = static_cast<uint32_t>(m->vertices.size());
      for (const Vec2& p : outline) V(*m, {p.x, y, p.y}, n, p);
      // Both caps use the same triangles; Finish turns over those that disagree with the cap's
      // normal.
      for (size_t i = 0; i + 2 < tris.size(); i += 3) Tri(*m, base + tris[i], base + tris[i + 1], base + tris[i + 2]);
    }
  }
  return Finish(m, "Extrude");
}

// Adds a transformed, tinted copy of another mesh. `other` must not be this mesh, as its arrays
// are read while these grow.
void Mesh::Append(const Mesh& other, const Mat4& t, const Color& color) {
  uint32_t base = static_cast<uint32_t>(vertices.size());
  // Normals need the inverse transpose to stay perpendicular to the surface when the scale differs
  // between axes.
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(t)));
  // A mirroring transform turns triangles inside out. With a scale of (-1, 1, 1) the determinant
  // is -1 and (0, 1, 2) is stored as (0, 2, 1), which faces outward again.
  bool flip = glm::determinant(glm::mat3(t)) < 0;
  vertices.reserve(vertices.size() + other.vertices.size());
  for (const Vertex& v : other.vertices) {
    Vertex o = v;
    o.position = Vec3(t * Vec4(v.position, 1.0f));
    Vec3 n = nm * v.normal;
    o.normal = glm::length(n) > 1e-12f ? glm::normalize(n) : Vec3(0, 1, 0);
    o.color = {v.color.r * color.r, v.color.g * color.g, v.color.b * color.b, v.color.a * color.a};
    vertices.push_back(o);
  }
  indices.reserve(indices.size() + other.indices.size());
  for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
    indices.push_back(base + other.indices[i]);
    indices.push_back(base + other.indices[i + (flip ? 2 : 1)]);
    indices.push_back(base + other.indices[i + (flip ? 1 : 2)]);
  }
  MarkChanged();
}

// Parts without a mesh are skipped. Sizes are counted first so that the arrays are allocated once
// and not again for each Append.
std::shared_ptr<Mesh> Mesh::Merge(const std::vector<Part>& parts) {
  auto m = std::make_shared<Mesh>();
  size_t nv = 0, ni = 0;
  for (const Part& p : parts)
    if (p.mesh) {
      nv += p.mesh->vertices.size();
      ni += p.mesh->indices.size();
    }
  m->vertices.reserve(nv);
  m->indices.reserve(ni);
  for (const Part& p : parts)
    if (p.mesh) m->Append(*p.mesh, p.transform, p.color);
  m->name = "Merged";
  m->MarkChanged();
  return m;
}

void MeshLibrary::Register(std::string name, std::shared_ptr<Mesh> mesh) {
  // Must run before the name is moved away below. A mesh that already has a name keeps it, so its
  // own name can differ from the one it is registered under.
  if (mesh && mesh->name.empty()) mesh->name = name;
  Library().Register(std::move(name), std::move(mesh));
}

std::string MeshLibrary::NameOf(const Mesh* mesh) { return Library().NameOf(mesh); }
std::shared_ptr<Mesh> MeshLibrary::Find(std::string_view name) { return Library().Find(name); }
std::vector<std::string> MeshLibrary::Names() { return Library().Names(); }

}  // namespace bw
