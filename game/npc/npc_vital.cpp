#include "game/npc/npc_vital.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_witness.h"
#include "game/npc/use_object.h"
#include "game/population/person_manager.h"

namespace {

// A rising effect left where the character stands, removed after 10 s.
void PissEffect(NpcBehaviour& nb) {
  bw::Runtime* rt = nb.gameObject()->runtime();
  if (!rt) return;
  const bw::Vec3 at = nb.transform()->position() + bw::Vec3(0, 1, 0);
  if (bw::GameObject* fx = rt->Instantiate("Effect/Piss", at, bw::Quat(1, 0, 0, 0))) {
    fx->SetActive(true);
    rt->Destroy(fx, 10.0f);
  }
}

// The end of a desire or jealousy episode: the character has a target and the time is
// up, or the target lies dead or is gone from the world.
bool EpisodeOver(const NpcBehaviour& nb, float currentTime, float limit) {
  if (nb.target.empty()) return false;
  bw::GameObject* t = nb.target.get();
  if (!t) return true;  // destroyed: as gone as an inactive one
  return currentTime >= limit || t->CompareTag("Corpse") || !t->activeInHierarchy();
}

}  // namespace

std::vector<const LikeData*> LikesBestFirst(const SharedList<LikeData>& likes) {
  std::vector<const LikeData*> out;
  out.reserve(likes.size());
  for (const LikeData& l : likes) out.push_back(&l);
  std::stable_sort(out.begin(), out.end(), [](const LikeData* a, const LikeData* b) { return a->like > b->like; });
  return out;
}

// --- hunger ------------------------------------------------------------------------------------

void VitalHungry::Observ(NpcBehaviour& nb) {
  NpcData& r = nb.record();
  if (r.hungry == 0) {
    hungry = false;
  } else if (hungry) {
    return;
  }
  r.hungry += INCREASE;
  r.LimitValue();  // a need is never seen outside its range, not even until the next frame
  if (r.hungry >= THRESHOLD) {
    hungry = true;
    nb.SayText("腹減った!", "I'm Hungry!");
    ForceBehaviour(nb.gameObject());
  }
}

void VitalHungry::Reflect(bw::Reflector& r) { r.Field("hungry", hungry); }

// --- toilet ------------------------------------------------------------------------------------

void VitalToilet::Observ(NpcBehaviour& nb) {
  NpcData& r = nb.record();
  if (nb.actionMode != ActionMode::TOILET) r.toilet += bw::Random::Range(0.1f, 5.0f);
  r.LimitValue();
  if (r.toilet >= WET_LIMIT) {
    Wet(nb);
    return;
  }
  if (!nb.inJealousy && !nb.inDesire && !nb.inToilet && !nb.inAttack && !nb.inOrder && r.toilet >= THRESHOLD) {
    ForceBehaviour(nb.gameObject());
    nb.inToilet = true;
    nb.patrolOFF = true;
    nb.StopPatrol();
    currentTime = 0;
  }
}

void VitalToilet::Wet(NpcBehaviour& nb) {
  NpcData& r = nb.record();
  r.mental -= 5;
  r.toilet = 0;
  r.LimitValue();
  const bool wasHeadingForToilet = nb.inToilet;
  nb.inToilet = false;
  if (wasHeadingForToilet) {
    // The need that took the character off its timetable is gone: stop the walk to a
    // toilet and take the timetable up again (unless something else holds it).
    const bool heldElsewhere =
        nb.inDesire || nb.inJealousy || nb.inEscape || nb.inAttack || nb.inSubState || nb.inOrder;
    bw::GameObject* t = nb.target.get();
    if (nb.actionMode == ActionMode::MOVE && t && (t->CompareTag("Toilet_M") || t->CompareTag("Toilet_L")))
      ForceBehaviour(nb.gameObject());
    if (!nb.freeMode && !heldElsewhere) nb.RestartPatrol();
  }
  nb.SayText("漏らした", "Wet one's pants");
  nb.ShowFaceIcon(1);
  PissEffect(nb);
  // The deed is the character's own: told to its own object, not to whoever carries it
  // or the vehicle it sits in.
  bw::GameObject* go = nb.gameObject();
  go->SendMessage("GetDangerType", 2);
  go->SendMessage("NpcDispatch");
}

void VitalToilet::Toilet(NpcBehaviour& nb) {
  bw::GameObject* toilet = nb.target.get();
  if (currentTime == 0) {
    nb.EnableTrigger(false);
    if (toilet) {
      if (auto* marker = toilet->GetComponent<UseObject>()) {
        marker->inUse = true;
        heldMarker_ = marker;
      }
    }
    nb.SayText("ふ〜っ", "Phew");
    if (toilet && toilet->name() == "Toilet_D") PissEffect(nb);
  }
  currentTime += nb.FrameTime();
  if (currentTime < USE_TIME) return;
  nb.SayText("スッキリ！", "Refreshing!");
  currentTime = 0;
  nb.inToilet = false;
  nb.record().toilet = 0;
  if (toilet)
    if (auto* marker = toilet->GetComponent<UseObject>()) marker->inUse = false;
  ReleaseToilet();
  if (!nb.freeMode) nb.RestartPatrol();
  nb.BehaviourEnd();
}

void VitalToilet::ReleaseToilet() {
  if (UseObject* m = heldMarker_.get()) m->inUse = false;
  heldMarker_ = nullptr;
}

void VitalToilet::OnDisable() {
  ReleaseToilet();
  currentTime = 0;
}
void VitalToilet::OnDestroy() { ReleaseToilet(); }

void VitalToilet::Reflect(bw::Reflector& r) { r.Field("currentTime", currentTime); }

// --- desire ------------------------------------------------------------------------------------

void VitalDesire::Observ(NpcBehaviour& nb) {
  if (nb.inDesire) return;
  NpcData& r = nb.record();
  r.desire += bw::Random::Range(0.1f, 3.0f);
  r.LimitValue();
  if (!nb.inJealousy && !nb.inToilet && !nb.inAttack && !nb.inOrder && r.desire >= THRESHOLD) {
    ForceBehaviour(nb.gameObject());
    nb.patrolOFF = true;
    nb.StopPatrol();
    nb.inDesire = true;
    currentTime = 0;
  }
}

void VitalDesire::Desire(NpcBehaviour& nb) {
  if (!nb.inDesire) return;
  currentTime += nb.FrameTime();
  if (!EpisodeOver(nb, currentTime, EPISODE_TIME)) return;
  nb.record().desire = 0;
  nb.inDesire = false;
  currentTime = 0;
  ForceBehaviour(nb.gameObject());
  if (!nb.freeMode) nb.RestartPatrol();
}

void VitalDesire::Reflect(bw::Reflector& r) { r.Field("currentTime", currentTime); }

// --- jealousy ----------------------------------------------------------------------------------

void VitalJealousy::Observ(NpcBehaviour& nb) {
  if (nb.inJealousy) return;
  NpcData& r = nb.record();
  r.jealousy += bw::Random::Range(0.1f, 3.0f);
  r.LimitValue();
  if (nb.inDesire || nb.inToilet || nb.inAttack || nb.inOrder || r.jealousy < THRESHOLD) return;

  // The favourite, and the favourite's own favourite.
  const auto mine = LikesBestFirst(r.likeData);
  if (mine.empty()) return;
  const LikeData& favourite = *mine.front();
  NpcData* favRecord = PersonManager::FindSaved(favourite.pid);
  if (!favRecord) return;
  const auto theirs = LikesBestFirst(favRecord->likeData);
  if (theirs.empty()) return;
  const LikeData& rival = *theirs.front();
  if (rival.pid == r.pid) {
    r.jealousy = 0;  // the favourite loves this character most
    return;
  }

  // Look for the rival before interrupting: without one there is nothing to be jealous
  // of yet, and the character carries on with what it does.
  bw::GameObject* rivalObj = nullptr;
  if (bw::GameObject* gm = PersonManager::gameManager.get())
    if (auto* pm = gm->GetComponent<PersonManager>()) rivalObj = pm->SearchPerson(rival.pid);
  if (!rivalObj || rivalObj->CompareTag("Corpse") || !rivalObj->activeInHierarchy()) return;

  ForceBehaviour(nb.gameObject());
  nb.patrolOFF = true;
  nb.StopPatrol();
  nb.inJealousy = true;
  currentTime = 0;
  if (target.empty()) target.push_back(PersonLike{rival.pid, rival.like});
}

void VitalJealousy::Jealousy(NpcBehaviour& nb) {
  if (!nb.inJealousy) return;
  currentTime += nb.FrameTime();
  if (!EpisodeOver(nb, currentTime, EPISODE_TIME)) return;
  nb.record().jealousy = 0;
  nb.inJealousy = false;
  target = {};
  currentTime = 0;
  if (nb.npcAction) nb.SetAnimBool(nb.npcAction->animName, false);
  nb.HideActionText();
  nb.HideFaceIcon();
  ForceBehaviour(nb.gameObject());
  if (!nb.freeMode) nb.RestartPatrol();
}

void VitalJealousy::Reflect(bw::Reflector& r) { r.Field("currentTime", currentTime); }

// --- the four routines ---------------------------------------------------------------------------

void VitalMotor::Init() {
  vToilet = GetComponent<VitalToilet>();
  vHungry = GetComponent<VitalHungry>();
  vDesire = GetComponent<VitalDesire>();
  vJealousy = GetComponent<VitalJealousy>();
}

NpcBehaviour* NpcVital::Behaviour() const {
  // Looked up again when the kept one is gone, going, or belongs to another object (a copy
  // made from a template starts with the template's).
  NpcBehaviour* nb = behaviour_.get();
  if (!nb || nb->destroyPending() || nb->gameObject() != gameObject()) {
    nb = GetComponent<NpcBehaviour>();
    behaviour_ = nb;
  }
  return nb;
}

void NpcVital::Start() {
  Init();
  initialised_ = true;
  StartRoutines();
}

void NpcVital::OnEnable() {
  // Coroutines stop when the object goes inactive; an object activated again (revived,
  // out of a vehicle) gets its needs back.
  if (initialised_) StartRoutines();
}

void NpcVital::StartRoutines() {
  StopAllCoroutines();
  StartCoroutine(VhCheck(bw::Random::Range(1.0f, 5.0f)));
  StartCoroutine(VtCheck(bw::Random::Range(5.0f, 15.0f)));
  StartCoroutine(VdCheck(bw::Random::Range(5.0f, 15.0f)));
  StartCoroutine(VjCheck(bw::Random::Range(5.0f, 15.0f)));
}

bw::Coroutine NpcVital::VhCheck(float period) {
  for (;;) {
    co_await bw::WaitForSeconds(period);
    period = bw::Random::Range(1.0f, 5.0f);
    if (NpcBehaviour* nb = Behaviour(); nb && vHungry) vHungry->Observ(*nb);
  }
}

bw::Coroutine NpcVital::VtCheck(float period) {
  for (;;) {
    co_await bw::WaitForSeconds(period);
    period = bw::Random::Range(5.0f, 15.0f);
    if (NpcBehaviour* nb = Behaviour(); nb && vToilet) vToilet->Observ(*nb);
  }
}

bw::Coroutine NpcVital::VdCheck(float period) {
  for (;;) {
    co_await bw::WaitForSeconds(period);
    period = bw::Random::Range(5.0f, 15.0f);
    if (NpcBehaviour* nb = Behaviour(); nb && vDesire) vDesire->Observ(*nb);
  }
}

bw::Coroutine NpcVital::VjCheck(float period) {
  for (;;) {
    co_await bw::WaitForSeconds(period);
    period = bw::Random::Range(5.0f, 15.0f);
    if (NpcBehaviour* nb = Behaviour(); nb && vJealousy) vJealousy->Observ(*nb);
  }
}

void NpcVital::VitalObserv(NpcBehaviour& nb) {
  // The episodes' clocks run only during an episode.
  if (nb.inDesire && vDesire) vDesire->Desire(nb);
  if (nb.inJealousy && vJealousy) vJealousy->Jealousy(nb);
  nb.record().energy += nb.AgentEnabled() ? -ENERGY_PER_FRAME : ENERGY_PER_FRAME;
  nb.record().LimitValue();
}
