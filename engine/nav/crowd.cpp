#include "engine/nav/crowd.h"

#include "engine/core/jobs.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace bw::nav_detail {

namespace {

constexpr float kCloseToCorner = 0.01f;      // a corner nearer than this is passed
constexpr float kAvoidHorizon = 2.0f;        // seconds looked ahead for collisions
constexpr float kAvoidMargin = 0.1f;         // metres added to the two radii
constexpr float kSeparationWeight = 1.0f;
constexpr float kCollisionShare = 0.7f;      // of half the overlap, pushed apart per pass
constexpr int kCollisionPasses = 4;
// Agents a thread takes at a time in the passes over the crowd: fewer than two pieces' worth of
// agents (a school's day) stay on one thread, where handing them out would cost more than it saves.
constexpr int kAgentsPerPiece = 64;
constexpr float kTopologyInterval = 0.5f;    // seconds between corridor repairs of one agent
constexpr float kSameGoal = 0.01f;           // metres: a goal nearer than this to the corridor's end is there
constexpr float kRetargetReach = 3.0f;       // metres the corridor's end is moved over the ground at most
constexpr float kNearCorner = 1.0f;          // metres from the next corner within which corners are found each frame
constexpr float kNearLastGoal = 4.0f;        // metres: a goal this near the last searched waits its turn

inline float Sq(float v) { return v * v; }

}  // namespace

// --- corridor --------------------------------------------------------------------------------------

namespace {
constexpr int kCorridorMax = Crowd::kMaxCorridor;
constexpr int kFrontRoom = 4;  // slots kept before the chain for polygons walked into off it
}  // namespace

void Corridor::Assign(const dtPolyRef* path, int n) {
  n = std::min(n, kCorridorMax);
  const size_t need = static_cast<size_t>(kFrontRoom + n);
  buf_.resize(need);
  if (buf_.capacity() > 2 * need + 64) buf_.shrink_to_fit();
  head_ = kFrontRoom;
  count_ = n;
  std::memcpy(buf_.data() + head_, path, sizeof(dtPolyRef) * static_cast<size_t>(n));
  Changed();
}

void Corridor::Reset(dtPolyRef ref, const float* pos) {
  Assign(&ref, 1);
  dtVcopy(pos_, pos);
  dtVcopy(target_, pos);
}

void Corridor::Set(const float* target, const dtPolyRef* path, int n) {
  Assign(path, n);
  dtVcopy(target_, target);
}

// The first `drop` polygons replaced by `k` others (taken backwards when `reversed`).
void Corridor::JoinStart(const dtPolyRef* polys, int n, bool reversed) {
  // The furthest of `polys` that is in the chain, and where.
  int at = -1, in = -1;
  for (int i = n - 1; i >= 0 && at < 0; --i)
    for (int j = 0; j < count_; ++j)
      if (buf_[head_ + j] == polys[i]) {
        at = j, in = i;
        break;
      }
  if (at < 0) return;
  // Moved: the polygons walked through after the joint, newest first. Shortcut: those before it.
  const dtPolyRef* pre = reversed ? polys + in + 1 : polys;
  const int k = reversed ? n - in - 1 : in;
  if (k == at) {
    bool same = true;
    for (int t = 0; t < k && same; ++t) same = buf_[head_ + t] == (reversed ? pre[k - 1 - t] : pre[t]);
    if (same) return;
  }
  if (count_ - at + k > kCorridorMax) return;
  head_ += at;
  count_ -= at;
  if (head_ < k) {
    const int room = k + kFrontRoom;
    buf_.resize(static_cast<size_t>(room + count_));
    std::memmove(buf_.data() + room, buf_.data() + head_, sizeof(dtPolyRef) * static_cast<size_t>(count_));
    head_ = room;
  }
  head_ -= k;
  count_ += k;
  for (int t = 0; t < k; ++t) buf_[head_ + t] = reversed ? pre[k - 1 - t] : pre[t];
  // Walked far along: the room before the chain given back.
  if (head_ > 32 && head_ > count_) {
    std::memmove(buf_.data() + kFrontRoom, buf_.data() + head_, sizeof(dtPolyRef) * static_cast<size_t>(count_));
    head_ = kFrontRoom;
    buf_.resize(static_cast<size_t>(kFrontRoom + count_));
  }
  Changed();
}

// The chain cut at the last polygon of `polys` that is in it, then the rest of `polys` after it.
void Corridor::JoinEnd(const dtPolyRef* polys, int n) {
  int at = -1, in = -1;
  for (int i = n - 1; i >= 0 && at < 0; --i)
    for (int j = count_ - 1; j >= 0; --j)
      if (buf_[head_ + j] == polys[i]) {
        at = j, in = i;
        break;
      }
  if (at < 0) return;
  const int k = n - in - 1;
  if (at == count_ - 1 && k == 0) return;
  if (at + 1 + k > kCorridorMax) return;
  count_ = at + 1;
  buf_.resize(static_cast<size_t>(head_ + count_ + k));
  for (int t = 0; t < k; ++t) buf_[head_ + count_ + t] = polys[in + 1 + t];
  count_ += k;
  Changed();
}

void Corridor::CacheFirst(const dtNavMesh& mesh) {
  nverts_ = 0;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusFailed(mesh.getTileAndPolyByRef(first_, &tile, &poly)) || poly->getType() != DT_POLYTYPE_GROUND) return;
  const float y0 = tile->verts[poly->verts[0] * 3 + 1];
  bool flat = true;
  for (int k = 0; k < poly->vertCount; ++k) {
    const float* v = &tile->verts[poly->verts[k] * 3];
    verts_[2 * k] = v[0];
    verts_[2 * k + 1] = v[2];
    flat &= std::fabs(v[1] - y0) < 1e-4f;
  }
  if (flat && tile->detailMeshes) {
    const dtPolyDetail& pd = tile->detailMeshes[poly - tile->polys];
    for (unsigned int j = 0; j < pd.vertCount && flat; ++j)
      flat = std::fabs(tile->detailVerts[(pd.vertBase + j) * 3 + 1] - y0) < 1e-4f;
  }
  flatY_ = flat ? y0 : std::numeric_limits<float>::quiet_NaN();
  nverts_ = poly->vertCount;
}

// Crossings of a ray from the point along +x with the polygon's edges: odd inside.
bool Corridor::InFirst(float x, float z) const {
  bool in = false;
  for (int i = 0, j = nverts_ - 1; i < nverts_; j = i++) {
    const float xi = verts_[2 * i], zi = verts_[2 * i + 1], xj = verts_[2 * j], zj = verts_[2 * j + 1];
    if (((zi > z) != (zj > z)) && (x < (xj - xi) * (z - zi) / (zj - zi) + xi)) in = !in;
  }
  return in;
}

