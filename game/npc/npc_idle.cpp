/*
 * Decides what an idle character does next and writes it into its NpcBehaviour, mostly as a target
 * with the mode MOVE; the walking itself happens elsewhere. Thinking tests the urgent states in
 * order and returns at the first that applies. With none, IdleChoice draws a mode from one of
 * three pools and passes it to an idle behaviour object, standing still if that object declines.
 * The flags call, callNow and tellNow tie the escape step to the calls for help: CallHandler
 * decides once, and Thinking holds back the flight while callNow or tellNow is set.
 */
#include "game/npc/npc_idle.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "game/core/list_extension.h"
#include "game/core/probability_calclator.h"
#include "game/core/text_localizer.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_move.h"
#include "game/npc/npc_vital.h"
#include "game/population/person_manager.h"
#include "game/ui/ui_manager.h"

namespace {

// The shared game manager reference is tried first; the search by name covers the time when it is
// not set. Callers must expect null.
PersonManager* Population(bw::Runtime* rt) {
  bw::GameObject* gm = PersonManager::gameManager.get();
  if (!gm && rt) gm = rt->Find("GameManager");
  return gm ? gm->GetComponent<PersonManager>() : nullptr;
}

// Unlike Population, this falls back to a search by type, so a HUD that sits on some other object
// is found as well.
UIManager* Hud() {
  if (bw::GameObject* gm = PersonManager::gameManager.get())
    if (auto* ui = gm->GetComponent<UIManager>()) return ui;
  bw::Runtime* rt = bw::Runtime::Current();
  return rt ? rt->FindObjectOfType<UIManager>() : nullptr;
}

// A person's object by pid, through the population (null when missing).
bw::GameObject* PersonObject(bw::Runtime* rt, int pid) {
  PersonManager* pm = Population(rt);
  return pm ? pm->SearchPerson(pid) : nullptr;
}

// Tells whether a person can no longer be followed; the null test comes first because the other
// two need an object.
bool Gone(const bw::GameObject* go) { return !go || go->CompareTag("Corpse") || !go->activeInHierarchy(); }

// A uniformly random entry of a pool: the pool is shuffled in place and its first entry taken.
bool Draw(std::vector<ActionMode>& pool, ActionMode& out) {
  // An empty pool leaves `out` untouched and reports false. Repeated entries act as weights: a
  // pool of MOVE, MOVE, TALK yields MOVE two times in three.
  if (pool.empty()) return false;
  ArrayExtension::Shuffle(pool);
  out = pool.front();
  return true;
}

// The modes travel through the reflector as integers. The pool is rebuilt from `values`
// afterwards, so one function serves both directions: whatever the reflector left in the list
// becomes the pool.
void ReflectPool(bw::Reflector& r, const char* name, std::vector<ActionMode>& pool) {
  std::vector<int> values;
  values.reserve(pool.size());
  for (ActionMode m : pool) values.push_back(static_cast<int>(m));
  r.Field(name, values);
  pool.clear();
  for (int v : values) pool.push_back(static_cast<ActionMode>(v));
}

}  // namespace

// True means that a HUD exists, not that a line was added. The pid is part of the compared text,
// so the same event from two characters gives two lines.
bool AddPersonMessageOnce(int pid, const std::string& jpn, const std::string& eng) {
  UIManager* ui = Hud();
  if (!ui) return false;
  std::string text = TextLocalizer::textSet(UIManager::PersonMessage(pid, jpn), UIManager::PersonMessage(pid, eng));
  if (std::find(ui->msg.begin(), ui->msg.end(), text) == ui->msg.end()) ui->AddMessage(std::move(text));
  return true;
}

// --- the idle behaviours ----------------------------------------------------------------------

bool IdleMove::Move(NpcBehaviour& nb, bw::GameObject* myObj) {
  bw::Runtime* rt = myObj ? myObj->runtime() : nullptr;
  if (!rt) return true;
  const bw::Vec3 here = myObj->transform().position();
  // Comparing squares saves a root per object: with a moveRadius of 5 the limit is 25, and an
  // object 3 m along x and 4 m along z is just inside.
  const float r2 = nb.moveRadius * nb.moveRadius;
  std::vector<bw::GameObject*> near;
  for (const char* tag : {"Player", "NPC", "Item", "StayPoint", "ShopPoint", "Locker"})
    for (bw::GameObject* go : rt->FindGameObjectsWithTag(tag)) {
      // The character may carry one of these tags itself and would otherwise be found at distance
      // 0.
      if (go == myObj) continue;
      const bw::Vec3 d = go->transform().position() - here;
      if (glm::dot(d, d) <= r2) near.push_back(go);
    }
  // Returning true with the mode still IDLE keeps inBehaviour set, so IdleChoice draws again on
  // the next frame instead of waiting out another second.
  if (near.empty()) return true;
  ArrayExtension::Shuffle(near);
  nb.actionMode = ActionMode::MOVE;
  nb.EnableAgent(true);
  nb.target = near.front();
  nb.speed = 0;
  return true;
}

