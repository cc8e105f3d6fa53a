// A locker: characters change into a random outfit there, the player cycles its uniform
// (useType 0: not for the player). matNum, meshNum, matNumB and meshNumB keep where the
// player's cycling stands.
#pragma once
#include "engine/core/component.h"

class Locker : public bw::Component {
 public:
  BW_COMPONENT(Locker)
  int useType = 0;
  bool inUse = false;
  int matNum = 0;
  int meshNum = 0;
  int matNumB = 0;
  int meshNumB = 0;
  void Reflect(bw::Reflector& r) override;
};