bool Corridor::MoveStart(const float* npos, const dtNavMesh& mesh, const dtNavMeshQuery& q, const dtQueryFilter& f) {
  if (first_ == 0) return false;
  if (nverts_ == kUncached) CacheFirst(mesh);
  if (nverts_ > 0 && InFirst(npos[0], npos[2])) {
    // Within the polygon it is on: no walls on the way, the floor's height from the polygon.
    float y = flatY_;
    if (std::isnan(y) && dtStatusFailed(q.getPolyHeight(First(), npos, &y))) y = pos_[1];
    pos_[0] = npos[0], pos_[1] = y, pos_[2] = npos[2];
    return true;
  }
  constexpr int kMaxVisited = 16;
  dtPolyRef visited[kMaxVisited];
  int nvisited = 0;
  float result[3];
  if (dtStatusFailed(q.moveAlongSurface(First(), pos_, npos, &f, result, visited, &nvisited, kMaxVisited)))
    return false;
  JoinStart(visited, nvisited, true);
  float h = result[1];
  q.getPolyHeight(First(), result, &h);
  result[1] = h;
  dtVcopy(pos_, result);
  return true;
}

bool Corridor::MoveEnd(const float* npos, const dtNavMeshQuery& q, const dtQueryFilter& f) {
  if (count_ == 0) return false;
  constexpr int kMaxVisited = 16;
  dtPolyRef visited[kMaxVisited];
  int nvisited = 0;
  float result[3];
  if (dtStatusFailed(q.moveAlongSurface(Last(), target_, npos, &f, result, visited, &nvisited, kMaxVisited)))
    return false;
  JoinEnd(visited, nvisited);
  float h = result[1];
  q.getPolyHeight(Last(), result, &h);
  result[1] = h;
  if (!dtVequal(result, target_)) ++version_;
  dtVcopy(target_, result);
  return true;
}

void Corridor::ShortcutVisible(const float* next, float range, const dtNavMeshQuery& q, const dtQueryFilter& f) {
  const float dx = next[0] - pos_[0], dz = next[2] - pos_[2];
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len < 0.01f || count_ < 2) return;
  const float k = std::min(1.0f, range / len);
  const float goal[3] = {pos_[0] + dx * k, next[1], pos_[2] + dz * k};
  constexpr int kMaxRes = 32;
  dtPolyRef res[kMaxRes];
  int nres = 0;
  float t = 0, normal[3];
  if (dtStatusFailed(q.raycast(First(), pos_, goal, &f, &t, normal, res, &nres, kMaxRes))) return;
  if (nres > 1 && t > 0.99f) JoinStart(res, nres, false);
}

void Corridor::RepairStart(dtNavMeshQuery& q, const dtQueryFilter& f) {
  if (count_ < 3) return;
  constexpr int kMaxIters = 32, kMaxRes = 32;
  dtPolyRef res[kMaxRes];
  int nres = 0;
  q.initSlicedFindPath(First(), Last(), pos_, target_, &f);
  q.updateSlicedFindPath(kMaxIters, nullptr);
  const dtStatus st = q.finalizeSlicedFindPathPartial(Path(), count_, res, &nres, kMaxRes);
  if (dtStatusSucceed(st) && nres > 0) JoinStart(res, nres, false);
}

// --- agents ----------------------------------------------------------------------------------------

Crowd::Crowd(int capacity, const dtNavMesh* mesh, const dtQueryFilter& filter)
    : capacity_(std::clamp(capacity, 1, 65535)), mesh_(mesh), filter_(filter) {
  query_ = dtAllocNavMeshQuery();
  query_->init(mesh_, 1024);
  pathQuery_ = dtAllocNavMeshQuery();
  pathQuery_->init(mesh_, 8192);
  avoid_ = dtAllocObstacleAvoidanceQuery();
  avoid_->init(kMaxNeighbours, 8);
  // Qualities low, medium, good, high: more sample directions, rings and refinements.
  const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
  for (int i = 0; i < 4; ++i) {
    dtObstacleAvoidanceParams& p = avoidParams_[i];
    p.velBias = 0.5f;
    p.weightDesVel = 2.0f;
    p.weightCurVel = 0.75f;
    p.weightSide = 0.75f;
    p.weightToi = 2.5f;
    p.horizTime = 2.5f;
    p.gridSize = 33;
    p.adaptiveDivs = divs[i];
    p.adaptiveRings = rings[i];
    p.adaptiveDepth = depth[i];
  }
  hot_ = std::make_unique<Hot[]>(capacity_);
  step_ = std::make_unique<Step[]>(capacity_);
  cold_ = std::make_unique<Cold[]>(capacity_);
  walls_ = std::make_unique<Walls[]>(capacity_);
  pathBuf_.resize(2 * kMaxCorridor);
  agentCell_.resize(capacity_);
  cellEntries_.resize(capacity_);
  PrepareLanes(1);
}

Crowd::~Crowd() {
  for (size_t i = 1; i < lanes_.size(); ++i) {
    dtFreeObstacleAvoidanceQuery(lanes_[i].avoid);
    dtFreeNavMeshQuery(lanes_[i].query);
  }
  dtFreeObstacleAvoidanceQuery(avoid_);
  dtFreeNavMeshQuery(pathQuery_);
  dtFreeNavMeshQuery(query_);
}

int Crowd::Add(const float pos[3], dtPolyRef ref, const CrowdAgentParams& p) {
  int slot = -1;
  for (int i = 0; i < capacity_; ++i)
    if (!hot_[i].active) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  Cold& c = cold_[slot];
  c.corridor.Reset(ref, pos);
  walls_[slot].boundary.reset();
  walls_[slot].valid = false;
  c.ncorners = 0;
  c.windowed = false;
  c.nportalRefs = 0;
  c.windowEndRef = 0;
  c.target = CrowdTarget::None;
  c.partial = false;
  c.queued = false;
  ++c.ticket;
  c.searchRef = 0;
  c.topologyFrame = frame_;
  Hot& h = hot_[slot];
  h = Hot();
  dtVcopy(h.pos, c.corridor.Pos());
  h.vel[0] = h.vel[1] = h.dvel[0] = h.dvel[1] = 0;
  step_[slot] = Step{{0, 0}, {0, 0}};
  h.active = 1;
  SetParams(slot, p);
  used_ = std::max(used_, slot + 1);
  return slot;
}

void Crowd::Remove(int slot) {
  if (!Active(slot)) return;
  CancelRequest(slot);
  cold_[slot].target = CrowdTarget::None;
  hot_[slot].active = 0;
  while (used_ > 0 && !hot_[used_ - 1].active) --used_;
}

void Crowd::SetParams(int slot, const CrowdAgentParams& p) {
  Hot& h = hot_[slot];
  h.radius = std::max(0.05f, p.radius);
  h.height = std::max(0.1f, p.height);
  h.maxAcc = std::max(0.0f, p.maxAcceleration);
  h.maxSpeed = std::max(0.0f, p.maxSpeed);
  h.range = h.radius * 8;
  h.avoidance = static_cast<uint8_t>(std::clamp(p.avoidance, 0, 4));
}

