// Saved games come from peers and downloads: three saves of the pack's matches (an economy, a
// skirmish with attacks in flight, walkers under way) have every attribute set in turn to each
// hostile value, and each copy either resumes and steps on or is refused with an error that names
// the attribute. Any overflow or stray read on the way is a sanitizer report, which ends the run.
// Each save and value is split in eight tests (every eighth attribute), so that ctest spreads
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "vrell_game/world/pack_world_support.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "world_run/world_run_skirmish.h"

namespace {

using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;
using Vrell::Game::World;

// Frames a resumed copy is stepped: past the first tick of every faction and a fog tick.
constexpr int resumedFrames = 4;
// The tests each save and value is split into.
constexpr int partsPerValue = 8;

struct PackSave {
  const char *name;
  std::function<WorldRunOptions()> options;
  std::function<void(World &)> place;
  std::function<void(WorldRunMatch &)> order;
  int saveFrame;
};

const PackSave packSaves[] = {
    {"Economy",
     [] {
       WorldRunOptions options =
           KorvaneWorldRun::packMatchOptions(KorvaneTest::contentRoot(), 2, 0);
       options.map = "stone_ring";
       options.orders = "economy";
       return options;
     },
     KorvaneWorldRun::placeEconomyBuildings,
     [](WorldRunMatch &match) { KorvaneWorldRun::giveEconomyOrders(match.world()); }, 30},
    {"Skirmish", [] { return KorvaneWorldRun::skirmishOptions(KorvaneTest::contentRoot()); },
     KorvaneWorldRun::placeSkirmishFighters,
     [](WorldRunMatch &match) { KorvaneWorldRun::giveSkirmishOrders(match.world()); }, 120},
    {"Walkers",
     [] {
       WorldRunOptions options =
           KorvaneWorldRun::packMatchOptions(KorvaneTest::contentRoot(), 2, 3);
       options.handOff = Vrell::Game::FactionHandOff::inlineWalk;
       return options;
     },
     [](World &) {}, [](WorldRunMatch &match) { match.giveMirroredMoves(); }, 12},
};

const char *const hostileValues[] = {"0",          "-1",  "2147483648", "-2147483648",
                                     "2147483647", "nan", "",           "x"};
const char *const hostileValueNames[] = {"Zero",   "MinusOne", "TwoToThe31", "MinusTwoToThe31",
                                         "IntMax", "NaN",      "Empty",      "Letter"};

// The first attribute of each kind (its element's path of names and its own name) in a saved
// file: where its value lies in the text.
struct AttributeSite {
  std::string kind;
  std::string name;
  std::size_t valueStart;
  std::size_t valueSize;
};

std::vector<AttributeSite> attributeSites(const std::string &text) {
  std::vector<AttributeSite> sites;
  std::map<std::string, bool> seen;
  std::vector<std::string> path;
  const auto isNameChar = [](char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '>' && c != '/' && c != '=';
  };
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] == '?' || text[at + 1] == '!') continue;
    if (text[at + 1] == '/') {
      if (!path.empty()) path.pop_back();
      continue;
    }
    std::size_t i = at + 1;
    while (i < text.size() && isNameChar(text[i])) ++i;
    path.push_back(text.substr(at + 1, i - at - 1));
    std::string element;
    for (const std::string &name : path) element += "/" + name;
    for (;;) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
      if (i >= text.size() || text[i] == '>') break;
      if (text[i] == '/') {
        path.pop_back();
        break;
      }
      const std::size_t nameStart = i;
      while (i < text.size() && isNameChar(text[i])) ++i;
      const std::string name = text.substr(nameStart, i - nameStart);
      const std::size_t valueStart = text.find('"', i) + 1;
      const std::size_t valueEnd = text.find('"', valueStart);
      const std::string kind = element + "@" + name;
      if (!seen[kind]) {
        seen[kind] = true;
        sites.push_back({kind, name, valueStart, valueEnd - valueStart});
      }
      i = valueEnd + 1;
    }
    at = i;
  }
  return sites;
}

// A refusal names the attribute, or, where the attribute names a type, a skill or a resource,
// quotes the name that is not there.
bool namesTheFault(const std::string &error, const std::string &attribute,
                   const std::string &value) {
  if (error.find(attribute) != std::string::npos) return true;
  if (value.empty()) {
    return error.find("\"\"") != std::string::npos || error.find("[]") != std::string::npos ||
           error.find(": \n") != std::string::npos;
  }
  for (const std::string &quoted :
       {": " + value + "\n", ": " + value + " ", "[" + value + "]", "\"" + value + "\""}) {
    if (error.find(quoted) != std::string::npos) return true;
  }
  return error.size() >= value.size() + 2 &&
         error.compare(error.size() - value.size() - 2, value.size() + 2, ": " + value) == 0;
}

class SavedAttributeTest : public PackWorldTest::PackWorldFixture,
                           public testing::WithParamInterface<std::tuple<int, int, int>> {};

TEST_P(SavedAttributeTest, EachAttributeSetToTheValueResumesOrIsRefusedByName) {
  const PackSave &pack = packSaves[std::get<0>(GetParam())];
  const std::string value = hostileValues[std::get<1>(GetParam())];
  const std::string savePath = scratchDir() + "pack-save.xml";
  {
    WorldRunMatch match(pack.options());
    pack.place(match.world());
    for (int frame = 1; frame <= pack.saveFrame; ++frame) {
      match.step();
      if (frame == 1) pack.order(match);
    }
    match.save(savePath);
  }
  const std::string saved = readFile(savePath);
  const std::vector<AttributeSite> sites = attributeSites(saved);
  ASSERT_GT(sites.size(), 100u) << "the save's attributes were found";

  WorldRunOptions options = pack.options();
  options.resumeFile = scratchDir() + "hostile.xml";
  int refused = 0;
  const std::size_t part = static_cast<std::size_t>(std::get<2>(GetParam()));
  for (std::size_t i = part; i < sites.size(); i += partsPerValue) {
    const AttributeSite &site = sites[i];
    if (saved.compare(site.valueStart, site.valueSize, value) == 0) continue;
    std::string hostile = saved;
    hostile.replace(site.valueStart, site.valueSize, value);
    writeFile(options.resumeFile, hostile);
    // Where a sanitizer ends the run, the last of these lines names the case.
    std::fprintf(stderr, "resuming with %s = [%s]\n", site.kind.c_str(), value.c_str());
    try {
      WorldRunMatch match(options);
      for (int frame = 0; frame < resumedFrames; ++frame) match.step();
    } catch (const std::exception &e) {
      ++refused;
      EXPECT_TRUE(namesTheFault(e.what(), site.name, value))
          << site.kind << " = [" << value << "] refused without its name:\n"
          << e.what();
    }
  }
  RecordProperty("refused", refused);
}

INSTANTIATE_TEST_SUITE_P(
    PackSaves, SavedAttributeTest,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(packSaves))),
                     testing::Range(0, static_cast<int>(std::size(hostileValues))),
                     testing::Range(0, partsPerValue)),
    [](const testing::TestParamInfo<std::tuple<int, int, int>> &info) {
      return std::string(packSaves[std::get<0>(info.param)].name) +
             hostileValueNames[std::get<1>(info.param)] + "Part" +
             std::to_string(std::get<2>(info.param) + 1);
    });

}  // namespace
