#include "game/player/stay_point.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "game/core/ordered_update.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/use_object.h"

void StayPoint::OnEnable() {
  if (!useObject) useObject = GetComponent<UseObject>();
  OrderedUpdate::OnUpdate += UpdateCallback(this, &StayPoint::OnUpdate);
}

void StayPoint::OnDisable() { OrderedUpdate::OnUpdate -= UpdateCallback(this, &StayPoint::OnUpdate); }

void StayPoint::OnDestroy() {
  // A point that goes away lets its character go and leaves no marker in use.
  if (holding()) Release(false);
}

void StayPoint::Take(NpcBehaviour& character) {
  SetEnabled(true);
  if (!useObject) useObject = GetComponent<UseObject>();
  if (UseObject* use = useObject.get()) use->inUse = true;
  character.actionMode = ActionMode::STAY;
  currentTime = 0;
  nb = &character;
  character.SetAnimBool(animFlag, true);
}

void StayPoint::OnUpdate() {
  UseObject* use = useObject.get();
  if (!use || !use->inUse || !holding()) return;
  NpcBehaviour* character = nb.get();
  if (!character) {
    // The character is gone: nobody sits here any more.
    Release(true);
    return;
  }
  currentTime += bw::Time::deltaTime();
  const ActionMode mode = character->actionMode;
  // An order took over, or the character walked away from the point.
  if (mode == character->actionOrder || mode == ActionMode::MOVE || mode == ActionMode::COME ||
      mode == ActionMode::FOLLOW)
    currentTime = totalTime;
  if (g) {
    if (bw::Rigidbody* body = character->rg.get()) {
      body->isKinematic = false;
      body->useGravity = true;
    }
  }
  if (currentTime >= totalTime) Release(true);
}

void StayPoint::Release(bool disable) {
  if (UseObject* use = useObject.get()) use->inUse = false;
  currentTime = 0;
  if (NpcBehaviour* character = nb.get()) {
    character->SetAnimBool(animFlag, false);
    character->EnableTrigger(true);
    if (g) {
      if (bw::Rigidbody* body = character->rg.get()) {
        body->isKinematic = true;
        body->useGravity = false;
      }
    }
    if (character->actionMode == ActionMode::STAY) character->actionMode = ActionMode::IDLE;
  }
  nb = nullptr;
  if (disable) SetEnabled(false);
}

void StayPoint::Reflect(bw::Reflector& r) {
  // The pose by its animator name ("IsSit"), as the campus points give it.
  std::string flag = ToString(animFlag);
  r.Field("animFlag", flag);
  AnimName parsed;
  animFlag = AnimNameFromString(flag, parsed) ? parsed : AnimName::NONE;
  r.Field("totalTime", totalTime);
  r.Field("currentTime", currentTime);
  r.Field("nb", nb);
  r.Field("g", g);
  r.Field("useObject", useObject);
}