bool Crowd::HasParams(int slot, const CrowdAgentParams& p) const {
  const Hot& h = hot_[slot];
  return h.radius == std::max(0.05f, p.radius) && h.height == std::max(0.1f, p.height) &&
         h.maxAcc == std::max(0.0f, p.maxAcceleration) && h.maxSpeed == std::max(0.0f, p.maxSpeed) &&
         h.avoidance == static_cast<uint8_t>(std::clamp(p.avoidance, 0, 4));
}

void Crowd::Velocity(int slot, float out[3]) const {
  out[0] = hot_[slot].vel[0], out[1] = 0, out[2] = hot_[slot].vel[1];
}
void Crowd::DesiredVelocity(int slot, float out[3]) const {
  out[0] = hot_[slot].dvel[0], out[1] = 0, out[2] = hot_[slot].dvel[1];
}
bool Crowd::CornersReachEnd(int slot) const {
  const Cold& c = cold_[slot];
  return c.ncorners > 0 && (c.cornerFlags[c.ncorners - 1] & DT_STRAIGHTPATH_END);
}
float Crowd::WayLeft(int slot) const {
  const Cold& c = cold_[slot];
  const float* p = hot_[slot].pos;
  const float* to = c.ncorners > 0 ? c.corners : c.corridor.Target();
  const float dx = to[0] - p[0], dy = to[1] - p[1], dz = to[2] - p[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) + (c.ncorners > 0 ? c.tail : 0.0f);
}

// --- path requests ---------------------------------------------------------------------------------

void Crowd::RequestMove(int slot, dtPolyRef ref, const float pos[3]) {
  if (!Active(slot)) return;
  Cold& c = cold_[slot];
  c.reqRef = ref;
  dtVcopy(c.reqPos, pos);
  // Waiting or being searched: the search reaches for the latest goal when it ends.
  if (c.queued) return;
  // The same goal as the last search, which could not reach it: the answer stands.
  if ((c.target == CrowdTarget::Failed || (c.target == CrowdTarget::Valid && c.partial)) && c.searchRef == ref &&
      dtVdist2DSqr(c.searchPos, pos) < Sq(kSameGoal))
    return;
  if (c.target == CrowdTarget::Valid && !c.partial) {
    const float* end = c.corridor.Target();
    if (c.corridor.Last() == ref && dtVdist2DSqr(end, pos) < Sq(kSameGoal)) return;  // there already
    if (Retarget(slot)) return;
  }
  Enqueue(slot);
}

// The corridor's end moved over the ground to the latest goal, for a goal in or near the corridor's
// last polygon; true when it got there (the corridor then ends at the goal).
bool Crowd::Retarget(int slot) {
  Cold& c = cold_[slot];
  if (dtVdist2DSqr(c.corridor.Target(), c.reqPos) > Sq(kRetargetReach)) return false;
  c.corridor.MoveEnd(c.reqPos, *query_, filter_);
  return c.corridor.Last() == c.reqRef && dtVdist2DSqr(c.corridor.Target(), c.reqPos) < Sq(kSameGoal);
}

// Into the queue; a goal near the one searched for last waits for the agent's next turn to search.
void Crowd::Enqueue(int slot) {
  Cold& c = cold_[slot];
  c.queued = true;
  ++c.ticket;
  uint32_t notBefore = frame_;
  if (c.searchRef != 0 && frame_ - c.searchFrame < static_cast<uint32_t>(kReplanFrames) &&
      dtVdist2DSqr(c.searchPos, c.reqPos) < Sq(kNearLastGoal))
    notBefore = c.searchFrame + kReplanFrames;
  (notBefore > frame_ ? later_ : queue_).push_back(Entry{slot, c.ticket, notBefore});
}

void Crowd::CancelRequest(int slot) {
  if (searching_ == slot) searching_ = -1;
  cold_[slot].queued = false;
}

void Crowd::ResetMove(int slot) {
  if (!Active(slot)) return;
  CancelRequest(slot);
  Cold& c = cold_[slot];
  c.target = CrowdTarget::None;
  c.partial = false;
  c.corridor.Reset(c.corridor.First(), hot_[slot].pos);
  c.ncorners = 0;
  c.windowed = false;
  Hot& h = hot_[slot];
  h.dvel[0] = h.dvel[1] = 0;
  step_[slot] = Step{{0, 0}, {0, 0}};
}

bool Crowd::StartSearch(int slot) {
  Cold& c = cold_[slot];
  c.searchRef = c.reqRef;
  dtVcopy(c.searchPos, c.reqPos);
  c.searchFrame = frame_;
  ++searchesStarted_;
  const dtStatus st = pathQuery_->initSlicedFindPath(c.corridor.First(), c.searchRef, c.corridor.Pos(),
                                                     c.searchPos, &filter_);
  if (dtStatusFailed(st)) {
    c.queued = false;
    c.target = CrowdTarget::Failed;
    c.partial = false;
    c.corridor.Reset(c.corridor.First(), hot_[slot].pos);
    c.ncorners = 0;
    ++stats_.pathsAnswered;
    return false;
  }
  searching_ = slot;
  return true;
}

void Crowd::FinishSearch(int slot) {
  Cold& c = cold_[slot];
  int n = 0;
  const dtStatus st = pathQuery_->finalizeSlicedFindPath(pathBuf_.data(), &n, static_cast<int>(pathBuf_.size()));
  if (dtStatusFailed(st) || n == 0) {
    c.queued = false;
    c.target = CrowdTarget::Failed;
    c.partial = false;
    c.corridor.Reset(c.corridor.First(), hot_[slot].pos);
    c.ncorners = 0;
    ++stats_.pathsAnswered;
    if (c.reqRef != c.searchRef || dtVdist2DSqr(c.reqPos, c.searchPos) >= Sq(kSameGoal)) Enqueue(slot);
    return;
  }
  // The search may have begun frames ago: the path starts where the agent is now.
  const dtPolyRef here = c.corridor.First();
  int k = 0;
  while (k < n && pathBuf_[k] != here) ++k;
  if (k == n) {
    // Walked off the path's start meanwhile: searched again from here, at the back.
    ++c.ticket;
    queue_.push_back(Entry{slot, c.ticket, frame_});
    return;
  }
  c.queued = false;
  const dtPolyRef* path = pathBuf_.data() + k;
  n -= k;
  bool partial = (st & DT_PARTIAL_RESULT) != 0 || path[n - 1] != c.searchRef;
  if (n > kMaxCorridor) {
    n = kMaxCorridor;
    partial = true;
  }
  float target[3];
  dtVcopy(target, c.searchPos);
  if (path[n - 1] != c.searchRef) query_->closestPointOnPoly(path[n - 1], c.searchPos, target, nullptr);
  c.corridor.Set(target, path, n);
  c.target = CrowdTarget::Valid;
  c.partial = partial;
  walls_[slot].valid = false;
  c.topologyFrame = frame_;
  ++stats_.pathsAnswered;
  // The goal moved on during the search: from the path's end to it, or a search again.
  if (c.reqRef != c.searchRef || dtVdist2DSqr(c.reqPos, c.searchPos) >= Sq(kSameGoal)) {
    if (partial || !Retarget(slot)) Enqueue(slot);
  }
}

