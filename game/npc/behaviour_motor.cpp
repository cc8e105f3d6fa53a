/*
 * Drives a character frame by frame. The motor half holds the shared state (mode, target, order
 * flags, carried items) and the helpers that change it; the NpcBehaviour half runs the frame and
 * reacts to contacts. Each frame goes to the sibling component in charge of the current mode,
 * which receives the character itself as argument. BehaviourForced cuts an activity short by
 * moving its clock to the end, and BehaviourEnd chooses what follows: the standing order, the
 * route or idling. Init has to run first, because it looks up the siblings; a character may lack
 * many of them, and the steps that need one are then skipped.
 */
#include "game/npc/behaviour_motor.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/core/game_object.h"  // before the animator header, which needs it
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/avatar/network_player.h"
#include "game/avatar/parts_config.h"
#include "game/avatar/uniform_c.h"
#include "game/core/ordered_update.h"
#include "game/core/text_localizer.h"
#include "game/npc/face_icon.h"
#include "game/npc/look_at_controller.h"
#include "game/npc/npc_pose.h"
#include "game/npc/npc_idle.h"
#include "game/npc/npc_move.h"
#include "game/npc/npc_talk.h"
#include "game/npc/npc_tell.h"
#include "game/npc/npc_vital.h"
#include "game/npc/npc_witness.h"
#include "game/npc/player_contact.h"
#include "game/npc/use_object.h"
#include "game/player/item.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/population/player_hud.h"
#include "game/ui/operation_name.h"
#include "game/ui/ui_manager.h"
#include "game/ui/up_move_text.h"
#include "game/world/time_manager.h"

namespace {

// Independent of the locale, so the decimal mark is a point: 12.34 gives "12.3". The largest float
// has 39 digits before the point, so 64 characters are enough.
std::string Fixed1(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, res.ptr);
}

// One record shared by all characters without an NpcManager, so record() can return a reference in
// every case. What one of them writes, the others read.
NpcData& FallbackRecord() {
  static NpcData d;
  return d;
}

}  // namespace

// For hp 87.5, money 300 and repute 12 this gives "HP87.5 / G300 / Repute 12.0".
std::string PlayerBottomStatusLine(float hp, int32_t money, float repute) {
  return "HP" + Fixed1(hp) + " / G" + std::to_string(money) + " / Repute " + Fixed1(repute);
}

// Without a precision, to_chars writes the shortest text that reads back as the same float: 30
// gives "30" and 2.5 gives "2.5", where Fixed1 would write "30.0".
std::string FloatText(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Sent as a message, so the caller needs no behaviour type; NpcBehaviour::OnMessage turns it into
// BehaviourForced.
void ForceBehaviour(bw::GameObject* character) {
  if (character) character->SendMessage("BehaviourForced");
}

// PlayerTalkPartner is an interface, so each component is tested by a cast. One already marked for
// destruction is passed over, and the first match wins.
PlayerTalkPartner* FindPlayerTalkPartner(const bw::GameObject* player) {
  if (!player) return nullptr;
  for (auto& c : player->components())
    if (auto* p = dynamic_cast<PlayerTalkPartner*>(c.get()); p && !c->destroyPending()) return p;
  return nullptr;
}

// --- AttackHandler -------------------------------------------------------------------------

bool AttackHandler::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "AttackCheck") {
    AttackCheck();
    return true;
  }
  if (op == "AttackCheckEnd") {
    AttackCheckEnd();
    return true;
  }
  return false;
}

void AttackHandler::Reflect(bw::Reflector& r) {
  r.Field("isAttack", isAttack);
  r.Field("colliderToeL", colliderToeL);
  r.Field("colliderToeR", colliderToeR);
}

// --- helpers -----------------------------------------------------------------------------------

NpcData& BehaviourMotor::record() {
  // Looks the manager up on demand, so the record can be read before Init has run.
  if (!npcManager) npcManager = GetComponent<NpcManager>();
  return npcManager ? npcManager->npcData : FallbackRecord();
}
const NpcData& BehaviourMotor::record() const {
  // A const method cannot store what it finds, so until npcManager is set each call searches
  // again.
  if (npcManager) return npcManager->npcData;
  if (auto* nm = GetComponent<NpcManager>()) return nm->npcData;
  return FallbackRecord();
}

// The result indexes an item's pos and rot lists in AttachItem; without a NetworkPlayer slot 0 is
// used.
int BehaviourMotor::BodySlot() const {
  if (auto* np = GetComponent<NetworkPlayer>()) return np->BodySlot();
  return 0;
}

float BehaviourMotor::FrameTime() const { return bw::Time::deltaTime(); }

void BehaviourMotor::SetAnimBool(AnimName name, bool on) {
  // NONE stands for "no animation" here and writes nothing, although ClearAnimBools does write a
  // bool of that name.
  if (name == AnimName::NONE) return;
  SetAnimBool(ToString(name), on);
}
void BehaviourMotor::SetAnimBool(std::string_view name, bool on) {
  if (animator) animator->SetBool(name, on);
}
void BehaviourMotor::SetAnimFloat(std::string_view name, float v) {
  if (animator) animator->SetFloat(name, v);
}
// The animator may be null; the pointer overload checks for it.
void BehaviourMotor::ClearAnimation(AnimName keep) { ClearAnimBools(animator.get(), keep); }

