// The player's purchases: the price comes off the player's money, the copy gets an
// 8-character name from the 36-character alphabet and goes into the hands or above the head.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "game/core/string_utils.h"
#include "game/player/buy_manager.h"
#include "game/player/item.h"
#include "game/population/player_manager.h"
#include "interaction/world_fixture.h"

namespace {

// Stands for the player's item handling.
class TestHands : public bw::Component, public PlayerItemHands {
 public:
  BW_COMPONENT(TestHands)
  bool busy = false;
  // Keeps the items in call order, so a test can check both how often EquipItem was called and
  // with what.
  std::vector<bw::GameObject*> equipped;
  bool BothHandsBusy() const override { return busy; }
  void EquipItem(bw::GameObject* item) override { equipped.push_back(item); }
};

}  // namespace

// Fixture with the player at (1, 0, 2) and a shop button that sells one template for 150. The
// template sits at (7, 0, 7), well away from the player, so the position of a bought copy shows
// whether the purchase moved it.
class BuyTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    player = rt->CreateObject("Player");
    player->SetTag("Player");
    player->transform().SetPosition({1, 0, 2});
    hands = player->AddComponent<TestHands>();
    button = rt->CreateObject("ColaButton");
    shop = button->AddComponent<BuyManager>();
    shop->price = 150;
    shop->item = Goods(Item::ONE_HAND);
  }
  void TearDown() override {
    // The money is static and outlives the runtime, so without this reset the next test would
    // start with whatever this one left.
    PlayerManager::money.Value(0);
    WorldTest::TearDown();
  }
  bw::GameObject* Goods(Item::HandType hand) {
    bw::GameObject* t = rt->CreateTemplate("Cola");
    auto* it = t->AddComponent<Item>();
    it->itemName = "コーラ";
    it->itemNameEng = "Cola";
    it->handType = hand;
    t->transform().SetPosition({7, 0, 7});
    return t;
  }

  bw::GameObject* player = nullptr;
  TestHands* hands = nullptr;
  bw::GameObject* button = nullptr;
  BuyManager* shop = nullptr;
};

TEST_F(BuyTest, BuyingWithExactlyThePriceSucceedsAndLeavesNothing) {
  // Exactly the price is the lowest amount that still buys: 150 - 150 leaves 0.
  PlayerManager::money.Value(150);
  bw::GameObject* bought = shop->OnBuy();
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(PlayerManager::money.Value(), 0);
  ASSERT_EQ(bought->name().size(), 8u);
  for (char ch : bought->name()) EXPECT_NE(std::string(StringUtils::PASSWORD_CHARS).find(ch), std::string::npos);
  EXPECT_EQ(bought->GetComponent<Item>()->resourcesName, bought->name());
  // Comparing the whole list proves that there was a single EquipItem call, made with the returned
  // copy.
  EXPECT_EQ(hands->equipped, std::vector<bw::GameObject*>{bought});
  // The fixture never assigns shop->player, so a match shows that the shop found the player
  // itself.
  EXPECT_EQ(shop->player.get(), player);
}

TEST_F(BuyTest, TooLittleMoneyBuysNothing) {
  PlayerManager::money.Value(149);
  // Counted before the attempt, so a copy that was made and then abandoned on refusal would show
  // up.
  const size_t before = rt->objectCount();
  EXPECT_EQ(shop->OnBuy(), nullptr);
  EXPECT_EQ(PlayerManager::money.Value(), 149);
  EXPECT_EQ(rt->objectCount(), before);
  EXPECT_TRUE(hands->equipped.empty());
}

TEST_F(BuyTest, WhereTheBoughtItemGoes) {
  struct Case {
    const char* what;
    Item::HandType hand;
    bool busy;
    bool equipped;
    bw::Vec3 at;  // where it ends up when not equipped
  };
  // The place above the head is the player's (1, 0, 2) raised by 2, which gives (1, 2, 2). For
  // equipped items the position is not checked.
  const Case cases[] = {
      {"one hand, hands free", Item::ONE_HAND, false, true, {7, 0, 7}},
      {"two hands, hands free", Item::TWO_HAND, false, true, {7, 0, 7}},
      {"both hands busy: above the head", Item::ONE_HAND, true, false, {1, 2, 2}},
      {"a shoulder item stays where it was made", Item::SHOULDER_R, false, false, {7, 0, 7}},
      {"a foot item stays where it was made", Item::FOOT, false, false, {7, 0, 7}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Refilled each round, so every case must end at 1000 - 150 = 850, including those where
    // nothing reaches the hands.
    PlayerManager::money.Value(1000);
    hands->equipped.clear();
    hands->busy = k.busy;
    shop->item = Goods(k.hand);
    bw::GameObject* bought = shop->OnBuy();
    ASSERT_NE(bought, nullptr);
    EXPECT_EQ(PlayerManager::money.Value(), 850);
    EXPECT_EQ(!hands->equipped.empty(), k.equipped);
    if (!k.equipped) {
      const bw::Vec3 p = bought->transform().position();
      EXPECT_NEAR(glm::length(p - k.at), 0.0f, 1e-4f);
    }
  }
}

TEST_F(BuyTest, WithoutAPlayerOrGoodsNothingIsTaken) {
  PlayerManager::money.Value(500);
  shop->item = nullptr;
  EXPECT_EQ(shop->OnBuy(), nullptr);
  EXPECT_EQ(PlayerManager::money.Value(), 500);
  rt->DestroyImmediate(player);
  // The goods are put back so that the missing player is the only reason left for a refusal.
  shop->item = Goods(Item::ONE_HAND);
  EXPECT_EQ(shop->OnBuy(), nullptr);
  EXPECT_EQ(PlayerManager::money.Value(), 500);
}

TEST_F(BuyTest, AMenuButtonShowsItsNameAndPrice) {
  bw::GameObject* label = rt->CreateObject("Label", &button->transform());
  auto* text = label->AddComponent<bw::Text>();
  shop->menuJp = "コーラ";
  shop->menuEng = "Cola";
  shop->Init();
  EXPECT_EQ(text->text, "");  // not a menu button
  shop->menuButton = true;
  shop->Init();
  EXPECT_EQ(text->text, "Cola\n150G");
  // The text is built when Init runs, so Init is called again after the language changes. TearDown
  // of the base fixture removes the override.
  bw::Platform::OverrideLanguage(bw::Language::Japanese);
  shop->Init();
  EXPECT_EQ(text->text, "コーラ\n150G");
  EXPECT_EQ(shop->menuText.get(), text);
}
