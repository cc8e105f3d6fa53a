// The characters' shop purchases and the desks' bag places.
#include <gtest/gtest.h>

#include <set>

#include "game/core/string_utils.h"
#include "game/npc/npc_item_buy.h"
#include "game/player/desk.h"
#include "game/player/item.h"
#include "interaction/world_fixture.h"

namespace {

// An empty string passes, so callers check the length separately.
bool NameFromAlphabet(const std::string& s) {
  const std::string alphabet = StringUtils::PASSWORD_CHARS;
  for (char ch : s)
    if (alphabet.find(ch) == std::string::npos) return false;
  return true;
}

}  // namespace

// Fixture with one shop, whose list starts empty, and one character with free hands. Each test
// fills buy->item with the goods it needs.
class ShopTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    shop = rt->CreateObject("Town_Shop");
    shop->SetTag("ShopPoint");
    buy = shop->AddComponent<NpcItemBuy>();
    c = Make(3);
    Frames(1);
  }
  // Makes a template at (5, 0, 5), away from the character at the origin, so a copy that was not
  // put into a hand can be recognised by its position.
  bw::GameObject* Goods(const char* jp, const char* en, Item::HandType hand, int price = 120) {
    bw::GameObject* t = rt->CreateTemplate(en);
    auto* item = t->AddComponent<Item>();
    item->itemName = jp;
    item->itemNameEng = en;
    item->handType = hand;
    item->itemType = Item::FOOD;
    item->price = price;
    t->transform().SetPosition({5, 0, 5});
    return t;
  }

  bw::GameObject* shop = nullptr;
  NpcItemBuy* buy = nullptr;
  Chara c;
};

TEST_F(ShopTest, ACharacterBuysACopyWithAFreshEightCharacterName) {
  bw::GameObject* cola = Goods("コーラ", "Cola", Item::ONE_HAND);
  buy->item = {cola};
  c.rec().money = 500;
  bw::GameObject* bought = buy->Buy(*c.nb, c.rec().money);
  ASSERT_NE(bought, nullptr);
  EXPECT_NE(bought, cola);
  // Being held takes two things: the slot in the behaviour refers to the copy, and the copy hangs
  // under the hand's transform.
  EXPECT_EQ(c.nb->pickupHandR.get(), bought);
  EXPECT_EQ(bought->transform().parent(), &c.handR->transform());
  ASSERT_EQ(bought->name().size(), 8u);
  EXPECT_TRUE(NameFromAlphabet(bought->name())) << bought->name();
  EXPECT_EQ(bought->GetComponent<Item>()->resourcesName, bought->name());
  EXPECT_EQ(SaidText(c), "Cola Plaease");
  // Characters do not pay at the shop; the template is untouched.
  EXPECT_EQ(c.rec().money, 500);
  EXPECT_EQ(cola->name(), "Cola");

  bw::Platform::OverrideLanguage(bw::Language::Japanese);
  // The first copy still fills the slot. Without emptying it the second purchase would stay in the
  // world and the character would say nothing.
  c.nb->pickupHandR = nullptr;
  buy->Buy(*c.nb);
  EXPECT_EQ(SaidText(c), "コーラを買った");
}

TEST_F(ShopTest, AFullHandLeavesTheCopyInTheWorldAndSaysNothing) {
  buy->item = {Goods("パン", "Bread", Item::ONE_HAND)};
  // The hand is filled by setting the slot as well as the parent; the slot is what the test later
  // compares to see that the held object was not replaced.
  bw::GameObject* held = rt->CreateObject("Held", &c.handR->transform());
  c.nb->pickupHandR = held;
  bw::GameObject* bought = buy->Buy(*c.nb);
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(c.nb->pickupHandR.get(), held);
  EXPECT_EQ(bought->transform().parent(), nullptr);
  // The copy keeps the template's x of 5, so it was not moved to the character.
  EXPECT_NEAR(bought->transform().position().x, 5.0f, 1e-5f);
  EXPECT_EQ(SaidText(c), "");
}

