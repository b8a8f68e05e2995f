// The base classes' requirement and cost descriptions and the multiplier table, over resource
// types of the fixture tech tree and its translations.
#include "types/element_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_support.h"
#include "tech_data_support.h"
#include "types/damage_multiplier.h"
#include "types/tech_tree.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using testing::StartsWith;

namespace {

// Stand-ins for the unit and upgrade types, with their own name prefixes.
class NamedProducible : public ProducibleType {
 public:
  // Only the prefix pointer is kept, so the text must outlive the object; the fixture below passes
  // string literals. The name goes into an inherited field, which getName reads back.
  NamedProducible(const char *keyPrefix, const std::string &typeName) : keyPrefix(keyPrefix) {
    name = typeName;
  }
  std::string getName(bool translatedValue) const override {
    // Translation gets the prefix and the name separately: "UnitTypeName_" with "knight" gives
    // "Knight" in the tests below, while "archer" comes back unchanged.
    return translatedValue ? translatedTypeName(keyPrefix, name) : name;
  }
  // The entry is created empty at the end of the list and then filled in place, so a cost's index
  // follows the order of these calls, which the getCost(2) check relies on.
  void addCost(const ResourceType *type, int amount) {
    costs.emplace_back();
    costs.back().init(type, amount);
  }
  void addUnitReq(const ProducibleType *unit) { unitReqs.push_back(unit); }
  void addUpgradeReq(const ProducibleType *upgrade) { upgradeReqs.push_back(upgrade); }

 private:
  const char *keyPrefix;
};

class NamedRequirable : public RequirableType {
 public:
  // getName is not overridden in this class, so its tests exercise the translation of the base
  // class itself.
  explicit NamedRequirable(const std::string &typeName) { name = typeName; }
  void addUnitReq(const ProducibleType *unit) { unitReqs.push_back(unit); }
  void addUpgradeReq(const ProducibleType *upgrade) { upgradeReqs.push_back(upgrade); }
};

class ElementTypeTest : public TechDataTest::TechDataFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because useFreshRoot and the tech tree's files are taken
    // from it.
    TechDataFixture::SetUp();
    const std::string root = useFreshRoot("element_types");
    tree = std::make_unique<TechTree>(std::vector<std::string>{root + "techs"});
    Shared::Util::Checksum checksum;
    LoadedFileList files;
    tree->loadTech("brightmoor", {}, &checksum, files);
  }

  std::unique_ptr<TechTree> tree;
  NamedProducible knight{"UnitTypeName_", "knight"};
  NamedProducible smithing{"UpgradeTypeName_", "smithing"};
  NamedProducible archer{"UnitTypeName_", "archer"};
};

TEST_F(ElementTypeTest, ARequirableTypeListsWhatItNeedsUnderItsName) {
  NamedRequirable build("build");
  EXPECT_EQ(build.getName(), "build");
  EXPECT_EQ(build.getName(true), "Build") << "under CommandName_";
  EXPECT_EQ(build.getReqDesc(), "Build") << "nothing required: the name alone";

  build.addUnitReq(&knight);
  build.addUnitReq(&archer);
  build.addUpgradeReq(&smithing);
  EXPECT_EQ(build.getUnitReqCount(), 2);
  EXPECT_EQ(build.getUpgradeReqCount(), 1);
  EXPECT_EQ(build.getUnitReq<NamedProducible>(1), &archer);
  // Units are listed before upgrades, each group in the order it was added and each name on a line
  // of its own, the last one included.
  EXPECT_EQ(build.getReqDesc(), "Build Requirements:\nKnight\narcher\nSmithing\n")
      << "an untranslated name stays as it is";

  NamedRequirable brokenUnit("build");
  brokenUnit.addUpgradeReq(&smithing);
  brokenUnit.addUnitReq(nullptr);
  // Adding a null requirement raises nothing; the error appears only when the description walks
  // the list and reaches it.
  EXPECT_THAT(errorOf([&] { brokenUnit.getReqDesc(); }), StartsWith("getUnitReq(i) == NULL"));
  NamedRequirable brokenUpgrade("build");
  brokenUpgrade.addUpgradeReq(nullptr);
  EXPECT_THAT(errorOf([&] { brokenUpgrade.getReqDesc(); }), StartsWith("getUpgradeReq(i) == NULL"));
}

