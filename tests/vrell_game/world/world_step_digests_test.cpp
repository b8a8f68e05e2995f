// The world step simulates what it always did: the world-run tool's six kept matches (skirmish
// and economy on drill_square, stone_ring and eight_shoals, 200 units a faction; see
// tests/fixtures/world_step) print the kept lines in every hand-off mode. Under the sanitizers
// eight_shoals' 4,000 frames take minutes, so its matches run their first 1,000 frames here:
// past the top-up of 1,600 units, the orders and the farms that the economy builds at frame
// 284. scripts/check-digests plays all six whole in the release build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>

#include "support/content_pack.h"
#include "support/test_support.h"

namespace {

struct KeptMatch {
  const char *map;
  const char *factions;
  const char *orders;
  int frames;  // the first frames played here, a multiple of the digest period of 100
};

const KeptMatch keptMatches[] = {
    {"drill_square", "brinefolk,emberkin", "skirmish", 4000},
    {"drill_square", "brinefolk,emberkin", "economy", 4000},
    {"stone_ring", "brinefolk,emberkin,brinefolk,emberkin", "skirmish", 4000},
    {"stone_ring", "brinefolk,emberkin,brinefolk,emberkin", "economy", 4000},
    {"eight_shoals", "brinefolk,emberkin,brinefolk,emberkin,brinefolk,emberkin,brinefolk,emberkin",
     "skirmish", 1000},
    {"eight_shoals", "brinefolk,emberkin,brinefolk,emberkin,brinefolk,emberkin,brinefolk,emberkin",
     "economy", 1000},
};

const char *const handOffModes[] = {"threads", "barrier", "inline"};

void PrintTo(const KeptMatch &match, std::ostream *out) {
  *out << match.map << " " << match.orders << " " << match.frames << " frames";
}

// The kept file's first line (the unit count) and its digest lines up to the frame.
std::string keptLines(const KeptMatch &match) {
  std::istringstream kept(KorvaneTest::readFile(KorvaneTest::fixturePath(
      std::string("world_step/") + match.map + "_" + match.orders + ".digests")));
  std::string lines;
  std::string line;
  for (int i = 0; i <= match.frames / 100 && std::getline(kept, line); ++i) lines += line + "\n";
  return lines;
}

// What the tool prints for the match's first frames up to its closing summary, or why it printed
// nothing.
std::string playedLines(const KeptMatch &match, const std::string &mode) {
  const std::string command = "cd '" + KorvaneTest::scratchDir() +
                              "' && '" KORVANE_BINARY_DIR "/tools/korvane_world_run' '" +
                              KorvaneTest::contentRoot() + "' tideforge reedmere " + match.map +
                              " " + match.factions + " " + std::to_string(match.frames) + " " +
                              mode + " --units=200 --orders=" + match.orders + " 2>&1";
  FILE *child = popen(command.c_str(), "r");
  if (child == nullptr) return "(not started)";
  std::string lines;
  char buffer[512];
  bool summary = false;
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
    summary = summary || std::string_view(buffer).rfind("summary after frame", 0) == 0;
    if (!summary) lines += buffer;
  }
  const int status = pclose(child);
  return status == 0 ? lines : lines + "(status " + std::to_string(status) + ")";
}

class WorldStepDigestsTest : public testing::TestWithParam<std::tuple<KeptMatch, const char *>> {};

TEST_P(WorldStepDigestsTest, TheFirstFramesOfAKeptMatchPrintItsKeptLines) {
  const auto &[match, mode] = GetParam();
  const std::string kept = keptLines(match);
  ASSERT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1 + match.frames / 100) << "kept lines";
  EXPECT_EQ(playedLines(match, mode), kept);
}

INSTANTIATE_TEST_SUITE_P(KeptMatches, WorldStepDigestsTest,
                         testing::Combine(testing::ValuesIn(keptMatches),
                                          testing::ValuesIn(handOffModes)),
                         [](const testing::TestParamInfo<WorldStepDigestsTest::ParamType> &info) {
                           const KeptMatch &match = std::get<0>(info.param);
                           return std::string(match.map) + "_" + match.orders + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace
