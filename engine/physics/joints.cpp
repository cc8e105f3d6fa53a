// Joints, raycast wheels and the capsule mover.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/physics/world.h"

namespace bw {

using physics_detail::FromBt;
using physics_detail::JointData;
using physics_detail::PoseOf;
using physics_detail::Rec;
using physics_detail::ToBt;
using physics_detail::World;

namespace physics_detail {

// A non-null data_ marks a joint as registered, so a second call does nothing and joints_ holds no
// joint twice. The constraint itself is made later, in BuildJoints.
void World::AddJoint(Joint* j) {
  if (j->data_) return;
  j->data_ = new JointData();
  joints_.push_back(j);
  jointsDirty_ = true;
}

void World::RemoveJoint(Joint* j) {
  if (!j->data_) return;
  // Detaches the constraint first: data_ owns it, and deleting data_ while the dynamics world
  // still lists the constraint would leave a dangling pointer there.
  DropJoint(j);
  delete j->data_;
  j->data_ = nullptr;
  joints_.erase(std::remove(joints_.begin(), joints_.end(), j), joints_.end());
}

// Takes the joint out of the simulation but keeps it in joints_, so BuildJoints can make it again
// unless it is broken.
void World::DropJoint(Joint* j) {
  JointData* d = j->data_;
  if (!d) return;
  if (d->c) {
    // The world holds a bare pointer, so it has to let go before the constraint is freed.
    dyn_->removeConstraint(d->c.get());
    d->c.reset();
  }
  // Springs have no constraint object: a null body a is what tells StepSprings and active() that
  // one is not in force.
  d->a = d->b = nullptr;
  d->dirty = true;
  jointsDirty_ = true;
}

// The joint records keep raw body pointers that StepSprings dereferences, so this has to run
// before a body is freed. DropJoint leaves joints_ itself alone, which keeps the loop valid.
void World::DropConstraintsOf(btRigidBody* rb) {
  if (!rb) return;
  for (Joint* j : joints_) {
    JointData* d = j->data_;
    if (d && (d->a == rb || d->b == rb)) DropJoint(j);
  }
}

void World::BuildJoints() {
  // Cleared before the loop, so a request raised while joints are being built is kept for a later
  // pass.
  jointsDirty_ = false;
  for (Joint* j : joints_)
    if (j->data_ && !j->data_->c && !j->broken_) BuildJoint(j);
}

namespace {

btVector3 btPlaneSpace1Helper(const btVector3& n) {
  btVector3 p, q;
  // For a unit n this fills p and q with two directions at right angles to it and to each other;
  // one is enough here.
  btPlaneSpace1(n, p, q);
  return p;
}

// A frame at `pivot` (in body space) whose X axis is `axis` and Y axis follows `up`.
btTransform Frame(const btVector3& pivot, btVector3 axis, btVector3 up) {
  // An axis of no length would divide by zero in normalize, so X stands in for it.
  if (axis.length2() < 1e-12f) axis = btVector3(1, 0, 0);
  axis.normalize();
  // Removes the part of up that lies along axis: axis (1,0,0) with up (1,1,0) leaves (0,1,0).
  up = up - axis * axis.dot(up);
  // When up is parallel to axis nothing is left of it, and any perpendicular direction will do.
  if (up.length2() < 1e-8f) up = btPlaneSpace1Helper(axis);
  up.normalize();
  btVector3 z = axis.cross(up);
  // The constructor takes rows, so the three axes end up as columns and the matrix turns local X
  // into axis, Y into up and Z into z.
  btMatrix3x3 m(axis.x(), up.x(), z.x(), axis.y(), up.y(), z.y(), axis.z(), up.z(), z.z());
  return btTransform(m, pivot);
}

}  // namespace

// Turns the joint's settings into a Bullet constraint, or into a bare record for a spring. The
// early returns leave the record unbuilt; nothing is half made.
void World::BuildJoint(Joint* j) {
  JointData* d = j->data_;
  if (!j->isActiveAndEnabled()) return;
  Rigidbody* ba = j->GetComponent<Rigidbody>();
  if (!ba || !ba->data_ || !ba->data_->rec) return;
  btRigidBody* ra = ba->data_->rec->rigid();
  Rigidbody* bb = j->connectedBody.get();
  btRigidBody* rbB = nullptr;
  if (!j->connectedBody.empty()) {
    if (!bb || !bb->data_ || !bb->data_->rec) return;  // the connected body is gone or not built yet
    rbB = bb->data_->rec->rigid();
    // A joint needs two different bodies, or one body and the world.
    if (rbB == ra) return;
  }
  // A joint reads and moves both bodies' poses: neither may wait (see Rec::idle).
  Hold(ba->data_->rec);
  if (bb) Hold(bb->data_->rec);
  const Transform& ta = ba->gameObject()->transform();
  const Vec3 scale = ta.lossyScale();
  // Anchor and axis in body A's collision frame.
  const btTransform bodyA = ra->getWorldTransform();
  // Goes through world space because the rigid body's frame need not be the object's own.
  const btVector3 anchorWorld = ToBt(ta.TransformPoint(j->anchor));
  // The zero-length check comes before normalize, which would otherwise yield values that are not
  // numbers.
  const btVector3 axisWorld = ToBt(glm::normalize(ta.TransformDirection(glm::length(j->axis) > 0 ? j->axis : Vec3(1, 0, 0))));
  (void)scale;
  btVector3 connectedWorld;
  // The anchor that was worked out is written back in the space it is read in later: the connected
  // object's space, or world space when there is no connected body.
  if (j->autoConfigureConnectedAnchor) {
    connectedWorld = anchorWorld;
    if (bb)
      j->connectedAnchor = bb->gameObject()->transform().InverseTransformPoint(FromBt(anchorWorld));
    else
      j->connectedAnchor = FromBt(anchorWorld);
  } else {
    connectedWorld = bb ? ToBt(bb->gameObject()->transform().TransformPoint(j->connectedAnchor)) : ToBt(j->connectedAnchor);
  }
  const btTransform invA = bodyA.inverse();
  const btVector3 pivotA = invA * anchorWorld;
  // A direction takes the rotation only; the full inverse would add the body's position to it.
  const btVector3 axisA = invA.getBasis() * axisWorld;
  btVector3 upHint(0, 1, 0);
  // A character joint chooses its own Y axis, which decides the directions its two swing limits
  // apply to.
  if (auto* cj = dynamic_cast<CharacterJoint*>(j)) upHint = ToBt(ta.TransformDirection(cj->swingAxis));
  const btVector3 upA = invA.getBasis() * upHint;
  btTransform frameA = Frame(pivotA, axisA, upA);
  btTransform worldFrame = bodyA * frameA;
  // Keeps body A's present orientation but sits at the connected anchor. The bodies' relative
  // rotation at build time thus becomes the rest pose, while anchors that lie apart are pulled
  // together.
  worldFrame.setOrigin(connectedWorld);
  btTransform frameB = rbB ? rbB->getWorldTransform().inverse() * worldFrame : worldFrame;

  std::unique_ptr<btTypedConstraint> c;
  if (dynamic_cast<SpringJoint*>(j)) {
    // Springs act through forces (StepSprings); nothing is added to the solver.
    d->a = ra;
    // A null b means the far end is a fixed point in the world.
    d->b = rbB;
    d->toWorld = rbB == nullptr;
    d->dirty = false;
    return;
  } else if (auto* h = dynamic_cast<HingeJoint*>(j)) {
    // Bullet's hinge turns about the frame's Z axis: rotate the frames so that Z is `axis`.
    const btMatrix3x3 toZ(0, 0, 1, 1, 0, 0, 0, 1, 0);
    // The columns of toZ send hinge Z to the frame's X, hinge X to its Y and hinge Y to its Z.
    // Only the basis turns; the pivot stays.
    btTransform hingeA(frameA.getBasis() * toZ, frameA.getOrigin());
    btTransform hingeB(frameB.getBasis() * toZ, frameB.getOrigin());
    std::unique_ptr<btHingeConstraint> hc;
    if (rbB)
      hc = std::make_unique<btHingeConstraint>(*ra, *rbB, hingeA, hingeB);
    else
      hc = std::make_unique<btHingeConstraint>(*ra, hingeA);
    if (h->useLimits) hc->setLimit(h->minAngle * kDeg2Rad, h->maxAngle * kDeg2Rad);
    // Bullet limits the motor by impulse per step, so the force is multiplied by the step: 10 at a
    // step of 0.02 gives 0.2.
    if (h->useMotor) hc->enableAngularMotor(true, h->motorTargetVelocity * kDeg2Rad, h->motorForce * Time::fixedDeltaTime());
    c = std::move(hc);
  } else if (auto* cj = dynamic_cast<CharacterJoint*>(j)) {
    std::unique_ptr<btConeTwistConstraint> ct;
    if (rbB)
      ct = std::make_unique<btConeTwistConstraint>(*ra, *rbB, frameA, frameB);
    else
      ct = std::make_unique<btConeTwistConstraint>(*ra, frameA);
    // The cone-twist limit is symmetric, so the wider side counts: low -20 and high 70 allow 70
    // degrees both ways.
    float twist = std::max(std::fabs(cj->lowTwistLimit), std::fabs(cj->highTwistLimit));
    // Bullet's first span turns about the frame's Z and its second about Y, the axis that follows
    // swingAxis, which is why swing2Limit comes first. Each limit is held to at least one degree.
    ct->setLimit(std::max(cj->swing2Limit, 1.0f) * kDeg2Rad, std::max(cj->swing1Limit, 1.0f) * kDeg2Rad,
                 std::max(twist, 1.0f) * kDeg2Rad);
    c = std::move(ct);
  } else {
    std::unique_ptr<btGeneric6DofSpring2Constraint> fc;
    if (rbB)
      fc = std::make_unique<btGeneric6DofSpring2Constraint>(*ra, *rbB, frameA, frameB);
    else
      fc = std::make_unique<btGeneric6DofSpring2Constraint>(*ra, frameA);
    // Equal lower and upper limits lock an axis. With all six at zero this is a rigid connection,
    // used for joints that are none of the types above.
    fc->setLinearLowerLimit(btVector3(0, 0, 0));
    fc->setLinearUpperLimit(btVector3(0, 0, 0));
    fc->setAngularLowerLimit(btVector3(0, 0, 0));
    fc->setAngularUpperLimit(btVector3(0, 0, 0));
    if (!rbB) {
      // The single-body form holds the body at its pose: the world frame is where it is now.
    }
    c = std::move(fc);
  }
  // The threshold is an impulse per step: a force of 500 at a step of 0.02 becomes 10. An infinite
  // breakForce leaves Bullet's default in place.
  if (std::isfinite(j->breakForce)) c->setBreakingImpulseThreshold(j->breakForce * Time::fixedDeltaTime());
  // The second argument switches collisions between the linked bodies off, hence the negation.
  dyn_->addConstraint(c.get(), !j->enableCollision);
  // A sleeping body would not respond to its new constraint until something else woke it.
  ra->activate(true);
  if (rbB) rbB->activate(true);
  // Ownership moves into the record; the object's address does not change, so the pointer given to
  // the world stays valid.
  d->c = std::move(c);
  d->a = ra;
  d->b = rbB;
  d->toWorld = rbB == nullptr;
  d->dirty = false;
}

// Applies each spring's force to both ends for the coming step. The bodies integrate it
// themselves, so dt is not needed.
void World::StepSprings(float dt) {
  for (Joint* j : joints_) {
    auto* s = dynamic_cast<SpringJoint*>(j);
    if (!s || !j->data_ || !j->data_->a || j->broken_) continue;
    btRigidBody* ra = j->data_->a;
    btRigidBody* rbB = j->data_->b;
    Rigidbody* ba = j->GetComponent<Rigidbody>();
    if (!ba) continue;
    const Transform& ta = ba->gameObject()->transform();
    btVector3 pa = ToBt(ta.TransformPoint(j->anchor));
    btVector3 pb;
    Rigidbody* bb = j->connectedBody.get();
    if (rbB && bb)
      pb = ToBt(bb->gameObject()->transform().TransformPoint(j->connectedAnchor));
    else
      pb = ToBt(j->connectedAnchor);
    btVector3 d = pb - pa;
    float dist = d.length();
    // Ends that coincide have no direction; a zero one makes the force zero and the joint is
    // passed over below.
    btVector3 dir = dist > 1e-6f ? d / dist : btVector3(0, 0, 0);
    float stretch = 0;
    // Between minDistance and maxDistance the spring is slack. With limits 1 and 2, a distance of
    // 2.5 gives 0.5 and pulls, while 0.6 gives -0.4 and pushes.
    if (dist > s->maxDistance) stretch = dist - s->maxDistance;
    else if (dist < s->minDistance) stretch = dist - s->minDistance;
    // Bullet wants the point as an offset from the centre of mass, so the result includes the
    // speed due to spin.
    btVector3 va = ra->getVelocityInLocalPoint(pa - ra->getCenterOfMassPosition());
    btVector3 vb = rbB ? rbB->getVelocityInLocalPoint(pb - rbB->getCenterOfMassPosition()) : btVector3(0, 0, 0);
    // Positive when the ends move apart, since dir points from a to b; the damper then adds to the
    // pull. It acts in the slack range too.
    float closing = (vb - va).dot(dir);
    btVector3 f = dir * (s->spring * stretch + s->damper * closing);
    if (std::isfinite(j->breakForce) && f.length() > j->breakForce) {
      // DropJoint asks for a rebuild, and broken_ is what makes BuildJoints pass this joint over.
      // OnEnable clears it.
      j->broken_ = true;
      DropJoint(j);
      continue;
    }
    // Skipping a zero force also skips activate(), so bodies on a slack, still spring can fall
    // asleep.
    if (f.length2() == 0) continue;
    if (!ra->isStaticOrKinematicObject()) {
      ra->applyForce(f, pa - ra->getCenterOfMassPosition());
      ra->activate();
    }
    if (rbB && !rbB->isStaticOrKinematicObject()) {
      // The opposite force at the other end keeps the pair's total momentum unchanged.
      rbB->applyForce(-f, pb - rbB->getCenterOfMassPosition());
      rbB->activate();
    }
  }
  (void)dt;
}

// --- wheels ----------------------------------------------------------------------------------------

void World::StepWheels(float dt) {
  // The damper, brake and side grip below divide by dt.
  if (wheels_.empty() || dt <= 0) return;
  for (WheelCollider* w : wheels_) {
    // Reset first, so that a wheel leaving the loop early does not keep last step's contact.
    w->grounded_ = false;
    w->hit_ = {};
    Rigidbody* body = w->GetComponentInParent<Rigidbody>();
    if (!body || !body->data_ || !body->data_->rec) continue;
    btRigidBody* rb = body->data_->rec->rigid();
    const Transform& wt = w->gameObject()->transform();
    const Vec3 top = wt.position();
    const Vec3 up = body->gameObject()->transform().up();
    // The ray covers the fully extended suspension plus the tyre. With distance 0.3 and radius 0.4
    // it is 0.7 long, and a hit at 0.5 means a compression of 0.2.
    const float reach = w->suspensionDistance + w->radius;
    Filter f;
    f.mask = w->layerMask;
    f.triggers = false;
    f.ignoreBody = body;
    RaycastHit hit;
    // Last step's compression, read before it is overwritten, gives the damper its speed.
    const float prev = w->compression_;
    if (!RayClosest(top, top - up * reach, f, &hit)) {
      w->compression_ = 0;
      // In the air the wheel loses one percent of its speed per step. One rpm is 6 degrees per
      // second, hence the factor in the next line.
      w->rpm_ *= 0.99f;
      w->spin_ = std::fmod(w->spin_ + w->rpm_ * 6.0f * dt, 360.0f);
      continue;
    }
    w->grounded_ = true;
    float compression = std::clamp(reach - hit.distance, 0.0f, w->suspensionDistance);
    w->compression_ = compression;
    // Such a body takes no forces, but grounded_ and compression_ are already set, so GetWorldPose
    // still rests the wheel on the ground.
    if (rb->isStaticOrKinematicObject()) continue;
    const float cv = (compression - prev) / dt;
    // Held at zero or above: a fast rebound makes the damper term negative, and the ground can
    // push but not pull.
    float load = std::max(0.0f, w->suspensionSpring * compression + w->suspensionDamper * cv);
    const btVector3 rel = ToBt(hit.point) - rb->getCenterOfMassPosition();
    rb->applyForce(ToBt(up * load), rel);
    // Drive, brake and grip in the ground plane.
    Quat steer = AngleAxis(w->steerAngle, up);
    Vec3 fwd = steer * wt.forward();
    // Flattens the heading onto the ground. If almost nothing is left, the wheel points along the
    // normal and gets suspension force only.
    fwd -= hit.normal * glm::dot(fwd, hit.normal);
    if (glm::length(fwd) < 1e-5f) continue;
    fwd = glm::normalize(fwd);
    Vec3 side = glm::normalize(glm::cross(hit.normal, fwd));
    Vec3 v = FromBt(rb->getVelocityInLocalPoint(rel));
    float vf = glm::dot(v, fwd), vs = glm::dot(v, side);
    float share = body->mass / std::max<size_t>(1, wheels_.size());
    float fLong = w->motorTorque / std::max(w->radius, 1e-3f);
    float brake = w->brakeTorque / std::max(w->radius, 1e-3f);
    if (brake > 0) {
      // The force that would bring the forward speed to zero in one step. Capping the brake there
      // keeps it from driving the wheel backwards.
      float stop = std::fabs(vf) * share / dt;
      fLong -= std::copysign(std::min(brake, stop), vf);
    }
    float maxLong = load * w->forwardFriction;
    // Grip is proportional to the load, so a wheel with no load neither drives nor brakes. Forward
    // and sideways forces are capped separately.
    fLong = std::clamp(fLong, -maxLong, maxLong);
    float fSide = -vs * share / dt * w->sidewaysFriction;
    float maxSide = load * w->sidewaysFriction;
    fSide = std::clamp(fSide, -maxSide, maxSide);
    rb->applyForce(ToBt(fwd * fLong + side * fSide), rel);
    rb->activate();
    // On the ground the wheel rolls without slip: the speed comes from the body, not the torque.
    // At 2 units per second and radius 0.4 that is about 47.7 rpm.
    w->rpm_ = vf / (2.0f * 3.14159265f * std::max(w->radius, 1e-3f)) * 60.0f;
    w->spin_ = std::fmod(w->spin_ + w->rpm_ * 6.0f * dt, 360.0f);
    w->hit_.point = hit.point;
    w->hit_.normal = hit.normal;
    w->hit_.force = load;
    w->hit_.collider = hit.collider;
  }
}

// --- the mover ----------------------------------------------------------------------------------------

void World::PlaceMover(CharacterMover* m, const Vec3& objectPos) {
  Transform& t = m->gameObject()->transform();
  t.SetPosition(objectPos);
  if (Rec* r = m->rec_) {
    // The collision object follows at once instead of at the next step, and its bounds are updated
    // too, so queries made right after the move find it in its new place.
    r->obj->setWorldTransform(PoseOf(t) * r->offset);
    dyn_->updateSingleAabb(r->obj.get());
    // Taken after SetPosition, so both records name the transform version whose pose the collision
    // object already has.
    r->version = t.version();
    m->version_ = r->version;
  }
}

}  // namespace physics_detail

// --- Joint components ---------------------------------------------------------------------------------

Joint::Joint(const Joint& o)
    : Component(o),
      connectedBody(o.connectedBody),
      anchor(o.anchor),
      connectedAnchor(o.connectedAnchor),
      autoConfigureConnectedAnchor(o.autoConfigureConnectedAnchor),
      axis(o.axis),
      breakForce(o.breakForce),
      enableCollision(o.enableCollision) {}

// Covers a joint destroyed while still registered; after RemoveJoint data_ is null and there is
// nothing to do.
Joint::~Joint() {
  if (data_)
    if (World* w = World::Of(this)) w->RemoveJoint(this);
}

bool Joint::active() const {
  if (!data_ || broken_) return false;
  // A spring never gets a constraint, so its body pointer shows whether it is built.
  if (dynamic_cast<const SpringJoint*>(this)) return data_->a != nullptr;
  return data_->c != nullptr;
}

// Lists settings only; broken_ and data_ are run-time state and stay out.
void Joint::Reflect(Reflector& r) {
  r.Field("connectedBody", connectedBody);
  r.Field("anchor", anchor);
  r.Field("connectedAnchor", connectedAnchor);
  r.Field("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor);
  r.Field("axis", axis);
  r.Field("breakForce", breakForce);
  r.Field("enableCollision", enableCollision);
}

void Joint::OnEnable() {
  // Enabling a broken joint again mends it, as BuildJoints skips it while the flag is set.
  broken_ = false;
  if (World* w = World::Of(this)) w->AddJoint(this);
}
void Joint::OnDisable() {
  if (World* w = World::Of(this)) w->RemoveJoint(this);
}

// Reads the live constraint, so the result is 0 until the hinge is built and after it is dropped.
float HingeJoint::angle() const {
  if (data_ && data_->c)
    if (auto* h = dynamic_cast<btHingeConstraint*>(data_->c.get())) return h->getHingeAngle() * kRad2Deg;
  return 0;
}
void HingeJoint::Reflect(Reflector& r) {
  Joint::Reflect(r);
  r.Field("useLimits", useLimits);
  r.Field("minAngle", minAngle);
  r.Field("maxAngle", maxAngle);
  r.Field("useMotor", useMotor);
  r.Field("motorTargetVelocity", motorTargetVelocity);
  r.Field("motorForce", motorForce);
}
void CharacterJoint::Reflect(Reflector& r) {
  Joint::Reflect(r);
  r.Field("swing1Limit", swing1Limit);
  r.Field("swing2Limit", swing2Limit);
  r.Field("lowTwistLimit", lowTwistLimit);
  r.Field("highTwistLimit", highTwistLimit);
  r.Field("swingAxis", swingAxis);
}
void SpringJoint::Reflect(Reflector& r) {
  Joint::Reflect(r);
  r.Field("spring", spring);
  r.Field("damper", damper);
  r.Field("minDistance", minDistance);
  r.Field("maxDistance", maxDistance);
}

// --- WheelCollider --------------------------------------------------------------------------------------

void WheelCollider::Reflect(Reflector& r) {
  r.Field("radius", radius);
  r.Field("suspensionDistance", suspensionDistance);
  r.Field("suspensionSpring", suspensionSpring);
  r.Field("suspensionDamper", suspensionDamper);
  r.Field("targetPosition", targetPosition);
  r.Field("forwardFriction", forwardFriction);
  r.Field("sidewaysFriction", sidewaysFriction);
  r.Field("wheelMass", wheelMass);
}
void WheelCollider::OnEnable() {
  if (World* w = World::Of(this)) w->AddWheel(this);
}
void WheelCollider::OnDisable() {
  // Cleared even without a world, so a disabled wheel reports no contact and hangs at full
  // extension.
  grounded_ = false;
  if (World* w = World::Of(this)) w->RemoveWheel(this);
}
void WheelCollider::GetWorldPose(Vec3& pos, Quat& rot) const {
  const Transform& t = gameObject()->transform();
  Rigidbody* body = GetComponentInParent<Rigidbody>();
  Vec3 up = body ? body->gameObject()->transform().up() : t.up();
  // How far the hub hangs below the mount: with suspensionDistance 0.3 and compression 0.2 it is
  // 0.1.
  float drop = grounded_ ? suspensionDistance - compression_ : suspensionDistance;
  pos = t.position() - up * drop;
  // Read from right to left: roll about the wheel's own X axis, then the object's rotation, then
  // steering about the body's up.
  rot = AngleAxis(steerAngle, up) * t.rotation() * AngleAxis(spin_, Vec3(1, 0, 0));
}
bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  // The caller's hit is left untouched when there is no contact.
  if (!grounded_) return false;
  hit = hit_;
  return true;
}

// --- CharacterMover ----------------------------------------------------------------------------------------

void CharacterMover::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("radius", radius);
  r.Field("height", height);
  r.Field("stepOffset", stepOffset);
  r.Field("slopeLimit", slopeLimit);
  r.Field("skinWidth", skinWidth);
  r.Field("flyMode", flyMode);
  r.Field("gravity", gravity);
}

