// Rigid-body physics: bodies, colliders, trigger volumes, contacts, queries, joints,
// the player's capsule mover and raycast wheels. Runs in the runtime's fixed step.
//
//   InstallPhysics(rt);              // once per Runtime, before the scene loads
//   auto* rb = go->AddComponent<bw::Rigidbody>();
//   go->AddComponent<bw::BoxCollider>()->size = {1, 1, 1};
//   bw::RaycastHit hit;
//   if (bw::Physics::Raycast(origin, dir, hit, 100, mask)) ...
//
// Rules the game relies on:
// - A collider without a Rigidbody in its parents is static; moving its transform teleports it.
//   A kinematic body follows its transform; a dynamic body writes its transform after each step.
// - Trigger events need a Rigidbody (kinematic is fine) or a CharacterMover on at least one side.
//   Collision events need a dynamic (non-kinematic) body on at least one side.
// - Contacts go to the components of the collider's object and of its rigidbody's object (if different).
// - Exits are also delivered when a collider is disabled, deactivated, destroyed or moved out.
// - Queries work at any time and see transforms moved since the last step.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

class Runtime;
class Rigidbody;
class Collider;
class CharacterMover;
class GameObject;
class Transform;

namespace physics_detail {
class World;
struct Rec;
struct BodyData;
struct JointData;
}  // namespace physics_detail

// --- plain types -------------------------------------------------------------------

enum class ForceMode { Force = 0, Acceleration = 1, Impulse = 2, VelocityChange = 3 };
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

// Bits of Rigidbody::constraints.
enum RigidbodyConstraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = 14,
  kFreezeRotation = 112,
  kFreezeAll = 126,
};

// Axis-aligned box in world space.
struct Bounds {
  Vec3 center{0.0f};
  Vec3 extents{0.0f};  // half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool Contains(const Vec3& p) const;
  bool Intersects(const Bounds& o) const;
  Vec3 ClosestPoint(const Vec3& p) const;
  void Encapsulate(const Vec3& p);
};

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;   // the collider's attached body, if any
  Transform* transform = nullptr;   // the body's transform if any, else the collider's
  GameObject* gameObject() const;
};

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // points from the other collider towards this one
  float separation = 0;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What OnCollisionEnter/Stay/Exit receive: everything is seen from the receiving side.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other collider's body (null when static)
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  std::vector<ContactPoint> contacts;   // empty in OnCollisionExit
  Vec3 relativeVelocity{0.0f};          // velocity of the other body minus this one
  Vec3 impulse{0.0f};                   // total impulse applied to this side in the last step
  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int i) const { return contacts[i]; }
};

// --- colliders -------------------------------------------------------------------------

class Collider : public Component {
 public:
  enum class Shape : uint8_t { Box, Sphere, Capsule, Mesh, Mover };

 protected:  // world-side state, not for game code
  friend class physics_detail::World;
  friend struct physics_detail::Rec;
  friend class CharacterMover;
  // What the steps seldom read comes first, so that what each step reads of every collider (its
  // public fields, the values they had when built, and the subclass's shape fields right after)
  // lies together: under 90 bytes, two or three cache lines as the allocation falls.
  Rigidbody* listedIn_ = nullptr;  // the body whose list of solid colliders holds it
  // The pool slots of the pairs in contact it is part of: ending them when it leaves the world
  // looks at its own pairs, not at every pair in the world.
  std::vector<uint32_t> contactSlots_;
  uint64_t registration_ = 0;  // when it was last registered with the world (its order there)
  int child_ = -1;             // index in a body's compound shape
  bool registered_ = false;

 public:
  bool isTrigger = false;
  Vec3 center{0.0f};
  float friction = 0.6f;
  float bounciness = 0.0f;

  virtual Shape shape() const = 0;
  // The nearest enabled Rigidbody on this object or its parents (null: static).
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider, from its current transform.
  Bounds bounds() const;
  Vec3 ClosestPointOnBounds(const Vec3& p) const;
  // The point of the collider closest to p (p itself when inside). Mesh colliders use their bounds.
  Vec3 ClosestPoint(const Vec3& p) const;
  // Ray against this collider only.
  bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  Collider() = default;
  Collider(const Collider& o);
  // Bounds in the collider's own space (before the transform), used by bounds().
  virtual void LocalBounds(Vec3& lo, Vec3& hi) const = 0;

