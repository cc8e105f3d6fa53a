/*
 * Spins bicycle parts about their X axis while they are flagged, and lists the bicycle's
 * references for reflection.
 */
#include "game/player/vehicle_handler.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"

// Scaling by frame time keeps the speed independent of frame rate: a 0.02 s frame turns 6 degrees.
void WheelPlay::Update() {
  if (isPlay) transform()->Rotate(bw::Vec3(DEGREES_PER_SECOND * bw::Time::deltaTime(), 0, 0));
}

void WheelPlay::Reflect(bw::Reflector& r) { r.Field("isPlay", isPlay); }

void RoadBike::Reflect(bw::Reflector& r) {
  r.Field("taiyaF", taiyaF);
  r.Field("taiyaR", taiyaR);
  r.Field("crank", crank);
}

void VehicleHandler::Reflect(bw::Reflector& r) {
  r.Field("roadBike", roadBike);
  r.Field("vehicle", vehicle);
}
