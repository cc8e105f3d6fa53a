#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include <glm/geometric.hpp>

#include "engine/render/mesh.h"

namespace bw {
namespace {

// The coarse copy that moving things cast their shadows with.
TEST(MeshClusteredTest, CoarseCopyKeepsTheShapeWithFewTrianglesAndNoBrokenOnes) {
  struct Case {
    const char* what;
    std::shared_ptr<Mesh> mesh;
  };
  for (const Case& c : {Case{"sphere", Mesh::Sphere(0.5f, 24, 16)}, Case{"faceted sphere", Mesh::Sphere(0.5f, 24, 16)->Faceted()},
                        Case{"capsule", Mesh::Capsule(0.1f, 0.6f, 16, 4)}, Case{"flat plane", Mesh::Plane(Vec2(2.0f), 8)}}) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Mesh> coarse = c.mesh->Clustered(4);
    ASSERT_GT(coarse->triangleCount(), 0u);
    EXPECT_LT(coarse->triangleCount() * 2, c.mesh->triangleCount());
    // Inside the original's bounds and nearly as big (a shadow of about the same size).
    const Aabb& a = c.mesh->bounds();
    const Aabb& b = coarse->bounds();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(b.min[i], a.min[i] - 1e-5f);
      EXPECT_LE(b.max[i], a.max[i] + 1e-5f);
      EXPECT_GE(b.max[i] - b.min[i], 0.6f * (a.max[i] - a.min[i]));
    }
    // No collapsed triangles, none twice, every index in range.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (size_t i = 0; i + 2 < coarse->indices.size(); i += 3) {
      uint32_t x = coarse->indices[i], y = coarse->indices[i + 1], z = coarse->indices[i + 2];
      ASSERT_LT(std::max({x, y, z}), coarse->vertices.size());
      EXPECT_TRUE(x != y && y != z && x != z);
      std::array<uint32_t, 3> t{x, y, z};
      std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
      EXPECT_TRUE(seen.emplace(t[0], t[1], t[2]).second);
    }
  }
}

TEST(MeshClusteredTest, CoarseCopyKeepsColoursAndFacesOutwards) {
  auto m = Mesh::Sphere(0.5f, 24, 16);
  m->SetColor({0.2f, 0.4f, 0.8f, 1.0f});
  const Mesh& c = m->CoarseCopy();
  ASSERT_GT(c.triangleCount(), 0u);
  EXPECT_LT(c.triangleCount(), m->triangleCount());
  EXPECT_EQ(&m->CoarseCopy(), &c) << "made once";
  for (size_t i = 0; i + 2 < c.indices.size(); i += 3) {
    const Vertex& a = c.vertices[c.indices[i]];
    EXPECT_NEAR(a.color.b, 0.8f, 1e-5f);
    // Face normals point away from the centre, as on the original.
    Vec3 centre = (a.position + c.vertices[c.indices[i + 1]].position + c.vertices[c.indices[i + 2]].position) / 3.0f;
    EXPECT_GT(glm::dot(a.normal, centre), 0.0f);
  }
}

TEST(MeshClusteredTest, ShadowProxyIsMadeOnceAndAgainAfterAChange) {
  auto m = Mesh::Sphere(0.5f, 16, 10);
  const Mesh* first = &m->ShadowProxy();
  EXPECT_EQ(&m->ShadowProxy(), first);
  size_t before = first->vertices.size();
  float top = first->bounds().max.y;
  for (Vertex& v : m->vertices) v.position *= 2.0f;
  m->MarkChanged();  // the old copy goes
  const Mesh& again = m->ShadowProxy();
  EXPECT_NEAR(again.bounds().max.y, 2.0f * top, 1e-4f) << "rebuilt from the changed mesh";
  EXPECT_EQ(again.vertices.size(), before);
  // Degenerate input gives an empty copy, not a crash.
  Mesh empty;
  EXPECT_EQ(empty.Clustered(4)->triangleCount(), 0u);
}

}  // namespace
}  // namespace bw