// Requests are searched one after another in the order they came, within a budget of search steps
// per frame; a search that does not end within it goes on in the next frame.
void Crowd::AnswerRequests() {
  // Requests whose turn came join the queue, in the order they were made.
  if (!later_.empty()) {
    size_t keep = 0;
    for (const Entry& e : later_) {
      if (!Active(e.slot) || !cold_[e.slot].queued || cold_[e.slot].ticket != e.ticket) continue;
      if (e.notBefore <= frame_) queue_.push_back(e);
      else later_[keep++] = e;
    }
    later_.resize(keep);
  }
  int budget = kSearchItersPerFrame;
  while (budget > 0) {
    if (searching_ < 0) {
      int next = -1;
      while (queueHead_ < queue_.size()) {
        const Entry e = queue_[queueHead_++];
        if (Active(e.slot) && cold_[e.slot].queued && cold_[e.slot].ticket == e.ticket) {
          next = e.slot;
          break;
        }
      }
      if (next < 0) break;
      --budget;
      if (!StartSearch(next)) continue;
    }
    int done = 0;
    const dtStatus st = pathQuery_->updateSlicedFindPath(budget, &done);
    budget -= std::max(done, 1);
    stats_.searchIters += done;
    if (dtStatusInProgress(st)) break;
    const int s = searching_;
    searching_ = -1;
    FinishSearch(s);
  }
  // Entries of requests dropped or answered are left behind; shrink once most are.
  if (queueHead_ > 64 && queueHead_ * 2 > queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(queueHead_));
    queueHead_ = 0;
  }
  if (queueHead_ == queue_.size()) {
    queue_.clear();
    queueHead_ = 0;
  }
}

// A corridor bent by pushes and detours is searched again locally; one agent every few frames,
// in turn, each at most every half second.
void Crowd::OptimizeTopology(float dt) {
  if (used_ == 0 || (frame_ & 3u) != 0) return;
  const uint32_t wait = static_cast<uint32_t>(std::ceil(kTopologyInterval / dt));
  for (int tries = 0; tries < 8; ++tries) {
    const int s = topologyNext_ = (topologyNext_ + 1) % used_;
    Cold& c = cold_[s];
    if (!hot_[s].active || c.target != CrowdTarget::Valid || c.corridor.Count() < 3) continue;
    if (frame_ - c.topologyFrame < wait) continue;
    c.topologyFrame = frame_;
    c.corridor.RepairStart(*query_, filter_);
    break;
  }
}

// --- neighbours ------------------------------------------------------------------------------------

// A grid over the agents' bounds: cells half the widest range across, so that a search looks at
// little more than the square its range fits in, grown where the agents are few for their bounds
// so that there are about kCellsPerAgent cells an agent. Each cell lists its agents by slot, a
// row's cells one after another, so that the cells a search looks at in a row are one run of the
// list.
void Crowd::BuildGrid() {
  int count = 0;
  float widest = 0.5f;
  float x0 = std::numeric_limits<float>::max(), z0 = x0, x1 = -x0, z1 = -x0;
  for (int i = 0; i < used_; ++i) {
    const Hot& h = hot_[i];
    if (!h.active) continue;
    ++count;
    widest = std::max(widest, h.range);
    x0 = std::min(x0, h.pos[0]), x1 = std::max(x1, h.pos[0]);
    z0 = std::min(z0, h.pos[2]), z1 = std::max(z1, h.pos[2]);
  }
  float cell = widest * 0.5f;
  if (count == 0) x0 = z0 = x1 = z1 = 0;
  const float w = x1 - x0, d = z1 - z0;
  const float most = kCellsPerAgent * static_cast<float>(count) + 16.0f;
  if ((w / cell + 1) * (d / cell + 1) > most) {
    // The smallest cell for which (w / c + 1) (d / c + 1) <= most: a root of a quadratic in 1 / c.
    const float a = most - 1, b = w + d;
    cell = std::max(cell, (b + std::sqrt(b * b + 4 * a * w * d)) / (2 * a));
  }
  cellSize_ = cell;
  gridRange_ = widest;
  gridX0_ = x0, gridZ0_ = z0;
  const float inv = 1.0f / cellSize_;
  gridW_ = std::clamp(static_cast<int>(w * inv) + 1, 1, 1 << 15);
  gridH_ = std::clamp(static_cast<int>(d * inv) + 1, 1, 1 << 15);
  const int cells = gridW_ * gridH_;
  cellStart_.assign(static_cast<size_t>(cells) + 1, 0);
  for (int i = 0; i < used_; ++i) {
    if (!hot_[i].active) continue;
    const int cx = std::clamp(static_cast<int>((hot_[i].pos[0] - x0) * inv), 0, gridW_ - 1);
    const int cz = std::clamp(static_cast<int>((hot_[i].pos[2] - z0) * inv), 0, gridH_ - 1);
    agentCell_[i] = static_cast<uint32_t>(cz * gridW_ + cx);
    ++cellStart_[agentCell_[i]];
  }
  // Where each cell's list ends; filled from the back, highest slot first, so that each cell
  // lists its agents by slot and its start is left where its list begins.
  int sum = 0;
  for (int c = 0; c < cells; ++c) cellStart_[c] = sum += cellStart_[c];
  cellStart_[cells] = sum;
  for (int i = used_ - 1; i >= 0; --i) {
    const Hot& h = hot_[i];
    if (!h.active) continue;
    const int k = --cellStart_[agentCell_[i]];
    cellEntries_[k] = GridEntry{h.pos[0], h.pos[1], h.pos[2], h.height, static_cast<uint32_t>(i)};
  }
}