  // World-side state read with the public fields.
  bool dirty_ = false;
  bool trigger_ = false;                // isTrigger when built
  Shape kind_ = Shape::Box;             // shape(), noted when registered
  int layer_ = -1;                      // layer when last pushed
  uint32_t version_ = 0;                // transform version last pushed to the world
  physics_detail::Rec* rec_ = nullptr;  // where it lives in the physics world (owned by the world)
  float sig_[8] = {};                   // shape parameters when built
};

class BoxCollider final : public Collider {
  BW_COMPONENT(BoxCollider)
 public:
  Vec3 size{1.0f};
  Shape shape() const override { return Shape::Box; }
  void Reflect(Reflector& r) override;

 protected:
  void LocalBounds(Vec3& lo, Vec3& hi) const override;
};

class SphereCollider final : public Collider {
  BW_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
  Shape shape() const override { return Shape::Sphere; }
  void Reflect(Reflector& r) override;

 protected:
  void LocalBounds(Vec3& lo, Vec3& hi) const override;
};

class CapsuleCollider final : public Collider {
  BW_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2.0f;  // total height, caps included
  int direction = 1;    // axis: 0 = X, 1 = Y, 2 = Z
  Shape shape() const override { return Shape::Capsule; }
  void Reflect(Reflector& r) override;

 protected:
  void LocalBounds(Vec3& lo, Vec3& hi) const override;
};

// A static triangle mesh (ground, buildings). Attached to a rigidbody it still acts as a
// static collider that follows its transform.
class MeshCollider final : public Collider {
  BW_COMPONENT(MeshCollider)
 public:
  std::vector<Vec3> vertices;  // in the object's space
  std::vector<int> indices;    // three per triangle
  Shape shape() const override { return Shape::Mesh; }
  // Replace the mesh (rebuilt at the next step or query).
  void SetMesh(std::vector<Vec3> verts, std::vector<int> tris);
  void Reflect(Reflector& r) override;

 protected:
  void LocalBounds(Vec3& lo, Vec3& hi) const override;
};

// --- bodies -------------------------------------------------------------------------------

