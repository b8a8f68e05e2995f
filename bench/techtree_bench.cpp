// Loading a tech tree without graphics, as a dedicated server does for every match: a generated
// tree of 100 tech resource types, each with a model and two particle files, against the goal
// of under 1 ms per resource type; the tools' generated tree of 2 factions of 30 unit types (8
// skills and 6 commands each, particle files on the attacks) and 10 upgrades, against the goal of
// under 200 ms, with its checksum; the validation of that tree's factions, against the goal of
// under 5 ms; and the lookup of a unit type by name among 200.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "global/config.h"
#include "platform/sdl/runtime_flags.h"
#include "techtree_generator/techtree_generator.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "util/properties.h"

namespace {

namespace fs = std::filesystem;

// Both the number of resource folders written and the count the load must report, so a tree that
// lost even one type stops the benchmark instead of looking fast.
constexpr int resourceTypeCount = 100;
constexpr int particleFilesPerResource = 2;
constexpr double goalMillisecondsPerResourceType = 1.0;
// A match's whole tree loads in under this on a dedicated server.
constexpr double goalMillisecondsPerFactionTree = 200.0;
// Only the faction count is checked again after loading; the unit and upgrade counts shape the
// files on disk, here 2 x 30 = 60 unit types in all.
const KorvaneTools::TechTreeShape factionTreeShape{
    .factionCount = 2, .unitTypesPerFaction = 30, .upgradeTypesPerFaction = 10};
// The faction of the lookup benchmark.
constexpr int lookupUnitTypeCount = 200;
// The command-line validation checks a loaded tree's factions in under this.
constexpr double goalMillisecondsPerValidation = 5.0;

// The parent folders come first because an output stream does not create them. Binary mode writes
// the text byte for byte, and the temporary stream closes at the end of its statement, so the file
// is complete on return.
void writeText(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The variant changes nothing but the emission rate: variant 0 gives 1 and variant 1 gives 2, so
// the two files of one resource differ in content.
std::string particleFile(int variant) {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<particle-system>\n"
         "\t<texture value=\"true\" luminance=\"true\" path=\"images/glow.bmp\"/>\n"
         "\t<primitive value=\"quad\"/>\n\t<offset x=\"0\" y=\"1\" z=\"0\"/>\n"
         "\t<color red=\"1\" green=\"0.8\" blue=\"0.2\" alpha=\"1\"/>\n"
         "\t<color-no-energy red=\"1\" green=\"0.8\" blue=\"0.2\" alpha=\"0\"/>\n"
         "\t<size value=\"0.5\"/>\n\t<size-no-energy value=\"0.1\"/>\n"
         "\t<speed value=\"2\"/>\n\t<gravity value=\"0\"/>\n\t<emission-rate value=\"" +
         std::to_string(variant + 1) +
         "\"/>\n"
         "\t<energy-max value=\"40\"/>\n\t<energy-var value=\"10\"/>\n"
         "\t<shape value=\"conical\"/>\n\t<angle value=\"30\"/>\n"
         "\t<direction x=\"0\" y=\"1\" z=\"0\"/>\n\t<radius value=\"0.8\"/>\n"
         "\t<relative value=\"false\"/>\n\t<fixed value=\"true\"/>\n"
         "\t<lifetime value=\"3\"/>\n</particle-system>\n";
}

// The settings the loaders read and the generated tree, in a folder of the benchmark's own that
// is removed at exit.
class GeneratedTree {
 public:
  // Order matters: the settings file and the application path are in place before the config is
  // first asked for, and the headless flag is set before any tree loads. The resource files name
  // images and models that are never written here, so the loads rely on that flag.
  GeneratedTree() {
    // The process id keeps two runs on the same machine out of each other's folder, which matters
    // because the destructor removes the whole of it.
    folder = fs::temp_directory_path() / ("korvane-techtree-bench-" + std::to_string(getpid()));
    writeText(folder / "vrell.ini", "UserData_Root=" + (folder / "user").string() + "/\n" +
                                        KorvaneBench::headlessRendererSettings);
    Shared::Util::Properties::setApplicationPath((folder / "korvane").string());
    // Called for its effect alone: the instance comes into being here, after the settings above,
    // and not at some later point inside a load.
    Vrell::Game::Config::getInstance();
    Shared::Platform::RuntimeFlags::headless = true;

    const fs::path tree = folder / "techs" / "generated";
    writeText(tree / "generated.xml",
              "<?xml version=\"1.0\" standalone=\"yes\"?>\n<tech-tree>\n"
              "\t<attack-types><attack-type name=\"sword\"/><attack-type name=\"arrow\"/>"
              "</attack-types>\n"
              "\t<armor-types><armor-type name=\"leather\"/><armor-type name=\"plate\"/>"
              "</armor-types>\n"
              "\t<damage-multipliers><damage-multiplier attack=\"arrow\" armor=\"plate\" "
              "value=\"0.5\"/></damage-multipliers>\n</tech-tree>\n");
    for (int i = 0; i < resourceTypeCount; ++i) {
      // Starting at 1000 gives every name the same length, resource1000 to resource1099, so
      // sorting by name and by number agree.
      const std::string name = "resource" + std::to_string(1000 + i);
      const fs::path dir = tree / "resources" / name;
      std::string particles;
      for (int p = 0; p < particleFilesPerResource; ++p) {
        // Relative to the resource's own folder: the same string places the file on disk and goes
        // into the XML that refers to it.
        const std::string file = "particles/effect" + std::to_string(p) + ".xml";
        writeText(dir / file, particleFile(p));
        particles += "\t\t\t\t<particle-file path=\"" + file + "\"/>\n";
      }
      // The file carries its folder's name, as generated/generated.xml does one level up. The
      // resource numbers run from 1 to 100, one for each type.
      writeText(dir / (name + ".xml"),
                "<?xml version=\"1.0\" standalone=\"yes\"?>\n<resource>\n"
                "\t<image path=\"images/" +
                    name +
                    ".bmp\"/>\n\t<type value=\"tech\">\n"
                    "\t\t<model path=\"models/" +
                    name + ".v3d\">\n\t\t\t<particles value=\"true\">\n" + particles +
                    "\t\t\t</particles>\n\t\t</model>\n"
                    "\t\t<default-amount value=\"1500\"/>\n\t\t<resource-number value=\"" +
                    std::to_string(i + 1) + "\"/>\n\t</type>\n</resource>\n");
    }
    const std::string techs = (folder / "techs").string();
    // The names are kept as the generator returns them, so that the later loads ask for exactly
    // the factions that were written.
    for (const std::string &faction :
         KorvaneTools::writeGeneratedTechTree(techs, "factions", factionTreeShape)) {
      factionNames.insert(faction);
    }
    KorvaneTools::writeGeneratedTechTree(techs, "lookup",
                                         {.factionCount = 1,
                                          .unitTypesPerFaction = lookupUnitTypeCount,
                                          .upgradeTypesPerFaction = 1});
  }
  // The overload with an error code reports a failed removal without throwing; an exception
  // leaving a destructor would end the program.
  ~GeneratedTree() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::string techsFolder() const { return (folder / "techs").string(); }
  const std::set<std::string> &getFactionNames() const { return factionNames; }

 private:
  fs::path folder;
  std::set<std::string> factionNames;
};

// Built on the first call and shared by all the benchmarks, so the files are written once per
// process and removed at exit.
GeneratedTree &generatedTree() {
  static GeneratedTree tree;
  return tree;
}

// One load and release of a generated tree, timed; its checksum, and whether it has the shape
// that hasShape looks for.
struct TimedLoad {
  double milliseconds;
  uint32_t checksum;
  bool shaped;
};

// The shape is checked while the tree is still alive, and the tree sits on the heap so that reset
// can destroy it before the clock is read again. The time therefore covers construction, load,
// check and release.
TimedLoad timedLoad(const std::string &techName, const std::set<std::string> &factions,
                    const std::function<bool(const Vrell::Game::TechTree &)> &hasShape) {
  const auto start = std::chrono::steady_clock::now();
  auto tree = std::make_unique<Vrell::Game::TechTree>(
      std::vector<std::string>{generatedTree().techsFolder()});
  Shared::Util::Checksum checksum;
  Vrell::Game::LoadedFileList files;
  // The sum reported is that of the returned checksum, not of the one passed in by pointer.
  Shared::Util::Checksum treeChecksum = tree->loadTech(techName, factions, &checksum, files);
  const bool shaped = hasShape(*tree);
  benchmark::DoNotOptimize(files);
  tree.reset();
  return {
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
      treeChecksum.getSum(), shaped};
}

void BM_TechTreeLoadHeadless(benchmark::State &state) {
  double totalMilliseconds = 0.0;
  for (auto _ : state) {
    // No factions are asked for, so this measures the resource types; the lambda compares their
    // count with the number of folders written.
    const TimedLoad load = timedLoad("generated", {}, [](const Vrell::Game::TechTree &tree) {
      return tree.getResourceTypeCount() == resourceTypeCount;
    });
    if (!load.shaped) {
      state.SkipWithError("the generated tree did not load");
      return;
    }
    totalMilliseconds += load.milliseconds;
  }
  // The mean per load is shared out over the types: loads averaging 50 ms give 50 / 100 = 0.5 ms
  // per type, a ratio to the goal of 0.5.
  const double perResourceType =
      totalMilliseconds / static_cast<double>(state.iterations()) / resourceTypeCount;
  state.counters["ms_per_resource_type"] = perResourceType;
  state.counters["goal_ms_per_resource_type"] = goalMillisecondsPerResourceType;
  state.counters["ratio_to_goal"] = perResourceType / goalMillisecondsPerResourceType;
}
BENCHMARK(BM_TechTreeLoadHeadless)->Unit(benchmark::kMillisecond);

void BM_TechTreeWithFactionsLoadHeadless(benchmark::State &state) {
  double totalMilliseconds = 0.0;
  uint32_t firstSum = 0;
  for (auto _ : state) {
    const TimedLoad load = timedLoad("factions", generatedTree().getFactionNames(),
                                     [](const Vrell::Game::TechTree &tree) {
                                       return tree.getTypeCount() == factionTreeShape.factionCount;
                                     });
    if (!load.shaped) {
      state.SkipWithError("the generated tree did not load");
      return;
    }
    // Zero means that no sum has been taken yet. The first load sets the reference and each later
    // one in this run must match it, so a load whose result varies fails here.
    if (firstSum == 0) firstSum = load.checksum;
    if (load.checksum != firstSum) {
      state.SkipWithError("the checksum changed between loads");
      return;
    }
    totalMilliseconds += load.milliseconds;
  }
  const double perLoad = totalMilliseconds / static_cast<double>(state.iterations());
  state.counters["ms_per_tree"] = perLoad;
  state.counters["goal_ms_per_tree"] = goalMillisecondsPerFactionTree;
  state.counters["ratio_to_goal"] = perLoad / goalMillisecondsPerFactionTree;
  state.SetLabel("checksum " + std::to_string(firstSum));
}
BENCHMARK(BM_TechTreeWithFactionsLoadHeadless)->Unit(benchmark::kMillisecond);

// validateFactionTypes over the loaded tree of 2 factions of 30 unit types, as the validation
// mode runs it.
void BM_TechTreeValidateFactionTypes(benchmark::State &state) {
  // The library may call this function several times while it settles the iteration count; the
  // static keeps one loaded tree for all of them, outside the timing. The generated folder is
  // completed during this initialisation, so at exit it is destroyed after the tree.
  static const std::unique_ptr<Vrell::Game::TechTree> tree = [] {
    auto loaded = std::make_unique<Vrell::Game::TechTree>(
        std::vector<std::string>{generatedTree().techsFolder()});
    Shared::Util::Checksum checksum;
    Vrell::Game::LoadedFileList files;
    loaded->loadTech("factions", generatedTree().getFactionNames(), &checksum, files);
    return loaded;
  }();
  if (tree->getTypeCount() != factionTreeShape.factionCount) {
    state.SkipWithError("the generated tree did not load");
    return;
  }
  std::size_t findings = 0;
  double totalMilliseconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> texts = tree->validateFactionTypes();
    // The clock is read while the texts are still alive, so freeing them is not counted in this
    // total, though the library's own loop time includes it.
    totalMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    findings = texts.size();
    benchmark::DoNotOptimize(texts.data());
  }
  const double perValidation = totalMilliseconds / static_cast<double>(state.iterations());
  state.counters["ms_per_validation"] = perValidation;
  state.counters["goal_ms_per_validation"] = goalMillisecondsPerValidation;
  state.counters["ratio_to_goal"] = perValidation / goalMillisecondsPerValidation;
  // Findings do not fail the benchmark; the count from the last iteration is only shown beside the
  // time.
  state.SetLabel(std::to_string(findings) + " findings");
}
BENCHMARK(BM_TechTreeValidateFactionTypes)->Unit(benchmark::kMillisecond);

// Each of the faction's 200 names once per iteration: a linear scan, so the later names cost most.
void BM_FactionTypeGetUnitType(benchmark::State &state) {
  static const std::unique_ptr<Vrell::Game::TechTree> tree = [] {
    auto loaded = std::make_unique<Vrell::Game::TechTree>(
        std::vector<std::string>{generatedTree().techsFolder()});
    Shared::Util::Checksum checksum;
    Vrell::Game::LoadedFileList files;
    // The lookup tree was written with a single faction, so index 0 names the only one there is.
    loaded->loadTech("lookup", {KorvaneTools::generatedFactionName(0)}, &checksum, files);
    return loaded;
  }();
  // The count is tested first, so type 0 is touched only when it exists.
  if (tree->getTypeCount() != 1 || tree->getType(0)->getUnitTypeCount() != lookupUnitTypeCount) {
    state.SkipWithError("the lookup tree did not load");
    return;
  }
  const Vrell::Game::FactionType *faction = tree->getType(0);
  // The names are built before the loop, which leaves string building out of the measured time.
  std::vector<std::string> names;
  for (int i = 0; i < lookupUnitTypeCount; ++i) {
    names.push_back(KorvaneTools::generatedUnitTypeName(i));
  }
  for (auto _ : state) {
    // With distinct names and a scan that stops at the match, one pass makes 1 + 2 + ... + 200 =
    // 20,100 comparisons, about 100 per lookup, whatever the order of the names.
    for (const std::string &name : names) benchmark::DoNotOptimize(faction->getUnitType(name));
  }
  // Counts single lookups, so the rate printed is per name: 10 iterations make 2,000 items.
  state.SetItemsProcessed(state.iterations() * lookupUnitTypeCount);
}
BENCHMARK(BM_FactionTypeGetUnitType);

}  // namespace