// The nearest others within the agent's query range, nearest first (by slot when as near): the
// first kMaxNeighbours of them ordered by distance, then slot, whatever order the cells are read in.
// Those in range are gathered first, then sorted in.
void Crowd::FindNeighbours(int slot, Lane& lane) {
  Hot& h = hot_[slot];
  // An agent that joined or grew its range since the grid was built is held to the widest range
  // the grid was built for until the next frame.
  const float range = std::min(h.range, gridRange_);
  const float inv = 1.0f / cellSize_;
  const float px = h.pos[0], py = h.pos[1], pz = h.pos[2], height = h.height;
  // The cells a little beyond the range, so that one the range just reaches is not lost to rounding.
  const float reach = range * 1.0001f + 1e-4f;
  // Truncation stands in for rounding down: below the grid's first cell both are held to it (the
  // upper ends of a range wholly below it then look at that cell for nothing).
  const int x0 = std::max(0, static_cast<int>((px - reach - gridX0_) * inv));
  const int x1 = std::min(gridW_ - 1, static_cast<int>((px + reach - gridX0_) * inv));
  const int z0 = std::max(0, static_cast<int>((pz - reach - gridZ0_) * inv));
  const int z1 = std::min(gridH_ - 1, static_cast<int>((pz + reach - gridZ0_) * inv));
  const float range2 = Sq(range);
  const int* starts = cellStart_.data();
  const GridEntry* entries = cellEntries_.data();
  Candidate* near = lane.candidates.data();  // one entry an agent: each is in one cell only
  const uint32_t self = static_cast<uint32_t>(slot);
  // Another agent within the range, at a height that meets this one's.
  auto meets = [&](const GridEntry& o, float d2) {
    return !(d2 > range2) & (o.slot != self) & !(std::fabs(o.y - py) >= (height + o.height) * 0.5f);
  };
  int n = 0;
  for (int cz = z0; cz <= z1; ++cz) {
    const int row = cz * gridW_;
    const int end = starts[row + x1 + 1];
    // Whether one is in range is hard to foretell where agents walk close together, so none is
    // branched on: each is written, and kept by counting it.
    for (int k = starts[row + x0]; k < end; ++k) {
      const GridEntry& o = entries[k];
      const float d2 = Sq(o.x - px) + Sq(o.z - pz);
      near[n] = Candidate{d2, o.slot};
      n += meets(o, d2);
    }
  }
  // Insertion into the short sorted list.
  int nneis = 0;
  float dist[kMaxNeighbours];
  uint16_t neis[kMaxNeighbours] = {};
  for (int q = 0; q < n; ++q) {
    const float d2 = near[q].d2;
    const uint32_t j = near[q].slot;
    int at = nneis;
    while (at > 0 && (dist[at - 1] > d2 || (dist[at - 1] == d2 && neis[at - 1] > j))) --at;
    if (at >= kMaxNeighbours) continue;
    const int last = std::min(nneis, kMaxNeighbours - 1);
    for (int m = last; m > at; --m) {
      dist[m] = dist[m - 1];
      neis[m] = neis[m - 1];
    }
    dist[at] = d2;
    neis[at] = static_cast<uint16_t>(j);
    if (nneis < kMaxNeighbours) ++nneis;
  }
  h.nneis = static_cast<uint8_t>(nneis);
  std::memcpy(h.neis, neis, sizeof neis);
}

// --- steering --------------------------------------------------------------------------------------

bool PortalBetween(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to, float left[3], float right[3]) {
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusFailed(mesh.getTileAndPolyByRef(from, &tile, &poly)) || poly->getType() != DT_POLYTYPE_GROUND)
    return false;
  for (unsigned int l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
    const dtLink& link = tile->links[l];
    if (link.ref != to) continue;
    const float* v0 = &tile->verts[poly->verts[link.edge] * 3];
    const float* v1 = &tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3];
    if (link.side != 0xff && (link.bmin != 0 || link.bmax != 255)) {
      // An edge on a tile border shared only in part: the shared part.
      const float s = 1.0f / 255.0f;
      dtVlerp(left, v0, v1, link.bmin * s);
      dtVlerp(right, v0, v1, link.bmax * s);
    } else {
      dtVcopy(left, v0);
      dtVcopy(right, v1);
    }
    return true;
  }
  return false;
}

// A funnel from the apex widens or narrows portal by portal; when one side would cross the
// other, the other side's point is a corner and the new apex. Points are (x, z); heights ride along.
int FunnelCorners(const float* start, const float* end, const Portal* portals, const PortalHeights* heights,
                  int nportals, float* corners, unsigned char* flags, int maxCorners) {
  // A point of the funnel: where it is across the ground, and the portal end it is (`at` the
  // portal, `right` its side; -1 the start, `nportals` the end), whose height is looked up only
  // for the corners.
  struct P {
    float x, z;
    int at;
    bool right;
  };
  // Twice the signed area of (a, b, c) in the ground plane; positive when c is right of a -> b.
  auto area = [](const P& a, const P& b, float cx, float cz) { return (cx - a.x) * (b.z - a.z) - (b.x - a.x) * (cz - a.z); };
  auto same = [](const P& a, const P& b) { return Sq(a.x - b.x) + Sq(a.z - b.z) < Sq(1.0f / 16384.0f); };
  auto height = [&](const P& p) {
    if (p.at < 0) return start[1];
    if (p.at >= nportals) return end[1];
    return p.right ? heights[p.at].right : heights[p.at].left;
  };
  P apex{start[0], start[2], -1, false}, left = apex, right = apex;
  int n = 0;
  auto emit = [&](const P& p, unsigned char flag) {
    if (n > 0 && Sq(p.x - corners[3 * (n - 1)]) + Sq(p.z - corners[3 * (n - 1) + 2]) < Sq(1.0f / 16384.0f)) {
      flags[n - 1] = flag;  // the same point again: one corner
      return;
    }
    if (!(flag & DT_STRAIGHTPATH_END) && Sq(p.x - start[0]) + Sq(p.z - start[2]) < Sq(kCloseToCorner)) return;
    corners[3 * n] = p.x, corners[3 * n + 1] = height(p), corners[3 * n + 2] = p.z;
    flags[n] = flag;
    ++n;
  };
  for (int i = 0; i <= nportals && n < maxCorners; ++i) {
    float lx, lz, rx, rz;
    if (i < nportals) {
      lx = portals[i].lx, lz = portals[i].lz, rx = portals[i].rx, rz = portals[i].rz;
    } else {
      lx = rx = end[0];
      lz = rz = end[2];
    }
    if (area(apex, right, rx, rz) <= 0.0f) {
      if (same(apex, right) || area(apex, left, rx, rz) > 0.0f) {
        right = P{rx, rz, i, true};
      } else {
        emit(left, 0);
        apex = left;
        right = apex;
        i = apex.at;
        continue;
      }
    }
    if (area(apex, left, lx, lz) >= 0.0f) {
      if (same(apex, left) || area(apex, right, lx, lz) < 0.0f) {
        left = P{lx, lz, i, false};
      } else {
        emit(right, 0);
        apex = right;
        left = apex;
        i = apex.at;
        continue;
      }
    }
  }
  if (n < maxCorners) emit(P{end[0], end[2], nportals, false}, DT_STRAIGHTPATH_END);
  return n;
}

