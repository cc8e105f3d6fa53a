/*
 * Applies changes to a scene object and its components, and passes on to the runtime those a
 * running world must react to. Activity flows down the hierarchy: SetActive updates the flags of
 * the subtree, then reports the objects whose state flipped. Messages go by name to the components
 * of one object, of its ancestors or of its whole subtree. Handlers may destroy objects, so the
 * loops over several objects hold Refs and test each before use. Tag, component and enable changes
 * on a template are stored without telling the runtime.
 */
#include "engine/core/game_object.h"

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace bw {

GameObject::GameObject(Runtime* rt, std::string name, bool isTemplate)
    : runtime_(rt), name_(std::move(name)), isTemplate_(isTemplate) {}

GameObject::~GameObject() = default;

void GameObject::SetTag(std::string_view tag) {
  if (!Tags::Exists(tag)) {
    Log::Error("tag \"" + std::string(tag) + "\" is not in the tag table (object \"" + name_ + "\")");
    return;
  }
  if (tag_ == tag) return;
  // The old tag is saved because Retagged needs it after tag_ already holds the new one.
  std::string old = std::move(tag_);
  tag_ = std::string(tag);
  if (runtime_ && !isTemplate_) runtime_->Retagged(this, old);
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer >= LayerMask::kCount) {
    Log::Error("layer " + std::to_string(layer) + " is out of range (object \"" + name_ + "\")");
    return;
  }
  // Counts real changes only, so setting the same layer again leaves LayerChangeCount() still.
  if (layer_ != layer) ++layerChanges_;
  layer_ = layer;
}

void GameObject::SetLayerRecursively(int layer) {
  SetLayer(layer);
  for (Transform* c : transform_.children()) c->gameObject()->SetLayerRecursively(layer);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_.parent();
  // A root counts as having an active parent. Under an inactive parent, SetActive(true) changes
  // activeSelf_ alone: the combined flag stays false and no callback runs.
  RecomputeActive(p ? p->gameObject()->activeInHierarchy() : true);
}

void GameObject::CollectActiveChanges(bool parentActive, std::vector<std::pair<Ref<GameObject>, bool>>& out) {
  bool now = parentActive && activeSelf_ && !isTemplate_;
  if (now == activeInHierarchy_) return;  // children follow this object, so they are unchanged too
  activeInHierarchy_ = now;
  out.emplace_back(Ref<GameObject>(this), now);
  for (Transform* c : transform_.children()) c->gameObject()->CollectActiveChanges(now, out);
}

void GameObject::RecomputeActive(bool parentActive) {
  // Flags of the whole subtree change first, so that Awake/OnEnable/OnDisable see a
  // consistent hierarchy; then the callbacks run top-down.
  std::vector<std::pair<Ref<GameObject>, bool>> changed;
  CollectActiveChanges(parentActive, changed);
  if (!runtime_) return;
  // A callback may switch a later object again, and that nested call reports the change itself. If
  // a parent's callback deactivates its child, the child's pending entry says true while its flag
  // is now false, so the entry is skipped.
  for (auto& [g, state] : changed)
    if (g && g->activeInHierarchy_ == state) runtime_->OnActiveChanged(g.get(), state);
}

void GameObject::Attach(Component* c, uint8_t phases) {
  // Owner and phases are set before ComponentAttached, so the runtime sees a complete component.
  // The list owns it from here on.
  c->owner_ = this;
  c->phases_ = phases;
  components_.emplace_back(c);
  ++componentListsChanged_;
  if (runtime_ && !isTemplate_) runtime_->ComponentAttached(c);
}

// Unlike Attach, this does not tell the runtime, and it writes enabled_ directly, so SetEnabled's
// activation calls do not run either.
Component* AttachClone(GameObject& target, Component* clone, uint8_t phases, bool enabled) {
  clone->owner_ = &target;
  clone->phases_ = phases;
  clone->enabled_ = enabled;
  target.components_.emplace_back(clone);
  ++GameObject::componentListsChanged_;
  return clone;
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
  for (auto& c : components_)
    if (typeName == c->TypeName() && !c->destroyPending()) return c.get();
  return nullptr;
}

bool GameObject::SendMessage(std::string_view op, const MessageArg& arg) {
  if (!activeInHierarchy_) return false;
  // The size is read again on each pass, so a component added by a handler also gets this message.
  // Handling does not stop the loop: the later components are still asked.
  bool handled = false;
  // Index loop: a receiver may add components while handling.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyPending()) continue;
    Ref<GameObject> self(this);
    if (c->OnMessage(op, arg)) handled = true;
    // The handler may have destroyed this object, and components_ with it, so the loop must end
    // before touching the list again.
    if (!self) break;
  }
  return handled;
}

bool GameObject::SendMessageUpwards(std::string_view op, const MessageArg& arg) {
  bool handled = false;
  std::vector<Ref<GameObject>> chain;
  // The chain, from this object up to the root, is fixed before the first delivery, so a handler
  // that reparents something does not change who is asked.
  for (Transform* t = &transform_; t; t = t->parent()) chain.emplace_back(t->gameObject());
  for (auto& g : chain)
    if (g) handled |= g->SendMessage(op, arg);
  return handled;
}

bool GameObject::BroadcastMessage(std::string_view op, const MessageArg& arg) {
  std::vector<Ref<GameObject>> all;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    all.emplace_back(g);
    const auto& ch = g->transform_.children();
    // Children are pushed last to first so that the first is popped first. With children A and B,
    // and C under A, the order is this object, A, C, B.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  bool handled = false;
  for (auto& g : all)
    if (g) handled |= g->SendMessage(op, arg);
  return handled;
}

bool GameObject::Send(SendScope scope, std::string_view op, const MessageArg& arg) {
  switch (scope) {
    case SendScope::Self: return SendMessage(op, arg);
    case SendScope::Upwards: return SendMessageUpwards(op, arg);
    case SendScope::Broadcast: return BroadcastMessage(op, arg);
  }
  return false;
}

// --- Component ---------------------------------------------------------------

Component::~Component() = default;

// These three read owner_ unchecked, so the component must already be attached.
Transform* Component::transform() const { return &owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
bool Component::CompareTag(std::string_view tag) const { return owner_->CompareTag(tag); }
bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy() && !destroyPending();
}

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (!owner_ || owner_->isTemplate() || !owner_->runtime()) return;
  // On an inactive object only the flag is stored; the runtime is not told until the object's own
  // activity changes.
  if (!owner_->activeInHierarchy()) return;
  if (e) {
    owner_->runtime()->ComponentActivated(this);
  } else {
    owner_->runtime()->ComponentDeactivated(this);
  }
}

CoroutineHandle Component::StartCoroutine(Coroutine c) {
  if (!owner_ || !owner_->runtime()) return {};
  return owner_->runtime()->StartCoroutine(this, std::move(c));
}
void Component::StopCoroutine(CoroutineHandle h) {
  if (owner_ && owner_->runtime()) owner_->runtime()->StopCoroutine(h);
}
void Component::StopAllCoroutines() {
  if (owner_ && owner_->runtime()) owner_->runtime()->StopCoroutinesOf(this);
}

}  // namespace bw
