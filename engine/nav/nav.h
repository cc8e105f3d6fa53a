// Navigation: a navigation mesh built from the scene's walkable geometry when a scene loads,
// agents that walk on it around each other, and path queries.
//
//   InstallNavigation(rt);                 // once per Runtime
//   NavMesh::SetCacheDir(contentDir);      // built meshes are kept there, keyed by their input
//   ground->AddComponent<NavMeshSource>(); // with a BoxCollider or MeshCollider on the object
//   npc->AddComponent<NavMeshAgent>()->SetDestination(target);
//
// Walkable triangles must face up: (b - a) x (c - a) points to +Y.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace bw {

class Runtime;
namespace nav_detail {
class NavWorld;
}

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };
enum class ObstacleAvoidanceType {
  NoObstacleAvoidance = 0,
  LowQualityObstacleAvoidance = 1,
  MedQualityObstacleAvoidance = 2,
  GoodQualityObstacleAvoidance = 3,
  HighQualityObstacleAvoidance = 4,
};

struct NavMeshHit {
  Vec3 position{0.0f};
  Vec3 normal{0.0f};
  float distance = 0;
  bool hit = false;
};

struct NavMeshPath {
  std::vector<Vec3> corners;
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
};

struct NavMeshBuildSettings {
  float agentRadius = 0.3f;
  float agentHeight = 1.8f;
  float agentClimb = 0.4f;   // highest step
  float agentSlope = 45;     // steepest walkable slope, degrees
  float cellSize = 0.2f;     // across
  float cellHeight = 0.1f;   // up
  int tileSize = 128;        // cells per tile side
  float maxEdgeLength = 12;  // metres
  float maxSimplificationError = 1.3f;
  int minRegionSize = 8;     // cells (side of a square)
  int mergeRegionSize = 20;
};

// Marks the box and mesh colliders of its object (and of its children) as navigation input.
// Walkable surfaces become floor; everything else is an obstacle.
class NavMeshSource final : public Component {
  BW_COMPONENT(NavMeshSource)
 public:
  bool walkable = true;         // false: an obstacle only, never floor
  bool includeChildren = true;
  bool flipWinding = false;     // for meshes authored with the other winding
  void Reflect(Reflector& r) override;
};

// Laid out by cache lines: the component's own first line (after the one of its base) holds the
// fields above and what every pass of the navigation reads; the second what it writes after the
// move and what the queries answer; the rest is read now and then.
class alignas(64) NavMeshAgent final : public Component {
  BW_COMPONENT(NavMeshAgent)
 public:
  float speed = 3.5f;
  float angularSpeed = 120;  // degrees per second
  float acceleration = 8;
  float stoppingDistance = 0;
  float radius = 0.3f;
  float height = 1.8f;
  float baseOffset = 0;  // the object's position is this far above the mesh
  bool isStopped = false;
  bool updatePosition = true;
  bool updateRotation = true;
  ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::MedQualityObstacleAvoidance;

  // Asks for a path to the point of the mesh nearest `target`; false when no mesh is near it.
  bool SetDestination(const Vec3& target);
  Vec3 destination() const { return destination_; }
  bool hasPath() const;
  bool pathPending() const;
  NavMeshPathStatus pathStatus() const;
  // Distance left along the path (infinity while the path is pending, 0 without a path).
  float remainingDistance() const;
  Vec3 velocity() const;
  Vec3 desiredVelocity() const;
  // Where the agent is in the simulation (equals the transform when updatePosition).
  Vec3 nextPosition() const;
  // The next corner of the path.
  Vec3 steeringTarget() const;
  bool isOnNavMesh() const { return slot_ >= 0; }
  // Puts the agent at the mesh point nearest `p` and drops its path.
  bool Warp(const Vec3& p);
  void ResetPath();

  NavMeshAgent() = default;
  NavMeshAgent(const NavMeshAgent& o);
  ~NavMeshAgent() override;
  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class nav_detail::NavWorld;
  // What the navigation reads or writes every frame, together.
  int slot_ = -1;  // index in the crowd
  bool registered_ = false;
  bool wantPath_ = false;  // a destination waits for the agent to be placed
  bool hasTarget_ = false;
  bool answered_ = false;
  NavMeshPathStatus lastStatus_ = NavMeshPathStatus::PathComplete;
  uint32_t version_ = 0;     // transform version after the last write
  Transform* tf_ = nullptr;  // its object's, while registered
  // (second line) The transform's pose after the last write, good while its version is `version_`.
  Vec3 placedPos_{0.0f};
  Quat placedRot_{1, 0, 0, 0};
  // What the queries answer, taken right after the crowd moved the agents, so that asking costs
  // no visit to the crowd's agent; dropped by anything that changes the agent's path or place.
  struct Answers {
    Vec3 velocity{0.0f}, desiredVelocity{0.0f};
    float remaining = 0;
    uint8_t status = static_cast<uint8_t>(NavMeshPathStatus::PathComplete);
    bool pending = false, hasPath = false;
  };
  Answers answers_;
  uint32_t targetRef_ = 0;  // the polygon of the destination (the path's status compares with it)
  // Now and then.
  nav_detail::NavWorld* world_ = nullptr;  // while registered
  Vec3 destination_{0.0f};
  Vec3 asked_{0.0f};  // the point last given to SetDestination while on the mesh
};

class NavMesh {
 public:
  struct BuildInfo {
    bool built = false;
    bool fromCache = false;
    int tiles = 0;
    int polygons = 0;
    double milliseconds = 0;
    uint64_t inputHash = 0;
    std::string cacheFile;
  };

  // Folder for built meshes ("" = no cache). One file per scene, rebuilt when its input changes.
  static void SetCacheDir(std::string dir);
  static const std::string& cacheDir();
  static void SetBuildSettings(const NavMeshBuildSettings& s);
  static const NavMeshBuildSettings& buildSettings();
  // Capacity of the crowd (default 1024 agents).
  static void SetMaxAgents(int n);

  // Builds (or loads) the mesh from the sources of the current scene; runs by itself on scene load.
  static bool Build();
  static void Clear();
  static bool isBuilt();
  static BuildInfo lastBuild();

  static bool SamplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance);
  // True when a complete or partial path is found.
  static bool CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path);
  // Walks a straight line on the mesh; true when an edge of the mesh blocks it (hit holds the point).
  static bool Raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit);

  // Called after the agents moved each frame (the animation system reads their velocities here).
  static int AddAfterMoveListener(std::function<void(float dt)> fn);
  static void RemoveAfterMoveListener(int id);
};

void InstallNavigation(Runtime& rt);
void RegisterNavigationComponents();

}  // namespace bw