// Corners of the path from where the agent is, along the first polygons of its corridor only: on
// open ground the next real corner may be far beyond them, and the window's end (the point of its
// last polygon nearest the target) then stands in for it as a corner to walk towards. The portals
// of the window are kept from frame to frame while the corridor keeps its polygons.
void Crowd::FindCorners(int slot, Lane& lane) {
  Cold& c = cold_[slot];
  const int n = c.corridor.Count();
  c.ncorners = 0;
  if (n == 0) return;
  c.windowed = n > kCornerWindow;
  const int m = c.windowed ? kCornerWindow : n;
  const float* target = c.corridor.Target();
  const float* pos = c.corridor.Pos();
  float found[3 * kMaxCorners];
  unsigned char foundFlags[kMaxCorners];
  int nfound = 0;
  if (c.portalsVersion == c.corridor.version()) {
    // The same corridor as when the portals were gathered (the agent only walked on): they and
    // the window's end are as they were, and only the funnel is run again from where it is now.
    nfound = FunnelCorners(pos, c.windowed ? c.windowEnd : target, c.portals, c.portalHeights, m - 1, found,
                           foundFlags, kMaxCorners);
  } else {
    nfound = GatherCorners(slot, m, found, foundFlags, lane);
  }
  // The window's end is a way point: no slowing down for it.
  if (c.windowed && nfound > 0) foundFlags[nfound - 1] &= static_cast<unsigned char>(~DT_STRAIGHTPATH_END);
  c.ncorners = static_cast<uint8_t>(nfound);
  for (int i = 0; i < nfound; ++i) {
    dtVcopy(i < 2 ? &c.corners[3 * i] : &c.moreCorners[3 * (i - 2)], &found[3 * i]);
    c.cornerFlags[i] = foundFlags[i];
  }
  // The way on from the first corner, kept so that the distance left is one step to work out.
  float tail = 0;
  for (int i = 1; i < nfound; ++i) tail += dtVdist(&found[3 * i], &found[3 * (i - 1)]);
  if (nfound > 0 && !(foundFlags[nfound - 1] & DT_STRAIGHTPATH_END))
    tail += dtVdist(target, &found[3 * (nfound - 1)]);
  c.tail = tail;
}

// The portals of the first `m` polygons of the corridor brought up to date (those kept from an
// earlier corridor reused), and the corners through them.
int Crowd::GatherCorners(int slot, int m, float* found, unsigned char* foundFlags, Lane& lane) {
  Cold& c = cold_[slot];
  const dtPolyRef* path = c.corridor.Path();
  // The kept portals: moved down to where the corridor starts now, then checked and completed.
  int from = 0;
  while (from < c.nportalRefs && c.portalRefs[from] != path[0]) ++from;
  if (from == c.nportalRefs) {
    c.nportalRefs = 0;
  } else if (from > 0) {
    const int keep = c.nportalRefs - from;
    std::memmove(c.portalRefs, c.portalRefs + from, sizeof(dtPolyRef) * keep);
    std::memmove(c.portals, c.portals + from, sizeof(Portal) * keep);
    std::memmove(c.portalHeights, c.portalHeights + from, sizeof(PortalHeights) * keep);
    c.nportalRefs = keep;
  }
  int same = 0;
  while (same < c.nportalRefs && same < m && c.portalRefs[same] == path[same]) ++same;
  c.nportalRefs = same;
  bool ok = true;
  for (int i = c.nportalRefs; i < m && ok; ++i) {
    c.portalRefs[i] = path[i];
    if (i > 0) {
      float l[3], r[3];
      ok = PortalBetween(*mesh_, path[i - 1], path[i], l, r);
      c.portals[i - 1] = Portal{l[0], l[2], r[0], r[2]};
      c.portalHeights[i - 1] = PortalHeights{l[1], r[1]};
    }
    c.nportalRefs = ok ? i + 1 : i;
  }
  const float* target = c.corridor.Target();
  const float* end = target;
  if (c.windowed) {
    if (c.windowEndRef != path[m - 1] || !dtVequal(c.windowEndTarget, target)) {
      if (dtStatusFailed(lane.query->closestPointOnPolyBoundary(path[m - 1], target, c.windowEnd)))
        dtVcopy(c.windowEnd, target);
      c.windowEndRef = path[m - 1];
      dtVcopy(c.windowEndTarget, target);
    }
    end = c.windowEnd;
  }
  const float* pos = c.corridor.Pos();
  if (ok) {
    c.portalsVersion = c.corridor.version();
    return FunnelCorners(pos, end, c.portals, c.portalHeights, m - 1, found, foundFlags, kMaxCorners);
  }
  // Not a plain chain of ground polygons: Detour's own search.
  c.nportalRefs = 0;
  c.portalsVersion = c.corridor.version() - 1;
  float verts[3 * (kMaxCorners + 1)];
  unsigned char flags[kMaxCorners + 1];
  dtPolyRef refs[kMaxCorners + 1];
  int nc = 0, nfound = 0;
  lane.query->findStraightPath(pos, end, path, m, verts, flags, refs, &nc, kMaxCorners + 1);
  for (int i = 0; i < nc && nfound < kMaxCorners; ++i) {
    if (!(flags[i] & DT_STRAIGHTPATH_END) && dtVdist2DSqr(&verts[3 * i], pos) < Sq(kCloseToCorner)) continue;
    dtVcopy(&found[3 * nfound], &verts[3 * i]);
    foundFlags[nfound] = flags[i];
    ++nfound;
  }
  return nfound;
}

// The desired velocity: towards the next corner, bent towards the one after it so that the turn
// starts early, and slowing down within two radii of the end of the path.
void Crowd::Steer(int slot) {
  Hot& h = hot_[slot];
  Cold& c = cold_[slot];
  h.dvel[0] = h.dvel[1] = 0;
  if (c.target != CrowdTarget::Valid || c.ncorners == 0 || h.maxSpeed <= 0) return;
  const float* p0 = &c.corners[0];
  float dx = p0[0] - h.pos[0], dz = p0[2] - h.pos[2];
  if (c.ncorners > 1) {
    const float* p1 = &c.corners[3];
    const float len0 = std::sqrt(dx * dx + dz * dz);
    float ex = p1[0] - h.pos[0], ez = p1[2] - h.pos[2];
    const float len1 = std::sqrt(ex * ex + ez * ez);
    if (len1 > 0.001f) ex /= len1, ez /= len1;
    dx -= ex * len0 * 0.5f;
    dz -= ez * len0 * 0.5f;
  }
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len < 1e-5f) return;
  float speed = h.maxSpeed;
  if (CornersReachEnd(slot)) {
    const float* last = Corner(slot, c.ncorners - 1);
    const float toEnd = std::sqrt(Sq(last[0] - h.pos[0]) + Sq(last[2] - h.pos[2]));
    speed *= std::min(1.0f, toEnd / (h.radius * 2));
  }
  h.dvel[0] = dx / len * speed;
  h.dvel[1] = dz / len * speed;

  // Separation: a push away from those very near, keeping the desired speed.
  if (h.avoidance == 0 || h.nneis == 0) return;
  float px = 0, pz = 0;
  int w = 0;
  for (int k = 0; k < h.nneis; ++k) {
    const Hot& o = hot_[h.neis[k]];
    const float ox = h.pos[0] - o.pos[0], oz = h.pos[2] - o.pos[2];
    const float d2 = ox * ox + oz * oz;
    const float reach = (h.radius + o.radius) * 2.5f;
    if (d2 < 1e-6f || d2 > reach * reach) continue;
    const float d = std::sqrt(d2);
    const float weight = kSeparationWeight * (1 - d2 / (reach * reach));
    px += ox / d * weight;
    pz += oz / d * weight;
    ++w;
  }
  if (w == 0) return;
  const float want = std::sqrt(Sq(h.dvel[0]) + Sq(h.dvel[1]));
  h.dvel[0] += px / static_cast<float>(w) * want;
  h.dvel[1] += pz / static_cast<float>(w) * want;
  const float now = std::sqrt(Sq(h.dvel[0]) + Sq(h.dvel[1]));
  if (now > want && now > 1e-6f) {
    h.dvel[0] *= want / now;
    h.dvel[1] *= want / now;
  }
}

