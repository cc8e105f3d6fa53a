// The navigation's crowd: agents that follow path corridors on a Detour mesh, keep out of each
// other's way and answer path requests under a fixed per-frame budget. Private to engine/nav
// (and its tests): it pulls in Detour's headers.
//
// The per-frame work is laid out for many agents:
// - what every pass over the agents reads (position, velocities, radius, speeds, neighbours) sits
//   in one small record per slot, apart from the corridor, boundary and corners;
// - neighbours come from a uniform grid over the agents' bounds, rebuilt each frame, with cells
//   half a query range across where the agents stand close;
// - corners are looked for along the first polygons of the corridor only;
// - steering around others runs only for an agent with someone on a collision course;
// - the walls around an agent are gathered again only when it needs them and has moved.
#pragma once
#include <DetourLocalBoundary.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace bw {
class Runtime;
}

namespace bw::nav_detail {

struct CrowdAgentParams {
  float radius = 0.3f;
  float height = 1.8f;
  float maxAcceleration = 8;
  float maxSpeed = 3.5f;
  int avoidance = 2;  // 0 none, 1 low .. 4 high
};

enum class CrowdTarget : uint8_t { None, Failed, Valid };

// The portal from polygon `from` to its neighbour `to`: left and right as seen walking across it.
bool PortalBetween(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to, float left[3], float right[3]);
// A portal across the ground (x and z of its ends), and the heights of its ends, kept apart: the
// funnel reads the first for every portal and the second only for its corners.
struct Portal {
  float lx, lz, rx, rz;
};
struct PortalHeights {
  float left, right;
};
// Corners of the shortest way from `start` to `end` through `nportals` portals, the end last
// (flagged DT_STRAIGHTPATH_END); points within a centimetre of the start are left out. Returns the
// count (three floats each in `corners`), at most `maxCorners`.
int FunnelCorners(const float* start, const float* end, const Portal* portals, const PortalHeights* heights,
                  int nportals, float* corners, unsigned char* flags, int maxCorners);

// The polygons an agent walks through to its target, first its own: where it is, where it goes,
// and the chain of polygons between, held in a buffer sized to the chain. The geometry of the
// first polygon is kept at hand, so that a move within it (most moves) reads nothing of the mesh.
class Corridor {
 public:
  void Reset(dtPolyRef ref, const float* pos);
  void Set(const float* target, const dtPolyRef* path, int n);
  // The agent to `npos` over the surface (stopped at walls); the chain starts where it ends up.
  bool MoveStart(const float* npos, const dtNavMesh& mesh, const dtNavMeshQuery& q, const dtQueryFilter& f);
  // The target to `npos` over the surface; the chain ends where it ends up.
  bool MoveEnd(const float* npos, const dtNavMeshQuery& q, const dtQueryFilter& f);
  // A straight walk towards `next` (up to `range`) that the mesh allows replaces the chain's start.
  void ShortcutVisible(const float* next, float range, const dtNavMeshQuery& q, const dtQueryFilter& f);
  // A short search from the start towards the target; a better start of the chain replaces it.
  void RepairStart(dtNavMeshQuery& q, const dtQueryFilter& f);

  const float* Pos() const { return pos_; }
  const float* Target() const { return target_; }
  const dtPolyRef* Path() const { return buf_.data() + head_; }
  int Count() const { return count_; }
  dtPolyRef First() const { return first_; }
  dtPolyRef Last() const { return last_; }
  // Changes whenever the chain or the target changes.
  uint32_t version() const { return version_; }
  int capacity() const { return static_cast<int>(buf_.capacity()); }

 private:
  void Assign(const dtPolyRef* path, int n);
  // The chain's start replaced by `polys` (in walking order), joined where one of them is in it.
  void JoinStart(const dtPolyRef* polys, int n, bool reversed);
  void JoinEnd(const dtPolyRef* polys, int n);
  void CacheFirst(const dtNavMesh& mesh);
  bool InFirst(float x, float z) const;