TEST_F(ElementTypeTest, AProducibleTypeListsItsCostsAndRequirements) {
  const ResourceType *ore = tree->getResourceType("ore");
  const ResourceType *timber = tree->getResourceType("timber");
  const ResourceType *crystal = tree->getResourceType("crystal");
  knight.addCost(ore, 100);
  knight.addCost(timber, 0);
  knight.addCost(crystal, 25);

  // The heading stands even when nothing follows it.
  EXPECT_EQ(knight.getReqDesc(), "Knight Requirements:\nIron Ore: 100\ncrystal: 25\n");
  // With true the resource costs are left out, and as the knight has no unit or upgrade
  // requirements yet, only the heading remains.
  EXPECT_EQ(knight.getReqDesc(true), "Knight Requirements:\n");
  // The flag picks the separator, a space or a line break, and it follows the last entry too.
  // Timber costs 0 and is skipped.
  EXPECT_EQ(knight.getResourceReqDesc(false), "Iron Ore: 100 crystal: 25 ");
  EXPECT_EQ(knight.getResourceReqDesc(true), "Iron Ore: 100\ncrystal: 25\n");
  EXPECT_EQ(knight.getUnitAndUpgradeReqDesc(false), "");

  EXPECT_EQ(knight.getCostCount(), 3);
  ASSERT_NE(knight.getCost(timber), nullptr) << "a cost of 0 is kept, only not listed";
  EXPECT_EQ(knight.getCost(timber)->getAmount(), 0);
  // Looking up by resource gives the very entry at index 2: ore was added as 0, timber as 1,
  // crystal as 2.
  EXPECT_EQ(knight.getCost(crystal), knight.getCost(2));
  EXPECT_EQ(knight.getCost(tree->getResourceType("food")), nullptr);

  archer.addUnitReq(&knight);
  archer.addUpgradeReq(&smithing);
  EXPECT_EQ(archer.getReqDesc(), "archer Requirements:\nKnight\nSmithing\n");
  EXPECT_EQ(archer.getUnitAndUpgradeReqDesc(false), "Knight Smithing ");
  archer.addUnitReq(nullptr);
  EXPECT_THAT(errorOf([&] { archer.getUnitAndUpgradeReqDesc(true); }),
              StartsWith("getUnitReq(i) == NULL"));
}

TEST(DamageMultiplierTable, CellsStartAtOneAndAreIndexedByAttackThenArmour) {
  AttackType attacks[3];
  ArmorType armors[2];
  // The ids are the table's indices, so they are set before any cell is touched; a fresh type has
  // the id -1, as the end of this test shows.
  for (int i = 0; i < 3; ++i) attacks[i].setId(i);
  for (int i = 0; i < 2; ++i) armors[i].setId(i);
  DamageMultiplierTable table;
  table.init(3, 2);
  EXPECT_EQ(table.getAttackTypeCount(), 3);
  EXPECT_EQ(table.getArmorTypeCount(), 2);
  // The two mirrored cells get different values, so a read that swapped attack and armour would
  // return 0.25 where 2.0 is expected.
  table.setDamageMultiplier(&attacks[1], &armors[0], 2.0f);
  table.setDamageMultiplier(&attacks[0], &armors[1], 0.25f);
  for (int armor = 0; armor < 2; ++armor) {
    for (int attack = 0; attack < 3; ++attack) {
      // The three factors are exact in binary floating point, so comparing with plain equality is
      // sound.
      const float expected = (attack == 1 && armor == 0)   ? 2.0f
                             : (attack == 0 && armor == 1) ? 0.25f
                                                           : 1.0f;
      EXPECT_EQ(table.getDamageMultiplier(&attacks[attack], &armors[armor]), expected)
          << attack << " on " << armor;
    }
  }
  AttackType unnamed;
  EXPECT_EQ(unnamed.getId(), -1);
  EXPECT_EQ(unnamed.getName(), "");
}

}  // namespace
