/*
 * Builds a walkable Detour mesh from the scene's colliders with Recast, or loads it from a hashed
 * cache file, and moves agents over it with a crowd. One world object per runtime holds the mesh,
 * the query, the crowd and the registered agents, and a map from runtime to world lets components
 * and static calls find it. A scene load or an explicit build replaces all of these; agents then
 * hold no crowd slot until the per-frame update places them again. Each frame that update first
 * pulls outside changes of transforms and settings into the crowd, then steps the crowd, writes
 * poses back, stores each agent's answers and finally calls the listeners. Agent queries read
 * those stored answers until something changes the agent's slot or target, and compute them live
 * after that. Navigation must be installed before agents are enabled, because enabling is the
 * moment they register.
 */
#include "engine/nav/nav.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/nav/crowd.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/platform/file_util.h"

namespace bw {
namespace nav_detail {

namespace {

// BuildTile puts this flag on floor polygons and the filter accepts only polygons that carry it,
// so both sides must use the same bit. The flags are also stored inside the cached tiles.
constexpr uint16_t kWalkFlag = 1;
constexpr uint32_t kCacheMagic = 0x4D4E5742;  // "BWNM"
// Raise this when the way tiles are built changes. The input hash covers this number, the settings
// and the geometry but not the building code, so old files would otherwise still match.
constexpr uint32_t kCacheVersion = 1;
constexpr int kMaxPathPolys = 2048;

struct Settings {
  std::string cacheDir;
  NavMeshBuildSettings build;
  int maxAgents = 1024;
};
// One set of settings is shared by all runtimes in the process. Build reads it when it runs, so
// most changes wait for the next build.
Settings& G() {
  static Settings s;
  return s;
}

// Mixes in one byte at a time, xor first and then multiply. Passing the result of one call as h of
// the next hashes several blocks as if they were one run, which Build relies on.
uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}
constexpr uint64_t kFnvStart = 1469598103934665603ull;

struct Geometry {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> walkable;  // per triangle: may become floor
  // The box starts inside out, so the first vertex sets both ends and no special case is needed
  // for it.
  float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
  int AddVert(const Vec3& v) {
    verts.insert(verts.end(), {v.x, v.y, v.z});
    for (int i = 0; i < 3; ++i) {
      bmin[i] = std::min(bmin[i], v[i]);
      bmax[i] = std::max(bmax[i], v[i]);
    }
    return static_cast<int>(verts.size() / 3 - 1);
  }
  void AddTri(int a, int b, int c, bool walk) {
    tris.insert(tris.end(), {a, b, c});
    walkable.push_back(walk ? 1 : 0);
  }
  Vec3 V(int i) const { return Vec3(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]); }
};

// Adds the eight transformed corners and two triangles per face. Transforming the corners rather
// than the size keeps rotation and scale right, and the absolute value lets a negative size act
// like a positive one.
void AddBox(Geometry& g, const BoxCollider& box, bool walk) {
  const Transform& t = box.gameObject()->transform();
  Vec3 h = glm::abs(box.size) * 0.5f;
  int base = static_cast<int>(g.verts.size() / 3);
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the sign per axis: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary
    // 101) is therefore (+x, -y, +z), and the quad table below counts on this numbering.
    Vec3 c(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    g.AddVert(t.TransformPoint(box.center + c));
  }
  Vec3 mid = t.TransformPoint(box.center);
  // Faces as quads of corner indices; each is turned to face outwards.
  static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (auto& q : quads) {
    int a = base + q[0], b = base + q[1], c = base + q[2], d = base + q[3];
    // The table's order faces outwards for an unmirrored box; a mirroring scale turns it round.
    // The normal is compared with the direction from box centre to face centre, and swapping b and
    // d reverses the quad. Recast takes only triangles whose normal points up as floor, so a
    // reversed top would be lost. In a box of zero height the dot product is 0 and the table's
    // order stays.
    Vec3 n = glm::cross(g.V(b) - g.V(a), g.V(c) - g.V(a));
    Vec3 out = (g.V(a) + g.V(c)) * 0.5f - mid;
    if (glm::dot(n, out) < 0) std::swap(b, d);
    g.AddTri(a, b, c, walk);
    g.AddTri(a, c, d, walk);
  }
}

// A mesh has no known inside, so its own winding decides which side is up, and flip reverses it
// for sources that ask for that. Non-walkable triangles are added too, since they still block.
void AddMesh(Geometry& g, const MeshCollider& m, bool walk, bool flip) {
  const Transform& t = m.gameObject()->transform();
  int base = static_cast<int>(g.verts.size() / 3);
  const int nv = static_cast<int>(m.vertices.size());
  for (const Vec3& v : m.vertices) g.AddVert(t.TransformPoint(v + m.center));
  // Writing the test as i + 2 < size ignores one or two leftover indices and avoids the unsigned
  // wrap that size - 2 would give for an empty list.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    int a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
    // A triangle with an index outside the mesh is dropped. Adding base to it would point at
    // another collider's vertices or past the array.
    if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
    if (flip) std::swap(b, c);
    g.AddTri(base + a, base + b, base + c, walk);
  }
}

// A float3 array from a vector.
inline const float* F(const Vec3& v) { return &v.x; }

// The turn about +Y that faces +Z along the ground direction (x, z) of length `len`: from the
// half-angle formulas, no trigonometry.
Quat YawTowards(float x, float z, float len) {
  // The clamp keeps rounding in the division from making a square root below negative. len must
  // not be zero; the caller only turns agents above a minimum speed. For x = 1, z = 0, len = 1 the
  // cosine is 0 and w and y are both about 0.707, a quarter turn from +Z to +X.
  const float c = std::clamp(z / len, -1.0f, 1.0f);
  const float w = std::sqrt(0.5f * (1 + c)), y = std::sqrt(0.5f * (1 - c));
  return Quat(w, 0, x < 0 ? -y : y, 0);
}
// Facings this close (the cosine of half the angle between them) are the same: about 0.06 degrees.
constexpr float kFacingAlready = 0.9999999f;

}  // namespace

// Holds the navigation of one runtime. An agent in agents_ has registered_ set and world_ pointing
// here, and its slot_ is its place in the crowd or -1 while it has none. Being registered without
// a slot is normal: there may be no mesh yet, or none near the agent.
class NavWorld final : public System {
 public:
  explicit NavWorld(Runtime& rt) : rt_(rt) {
    filter_.setIncludeFlags(kWalkFlag);
    filter_.setExcludeFlags(0);
    Map()[&rt] = this;
  }
  ~NavWorld() override { Shutdown(); }
  const char* name() const override { return "Navigation"; }

