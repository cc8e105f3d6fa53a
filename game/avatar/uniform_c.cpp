/*
 * Answers mesh lookups through a table and hands the same pairs to reflection as two parallel
 * lists, dropping the table when an edit changes them.
 */
#include "game/avatar/uniform_c.h"

#include "engine/core/log.h"
#include "engine/core/reflect.h"

int UniformC::MeshFor(const std::string& charaTypeName, int fallback) {
  try {
    auto& table = uniformValue.GetTable();
    auto it = table.find(charaTypeName);
    return it == table.end() ? fallback : it->second;
  } catch (const std::exception& e) {
    bw::Log::Warning(std::string("Changing room outfit table: ") + e.what());
    return fallback;
  }
}

void UniformC::Reflect(bw::Reflector& r) {
  std::vector<std::string> keys;
  std::vector<int> values;
  for (auto& p : uniformValue.list) {
    keys.push_back(p.Key);
    values.push_back(p.Value);
  }
  auto keysBefore = keys;
  auto valuesBefore = values;
  r.Field("uniformValue.keys", keys);
  r.Field("uniformValue.values", values);
  if (keys == keysBefore && values == valuesBefore) return;
  // The table goes together with the list, so no lookup answers from old pairs. With three keys
  // and two values, two pairs are kept.
  uniformValue.list.clear();
  uniformValue.table.reset();
  for (size_t i = 0; i < keys.size() && i < values.size(); ++i) uniformValue.list.emplace_back(keys[i], values[i]);
}
