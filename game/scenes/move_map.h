// A warp button of the move panel: moves the player, or the vehicle the player is using, to
// its spawn point (position only; the rotation stays).
#pragma once
#include "engine/core/component.h"
#include "engine/core/ref.h"

class MoveMap : public bw::Component {
 public:
  BW_COMPONENT(MoveMap)
  bw::Ref<bw::GameObject> spawnPoint;  // the destination
  bw::Ref<bw::GameObject> vehicle;     // not read

  // The object a warp moves now: the horse when riding it, else the car being driven, else
  // the motorbike being ridden, else the player when active, else null.
  static bw::GameObject* WarpTarget();
  void OnWarp();

  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};
