/*
 * Keeps six linked lists of callbacks, one for each phase and sign of the order, and runs them
 * when the engine ticks. AddReceiver files a callback under its order group and arms the matching
 * broadcaster action; the broadcaster then calls an entry point that hands the list's head to
 * ExecuteNodes. The functions share one DispatcherState, whose running count decides whether a
 * removal happens at once or leaves a blank for Sweep. A list that gains its first node or loses
 * its last must go through Arm, or the broadcaster's action no longer matches it.
 */
#include "game/core/ordered_update.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace {

struct DispatcherState {
  // Owning raw pointers: a node belongs either to one of these lists or to the pool, not to both.
  UpdateNode* heads[3][2] = {};  // [phase][0 = pre, 1 = post]
  std::array<UpdateNode*, OrderedUpdate::UPDATE_NODE_POOL_MAX_SIZE> pool{};
  // Slots below this index hold spare nodes, the rest are null; the pool is used as a stack.
  int32_t poolCount = 0;
  bw::Ref<OrderedUpdatePreCallback> pre;
  bw::Ref<OrderedUpdatePostCallback> post;
  int running = 0;     // lists being run right now
  bool dirty = false;  // removals were deferred while a list ran
};

// A function-local static is built on the first call, so registrations made during static
// initialisation already find it ready.
DispatcherState& S() {
  static DispatcherState s;
  return s;
}

int Side(int32_t order) { return order < 0 ? 0 : 1; }

UpdateNode* FetchUpdateNode(int32_t order, const UpdateCallback& cb, UpdateNode* next) {
  auto& s = S();
  if (s.poolCount > 0) {
    UpdateNode* node = s.pool[static_cast<size_t>(s.poolCount - 1)];
    // ResetForTests deletes whatever any slot holds, so a stale pointer here would make it free a
    // node that is back in a list.
    s.pool[static_cast<size_t>(s.poolCount - 1)] = nullptr;
    --s.poolCount;
    node->Populate(order, cb, next);
    return node;
  }
  return new UpdateNode(order, cb, next);
}

// Takes ownership of a node. The caller must have read or relinked node->next first, because it is
// cleared here. Clearing the receivers also lets go of the functions they keep alive.
void PoolUpdateNode(UpdateNode* node) {
  auto& s = S();
  node->receivers.clear();
  node->next = nullptr;
  if (s.poolCount >= OrderedUpdate::UPDATE_NODE_POOL_MAX_SIZE) {
    delete node;
    return;
  }
  s.pool[static_cast<size_t>(s.poolCount++)] = node;
}

// Returns a plain function pointer from a table whose rows follow the numeric values of
// UpdatePhase; reordering the enum means reordering the rows.
void (*EntryPoint(UpdatePhase phase, int side))() {
  static void (*const kEntries[3][2])() = {
      {&OrderedUpdate::OnPreUpdateCall, &OrderedUpdate::OnPostUpdateCall},
      {&OrderedUpdate::OnPreFixedUpdateCall, &OrderedUpdate::OnPostFixedUpdateCall},
      {&OrderedUpdate::OnPreLateUpdateCall, &OrderedUpdate::OnPostLateUpdateCall}};
  return kEntries[static_cast<int>(phase)][side];
}

// Returns a reference, so Arm can assign through it and Armed can test it. A template because the
// two broadcasters are separate types with the same three fields.
template <class B>
std::function<void()>& Action(B* b, UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::Update: return b->OnUpdate;
    case UpdatePhase::FixedUpdate: return b->OnFixedUpdate;
    default: return b->OnLateUpdate;
  }
}

// Sets or clears the broadcaster's action of a phase to match its list.
void Arm(UpdatePhase phase, int side) {
  auto& s = S();
  bool on = s.heads[static_cast<int>(phase)][side] != nullptr;
  // Stays empty when the list has no nodes; the broadcaster tests its action before calling, so an
  // empty one switches the phase off.
  std::function<void()> fn;
  if (on) fn = EntryPoint(phase, side);
  if (side == 0) {
    if (auto* b = s.pre.get()) Action(b, phase) = std::move(fn);
  } else {
    if (auto* b = s.post.get()) Action(b, phase) = std::move(fn);
  }
}

