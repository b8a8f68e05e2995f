// What the skill, attack and upgrade tests share: the fixture tree loaded from a fresh copy, a
// faction type "north" with the unit types archer, knight and tower (ids 0 to 2) and the upgrade
// types "sharp_blades" and "thick_hides", the knight's folder where each case writes its file,
// and the particle files the skills refer to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/renderer.h"
#include "match_kit/tech_type_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "support/test_support.h"
#include "tech_data_support.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "util/checksum.h"

namespace TechDataTest {

// A unit particle file of every required element; extra elements follow the base ones.
inline std::string unitParticleFile(const std::string &extra = "") {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<particle-system>\n"
         "\t<texture value=\"false\"/>\n\t<primitive value=\"quad\"/>\n"
         "\t<offset x=\"0\" y=\"1\" z=\"0\"/>\n"
         "\t<color red=\"1\" green=\"0.5\" blue=\"0.25\" alpha=\"1\"/>\n"
         "\t<color-no-energy red=\"0\" green=\"0\" blue=\"0\" alpha=\"0\"/>\n"
         "\t<size value=\"1\"/>\n\t<size-no-energy value=\"0.5\"/>\n"
         "\t<speed value=\"2\"/>\n\t<gravity value=\"0\"/>\n\t<emission-rate value=\"5\"/>\n"
         "\t<energy-max value=\"40\"/>\n\t<energy-var value=\"4\"/>\n"
         "\t<direction x=\"0\" y=\"1\" z=\"0\"/>\n\t<radius value=\"1\"/>\n"
         "\t<relative value=\"true\"/>\n\t<fixed value=\"false\"/>\n" +
         extra + "</particle-system>\n";
}

inline std::string projectileParticleFile() {
  return unitParticleFile("\t<trajectory type=\"linear\"><speed value=\"8\"/></trajectory>\n");
}

inline std::string splashParticleFile() {
  return unitParticleFile(
      "\t<emission-rate-fade value=\"1\"/>\n\t<vertical-spread a=\"0.5\" b=\"0\"/>\n"
      "\t<horizontal-spread a=\"0.5\" b=\"0\"/>\n");
}

class SkillDataFixture : public TechDataFixture {
 protected:
  void SetUp() override {
    TechDataFixture::SetUp();
    root = useFreshRoot(testing::UnitTest::GetInstance()->current_test_info()->name());
    tree = std::make_unique<Vrell::Game::TechTree>(std::vector<std::string>{root + "techs"});
    Shared::Util::Checksum checksum;
    Vrell::Game::LoadedFileList treeFiles;
    tree->loadTech("brightmoor", {}, &checksum, treeFiles);
    KorvaneTest::TechTypeBuilder::nameFaction(faction, "north", {"archer", "knight", "tower"},
                                              {"sharp_blades", "thick_hides"});
    factionDir = root + "techs/brightmoor/factions/north/";
    unitDir = factionDir + "units/knight/";
    unitFile = unitDir + "knight.xml";
  }
  void TearDown() override {
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    TechDataFixture::TearDown();
  }

  // The knight's file with these skill elements (and the unit's shared boosts, when given).
  void writeSkills(const std::string &skills, const std::string &attackBoosts = "") {
    KorvaneTest::writeFile(unitFile, "<?xml version=\"1.0\" standalone=\"yes\"?>\n<unit>\n" +
                                         (attackBoosts.empty() ? std::string()
                                                               : "<attack-boosts>" + attackBoosts +
                                                                     "</attack-boosts>\n") +
                                         "<skills>\n" + skills + "</skills>\n</unit>\n");
  }
  std::vector<std::unique_ptr<Vrell::Game::SkillType>> loadAll(const std::string &skills,
                                                               const std::string &boosts = "") {
    writeSkills(skills, boosts);
    return KorvaneTest::loadSkills(unitFile, tree.get(), &faction, files);
  }
  std::unique_ptr<Vrell::Game::SkillType> loadOne(const std::string &skill,
                                                  const std::string &boosts = "") {
    auto skills = loadAll(skill, boosts);
    EXPECT_EQ(skills.size(), 1u);
    return skills.empty() ? nullptr : std::move(skills.front());
  }
  std::string loadError(const std::string &skill, const std::string &boosts = "") {
    return KorvaneTest::errorOf([&] { loadAll(skill, boosts); });
  }
  const Vrell::Game::UnitType *unitType(const std::string &name) const {
    return faction.getUnitType(name);
  }

  std::string root;
  std::unique_ptr<Vrell::Game::TechTree> tree;
  Vrell::Game::FactionType faction;
  std::string factionDir;
  std::string unitDir;
  std::string unitFile;
  Vrell::Game::LoadedFileList files;
};

}  // namespace TechDataTest
