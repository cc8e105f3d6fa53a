// Position, rotation and scale of a GameObject in a parent/child hierarchy.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace bw {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return owner_; }

  // Local pose (relative to the parent).
  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
  void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(QuatFromEuler(e)); }

  // World pose.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  void SetEulerAngles(const Vec3& e) { SetRotation(QuatFromEuler(e)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& q);
  const Mat4& localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const;

  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  void SetForward(const Vec3& f);

  void LookAt(const Vec3& worldTarget, const Vec3& worldUp = Vec3(0, 1, 0));
  void LookAt(const Transform& target, const Vec3& worldUp = Vec3(0, 1, 0)) { LookAt(target.position(), worldUp); }
  void Translate(const Vec3& delta, bool worldSpace = false);
  void Rotate(const Vec3& eulerDegrees, bool worldSpace = false);
  void RotateAround(const Vec3& point, const Vec3& axis, float degrees);

  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const;
  Vec3 InverseTransformDirection(const Vec3& d) const;
  Vec3 TransformVector(const Vec3& v) const;
  Vec3 InverseTransformVector(const Vec3& v) const;

  // Hierarchy.
  Transform* parent() const { return parent_; }
  Transform* root();
  // Re-parent. With worldPositionStays the world pose is kept, otherwise the
  // local pose is kept. A null parent detaches to the scene root.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t i) const { return children_[i]; }
  const std::vector<Transform*>& children() const { return children_; }
  // Child by name, or by a path "a/b/c" of names below this transform.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& other) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  void DetachChildren();
  // Changes whenever the world pose of this transform may have changed (its own local pose,
  // an ancestor's, or its parent).
  uint32_t version() const { return static_cast<uint32_t>(Stamp()); }
  // Changes whenever any transform's local pose or parent changes (so an unchanged count means
  // that no world pose anywhere has changed).
  static uint64_t ChangeCount();

  // A watch, for the system that keeps copies of world poses (the physics world, of its collision
  // objects): while a transform has a watch slot (the watcher's number for it, not 0), a change of
  // its local pose or parent, or of an ancestor's, puts the transform that changed on its
  // runtime's list of moved transforms (Runtime::TakeMovedTransforms), once until the list is
  // taken. Below a transform on the list, the watcher finds the watched ones where
  // `watchedBelow()` says there are some.
  uint32_t watchSlot() const { return watchSlot_; }
  void SetWatchSlot(uint32_t slot);  // 0 ends the watch
  bool watchedBelow() const { return watchedBelow_ > 0; }

 private:
  friend class GameObject;
  friend class Runtime;
  // Every change of a local pose or a parent takes a fresh, ever larger stamp from one
  // counter; a transform's stamp is the largest on its way up to the root. So a change shows in
  // every descendant without visiting them, and the world pose is recomputed when it is read
  // and the stamp differs from the one it was computed for.
  void MarkDirty();
  void Noted();  // onto the runtime's list of moved transforms
  // Adds `n` to the count of watches below, for each ancestor.
  void CountInAncestors(int64_t n);
  // Out of the parent's children, and in with another's (or none), with the watches of the subtree.
  void Unlink();
  void Link(Transform* parent);
  int64_t WatchesHere() const { return int64_t{watchSlot_ != 0} + watchedBelow_; }
  uint64_t Stamp() const;
  void UpdateWorld() const;

  void ComposeWorld() const;  // world_ from the parent's (already current) and the local values

  // What a walk up the hierarchy reads of each level comes first: the parent and the stamp in
  // 16 bytes that start the transform, at a 16-byte boundary of its object, so within one cache
  // line. A character's deep bones are read through their whole chain of ancestors, and in a
  // crowd each level is a cache miss.
  Transform* parent_ = nullptr;
  uint64_t stamp_ = 0;
  // What a change of the pose reads besides: whether this transform or any below it is watched.
  uint32_t watchSlot_ = 0;
  uint32_t watchedBelow_ : 31 = 0;  // watched transforms below this one
  uint32_t noted_ : 1 = 0;          // on the runtime's list of moved transforms
  mutable uint64_t worldStamp_ = ~uint64_t{0};  // the stamp world_ was computed for
  GameObject* owner_;
  Vec3 localScale_{1.0f};
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1, 0, 0, 0};
  mutable Mat4 world_{1.0f};
  mutable Quat worldRotation_{1, 0, 0, 0};
  std::vector<Transform*> children_;
};

}  // namespace bw