  static constexpr uint8_t kUncached = 0xff;
  void Changed() {
    const dtPolyRef first = count_ ? buf_[head_] : 0;
    if (first != first_) nverts_ = kUncached;
    first_ = first;
    last_ = count_ ? buf_[head_ + count_ - 1] : 0;
    ++version_;
  }

  // Read by every move: where the agent is, the chain's ends and the first polygon's shape (its
  // corners (x, z), and its height where it is flat, NaN where not).
  float pos_[3] = {0, 0, 0};
  dtPolyRef first_ = 0, last_ = 0;
  uint32_t version_ = 0;
  uint8_t nverts_ = kUncached;
  float flatY_ = 0;
  float verts_[2 * DT_VERTS_PER_POLYGON];
  float target_[3] = {0, 0, 0};
  // The chain, from buf_[head_] on.
  std::vector<dtPolyRef> buf_;
  int head_ = 0, count_ = 0;
};

class Crowd {
 public:
  static constexpr int kMaxNeighbours = 6;
  static constexpr int kMaxCorners = 4;
  static constexpr int kCornerWindow = 12;      // polygons of the corridor looked at for corners
  static constexpr int kMaxCorridor = 1024;     // polygons an agent's corridor holds
  static constexpr int kSearchItersPerFrame = 4096;  // path search budget of one frame
  static constexpr int kReplanFrames = 30;      // frames between two searches of one agent for a moving goal

  // What one frame did, for tests and profiling.
  struct Stats {
    int avoided = 0;          // agents that steered around others
    int boundaryUpdates = 0;  // walls gathered again
    int searchIters = 0;      // path search iterations spent
    int pathsAnswered = 0;
    int collisionPasses = 0;  // passes that pushed overlapping agents apart
  };

  Crowd(int capacity, const dtNavMesh* mesh, const dtQueryFilter& filter);
  ~Crowd();
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  int capacity() const { return capacity_; }
  // The lowest free slot, or -1 when full. `ref` is the polygon under `pos`.
  int Add(const float pos[3], dtPolyRef ref, const CrowdAgentParams& p);
  void Remove(int slot);
  void SetParams(int slot, const CrowdAgentParams& p);
  // True when the agent already goes by `p` (as SetParams would keep it).
  bool HasParams(int slot, const CrowdAgentParams& p) const;
  // Asks for a path to `pos` on polygon `ref`. A goal the corridor already ends at costs nothing; one
  // that moved a little along the ground moves the corridor's end with it; otherwise a search is
  // asked for, answered in request order within the frame budget. An agent has at most one search
  // waiting or under way: a newer goal takes the place of the waiting one's, and a goal that moved
  // on while it was searched is reached from the found path's end (or searched again). A goal near
  // the one searched last is searched again at most every kReplanFrames frames.
  void RequestMove(int slot, dtPolyRef ref, const float pos[3]);
  // Drops the path: the agent slows down where it is.
  void ResetMove(int slot);

  void Update(float dt);
  // Wakes the worker threads that the next update's passes over the agents will use.
  void WakeWorkers() const;

