// A character's four needs: hunger, toilet, desire and jealousy. Each grows in its own
// routine, waking at random intervals; crossing its threshold interrupts the character
// and sets the flag that steers idle thinking. Once per frame the behaviour core also
// times the running desire and jealousy episodes and changes the character's energy.
//
// The routines run while the character's object is active and start again whenever it
// is activated again (after a revival, after leaving a vehicle).
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/ref.h"
#include "game/core/npc_data.h"

class NpcBehaviour;
class UseObject;

class VitalHungry : public bw::Component {
 public:
  BW_COMPONENT(VitalHungry)
  static constexpr float THRESHOLD = 100.0f;
  static constexpr float INCREASE = 0.3f;
  bool hungry = false;

  void Observ(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};

class VitalToilet : public bw::Component {
 public:
  BW_COMPONENT(VitalToilet)
  static constexpr float THRESHOLD = 100.0f;
  static constexpr float WET_LIMIT = 200.0f;
  static constexpr float USE_TIME = 10.0f;
  float currentTime = 0;

  void Observ(NpcBehaviour& nb);
  // Each frame in TOILET.
  void Toilet(NpcBehaviour& nb);
  // Frees the toilet this character holds, if any (its use ended or the character went away).
  void ReleaseToilet();
  // The toilet's use marker this character holds now, or null.
  UseObject* heldMarker() const { return heldMarker_.get(); }
  void OnDisable() override;
  void OnDestroy() override;
  void Reflect(bw::Reflector& r) override;

 private:
  void Wet(NpcBehaviour& nb);
  bw::Ref<UseObject> heldMarker_;
};

class VitalDesire : public bw::Component {
 public:
  BW_COMPONENT(VitalDesire)
  static constexpr float THRESHOLD = 100.0f;
  static constexpr float EPISODE_TIME = 60.0f;
  float currentTime = 0;

  void Observ(NpcBehaviour& nb);
  void Desire(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};

class VitalJealousy : public bw::Component {
 public:
  BW_COMPONENT(VitalJealousy)
  static constexpr float THRESHOLD = 100.0f;
  static constexpr float EPISODE_TIME = 60.0f;
  std::vector<PersonLike> target;  // the rival (first entry)
  float currentTime = 0;

  void Observ(NpcBehaviour& nb);
  void Jealousy(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};

class VitalMotor : public bw::Component {
 public:
  bw::Ref<VitalToilet> vToilet;
  bw::Ref<VitalHungry> vHungry;
  bw::Ref<VitalDesire> vDesire;
  bw::Ref<VitalJealousy> vJealousy;

  void Init();
};

class NpcVital : public VitalMotor {
 public:
  BW_COMPONENT(NpcVital)
  // Energy change per frame: lost while the navigation agent walks, gained otherwise.
  static constexpr float ENERGY_PER_FRAME = 0.01f;

  void Start() override;
  void OnEnable() override;
  // The per-frame part, called by the behaviour core.
  void VitalObserv(NpcBehaviour& nb);

 private:
  void StartRoutines();
  NpcBehaviour* Behaviour() const;
  bw::Coroutine VhCheck(float period);
  bw::Coroutine VtCheck(float period);
  bw::Coroutine VdCheck(float period);
  bw::Coroutine VjCheck(float period);
  bool initialised_ = false;
  // The behaviour component of this object, kept between the routines' checks.
  mutable bw::Ref<NpcBehaviour> behaviour_;
};

// The like entries best first (a stable sort: equal likes keep their order).
std::vector<const LikeData*> LikesBestFirst(const SharedList<LikeData>& likes);