void BehaviourMotor::SetActionText(std::string_view jpn, std::string_view eng) {
  if (actionText) actionText->SetName(TextLocalizer::textSet(jpn, eng));
}

void BehaviourMotor::ShowActionText() {
  OperationName* t = actionText.get();
  if (!t) return;
  // A text on an object of its own may have been switched off by HideActionText, so that object is
  // switched on again before its plate.
  if (t->gameObject() != gameObject()) t->gameObject()->SetActive(true);
  if (bw::GameObject* plate = t->namePlate.get()) plate->SetActive(true);
  t->currentTime = 0;
}

void BehaviourMotor::HideActionText() {
  OperationName* t = actionText.get();
  if (!t) return;
  // When the text sits on the character itself, deactivating its object would switch off the whole
  // character. Then only the name plate is hidden, and not even that if the plate is the
  // character.
  if (t->gameObject() != gameObject()) {
    t->gameObject()->SetActive(false);
  } else if (bw::GameObject* plate = t->namePlate.get()) {
    if (plate != gameObject()) plate->SetActive(false);
  }
}

std::string BehaviourMotor::ActionTextValue() const {
  if (actionText && actionText->nameText) return actionText->nameText->text;
  return {};
}

void BehaviourMotor::ShowFaceIcon(int sprite) {
  FaceIcon* f = faceIcon.get();
  if (!f) return;
  if (bw::Image* img = f->image.get()) {
    // An index outside the icon list keeps the previous sprite, yet the icon is still shown.
    if (sprite >= 0 && static_cast<size_t>(sprite) < f->icon.size()) img->sprite = f->icon[static_cast<size_t>(sprite)];
    img->SetEnabled(true);
  }
  f->SetEnabled(true);
}

void BehaviourMotor::HideFaceIcon() {
  FaceIcon* f = faceIcon.get();
  if (!f) return;
  if (bw::Image* img = f->image.get()) img->SetEnabled(false);
  f->SetEnabled(false);
}

void BehaviourMotor::EnableAgent(bool on) {
  if (agent) agent->SetEnabled(on);
}
bool BehaviourMotor::AgentEnabled() const { return agent && agent->enabled(); }
void BehaviourMotor::SetAgentSpeed(float v) {
  if (agent) agent->speed = v;
}

// Clears the motor's own speed as well as the agent's; they are separate values, and leaving one
// set could start movement again once the agent is back on.
void BehaviourMotor::StandStill() {
  SetInputVertical(0);
  EnableAgent(false);
  speed = 0;
  SetAgentSpeed(0);
}

void BehaviourMotor::EnableTrigger(bool on) {
  if (triggerCollider) triggerCollider->SetEnabled(on);
}
void BehaviourMotor::EnableGaze(bool on) {
  if (lookAtController) lookAtController->SetEnabled(on);
}
void BehaviourMotor::EnableAttackCollider(bool on) {
  if (attackCollider) attackCollider->SetEnabled(on);
}

// A pause leaves inPatrol set, so BehaviourEnd can pick the route up again where it was.
void BehaviourMotor::PausePatrol() {
  if (npcPatrol) npcPatrol->pouse = true;
}
// Clearing inPatrol as well makes BehaviourEnd fall through to IDLE, and ResumePatrol alone does
// not undo that; RestartPatrol does.
void BehaviourMotor::StopPatrol() {
  if (!npcPatrol) return;
  npcPatrol->inPatrol = false;
  npcPatrol->pouse = true;
}
void BehaviourMotor::ResumePatrol() {
  if (npcPatrol) npcPatrol->pouse = false;
}
void BehaviourMotor::RestartPatrol() {
  // OnUpdate skips the timetable while patrolOFF is set, so the flag is cleared along with the
  // patrol's own two.
  patrolOFF = false;
  if (!npcPatrol) return;
  npcPatrol->inPatrol = true;
  npcPatrol->pouse = false;
}

// The test for a target keeps two null references from comparing equal and passing as a pursuit.
bool BehaviourMotor::IsPursuing() const { return inAttack && target && target.get() == targetPlayer.get(); }

float BehaviourMotor::ArrivalDistance() const {
  if (IsPursuing()) return ATTACK_RANGE;
  // Room for both bodies plus the threshold, so that two characters stop beside each other and not
  // inside each other.
  return myCollisionRadius + targetCollisionRadius + attackDistanceThreshold;
}

float BehaviourMotor::FollowDistance() const {
  if (IsPursuing()) return ATTACK_RANGE * PURSUIT_STOP_SHARE;
  // Half the threshold puts this inside ArrivalDistance: with radii of 0.5 each and a threshold of
  // 1, it is 1.5 against 2.
  return myCollisionRadius + targetCollisionRadius + 0.5f * attackDistanceThreshold;
}

