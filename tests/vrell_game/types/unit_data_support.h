// What the unit-type and command-type tests share: the knight's file of the faction "north"
// built from one-line parameter elements, the stop and die skills every unit needs, command
// elements built the same way, and a fresh faction type for every load, so that each case loads
// into unit types that never loaded before. Runs headless, so that sounds and images are named
// but not read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "match_kit/tech_type_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "skill_data_support.h"
#include "support/test_support.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "util/checksum.h"

namespace TechDataTest {

inline const std::vector<std::string> &baseUnitParameters() {
  static const std::vector<std::string> parameters = {
      "<size value=\"1\"/>",
      "<height value=\"2\"/>",
      "<max-hp value=\"100\" regeneration=\"2\"/>",
      "<max-ep value=\"0\"/>",
      "<armor value=\"4\"/>",
      "<armor-type value=\"leather\"/>",
      "<sight value=\"7\"/>",
      "<time value=\"50\"/>",
      "<multi-selection value=\"true\"/>",
      "<cellmap value=\"false\"/>",
      "<levels/>",
      "<fields><field value=\"land\"/></fields>",
      "<properties/>",
      "<light enabled=\"false\"/>",
      "<unit-requirements/>",
      "<upgrade-requirements/>",
      "<resource-requirements/>",
      "<resources-stored/>",
      "<image path=\"images/knight.bmp\"/>",
      "<image-cancel path=\"images/cancel.bmp\"/>",
      "<meeting-point value=\"false\"/>",
      "<selection-sounds enabled=\"false\"/>",
      "<command-sounds enabled=\"false\"/>",
  };
  return parameters;
}

// The skills every unit type needs.
constexpr const char *requiredSkills =
    "<skill><type value=\"stop\"/><name value=\"stand\"/></skill>"
    "<skill><type value=\"die\"/><name value=\"fall\"/><fade value=\"false\"/></skill>";

inline std::string skillXml(const std::string &type, const std::string &name,
                            const std::string &extra = "") {
  return "<skill><type value=\"" + type + "\"/><name value=\"" + name + "\"/>" + extra + "</skill>";
}

// A command of that class named like it, with an image and empty requirement lists, the edits
// applied (KorvaneTest::withElementEdits).
inline std::string commandXml(const std::string &type, const std::vector<std::string> &edits = {}) {
  const std::vector<std::string> base = {
      "<type value=\"" + type + "\"/>",
      "<name value=\"" + type + "\"/>",
      "<image path=\"images/" + type + ".bmp\"/>",
      "<unit-requirements/>",
      "<upgrade-requirements/>",
  };
  std::string text = "<command>";
  for (const std::string &element : KorvaneTest::withElementEdits(base, edits)) text += element;
  return text + "</command>";
}

// The skills of every working class: build "construct", harvest "gather", repair "mend",
// produce "train", upgrade "research" and morph "grow".
inline std::string workSkills() {
  return skillXml("build", "construct") + skillXml("harvest", "gather") +
         skillXml("repair", "mend") + skillXml("produce", "train") +
         skillXml("upgrade", "research") + skillXml("morph", "grow");
}

// A command of each working class on those skills (and "walk" to move): building, producing and
// repairing knights, harvesting ore, researching sharp_blades and morphing into a tower. The
// harvest command takes harvestEdits too.
inline std::string workCommands(const std::vector<std::string> &harvestEdits = {}) {
  std::vector<std::string> harvest = harvestEdits;
  harvest.insert(harvest.end(),
                 {"<move-skill value=\"walk\"/><harvest-skill value=\"gather\"/>"
                  "<stop-loaded-skill value=\"stand\"/><move-loaded-skill value=\"walk\"/>"
                  "<harvested-resources><resource name=\"ore\"/></harvested-resources>",
                  "<max-load value=\"5\"/>", "<hits-per-unit value=\"1\"/>"});
  return commandXml("build",
                    {"<move-skill value=\"walk\"/>", "<build-skill value=\"construct\"/>",
                     "<buildings><building name=\"knight\"/></buildings>",
                     "<start-sound enabled=\"false\"/>", "<built-sound enabled=\"false\"/>"}) +
         commandXml("harvest", harvest) +
         commandXml("repair", {"<repair-skill value=\"mend\"/>",
                               "<repaired-units><unit name=\"knight\"/></repaired-units>"}) +
         commandXml("produce",
                    {"<produce-skill value=\"train\"/>", "<produced-unit name=\"knight\"/>"}) +
         commandXml("upgrade", {"<upgrade-skill value=\"research\"/>",
                                "<produced-upgrade name=\"sharp_blades\"/>"}) +
         commandXml("morph", {"<morph-skill value=\"grow\"/>", "<morph-unit name=\"tower\"/>",
                              "<discount value=\"0\"/>"});
}

struct UnitFile {
  std::vector<std::string> parameterEdits = {};
  std::string skills = requiredSkills;
  std::string commands = "";
  std::string attackBoosts = "";
};

class UnitDataFixture : public SkillDataFixture {
 protected:
  void SetUp() override {
    SkillDataFixture::SetUp();
    Shared::Platform::RuntimeFlags::headless = true;
  }

  void writeUnit(const UnitFile &file) {
    std::string parameters;
    for (const std::string &element :
         KorvaneTest::withElementEdits(baseUnitParameters(), file.parameterEdits)) {
      parameters += element;
    }
    KorvaneTest::writeFile(
        unitFile, "<?xml version=\"1.0\" standalone=\"yes\"?>\n<unit>\n<parameters>" + parameters +
                      "</parameters>\n" +
                      (file.attackBoosts.empty()
                           ? std::string()
                           : "<attack-boosts>" + file.attackBoosts + "</attack-boosts>\n") +
                      "<skills>" + file.skills + "</skills>\n<commands>" + file.commands +
                      "</commands>\n</unit>\n");
  }

  // A fresh faction type "north" (archer, knight, tower; sharp_blades, thick_hides) whose
  // knight is loaded from the file; the faction type lives until the test ends.
  const Vrell::Game::UnitType &loadUnit(const UnitFile &file) {
    writeUnit(file);
    auto north = std::make_unique<Vrell::Game::FactionType>();
    KorvaneTest::TechTypeBuilder::nameFaction(*north, "north", {"archer", "knight", "tower"},
                                              {"sharp_blades", "thick_hides"});
    Vrell::Game::UnitType &knight = KorvaneTest::TechTypeBuilder::unitType(*north, 1);
    loadingFaction = north.get();
    factions.push_back(std::move(north));
    knight.loaddd(1, factionDir + "units/knight", tree.get(), tree->getPath(), loadingFaction,
                  &gameChecksum, &treeChecksum, files);
    return knight;
  }
  std::string unitError(const UnitFile &file) {
    return KorvaneTest::errorOf([&] { loadUnit(file); });
  }
  // The unit type of that name in the faction type of the last load.
  const Vrell::Game::UnitType *northUnit(const std::string &name) const {
    return loadingFaction->getUnitType(name);
  }

  std::vector<std::unique_ptr<Vrell::Game::FactionType>> factions;
  const Vrell::Game::FactionType *loadingFaction = nullptr;
  Shared::Util::Checksum gameChecksum;
  Shared::Util::Checksum treeChecksum;
};

}  // namespace TechDataTest
