// Scene objects: name, tag, layer, active flags, a transform and components.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace bw {

class Runtime;

class GameObject : public Object {
 public:
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  // The tag must be in the tag table; an unknown tag is logged and ignored.
  void SetTag(std::string_view tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);
  // Counts the changes of any object's layer: while it stands still, no layer changed.
  static uint64_t LayerChangeCount() { return layerChanges_; }
  void SetLayerRecursively(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Runtime* runtime() const { return runtime_; }
  // Lives outside the running world (a template): no lifecycle calls.
  bool isTemplate() const { return isTemplate_; }
  // Survives scene changes.
  bool persistent() const { return persistent_; }

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto* c = new T(std::forward<Args>(args)...);
    Attach(c, ComponentPhases<T>());
    return c;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponentByTypeName(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Counts every component added to or removed from any object's list (not enabling or disabling):
  // a value seen again means that no list changed in between.
  static uint64_t componentListsChanged() { return componentListsChanged_; }

  // Operations invoked by name; returns whether any component handled it.
  bool SendMessage(std::string_view op, const MessageArg& arg = {});
  bool SendMessageUpwards(std::string_view op, const MessageArg& arg = {});
  bool BroadcastMessage(std::string_view op, const MessageArg& arg = {});
  bool Send(SendScope scope, std::string_view op, const MessageArg& arg = {});

 private:
  friend class Runtime;
  friend class Transform;
  friend Component* AttachClone(GameObject&, Component*, uint8_t, bool);
  GameObject(Runtime* rt, std::string name, bool isTemplate);
  void Attach(Component* c, uint8_t phases);
  void RecomputeActive(bool parentActive);
  void CollectActiveChanges(bool parentActive, std::vector<std::pair<Ref<GameObject>, bool>>& out);

  static inline uint64_t componentListsChanged_ = 0;
  static inline uint64_t layerChanges_ = 0;
  // First, right after the object's identity (32 bytes): so the transform starts at a 16-byte
  // boundary of the allocation.
  Transform transform_{this};
  Runtime* runtime_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool isTemplate_ = false;
  bool persistent_ = false;
  std::vector<std::unique_ptr<Component>> components_;
};

// --- templates -------------------------------------------------------------

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (Transform* child : transform_.children()) {
    if (auto* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    if (!includeInactive && !g->activeInHierarchy_ && !g->isTemplate_) continue;
    for (auto* t : g->GetComponents<T>()) out.push_back(t);
    const auto& ch = g->transform_.children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return owner_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent() const { return owner_->GetComponentInParent<T>(); }

}  // namespace bw
