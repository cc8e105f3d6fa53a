// The item record: body slots, the label over a loose item, and copies from templates.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/player/item.h"

namespace {

// Body types 0 to 3 are their own slot and 4 shares slot 3. Anything else, negative or too large,
// gives -1, which means no slot and must not be used as an index.
TEST(ItemSlots, BodyTypesMapToFourSlotsAndKenSharesSlotThree) {
  struct Case {
    int charaType, slot;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, -1}, {-1, -1}, {99, -1}};
  for (const auto& c : cases) EXPECT_EQ(Item::BodySlot(c.charaType), c.slot) << "body type " << c.charaType;
}

TEST(ItemNames, ValueNamesAreTheData) {
  EXPECT_STREQ(Item::ItemTypeName(Item::FOOD), "FOOD");
  EXPECT_STREQ(Item::HandTypeName(Item::SHOULDER_R), "SHOULDER_R");
  EXPECT_STREQ(Item::MotionTypeName(Item::ATTACK_G), "ATTACK_G");
  EXPECT_STREQ(Item::MotionTypeName(Item::EAT), "EAT");
  EXPECT_STREQ(Item::ThrowTypeName(Item::IsTowHandThrow), "IsTowHandThrow");
  // A value outside the enum yields an empty string and not null: EXPECT_STREQ tells the two
  // apart.
  EXPECT_STREQ(Item::ThrowTypeName(static_cast<Item::ThrowType>(9)), "");
  // The numbers are pinned as well as the names, since scene data writes item enums as numbers
  // (itemType 3 in the HUD scene). Reordering an enum would change what existing data means.
  EXPECT_EQ(Item::ATTACK_G, 8);
  EXPECT_EQ(Item::FOOT, 5);
}

class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override { rt = std::make_unique<bw::Runtime>(); }
  void TearDown() override {
    // The runtime goes before the override is lifted, so its objects live and die under one
    // language.
    rt.reset();
    bw::Platform::OverrideLanguage(std::nullopt);
  }
  // A loose shovel with its label, switched on after its fields are set.
  Item* MakeShovel(const char* name = "Shovel") {
    // Created inactive: the name and label are filled in on activation, so every field has to be
    // set before SetActive.
    bw::GameObject* go = rt->CreateObject(name, nullptr, false);
    auto* item = go->AddComponent<Item>();
    item->itemName = "シャベル";
    item->itemNameEng = "Shovel";
    item->itemType = Item::TOOL;
    item->itemText = rt->CreateObject("Label", &go->transform())->AddComponent<bw::Label3D>();
    go->SetActive(true);
    return item;
  }
  std::unique_ptr<bw::Runtime> rt;
};

TEST_F(ItemTest, LabelInTheDeviceLanguageWithThePickUpButton) {
  struct Case {
    bw::Language lang;
    const char* want;
  } cases[] = {
      {bw::Language::English, "Shovel(B)"},
      {bw::Language::Japanese, "シャベル(B)"},
      {bw::Language::Other, "Shovel(B)"},
  };
  for (const auto& c : cases) {
    bw::Platform::OverrideLanguage(c.lang);
    // The label is written when the item is switched on, so each language needs a fresh item made
    // after the override.
    Item* item = MakeShovel();
    EXPECT_EQ(item->resourcesName, "Shovel");
    EXPECT_EQ(item->itemText->text, c.want);
    rt->DestroyImmediate(item->gameObject());
  }
}

TEST_F(ItemTest, ACopyOfATemplateLabelsItsOwnTextAndKeepsItsSlots) {
  bw::Platform::OverrideLanguage(bw::Language::English);
  rt->RegisterResource("Item/Bat", [](bw::GameObject& root) {
    auto* item = root.AddComponent<Item>();
    item->itemName = "バット";
    item->itemNameEng = "Bat";
    item->itemType = Item::MELEE_WEAPON;
    item->motionType = Item::ATTACK_B;
    item->pos[3] = {0.1f, 0.2f, 0.3f};
    item->IK_HandL_Rotation[2] = true;
    // The label belongs to the template's own tree. A copied item must point at the copied label,
    // or writing its text would change the template.
    bw::GameObject* label = root.runtime()->CreateTemplate("Label", &root.transform());
    item->itemText = label->AddComponent<bw::Label3D>();
  });
  bw::GameObject* copy = rt->Instantiate("Item/Bat");
  ASSERT_NE(copy, nullptr);
  auto* item = copy->GetComponent<Item>();
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->itemText.get(), nullptr);
  EXPECT_EQ(item->itemText->gameObject()->transform().parent(), &copy->transform());
  EXPECT_EQ(item->itemText->text, "Bat(B)");
  // Compared with the copy's actual name, so the test does not depend on how Instantiate names
  // things.
  EXPECT_EQ(item->resourcesName, copy->name());
  // Body type 4 reads slot 3, the entry the template filled.
  EXPECT_EQ(item->pos[Item::BodySlot(4)], bw::Vec3(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(item->IK_HandL_Rotation[2]);
  EXPECT_EQ(item->motionType, Item::ATTACK_B);
}

TEST_F(ItemTest, IKTargetsOutsideTheListAreNone) {
  Item* item = MakeShovel();
  bw::GameObject* hand = rt->CreateObject("HandTarget");
  // One real target and one empty entry; the left hand's list stays empty.
  item->IK_HandR = {hand, nullptr};
  EXPECT_EQ(item->IKTarget(false, 0), hand);
  EXPECT_EQ(item->IKTarget(false, 1), nullptr);
  // Index 3 is past the two entries, the left hand has none, and BodySlot(7) passes -1. Each must
  // give null without reading the list.
  EXPECT_EQ(item->IKTarget(false, 3), nullptr);
  EXPECT_EQ(item->IKTarget(true, 0), nullptr);
  EXPECT_EQ(item->IKTarget(false, Item::BodySlot(7)), nullptr);
}

// With itemText unset, activation must skip the label and still record the resource name.
TEST_F(ItemTest, NoLabelIsFine) {
  bw::GameObject* go = rt->CreateObject("Cola", nullptr, false);
  auto* item = go->AddComponent<Item>();
  go->SetActive(true);
  EXPECT_EQ(item->resourcesName, "Cola");
}

}  // namespace
