#include "engine/core/registry.h"

namespace bw {

// Each engine module registers its component types here, in one place.
void RegisterEngineComponents() {}

}  // namespace bw