// The persistent object "OrderedUpdate" with the two broadcasters, made on first use
// (and again when the runtime that held it is gone).
void EnsureBroadcasters() {
  auto& s = S();
  // Losing either broadcaster leads to a new object with both. Without a current runtime nothing
  // is made, yet the registration is still stored.
  if (s.pre && s.post) return;
  bw::Runtime* rt = bw::Runtime::Current();
  if (!rt) return;
  bw::GameObject* go = rt->CreateObject("OrderedUpdate");
  s.pre = go->AddComponent<OrderedUpdatePreCallback>();
  s.post = go->AddComponent<OrderedUpdatePostCallback>();
  rt->DontDestroyOnLoad(go);
  // Lists may already hold nodes from before the broadcasters existed, so each is armed here to
  // match its present content.
  for (auto phase : {UpdatePhase::Update, UpdatePhase::FixedUpdate, UpdatePhase::LateUpdate})
    for (int side = 0; side < 2; ++side) Arm(phase, side);
}

// Returns the head to store, which is a new node when `order` is below the present head's. `head`
// must not be null. Duplicates are not checked: a callback added twice is called twice per pass
// and needs two removals.
UpdateNode* AddReceiverInternal(const UpdateCallback& cb, int32_t order, UpdateNode* head) {
  if (head->order == order) {
    head->receivers.push_back(cb);
    return head;
  }
  if (head->order > order) return FetchUpdateNode(order, cb, head);
  // Stops at the last node whose order is not above `order`. With groups 0, 10 and 20, adding 15
  // stops at 10 and links a new node before 20; adding 10 stops there too and joins that group.
  UpdateNode* node = head;
  while (node->next && order >= node->next->order) node = node->next;
  if (node->order == order) {
    node->receivers.push_back(cb);
  } else {
    node->next = FetchUpdateNode(order, cb, node->next);
  }
  return head;
}

// Index of the first live registration equal to `cb`, or -1.
int FindFirst(const UpdateNode* node, const UpdateCallback& cb) {
  for (size_t i = 0; i < node->receivers.size(); ++i) {
    const auto& r = node->receivers[i];
    if (r && r == cb) return static_cast<int>(i);
  }
  return -1;
}

// Removes one registration from a node: at once when no list is running; while one
// runs, the entry is blanked (so indices stay put) and swept away afterwards.
bool RemoveFromNode(UpdateNode* node, const UpdateCallback& cb) {
  int i = FindFirst(node, cb);
  if (i < 0) return false;
  auto& s = S();
  if (s.running > 0) {
    node->receivers[static_cast<size_t>(i)] = UpdateCallback();
    s.dirty = true;
  } else {
    node->receivers.erase(node->receivers.begin() + i);
  }
  return true;
}

// Returns the head to store, null once the last group is gone. While a list runs, nodes stay
// linked even if nothing live is left in them, since ExecuteNodes may be standing on one.
UpdateNode* RemoveReceiverInternal(const UpdateCallback& cb, int32_t order, UpdateNode* head) {
  if (!head || order < head->order) return head;
  bool deferred = S().running > 0;
  if (head->order == order) {
    if (RemoveFromNode(head, cb) && !deferred && head->receivers.empty()) {
      // Saved before pooling, which clears the node's own link.
      UpdateNode* next = head->next;
      PoolUpdateNode(head);
      return next;
    }
    return head;
  }
  UpdateNode* prev = head;
  for (UpdateNode* node = head->next; node; prev = node, node = node->next) {
    // The list is sorted, so the first order that is not smaller settles the search: it is the
    // wanted group or proves there is none.
    if (node->order < order) continue;
    if (node->order == order && RemoveFromNode(node, cb) && !deferred && node->receivers.empty()) {
      prev->next = node->next;
      PoolUpdateNode(node);
    }
    break;
  }
  return head;
}