  static std::unordered_map<const Runtime*, NavWorld*>& Map() {
    static std::unordered_map<const Runtime*, NavWorld*> m;
    return m;
  }
  static NavWorld* Of(const Runtime* rt) {
    auto it = Map().find(rt);
    return it == Map().end() ? nullptr : it->second;
  }
  static NavWorld* Current() { return Of(Runtime::Current()); }
  // The navigation of an agent: the one it is registered with, else its object's runtime's.
  static NavWorld* For(const NavMeshAgent* a) {
    if (a->world_) return a->world_;
    return a->gameObject() ? Of(a->gameObject()->runtime()) : nullptr;
  }

  // Runs once, from the keeper or the destructor, whichever comes first. Agents may outlive this
  // object, so their links to it are cut before the list is cleared; their later destruction then
  // finds registered_ false and does not call back. Their slots need no separate removal because
  // FreeMesh destroys the whole crowd.
  void Shutdown() {
    if (shut_) return;
    shut_ = true;
    for (NavMeshAgent* a : agents_) {
      a->slot_ = -1;
      a->registered_ = false;
      a->world_ = nullptr;
      a->answered_ = false;
    }
    agents_.clear();
    FreeMesh();
    auto it = Map().find(&rt_);
    if (it != Map().end() && it->second == this) Map().erase(it);
    rt_.RemoveSystem(this);
  }

  // Every object from `go` up to (not including) `top` is switched on itself.
  static bool ActiveBelow(GameObject* go, GameObject* top) {
    // The walk stops before top, so the source's own switch does not matter. With a switched-off
    // source and an active child the child counts, while a switched-off object between the two
    // excludes everything under it. When go is top the loop ends at once and the answer is true.
    for (Transform* t = &go->transform(); t && t->gameObject() != top; t = t->parent())
      if (!t->gameObject()->activeSelf()) return false;
    return true;
  }

  void SceneLoaded(std::string_view scene) override {
    // Kept for the cache file name, so that a later explicit Build uses the same file as this one.
    sceneName_ = std::string(scene);
    Build();
  }

  // --- building -------------------------------------------------------------------------------
  bool Build() {
    auto t0 = std::chrono::steady_clock::now();
    Geometry g;
    // The mesh is the scene as authored: a source switched off at load (a map piece the game
    // switches on while it loads) counts, and so do its children, unless one of them is off itself.
    for (NavMeshSource* src : rt_.FindObjectsOfType<NavMeshSource>(true)) {
      if (!src->enabled()) continue;
      std::vector<Collider*> cols = src->includeChildren ? src->gameObject()->GetComponentsInChildren<Collider>(true)
                                                         : src->gameObject()->GetComponents<Collider>();
      for (Collider* c : cols) {
        if (!c->enabled() || c->isTrigger || !ActiveBelow(c->gameObject(), src->gameObject())) continue;
        if (auto* b = dynamic_cast<BoxCollider*>(c)) AddBox(g, *b, src->walkable);
        if (auto* m = dynamic_cast<MeshCollider*>(c)) AddMesh(g, *m, src->walkable, src->flipWinding);
      }
    }
    // The old mesh goes before the empty check, so a scene without sources ends with no mesh
    // instead of keeping the last scene's.
    FreeMesh();
    info_ = NavMesh::BuildInfo();
    if (g.tris.empty()) return false;
    const NavMeshBuildSettings& s = G().build;
    // The hash runs over everything that shapes the mesh: version, settings, vertices, indices and
    // walkable marks. Moving one collider changes the vertices and so makes the cached file stale.
    uint64_t h = Fnv(kFnvStart, &kCacheVersion, sizeof kCacheVersion);
    h = Fnv(h, &s, sizeof s);
    h = Fnv(h, g.verts.data(), g.verts.size() * sizeof(float));
    h = Fnv(h, g.tris.data(), g.tris.size() * sizeof(int));
    h = Fnv(h, g.walkable.data(), g.walkable.size());
    info_.inputHash = h;
    std::string file;
    if (!G().cacheDir.empty()) {
      std::string scene = sceneName_.empty() ? "scene" : sceneName_;
      // Characters outside letters, digits, underscore and hyphen become underscores, so "Level
      // 1/a" gives navmesh_Level_1_a.bin. Two scene names that end up the same share a file, and
      // the hash then tells their contents apart.
      for (char& ch : scene)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-') ch = '_';
      file = G().cacheDir + "/navmesh_" + scene + ".bin";
      info_.cacheFile = file;
    }
    bool ok = false;
    if (!file.empty() && files::Exists(file)) {
      ok = LoadCache(file, h);
      if (ok) info_.fromCache = true;
      else Log::Warning("navigation cache \"" + file + "\" is stale or damaged; rebuilding");
    }
    // Reached without a cache directory, without a file, or after a rejected one. Each failing
    // path in LoadCache that had allocated a mesh for reading has freed it by then, so BuildTiles
    // can allocate its own.
    if (!ok) {
      std::vector<std::vector<unsigned char>> tiles;
      dtNavMeshParams params;
      ok = BuildTiles(g, s, tiles, params);
      if (ok && !file.empty()) SaveCache(file, h, params, tiles);
    }
    if (!ok) {
      FreeMesh();
      return false;
    }
    query_ = dtAllocNavMeshQuery();
    // The second argument is the size of the search node pool. A search that runs out of nodes
    // yields a partial path towards the goal.
    query_->init(mesh_, 4096);
    crowd_ = std::make_unique<Crowd>(G().maxAgents, mesh_, filter_);
    // One entry per crowd slot, so Place can store at whatever index the crowd hands out.
    slots_.assign(crowd_->capacity(), nullptr);
    info_.built = true;
    info_.polygons = 0;
    info_.tiles = 0;
    // Detour's non-const getTile is private, so the loop goes through a const pointer. Entries
    // without a header are free places in the tile array and are not counted.
    const dtNavMesh* cm = mesh_;
    for (int i = 0; i < cm->getMaxTiles(); ++i) {
      const dtMeshTile* tile = cm->getTile(i);
      if (!tile || !tile->header) continue;
      ++info_.tiles;
      info_.polygons += tile->header->polyCount;
    }
    info_.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return true;
  }

