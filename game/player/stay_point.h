// Seats, beds and other points that hold one character for a while. A character that
// takes the point stays in mode STAY with the point's animation bool on; each frame the
// point counts the stay and ends it when its time is up, when an order took over (the
// character's mode equals its pending order), or when the character walked off or is
// gone. The end frees the use marker, switches the bool off, gives the character its
// reach volume back, sets a character still in STAY to IDLE and disables the point.
#pragma once
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/npc/action_mode.h"

class NpcBehaviour;
class UseObject;

class StayPoint : public bw::Component {
 public:
  BW_COMPONENT(StayPoint)
  AnimName animFlag = AnimName::NONE;  // the character's pose while staying
  float totalTime = 10;                // seconds of one stay
  float currentTime = 0;
  bw::Ref<NpcBehaviour> nb;            // the character held, or none
  bool g = false;                      // the held character is a dynamic body with gravity
  bw::Ref<UseObject> useObject;        // taken from this object when enabled, if not set

  // The point's side of a character taking it: the point on, the marker in use, the
  // character in STAY with the pose bool on, the time from 0.
  void Take(NpcBehaviour& character);
  // Ends the stay at the next update (the timetable moving on).
  void EndSoon() {
    currentTime = 1000;
    totalTime = 0;
  }
  bool holding() const { return !nb.empty(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnUpdate();
  void Reflect(bw::Reflector& r) override;

 private:
  void Release(bool disable);
};