// After a run with deferred removals: drop blank entries and empty groups.
void Sweep() {
  auto& s = S();
  s.dirty = false;
  for (int p = 0; p < 3; ++p)
    for (int side = 0; side < 2; ++side) {
      // Points at the link leading to the current node, so the head and inner nodes are unlinked
      // the same way, without a previous pointer.
      UpdateNode** link = &s.heads[p][side];
      while (UpdateNode* node = *link) {
        std::erase_if(node->receivers, [](const UpdateCallback& c) { return !c; });
        if (node->receivers.empty()) {
          *link = node->next;
          PoolUpdateNode(node);
        } else {
          link = &node->next;
        }
      }
      if (!s.heads[p][side]) Arm(static_cast<UpdatePhase>(p), side);
    }
}

// Walks the groups in list order and each group from its newest entry to its oldest.
void ExecuteNodes(UpdateNode* head) {
  auto& s = S();
  ++s.running;
  for (UpdateNode* node = head; node; node = node->next) {
    // Fixed before the group starts: entries appended by its callbacks land at or beyond this
    // index and are not reached in this pass.
    const int count = static_cast<int>(node->receivers.size());
    for (int i = count - 1; i >= 0; --i) {
      auto& entry = node->receivers[static_cast<size_t>(i)];
      // Erasing is fine going backwards: with three entries, dropping index 1 moves only index 2,
      // which was already visited, and index 0 stays put.
      if (!entry) {
        // Blank (removed during this run) or its receiver is gone.
        node->receivers.erase(node->receivers.begin() + i);
        // Asks for a sweep even though the entry is already gone, since the group may now be empty
        // and must be unlinked.
        s.dirty = true;
        continue;
      }
      // `entry` must not be used after this call, as a callback that registers another may
      // reallocate the vector.
      entry.RunDetached();  // the list may grow while it runs
    }
  }
  // A count rather than a flag, so with nested runs only the outermost sweeps, when no loop holds
  // a node any more.
  if (--s.running == 0 && s.dirty) Sweep();
}

UpdateNode* Head(UpdatePhase phase, int side) { return S().heads[static_cast<int>(phase)][side]; }

}  // namespace

void OrderedUpdateEvent::Subscribe(const UpdateCallback& cb) const { OrderedUpdate::AddReceiver(phase, cb, order); }
void OrderedUpdateEvent::Unsubscribe(const UpdateCallback& cb) const {
  OrderedUpdate::RemoveReceiver(phase, cb, order);
}

void OrderedUpdate::AddReceiver(UpdatePhase phase, const UpdateCallback& cb, int32_t order) {
  if (!cb) return;
  // Comes before the insertion, so for a list that is still empty the Arm call below is what sets
  // the action.
  EnsureBroadcasters();
  auto& s = S();
  int side = Side(order);
  // A reference, because an insertion in front or a removal of the first group replaces the stored
  // head.
  UpdateNode*& head = s.heads[static_cast<int>(phase)][side];
  if (!head) {
    head = FetchUpdateNode(order, cb, nullptr);
    Arm(phase, side);
  } else {
    head = AddReceiverInternal(cb, order, head);
  }
}

// `order` must be the one used to register, as only that group is searched; an unknown callback
// changes nothing. During a run the head stays in place, so disarming is left to Sweep.
void OrderedUpdate::RemoveReceiver(UpdatePhase phase, const UpdateCallback& cb, int32_t order) {
  auto& s = S();
  int side = Side(order);
  UpdateNode*& head = s.heads[static_cast<int>(phase)][side];
  head = RemoveReceiverInternal(cb, order, head);
  if (!head) Arm(phase, side);
}