void CharacterMover::LocalBounds(Vec3& lo, Vec3& hi) const {
  // Half the height is at least the radius, matching the capsule in Move, which shrinks to a
  // sphere when height is below twice the radius.
  Vec3 e(radius, std::max(radius, height * 0.5f), radius);
  lo = center - e;
  hi = center + e;
}

// Moves the capsule by sweeps: push out of overlaps, rise, go across, then come down. The position
// is worked out in pos and written once at the end; the returned flags tell which sides were
// touched.
int CharacterMover::Move(const Vec3& delta) {
  World* w = World::Of(this);
  Transform& t = gameObject()->transform();
  if (!w || !isActiveAndEnabled()) {
    // With no world or while disabled there is nothing to collide with, so the whole delta is
    // applied.
    t.SetPosition(t.position() + delta);
    return flags_ = kNone;
  }
  World::Filter f;
  f.mask = collisionMask;
  f.triggers = false;
  // Without this the sweeps would start inside the mover's own collider.
  f.ignoreRec = rec_;
  // The mover's sweeps and overlap tests meet only solid colliders of its layers: those are the
  // objects brought up to date first (the others wait for the step, as for any query).
  if (Physics::autoSyncTransforms()) w->SyncFor(f);
  w->EnsureBuilt();
  const Vec3 start = t.position();
  const float r = std::max(radius, 1e-3f);
  const float skin = std::max(skinWidth, 1e-3f);
  // The sweep shape is a little thinner than the body so that touching surfaces do not block.
  btCapsuleShape shape(r, std::max(0.0f, height - 2 * r));
  // A surface is walkable when its normal's y is at least this: a 45 degree limit gives about
  // 0.707. The clamp at 89 keeps it above zero, so a vertical wall never counts as ground.
  const float minUpNormal = std::cos(std::clamp(slopeLimit, 0.0f, 89.0f) * kDeg2Rad);
  Vec3 pos = start + center;  // capsule centre
  int flags = kNone;
  // Push out of anything we start inside (another body moved into us).
  for (int i = 0; i < 3; ++i) {
    // Leaving one object can press the capsule into another, so this is tried up to three times
    // and stops once the push is negligible.
    Vec3 push = w->Depenetrate(shape, btTransform(btQuaternion::getIdentity(), ToBt(pos)), f);
    if (glm::length(push) < 1e-4f) break;
    pos += push;
  }
  // The world was brought up to date above and nothing moves during the move: its sweeps skip that.
  auto sweep = [&](const Vec3& from, const Vec3& move, RaycastHit& hit, float& frac) {
    if (glm::length(move) < 1e-6f) return false;
    btTransform a(btQuaternion::getIdentity(), ToBt(from)), b(btQuaternion::getIdentity(), ToBt(from + move));
    return w->Sweep(shape, a, b, f, &hit, &frac, false, nullptr, false);
  };
  // Moves along `move`, sliding along what it meets; returns the distance moved.
  auto slide = [&](Vec3 move, bool horizontalOnly) {
    // Each pass handles one surface, so a corner takes two. The cap ends the loop in tight spots,
    // and whatever movement is left is dropped.
    for (int iter = 0; iter < 4 && glm::length(move) > 1e-5f; ++iter) {
      RaycastHit hit;
      float frac = 1;
      if (!sweep(pos, move, hit, frac)) {
        pos += move;
        return;
      }
      float len = glm::length(move);
      // Stops a skin's width short of the contact so the next sweep does not start touching. A
      // move of 0.5 stopped at fraction 0.4 with skin 0.02 travels 0.18 and leaves 0.32.
      float travel = std::max(0.0f, frac * len - skin);
      pos += move / len * travel;
      Vec3 n = hit.normal;
      if (n.y >= minUpNormal) flags |= kBelow;
      else if (n.y < -0.5f) flags |= kAbove;
      else flags |= kSides;
      Vec3 rest = move / len * (len - travel);
      // A slope too steep to walk is treated as an upright wall, or sliding along it would carry
      // the mover up. A surface with a purely vertical normal offers no way along, so the move
      // ends.
      if (horizontalOnly && n.y < minUpNormal) {
        n.y = 0;
        if (glm::length(n) < 1e-5f) return;
        n = glm::normalize(n);
      }
      // Drops the part of the remainder that goes into the surface: (0.3, 0, 0.4) against normal
      // (-1, 0, 0) becomes (0, 0, 0.4).
      move = rest - n * glm::dot(rest, n);
    }
  };
  Vec3 horiz(delta.x, 0, delta.z);
  float up = std::max(0.0f, delta.y), down = std::max(0.0f, -delta.y);
  // 1. Up: the jump part of the move, plus the step height when walking on the ground.
  float stepUp = (grounded_ && glm::length(horiz) > 1e-6f) ? stepOffset : 0.0f;
  float rise = up + stepUp;
  float risen = 0;
  if (rise > 0) {
    RaycastHit hit;
    float frac = 1;
    if (sweep(pos, Vec3(0, rise, 0), hit, frac)) {
      risen = std::max(0.0f, frac * rise - skin);
      // Only a blocked jump counts as a head hit. With up 0.1 and a step of 0.3, a rise stopped at
      // 0.2 sets no flag.
      if (up > 0 && risen < up) flags |= kAbove;
    } else {
      risen = rise;
    }
    pos.y += risen;
  }
  // 2. Across, sliding along walls.
  slide(horiz, true);
  // 3. Down: undo the step, the falling part, and keep to the ground when walking down.
  float stepDown = std::max(0.0f, risen - up);
  // Reaches further down only if the mover stood on the ground and is not rising, so that walking
  // downhill keeps contact and a jump is not pulled back.
  float snap = grounded_ && up == 0 ? stepOffset : 0.0f;
  // With a step of 0.3 taken, a drop of 0.05, snap 0.3 and skin 0.02, the sweep reaches 0.67 down.
  float fall = stepDown + down + snap + skin;
  bool grounded = false;
  {
    RaycastHit hit;
    float frac = 1;
    if (sweep(pos, Vec3(0, -fall, 0), hit, frac)) {
      float travel = std::max(0.0f, frac * fall - skin);
      // The rounded bottom meets a step's edge at a steep angle: an edge no higher than the step
      // offset above where the feet were is ground too.
      const float startFeet = start.y + center.y - height * 0.5f;
      const bool stepEdge = hit.normal.y > 0.05f && hit.point.y <= startFeet + stepOffset + skin;
      if (hit.normal.y >= minUpNormal || stepEdge) {
        pos.y -= travel;
        grounded = true;
        // On a step's edge the normal depends on where the round bottom touches, not on a slope,
        // so straight up is stored instead.
        groundNormal_ = hit.normal.y >= minUpNormal ? hit.normal : Vec3(0, 1, 0);
        flags |= kBelow;
      } else {
        // Too steep to stand on: slide down it.
        pos.y -= travel;
        Vec3 rest(0, -(fall - travel), 0);
        // Turns the rest of the fall into movement along the slope. The slide that follows keeps
        // its vertical part, or the mover would not descend.
        Vec3 along = rest - hit.normal * glm::dot(rest, hit.normal);
        slide(along, false);
        flags |= kSides;
      }
    } else {
      // Nothing below within reach: fall freely (without the snap distance).
      pos.y -= stepDown + down;
    }
  }
  // The next Move reads this to decide on the step height and the snap.
  grounded_ = grounded;
  flags_ = flags;
  const float dt = Time::deltaTime();
  Vec3 end = pos - center;
  // Measured from the distance really covered, so walls, steps and push-outs all show in it.
  velocity_ = dt > 0 ? (end - start) / dt : Vec3(0.0f);
  w->PlaceMover(this, end);
  return flags;
}

int CharacterMover::MoveWithGravity(const Vec3& hv, float dt) {
  if (flyMode) {
    // Flying uses all three components of hv, and clearing the fall speed keeps an old one from
    // returning when flying ends.
    verticalVelocity = 0;
    return Move(hv * dt);
  }
  // The speed is updated before it is used, so gravity already acts in this move; hv.y is ignored.
  verticalVelocity += gravity * dt;
  int f = Move(Vec3(hv.x, 0, hv.z) * dt + Vec3(0, verticalVelocity * dt, 0));
  // Without this the fall speed would keep growing while standing, and walking off a ledge would
  // start at that speed. The next line likewise ends a jump at a ceiling.
  if ((f & kBelow) && verticalVelocity < 0) verticalVelocity = 0;
  if ((f & kAbove) && verticalVelocity > 0) verticalVelocity = 0;
  return f;
}

}  // namespace bw
