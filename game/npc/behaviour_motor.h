// The behaviour core of every character (students, teachers, police, and the avatar in
// the auto game mode): the current mode and the pending order, the target, the state
// flags, and the two operations every activity ends through, BehaviourEnd (finished
// normally: choose the next mode) and BehaviourForced (something more urgent: stop now).
//
// Each frame NpcBehaviour runs, in this order: the timetable patrol, the handler of its
// current ActionMode, the conversation / confession / action cool-downs, the needs and
// the crisis timeout (and, for the avatar, the HUD status lines).
//
// Conventions every activity follows:
// - a timed activity is cut short by setting its timer to 1000 (kForcedEndTime); its own
//   next update then ends it through its normal end path;
// - a walk or an activity checks that its target still exists before reading it, and
//   invokes BehaviourForced when it does not.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/core/npc_data.h"
#include "game/npc/action_mode.h"

namespace bw {
class Animator;
class BoxCollider;
class Collider;
class NavMeshAgent;
class Rigidbody;
class SphereCollider;
}  // namespace bw

class TimeManager;
class NpcIdle;
class NpcTalk;
class NpcMove;
class NpcAction;
class NpcPatrol;
class NpcPose;
class NpcAttack;
class NpcManager;
class NpcTell;
class NpcVital;
class NpcSubPatrol;
class CrisisHandler;
class LookAtController;
class AttackHandler;
class OperationName;
class FaceIcon;
class Item;

// A melee hit of this character counts while isAttack is set (read by the damage
// component). Attack animations switch it with the events "AttackCheck" and "AttackCheckEnd".
class AttackHandler : public bw::Component {
 public:
  BW_COMPONENT(AttackHandler)
  bool isAttack = false;
  bw::Ref<bw::GameObject> colliderToeL, colliderToeR;  // foot volumes

  void AttackCheck() { isAttack = true; }
  void AttackCheckEnd() { isAttack = false; }
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};

class BehaviourMotor : public bw::Component {
 public:
  // A timer set to this ends its activity at the activity's next update.
  static constexpr float kForcedEndTime = 1000.0f;
  // A punishing teacher or police officer hits its culprit closer than this (metres).
  static constexpr float ATTACK_RANGE = 1.0f;
  // How close a pursuer walks up to its culprit, as a share of ATTACK_RANGE.
  static constexpr float PURSUIT_STOP_SHARE = 0.7f;

  bw::Ref<TimeManager> timeManager;
  bw::Ref<NpcIdle> npcIdle;
  bw::Ref<NpcTalk> npcTalk;
  bw::Ref<NpcMove> npcMove;
  bw::Ref<NpcAction> npcAction;
  bw::Ref<NpcPatrol> npcPatrol;
  bw::Ref<NpcPose> npcPose;
  bw::Ref<NpcAttack> npcAttack;
  bw::Ref<NpcManager> npcManager;
  bw::Ref<NpcTell> npcTell;
  bw::Ref<NpcVital> npcVital;
  bw::Ref<NpcSubPatrol> npcSubPatrol;
  bw::Ref<CrisisHandler> crisisHandler;
  bw::Ref<LookAtController> lookAtController;
  bw::Ref<AttackHandler> attackHandler;
  bw::Ref<bw::NavMeshAgent> agent;
  bw::Ref<bw::Rigidbody> rg;
  bw::Ref<bw::Animator> animator;
  ActionMode actionMode = ActionMode::IDLE;
  ActionMode actionOrder = ActionMode::IDLE;
  bw::Ref<bw::GameObject> target;
  bw::Ref<bw::GameObject> targetPlayer;
  bool inToilet = false;
  bool inDesire = false;
  bool inJealousy = false;
  bool inEscape = false;
  bool inAttack = false;
  bool inOrder = false;
  bool inSubState = false;
  float attackDistanceThreshold = 1.0f;
  float myCollisionRadius = 0.5f;
  float targetCollisionRadius = 0.5f;
  float moveRadius = 10.0f;
  float searchRadius = 10.0f;
  float speed = 0;
  bw::Ref<bw::SphereCollider> triggerCollider;
  bw::Ref<bw::BoxCollider> attackCollider;
  bw::Ref<OperationName> actionText;
  bw::Ref<OperationName> nameText;
  bw::Ref<FaceIcon> faceIcon;
  std::vector<bw::Ref<bw::GameObject>> particle;
  bw::Ref<bw::Component> mainUI;  // the HUD (UIManager, or any PlayerHud)
  bw::Ref<bw::GameObject> head, handL, handR, spine, foot, rootObj;
  bw::Ref<bw::GameObject> pickupHandL, pickupHandR, pickupShoulderL, pickupShoulderR;
  bool freeMode = false;
  bool patrolOFF = false;