bool IdleDesire::DesireBehavior(NpcBehaviour& nb, ActionMode actionMode, bw::GameObject* myObj) {
  auto favourites = nb.FavoriteLike();
  bw::GameObject* partner = favourites.empty() ? nullptr : PersonObject(myObj->runtime(), favourites[0].pid);
  // Tested before the drawn mode, so a lost favourite ends the episode whatever was drawn.
  if (Gone(partner)) {
    if (nb.npcVital && nb.npcVital->vDesire) nb.npcVital->vDesire->currentTime = BehaviourMotor::kForcedEndTime;
    return true;
  }
  // Refusing the other modes makes IdleChoice stand the character still until the next draw.
  if (actionMode != ActionMode::MOVE) return false;
  nb.actionMode = ActionMode::MOVE;
  nb.target = partner;
  nb.speed = 0;
  nb.PausePatrol();
  nb.SayText("ドキドキ", "DOKI-DOKI");
  nb.ShowFaceIcon(4);
  return true;
}

bool IdleJealousy::JealousyBehavior(NpcBehaviour& nb, ActionMode actionMode, bw::GameObject* myObj) {
  VitalJealousy* need = nb.npcVital ? nb.npcVital->vJealousy.get() : nullptr;
  // The target list is read only after the need and its first entry are known to exist; a missing
  // need ends up as a missing rival below.
  bw::GameObject* rival = need && !need->target.empty() ? PersonObject(myObj->runtime(), need->target[0].pid) : nullptr;
  if (Gone(rival)) {
    if (need) need->currentTime = BehaviourMotor::kForcedEndTime;
    return true;
  }
  if (actionMode != ActionMode::MOVE) return false;
  nb.actionMode = ActionMode::MOVE;
  nb.target = rival;
  nb.speed = 0;
  nb.PausePatrol();
  nb.SayText("嫉妬中！", "Jealousy！");
  nb.ShowFaceIcon(2);
  return true;
}

// --- NpcIdle -----------------------------------------------------------------------------------

void NpcIdle::CreateBehaviours() {
  // Filling just the empty slots keeps behaviour objects that were put in beforehand and makes
  // repeated calls harmless.
  if (!idleDesire) idleDesire = std::make_shared<IdleDesire>();
  if (!idleJealousy) idleJealousy = std::make_shared<IdleJealousy>();
  if (!idleTalk) idleTalk = std::make_shared<IdleTalk>();
  if (!idleMove) idleMove = std::make_shared<IdleMove>();
  if (!idleTell) idleTell = std::make_shared<IdleTell>();
}

void NpcIdle::Awake() { CreateBehaviours(); }

// Clearing inBehaviour is what brings back the one-second wait; without it IdleChoice would draw
// on each frame.
void NpcIdle::StandStill(NpcBehaviour& nb) {
  nb.actionMode = ActionMode::IDLE;
  inBehaviour = false;
  nb.StandStill();
}