  // Splits the scene's xz bounds into square tiles, builds each from the triangles that touch it,
  // and adds it to mesh_. The bytes of every added tile also go to out for the cache. Returns true
  // if at least one tile was added; on failure the caller frees mesh_.
  bool BuildTiles(const Geometry& g, const NavMeshBuildSettings& s, std::vector<std::vector<unsigned char>>& out,
                  dtNavMeshParams& params) {
    rcContext ctx(false);
    float bmin[3], bmax[3];
    std::memcpy(bmin, g.bmin, sizeof bmin);
    std::memcpy(bmax, g.bmax, sizeof bmax);
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, s.cellSize, &gw, &gh);
    const int ts = std::max(16, s.tileSize);
    // Rounds up so that a partly filled last row or column still gets a tile.
    const int tw = (gw + ts - 1) / ts, th = (gh + ts - 1) / ts;
    const float tileW = ts * s.cellSize;
    // Detour packs tile and polygon numbers with a salt into one 32-bit reference, and splitting
    // 22 bits between the two leaves the 10 salt bits it needs. A grid of 1000 by 700 cells with
    // tiles of 64 gives 16 * 11 = 176 tiles, rounded up to 256 = 8 bits, which leaves 14 bits, or
    // 16384 polygons per tile. The cap of 14 tile bits keeps at least 8 for polygons.
    int tileBits = std::min(static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(std::max(1, tw * th))))), 14);
    int polyBits = 22 - tileBits;
    std::memset(&params, 0, sizeof params);
    dtVcopy(params.orig, bmin);
    params.tileWidth = tileW;
    params.tileHeight = tileW;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    mesh_ = dtAllocNavMesh();
    if (!mesh_ || dtStatusFailed(mesh_->init(&params))) return false;

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Sizes become whole cells, rounded to the cautious side: height and radius up, climb down.
    // With cells 0.3 wide and 0.2 high, a height of 1.9 becomes 10, a climb of 0.5 becomes 2 and a
    // radius of 0.5 becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    // Recast wants areas in cells while the settings give side lengths, so a size of 8 means 64
    // cells.
    cfg.minRegionArea = s.minRegionSize * s.minRegionSize;
    cfg.mergeRegionArea = s.mergeRegionSize * s.mergeRegionSize;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = ts;
    // Each tile is built with a margin of its surroundings. Without it, erosion by the agent
    // radius and the region step would treat the tile's edge as the end of the world and
    // neighbouring tiles would not meet. A radius of 2 cells gives a border of 5, and a 64-cell
    // tile is rasterized as 74 by 74.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = ts + 2 * cfg.borderSize;
    cfg.height = ts + 2 * cfg.borderSize;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;

    const int nt = static_cast<int>(g.tris.size() / 3);
    const int nv = static_cast<int>(g.verts.size() / 3);
    // Triangle bounds in xz, for picking the triangles of each tile.
    std::vector<float> tb(nt * 4);
    for (int i = 0; i < nt; ++i) {
      float x0 = 1e30f, z0 = 1e30f, x1 = -1e30f, z1 = -1e30f;
      for (int k = 0; k < 3; ++k) {
        const float* v = &g.verts[g.tris[3 * i + k] * 3];
        x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
        z0 = std::min(z0, v[2]), z1 = std::max(z1, v[2]);
      }
      tb[4 * i] = x0, tb[4 * i + 1] = z0, tb[4 * i + 2] = x1, tb[4 * i + 3] = z1;
    }
    std::vector<int> tileTris, tileSrc;
    std::vector<unsigned char> areas;
    for (int ty = 0; ty < th; ++ty) {
      for (int tx = 0; tx < tw; ++tx) {
        float tmin[3] = {bmin[0] + tx * tileW, bmin[1], bmin[2] + ty * tileW};
        float tmax[3] = {bmin[0] + (tx + 1) * tileW, bmax[1], bmin[2] + (ty + 1) * tileW};
        rcConfig c = cfg;
        dtVcopy(c.bmin, tmin);
        dtVcopy(c.bmax, tmax);
        // Only x and z grow by the border; in height each tile spans the whole scene.
        c.bmin[0] -= c.borderSize * c.cs;
        c.bmin[2] -= c.borderSize * c.cs;
        c.bmax[0] += c.borderSize * c.cs;
        c.bmax[2] += c.borderSize * c.cs;
        tileTris.clear();
        tileSrc.clear();
        areas.clear();
        for (int i = 0; i < nt; ++i) {
          // The test uses the enlarged bounds, so a triangle near a seam goes into several tiles.
          // Touching the bounds counts as inside.
          if (tb[4 * i] > c.bmax[0] || tb[4 * i + 2] < c.bmin[0] || tb[4 * i + 1] > c.bmax[2] ||
              tb[4 * i + 3] < c.bmin[2])
            continue;
          tileTris.insert(tileTris.end(), {g.tris[3 * i], g.tris[3 * i + 1], g.tris[3 * i + 2]});
          areas.push_back(0);
          tileSrc.push_back(i);
        }
        if (tileTris.empty()) continue;
        std::vector<unsigned char> data = BuildTile(ctx, c, g, nv, tileTris, tileSrc, areas, tx, ty);
        if (data.empty()) continue;
        // Detour frees the tile itself because of DT_TILE_FREE_DATA, so the memory must come from
        // dtAlloc. It also writes link data into its buffer, which is why the cache gets the
        // separate, untouched bytes. If adding fails, ownership has not passed and the buffer is
        // freed here.
        unsigned char* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(data.size()), DT_ALLOC_PERM));
        std::memcpy(copy, data.data(), data.size());
        if (dtStatusFailed(mesh_->addTile(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
          dtFree(copy);
          continue;
        }
        out.push_back(std::move(data));
      }
    }
    return !out.empty();
  }

  std::vector<unsigned char> BuildTile(rcContext& ctx, const rcConfig& cfg, const Geometry& g, int nv,
                                       const std::vector<int>& tris, const std::vector<int>& src, std::vector<unsigned char>& areas,
                                       int tx, int ty) {
    // Stays empty on every early return, which the caller reads as a tile without floor or a
    // failed step.
    std::vector<unsigned char> result;
    const int nt = static_cast<int>(tris.size() / 3);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pm = nullptr;
    rcPolyMeshDetail* dm = nullptr;
    // Captures the pointers by reference, so it frees whatever exists at the time of the call.
    // Those not yet allocated are null, which Recast's free functions accept.
    auto cleanup = [&] {
      rcFreeHeightField(hf);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
      rcFreePolyMesh(pm);
      rcFreePolyMeshDetail(dm);
    };
    if (!rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
      cleanup();
      return result;
    }
    // Floor only where the source allows it and the slope is gentle enough.
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, tris.data(), nt, areas.data());
    // Runs after the slope marking, which would otherwise set these triangles to walkable. They
    // are still rasterized below, so they block the space they fill without becoming floor.
    for (int i = 0; i < nt; ++i)
      if (!g.walkable[src[i]]) areas[i] = RC_NULL_AREA;
    rcRasterizeTriangles(&ctx, g.verts.data(), nv, tris.data(), areas.data(), nt, *hf, cfg.walkableClimb);
    // The filters work on the solid spans and must come before the compact field, which is made
    // from their result. The first lets agents step over low obstacles, the second removes ledges,
    // the third removes floor with too little headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    chf = rcAllocCompactHeightfield();
    // The order matters: erosion shrinks the floor by the agent radius so that paths can treat the
    // agent as a point, and regions need the distance field of that shrunken floor.
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
      cleanup();
      return result;
    }
    cset = rcAllocContourSet();
    if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) || cset->nconts == 0) {
      cleanup();
      return result;
    }
    pm = rcAllocPolyMesh();
    if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm) || pm->npolys == 0) {
      cleanup();
      return result;
    }
    dm = rcAllocPolyMeshDetail();
    if (!rcBuildPolyMeshDetail(&ctx, *pm, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dm)) {
      cleanup();
      return result;
    }
    // Recast leaves the flags for the application to fill. A polygon left at 0 would never pass
    // the query filter.
    for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = pm->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    dtNavMeshCreateParams p;
    std::memset(&p, 0, sizeof p);
    p.verts = pm->verts;
    p.vertCount = pm->nverts;
    p.polys = pm->polys;
    p.polyAreas = pm->areas;
    p.polyFlags = pm->flags;
    p.polyCount = pm->npolys;
    p.nvp = pm->nvp;
    p.detailMeshes = dm->meshes;
    p.detailVerts = dm->verts;
    p.detailVertsCount = dm->nverts;
    p.detailTris = dm->tris;
    p.detailTriCount = dm->ntris;
    // Detour wants these in world units, unlike the cell counts in cfg, so they come from the
    // settings.
    p.walkableHeight = G().build.agentHeight;
    p.walkableRadius = G().build.agentRadius;
    p.walkableClimb = G().build.agentClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    dtVcopy(p.bmin, pm->bmin);
    dtVcopy(p.bmax, pm->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (dtCreateNavMeshData(&p, &data, &size) && data) {
      result.assign(data, data + size);
      dtFree(data);
    }
    cleanup();
    return result;
  }

  // Cache file: magic, version, input hash, mesh parameters, tile count, tiles (size + bytes), checksum.
  void SaveCache(const std::string& file, uint64_t hash, const dtNavMeshParams& params,
                 const std::vector<std::vector<unsigned char>>& tiles) {
    std::string out;
    // Writes raw memory in the machine's byte order and layout; LoadCache reads the fields in this
    // same order, so the two must change together.
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    put(&kCacheMagic, 4);
    put(&kCacheVersion, 4);
    put(&hash, 8);
    put(&params, sizeof params);
    uint32_t n = static_cast<uint32_t>(tiles.size());
    put(&n, 4);
    for (auto& t : tiles) {
      uint32_t sz = static_cast<uint32_t>(t.size());
      put(&sz, 4);
      put(t.data(), t.size());
    }
    // Covers everything written so far, so it must come last. LoadCache recomputes it over all but
    // the final 8 bytes.
    uint64_t sum = Fnv(kFnvStart, out.data(), out.size());
    put(&sum, 8);
    // A failed write only costs a rebuild next time, so it is logged and the mesh just built stays
    // in use.
    try {
      files::WriteFileAtomic(file, out);
    } catch (const std::exception& e) {
      Log::Warning(std::string("navigation cache not written: ") + e.what());
    }
  }

  // Fills mesh_ from the file, or returns false so that Build makes the mesh anew. The checksum
  // over the whole file comes first, then the identity of the contents, then each tile.
  bool LoadCache(const std::string& file, uint64_t hash) {
    std::string data;
    if (!files::ReadWholeFile(file, data)) return false;
    // The fixed part before the tiles. Detour's parameters take 28 bytes, so it is 48 bytes, and
    // with the checksum a file shorter than 56 cannot be valid.
    const size_t head = 4 + 4 + 8 + sizeof(dtNavMeshParams) + 4;
    if (data.size() < head + 8) return false;
    uint64_t sum;
    std::memcpy(&sum, data.data() + data.size() - 8, 8);
    if (Fnv(kFnvStart, data.data(), data.size() - 8) != sum) return false;
    size_t at = 0;
    // Reads stop before the trailing checksum, so a field that would run into it fails instead of
    // taking checksum bytes as data.
    auto get = [&](void* p, size_t n) {
      if (at + n > data.size() - 8) return false;
      std::memcpy(p, data.data() + at, n);
      at += n;
      return true;
    };
    uint32_t magic = 0, version = 0, count = 0;
    uint64_t h = 0;
    dtNavMeshParams params;
    if (!get(&magic, 4) || !get(&version, 4) || !get(&h, 8) || !get(&params, sizeof params) || !get(&count, 4))
      return false;
    if (magic != kCacheMagic || version != kCacheVersion || h != hash) return false;
    // The tile limit matches the 14 bits that BuildTiles allows at most.
    if (params.maxTiles <= 0 || params.maxTiles > (1 << 14) || params.maxPolys <= 0 || params.tileWidth <= 0)
      return false;
    mesh_ = dtAllocNavMesh();
    if (!mesh_ || dtStatusFailed(mesh_->init(&params))) {
      FreeMesh();
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t sz = 0;
      // The size must cover at least a tile header, since one is copied out just below, and the
      // tile must end before the checksum.
      if (!get(&sz, 4) || sz < sizeof(dtMeshHeader) || at + sz > data.size() - 8) {
        FreeMesh();
        return false;
      }
      dtMeshHeader hdr;
      // Copied out because the bytes in the string need not be aligned for the struct.
      std::memcpy(&hdr, data.data() + at, sizeof hdr);
      if (hdr.magic != DT_NAVMESH_MAGIC || hdr.version != DT_NAVMESH_VERSION) {
        FreeMesh();
        return false;
      }
      unsigned char* tile = static_cast<unsigned char*>(dtAlloc(static_cast<int>(sz), DT_ALLOC_PERM));
      std::memcpy(tile, data.data() + at, sz);
      at += sz;
      if (dtStatusFailed(mesh_->addTile(tile, static_cast<int>(sz), DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(tile);
        FreeMesh();
        return false;
      }
    }
    return count > 0;
  }

  // Takes everything down in order of dependence: agents leave the crowd while it still exists,
  // and the crowd and query go before the mesh they were made on. The null pointers left behind
  // are what the other methods test, and they make a second call harmless.
  void FreeMesh() {
    DropAgentsFromCrowd();
    crowd_.reset();
    if (query_) dtFreeNavMeshQuery(query_);
    if (mesh_) dtFreeNavMesh(mesh_);
    query_ = nullptr;
    mesh_ = nullptr;
    slots_.clear();
  }

  void DropAgentsFromCrowd() {
    for (NavMeshAgent* a : agents_) {
      if (a->slot_ >= 0 && crowd_) crowd_->Remove(a->slot_);
      if (a->hasTarget_) a->wantPath_ = true;  // asked again once placed on the new mesh
      a->slot_ = -1;
      a->answered_ = false;
    }
  }

  // --- agents -------------------------------------------------------------------------------------
  void Add(NavMeshAgent* a) {
    // A second call does nothing, so an agent is never listed twice. If placing fails the agent
    // stays registered without a slot, and AfterUpdate tries again each frame.
    if (a->registered_) return;
    a->registered_ = true;
    a->world_ = this;
    a->tf_ = &a->gameObject()->transform();
    agents_.push_back(a);
    Place(a, a->gameObject()->transform().position());
  }
  void Remove(NavMeshAgent* a) {
    if (!a->registered_) return;
    Unplace(a);
    a->registered_ = false;
    a->world_ = nullptr;
    agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end());
  }

  CrowdAgentParams ParamsOf(NavMeshAgent* a) const {
    CrowdAgentParams p;
    p.radius = a->radius;
    p.height = a->height;
    p.maxAcceleration = a->acceleration;
    // A halted agent gets a top speed of 0 instead of losing its target, so it goes on along the
    // same path once it is no longer halted.
    p.maxSpeed = Halted(a) ? 0.0f : a->speed;
    p.avoidance = static_cast<int>(a->obstacleAvoidanceType);
    return p;
  }
  // True when the game stops the agent or it is close enough to its goal. With a stopping distance
  // of 1.5 it halts at 1.4 left and is released if the goal moves to 3 away. A stopping distance
  // of 0 or less never halts it, and neither does a path that is still being searched.
  bool Halted(const NavMeshAgent* a) const {
    if (a->isStopped) return true;
    if (a->stoppingDistance <= 0 || !InCrowd(a) || !a->hasTarget_) return false;
    if (crowd_->Pending(a->slot_) || crowd_->Target(a->slot_) != CrowdTarget::Valid) return false;
    if (!crowd_->CornersReachEnd(a->slot_)) return false;
    return Remaining(a) <= a->stoppingDistance;
  }

  bool Nearest(const Vec3& p, const Vec3& ext, dtPolyRef& ref, Vec3& out) const {
    ref = 0;
    if (!query_) return false;
    float pt[3];
    // Detour reports success even when no polygon lies in the box, leaving the reference 0, so
    // both are tested. ext holds half sizes: (2, 4, 2) searches 4 by 8 by 4 units.
    if (dtStatusFailed(query_->findNearestPoly(F(p), F(ext), &filter_, &ref, pt)) || !ref) return false;
    out = Vec3(pt[0], pt[1], pt[2]);
    return true;
  }

  // Notes the transform's version and pose, so that AfterUpdate can tell a change made elsewhere
  // from its own.
  static void Remember(NavMeshAgent* a) {
    const Transform& t = a->gameObject()->transform();
    a->version_ = t.version();
    a->placedPos_ = t.position();
    a->placedRot_ = t.rotation();
  }

  // Puts the agent into the crowd at the mesh point nearest its feet. The object itself is not
  // moved here; AfterUpdate writes the crowd's position to it after the next step.
  bool Place(NavMeshAgent* a, const Vec3& objectPos) {
    a->answered_ = false;
    if (!crowd_) return false;
    Vec3 feet = objectPos - Vec3(0, a->baseOffset, 0);
    dtPolyRef ref;
    Vec3 at;
    if (!Nearest(feet, Vec3(2, 4, 2), ref, at)) return false;
    int idx = crowd_->Add(F(at), ref, ParamsOf(a));
    if (idx < 0) {
      Log::Warning("navigation: the crowd is full");
      return false;
    }
    a->slot_ = idx;
    slots_[idx] = a;
    Remember(a);
    if (a->wantPath_) {
      a->wantPath_ = false;
      Request(a, a->destination_);
    }
    return true;
  }
  // Gives up the slot but keeps target and registration, so the caller decides what becomes of the
  // destination.
  void Unplace(NavMeshAgent* a) {
    a->answered_ = false;
    if (a->slot_ >= 0 && crowd_) {
      crowd_->Remove(a->slot_);
      slots_[a->slot_] = nullptr;
    }
    a->slot_ = -1;
  }

  // Snaps the target to the mesh and hands it to the crowd. True means a point on the mesh was
  // found, not that it can be reached: the path may still be searched, which Pending tells. An
  // agent without a slot only has the destination noted, with wantPath_ set.
  bool Request(NavMeshAgent* a, const Vec3& target) {
    // The same destination again (followers ask every frame): nothing changes.
    const Vec3 moved = glm::abs(target - a->asked_);
    if (a->hasTarget_ && a->slot_ >= 0 && std::max({moved.x, moved.y, moved.z}) <= 1e-3f) return true;
    a->answered_ = false;
    dtPolyRef ref;
    Vec3 at;
    // A destination that moved a little is most often over the polygon it was over before.
    const bool onLast = a->hasTarget_ && OverPoly(a->targetRef_, target, at);
    if (onLast) ref = a->targetRef_;
    if (!onLast && !Nearest(target, Vec3(2, 4, 2), ref, at)) {
      a->hasTarget_ = false;
      a->wantPath_ = false;
      a->lastStatus_ = NavMeshPathStatus::PathInvalid;
      // An unreachable new target also cancels the old move, so the agent does not walk on to a
      // place nobody asks for any more.
      if (InCrowd(a)) crowd_->ResetMove(a->slot_);
      return false;
    }
    a->destination_ = at;
    a->targetRef_ = ref;
    if (a->slot_ < 0) {
      a->wantPath_ = true;
      return true;
    }
    crowd_->RequestMove(a->slot_, ref, F(at));
    a->hasTarget_ = true;
    // Keeps the target as given, beside the snapped destination_. A follower repeating (3, 1.2, 4)
    // matches it even if that point snapped to height 0.2.
    a->asked_ = target;
    return true;
  }

  // The point of polygon `ref` under or over `p`, when `p` is over it within a step's height: the
  // point the nearest-polygon search would give (any polygon within a step counts as touching).
  bool OverPoly(dtPolyRef ref, const Vec3& p, Vec3& out) const {
    if (!query_ || !ref) return false;
    float pt[3];
    bool over = false;
    if (dtStatusFailed(query_->closestPointOnPoly(ref, F(p), pt, &over)) || !over) return false;
    // With a climb of 0.5, a target 0.3 above the polygon keeps it, while one 0.7 above goes to
    // the full search, as it may belong to another floor.
    if (std::fabs(pt[1] - p.y) > G().build.agentClimb) return false;
    out = Vec3(pt[0], pt[1], pt[2]);
    return true;
  }

  // The guard for calls that take a slot: there must be a crowd, a slot and an active agent in it.
  bool InCrowd(const NavMeshAgent* a) const { return crowd_ && a->slot_ >= 0 && crowd_->Active(a->slot_); }

  bool Pending(const NavMeshAgent* a) const {
    // A destination still waiting for a slot counts as pending too, even with no crowd at all.
    if (a->wantPath_) return true;
    return InCrowd(a) && a->hasTarget_ && crowd_->Pending(a->slot_);
  }

  // Also true for a path that ends short of the goal; Status tells the two apart.
  bool HasPath(const NavMeshAgent* a) const {
    return InCrowd(a) && a->hasTarget_ && !crowd_->Pending(a->slot_) &&
           crowd_->Target(a->slot_) == CrowdTarget::Valid;
  }

  // While there is no settled result it gives the last known status, which AfterUpdate keeps up to
  // date, so a new search does not make the status jump.
  NavMeshPathStatus Status(const NavMeshAgent* a) const {
    if (!InCrowd(a) || !a->hasTarget_ || crowd_->Pending(a->slot_)) return a->lastStatus_;
    const CrowdTarget t = crowd_->Target(a->slot_);
    if (t == CrowdTarget::Failed) return NavMeshPathStatus::PathInvalid;
    if (t != CrowdTarget::Valid) return a->lastStatus_;
    // Complete needs both an unbroken path and an end on the very polygon the target snapped to.
    bool complete = !crowd_->Partial(a->slot_) && crowd_->LastPoly(a->slot_) == a->targetRef_;
    return complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
  }

  // Infinite while a search runs, so a test such as "remaining below 1" does not report arrival
  // too early. Without any path it is 0, so such a test should also look at hasPath.
  float Remaining(const NavMeshAgent* a) const {
    if (Pending(a)) return std::numeric_limits<float>::infinity();
    if (!HasPath(a)) return 0;
    return crowd_->WayLeft(a->slot_);
  }

  Vec3 VelocityOf(const NavMeshAgent* a) const {
    if (!InCrowd(a)) return Vec3(0.0f);
    float v[3];
    crowd_->Velocity(a->slot_, v);
    return Vec3(v[0], v[1], v[2]);
  }
  Vec3 DesiredVelocityOf(const NavMeshAgent* a) const {
    if (!InCrowd(a)) return Vec3(0.0f);
    float v[3];
    crowd_->DesiredVelocity(a->slot_, v);
    return Vec3(v[0], v[1], v[2]);
  }

  // Stores all answers at once so that game code asking many times a frame reads plain fields.
  // Whatever changes the slot or the target must clear answered_, or the agent would go on giving
  // old answers.
  void Answer(NavMeshAgent* a) const {
    NavMeshAgent::Answers& q = a->answers_;
    q.velocity = VelocityOf(a);
    q.desiredVelocity = DesiredVelocityOf(a);
    q.pending = Pending(a);
    q.remaining = Remaining(a);
    q.status = static_cast<uint8_t>(Status(a));
    q.hasPath = HasPath(a);
    a->answered_ = true;
  }

  void AfterUpdate(float dt) override {
    if (!crowd_) return;
    // The crowd's passes over its agents come after the loop below and the path searches (none
    // while the game stands still).
    if (dt > 0) crowd_->WakeWorkers();
    for (size_t i = 0; i < agents_.size(); ++i) {
      NavMeshAgent* a = agents_[i];
      Transform& t = *a->tf_;
      // Retried each frame, so agents come onto the mesh by themselves after a build or once they
      // get near it.
      if (a->slot_ < 0) {
        Place(a, t.position());
        continue;
      }
      // The write-back below stores the version after its own change, so a difference here means
      // someone else touched the transform.
      if (t.version() != a->version_) {
        if (a->updatePosition) {
          // Moved by someone else: continue from the new place.
          bool had = a->hasTarget_;
          Unplace(a);
          if (had) a->wantPath_ = true;
          Place(a, t.position());
          if (a->slot_ < 0) continue;
        } else {
          // With updatePosition off the crowd keeps its own position and the game moves the
          // object. Only the noted pose is refreshed, so that turning starts from the actual
          // rotation.
          Remember(a);  // turned or moved by someone else: its pose taken as it is now
        }
      }
      // Speeds and sizes changed by the game since the last frame reach the crowd.
      const CrowdAgentParams p = ParamsOf(a);
      if (!crowd_->HasParams(a->slot_, p)) crowd_->SetParams(a->slot_, p);
    }
    ++frame_;
    crowd_->Update(dt);
    for (NavMeshAgent* a : agents_) {
      if (!InCrowd(a)) continue;
      const float* np = crowd_->Position(a->slot_);
      float vel[3];
      crowd_->Velocity(a->slot_, vel);
      // One write per agent that moved or turned, none for one standing still (whatever follows its
      // transform, such as its colliders, then has nothing to redo).
      // The pose was read back from the transform above if someone else had changed it (nothing
      // writes it while the crowd moves), so one standing still is not visited here.
      const Vec3 at(np[0], np[1] + a->baseOffset, np[2]);
      const bool moved = a->updatePosition && at != a->placedPos_;
      bool turned = false;
      Quat facing(1, 0, 0, 0);
      if (a->updateRotation) {
        const float speed2 = vel[0] * vel[0] + vel[2] * vel[2];
        // The speed is squared, so turning starts above 0.1 units per second. Below that the
        // direction of the velocity means little, and a zero length would break the division in
        // YawTowards.
        if (speed2 > 0.01f) {
          // Turning about the vertical towards the way it walks, by at most the turn rate.
          const Quat now = a->placedRot_;
          const Quat look = YawTowards(vel[0], vel[2], std::sqrt(speed2));
          // The dot product of two unit quaternions is the cosine of half the angle between them.
          // The absolute value is needed because q and -q are the same rotation.
          const float d = std::fabs(glm::dot(now, look));
          if (d < kFacingAlready) {
            const float step = a->angularSpeed * dt;
            // Compares half angles as cosines and calls RotateTowards only when the turn takes
            // more than this frame. At 120 degrees per second and 0.05 s the step is 6 degrees, so
            // any d of at least cos(3 degrees), about 0.9986, goes straight to look. The cap at 90
            // makes a step of 180 or more always finish, where a growing angle would make the
            // cosine rise again.
            facing = d >= std::cos(std::min(step * 0.5f, 90.0f) * kDeg2Rad) ? look : RotateTowards(now, look, step);
            turned = facing != now;
          }
        }
      }
      if (moved || turned) {
        Transform& t = *a->tf_;
        if (moved && turned) t.SetPositionAndRotation(at, facing);
        else if (moved) t.SetPosition(at);
        else t.SetRotation(facing);
        if (moved) a->placedPos_ = at;
        if (turned) a->placedRot_ = facing;
        // Without this the next frame would take the agent's own move for someone else's and place
        // it anew.
        a->version_ = t.version();
      }
      // Only settled results are kept, so the status shown during the next search is the last real
      // one.
      if (a->hasTarget_ && !Pending(a)) a->lastStatus_ = Status(a);
      Answer(a);
    }
    // Works on a copy, so a listener may add or remove listeners while it runs. Such changes count
    // from the next frame; one removed during this pass is still called.
    auto ls = listeners_;
    for (auto& [id, fn] : ls) fn(dt);
  }

  Runtime& rt_;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::unique_ptr<Crowd> crowd_;
  dtQueryFilter filter_;
  std::vector<NavMeshAgent*> agents_;
  std::vector<NavMeshAgent*> slots_;
  uint32_t frame_ = 0;
  NavMesh::BuildInfo info_;
  std::string sceneName_;
  std::vector<std::pair<int, std::function<void(float)>>> listeners_;
  // Starts at 1 because AddAfterMoveListener returns 0 when there is no navigation.
  int nextListener_ = 1;
  bool shut_ = false;
};

