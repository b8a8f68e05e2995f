// The two tech-tree computations that run per unit and frame in a match: adding an upgrade to a
// unit's totals (a unit type of 12 skills, 4 of them attacks, with percentage changes that reach
// every skill), against the goal of under 1 microsecond per call, and whether an attack boost
// reaches a unit, against the goal of under 100 ns per unit pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "global/config.h"
#include "match_kit/tech_type_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/upgrade_type.h"
#include "util/checksum.h"
#include "util/properties.h"
#include "xml/xml_node.h"

namespace {

using KorvaneTest::TechTypeBuilder;
using namespace Vrell::Game;

// Both goals are in nanoseconds, so 1000 is the microsecond. They only scale the reported ratio: a
// run slower than its goal still completes and does not fail.
constexpr double goalNanosecondsPerSum = 1000.0;
constexpr double goalNanosecondsPerPair = 100.0;
// Units a boost is tested against per iteration, spread over a square around the emitter.
constexpr int unitsPerSide = 8;

// Parent folders are created first because an output stream does not create them. Binary mode
// writes the text's line ends unchanged, and a file already at the path is replaced.
void writeText(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before a loader opens it.
  std::ofstream(path, std::ios::binary) << text;
}

// The loop's time per call and its ratio to the goal, for the benchmark's report.
void reportPerCall(benchmark::State &state, KorvaneBench::Clock::time_point start,
                   double callsPerIteration, double goalNanoseconds, const char *name) {
  // Call this after the benchmark loop, when the iteration count is final. With 1,000,000
  // iterations of 64 calls and 3.2 s elapsed, that is 64,000,000 calls at 50 ns each, a ratio of
  // 0.5 against a goal of 100 ns.
  const double calls = static_cast<double>(state.iterations()) * callsPerIteration;
  const double nanoseconds = calls > 0 ? KorvaneBench::secondsSince(start) * 1e9 / calls : 0.0;
  state.counters[name] = nanoseconds;
  state.counters["goal_ns"] = goalNanoseconds;
  // A ratio of 1 or less meets the goal.
  state.counters["ratio_to_goal"] = nanoseconds / goalNanoseconds;
}

// Only the name and the strength vary. The key is spelled attack-strenght here and in the
// upgrade's effect below, and sword is the attack type that the fixture's tree declares; change
// either in both places.
std::string attackSkill(const std::string &name, int strength) {
  return "<skill><type value=\"attack\"/><name value=\"" + name +
         "\"/><speed value=\"100\"/><attack-strenght value=\"" + std::to_string(strength) +
         "\"/><attack-var value=\"2\"/><attack-range value=\"4\"/><attack-type value=\"sword\"/>"
         "<attack-start-time value=\"0.5\"/><attack-fields><field value=\"land\"/></attack-fields>"
         "<projectile value=\"false\"/><splash value=\"false\"/></skill>\n";
}

std::string plainSkill(const char *type, const char *name) {
  return std::string("<skill><type value=\"") + type + "\"/><name value=\"" + name +
         "\"/><speed value=\"120\"/></skill>\n";
}

// A tree of one attack type and one resource, a faction of three unit types, and the knight's
// 12 skills, in a folder of the benchmark's own that is removed at exit.
class Fixture {
 public:
  // The order of steps matters: the settings file is written and the application path set before
  // Config is first asked for, and the tree's files are on disk before the tree loads them.
  Fixture() : scratch("upgrade") {
    const std::string root = scratch.dir.string() + "/";
    writeText(root + "vrell.ini",
              "UserData_Root=" + root + "user/\n" + KorvaneBench::headlessRendererSettings);
    Shared::Util::Properties::setApplicationPath(root + "korvane");
    Config::getInstance();
    Shared::Platform::RuntimeFlags::headless = true;

    const std::string tree = root + "techs/bench/";
    writeText(tree + "bench.xml",
              "<tech-tree><attack-types><attack-type name=\"sword\"/></attack-types>"
              "<armor-types><armor-type name=\"plate\"/></armor-types>"
              "<damage-multipliers/></tech-tree>");
    writeText(tree + "resources/gold/gold.xml",
              "<resource><image path=\"gold.bmp\"/><type value=\"static\"/></resource>");
    techTree = std::make_unique<TechTree>(std::vector<std::string>{root + "techs"});
    Shared::Util::Checksum checksum;
    LoadedFileList files;
    techTree->loadTech("bench", {}, &checksum, files);

    // The order of the names gives the indices used later: archer 0, knight 1, tower 2.
    TechTypeBuilder::nameFaction(faction, "north", {"archer", "knight", "tower"});
    const std::string unitFile = tree + "factions/north/units/knight/knight.xml";
    writeText(
        unitFile,
        "<unit><skills>\n" + plainSkill("stop", "idle") + plainSkill("move", "walk") +
            attackSkill("slash", 30) + attackSkill("thrust", 45) + attackSkill("throw", 20) +
            attackSkill("bash", 60) + plainSkill("produce", "train") +
            plainSkill("upgrade", "improve") + plainSkill("morph", "turn") +
            plainSkill("build", "raise") + plainSkill("harvest", "gather") +
            "<skill><type value=\"die\"/><name value=\"fall\"/><fade value=\"true\"/></skill>\n" +
            "</skills></unit>\n");
    UnitType &knight = TechTypeBuilder::unitType(faction, 1);
    TechTypeBuilder::setValues(knight, {.maxHp = 400,
                                        .hpRegeneration = 2,
                                        .maxEp = 100,
                                        .epRegeneration = 1,
                                        .armor = 8,
                                        .sight = 12,
                                        .size = 1});
    // The skills are loaded against the tree and the faction, so both are set up by now, and the
    // knight's file has been written.
    TechTypeBuilder::addSkills(knight,
                               KorvaneTest::loadSkills(unitFile, techTree.get(), &faction, files));

    Shared::Xml::XmlNode upgradeNode("upgrade");
    // Adds one child to the upgrade node. The flag tells a percentage from a flat amount: max-hp
    // 10 is a percentage, while armor 2 is a flat change. Six of the eight effects below are
    // percentages.
    const auto effect = [&](const char *name, const char *value, bool percent) {
      Shared::Xml::XmlNode *node = upgradeNode.addChild(name);
      node->addAttribute("value", value);
      node->addAttribute("value-percent-multiplier", percent ? "true" : "false");
    };
    effect("max-hp", "10", true);
    effect("max-ep", "5", false);
    effect("sight", "20", true);
    effect("armor", "2", false);
    effect("attack-strenght", "15", true);
    effect("attack-range", "10", true);
    effect("move-speed", "5", true);
    effect("production-speed", "25", true);
    upgrade.load(&upgradeNode, "drill");

    // The unit keeps a pointer to the knight type, which lives inside the faction member.
    TechTypeBuilder::place(unit, {.id = 1, .hp = 300, .ep = 80, .type = &knight});
  }