  // --- what an agent shows ---
  bool Active(int slot) const { return slot >= 0 && slot < capacity_ && hot_[slot].active; }
  const float* Position(int slot) const { return hot_[slot].pos; }
  void Velocity(int slot, float out[3]) const;
  void DesiredVelocity(int slot, float out[3]) const;
  bool Pending(int slot) const { return cold_[slot].queued; }
  CrowdTarget Target(int slot) const { return cold_[slot].target; }
  bool Partial(int slot) const { return cold_[slot].partial; }
  dtPolyRef LastPoly(int slot) const { return cold_[slot].corridor.Last(); }
  int CornerCount(int slot) const { return cold_[slot].ncorners; }
  const float* Corner(int slot, int i) const {
    return i < 2 ? &cold_[slot].corners[3 * i] : &cold_[slot].moreCorners[3 * (i - 2)];
  }
  // The length of the way from `pos` through the corners to the corridor's target.
  float WayLeft(int slot) const;
  // True when the last corner is the end of the path (not the end of the looked-at window).
  bool CornersReachEnd(int slot) const;
  const float* CorridorTarget(int slot) const { return cold_[slot].corridor.Target(); }
  int CorridorLength(int slot) const { return cold_[slot].corridor.Count(); }
  // Polygon slots an agent's corridor holds (grows with its path).
  int CorridorCapacity(int slot) const { return cold_[slot].corridor.capacity(); }
  // The neighbours found in the last update, nearest first.
  int NeighbourCount(int slot) const { return hot_[slot].nneis; }
  int Neighbour(int slot, int i) const { return hot_[slot].neis[i]; }
  const Stats& lastStats() const { return stats_; }
  // For tests: every collision pass looks at every agent, instead of those the pass before leaves
  // to look at (the same pushes, found the long way).
  void SetCollisionPassesLookAtEveryone(bool on) { everyoneInCollisionPasses_ = on; }
  // Path searches begun since the crowd was made.
  uint64_t searchesStarted() const { return searchesStarted_; }

 private:
  // What every pass over the agents reads: one cache line an agent.
  struct alignas(64) Hot {
    float pos[3];
    float vel[2], dvel[2];
    float radius, height, maxSpeed, maxAcc, range;
    uint8_t active = 0, moving = 0, avoidance = 0, nneis = 0;
    uint16_t neis[kMaxNeighbours];
  };
  static_assert(sizeof(Hot) == 64, "an agent's hot record is one cache line");
  // The velocity chosen this frame and the push apart, between two passes of the frame.
  struct Step {
    float nvel[2], disp[2];
  };  // What only the agent's own steps read.
  // What only the agent's own steps read, laid out by how often: the first cache lines hold what
  // every frame of a walking agent reads (where it is, its polygon, its state and corners).
  struct alignas(64) Cold {
    // The first cache line: state, the first two corners, and the corridor's moving end (which
    // goes on into the second line with the first polygon's shape).
    CrowdTarget target = CrowdTarget::None;
    bool partial = false;
    bool queued = false;    // a path request waits or is being searched
    bool windowed = false;  // the corners stop at the window's end, not at the path's
    uint8_t ncorners = 0;
    unsigned char cornerFlags[kMaxCorners];
    uint32_t cornersVersion = ~0u;  // the corridor's version the corners were found for
    float tail = 0;  // length of the way from the first corner on to the corridor's target
    float corners[6];  // the first two corners
    uint32_t portalsVersion = ~0u;  // the corridor's version the window's portals are complete for
    Corridor corridor;
    float moreCorners[3 * (kMaxCorners - 2)];  // the others
    // Read when the corners are found again: the window's end, then (from the fifth line on) its
    // portals across the ground, their heights (looked up for the corners only) and polygons.
    int nportalRefs = 0;
    dtPolyRef windowEndRef = 0;
    float windowEnd[3], windowEndTarget[3];
    // Read now and then.
    uint32_t topologyFrame = 0;
    dtPolyRef reqRef = 0;     // the latest goal
    dtPolyRef searchRef = 0;  // the goal of the last search begun
    uint32_t searchFrame = 0;  // when it began
    uint32_t ticket = 0;       // the queue entry that stands for the request
    alignas(64) Portal portals[kCornerWindow - 1];
    PortalHeights portalHeights[kCornerWindow - 1];
    dtPolyRef portalRefs[kCornerWindow];
    float reqPos[3];
    float searchPos[3];
  };
  // The walls around an agent, for steering around others (now and then).
  struct Walls {
    bool valid = false;
    dtPolyRef poly = 0;
    dtLocalBoundary boundary;
  };