void OrderedUpdate::AddUpdateReceiver(const UpdateCallback& cb, int32_t order) {
  AddReceiver(UpdatePhase::Update, cb, order);
}
void OrderedUpdate::RemoveUpdateReceiver(const UpdateCallback& cb, int32_t order) {
  RemoveReceiver(UpdatePhase::Update, cb, order);
}
void OrderedUpdate::AddFixedUpdateReceiver(const UpdateCallback& cb, int32_t order) {
  AddReceiver(UpdatePhase::FixedUpdate, cb, order);
}
void OrderedUpdate::RemoveFixedUpdateReceiver(const UpdateCallback& cb, int32_t order) {
  RemoveReceiver(UpdatePhase::FixedUpdate, cb, order);
}
void OrderedUpdate::AddLateUpdateReceiver(const UpdateCallback& cb, int32_t order) {
  AddReceiver(UpdatePhase::LateUpdate, cb, order);
}
void OrderedUpdate::RemoveLateUpdateReceiver(const UpdateCallback& cb, int32_t order) {
  RemoveReceiver(UpdatePhase::LateUpdate, cb, order);
}

void OrderedUpdate::OnPreUpdateCall() { ExecuteNodes(Head(UpdatePhase::Update, 0)); }
void OrderedUpdate::OnPostUpdateCall() { ExecuteNodes(Head(UpdatePhase::Update, 1)); }
void OrderedUpdate::OnPreFixedUpdateCall() { ExecuteNodes(Head(UpdatePhase::FixedUpdate, 0)); }
void OrderedUpdate::OnPostFixedUpdateCall() { ExecuteNodes(Head(UpdatePhase::FixedUpdate, 1)); }
void OrderedUpdate::OnPreLateUpdateCall() { ExecuteNodes(Head(UpdatePhase::LateUpdate, 0)); }
void OrderedUpdate::OnPostLateUpdateCall() { ExecuteNodes(Head(UpdatePhase::LateUpdate, 1)); }

int32_t OrderedUpdate::updateNodesPoolCount() { return S().poolCount; }

int OrderedUpdate::ReceiverCount(UpdatePhase phase, int32_t order) {
  for (UpdateNode* n = Head(phase, Side(order)); n; n = n->next)
    if (n->order == order) {
      int live = 0;
      // Blanked entries and destroyed receivers convert to false and add 0, so a group awaiting
      // its sweep can report 0.
      for (auto& r : n->receivers) live += static_cast<bool>(r);
      return live;
    }
  return 0;
}

// Counts nodes, including groups whose entries were all blanked during a run and not yet swept.
int OrderedUpdate::GroupCount(UpdatePhase phase, bool pre) {
  int n = 0;
  for (UpdateNode* node = Head(phase, pre ? 0 : 1); node; node = node->next) ++n;
  return n;
}

bool OrderedUpdate::Armed(UpdatePhase phase, bool pre) {
  auto& s = S();
  if (pre) return s.pre && static_cast<bool>(Action(s.pre.get(), phase));
  return s.post && static_cast<bool>(Action(s.post.get(), phase));
}

OrderedUpdatePreCallback* OrderedUpdate::preCallbackBroadcaster() { return S().pre.get(); }
OrderedUpdatePostCallback* OrderedUpdate::postCallbackBroadcaster() { return S().post.get(); }

// Must not be called from a running callback, because ExecuteNodes would go on from a deleted
// node. The broadcasters survive; with the heads null, the final Arm calls empty their actions.
void OrderedUpdate::ResetForTests() {
  auto& s = S();
  for (auto& phase : s.heads)
    for (auto& head : phase) {
      while (head) {
        UpdateNode* next = head->next;
        delete head;
        head = next;
      }
    }
  for (auto*& n : s.pool) {
    delete n;
    n = nullptr;
  }
  s.poolCount = 0;
  s.running = 0;
  s.dirty = false;
  for (auto phase : {UpdatePhase::Update, UpdatePhase::FixedUpdate, UpdatePhase::LateUpdate})
    for (int side = 0; side < 2; ++side) Arm(phase, side);
}