class Rigidbody final : public Component {
  BW_COMPONENT(Rigidbody)
 public:
  // Fields may be changed at any time; the change takes effect at the next step.
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool interpolate = false;  // smooth the transform between fixed steps
  int constraints = kFreezeNone;
  float maxAngularVelocity = 7.0f;
  float sleepThreshold = 0.005f;  // energy per unit mass below which the body sleeps

  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(const Vec3& w);
  // The pose of the body in the physics world (equal to the transform after a step).
  Vec3 position() const;
  Quat rotation() const;
  // Move a kinematic body (or teleport a dynamic one) at the next step.
  void MovePosition(const Vec3& p);
  void MoveRotation(const Quat& q);
  void AddForce(const Vec3& f, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& f, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddExplosionForce(float force, const Vec3& explosionPos, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  Rigidbody() = default;
  Rigidbody(const Rigidbody& o);
  ~Rigidbody() override;
  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_detail::World;
  // What every step reads of a body lies beside its public fields: the values it was last built
  // with (a change of those rebuilds it), its moves and its forces.
  struct BuildValues {
    float mass = 0;
    int constraints = 0;
    bool kinematic = false, useGravity = true;
  } built_;
  physics_detail::BodyData* data_ = nullptr;  // owned by the world while registered
  bool hasMovePos_ = false, hasMoveRot_ = false;
  Vec3 force_{0.0f}, torque_{0.0f};
  // Kept while the body is outside the world.
  Vec3 velocity_{0.0f}, angularVelocity_{0.0f};
  Vec3 movePos_{0.0f};
  Quat moveRot_{1, 0, 0, 0};
  bool wantSleep_ = false;
};

// --- joints -----------------------------------------------------------------------------------

// Joins the body on this object to `connectedBody` (or to a fixed point in the world when none).
// Destroying either body or the joint, in any order, is safe; the joint comes back when its
// bodies do.
class Joint : public Component {
 public:
  Ref<Rigidbody> connectedBody;
  Vec3 anchor{0.0f};            // in this object's space
  Vec3 connectedAnchor{0.0f};   // in the connected body's space, or world space without one
  bool autoConfigureConnectedAnchor = true;
  Vec3 axis{1, 0, 0};           // in this object's space
  float breakForce = std::numeric_limits<float>::infinity();
  bool enableCollision = false;

  // True while the joint acts in the world.
  bool active() const;
  // The joint broke (breakForce exceeded); it stays inert until re-enabled.
  bool broken() const { return broken_; }

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;
  ~Joint() override;

 protected:
  Joint() = default;
  Joint(const Joint& o);

 protected:  // world-side state, not for game code
  friend class physics_detail::World;
  physics_detail::JointData* data_ = nullptr;
  bool broken_ = false;
};

class FixedJoint final : public Joint {
  BW_COMPONENT(FixedJoint)
};

class HingeJoint final : public Joint {
  BW_COMPONENT(HingeJoint)
 public:
  bool useLimits = false;
  float minAngle = -45;  // degrees
  float maxAngle = 45;
  bool useMotor = false;
  float motorTargetVelocity = 0;  // degrees per second
  float motorForce = 0;
  float angle() const;  // current angle in degrees
  void Reflect(Reflector& r) override;
};

// A ball joint with a cone of swing and a twist range (ragdoll limbs, grabbing).
class CharacterJoint final : public Joint {
  BW_COMPONENT(CharacterJoint)
 public:
  float swing1Limit = 40;  // degrees about the swing axis
  float swing2Limit = 40;
  float lowTwistLimit = -20;
  float highTwistLimit = 70;
  Vec3 swingAxis{0, 1, 0};
  void Reflect(Reflector& r) override;
};

// Pulls this object's anchor towards the connected anchor (a point in the world, or on the
// connected body) with a spring and a damper.
class SpringJoint final : public Joint {
  BW_COMPONENT(SpringJoint)
 public:
  float spring = 10;
  float damper = 0.2f;
  float minDistance = 0;
  float maxDistance = 0;
  void Reflect(Reflector& r) override;
};

// --- the player's capsule mover ------------------------------------------------------------------

// A kinematic capsule that moves by collide-and-slide: walls stop it, steps up to stepOffset are
// climbed, slopes steeper than slopeLimit are walls. It is itself a collider (triggers see it).
class CharacterMover final : public Collider {
  BW_COMPONENT(CharacterMover)
 public:
  enum CollisionFlags { kNone = 0, kSides = 1, kAbove = 2, kBelow = 4 };

  float radius = 0.3f;
  float height = 1.8f;
  float stepOffset = 0.3f;
  float slopeLimit = 45;  // degrees
  float skinWidth = 0.02f;
  uint32_t collisionMask = 0xFFFFFFFFu;  // layers the mover collides with
  bool flyMode = false;                  // no gravity in MoveWithGravity
  float gravity = -9.81f;
  float verticalVelocity = 0;            // for jumps: set it, MoveWithGravity integrates it

  // Move by `delta` (world space) this frame; returns CollisionFlags.
  int Move(const Vec3& delta);
  // Horizontal velocity plus the mover's own vertical velocity and gravity over dt.
  int MoveWithGravity(const Vec3& horizontalVelocity, float dt);
  bool isGrounded() const { return grounded_; }
  Vec3 velocity() const { return velocity_; }
  int collisionFlags() const { return flags_; }
  Vec3 groundNormal() const { return groundNormal_; }

  Shape shape() const override { return Shape::Mover; }
  void Reflect(Reflector& r) override;

 protected:
  void LocalBounds(Vec3& lo, Vec3& hi) const override;

 private:
  bool grounded_ = false;
  int flags_ = 0;
  Vec3 velocity_{0.0f};
  Vec3 groundNormal_{0, 1, 0};
};

// --- raycast wheels -----------------------------------------------------------------------------

// One wheel of a vehicle: a ray along the object's down axis holds the attached body up with a
// spring and a damper, drives it with motorTorque, brakes it and keeps it from sliding sideways.
// Place it on a child of the vehicle's Rigidbody; forward is the child's +Z.
class WheelCollider final : public Component {
  BW_COMPONENT(WheelCollider)
 public:
  float radius = 0.35f;
  float suspensionDistance = 0.3f;
  float suspensionSpring = 35000;
  float suspensionDamper = 4500;
  float targetPosition = 0.5f;  // rest point of the spring along the travel, 0..1
  float forwardFriction = 1.0f;
  float sidewaysFriction = 1.0f;
  float motorTorque = 0;
  float brakeTorque = 0;
  float steerAngle = 0;  // degrees about the up axis
  float wheelMass = 20;
  uint32_t layerMask = 0xFFFFFFFFu;

  bool isGrounded() const { return grounded_; }
  // Centre and rotation of the wheel for drawing.
  void GetWorldPose(Vec3& pos, Quat& rot) const;
  float rpm() const { return rpm_; }
  struct WheelHit {
    Vec3 point{0.0f}, normal{0.0f};
    float force = 0;
    Collider* collider = nullptr;
  };
  bool GetGroundHit(WheelHit& hit) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_detail::World;
  bool grounded_ = false;
  float compression_ = 0;  // metres of travel used
  float rpm_ = 0;
  float spin_ = 0;  // degrees
  WheelHit hit_;
};

// --- the world ------------------------------------------------------------------------------------

class Physics {
 public:
  static constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);  // all but "Ignore Raycast"
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static Vec3 gravity();
  static void SetGravity(const Vec3& g);
  // Whether queries hit triggers when they ask for QueryTriggerInteraction::UseGlobal.
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool v);
  static float defaultContactOffset();
  static void SetDefaultContactOffset(float v);
  // Whether queries first take in transforms moved since the last step (default true).
  static bool autoSyncTransforms();
  static void SetAutoSyncTransforms(bool v);
  static void SyncTransforms();

