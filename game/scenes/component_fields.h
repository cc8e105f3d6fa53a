// Copying and setting a component's fields by name through its field table, for the game
// scene's set-up: values from people files and from template components reach live ones.
#pragma once
#include <string>
#include <vector>

namespace bw {
class Component;
}

// Copies every field `from` reflects into `to` (the same component type). References to
// template objects (outside the world) are left as they are in `to`.
void CopyFields(bw::Component& from, bw::Component& to);

// Sets fields of `c` from the members of a JSON object text: numbers, booleans, strings,
// colours ({"r","g","b","a"} or [r, g, b(, a)]) and lists of them. `prefix` is put before
// every member name ("npcData." for a record inside a component). Returns the members
// that name no field of `c` or whose value does not fit the field, as
// "name: reason".
std::vector<std::string> ApplyFieldsJson(bw::Component& c, const std::string& jsonObject,
                                         const std::string& prefix = "");
