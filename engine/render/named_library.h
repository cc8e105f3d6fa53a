// A library of shared resources by name (meshes, materials) that can also name a resource it
// holds: copying and saving a renderer names its mesh and materials without a look through the
// whole library.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bw {

template <class T>
class NamedLibrary {
 public:
  using Items = std::map<std::string, std::shared_ptr<T>, std::less<>>;

  // A name given again stands for the new resource from then on (null: for none).
  void Register(std::string name, std::shared_ptr<T> item) {
    auto it = items_.find(name);
    if (it != items_.end() && it->second) {
      auto n = names_.find(it->second.get());
      if (n != names_.end() && n->second.erase(name) && n->second.empty()) names_.erase(n);
    }
    if (item) names_[item.get()].insert(name);
    if (it != items_.end())
      it->second = std::move(item);
    else
      items_.emplace(std::move(name), std::move(item));
  }
  // Null when unknown.
  std::shared_ptr<T> Find(std::string_view name) const {
    auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
  }
  // The first name (in the order of Names) under which `item` is registered; "" when none.
  std::string NameOf(const T* item) const {
    auto it = item ? names_.find(item) : names_.end();
    return it == names_.end() || it->second.empty() ? std::string() : *it->second.begin();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : items_) out.push_back(k);
    return out;
  }
  const Items& items() const { return items_; }

 private:
  Items items_;
  std::unordered_map<const T*, std::set<std::string, std::less<>>> names_;
};

}  // namespace bw