  // The layer collision matrix of the 32 layers.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
  static bool GetIgnoreCollision(Collider* a, Collider* b);

  // Queries. Directions need not be unit length.
  using QTI = QueryTriggerInteraction;
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QTI q = QTI::UseGlobal);
  // Every hit along the ray, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                            uint32_t layerMask = kDefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool Linecast(const Vec3& start, const Vec3& end, uint32_t layerMask = kDefaultRaycastLayers,
                       QTI q = QTI::UseGlobal);
  static bool Linecast(const Vec3& start, const Vec3& end, RaycastHit& hit, uint32_t layerMask = kDefaultRaycastLayers,
                       QTI q = QTI::UseGlobal);
  // A sphere swept along the ray; colliders that already overlap the sphere at the start are not hit.
  static bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                         float maxDistance = kInfinity, uint32_t layerMask = kDefaultRaycastLayers,
                         QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> SphereCastAll(const Vec3& origin, float radius, const Vec3& direction,
                                               float maxDistance = kInfinity,
                                               uint32_t layerMask = LayerMaskAll(), QTI q = QTI::UseGlobal);
  // Colliders touching or inside the sphere / box, in a stable order.
  static std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, uint32_t layerMask = LayerMaskAll(),
                                              QTI q = QTI::UseGlobal);
  static std::vector<Collider*> OverlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation,
                                           uint32_t layerMask = LayerMaskAll(), QTI q = QTI::UseGlobal);
  // The objects owning the colliders in the sphere, each once: the attached body's object if the
  // collider has one, else the collider's object.
  static std::vector<GameObject*> OverlapSphereObjects(const Vec3& center, float radius,
                                                       uint32_t layerMask = LayerMaskAll(), QTI q = QTI::UseGlobal);
  static bool CheckSphere(const Vec3& center, float radius, uint32_t layerMask = LayerMaskAll(),
                          QTI q = QTI::UseGlobal);

  static constexpr uint32_t LayerMaskAll() { return 0xFFFFFFFFu; }
};

// Creates the physics world of this runtime (removed with the runtime).
void InstallPhysics(Runtime& rt);
// Registers the physics component types with the component registry.
void RegisterPhysicsComponents();

}  // namespace bw
