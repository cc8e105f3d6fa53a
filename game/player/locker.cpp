/*
 * Reflects the locker's use type, its in-use flag and the four outfit counters.
 */
#include "game/player/locker.h"

#include "engine/core/reflect.h"

void Locker::Reflect(bw::Reflector& r) {
  r.Field("useType", useType);
  r.Field("inUse", inUse);
  r.Field("matNum", matNum);
  r.Field("meshNum", meshNum);
  r.Field("matNumB", matNumB);
  r.Field("meshNumB", meshNumB);
}