namespace {
// Keeps the navigation of one runtime alive; the runtime destroys it with its objects.
class NavigationKeeper final : public Component {
  BW_COMPONENT(NavigationKeeper)
 public:
  NavigationKeeper() = default;
  NavigationKeeper(const NavigationKeeper& o) : Component(o) {}  // a copy keeps no navigation
  std::unique_ptr<NavWorld> world;
  void OnDestroy() override {
    if (world) {
      world->Shutdown();
      world.reset();
    }
  }
};
}  // namespace

const dtNavMesh* NavMeshOf(const Runtime& rt) {
  NavWorld* w = NavWorld::Of(&rt);
  return w ? w->mesh_ : nullptr;
}
const Crowd* CrowdOf(const Runtime& rt) {
  NavWorld* w = NavWorld::Of(&rt);
  return w ? w->crowd_.get() : nullptr;
}
// The cast is sound because the world holds the crowd as non-const; this overload only spares a
// second lookup.
Crowd* CrowdOf(Runtime& rt) { return const_cast<Crowd*>(CrowdOf(std::as_const(rt))); }

}  // namespace nav_detail

using nav_detail::NavWorld;
using nav_detail::F;

static_assert(sizeof(NavMeshAgent) == 256, "an agent component is four cache lines, two of them read every frame");