// Someone near who, as things go (they at their velocity, this agent at its desired one), comes
// within touching distance in the next seconds.
bool Crowd::OnCollisionCourse(int slot) const {
  const Hot& h = hot_[slot];
  for (int k = 0; k < h.nneis; ++k) {
    const Hot& o = hot_[h.neis[k]];
    const float px = o.pos[0] - h.pos[0], pz = o.pos[2] - h.pos[2];
    const float wx = o.vel[0] - h.dvel[0], wz = o.vel[1] - h.dvel[1];
    const float r = h.radius + o.radius + kAvoidMargin;
    const float c = px * px + pz * pz - r * r;
    const float b = px * wx + pz * wz;
    if (c < 0) {
      if (b < 0) return true;  // touching and closing in
      continue;
    }
    if (b >= 0) continue;  // not closing in
    const float a = wx * wx + wz * wz;
    if (a < 1e-8f) continue;
    const float disc = b * b - a * c;
    if (disc < 0) continue;  // passes by
    const float t = (-b - std::sqrt(disc)) / a;
    if (t <= kAvoidHorizon) return true;
  }
  return false;
}

void Crowd::Avoid(int slot, Lane& lane) {
  Hot& h = hot_[slot];
  Cold& c = cold_[slot];
  Walls& w = walls_[slot];
  if (!w.valid || w.poly != c.corridor.First() || dtVdist2DSqr(h.pos, w.boundary.getCenter()) > Sq(h.range * 0.25f)) {
    w.boundary.update(c.corridor.First(), h.pos, h.range, lane.query, &filter_);
    w.valid = true;
    w.poly = c.corridor.First();
    ++lane.boundaryUpdates;
  }
  dtObstacleAvoidanceQuery& avoid = *lane.avoid;
  avoid.reset();
  for (int k = 0; k < h.nneis; ++k) {
    const Hot& o = hot_[h.neis[k]];
    const float vel[3] = {o.vel[0], 0, o.vel[1]}, dvel[3] = {o.dvel[0], 0, o.dvel[1]};
    avoid.addCircle(o.pos, o.radius, vel, dvel);
  }
  for (int k = 0; k < w.boundary.getSegmentCount(); ++k) {
    const float* s = w.boundary.getSegment(k);
    if (dtTriArea2D(h.pos, s, s + 3) < 0.0f) continue;  // seen from behind
    avoid.addSegment(s, s + 3);
  }
  const float vel[3] = {h.vel[0], 0, h.vel[1]}, dvel[3] = {h.dvel[0], 0, h.dvel[1]};
  float nvel[3] = {0, 0, 0};
  avoid.sampleVelocityAdaptive(h.pos, h.radius, h.maxSpeed, vel, dvel, nvel, &avoidParams_[h.avoidance - 1]);
  step_[slot].nvel[0] = nvel[0];
  step_[slot].nvel[1] = nvel[2];
  ++lane.avoided;
}

// Agents overlapping after the move are pushed apart, a share of the overlap per pass.
void Crowd::ResolveCollisions() {
  // The first pass looks at every agent with neighbours. After it, an agent that touched nobody in
  // the pass before, was not pushed in it and has no neighbour that was, stands where it stood among
  // the same others: it touches nobody again, and is passed over. The others come from the list of
  // who touched (the pushed are among them) and, through the neighbour lists turned round, from who
  // has a pushed neighbour, so that a later pass costs what touches in a crowd, not the whole crowd.
  const auto n = static_cast<size_t>(used_);
  looked_.clear();
  for (int i = 0; i < used_; ++i)
    if (hot_[i].active && hot_[i].nneis > 0) looked_.push_back(i);
  bool turned = false;  // byNeighbour_ built
  for (int pass = 0; pass < kCollisionPasses; ++pass) {
    touchedList_.clear();
    for (const int i : looked_) {
      Hot& h = hot_[i];
      float* disp = step_[i].disp;
      disp[0] = disp[1] = 0;
      float w = 0;
      for (int k = 0; k < h.nneis; ++k) {
        const int j = h.neis[k];
        const Hot& o = hot_[j];
        float dx = h.pos[0] - o.pos[0], dz = h.pos[2] - o.pos[2];
        const float d2 = dx * dx + dz * dz;
        const float rr = h.radius + o.radius;
        if (d2 > rr * rr) continue;
        float push;
        const float d = std::sqrt(d2);
        if (d < 1e-4f) {
          // On the same spot: aside from the way it wants to go, the two to opposite sides.
          dx = i > j ? -h.dvel[1] : h.dvel[1];
          dz = i > j ? h.dvel[0] : -h.dvel[0];
          if (dx * dx + dz * dz < 1e-8f) dx = i > j ? -1.0f : 1.0f, dz = 0;
          push = 0.01f;
        } else {
          push = (rr - d) * 0.5f * kCollisionShare / d;
        }
        disp[0] += dx * push;
        disp[1] += dz * push;
        w += 1;
      }
      if (w > 0) {
        disp[0] /= w;
        disp[1] /= w;
        touchedList_.push_back(i);
      }
    }
    if (touchedList_.empty()) break;
    ++stats_.collisionPasses;
    // Only those that touched can have been pushed.
    pushedList_.clear();
    for (const int i : touchedList_) {
      const float* disp = step_[i].disp;
      if (disp[0] == 0 && disp[1] == 0) continue;
      pushedList_.push_back(i);
      hot_[i].pos[0] += disp[0];
      hot_[i].pos[2] += disp[1];
    }
    if (pass + 1 == kCollisionPasses || everyoneInCollisionPasses_) continue;
    if (!turned) {
      // Who has each agent among its neighbours (counted, then placed from a cursor for each).
      turned = true;
      byNeighbourAt_.assign(n + 1, 0);
      for (int i = 0; i < used_; ++i) {
        const Hot& h = hot_[i];
        if (!h.active) continue;
        for (int k = 0; k < h.nneis; ++k) ++byNeighbourAt_[static_cast<size_t>(h.neis[k]) + 1];
      }
      for (size_t j = 0; j < n; ++j) byNeighbourAt_[j + 1] += byNeighbourAt_[j];
      byNeighbour_.resize(static_cast<size_t>(byNeighbourAt_[n]));
      listedIn_.assign(byNeighbourAt_.begin(), byNeighbourAt_.end() - 1);
      for (int i = 0; i < used_; ++i) {
        const Hot& h = hot_[i];
        if (!h.active) continue;
        for (int k = 0; k < h.nneis; ++k) byNeighbour_[static_cast<size_t>(listedIn_[h.neis[k]]++)] = i;
      }
      listedIn_.assign(n, -1);
    }
    // The next pass looks at who touched in this one and at who has a pushed neighbour, each once.
    nextLooked_.clear();
    auto list = [&](int i) {
      if (listedIn_[static_cast<size_t>(i)] == pass) return;
      listedIn_[static_cast<size_t>(i)] = pass;
      nextLooked_.push_back(i);
    };
    for (const int i : touchedList_) list(i);
    for (const int j : pushedList_)
      for (int k = byNeighbourAt_[static_cast<size_t>(j)]; k < byNeighbourAt_[static_cast<size_t>(j) + 1]; ++k)
        list(byNeighbour_[static_cast<size_t>(k)]);
    std::swap(looked_, nextLooked_);
  }
}

