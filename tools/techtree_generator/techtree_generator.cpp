/*
 * Builds every file of the tree as plain text from an index and the shape, then writes it to disk.
 * Small helpers return XML fragments, unitFile, upgradeFile and factionFile join them into whole
 * documents, and writeText alone puts them into files. The builders keep no state, so equal shapes
 * give equal text. References between types are computed by remainder over the counts, so each one
 * names a type that the same run generates. This relies on writeGeneratedTechTree checking the
 * shape before it calls any builder.
 */
#include "techtree_generator/techtree_generator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/common/korvane_runtime_error.h"

namespace KorvaneTools {

namespace {

namespace fs = std::filesystem;

// writeText puts this before each text, so the builders return only the root element.
const char *const xmlHeader = "<?xml version=\"1.0\" standalone=\"yes\"?>\n";

// Creates the missing parent folders itself, so callers can write in any order. Binary mode keeps
// each line end a single byte on every platform, and an existing file is replaced.
void writeText(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << xmlHeader << text;
  // A failed open also leaves the stream in a failed state and turns the output above into a
  // no-op, so this test catches it too.
  if (!out) {
    throw Shared::Platform::korvane_runtime_error(
        "Cannot write the generated file " + path.string(), true);
  }
}

// Pads with zeros to at least the given digits: prefix "unit", 7 and 3 give "unit007". A longer
// number is not cut, so 1000 would give "unit1000", which sorts before "unit999"; the limits in
// the header keep indices below that.
std::string numbered(const char *prefix, int i, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, i);
  return text;
}

// One parameter line at the indent of a unit's parameters. The text goes in unescaped, so it must
// hold no quotes or other characters special to XML.
std::string value(const char *element, const std::string &text) {
  return "\t\t<" + std::string(element) + " value=\"" + text + "\"/>\n";
}

// The root name both opens and closes the document, and extra lands just before the closing tag,
// so it must bring its own tabs and line ends.
std::string particleFile(const char *root, const std::string &extra) {
  return std::string("<").append(root) +
         ">\n"
         "\t<texture value=\"false\"/>\n\t<primitive value=\"quad\"/>\n"
         "\t<offset x=\"0\" y=\"1\" z=\"0\"/>\n"
         "\t<color red=\"1\" green=\"0.6\" blue=\"0.2\" alpha=\"1\"/>\n"
         "\t<color-no-energy red=\"0\" green=\"0\" blue=\"0\" alpha=\"0\"/>\n"
         "\t<size value=\"1\"/>\n\t<size-no-energy value=\"0.5\"/>\n"
         "\t<speed value=\"2\"/>\n\t<gravity value=\"0\"/>\n\t<emission-rate value=\"5\"/>\n"
         "\t<energy-max value=\"40\"/>\n\t<energy-var value=\"4\"/>\n" +
         extra + "</" + root + ">\n";
}

// The name is what a command's skill reference has to repeat exactly. Extra holds further
// children, indented by three tabs, and follows the speed.
std::string skill(const char *type, const char *name, const std::string &extra = "") {
  return "\t\t<skill>\n\t\t\t<type value=\"" + std::string(type) + "\"/>\n\t\t\t<name value=\"" +
         name + "\"/>\n\t\t\t<speed value=\"100\"/>\n" + extra + "\t\t</skill>\n";
}

// The name serves twice, as the command's name and as the stem of its image path, so it has to be
// usable as a file name. Children carry the skill and product references that differ by command.
std::string command(const char *type, const std::string &name, const std::string &children) {
  return "\t\t<command>\n\t\t\t<type value=\"" + std::string(type) + "\"/>\n\t\t\t<name value=\"" +
         name + "\"/>\n\t\t\t<image path=\"images/" + name +
         ".bmp\"/>\n\t\t\t<unit-requirements/>\n\t\t\t<upgrade-requirements/>\n" + children +
         "\t\t</command>\n";
}

// Everything that varies comes from i, so a type looks the same in every faction. Both counts in
// the shape must be at least 1, as they are used as divisors below.
std::string unitFile(int i, const TechTreeShape &shape) {
  const int units = shape.unitTypesPerFaction;
  // The first unit type needs nothing; every other one needs its predecessor.
  const std::string requirements = i == 0 ? "\t\t<unit-requirements/>\n"
                                          : "\t\t<unit-requirements>\n\t\t\t<unit name=\"" +
                                                generatedUnitTypeName(i - 1) +
                                                "\"/>\n\t\t</unit-requirements>\n";
  // For i = 9 this gives 109 hit points, armor 9 % 7 = 2 of type plate, time 39, and a cost of 19
  // gold and 5 + 9 % 4 = 6 wood.
  const std::string parameters =
      value("size", "1") + value("height", "2") + "\t\t<max-hp value=\"" + std::to_string(100 + i) +
      "\" regeneration=\"1\"/>\n" + "\t\t<max-ep value=\"50\" regeneration=\"2\"/>\n" +
      value("armor", std::to_string(i % 7)) +
      value("armor-type", i % 2 == 0 ? "leather" : "plate") + value("sight", "8") +
      value("time", std::to_string(30 + i)) + value("multi-selection", "true") +
      value("cellmap", "false") +
      "\t\t<levels>\n\t\t\t<level name=\"veteran\" kills=\"3\"/>\n\t\t</levels>\n"
      "\t\t<fields>\n\t\t\t<field value=\"land\"/>\n\t\t</fields>\n\t\t<properties/>\n"
      "\t\t<light enabled=\"false\"/>\n" +
      requirements +
      "\t\t<upgrade-requirements/>\n\t\t<resource-requirements>\n"
      "\t\t\t<resource name=\"gold\" amount=\"" +
      std::to_string(10 + i) + "\"/>\n\t\t\t<resource name=\"wood\" amount=\"" +
      std::to_string(5 + i % 4) +
      "\"/>\n\t\t</resource-requirements>\n\t\t<resources-stored/>\n"
      "\t\t<image path=\"images/unit.bmp\"/>\n\t\t<image-cancel path=\"images/cancel.bmp\"/>\n"
      "\t\t<meeting-point value=\"false\"/>\n\t\t<selection-sounds enabled=\"false\"/>\n"
      "\t\t<command-sounds enabled=\"false\"/>\n";
  // Parity picks the attack type as it picks the armor type: even types pair sword with leather,
  // odd ones arrow with plate. Both particle paths must match the files that
  // writeGeneratedTechTree puts into the unit's folder.
  const std::string attack =
      "\t\t\t<attack-strenght value=\"" + std::to_string(20 + i) +
      "\"/>\n\t\t\t<attack-var value=\"5\"/>\n\t\t\t<attack-range value=\"4\"/>\n"
      "\t\t\t<attack-type value=\"" +
      std::string(i % 2 == 0 ? "sword" : "arrow") +
      "\"/>\n\t\t\t<attack-start-time value=\"0.5\"/>\n"
      "\t\t\t<attack-fields>\n\t\t\t\t<field value=\"land\"/>\n\t\t\t</attack-fields>\n"
      "\t\t\t<projectile value=\"true\">\n"
      "\t\t\t\t<particle value=\"true\" path=\"particles/bolt.xml\"/>\n"
      "\t\t\t\t<sound enabled=\"false\"/>\n\t\t\t</projectile>\n"
      "\t\t\t<splash value=\"true\">\n\t\t\t\t<radius value=\"2\"/>\n"
      "\t\t\t\t<damage-all value=\"false\"/>\n"
      "\t\t\t\t<particle value=\"true\" path=\"particles/burst.xml\"/>\n\t\t\t</splash>\n";
  // The commands below refer to these skills by name, so a renamed skill must be renamed there
  // too. No command uses "mend" or "fall". A change in the number of skills also needs
  // generatedSkillsPerUnitType changed.
  const std::string skills =
      skill("stop", "stand") + skill("move", "walk") + skill("attack", "strike", attack) +
      skill("repair", "mend") + skill("produce", "train") + skill("upgrade", "research") +
      skill("morph", "change") + skill("die", "fall", "\t\t\t<fade value=\"true\"/>\n");
  // Wraps when there are more unit types than upgrades: with 10 upgrades, unit 12 researches
  // "upgrade002".
  const std::string upgrade = generatedUpgradeTypeName(i % shape.upgradeTypesPerFaction);
  // Produce names the next type and morph the one after it, wrapping at the end: of 30 types,
  // number 29 produces "unit000" and morphs into "unit001". With a single type, both name the type
  // itself.
  const std::string commands =
      command("stop", "stop", "\t\t\t<stop-skill value=\"stand\"/>\n") +
      command("move", "move", "\t\t\t<move-skill value=\"walk\"/>\n") +
      command("attack", "attack",
              "\t\t\t<move-skill value=\"walk\"/>\n\t\t\t<attack-skill value=\"strike\"/>\n") +
      command("produce", "produce",
              "\t\t\t<produce-skill value=\"train\"/>\n\t\t\t<produced-unit name=\"" +
                  generatedUnitTypeName((i + 1) % units) + "\"/>\n") +
      command("upgrade", "upgrade",
              "\t\t\t<upgrade-skill value=\"research\"/>\n\t\t\t<produced-upgrade name=\"" +
                  upgrade + "\"/>\n") +
      command("morph", "morph",
              "\t\t\t<morph-skill value=\"change\"/>\n\t\t\t<morph-unit name=\"" +
                  generatedUnitTypeName((i + 2) % units) +
                  "\"/>\n\t\t\t<discount value=\"10\"/>\n");
  return "<unit>\n\t<parameters>\n" + parameters + "\t</parameters>\n\t<skills>\n" + skills +
         "\t</skills>\n\t<commands>\n" + commands + "\t</commands>\n</unit>\n";
}

// Upgrade i acts on one unit type, found by remainder: with 30 types, upgrade 31 raises "unit001",
// costs 50 + 310 = 360 gold and adds 36 hit points. With fewer upgrades than unit types, the later
// types are raised by none.
std::string upgradeFile(int i, const TechTreeShape &shape) {
  return "<upgrade>\n\t<image path=\"images/upgrade.bmp\"/>\n"
         "\t<image-cancel path=\"images/cancel.bmp\"/>\n\t<time value=\"" +
         std::to_string(100 + i) +
         "\"/>\n\t<unit-requirements/>\n\t<upgrade-requirements/>\n"
         "\t<resource-requirements>\n\t\t<resource name=\"gold\" amount=\"" +
         std::to_string(50 + 10 * i) +
         "\"/>\n\t</resource-requirements>\n\t<effects>\n\t\t<unit name=\"" +
         generatedUnitTypeName(i % shape.unitTypesPerFaction) +
         "\"/>\n\t</effects>\n\t<max-hp value=\"" + std::to_string(5 + i) +
         "\"/>\n\t<armor value=\"2\"/>\n</upgrade>\n";
}

// Takes no index because every faction gets the same text. Type 0 is the starting unit and the
// worker since it exists in any valid shape and has no unit requirement.
std::string factionFile() {
  const std::string first = generatedUnitTypeName(0);
  return "<faction>\n\t<starting-resources>\n"
         "\t\t<resource name=\"gold\" amount=\"1000\"/>\n"
         "\t\t<resource name=\"wood\" amount=\"500\"/>\n\t</starting-resources>\n"
         "\t<starting-units>\n\t\t<unit name=\"" +
         first +
         "\" amount=\"5\"/>\n\t</starting-units>\n\t<music value=\"false\"/>\n"
         "\t<ai-behavior>\n\t\t<worker-units>\n\t\t\t<unit name=\"" +
         first + "\" minimum=\"3\"/>\n\t\t</worker-units>\n\t</ai-behavior>\n</faction>\n";
}

}  // namespace