// --- NavMeshSource ---------------------------------------------------------------------------------

void NavMeshSource::Reflect(Reflector& r) {
  r.Field("walkable", walkable);
  r.Field("includeChildren", includeChildren);
  r.Field("flipWinding", flipWinding);
}

// --- NavMeshAgent ------------------------------------------------------------------------------------

NavMeshAgent::NavMeshAgent(const NavMeshAgent& o)
    : Component(o),
      speed(o.speed),
      angularSpeed(o.angularSpeed),
      acceleration(o.acceleration),
      stoppingDistance(o.stoppingDistance),
      radius(o.radius),
      height(o.height),
      baseOffset(o.baseOffset),
      isStopped(o.isStopped),
      updatePosition(o.updatePosition),
      updateRotation(o.updateRotation),
      obstacleAvoidanceType(o.obstacleAvoidanceType) {}

// A registered agent has world_ set, so the lookup does not need the game object, which may be in
// the middle of its own destruction.
NavMeshAgent::~NavMeshAgent() {
  if (registered_)
    if (NavWorld* w = NavWorld::For(this)) w->Remove(this);
}

void NavMeshAgent::Reflect(Reflector& r) {
  r.Field("speed", speed);
  r.Field("angularSpeed", angularSpeed);
  r.Field("acceleration", acceleration);
  r.Field("stoppingDistance", stoppingDistance);
  r.Field("radius", radius);
  r.Field("height", height);
  r.Field("baseOffset", baseOffset);
  r.Field("updatePosition", updatePosition);
  r.Field("updateRotation", updateRotation);
  r.Enum("obstacleAvoidanceType", obstacleAvoidanceType);
}

