// The tools' generated tech tree, which the loading benchmark measures, loads headless with the
// shape it was asked for, and the same tree gives the same checksum and file list every load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tech_data_support.h"
#include "techtree_generator/techtree_generator.h"
#include "types/attack_skill_type.h"
#include "types/tech_tree.h"

using namespace Vrell::Game;

namespace {

using GeneratedTreeTest = TechDataTest::TreeLoadFixture;

TEST_F(GeneratedTreeTest, TheGeneratedTreeLoadsWithItsShape) {
  Shared::Platform::RuntimeFlags::headless = true;
  const std::string root = useFreshRoot("generated");
  const KorvaneTools::TechTreeShape shape{
      .factionCount = 2, .unitTypesPerFaction = 12, .upgradeTypesPerFaction = 4};
  // The generator returns the faction names in the order it made them, and the loop below compares
  // them with the loaded factions by index.
  const std::vector<std::string> factions =
      KorvaneTools::writeGeneratedTechTree(root + "techs", "generated", shape);
  EXPECT_EQ(factions, (std::vector<std::string>{"faction00", "faction01"}));

  load(root, "generated", std::set<std::string>(factions.begin(), factions.end()));
  ASSERT_EQ(tree->getTypeCount(), 2);
  int particleFiles = 0;
  for (const auto &entry : files) {
    if (entry.first.find("/particles/") != std::string::npos) ++particleFiles;
  }
  // Two factions of 12 unit types make 24 sets of particle files, counted by path among the files
  // the load recorded.
  EXPECT_EQ(particleFiles, 2 * 12 * KorvaneTools::generatedParticleFilesPerUnitType);
  for (int f = 0; f < 2; ++f) {
    const FactionType *faction = tree->getType(f);
    EXPECT_EQ(faction->getName(), factions[static_cast<std::size_t>(f)]);
    ASSERT_EQ(faction->getUnitTypeCount(), 12);
    EXPECT_EQ(faction->getUpgradeTypeCount(), 4);
    for (int i = 0; i < 12; ++i) {
      const UnitType *unit = faction->getUnitType(i);
      EXPECT_EQ(unit->getName(), KorvaneTools::generatedUnitTypeName(i));
      EXPECT_EQ(unit->getSkillTypeCount(), KorvaneTools::generatedSkillsPerUnitType);
      EXPECT_EQ(unit->getCommandTypeCount(), KorvaneTools::generatedCommandsPerUnitType);
      const auto *attack =
          dynamic_cast<const AttackSkillType *>(unit->getFirstSkillTypeOfClass(scAttack));
      // The cast gives null if the skill is of another class, so the test must stop here before
      // the pointer is used.
      ASSERT_NE(attack, nullptr);
      EXPECT_NE(attack->getProjParticleType(), nullptr);
      EXPECT_NE(attack->getSplashParticleType(), nullptr);
      // The fourth command links the unit types in a ring: type 0 produces type 1, and type 11
      // produces type (11 + 1) % 12 = 0.
      EXPECT_EQ(unit->getCommandType(3)->getProduced(), faction->getUnitType((i + 1) % 12));
    }
  }
  // Sum and list are copied before the second load, which writes to the same fixture members;
  // without copies the comparison would be of each value with itself.
  const uint32_t firstSum = treeChecksum.getSum();
  const LoadedFileList firstFiles = files;
  load(root, "generated", std::set<std::string>(factions.begin(), factions.end()));
  EXPECT_EQ(treeChecksum.getSum(), firstSum);
  EXPECT_EQ(files, firstFiles);

  // Each shape breaks one field and leaves the others at their defaults, so each refusal can be
  // traced to that field: zero factions, 1001 unit types, zero upgrades.
  for (const KorvaneTools::TechTreeShape bad :
       {KorvaneTools::TechTreeShape{.factionCount = 0},
        KorvaneTools::TechTreeShape{.unitTypesPerFaction = 1001},
        KorvaneTools::TechTreeShape{.upgradeTypesPerFaction = 0}}) {
    EXPECT_THROW(KorvaneTools::writeGeneratedTechTree(root + "techs", "bad", bad),
                 std::invalid_argument);
  }
}

}  // namespace
