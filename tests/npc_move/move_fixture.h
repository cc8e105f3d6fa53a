// A small walkable world for the movement tests: the behaviour test characters on a
// 30 x 30 m floor with a navigation mesh, a closed room at (10, 0, 10) that no path
// enters, seats, toilets, shops and the HUD's message list on the game manager.
#pragma once
#include <string>

#include "engine/nav/nav.h"
#include "game/npc/npc_item_buy.h"
#include "game/player/item.h"
#include "game/player/stay_point.h"
#include "game/ui/ui_manager.h"
#include "npc/npc_fixture.h"

class MoveTest : public NpcTest {
 protected:
  void SetUp() override {
    NpcTest::SetUp();
    bw::NavMesh::SetCacheDir("");
    bw::NavMesh::SetBuildSettings(bw::NavMeshBuildSettings());
    bw::InstallNavigation(*rt);
    Block("Floor", {0, -0.5f, 0}, {30, 1, 30});
    Block("RoomN", {10, 1, 13}, {6, 2, 0.5f});
    Block("RoomS", {10, 1, 7}, {6, 2, 0.5f});
    Block("RoomE", {13, 1, 10}, {0.5f, 2, 6});
    Block("RoomW", {7, 1, 10}, {0.5f, 2, 6});
    ASSERT_TRUE(bw::NavMesh::Build());
    hud = gm->AddComponent<UIManager>();
  }

  bw::GameObject* Block(const char* name, bw::Vec3 pos, bw::Vec3 size) {
    bw::GameObject* g = rt->CreateObject(name);
    g->transform().SetPosition(pos);
    g->AddComponent<bw::BoxCollider>()->size = size;
    g->AddComponent<bw::NavMeshSource>();
    return g;
  }

  // A point that holds one character: a use marker and a stay point, switched off until taken.
  StayPoint* Seat(const char* name, bw::Vec3 pos, const char* tag = "StayPoint", AnimName anim = AnimName::IsSit,
                  float totalTime = 5) {
    bw::GameObject* go = Point(name, tag, pos, true);
    auto* sp = go->AddComponent<StayPoint>();
    sp->animFlag = anim;
    sp->totalTime = totalTime;
    sp->SetEnabled(false);
    return sp;
  }

  // An item template on sale.
  bw::GameObject* Goods(const char* jp, const char* en, Item::ItemType type = Item::FOOD) {
    bw::GameObject* t = rt->CreateTemplate(en);
    t->SetTag("Item");
    auto* item = t->AddComponent<Item>();
    item->itemName = jp;
    item->itemNameEng = en;
    item->itemType = type;
    item->handType = Item::ONE_HAND;
    item->calorie = 40;
    return t;
  }

  // A character on the mesh (its timetable empty), kept out of chats by a long
  // conversation cool-down so that contacts on the way start none.
  Chara Walker(int pid, bw::Vec3 pos, NpcData::Sex sex = NpcData::Sex::FEMALE) {
    Chara c = Make(pid, pos, sex);
    c.go->GetComponent<NpcTalk>()->talkInterval = 1e6f;
    Frames(1);
    return c;
  }

  // Steps until `done` holds (at most `seconds`); true when it held.
  template <class F>
  bool Until(F done, float seconds) {
    const int frames = static_cast<int>(seconds * 60.0f);
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }

  void SetClock(int hour, int minute) {
    clock->setMinute = hour;
    clock->setSeconds = minute;
  }

  static float Flat(bw::Vec3 a, bw::Vec3 b) {
    a.y = b.y = 0;
    return glm::length(a - b);
  }

  UIManager* hud = nullptr;
};
