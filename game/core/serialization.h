// Wrappers that give a list and a map the shape of a JSON object:
//   Serialization<T>            {"target":[...]}
//   Serialization<TKey, TValue> {"keys":[...],"values":[...]} (the map itself is not written)
#pragma once
#include <algorithm>
#include <utility>
#include <vector>

template <class... Ts>
class Serialization;

template <class T>
class Serialization<T> {
 public:
  Serialization() = default;
  explicit Serialization(std::vector<T> list) : target(std::move(list)) {}
  std::vector<T>& ToList() { return target; }

  std::vector<T> target;

  template <class V>
  void Visit(V& v) {
    v("target", target);
  }
};

// A map that keeps its entries in insertion order (the order the save file lists them).
template <class TKey, class TValue>
class OrderedMap {
 public:
  using Entry = std::pair<TKey, TValue>;
  TValue* Find(const TKey& k) {
    for (auto& e : entries_)
      if (e.first == k) return &e.second;
    return nullptr;
  }
  const TValue* Find(const TKey& k) const { return const_cast<OrderedMap*>(this)->Find(k); }
  bool Contains(const TKey& k) const { return Find(k) != nullptr; }
  // Adds or replaces; a replaced entry keeps its place.
  void Set(const TKey& k, TValue v) {
    if (auto* p = Find(k)) {
      *p = std::move(v);
    } else {
      entries_.emplace_back(k, std::move(v));
    }
  }
  // Adds only when absent; false when the key was already there.
  bool Add(const TKey& k, TValue v) {
    if (Contains(k)) return false;
    entries_.emplace_back(k, std::move(v));
    return true;
  }
  bool Remove(const TKey& k) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == k; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

template <class TKey, class TValue>
class Serialization<TKey, TValue> {
 public:
  Serialization() = default;
  explicit Serialization(OrderedMap<TKey, TValue> map) : target(std::move(map)) {}
  OrderedMap<TKey, TValue>& ToDictionary() { return target; }

  // keys/values from the map, both in its order.
  void OnBeforeSerialize() {
    keys.clear();
    values.clear();
    keys.reserve(target.size());
    values.reserve(target.size());
    for (auto& [k, v] : target) {
      keys.push_back(k);
      values.push_back(v);
    }
  }
  // The map from the lists: the pairs that have both a key and a value, in list order.
  // A key that repeats keeps its first value; returns how many repeats were dropped.
  int OnAfterDeserialize() {
    OrderedMap<TKey, TValue> map;
    size_t n = std::min(keys.size(), values.size());
    int repeats = 0;
    for (size_t i = 0; i < n; ++i)
      if (!map.Add(keys[i], std::move(values[i]))) ++repeats;
    target = std::move(map);
    return repeats;
  }

  std::vector<TKey> keys;
  std::vector<TValue> values;
  OrderedMap<TKey, TValue> target;  // not written

  template <class V>
  void Visit(V& v) {
    v("keys", keys);
    v("values", values);
  }
};
