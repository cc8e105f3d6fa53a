/*
 * Ties the avatar to three stores: its live record playerData, the saved records in
 * NpcData::persons and the process-wide observables hp, money and repute. Start merges the records
 * first, then joins the population, then publishes, so the observables begin with the saved money
 * and repute. From then on a change to an observable runs a subscribed Update method, which writes
 * the record and redraws the status line. Disabling the avatar drops the subscriptions and
 * enabling it makes them again, because the observables are static and outlive it.
 */
#include "game/population/player_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/population/player_hud.h"
#include "game/population/status_sheet.h"

namespace {

// A new acquaintance starts at liking 0 with the relation OTHERS.
LikeData NewLike(const NpcData& about) { return LikeData{about.pid, 0, about.sex, LikeData::Relation::OTHERS}; }

PersonManager* Population() {
  bw::GameObject* gm = PersonManager::gameManager.get();
  return gm ? gm->GetComponent<PersonManager>() : nullptr;
}

}  // namespace

// The like list is cloned so that changes in the copy do not reach the source's entries. The
// subscription ids are left at 0, otherwise the copy would cancel subscriptions that belong to the
// source.
PlayerManager::PlayerManager(const PlayerManager& o)
    : bw::Component(o), playerData(o.playerData), isStatus(o.isStatus), mainUI(o.mainUI) {
  playerData.likeData = o.playerData.likeData.Clone();
}

PlayerHud* PlayerManager::hud() const { return dynamic_cast<PlayerHud*>(mainUI.get()); }

void PlayerManager::Start() {
  MergeRecord();
  EnterPopulation();
  Publish();
  BottomStatus();
}

// When a saved record exists, its likes, names, personality, repute and money replace the
// template's, while hp and the remaining values stay as they are. Without one, a record is created
// from the template. Both branches then add the missing pair of like entries, the player about the
// person and the person about the player.
void PlayerManager::MergeRecord() {
  NpcData& p = playerData;
  PersonManager* pm = Population();
  const int playerLayer = bw::LayerMask::NameToLayer("Player");
  NpcData* s = PersonManager::FindSaved(p.pid);
  if (s) {
    p.likeData = s->likeData;
    p.name = s->name;
    p.nameEng = s->nameEng;
    p.personality = s->personality;
    p.repute = s->repute;
    p.money = s->money;
    if (!pm) return;
    for (auto& entry : pm->npc) {
      bw::GameObject* go = entry.get();
      // The layer test leaves out player objects, so no avatar gets a like entry about itself.
      if (!go || go->layer() == playerLayer) continue;
      auto* nm = go->GetComponent<NpcManager>();
      if (!nm) continue;
      NpcData& c = nm->npcData;
      if (!p.likeData.Find([&](const LikeData& l) { return l.pid == c.pid; })) {
        // The player's list and its saved list hold the same entries.
        p.likeData.push_back(NewLike(c));
        s->likeData.Add(p.likeData.ptr(p.likeData.size() - 1));
      }
      if (LikeData* about = c.likeData.Find([&](const LikeData& l) { return l.pid == p.pid; })) {
        about->sex = p.sex;  // the avatar may have changed since the last run
      } else if (NpcData* cs = PersonManager::FindSaved(c.pid)) {
        // The saved list is extended first and then assigned to the live one, so the new entry is
        // present in both.
        cs->likeData.push_back(NewLike(p));
        c.likeData = cs->likeData;
      } else {
        c.likeData.push_back(NewLike(p));
      }
    }
  } else {
    NpcData n;
    n.pid = p.pid;
    n.name = p.name;
    n.nameEng = p.nameEng;
    n.money = p.money;
    if (pm) {
      for (auto& entry : pm->npc) {
        bw::GameObject* go = entry.get();
        if (!go || go == gameObject()) continue;
        auto* nm = go->GetComponent<NpcManager>();
        if (!nm) continue;
        NpcData& c = nm->npcData;
        p.likeData.push_back(NewLike(c));
        if (NpcData* cs = PersonManager::FindSaved(c.pid)) {
          cs->likeData.push_back(NewLike(p));
          c.likeData = cs->likeData;
        } else {
          c.likeData.push_back(NewLike(p));
        }
      }
    }
    // Copied after the loop, so the new saved record includes the entries just made.
    n.likeData = p.likeData;
    NpcData::persons.push_back(std::move(n));
  }
}

void PlayerManager::EnterPopulation() {
  PersonManager* pm = Population();
  if (!pm) return;
  bw::GameObject* self = gameObject();
  for (auto& entry : pm->npc)
    if (entry.get() == self) return;  // already there
  // The avatar takes the last slot when that slot held an avatar (a restart) or a
  // destroyed object; otherwise it is appended.
  if (!pm->npc.empty()) {
    bw::Ref<bw::GameObject>& last = pm->npc.back();
    bw::GameObject* lastGo = last.get();
    // The name alone is not enough to reuse a slot: the object must also carry a PlayerManager, so
    // a person who happens to share the name is kept.
    if (last.destroyed() || (lastGo && lastGo->name() == self->name() && lastGo->GetComponent<PlayerManager>())) {
      last = self;
      return;
    }
  }
  pm->npc.emplace_back(self);
}

void PlayerManager::Unsubscribe() {
  if (hpId_) hp.Unsubscribe(hpId_);
  if (moneyId_) money.Unsubscribe(moneyId_);
  if (reputeId_) repute.Unsubscribe(reputeId_);
  hpId_ = moneyId_ = reputeId_ = 0;
}

void PlayerManager::Publish() {
  // Never twice: a subscription made at enable is replaced, not doubled.
  Unsubscribe();
  // The values are set before subscribing, so the avatar's own handlers do not run for values that
  // came from its record.
  hp.Value(playerData.hp);
  hpId_ = hp.Subscribe([this](const float& v) { UpdateHpValue(v); });
  money.Value(playerData.money);
  moneyId_ = money.Subscribe([this](const int32_t& v) { UpdateMoneyValue(v); });
  repute.Value(playerData.repute);
  reputeId_ = repute.Subscribe([this](const float& v) { UpdateReputeValue(v); });
}

void PlayerManager::OnEnable() {
  // Without a HUD reference the avatar is not set up yet; Start does the publishing in that case.
  if (!mainUI) return;
  Publish();
  // Paid after Publish, which resets money from the record and subscribes. With 250 in the record
  // and 30 waiting, money becomes 280 and UpdateMoneyValue stores it; before Publish the 30 would
  // be overwritten.
  if (getMoneyTmp > 0) {
    money.Value(money.Value() + getMoneyTmp);
    getMoneyTmp = 0;
  }
  BottomStatus();
}

void PlayerManager::OnDisable() { Unsubscribe(); }

void PlayerManager::OnDestroy() {
  Unsubscribe();
  // A destroyed avatar leaves no entry in the population.
  if (PersonManager* pm = Population()) {
    bw::GameObject* self = gameObject();
    // Entries are matched by object, so a new avatar that already took over the slot is not
    // removed.
    std::erase_if(pm->npc, [self](const bw::Ref<bw::GameObject>& r) { return r.get() == self; });
  }
}

void PlayerManager::UpdateHpValue(float value) {
  playerData.hp = value;
  // Limits are applied before the status line is built, because the line reads the record and not
  // the observable.
  playerData.LimitValue();
  BottomStatus();
}

void PlayerManager::UpdateMoneyValue(int32_t value) {
  playerData.money = value;
  BottomStatus();
}

void PlayerManager::UpdateReputeValue(float value) {
  playerData.repute = value;
  playerData.LimitValue();
  BottomStatus();
}

std::string PlayerManager::BottomStatusText(float hpValue, int32_t moneyValue, float reputeValue) {
  return "HP" + FormatFixed(hpValue, 1) + " / G" + std::to_string(moneyValue) + " / Repute " +
         FormatFixed(reputeValue, 1);
}

void PlayerManager::BottomStatus() {
  if (PlayerHud* h = hud()) h->SetPlayerBottomStatus(BottomStatusText(playerData.hp, playerData.money, playerData.repute));
}

std::string PlayerManager::OnStatus() { return OwnStatusSheet(playerData, like, lovers, hate); }

void PlayerManager::Reflect(bw::Reflector& r) {
  ReflectNpcRecord(r, playerData);
  r.Field("isStatus", isStatus);
}