  // What one thread of the frame's passes over the agents uses of its own: the queries keep the
  // state of their searches, the neighbour search gathers its candidates.
  struct Candidate {
    float d2;
    uint32_t slot;
  };
  struct alignas(64) Lane {  // a cache line of its own for each thread's counts
    dtNavMeshQuery* query = nullptr;  // lane 0's are the crowd's own
    dtObstacleAvoidanceQuery* avoid = nullptr;
    std::vector<Candidate> candidates;
    int avoided = 0, boundaryUpdates = 0;
  };
  // Lanes for at least `n` threads.
  void PrepareLanes(int n);
  // The lanes' counts added to the frame's and cleared.
  void CollectLaneStats();
  // f(slot, lane) for every active agent, slots spread over the threads.
  template <class F>
  void EachAgent(const F& f);

  void AnswerRequests();
  void Enqueue(int slot);
  bool Retarget(int slot);
  bool StartSearch(int slot);
  void FinishSearch(int slot);
  void CancelRequest(int slot);
  void OptimizeTopology(float dt);
  void BuildGrid();
  void FindNeighbours(int slot, Lane& lane);
  void FindCorners(int slot, Lane& lane);
  int GatherCorners(int slot, int m, float* found, unsigned char* foundFlags, Lane& lane);
  void Steer(int slot);
  bool OnCollisionCourse(int slot) const;
  void Avoid(int slot, Lane& lane);
  void ResolveCollisions();
  void MoveOnMesh(int slot, Lane& lane);

  int capacity_;
  int used_ = 0;  // slots below this may be active
  const dtNavMesh* mesh_;
  dtQueryFilter filter_;
  dtNavMeshQuery* query_ = nullptr;       // corridors, corners, walls
  dtNavMeshQuery* pathQuery_ = nullptr;   // the path search in flight
  dtObstacleAvoidanceQuery* avoid_ = nullptr;
  dtObstacleAvoidanceParams avoidParams_[4];
  std::unique_ptr<Hot[]> hot_;
  std::unique_ptr<Step[]> step_;
  // ResolveCollisions: the agents a pass looks at, those that touched another in it and those it
  // pushed, each agent's mark (the pass that listed it), and the neighbour lists turned round (who
  // has agent j among its neighbours: from byNeighbourAt_[j]).
  std::vector<int> looked_, nextLooked_, touchedList_, pushedList_, listedIn_, byNeighbourAt_, byNeighbour_;
  bool everyoneInCollisionPasses_ = false;
  std::unique_ptr<Cold[]> cold_;
  std::unique_ptr<Walls[]> walls_;
  // Requests in order; `searching_` is the slot whose search is under way (-1 none). Requests that
  // wait for their agent's next turn to search are in `later_` until then.
  struct Entry {
    int slot;
    uint32_t ticket, notBefore;
  };
  std::vector<Entry> queue_, later_;
  uint64_t searchesStarted_ = 0;
  size_t queueHead_ = 0;
  int searching_ = -1;
  std::vector<dtPolyRef> pathBuf_;
  // Neighbour grid: agents sorted by cell, each with where it stands, how tall it is and its slot,
  // so that a search reads its candidates one after another.
  struct GridEntry {
    float x, y, z, height;
    uint32_t slot;
  };
  static constexpr float kCellsPerAgent = 16.0f;  // at most, where the agents are spread out
  float cellSize_ = 1.2f;
  float gridRange_ = 2.4f;  // the widest query range when the grid was built
  float gridX0_ = 0, gridZ0_ = 0;  // the corner of the grid's first cell
  int gridW_ = 1, gridH_ = 1;      // cells across x and z
  std::vector<int> cellStart_;     // cell by cell, z major
  std::vector<GridEntry> cellEntries_;
  std::vector<Lane> lanes_;
  std::vector<uint32_t> agentCell_;
  uint32_t frame_ = 0;
  int topologyNext_ = 0;
  Stats stats_;
};

class Crowd;
// The mesh and the crowd of a runtime's navigation (null when there is none), for tests.
const dtNavMesh* NavMeshOf(const Runtime& rt);
const Crowd* CrowdOf(const Runtime& rt);
Crowd* CrowdOf(Runtime& rt);

}  // namespace bw::nav_detail
