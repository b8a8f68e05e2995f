// The scripted match of four factions: what it exercises, and that 2000 frames give the same
// digest after every frame when run twice in one process and once more in a fresh process under
// a German locale with a perturbed heap.
#include "support/scripted_match.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/upgrade.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "vrell_game/main/child_run.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::ScriptedMatch;

constexpr int matchFrames = 2000;

// What the match showed at least once.
struct Observed {
  bool moved = false;
  bool killedInCombat = false;
  bool repaired = false;
  bool produced = false;
  bool upgraded = false;
  bool morphed = false;
  bool boosted = false;
  int mostUnits = 0;
};

bool isMorphTarget(const Unit &unit) {
  const std::string name = unit.getType()->getName();
  return name == "bastion" || name == "fire_spire";
}

// Runs the match, observing it after each frame; returns the digests.
std::vector<uint64_t> observedRun(ScriptedMatch &match, Observed &seen) {
  std::set<int> startingTowers;
  for (int f = 0; f < match.world().getFactionCount(); ++f) {
    const Faction *faction = match.world().getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      if (isMorphTarget(*faction->getUnit(i))) startingTowers.insert(faction->getUnit(i)->getId());
    }
  }
  std::vector<uint64_t> digests;
  for (int frame = 0; frame < matchFrames; ++frame) {
    match.step();
    digests.push_back(match.digest());
    seen.mostUnits = std::max(seen.mostUnits, match.unitCount());
    for (int f = 0; f < match.world().getFactionCount(); ++f) {
      const Faction *faction = match.world().getFaction(f);
      for (int u = 0; u < faction->getUpgradeManager()->getUpgradeCount(); ++u) {
        if (faction->getUpgradeManager()->getUpgrade(u)->getState() == upgraded) {
          seen.upgraded = true;
        }
      }
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit &unit = *faction->getUnit(i);
        const SkillClass skill = unit.getCurrSkill()->getClass();
        seen.moved |= skill == scMove;
        seen.repaired |= skill == scRepair;
        seen.killedInCombat |= !unit.isAlive() && unit.getCauseOfDeath() == ucodAttacked;
        seen.produced |= unit.getId() >= KorvaneTest::ScriptedMatchUpdater::firstProducedUnitId;
        seen.morphed |= isMorphTarget(unit) && startingTowers.count(unit.getId()) == 0;
        seen.boosted |= !unit.getAttackBoostEffects().empty();
      }
    }
  }
  return digests;
}

std::string digestLines(const std::vector<uint64_t> &digests) {
  std::ostringstream out;
  for (uint64_t d : digests) out << std::hex << d << "\n";
  return out.str();
}

// The first frame (counted from 1) whose digests differ, 0 when none does.
int firstDifference(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return static_cast<int>(i) + 1;
  }
  return a.size() == b.size() ? 0 : static_cast<int>(std::min(a.size(), b.size())) + 1;
}

TEST(ScriptedMatchTest, EveryFrameHasTheSameDigestInEveryRunProcessAndLocale) {
  // The child first: it runs this test again up to here.
  const std::string locales = KorvaneTest::germanLocaleFolder();
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_ALL", "", 1);
  // glibc fills freed and fresh blocks with this byte, so a read of memory the match never
  // wrote shows as a different digest.
  setenv("MALLOC_PERTURB_", "165", 1);
  // The address sanitizer's allocator ignores it and fills fresh blocks with a byte of its own:
  // the child takes another one than this process.
  const char *asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asanOptions != nullptr ? asanOptions : "";
  setenv("ASAN_OPTIONS",
         ((asanBefore.empty() ? "" : asanBefore + ":") +
          "malloc_fill_byte=165:max_malloc_fill_size=1048576")
             .c_str(),
         1);
  if (!locales.empty()) setenv("LOCPATH", locales.c_str(), 1);
  const KorvaneTest::ChildResult child = KorvaneTest::runInChild([&] {
    const bool german = std::setlocale(LC_ALL, "") != nullptr &&
                        std::string(std::localeconv()->decimal_point) == ",";
    std::printf("%s\n", german ? "German" : "no German locale");
    ScriptedMatch match;
    std::printf("%s", digestLines(match.run(matchFrames)).c_str());
  });
  unsetenv("LANG");
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  unsetenv("MALLOC_PERTURB_");
  if (asanBefore.empty()) {
    unsetenv("ASAN_OPTIONS");
  } else {
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  }

  Observed seen;
  std::vector<uint64_t> first;
  {
    ScriptedMatch match;
    EXPECT_GE(match.unitCount(), 250) << "a few hundred units";
    first = observedRun(match, seen);
  }
  EXPECT_TRUE(seen.moved);
  EXPECT_TRUE(seen.killedInCombat);
  EXPECT_TRUE(seen.repaired);
  EXPECT_TRUE(seen.produced);
  EXPECT_TRUE(seen.upgraded);
  EXPECT_TRUE(seen.morphed);
  EXPECT_TRUE(seen.boosted);

  std::vector<uint64_t> second;
  {
    ScriptedMatch match;
    second = match.run(matchFrames);
  }
  EXPECT_EQ(firstDifference(first, second), 0) << "the second run in this process";

  ASSERT_EQ(child.status, 0) << child.err;
  const std::string expected = digestLines(first);
  const std::size_t header = child.out.find('\n');
  ASSERT_NE(header, std::string::npos) << child.out;
  EXPECT_TRUE(child.out.substr(header + 1) == expected) << "the run in a fresh process";
  if (child.out.substr(0, header) != "German") {
    GTEST_SKIP() << "no de_DE.UTF-8 locale here: the fresh process ran in the C locale";
  }
}

TEST(ScriptedMatchTest, TheDigestCoversGeneratorsFloatBitsAndTheSeed) {
  std::vector<uint64_t> seedOne;
  {
    ScriptedMatch match({.seed = 1});
    seedOne = match.run(2);
    Unit &unit = *match.world().getFaction(3)->getUnit(0);
    const uint64_t before = match.digest();
    unit.getRandom()->rand();
    EXPECT_NE(match.digest(), before) << "one draw of one unit's generator";
    const uint64_t drawn = match.digest();
    unit.setRotations(0.0f, -0.0f);
    const uint64_t positiveZero = match.digest();
    unit.setRotations(-0.0f, -0.0f);
    EXPECT_NE(match.digest(), positiveZero) << "floats as their bits: -0 is not 0";
    EXPECT_NE(positiveZero, drawn);
  }
  ScriptedMatch match({.seed = 2});
  EXPECT_NE(match.run(2), seedOne);
}

}  // namespace