// Serves as folder name, file name and returned name, so all three agree.
std::string generatedFactionName(int i) {
  return numbered("faction", i, 2);
}

// References inside the XML and the folders on disk both come from here, which keeps them in step
// when the format changes.
std::string generatedUnitTypeName(int i) {
  return numbered("unit", i, 3);
}

std::string generatedUpgradeTypeName(int i) {
  return numbered("upgrade", i, 3);
}

std::vector<std::string> writeGeneratedTechTree(const std::string &techsFolder,
                                                const std::string &name,
                                                const TechTreeShape &shape) {
  // Runs before anything is deleted, so a bad shape leaves an existing tree untouched. The lower
  // bounds also protect the remainders in the builders from a zero divisor.
  if (shape.factionCount < 1 || shape.unitTypesPerFaction < 1 || shape.upgradeTypesPerFaction < 1 ||
      shape.factionCount > maxGeneratedFactions || shape.unitTypesPerFaction > maxGeneratedTypes ||
      shape.upgradeTypesPerFaction > maxGeneratedTypes) {
    throw std::invalid_argument(
        "A generated tech tree needs 1 to 100 factions and 1 to 1000 unit and upgrade types");
  }
  const fs::path tree = fs::path(techsFolder) / name;
  // Without this, a smaller shape would leave types of a larger one behind: going from 30 unit
  // types to 10 would keep "unit010" to "unit029".
  fs::remove_all(tree);

  // Declares the attack and armor types that unitFile chooses between; a new name there has to be
  // added here.
  writeText(tree / (name + ".xml"),
            "<tech-tree>\n\t<attack-types>\n\t\t<attack-type name=\"sword\"/>\n"
            "\t\t<attack-type name=\"arrow\"/>\n\t</attack-types>\n"
            "\t<armor-types>\n\t\t<armor-type name=\"leather\"/>\n"
            "\t\t<armor-type name=\"plate\"/>\n\t</armor-types>\n"
            "\t<damage-multipliers>\n"
            "\t\t<damage-multiplier attack=\"arrow\" armor=\"plate\" value=\"0.5\"/>\n"
            "\t</damage-multipliers>\n</tech-tree>\n");
  // Gold and wood are the resources that the costs and starting amounts name.
  writeText(tree / "resources/gold/gold.xml",
            "<resource>\n\t<image path=\"images/gold.bmp\"/>\n\t<type value=\"tech\">\n"
            "\t\t<model path=\"models/gold.v3d\"/>\n\t\t<default-amount value=\"1500\"/>\n"
            "\t\t<resource-number value=\"1\"/>\n\t</type>\n</resource>\n");
  writeText(tree / "resources/wood/wood.xml",
            "<resource>\n\t<image path=\"images/wood.bmp\"/>\n\t<type value=\"static\"/>\n"
            "</resource>\n");

  std::vector<std::string> factions;
  // Both particle texts are the same for every unit type, so they are built once, outside the
  // loops.
  const std::string bolt =
      particleFile("projectile-particle-system",
                   "\t<trajectory type=\"linear\">\n\t\t<speed value=\"8\"/>\n\t</trajectory>\n");
  const std::string burst =
      particleFile("splash-particle-system",
                   "\t<emission-rate-fade value=\"1\"/>\n\t<vertical-spread a=\"0.5\" b=\"0\"/>\n"
                   "\t<horizontal-spread a=\"0.5\" b=\"0\"/>\n");
  // Each faction takes one file of its own, three per unit type and one per upgrade. The default
  // shape gives 2 * (1 + 90 + 10) = 202, plus the three shared files above.
  for (int f = 0; f < shape.factionCount; ++f) {
    const std::string faction = generatedFactionName(f);
    const fs::path folder = tree / "factions" / faction;
    writeText(folder / (faction + ".xml"), factionFile());
    for (int i = 0; i < shape.unitTypesPerFaction; ++i) {
      const std::string unit = generatedUnitTypeName(i);
      const fs::path unitFolder = folder / "units" / unit;
      writeText(unitFolder / (unit + ".xml"), unitFile(i, shape));
      writeText(unitFolder / "particles/bolt.xml", bolt);
      writeText(unitFolder / "particles/burst.xml", burst);
    }
    for (int i = 0; i < shape.upgradeTypesPerFaction; ++i) {
      const std::string upgrade = generatedUpgradeTypeName(i);
      writeText(folder / "upgrades" / upgrade / (upgrade + ".xml"), upgradeFile(i, shape));
    }
    // Added in rising index, which the fixed two digits make byte order as well, so no sort is
    // needed.
    factions.push_back(faction);
  }
  return factions;
}

}  // namespace KorvaneTools