void NpcIdle::Thinking(NpcBehaviour& nb) {
  // Repeated here so that the behaviour objects exist even if Awake has not run.
  CreateBehaviours();
  bw::GameObject* self = nb.gameObject();
  bw::Runtime* rt = self->runtime();

  // 1. An area sub-route.
  if (nb.inSubState) {
    SubState(nb);
    return;
  }

  // 2. The toilet.
  if (nb.inToilet) {
    const char* tag = nb.record().sex == NpcData::Sex::FEMALE ? "Toilet_L" : "Toilet_M";
    // The search is repeated on each pass, so a waiting character sets off as soon as a toilet is
    // found. Until then its agent is off, and a "Wait for you" text already showing is left in
    // place.
    if (bw::GameObject* toilet = nb.SearchTarget(self, tag)) {
      nb.target = toilet;
      nb.actionMode = ActionMode::MOVE;
      nb.SetActionText("トイレ!", "Toilet");
    } else {
      nb.SetInputVertical(0);
      nb.EnableAgent(false);
      if (nb.ActionTextValue() != TextLocalizer::textSet("トイレまだ？", "Wait for you"))
        nb.SetActionText("トイレ行きたい", "Toilet");
    }
    nb.speed = 0;
    nb.SetAgentSpeed(0);
    nb.patrolOFF = true;
    nb.StopPatrol();
    nb.ShowActionText();
    return;
  }

  // 3. Escape.
  if (nb.inEscape) {
    CallHandler(nb);
    // CallHandler may have set either flag just now. Going on would replace the teacher as target,
    // or send a character off in the middle of its phone call.
    if (callNow || tellNow) return;
    std::vector<bw::GameObject*> points = rt ? rt->FindGameObjectsWithTag("StayPoint") : std::vector<bw::GameObject*>{};
    if (points.empty()) {
      // Nowhere to run to: the character cowers where it is.
      nb.StandStill();
      nb.SayText("キャー！", "eeeeeeek!");
      return;
    }
    ArrayExtension::Shuffle(points);
    nb.target = points.front();
    nb.speed = 0;
    nb.actionMode = ActionMode::MOVE;
    nb.SayText("キャー！", "eeeeeeek!");
    return;
  }

  // 4. Hunger (a campus without a "Caffe" point leaves the character to the steps below).
  VitalHungry* hunger = nb.npcVital ? nb.npcVital->vHungry.get() : nullptr;
  // A pursuing character is excluded, because this step comes first and would otherwise swap the
  // culprit for a meal.
  if (!nb.inAttack && hunger && hunger->hungry && rt) {
    std::vector<bw::GameObject*> caffes = rt->FindGameObjectsWithTag("Caffe");
    if (!caffes.empty()) {
      ArrayExtension::Shuffle(caffes);
      nb.target = caffes.front();
      nb.SayText("腹減った!", "I'm Hungry!");
      nb.speed = 0;
      nb.actionMode = ActionMode::MOVE;
      nb.patrolOFF = true;
      nb.StopPatrol();
      return;
    }
  }

  // 5. Pursuit of the culprit.
  if (nb.inAttack) {
    // Set again on each pass, since an earlier step or behaviour may have left another target.
    nb.target = nb.targetPlayer;
    if (!nb.target) {
      ForceBehaviour(self);
      return;
    }
    if (nb.InAttackRange()) {
      nb.actionMode = ActionMode::ATTACK;
      return;
    }
    nb.speed = 0;
    nb.actionMode = ActionMode::MOVE;
    nb.SayText("待ちなさい！", "HEY YOU!!");
    return;
  }

  // 6. The idle choice.
  IdleChoice(nb);
}

bool NpcIdle::SubState(NpcBehaviour& nb) {
  NpcSubPatrol* sub = nb.npcSubPatrol.get();
  // The end time compares on the 24-hour circle: a sub-route entered at 23:40 runs to 00:40.
  if (!sub || DayClock::Reached(DayClock::Now(nb), static_cast<int>(sub->endTime))) {
    SubStateEnd(nb);
    return true;
  }
  SubRouteListBase* route = sub->CurrentRoute();
  if (!route) {
    // An area without a route: the character stands there until the end time.
    nb.StandStill();
    return true;
  }
  const int steps = static_cast<int>(route->subRouteList.size());
  // SubStateEnd leaves routeNum at -1, so counting up before use makes the first step number 0.
  // With three steps, 2 becomes 3: a looping route goes back to 0, any other ends here.
  if (sub->routeNum < steps) ++sub->routeNum;
  if (sub->routeNum >= steps) {
    if (!route->loop) {
      SubStateEnd(nb);
      return true;
    }
    sub->routeNum = 0;
  }
  // A reference, so the shuffle reorders the route's own list; one of several alternative points
  // is thus picked anew at each visit.
  auto& choices = route->subRouteList[static_cast<size_t>(sub->routeNum)].subRouteBase;
  if (choices.size() > 1) ArrayExtension::Shuffle(choices);
  bw::GameObject* t = choices.empty() ? nullptr : choices.front().target.get();
  if (!t) {
    // A step without a point: the next frame takes the next step.
    nb.StandStill();
    return true;
  }
  nb.target = t;
  nb.speed = 0;
  nb.actionMode = ActionMode::MOVE;
  nb.actionOrder = ActionMode::IDLE;
  return true;
}

// Puts the sub-route back to its unstarted state, with routeNum at -1 for the count in SubState,
// and leaves through GETON without a target. A character in free mode has no patrol restarted.
void NpcIdle::SubStateEnd(NpcBehaviour& nb) {
  if (NpcSubPatrol* sub = nb.npcSubPatrol.get()) {
    sub->endTime = 0;
    sub->route = 0;
    sub->routeNum = -1;
  }
  nb.inSubState = false;
  nb.speed = 0;
  nb.target = nullptr;
  nb.actionMode = ActionMode::GETON;
  if (!nb.freeMode) nb.RestartPatrol();
}