TEST_F(ShopTest, GoodsAreDrawnAtRandomAndTheDrawFollowsTheSeed) {
  const std::vector<bw::Ref<bw::GameObject>> goods{Goods("パン", "Bread", Item::ONE_HAND),
                                                   Goods("コーラ", "Cola", Item::ONE_HAND),
                                                   Goods("おにぎり", "Rice ball", Item::ONE_HAND)};
  // Makes twelve purchases from a known start and returns one "kind:name" string for each. Both
  // the list order and the seed have to be restored, because either one changes what is drawn.
  auto run = [&](uint64_t seed) {
    buy->item = goods;  // the draw shuffles the shop's list in place
    bw::Random::Seed(seed);
    std::vector<std::string> seen;
    for (int i = 0; i < 12; ++i) {
      // The hand is emptied before each purchase so that all twelve take the same path.
      c.nb->pickupHandR = nullptr;
      bw::GameObject* b = buy->Buy(*c.nb);
      seen.push_back(b->GetComponent<Item>()->itemNameEng + ":" + b->name());
    }
    return seen;
  };
  const auto first = run(99);
  // The same seed must repeat the goods and the generated names, in the same order.
  EXPECT_EQ(first, run(99));
  std::set<std::string> kinds, names;
  for (const auto& s : first) {
    // Splits at the first colon: "Cola:" followed by eight characters gives the kind "Cola" and
    // those characters as the name.
    kinds.insert(s.substr(0, s.find(':')));
    names.insert(s.substr(s.find(':') + 1));
  }
  EXPECT_EQ(kinds.size(), 3u);
  // A set drops duplicates, so equal sizes mean that no name was given out twice within the run.
  EXPECT_EQ(names.size(), first.size());
}

TEST_F(ShopTest, AShopWithNothingToSellSellsNothing) {
  EXPECT_EQ(buy->Buy(*c.nb), nullptr);
  // Goods may be scene objects too; one that was destroyed is not sold.
  bw::GameObject* gone = rt->CreateObject("Bread");
  gone->AddComponent<Item>();
  // The object is listed while it still exists and destroyed afterwards, so the shop meets a
  // reference that has gone dead next to one that was null from the start.
  buy->item = {gone, nullptr};
  rt->DestroyImmediate(gone);
  // Taken after the destruction, so only an object created by the refused purchase could change
  // the count.
  const size_t before = rt->objectCount();
  EXPECT_EQ(buy->Buy(*c.nb), nullptr);
  EXPECT_EQ(rt->objectCount(), before);
  EXPECT_EQ(c.nb->pickupHandR.get(), nullptr);
}

class DeskTest : public WorldTest {};

TEST_F(DeskTest, ASeatedCharacterPutsItsShoulderBagsAtTheDesk) {
  Chara c = Make(4);
  bw::GameObject* desk = rt->CreateObject("Desk_1A_00");
  auto* option = desk->AddComponent<DeskOption>();
  bw::GameObject* place = rt->CreateObject("BagPlace", &desk->transform());
  desk->transform().SetPosition({2, 0, 3});
  place->transform().SetLocalPosition({0.3f, 0.4f, 0});
  // A quarter turn about Y points the place's forward from +Z to +X, which is the direction the
  // bags are checked against below.
  place->transform().SetLocalEulerAngles({0, 90, 0});
  option->bagT = place;
  bw::GameObject* bagL = rt->CreateObject("BagL", &c.spine->transform());
  bw::GameObject* bagR = rt->CreateObject("BagR", &c.spine->transform());

  // Without a bag place nothing moves.
  option->bagT = nullptr;
  // Called once with empty shoulders and once more with both bags on, so the missing place is
  // tried in both states.
  option->SetBag(*c.nb);
  c.nb->pickupShoulderL = bagL;
  c.nb->pickupShoulderR = bagR;
  option->SetBag(*c.nb);
  EXPECT_EQ(c.nb->pickupShoulderL.get(), bagL);
  EXPECT_EQ(bagL->transform().parent(), &c.spine->transform());

  option->bagT = place;
  option->SetBag(*c.nb);
  // Both bags land on the same spot: the desk at (2, 0, 3) plus the local offset (0.3, 0.4, 0)
  // gives (2.3, 0.4, 3). A null parent shows that they no longer hang on the spine.
  for (bw::GameObject* bag : {bagL, bagR}) {
    EXPECT_EQ(bag->transform().parent(), nullptr);
    const bw::Vec3 p = bag->transform().position();
    EXPECT_NEAR(p.x, 2.3f, 1e-4f);
    EXPECT_NEAR(p.y, 0.4f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-4f);
    EXPECT_NEAR(bw::Angle(bag->transform().forward(), {1, 0, 0}), 0.0f, 0.1f);
  }
  // The desk remembers a single bag, and with two bags it is the right one.
  EXPECT_EQ(option->bag.get(), bagR);
  EXPECT_EQ(c.nb->pickupShoulderL.get(), nullptr);
  EXPECT_EQ(c.nb->pickupShoulderR.get(), nullptr);

  // Only the right shoulder held: that bag goes, the left slot stays empty.
  bw::GameObject* bag2 = rt->CreateObject("Bag2", &c.spine->transform());
  c.nb->pickupShoulderR = bag2;
  option->SetBag(*c.nb);
  // The newly placed bag replaces the one remembered from the earlier call.
  EXPECT_EQ(option->bag.get(), bag2);
  EXPECT_EQ(c.nb->pickupShoulderR.get(), nullptr);
}