  // --- operations ---------------------------------------------------------------------
  void Init();
  // The nearest object tagged `tagName` whose use marker is not in use, or null.
  bw::GameObject* SearchTarget(bw::GameObject* nowObj, std::string_view tagName) const;
  // The character's LOVER entries; without any, its entries of the other sex, best liked first.
  SharedList<LikeData> FavoriteLike() const;
  void BehaviourEnd();
  void BehaviourForced();
  bool ItemPickUp(bw::GameObject* item);
  bool StartEquip(bw::GameObject* startItem);
  void DropItem(bw::GameObject* item);
  void EndEat();

  // --- helpers shared by the activities ------------------------------------------------
  // The live record (a default record when the character has no NpcManager).
  NpcData& record();
  const NpcData& record() const;
  // 0..3, from the NetworkPlayer body type on this object (slot 0 without one).
  int BodySlot() const;
  float FrameTime() const;

  void SetAnimBool(AnimName name, bool on);
  void SetAnimBool(std::string_view name, bool on);
  void SetAnimFloat(std::string_view name, float v);
  void SetInputVertical(float v) { SetAnimFloat("InputVertical", v); }
  void ClearAnimation(AnimName keep = AnimName::NONE);

  // The line over the head: set (in the device language), show, hide, read.
  void SetActionText(std::string_view jpn, std::string_view eng);
  void ShowActionText();
  void HideActionText();
  void SayText(std::string_view jpn, std::string_view eng) {
    SetActionText(jpn, eng);
    ShowActionText();
  }
  std::string ActionTextValue() const;
  // Face icon sprite n shown; hidden.
  void ShowFaceIcon(int sprite);
  void HideFaceIcon();

  void EnableAgent(bool on);
  bool AgentEnabled() const;
  void SetAgentSpeed(float v);
  // Stand still: no walk cycle, agent off, speed 0.
  void StandStill();
  void EnableTrigger(bool on);
  void EnableGaze(bool on);
  void EnableAttackCollider(bool on);

  // The timetable patrol: pause it (pouse), stop it (off its route and paused), resume
  // it (pouse cleared), or take it up again after a need or an episode (patrolOFF and
  // pouse cleared, back on its route).
  void PausePatrol();
  void StopPatrol();
  void ResumePatrol();
  void RestartPatrol();

  // The pursuit rule shared by idle thinking, movement and the punishment attack: a
  // pursuer aims closer than ATTACK_RANGE and counts as arrived only within it, so that
  // whenever its walk ends the attack starts and holds until the culprit gets away.
  bool IsPursuing() const;
  // Arrival distance of a walk to `target`.
  float ArrivalDistance() const;
  // How far from a followed target the walk aims.
  float FollowDistance() const;
  // The target is within ATTACK_RANGE (false without a target).
  bool InAttackRange() const;
  // Squared distance to the target (infinity without one).
  float TargetDistanceSq() const;

  // Starts a conversation with `partner` (mode, target and the conversation's timers).
  void StartTalkWith(bw::GameObject* partner);
  // Busy flags that keep a character out of contacts and idle talk.
  bool BusyForTalk() const { return inToilet || inEscape || inJealousy || inAttack || inSubState; }

  void Reflect(bw::Reflector& r) override;

 protected:
  bool AttachItem(Item& item, bw::GameObject& go, bw::GameObject* parent);
  void InvokeForced();  // "BehaviourForced" on this character
};

class NpcBehaviour : public BehaviourMotor {
 public:
  BW_COMPONENT(NpcBehaviour)
  float talkIdleTime = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnTriggerEnter(bw::Collider* other) override;
  void OnTriggerExit(bw::Collider* other) override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;

  // The per-frame step, run by the ordered update dispatcher.
  void OnUpdate();

 private:
  void WritePlayerStatus();
};

// "HP" + hp + " / G" + money + " / Repute " + repute, hp and repute with one decimal.
std::string PlayerBottomStatusLine(float hp, int32_t money, float repute);
// A number as the floating texts write it ("30", "12.5").
std::string FloatText(float v);
// Invokes "BehaviourForced" on a character's own object (not on whoever carries it).
void ForceBehaviour(bw::GameObject* character);
