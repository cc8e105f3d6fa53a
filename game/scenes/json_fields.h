// Module-private: the JSON form of ApplyFieldsJson (brings in nlohmann/json; include it only
// from the scene set-up's own .cpp files).
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bw {
class Component;
}

std::vector<std::string> ApplyFields(bw::Component& c, const nlohmann::json& object, const std::string& prefix = "");