// This is the only way an agent gets registered. One enabled before InstallNavigation stays
// outside until it is disabled and enabled again.
void NavMeshAgent::OnEnable() {
  if (NavWorld* w = NavWorld::For(this)) w->Add(this);
}
// Forgets the target, so an agent enabled again stands still until it gets a new destination.
void NavMeshAgent::OnDisable() {
  answered_ = false;
  if (NavWorld* w = NavWorld::For(this)) w->Remove(this);
  hasTarget_ = false;
  wantPath_ = false;
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
  NavWorld* w = NavWorld::For(this);
  if (!w || !registered_) {
    lastStatus_ = NavMeshPathStatus::PathInvalid;
    return false;
  }
  return w->Request(this, target);
}
bool NavMeshAgent::hasPath() const {
  // The stored answer holds until the slot or target changes. Right after a new SetDestination it
  // is gone and the crowd is asked directly; the other getters below work the same way.
  if (answered_) return answers_.hasPath;
  NavWorld* w = NavWorld::For(this);
  return w && w->HasPath(this);
}
bool NavMeshAgent::pathPending() const {
  if (answered_) return answers_.pending;
  NavWorld* w = NavWorld::For(this);
  return w && w->Pending(this);
}
NavMeshPathStatus NavMeshAgent::pathStatus() const {
  if (answered_) return static_cast<NavMeshPathStatus>(answers_.status);
  NavWorld* w = NavWorld::For(this);
  return w ? w->Status(this) : lastStatus_;
}
float NavMeshAgent::remainingDistance() const {
  if (answered_) return answers_.remaining;
  NavWorld* w = NavWorld::For(this);
  return w ? w->Remaining(this) : 0.0f;
}
Vec3 NavMeshAgent::velocity() const {
  if (answered_) return answers_.velocity;
  NavWorld* w = NavWorld::For(this);
  return w ? w->VelocityOf(this) : Vec3(0.0f);
}
Vec3 NavMeshAgent::desiredVelocity() const {
  if (answered_) return answers_.desiredVelocity;
  NavWorld* w = NavWorld::For(this);
  return w ? w->DesiredVelocityOf(this) : Vec3(0.0f);
}
// The crowd's position, not the transform's. The two differ when updatePosition is off, and a game
// that moves the object itself can follow this value.
Vec3 NavMeshAgent::nextPosition() const {
  NavWorld* w = NavWorld::For(this);
  if (!w || !w->InCrowd(this)) return gameObject()->transform().position();
  const float* p = w->crowd_->Position(slot_);
  return Vec3(p[0], p[1] + baseOffset, p[2]);
}
Vec3 NavMeshAgent::steeringTarget() const {
  NavWorld* w = NavWorld::For(this);
  // With no corner ahead the agent's own position is returned, so the direction to the target
  // comes out as zero.
  if (!w || !w->InCrowd(this) || w->crowd_->CornerCount(slot_) == 0) return nextPosition();
  const float* c = w->crowd_->Corner(slot_, 0);
  return Vec3(c[0], c[1], c[2]);
}
bool NavMeshAgent::Warp(const Vec3& p) {
  NavWorld* w = NavWorld::For(this);
  if (!w || !registered_) return false;
  dtPolyRef ref;
  Vec3 at;
  // Looks for a place before changing anything, so a point away from the mesh leaves the agent and
  // its path as they were.
  if (!w->Nearest(p - Vec3(0, baseOffset, 0), Vec3(2, 4, 2), ref, at)) return false;
  w->Unplace(this);
  hasTarget_ = false;
  wantPath_ = false;
  Transform& t = gameObject()->transform();
  t.SetPosition(at + Vec3(0, baseOffset, 0));
  // Placing after the move notes the new transform version, so the next frame does not treat the
  // warp as an outside change.
  return w->Place(this, t.position());
}
void NavMeshAgent::ResetPath() {
  answered_ = false;
  NavWorld* w = NavWorld::For(this);
  if (w && w->InCrowd(this)) w->crowd_->ResetMove(slot_);
  hasTarget_ = false;
  wantPath_ = false;
}

