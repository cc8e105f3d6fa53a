// Idle thinking: what a character does next while its mode is IDLE.
//
// Thinking follows a fixed priority; the first step whose condition holds runs:
//   1. an area sub-route (inSubState): the next step of the chosen area's route;
//   2. the toilet (inToilet): the nearest free toilet of the character's sex, or waiting;
//   3. escape (inEscape): the one-time call decision (police 30 %, else a teacher 30 %),
//      then fleeing from stay point to stay point;
//   4. hunger: off to a random "Caffe" point;
//   5. pursuit (inAttack): after the culprit, attacking it within 1 m;
//   6. otherwise, about once a second, a draw from the character's pools, handed to the
//      idle behaviours (wandering, talk, confession, desire, jealousy).
// The police call is a 5 s routine that ends by invoking "OnDispatch" on every object
// tagged "HitBox" and its parents (the police units' dispatch).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/ref.h"
#include "game/npc/action_mode.h"

class NpcBehaviour;

// The idle behaviours idle thinking hands its draws to. Each returns false when it has no
// such behaviour (yet): idle thinking then treats the draw as standing still. When it
// returns true it has dealt with the draw; if it found nobody it leaves the mode at IDLE
// and idle thinking draws again on the next frame.
class IdleMove {
 public:
  virtual ~IdleMove() = default;
  // Wanders to a character, the player, an item or a point (stay, shop, locker) within
  // the character's moveRadius.
  virtual bool Move(NpcBehaviour& nb, bw::GameObject* myObj);
};
class IdleTalk {
 public:
  virtual ~IdleTalk() = default;
  virtual bool Talk(NpcBehaviour&, bw::GameObject*) { return false; }  // comes with conversation
};
class IdleTell {
 public:
  virtual ~IdleTell() = default;
  virtual bool Tell(NpcBehaviour&, bw::GameObject*) { return false; }  // comes with confession
};
class IdleDesire {
 public:
  virtual ~IdleDesire() = default;
  // MOVE: after the favourite ("ドキドキ"). A favourite that is missing, dead or inactive
  // ends the episode (its timer to 1000). Talk, confession and kiss come with conversation.
  virtual bool DesireBehavior(NpcBehaviour& nb, ActionMode actionMode, bw::GameObject* myObj);
};
class IdleJealousy {
 public:
  virtual ~IdleJealousy() = default;
  // MOVE: after the rival ("嫉妬中！"). A rival that is missing, dead or inactive ends the
  // episode (its timer to 1000). Insults and fights come with conversation and actions.
  virtual bool JealousyBehavior(NpcBehaviour& nb, ActionMode actionMode, bw::GameObject* myObj);
};

class NpcIdle : public bw::Component {
 public:
  BW_COMPONENT(NpcIdle)
  static constexpr float DECISION_TIME = 1.0f;     // seconds between idle draws
  static constexpr float POLICE_CALL_TIME = 5.0f;  // seconds on the phone
  static constexpr float CALL_POLICE_PERCENT = 30.0f;
  static constexpr float TELL_TEACHER_PERCENT = 30.0f;

  std::vector<ActionMode> randomAction, randomActionB, randomActionC;
  float currentTime = 0;
  bool inBehaviour = false;
  bool call = false;
  bool callNow = false;
  bool tellNow = false;
  // Shared by copies (they hold no state).
  std::shared_ptr<IdleDesire> idleDesire;
  std::shared_ptr<IdleJealousy> idleJealousy;
  std::shared_ptr<IdleTalk> idleTalk;
  std::shared_ptr<IdleMove> idleMove;
  std::shared_ptr<IdleTell> idleTell;

  void Awake() override;
  // Each frame in IDLE.
  virtual void Thinking(NpcBehaviour& nb);
  // Ends the area sub-route.
  void SubStateEnd(NpcBehaviour& nb);
  // The escape-call decision, made once per character.
  void CallHandler(NpcBehaviour& nb);
  // The timed police call.
  bw::Coroutine CallPolice(bw::Ref<NpcBehaviour> nb);
  void Reflect(bw::Reflector& r) override;

 private:
  bool SubState(NpcBehaviour& nb);
  void IdleChoice(NpcBehaviour& nb);
  void StandStill(NpcBehaviour& nb);
  void CreateBehaviours();
};

// Adds "#<pid> <jpn>" / "#<pid> <eng>" (in the device language) to the HUD's message list
// unless the same text is already in it. False without a HUD.
bool AddPersonMessageOnce(int pid, const std::string& jpn, const std::string& eng);
