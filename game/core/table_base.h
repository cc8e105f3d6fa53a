// A keyed table authored as a list of key/value pairs and looked up as a map.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <class TKey, class TValue>
struct KeyAndValue {
  TKey Key{};
  TValue Value{};

  KeyAndValue() = default;
  KeyAndValue(TKey key, TValue value) : Key(std::move(key)), Value(std::move(value)) {}
  explicit KeyAndValue(std::pair<TKey, TValue> pair) : Key(std::move(pair.first)), Value(std::move(pair.second)) {}
};

template <class TKey, class TValue, class Type>
class TableBase {
 public:
  using Map = std::unordered_map<TKey, TValue>;

  // The map, built from `list` on first use (later changes to `list` do not reach it).
  // A key listed twice throws std::invalid_argument and leaves the table unbuilt.
  Map& GetTable() {
    if (!table) table.emplace(ConvertListToDictionary(list));
    return *table;
  }
  std::vector<Type>& GetList() { return list; }

  static Map ConvertListToDictionary(const std::vector<Type>& pairs) {
    Map map;
    for (const auto& p : pairs)
      if (!map.emplace(p.Key, p.Value).second) throw std::invalid_argument("duplicate key in a table");
    return map;
  }

  std::vector<Type> list;
  std::optional<Map> table;
};

// A string/int pair and a table of them (the uniform choice of a clothes-change zone).
struct SamplePair : KeyAndValue<std::string, int> {
  SamplePair() = default;
  SamplePair(std::string key, int value) : KeyAndValue(std::move(key), value) {}
};

class UniformValue : public TableBase<std::string, int, SamplePair> {};