// --- NavMesh -----------------------------------------------------------------------------------------------

void NavMesh::SetCacheDir(std::string dir) { nav_detail::G().cacheDir = std::move(dir); }
const std::string& NavMesh::cacheDir() { return nav_detail::G().cacheDir; }
// The mesh follows these only at the next build, where they also enter the cache hash. OverPoly
// reads the climb height from here at once.
void NavMesh::SetBuildSettings(const NavMeshBuildSettings& s) { nav_detail::G().build = s; }
const NavMeshBuildSettings& NavMesh::buildSettings() { return nav_detail::G().build; }
// Takes effect when the next build creates the crowd; at least one slot is kept.
void NavMesh::SetMaxAgents(int n) { nav_detail::G().maxAgents = std::max(1, n); }

bool NavMesh::Build() {
  NavWorld* w = NavWorld::Current();
  return w && w->Build();
}
// Agents stay registered and are placed again after the next build.
void NavMesh::Clear() {
  if (NavWorld* w = NavWorld::Current()) w->FreeMesh();
}
bool NavMesh::isBuilt() {
  NavWorld* w = NavWorld::Current();
  // Tests the mesh itself, since Clear leaves the figures of the last build in info_.
  return w && w->mesh_;
}
NavMesh::BuildInfo NavMesh::lastBuild() {
  NavWorld* w = NavWorld::Current();
  return w ? w->info_ : BuildInfo();
}