  const Unit &getUnit() const { return unit; }
  const UpgradeTypeBase &getUpgrade() const { return upgrade; }
  TechTree *getTechTree() const { return techTree.get(); }
  FactionType &getFaction() { return faction; }

 private:
  // Members are destroyed in reverse order of declaration, so the unit goes before the faction its
  // type points into, and the scratch folder goes last. Keep this order when adding members.
  KorvaneBench::ScratchDir scratch;
  std::unique_ptr<TechTree> techTree;
  FactionType faction;
  UpgradeTypeBase upgrade;
  Unit unit;
};

// Built on the first call and shared by both benchmarks. Each calls it before starting its clock,
// so the set-up is not in the reported times.
Fixture &fixture() {
  static Fixture instance;
  return instance;
}

void BM_TotalUpgradeSum(benchmark::State &state) {
  const Fixture &f = fixture();
  // One total serves every iteration, which keeps its construction out of the timed loop.
  TotalUpgrade total;
  const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
  for (auto _ : state) {
    total.sum(&f.getUpgrade(), &f.getUnit());
    benchmark::DoNotOptimize(total);
  }
  reportPerCall(state, start, 1.0, goalNanosecondsPerSum, "ns_per_sum");
}
BENCHMARK(BM_TotalUpgradeSum);

void BM_AttackBoostIsAffected(benchmark::State &state) {
  Fixture &f = fixture();
  // The file name is appended directly to the tree's path, which therefore has to end in a slash.
  const std::string unitFile = f.getTechTree()->getPath() + "factions/north/units/tower/tower.xml";
  writeText(unitFile,
            "<unit><skills><skill><type value=\"stop\"/><name value=\"rally\"/>"
            "<attack-boost><target value=\"ally\"><unit-type name=\"archer\"/>"
            "<unit-type name=\"knight\"/></target><radius value=\"5\"/>"
            "<armor value=\"2\"/></attack-boost></skill></skills></unit>\n");
  LoadedFileList files;
  const auto skills = KorvaneTest::loadSkills(unitFile, f.getTechTree(), &f.getFaction(), files);
  // The boost is reached through the loaded skills, so they must stay in scope until the loop
  // ends.
  const AttackBoost *boost = skills.at(0)->getAttackBoost();

  const UnitType *tower = f.getFaction().getUnitType(2);
  Unit source;
  TechTypeBuilder::place(source, {.id = 1, .type = tower, .pos = {50, 50}});
  // Allies and foes of every listed and unlisted type, near and far.
  std::vector<std::unique_ptr<Unit>> others;
  // The units fill cells 46 to 53 both ways. For i = 20 that is id 22, type 2 (tower), faction 0,
  // team 0, at (50, 48). Factions 0 and 2 fall in team 0, 1 and 3 in team 1. In a straight line
  // only the corner (46, 46) lies beyond the radius of 5, at about 5.66.
  for (int i = 0; i < unitsPerSide * unitsPerSide; ++i) {
    others.push_back(std::make_unique<Unit>());
    TechTypeBuilder::place(*others.back(), {.id = 2 + i,
                                            .type = f.getFaction().getUnitType(i % 3),
                                            .factionIndex = i % 4,
                                            .team = i % 2,
                                            .pos = {46 + i % unitsPerSide, 46 + i / unitsPerSide}});
  }
  // The count runs on across iterations and is handed to DoNotOptimize, so the compiler cannot
  // drop the calls as unused.
  int affected = 0;
  const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
  for (auto _ : state) {
    for (const std::unique_ptr<Unit> &other : others) {
      affected += boost->isAffected(&source, other.get()) ? 1 : 0;
    }
    benchmark::DoNotOptimize(affected);
  }
  // Each iteration tests all 64 units, so the time is divided by pairs and not by iterations.
  reportPerCall(state, start, static_cast<double>(others.size()), goalNanosecondsPerPair,
                "ns_per_pair");
}
BENCHMARK(BM_AttackBoostIsAffected);

}  // namespace
