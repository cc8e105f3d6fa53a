/*
 * Keeps each transform's local pose and derives its world pose lazily. A setter stores the local
 * values and takes a fresh stamp through MarkDirty; a later world read calls UpdateWorld, which
 * compares stamps from the root down and composes only the levels that are out of date. World
 * setters convert into the parent's space first, so the local values stay the single source.
 * Reparenting also carries the counts of watched transforms from the old ancestors to the new
 * ones.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace bw {

namespace {
// Shared by all transforms and raised before use, so the first change takes stamp 1 and a stamp of
// 0 means never changed.
uint64_t g_stamps = 0;
}  // namespace

void Transform::MarkDirty() {
  stamp_ = ++g_stamps;
  // noted_ keeps a transform that changes ten times in a frame from being listed ten times. The
  // bitwise or tests both watch fields at once.
  if ((watchSlot_ | watchedBelow_) && !noted_) Noted();
}

void Transform::Noted() {
  noted_ = true;
  owner_->runtime()->NoteMoved(this);
}

void Transform::CountInAncestors(int64_t n) {
  for (Transform* p = parent_; p; p = p->parent_) p->watchedBelow_ = static_cast<uint32_t>(p->watchedBelow_ + n);
}

void Transform::Unlink() {
  if (!parent_) return;
  // The counts come off while parent_ is still set, because CountInAncestors starts its walk
  // there.
  if (const int64_t carried = WatchesHere()) CountInAncestors(-carried);
  auto& sib = parent_->children_;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  parent_ = nullptr;
}

void Transform::Link(Transform* parent) {
  parent_ = parent;
  if (!parent_) return;
  parent_->children_.push_back(this);
  if (const int64_t carried = WatchesHere()) CountInAncestors(carried);
}

void Transform::SetWatchSlot(uint32_t slot) {
  // Only starting or ending a watch alters the counts: slot 0 to 3 adds one to each ancestor, 3 to
  // 7 adds nothing, 7 to 0 takes one off.
  if ((slot != 0) != (watchSlot_ != 0)) CountInAncestors(slot != 0 ? 1 : -1);
  watchSlot_ = slot;
}

uint64_t Transform::ChangeCount() { return g_stamps; }

uint64_t Transform::Stamp() const {
  uint64_t s = stamp_;
  for (const Transform* p = parent_; p; p = p->parent_) s = std::max(s, p->stamp_);
  return s;
}

void Transform::ComposeWorld() const {
  // The local matrix is translation * rotation * scale, written out: rotation columns scaled.
  const glm::mat3 r = glm::mat3_cast(localRotation_);
  Mat4 local(Vec4(r[0] * localScale_.x, 0.0f), Vec4(r[1] * localScale_.y, 0.0f), Vec4(r[2] * localScale_.z, 0.0f),
             Vec4(localPosition_, 1.0f));
  if (parent_) {
    world_ = parent_->world_ * local;
    // Normalized at each level so that rounding errors do not build up down a long chain.
    worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
  }
}

void Transform::UpdateWorld() const {
  // One walk up to the root, then down again: each level's stamp is the largest on the way from
  // the root to it, and a level is composed again only when that stamp moved on.
  constexpr int kMaxDepth = 48;
  const Transform* chain[kMaxDepth];
  int n = 0;
  for (const Transform* t = this; t; t = t->parent_) {
    if (n == kMaxDepth) {
      // A very deep hierarchy: the ancestors above the window first, one level at a time.
      t->UpdateWorld();
      break;
    }
    chain[n++] = t;
  }
  // When the window was full, the parent above it has just been updated, and its worldStamp_ is
  // the largest stamp down to there. With 50 levels, 48 are in the window and the recursion
  // handles the upper 2.
  uint64_t s = n == kMaxDepth && chain[n - 1]->parent_ ? chain[n - 1]->parent_->worldStamp_ : 0;
  for (int i = n - 1; i >= 0; --i) {
    const Transform* t = chain[i];
    s = std::max(s, t->stamp_);
    // If the root has stamp 9 and a child 4, the child's running maximum is 9; a world pose
    // computed for 4 is composed again, one computed for 9 is kept.
    if (s == t->worldStamp_) continue;
    t->ComposeWorld();
    t->worldStamp_ = s;
  }
}

void Transform::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  MarkDirty();
}

Vec3 Transform::position() const {
  UpdateWorld();
  return Vec3(world_[3]);
}
Quat Transform::rotation() const {
  UpdateWorld();
  return worldRotation_;
}
Vec3 Transform::lossyScale() const {
  // A product per axis that ignores rotations, so below a rotated, unevenly scaled parent it only
  // approximates the scale in the world matrix.
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}
const Mat4& Transform::localToWorldMatrix() const {
  UpdateWorld();
  return world_;
}
Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

void Transform::SetPosition(const Vec3& p) {
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(p);
  } else {
    localPosition_ = p;
  }
  MarkDirty();
}
void Transform::SetRotation(const Quat& q) {
  if (parent_) {
    localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
  } else {
    localRotation_ = glm::normalize(q);
  }
  MarkDirty();
}
void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 Transform::forward() const { return rotation() * Vec3(0, 0, 1); }
Vec3 Transform::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 Transform::up() const { return rotation() * Vec3(0, 1, 0); }
void Transform::SetForward(const Vec3& f) { SetRotation(LookRotation(f)); }

void Transform::LookAt(const Vec3& target, const Vec3& worldUp) {
  Vec3 d = target - position();
  // A target at practically the same point gives no direction, so the rotation stays.
  if (glm::length(d) < 1e-6f) return;
  SetRotation(LookRotation(d, worldUp));
}

void Transform::Translate(const Vec3& delta, bool worldSpace) {
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vec3& e, bool worldSpace) {
  Quat r = QuatFromEuler(e);
  if (worldSpace) {
    // A turn about the world axes multiplies from the left; one about the transform's own axes,
    // below, from the right.
    SetRotation(r * rotation());
  } else {
    SetLocalRotation(localRotation_ * r);
  }
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
  Quat r = AngleAxis(degrees, axis);
  Vec3 p = position();
  // Moving leaves the rotation alone, so the next line still turns the old one.
  SetPosition(point + r * (p - point));
  SetRotation(r * rotation());
}

// The fourth component 1 makes a point take the translation; vectors below pass 0 and skip it.
Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(localToWorldMatrix() * Vec4(p, 1)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocalMatrix() * Vec4(p, 1)); }
Vec3 Transform::TransformDirection(const Vec3& d) const { return rotation() * d; }
Vec3 Transform::InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }
Vec3 Transform::TransformVector(const Vec3& v) const { return Vec3(localToWorldMatrix() * Vec4(v, 0)); }
Vec3 Transform::InverseTransformVector(const Vec3& v) const { return Vec3(worldToLocalMatrix() * Vec4(v, 0)); }

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform& other) const {
  // The walk begins at this transform, so it counts as its own child; SetParent relies on that to
  // refuse itself as parent.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  // Read before the links change, since afterwards these would be computed under the new parent.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  Unlink();
  Link(parent);
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = parent_->InverseTransformPoint(wp);
      localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * wr);
      Vec3 ps = parent_->lossyScale();
      // World scale 6 under a parent scale of 2 gives 3; an axis the parent flattens to 0 gets 0
      // instead of a division by zero.
      localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  // Needed even when the local pose is kept, because the new parent changes the world pose.
  MarkDirty();
  owner_->RecomputeActive(parent_ ? parent_->owner_->activeInHierarchy() : true);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    // Without a slash, substr takes the whole rest. The first child of that name is followed, with
    // no return to a later namesake.
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->owner_->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur == this ? nullptr : cur);
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  // Clamped after the removal: of 3 siblings 2 remain, so index 9 becomes 2, the end.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

void Transform::DetachChildren() {
  // SetParent removes each child from children_, which would upset a loop over the list itself.
  auto copy = children_;
  for (Transform* c : copy) c->SetParent(nullptr, true);
}

}  // namespace bw