// Waits until currentTime has passed DECISION_TIME, then draws. With frames of 0.25 s, five calls
// bring it to 1.25, since 1.0 still counts as waiting, and the sixth draws and resets it to 0.
// From then on inBehaviour lets a draw through on each call, until StandStill clears it.
void NpcIdle::IdleChoice(NpcBehaviour& nb) {
  if (currentTime <= DECISION_TIME) {
    currentTime += nb.FrameTime();
    if (!inBehaviour) return;
  } else {
    inBehaviour = true;
    currentTime = 0;
  }
  bw::GameObject* self = nb.gameObject();
  ActionMode drawn = ActionMode::IDLE;
  bool handled = false;
  // Desire goes before jealousy when both are set. An empty pool leaves `handled` false, so the
  // character stands still.
  if (nb.inDesire) {
    if (Draw(randomActionB, drawn)) handled = idleDesire->DesireBehavior(nb, drawn, self);
  } else if (nb.inJealousy) {
    if (Draw(randomActionC, drawn)) handled = idleJealousy->JealousyBehavior(nb, drawn, self);
  } else if (Draw(randomAction, drawn)) {
    switch (drawn) {
      case ActionMode::MOVE:
        handled = idleMove->Move(nb, self);
        break;
      case ActionMode::TALK:
        handled = idleTalk->Talk(nb, self);
        break;
      case ActionMode::TELL:
        handled = idleTell->Tell(nb, self);
        break;
      default:
        break;
    }
  }
  if (!handled) StandStill(nb);
}

// The teacher is rolled for only after the police roll fails, which gives 30 % police, 0.7 x 30 =
// 21 % teacher and 49 % neither. `call` is set in all three cases, and also when no teacher is
// found, so the decision is not repeated.
void NpcIdle::CallHandler(NpcBehaviour& nb) {
  if (call) return;
  if (ProbabilityCalclator::DetectFromPercent(CALL_POLICE_PERCENT)) {
    callNow = true;  // from this frame on: the routine sets it too, at once
    StartCoroutine(CallPolice(bw::Ref<NpcBehaviour>(&nb)));
  } else if (ProbabilityCalclator::DetectFromPercent(TELL_TEACHER_PERCENT)) {
    PersonManager* pm = Population(nb.gameObject()->runtime());
    NpcBehaviour* teacher = nullptr;
    if (pm)
      for (auto& ref : pm->npcBehaviour) {
        // The first suitable teacher in population order is taken, not the nearest; one already in
        // pursuit is passed over.
        auto* other = dynamic_cast<NpcBehaviour*>(ref.get());
        if (!other || other == &nb || !other->gameObject()->activeInHierarchy()) continue;
        if (other->record().npcType != NpcData::NpcType::TEACHER || other->inAttack) continue;
        teacher = other;
        break;
      }
    if (teacher) {
      nb.target = teacher->gameObject();
      nb.speed = 0;
      nb.actionMode = ActionMode::MOVE;
      nb.SayText("先生に伝えなきゃ！", "I have to tell my teacher!");
      const NpcData& r = nb.record();
      AddPersonMessageOnce(r.pid, r.name + "が先生を呼びに行った！", r.nameEng + " to call teacher!");
      // Set only once a teacher is the target; without one the character goes on to flee.
      tellNow = true;
    }
  }
  call = true;
}

bw::Coroutine NpcIdle::CallPolice(bw::Ref<NpcBehaviour> ref) {
  NpcBehaviour* nb = ref.get();
  if (!nb) co_return;
  callNow = true;
  nb->SayText("警察ですか！\n早く来てください！", "Police!\nPlease come early!");
  nb->SetAnimBool(AnimName::IsPhone, true);
  nb->EnableAgent(false);
  {
    const NpcData& r = nb->record();
    AddPersonMessageOnce(r.pid, r.name + "が警察に通報した！", r.nameEng + " Called the police!");
  }
  co_await bw::WaitForSeconds(POLICE_CALL_TIME);
  // The character may have been destroyed during the wait, so the pointer from before it must not
  // be used again.
  nb = ref.get();
  if (!nb) co_return;
  nb->EnableAgent(true);
  nb->SetAnimBool(AnimName::IsPhone, false);
  if (bw::Runtime* rt = gameObject()->runtime()) {
    // References are gathered before any message goes out: a receiver could destroy another unit,
    // which then shows up as null and is skipped.
    std::vector<bw::Ref<bw::GameObject>> units;
    for (bw::GameObject* go : rt->FindGameObjectsWithTag("HitBox")) units.emplace_back(go);
    for (auto& unit : units)
      if (bw::GameObject* go = unit.get()) go->SendMessageUpwards("OnDispatch");
  }
  // Lets Thinking go on to the flight, as `call` now keeps CallHandler from deciding again.
  callNow = false;
}

// The behaviour objects are left out, as they hold no state and CreateBehaviours makes them when
// needed.
void NpcIdle::Reflect(bw::Reflector& r) {
  ReflectPool(r, "randomAction", randomAction);
  ReflectPool(r, "randomActionB", randomActionB);
  ReflectPool(r, "randomActionC", randomActionC);
  r.Field("currentTime", currentTime);
  r.Field("inBehaviour", inBehaviour);
  r.Field("call", call);
  r.Field("callNow", callNow);
  r.Field("tellNow", tellNow);
}