// The corridor follows the agent over the mesh (which also keeps it off the walls) and gives the
// height of the floor.
void Crowd::MoveOnMesh(int slot, Lane& lane) {
  Hot& h = hot_[slot];
  Cold& c = cold_[slot];
  const float* at = c.corridor.Pos();
  if (at[0] == h.pos[0] && at[2] == h.pos[2]) {
    h.pos[1] = at[1];
    return;
  }
  if (c.corridor.MoveStart(h.pos, *mesh_, *lane.query, filter_)) {
    dtVcopy(h.pos, c.corridor.Pos());
  } else {
    dtVcopy(h.pos, at);
  }
}

void Crowd::PrepareLanes(int n) {
  n = std::max(n, 1);
  while (static_cast<int>(lanes_.size()) < n) {
    Lane lane;
    if (lanes_.empty()) {
      lane.query = query_;
      lane.avoid = avoid_;
    } else {
      lane.query = dtAllocNavMeshQuery();
      lane.query->init(mesh_, 1024);
      lane.avoid = dtAllocObstacleAvoidanceQuery();
      lane.avoid->init(kMaxNeighbours, 8);
    }
    lane.candidates.resize(capacity_);
    lanes_.push_back(std::move(lane));
  }
}

void Crowd::CollectLaneStats() {
  for (Lane& l : lanes_) {
    stats_.avoided += l.avoided;
    stats_.boundaryUpdates += l.boundaryUpdates;
    l.avoided = l.boundaryUpdates = 0;
  }
}

// Each pass below writes only the agent's own records and reads of the others only what no
// agent writes in that pass, so the agents can be taken in any order, on any thread.
template <class F>
void Crowd::EachAgent(const F& f) {
  jobs::ParallelFor(used_, kAgentsPerPiece, [&](int begin, int end, int lane) {
    Lane& l = lanes_[static_cast<size_t>(lane)];
    for (int i = begin; i < end; ++i)
      if (hot_[i].active) f(i, l);
  });
}

void Crowd::WakeWorkers() const { jobs::Wake(used_, kAgentsPerPiece); }

void Crowd::Update(float dt) {
  stats_ = Stats();
  ++frame_;
  if (dt <= 0) return;
  PrepareLanes(jobs::Threads());
  AnswerRequests();
  OptimizeTopology(dt);
  BuildGrid();
  // Its neighbours and where each agent wants to go. The neighbours come from the grid's copy of
  // where the agents stand, and the way from the agent's own corridor.
  EachAgent([&](int i, Lane& lane) {
    FindNeighbours(i, lane);
    Hot& h = hot_[i];
    Cold& c = cold_[i];
    h.moving = 0;
    if (c.target == CrowdTarget::Valid) {
      // The corners are found again when the corridor changed (a polygon passed, a shortcut, a
      // new end), near the next corner, and every eighth frame; in between the agent walks the
      // same straight stretch towards the same corner.
      const uint32_t turn = (frame_ + static_cast<uint32_t>(i)) & 7u;
      const bool nearCorner = c.ncorners > 1 && dtVdist2DSqr(h.pos, c.corners) < Sq(kNearCorner);
      if (turn == 0 || nearCorner || c.ncorners == 0 || c.cornersVersion != c.corridor.version()) {
        FindCorners(i, lane);
        c.cornersVersion = c.corridor.version();
      }
      // A shortcut along the corridor is looked for every sixteenth frame, agents in turn, when the
      // way to the next corner is not the straight way to the end of the corridor's window.
      if (((frame_ + static_cast<uint32_t>(i)) & 15u) == 4 && (c.ncorners > 1 || (c.ncorners == 1 && c.windowed))) {
        const float* next = &c.corners[3 * std::min(1, c.ncorners - 1)];
        c.corridor.ShortcutVisible(next, h.radius * 15, *lane.query, filter_);
      }
      h.moving = 1;
    }
    Steer(i);
  });
  // How it goes there, around others on its way (they as they went last frame).
  EachAgent([&](int i, Lane& lane) {
    Hot& h = hot_[i];
    step_[i].nvel[0] = h.dvel[0];
    step_[i].nvel[1] = h.dvel[1];
    if (h.moving && h.avoidance > 0 && h.nneis > 0 && OnCollisionCourse(i)) Avoid(i, lane);
  });
  CollectLaneStats();
  // Velocities change within the acceleration; positions follow.
  for (int i = 0; i < used_; ++i) {
    Hot& h = hot_[i];
    if (!h.active) continue;
    float dx = step_[i].nvel[0] - h.vel[0], dz = step_[i].nvel[1] - h.vel[1];
    const float d = std::sqrt(dx * dx + dz * dz);
    const float most = h.maxAcc * dt;
    if (d > most && d > 0) dx *= most / d, dz *= most / d;
    h.vel[0] += dx;
    h.vel[1] += dz;
    if (Sq(h.vel[0]) + Sq(h.vel[1]) < 1e-8f) h.vel[0] = h.vel[1] = 0;
    h.pos[0] += h.vel[0] * dt;
    h.pos[2] += h.vel[1] * dt;
  }
  ResolveCollisions();
  EachAgent([&](int i, Lane& lane) { MoveOnMesh(i, lane); });
}

}  // namespace bw::nav_detail
