// A list whose entries are shared objects: copying the list gives a new list holding
// the same entries. A change made to an entry through one list is seen through every
// list that holds it; adding or removing an entry changes one list only.
//
//   SharedList<LikeData> saved = live;   // two lists, the same entries
//   live[0].like = 40;                   // saved[0].like is 40 too
//   live.push_back({7, 0});              // saved still has one entry fewer
//
// It reads like a std::vector of values (push_back, [], at, size, range-for). Reorder it
// with Sort/StableSort, which move the entries and never swap their contents; use
// Clone() for a list of new, unshared entries.
#pragma once
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

template <class T>
class SharedList {
 public:
  using Ptr = std::shared_ptr<T>;
  using value_type = T;

  template <class P, class R>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = R*;
    using reference = R&;
    Iter() = default;
    explicit Iter(P it) : it_(it) {}
    R& operator*() const { return **it_; }
    R* operator->() const { return it_->get(); }
    Iter& operator++() { ++it_; return *this; }
    Iter operator++(int) { Iter t = *this; ++it_; return t; }
    Iter& operator--() { --it_; return *this; }
    Iter operator--(int) { Iter t = *this; --it_; return t; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.it_ == b.it_; }
    // The shared entry this iterator is at.
    const Ptr& ptr() const { return *it_; }
    P base() const { return it_; }

   private:
    P it_{};
  };
  using iterator = Iter<typename std::vector<Ptr>::iterator, T>;
  using const_iterator = Iter<typename std::vector<Ptr>::const_iterator, const T>;

  SharedList() = default;
  SharedList(std::initializer_list<T> values) {
    for (const auto& v : values) push_back(v);
  }
  // Copies share the entries (a new list of the same objects).
  SharedList(const SharedList&) = default;
  SharedList(SharedList&&) noexcept = default;
  SharedList& operator=(const SharedList&) = default;
  SharedList& operator=(SharedList&&) noexcept = default;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(size_t n) { items_.reserve(n); }

  T& operator[](size_t i) { return *items_[i]; }
  const T& operator[](size_t i) const { return *items_[i]; }
  T& at(size_t i) {
    if (i >= items_.size()) throw std::out_of_range("SharedList::at");
    return *items_[i];
  }
  const T& at(size_t i) const { return const_cast<SharedList*>(this)->at(i); }
  T& front() { return *items_.front(); }
  T& back() { return *items_.back(); }
  const T& front() const { return *items_.front(); }
  const T& back() const { return *items_.back(); }

  // A new entry holding a copy of `v`.
  void push_back(const T& v) { items_.push_back(std::make_shared<T>(v)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    if constexpr (sizeof...(A) == 0) {
      items_.push_back(std::make_shared<T>());
    } else {
      items_.push_back(std::make_shared<T>(T{std::forward<A>(a)...}));
    }
    return *items_.back();
  }
  // Appends an existing entry (shared with whoever else holds it); null is ignored.
  void Add(Ptr p) {
    if (p) items_.push_back(std::move(p));
  }
  const Ptr& ptr(size_t i) const { return items_[i]; }
  const std::vector<Ptr>& entries() const { return items_; }

  iterator begin() { return iterator(items_.begin()); }
  iterator end() { return iterator(items_.end()); }
  const_iterator begin() const { return const_iterator(items_.cbegin()); }
  const_iterator end() const { return const_iterator(items_.cend()); }

  iterator erase(iterator it) { return iterator(items_.erase(it.base())); }
  // Removes every entry for which pred(entry) holds; returns how many went.
  template <class Pred>
  size_t RemoveAll(Pred pred) {
    return std::erase_if(items_, [&](const Ptr& p) { return pred(*p); });
  }

  // The first entry for which pred holds, or null.
  template <class Pred>
  T* Find(Pred pred) {
    for (auto& p : items_)
      if (pred(*p)) return p.get();
    return nullptr;
  }
  template <class Pred>
  const T* Find(Pred pred) const {
    for (auto& p : items_)
      if (pred(*p)) return p.get();
    return nullptr;
  }

  // Reorder the entries (less(a, b): a before b). StableSort keeps the order of equals.
  template <class Less>
  void Sort(Less less) {
    std::sort(items_.begin(), items_.end(), [&](const Ptr& a, const Ptr& b) { return less(*a, *b); });
  }
  template <class Less>
  void StableSort(Less less) {
    std::stable_sort(items_.begin(), items_.end(), [&](const Ptr& a, const Ptr& b) { return less(*a, *b); });
  }

  // A list of new entries with the same values.
  SharedList Clone() const {
    SharedList out;
    out.reserve(items_.size());
    for (auto& p : items_) out.push_back(*p);
    return out;
  }
  // Whether the two lists hold the same entry objects in the same order.
  bool SharesEntriesWith(const SharedList& o) const { return items_ == o.items_; }

 private:
  std::vector<Ptr> items_;
};