bool NavMesh::SamplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance) {
  hit = NavMeshHit();
  NavWorld* w = NavWorld::Current();
  if (!w || !w->query_) return false;
  dtPolyRef ref;
  Vec3 at;
  // Keeps the search box from having no size, while the check below still uses the distance the
  // caller gave.
  float d = std::max(maxDistance, 0.01f);
  if (!w->Nearest(source, Vec3(d, d, d), ref, at)) return false;
  float dist = glm::length(at - source);
  // The search covers a box but the limit is a radius. With a limit of 1, a point 0.8 off in both
  // x and z is found, yet lies about 1.13 away and is refused.
  if (dist > maxDistance) return false;
  hit.position = at;
  // Straight up, whatever the slope of the polygon.
  hit.normal = Vec3(0, 1, 0);
  hit.distance = dist;
  hit.hit = true;
  return true;
}

bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path) {
  path = NavMeshPath();
  NavWorld* w = NavWorld::Current();
  if (!w || !w->query_) return false;
  dtPolyRef a, b;
  Vec3 pa, pb;
  if (!w->Nearest(from, Vec3(2, 4, 2), a, pa) || !w->Nearest(to, Vec3(2, 4, 2), b, pb)) return false;
  std::vector<dtPolyRef> polys(nav_detail::kMaxPathPolys);
  int n = 0;
  dtStatus st = w->query_->findPath(a, b, F(pa), F(pb), &w->filter_, polys.data(), &n, nav_detail::kMaxPathPolys);
  if (dtStatusFailed(st) || n == 0) return false;
  Vec3 end = pb;
  // When the goal cannot be reached, Detour returns the way to the polygon nearest to it. Such a
  // path ends at the point of that last polygon closest to the goal and is reported as partial,
  // still with a true result.
  bool complete = polys[n - 1] == b;
  if (!complete) {
    float c[3];
    w->query_->closestPointOnPoly(polys[n - 1], F(pb), c, nullptr);
    end = Vec3(c[0], c[1], c[2]);
  }
  std::vector<float> corners(3 * 256);
  std::vector<unsigned char> flags(256);
  std::vector<dtPolyRef> refs(256);
  int nc = 0;
  // Pulls the polygon chain tight into corner points, three floats each, with room for 256 of
  // them.
  w->query_->findStraightPath(F(pa), F(end), polys.data(), n, corners.data(), flags.data(), refs.data(), &nc, 256);
  for (int i = 0; i < nc; ++i) path.corners.emplace_back(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
  path.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
  return true;
}

bool NavMesh::Raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit) {
  hit = NavMeshHit();
  NavWorld* w = NavWorld::Current();
  if (!w || !w->query_) return false;
  dtPolyRef a;
  Vec3 pa;
  if (!w->Nearest(from, Vec3(2, 4, 2), a, pa)) return false;
  float t = 0, n[3] = {0, 0, 0};
  dtPolyRef visited[256];
  int nv = 0;
  w->query_->raycast(a, F(pa), F(to), &w->filter_, &t, n, visited, &nv, 256);
  // Detour sets t to a huge value when the ray gets to its end unhindered, so this is the free
  // case. The result is then false, with hit.position at the goal.
  if (t > 1.0f) {
    hit.position = to;
    hit.distance = glm::length(to - pa);
    return false;
  }
  // t is the fraction of the way from the snapped start: from (0, 0, 0) to (10, 0, 0) with t = 0.4
  // the edge is at (4, 0, 0), distance 4.
  hit.position = pa + (to - pa) * t;
  hit.normal = Vec3(n[0], n[1], n[2]);
  hit.distance = glm::length(hit.position - pa);
  hit.hit = true;
  return true;
}

// Listeners run at the end of AfterUpdate, when the agents' poses are already written. The id
// returned is what RemoveAfterMoveListener needs, and 0 means nothing was added.
int NavMesh::AddAfterMoveListener(std::function<void(float)> fn) {
  NavWorld* w = NavWorld::Current();
  if (!w) return 0;
  int id = w->nextListener_++;
  w->listeners_.emplace_back(id, std::move(fn));
  return id;
}
void NavMesh::RemoveAfterMoveListener(int id) {
  NavWorld* w = NavWorld::Current();
  if (!w) return;
  auto& l = w->listeners_;
  // An unknown id, 0 included, removes nothing.
  l.erase(std::remove_if(l.begin(), l.end(), [id](auto& p) { return p.first == id; }), l.end());
}

// Calling it again for the same runtime does nothing. The keeper's object survives scene changes,
// so one world serves them all and rebuilds its mesh on each load. The keeper owns the world and
// the runtime gets only a pointer, which Shutdown takes back through RemoveSystem.
void InstallNavigation(Runtime& rt) {
  if (NavWorld::Of(&rt)) return;
  GameObject* go = rt.CreateObject("Navigation");
  rt.DontDestroyOnLoad(go);
  auto* keeper = go->AddComponent<nav_detail::NavigationKeeper>();
  keeper->world = std::make_unique<NavWorld>(rt);
  rt.AddSystem(keeper->world.get());
}

void RegisterNavigationComponents() {
  ComponentRegistry::Register<NavMeshSource>();
  ComponentRegistry::Register<NavMeshAgent>();
}

}  // namespace bw