float BehaviourMotor::TargetDistanceSq() const {
  bw::GameObject* t = target.get();
  // Infinity makes every "close enough" test fail, so callers such as InAttackRange need no null
  // check of their own.
  if (!t) return std::numeric_limits<float>::infinity();
  const bw::Vec3 d = t->transform().position() - transform()->position();
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Both sides are squared, which saves the square root; a distance of exactly ATTACK_RANGE is still
// out of range.
bool BehaviourMotor::InAttackRange() const { return TargetDistanceSq() < ATTACK_RANGE * ATTACK_RANGE; }

// Checks nothing itself: callers test cool-downs and BusyForTalk first. The clocks go back to 0 so
// that nothing of an earlier conversation counts toward this one.
void BehaviourMotor::StartTalkWith(bw::GameObject* partner) {
  actionMode = ActionMode::TALK;
  target = partner;
  if (NpcTalk* t = npcTalk.get()) {
    t->talkTime = 0;
    t->currentTime = 0;
    t->inBehaviour = false;
  }
}

void BehaviourMotor::InvokeForced() { ForceBehaviour(gameObject()); }

// --- Init ----------------------------------------------------------------------------------

void BehaviourMotor::Init() {
  bw::GameObject* go = gameObject();
  // The manager object is asked first; the search through the whole runtime is only the fallback.
  if (bw::GameObject* gm = PersonManager::gameManager.get()) timeManager = gm->GetComponent<TimeManager>();
  if (!timeManager && go->runtime()) timeManager = go->runtime()->FindObjectOfType<TimeManager>();
  npcIdle = GetComponent<NpcIdle>();
  npcTalk = GetComponent<NpcTalk>();
  npcMove = GetComponent<NpcMove>();
  npcAction = GetComponent<NpcAction>();
  npcPatrol = GetComponent<NpcPatrol>();
  npcPose = GetComponent<NpcPose>();
  npcAttack = GetComponent<NpcAttack>();
  npcManager = GetComponent<NpcManager>();
  npcTell = GetComponent<NpcTell>();
  npcVital = GetComponent<NpcVital>();
  npcSubPatrol = GetComponent<NpcSubPatrol>();
  crisisHandler = GetComponent<CrisisHandler>();
  lookAtController = GetComponent<LookAtController>();
  attackHandler = GetComponent<AttackHandler>();
  // These three keep a reference that is already set, whereas the sibling references above are
  // looked up afresh.
  if (!agent) agent = GetComponent<bw::NavMeshAgent>();
  if (!rg) rg = GetComponent<bw::Rigidbody>();
  if (!animator) animator = GetComponentInChildren<bw::Animator>(true);
  myCollisionRadius = 0.5f;
  HideActionText();
  HideFaceIcon();
  // record() reads through npcManager, which was fetched above.
  if (nameText) nameText->SetName(TextLocalizer::textSet(record().name, record().nameEng));
  // The shoulder fields name the templates to equip; the copies take their place.
  bw::GameObject* shoulderL = pickupShoulderL.get();
  bw::GameObject* shoulderR = pickupShoulderR.get();
  // StartEquip refuses a slot that is taken, so both fields are emptied first; the templates live
  // on in the two local pointers.
  pickupShoulderL = nullptr;
  pickupShoulderR = nullptr;
  StartEquip(shoulderL);
  StartEquip(shoulderR);
  if (freeMode) {
    // Free mode takes the character off the timetable: patrolOFF stops the call in OnUpdate, and
    // the cleared inPatrol keeps BehaviourEnd from walking to a route point.
    patrolOFF = true;
    if (npcPatrol) {
      npcPatrol->inPatrol = false;
      npcPatrol->pouse = true;
    }
  }
}

// --- SearchTarget / FavoriteLike -------------------------------------------------------------

bw::GameObject* BehaviourMotor::SearchTarget(bw::GameObject* nowObj, std::string_view tagName) const {
  // Returns the nearest tagged object that is not in use, or null when there is none. Squared
  // distances are enough for comparing.
  bw::Runtime* rt = gameObject()->runtime();
  if (!rt || !nowObj) return nullptr;
  const bw::Vec3 from = nowObj->transform().position();
  bw::GameObject* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (bw::GameObject* go : rt->FindGameObjectsWithTag(tagName)) {
    // An object without a UseObject marker counts as free.
    if (auto* marker = go->GetComponent<UseObject>(); marker && marker->inUse) continue;
    const bw::Vec3 d = go->transform().position() - from;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // The strict comparison keeps the first of two equally distant objects.
    if (d2 < bestD) {
      bestD = d2;
      best = go;
    }
  }
  return best;
}

// Lovers, if there are any, are the whole answer, in record order. Otherwise it is the entries of
// the other sex, best liked first.
SharedList<LikeData> BehaviourMotor::FavoriteLike() const {
  const NpcData& r = record();
  SharedList<LikeData> lovers;
  for (size_t i = 0; i < r.likeData.size(); ++i)
    if (r.likeData[i].relation == LikeData::Relation::LOVER) lovers.Add(r.likeData.ptr(i));
  if (!lovers.empty()) return lovers;
  // Any value other than FEMALE looks for FEMALE.
  const NpcData::Sex other = r.sex == NpcData::Sex::FEMALE ? NpcData::Sex::MALE : NpcData::Sex::FEMALE;
  SharedList<LikeData> out;
  for (size_t i = 0; i < r.likeData.size(); ++i)
    if (r.likeData[i].sex == other) out.Add(r.likeData.ptr(i));
  // The stable sort keeps record order among equals: likes of 30, 80, 80 become 80, 80, 30 with
  // the earlier 80 still in front.
  out.StableSort([](const LikeData& a, const LikeData& b) { return a.like > b.like; });
  return out;
}

// --- BehaviourEnd / BehaviourForced ----------------------------------------------------------

void BehaviourMotor::BehaviourEnd() {
  // Modes such as FOLLOW and TALKIDLE switch some of these off while they run, so they are
  // switched on before the next mode is chosen.
  EnableTrigger(true);
  EnableGaze(true);
  EnableAgent(true);
  // A standing order comes before the route: a character that was told to follow and got
  // interrupted goes back to following targetPlayer.
  if (inOrder) {
    actionMode = actionOrder;
    target = targetPlayer;
    ShowActionText();
    // TELL is done once. With inOrder cleared, the next call goes on to the route or to idling
    // instead of telling again.
    if (actionOrder == ActionMode::TELL) inOrder = false;
    return;
  }
  if (inSubState) {
    // Drops the current point of the area's route; the mode then becomes IDLE below.
    if (npcSubPatrol) npcSubPatrol->routeNum = -1;
  } else {
    if (!freeMode) ResumePatrol();
    // Only a route that is active and whose point has not been reached leads to MOVE.
    if (NpcPatrol* p = npcPatrol.get(); p && p->inPatrol && !p->arrival) {
      // A route point that is gone (or a route without points) leaves the character idle.
      if (bw::GameObject* point = p->CurrentPointTarget()) {
        actionMode = ActionMode::MOVE;
        target = point;
        return;
      }
    }
  }
  actionMode = ActionMode::IDLE;
}

void BehaviourMotor::BehaviourForced() {
  // Should BehaviourEnd run next, it finds GETON as the order. OnUpdate turns that mode into IDLE
  // within the frame and clears inOrder, so the interrupted order does not come back.
  inOrder = true;
  actionOrder = ActionMode::GETON;
  EnableTrigger(true);
  EnableGaze(true);
  // During an attack targetPlayer is the one being chased, and IsPursuing compares against it, so
  // it is kept.
  if (!inAttack) targetPlayer = nullptr;

  // Timed modes stay as they are and only get their clock moved to kForcedEndTime, which leaves
  // the ending to the component that owns the clock.
  switch (actionMode) {
    case ActionMode::TALK:
      if (npcTalk) {
        npcTalk->currentTime = kForcedEndTime;
        npcTalk->talkTime = kForcedEndTime;
      }
      break;
    case ActionMode::TELL:
      if (npcTell) npcTell->currentTime = kForcedEndTime;
      break;
    case ActionMode::TOILET:
      if (npcVital && npcVital->vToilet) npcVital->vToilet->currentTime = kForcedEndTime;
      break;
    case ActionMode::ACTION:
      if (npcAction) npcAction->currentTime = kForcedEndTime;
      break;
    case ActionMode::ATTACK:
      if (crisisHandler) crisisHandler->currentTime = kForcedEndTime;
      break;
    case ActionMode::POSE:
      if (npcPose) npcPose->currentTime = kForcedEndTime;
      break;
    case ActionMode::IDLE:
    case ActionMode::MOVE:
    case ActionMode::COME:
    case ActionMode::STAY:
    case ActionMode::FOLLOW:
    case ActionMode::TALKIDLE:
      // These modes have no clock to move, so they end right here, and the GETON order set at the
      // top is taken back.
      actionMode = ActionMode::IDLE;
      actionOrder = ActionMode::IDLE;
      inOrder = false;
      target = nullptr;
      speed = 0;
      break;
    case ActionMode::GETON:
    case ActionMode::SUBMOVE:
      break;
  }

  // Desire, jealousy, escape and attack are flags that can be set alongside another mode, so their
  // clocks are handled outside the switch.
  if (npcVital) {
    if (inDesire && npcVital->vDesire) npcVital->vDesire->currentTime = kForcedEndTime;
    if (inJealousy && npcVital->vJealousy) npcVital->vJealousy->currentTime = kForcedEndTime;
  }
  if ((inEscape || inAttack) && crisisHandler) crisisHandler->currentTime = kForcedEndTime;

  inToilet = false;
  // The area visit ends too, which is why a caller starting a new one has to set inSubState after
  // this method and not before it.
  if (inSubState) {
    if (npcSubPatrol) {
      npcSubPatrol->endTime = 0;
      npcSubPatrol->route = 0;
      npcSubPatrol->routeNum = -1;
    }
    inSubState = false;
  }

  // Eating is an animation bool and no mode of its own, so the switch above does not reach it.
  SetAnimBool(AnimName::IsEat, false);
  if (npcIdle) {
    npcIdle->callNow = false;
    npcIdle->tellNow = false;
  }
  // An attack cut short must not leave its check flag or its collider switched on.
  if (attackHandler) attackHandler->isAttack = false;
  EnableAttackCollider(false);
}

// --- items -----------------------------------------------------------------------------------

bool BehaviourMotor::AttachItem(Item& item, bw::GameObject& go, bw::GameObject* parent) {
  const int slot = BodySlot();
  // The parent comes first, because the position, angles and scale that follow are relative to it.
  if (parent) go.transform().SetParent(&parent->transform(), false);
  go.transform().SetLocalPosition(item.pos[static_cast<size_t>(slot)]);
  go.transform().SetLocalEulerAngles(item.rot[static_cast<size_t>(slot)]);
  go.transform().SetLocalScale(item.scale);
  // A kinematic body is not moved by gravity or collisions, so the item stays where the hand or
  // back carries it.
  if (auto* body = item.rg.get() ? item.rg.get() : go.GetComponent<bw::Rigidbody>()) body->isKinematic = true;
  // Without its collider a carried item neither pushes its carrier nor sets off contacts.
  if (item.boxCollider) item.boxCollider->SetEnabled(false);
  if (item.itemText) item.itemText->SetEnabled(false);
  return true;
}

bool BehaviourMotor::ItemPickUp(bw::GameObject* itemObj) {
  if (!itemObj) return false;
  Item* item = itemObj->GetComponent<Item>();
  if (!item) return false;
  // Each place carries one item. A full one refuses, and the new item is left untouched.
  switch (item->handType) {
    case Item::ONE_HAND:
    case Item::TWO_HAND:  // held in the right hand like a one-hand item
      if (pickupHandR) return false;
      pickupHandR = itemObj;
      return AttachItem(*item, *itemObj, handR.get());
    case Item::SHOULDER_R:
    case Item::BACKPACK:  // carried on the back like a right shoulder item
      if (pickupShoulderR) return false;
      pickupShoulderR = itemObj;
      return AttachItem(*item, *itemObj, spine.get());
    case Item::SHOULDER_L:
      if (pickupShoulderL) return false;
      pickupShoulderL = itemObj;
      return AttachItem(*item, *itemObj, spine.get());
    case Item::FOOT:
      return false;  // kicked, never carried
  }
  return false;
}

// Equips a copy and leaves the template as it is. Returns false for a missing template, one
// without an Item, an unsupported hand type or a full slot.
bool BehaviourMotor::StartEquip(bw::GameObject* startItem) {
  if (!startItem) return false;
  Item* proto = startItem->GetComponent<Item>();
  if (!proto) return false;
  bw::Ref<bw::GameObject>* slotRef = nullptr;
  bw::GameObject* parent = nullptr;
  switch (proto->handType) {
    case Item::ONE_HAND:
      slotRef = &pickupHandR;
      parent = handR.get();
      break;
    case Item::SHOULDER_L:
      slotRef = &pickupShoulderL;
      parent = spine.get();
      break;
    case Item::SHOULDER_R:
      slotRef = &pickupShoulderR;
      parent = spine.get();
      break;
    // TWO_HAND, BACKPACK and FOOT items are not handed out at the start, although ItemPickUp
    // accepts the first two.
    default:
      return false;
  }
  // Tested before Instantiate, so a refusal leaves no stray copy in the scene.
  if (*slotRef) return false;
  bw::Runtime* rt = gameObject()->runtime();
  if (!rt) return false;
  bw::GameObject* copy = rt->Instantiate(*startItem);
  if (!copy) return false;
  Item* item = copy->GetComponent<Item>();
  if (!item) return false;
  *slotRef = copy;
  return AttachItem(*item, *copy, parent);
}

void BehaviourMotor::DropItem(bw::GameObject* itemObj) {
  if (!itemObj) return;
  Item* item = itemObj->GetComponent<Item>();
  // Empties whichever slot held the object; one that was in no slot is still put down by the steps
  // below.
  for (auto* slot : {&pickupHandL, &pickupHandR, &pickupShoulderL, &pickupShoulderR})
    if (slot->get() == itemObj) *slot = nullptr;
  if (item && item->boxCollider) {
    // No longer a trigger, the collider is solid and the item can come to rest on the ground. The
    // sphere is used only when there is no box.
    item->boxCollider->isTrigger = false;
    item->boxCollider->SetEnabled(true);
  } else if (item && item->sphereCollider) {
    item->sphereCollider->isTrigger = false;
    item->sphereCollider->SetEnabled(true);
  }
  // Detached before the position is set, so the item no longer moves with the hand or back.
  itemObj->transform().SetParent(nullptr, true);
  if (item && item->itemText) item->itemText->SetEnabled(true);
  if (auto* body = (item && item->rg) ? item->rg.get() : itemObj->GetComponent<bw::Rigidbody>())
    body->isKinematic = false;
  // The tag is what OnTriggerEnter looks for, so dropped food can be picked up again.
  itemObj->SetTag("Item");
  const int objectLayer = bw::LayerMask::NameToLayer("Object");
  // A negative index means that the layer is unknown; the item then keeps the one it has.
  if (objectLayer >= 0) itemObj->SetLayer(objectLayer);
  // Released 1.5 units above the character's origin, along its own up direction, and falls from
  // there.
  itemObj->transform().SetPosition(transform()->position() + 1.5f * transform()->up());
}

void BehaviourMotor::EndEat() {
  bw::GameObject* held = pickupHandR.get();
  Item* food = held ? held->GetComponent<Item>() : nullptr;
  // Only food in the right hand counts; with anything else there the mode and the animation stay
  // unchanged.
  if (!food || food->itemType != Item::FOOD) return;
  NpcData& r = record();
  // With hungry at 70 and a calorie of 30, 40 remains and the floating text says "Hungry -30".
  r.hungry -= food->calorie;
  if (npcVital && npcVital->vHungry) npcVital->vHungry->hungry = false;
  SayText("うまい", "Delicious");
  std::vector<std::string> lines{"Hungry -" + FloatText(food->calorie)};
  // Compared with the item's Japanese name, whatever the device's language is.
  if (food->itemName == "コーラ") {
    r.toilet += 50;
    lines.emplace_back("Toilet +50");
  }
  r.LimitValue();  // eaten below 0 or drunk above 200: back in range at once
  if (bw::Runtime* rt = gameObject()->runtime()) {
    bw::Vec3 at = transform()->position();
    // Going against the camera's forward direction moves the text 0.2 toward the viewer, so the
    // body hides less of it.
    if (bw::Camera* cam = bw::Camera::main()) at -= 0.2f * cam->transform()->forward();
    UpMoveText::Emit(*rt, at, std::move(lines));
    // The slot is emptied before the object goes, so the hand is free for the next item at once.
    pickupHandR = nullptr;
    rt->Destroy(held);
  }
  actionMode = ActionMode::IDLE;
  // Both the mode and the stored order are reset, so the order's mode is not taken up again after
  // the meal.
  actionOrder = ActionMode::IDLE;
  SetAnimBool(AnimName::IsEat, false);
}

// --- reflection ------------------------------------------------------------------------------

void BehaviourMotor::Reflect(bw::Reflector& r) {
  r.Field("agent", agent);
  r.Field("rg", rg);
  r.Field("animator", animator);
  r.Enum("actionMode", actionMode);
  r.Enum("actionOrder", actionOrder);
  r.Field("target", target);
  r.Field("targetPlayer", targetPlayer);
  r.Field("inToilet", inToilet);
  r.Field("inDesire", inDesire);
  r.Field("inJealousy", inJealousy);
  r.Field("inEscape", inEscape);
  r.Field("inAttack", inAttack);
  r.Field("inOrder", inOrder);
  r.Field("inSubState", inSubState);
  r.Field("attackDistanceThreshold", attackDistanceThreshold);
  r.Field("myCollisionRadius", myCollisionRadius);
  r.Field("targetCollisionRadius", targetCollisionRadius);
  r.Field("moveRadius", moveRadius);
  r.Field("searchRadius", searchRadius);
  r.Field("speed", speed);
  r.Field("triggerCollider", triggerCollider);
  r.Field("attackCollider", attackCollider);
  r.Field("actionText", actionText);
  r.Field("nameText", nameText);
  r.Field("faceIcon", faceIcon);
  r.Field("particle", particle);
  // Held as a plain component, because it may be a PlayerHud or a UIManager; WritePlayerStatus
  // finds out which by casting.
  r.ComponentRef("mainUI", mainUI, "UIManager");
  r.Field("head", head);
  r.Field("handL", handL);
  r.Field("handR", handR);
  r.Field("spine", spine);
  r.Field("foot", foot);
  r.Field("rootObj", rootObj);
  r.Field("pickupHandL", pickupHandL);
  r.Field("pickupHandR", pickupHandR);
  r.Field("pickupShoulderL", pickupShoulderL);
  r.Field("pickupShoulderR", pickupShoulderR);
  r.Field("freeMode", freeMode);
  r.Field("patrolOFF", patrolOFF);
}

// --- NpcBehaviour ----------------------------------------------------------------------------

void NpcBehaviour::OnEnable() { OrderedUpdate::OnUpdate += UpdateCallback(this, &NpcBehaviour::OnUpdate); }
// Has to name the same object and method as the += in OnEnable, or the entry would stay and a
// disabled character would go on being updated.
void NpcBehaviour::OnDisable() { OrderedUpdate::OnUpdate -= UpdateCallback(this, &NpcBehaviour::OnUpdate); }
void NpcBehaviour::Start() { Init(); }

bool NpcBehaviour::OnMessage(std::string_view op, const bw::MessageArg&) {
  // The receiving end of ForceBehaviour.
  if (op == "BehaviourForced") {
    BehaviourForced();
    return true;
  }
  if (op == "EndEat") {
    EndEat();
    return true;
  }
  return false;
}

void NpcBehaviour::Reflect(bw::Reflector& r) {
  BehaviourMotor::Reflect(r);
  r.Field("talkIdleTime", talkIdleTime);
}

void NpcBehaviour::OnUpdate() {
  // The order of the steps matters. The timetable runs before the switch, so a mode it sets is
  // carried out in the same frame, and the GETON step runs after it.
  const float dt = FrameTime();
  // 1. The timetable.
  if (!patrolOFF && npcPatrol) npcPatrol->Movement(*this);

  // 2. The current mode.
  switch (actionMode) {
    case ActionMode::IDLE:
      if (npcIdle) npcIdle->Thinking(*this);
      break;
    case ActionMode::MOVE:
      if (npcMove) npcMove->Movement(*this);
      break;
    case ActionMode::FOLLOW:
    case ActionMode::COME:
      if (actionMode == ActionMode::COME && !target) break;  // a COME without a target waits
      if (!target) {
        // A FOLLOW whose target is gone ends its order. The return also skips the cool-downs,
        // needs and crisis steps for this frame.
        if (npcMove) npcMove->OrderEnd(*this);
        return;
      }
      // Repeated every frame of the mode, so the pause holds even if something resumed the patrol
      // meanwhile.
      PausePatrol();
      // With its trigger off the character starts no talk and picks up no food on the way;
      // BehaviourEnd switches it on again.
      EnableTrigger(false);
      if (npcMove) npcMove->Movement(*this);
      break;
    case ActionMode::TALK:
      PausePatrol();
      if (npcTalk) npcTalk->Talking(*this, 1, 1);
      break;
    case ActionMode::TELL:
      PausePatrol();
      if (npcTell) npcTell->Tell(*this, 5);
      break;
    case ActionMode::TOILET:
      PausePatrol();
      if (npcVital && npcVital->vToilet) npcVital->vToilet->Toilet(*this);
      break;
    case ActionMode::ACTION:
      PausePatrol();
      if (npcAction) npcAction->Action(*this);
      break;
    case ActionMode::TALKIDLE:
      talkIdleTime += dt;
      // The limit for a talk menu that never lets go of the character: the frame times add up to
      // 120 seconds, then it is set free.
      if (talkIdleTime >= 120.0f) {
        talkIdleTime = 0;
        actionMode = ActionMode::IDLE;
        // Released by the fallback rather than by the menu: contacts and the timetable
        // come back as they do when the player closes the menu.
        EnableTrigger(true);
        if (!freeMode) ResumePatrol();
        return;
      }
      PausePatrol();
      // Written every frame, so the character stands still while the menu is open, whatever else
      // sets its speed.
      SetInputVertical(0);
      EnableAgent(false);
      EnableTrigger(false);
      speed = 0;
      SetAgentSpeed(0);
      break;
    case ActionMode::ATTACK:
      if (npcAttack) npcAttack->Attack(*this);
      break;
    case ActionMode::POSE:
      // A poseNum above 2 plays nothing here, and the mode simply lasts until something else
      // changes it.
      if (npcPose && npcPose->poseNum <= 2) npcPose->PlayPose(*this, npcPose->poseNum);
      break;
    // Nothing to do each frame; GETON is dealt with right after the switch.
    case ActionMode::STAY:
    case ActionMode::GETON:
    case ActionMode::SUBMOVE:
      break;
  }

  // 3. GETON lasts no longer than the frame it was written in.
  if (actionMode == ActionMode::GETON) {
    // Clearing inOrder matters as much as the mode, or BehaviourEnd would bring GETON back.
    actionMode = ActionMode::IDLE;
    inOrder = false;
  }

  // 4. Cool-downs.
  if (npcTalk && npcTalk->talkInterval > 0) npcTalk->talkInterval -= dt;
  // The last step may end just below zero: 0.010 less a frame of 0.016 leaves -0.006, and counting
  // stops. Readers therefore test for <= 0 or > 0, not for equality.
  if (npcTell && npcTell->tellInterval > 0) npcTell->tellInterval -= dt;
  if (npcAction && npcAction->actionInterval > 0) npcAction->actionInterval -= dt;

  // 5. Needs.
  if (npcVital) npcVital->VitalObserv(*this);

  // 6. Crisis timeout.
  if (crisisHandler) crisisHandler->Observ(*this);

  // 7. The avatar's status lines.
  if (npcManager && record().pid == 256) WritePlayerStatus();
}

void NpcBehaviour::WritePlayerStatus() {
  // npcManager is used below without a check, because OnUpdate calls this only when there is one.
  bw::Component* ui = mainUI.get();
  if (!ui) return;
  const NpcData& r = record();
  const std::string bottom = PlayerBottomStatusLine(r.hp, r.money, r.repute);
  // The interface is tried first; otherwise the UIManager's text fields are written directly. The
  // bottom line is refreshed on each call, the longer status only while isStatus is set.
  if (auto* hud = dynamic_cast<PlayerHud*>(ui)) {
    if (npcManager->isStatus) hud->SetPlayerStatus(npcManager->OnStatus());
    hud->SetPlayerBottomStatus(bottom);
  } else if (auto* m = dynamic_cast<UIManager*>(ui)) {
    if (npcManager->isStatus && m->playerStatusText) m->playerStatusText->text = npcManager->OnStatus();
    if (m->playerBottomStatusText) m->playerBottomStatusText->text = bottom;
  }
}

// --- contacts --------------------------------------------------------------------------------

void NpcBehaviour::OnTriggerEnter(bw::Collider* other) {
  // Tests the object touched against one kind of contact after another. The blocks are separate,
  // so one object can match several, except that a character ends the method in its own block.
  if (!other) return;
  bw::GameObject* o = other->gameObject();
  if (!o) return;

  // 1. The player.
  if (o->CompareTag("Player")) {
    PlayerTalkPartner* partner = FindPlayerTalkPartner(o);
    // A missing component counts as an interval of 0, so it does not prevent the talk.
    const float myInterval = npcTalk ? npcTalk->talkInterval : 0;
    const float playerInterval = partner ? partner->commandInterval() : 0;
    if (myInterval <= 0 && playerInterval <= 0 && !BusyForTalk()) {
      StartTalkWith(o);
      if (partner) {
        // Keeps the next character the player touches from starting another talk at once.
        partner->SetCommandInterval(5);
        partner->AddTalkChances(*this);
      }
    }
  }

  // 2. Another character.
  if (o->CompareTag("NPC")) {
    // A character that cannot talk now (cooling down, or busy) needs no partner: the
    // partner is looked up only when the contact may start a conversation.
    if (npcTalk && npcTalk->talkInterval > 0) return;
    if (BusyForTalk()) return;
    // The collider may belong to a child object, so the behaviour is looked for upward; finding
    // this character itself means that it touched its own collider.
    NpcBehaviour* nb = o->GetComponentInParent<NpcBehaviour>();
    if (!nb || nb == this) return;
    // Both sides must have cooled down, or a character fresh from one talk would be drawn into the
    // next.
    if (nb->npcTalk && nb->npcTalk->talkInterval > 0) return;
    // The partner's mode is tested in detail: these activities are not interrupted by a chat,
    // while modes such as IDLE and MOVE are.
    switch (nb->actionMode) {
      case ActionMode::COME:
      case ActionMode::FOLLOW:
      case ActionMode::TELL:
      case ActionMode::TOILET:
      case ActionMode::ACTION:
      case ActionMode::POSE:
      case ActionMode::ATTACK:
        return;
      default:
        break;
    }
    // A teacher or police officer chasing its culprit is not drawn into a chat by it.
    if (nb->inAttack) return;
    // Both sides are put into TALK within this one contact, each with the other as target, so
    // neither is left talking alone.
    StartTalkWith(nb->gameObject());
    if (npcTalk) {
      // The same three calls follow for the partner with the arguments swapped, so each side gets
      // its own chances.
      npcTalk->PraiseProb(*nb, *this);
      npcTalk->AbuseProb(*nb, *this);
      npcTalk->EncourageProb(*nb, *this);
    }
    nb->StartTalkWith(gameObject());
    if (nb->npcTalk) {
      nb->npcTalk->PraiseProb(*this, *nb);
      nb->npcTalk->AbuseProb(*this, *nb);
      nb->npcTalk->EncourageProb(*this, *nb);
    }
    return;
  }

  // 3. Food lying about.
  if (o->CompareTag("Item")) {
    bw::GameObject* itemObj = o;
    Item* item = o->GetComponent<Item>();
    // When a child's collider was touched, the Item sits further up, and the object that owns it
    // has to be picked up, not the child.
    if (!item)
      if ((item = o->GetComponentInParent<Item>())) itemObj = item->gameObject();
    // ItemPickUp comes last in the test because it already takes the item; it is reached only for
    // food and returns false when the item's place is full.
    if (item && item->itemType == Item::FOOD && ItemPickUp(itemObj)) {
      SayText("いいもの見っけ", "Found it");
      actionMode = ActionMode::IDLE;
    }
  }

  // 4. Pool water.
  if (o->CompareTag("Pool")) SetAnimBool(AnimName::IsSwim, true);

  // 5. A changing room.
  if (o->name() == "ClothChange") {
    // The manager's reference is preferred; the search through the children serves characters
    // without one.
    PartsConfig* parts = npcManager && npcManager->partsConfig ? npcManager->partsConfig.get()
                                                               : GetComponentInChildren<PartsConfig>(true);
    auto* room = o->GetComponent<UniformC>();
    if (parts && !parts->mesh.empty() && room) {
      const int chara = npcManager ? npcManager->charaType() : 0;
      // A room without an outfit for this body type leaves the character as it is.
      const int mesh = room->MeshFor(ToString(static_cast<NetworkPlayer::CharaType>(chara)), -1);
      // Only the look changes. The manager's own mesh and uniform stay as they were, and
      // OnTriggerExit puts them back on.
      if (mesh >= 0) parts->UniformChange(mesh, 0);
    }
  }

  // 6. An area volume.
  if (o->CompareTag("SubState") && !inSubState && !inJealousy && !inDesire && !inAttack && !inToilet) {
    // Has to come first: BehaviourForced ends any area visit, so flag, route and end time set
    // before it would be at risk of being wiped.
    InvokeForced();
    patrolOFF = true;
    // A stop and not a pause, so BehaviourEnd cannot send the character back to the timetable's
    // route in the meantime.
    StopPatrol();
    inSubState = true;
    if (NpcSubPatrol* sub = npcSubPatrol.get()) {
      sub->routeNum = -1;
      // The hour is read from setMinute and the minute from setSeconds.
      const int hour = timeManager ? timeManager->setMinute : 0;
      const int minute = timeManager ? timeManager->setSeconds : 0;
      // One hour from now in minutes of the day, wrapping at midnight: 10:30 gives 11 * 60 + 30 =
      // 690, and 23:15 gives 0 * 60 + 15 = 15.
      sub->endTime = static_cast<float>(((hour + 1) % 24) * 60 + minute);
      const std::string& n = o->name();
      // The volume's name selects the route; a name that is not listed leaves the route number as
      // it was.
      if (n == "SubState_Pool") sub->route = 0;
      else if (n == "SubState_Ground") sub->route = 1;
      else if (n == "SubState_Gym") sub->route = 2;
      else if (n == "SubState_Caffeteria") sub->route = 3;
    }
  }
}

void NpcBehaviour::OnTriggerExit(bw::Collider* other) {
  if (!other) return;
  bw::GameObject* o = other->gameObject();
  if (!o) return;
  // Undoes what entering the water switched on.
  if (o->CompareTag("Pool")) SetAnimBool(AnimName::IsSwim, false);
  if (o->name() == "ClothChange") {
    PartsConfig* parts = npcManager && npcManager->partsConfig ? npcManager->partsConfig.get()
                                                               : GetComponentInChildren<PartsConfig>(true);
    // Unlike on entering, the manager is required, because the outfit to go back to is stored
    // there.
    if (parts && !parts->mesh.empty() && npcManager) parts->UniformChange(npcManager->mesh, npcManager->uniform);
  }
}
