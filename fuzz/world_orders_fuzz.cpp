// Peers' and replays' orders executed in a running world, not only decoded: the pack's own match
// (the world-run tool's, as the saved world starts it), the input's 32-byte network command
// records handed to the commander the way they arrive in a match, and the world stepped on.
//
// The input:
//   byte 0: bit 0 the match (economy or skirmish); bits 1-2 the road (0: a replay's list, run by
//   the commander's own replay step; 1: a client's records on the host, each screened for the
//   client's slot before it runs; 2 and 3: the host's keyframe on a client, run unscreened);
//   bits 3-5 the sending client's slot.
//   byte 1: records per frame (0 counts as 1); the records begin to run after the first frame.
//   the rest: the records in their wire form, little-endian, as a command list carries them; a
//   trailing part shorter than a record is not used.
// The world steps until every record has run and a few frames more. The project's error (a
// record the world does not match ends the match with it) is an answer; any other exception, a
// crash or a sanitizer report is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/commander.h"
#include "game/game.h"
#include "network/network_command.h"
#include "platform/common/korvane_runtime_error.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "world_run/world_run_skirmish.h"

namespace {

using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;
using Vrell::Game::Commander;
using Vrell::Game::NetworkCommand;

constexpr std::size_t headerBytes = 2;
constexpr std::size_t recordBytes = sizeof(NetworkCommand);
static_assert(recordBytes == 32);
// Frames before the first record (the match's own orders are given after frame 1) and after the
// last (what the records started goes on: moves, builds, fights).
constexpr int framesBefore = 2;
constexpr int framesAfter = 10;

enum class Road { replay, hostScreened, client };

void startMatch(WorldRunMatch &match, bool economy) {
  if (economy) KorvaneWorldRun::placeEconomyBuildings(match.world());
  if (!economy) KorvaneWorldRun::placeSkirmishFighters(match.world());
  for (int frame = 1; frame <= framesBefore; ++frame) {
    match.step();
    if (frame == 1 && economy) KorvaneWorldRun::giveEconomyOrders(match.world());
    if (frame == 1 && !economy) KorvaneWorldRun::giveSkirmishOrders(match.world());
  }
}

std::vector<NetworkCommand> decodeRecords(const uint8_t *data, std::size_t size) {
  std::vector<NetworkCommand> records(size / recordBytes);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memcpy(static_cast<void *>(&records[i]), data + i * recordBytes, recordBytes);
    records[i].fromEndian();
  }
  return records;
}

void play(const uint8_t *data, std::size_t size) {
  const bool economy = (data[0] & 1) != 0;
  const int roadBits = (data[0] >> 1) & 3;
  const Road road = roadBits == 0   ? Road::replay
                    : roadBits == 1 ? Road::hostScreened
                                    : Road::client;
  const int slotIndex = (data[0] >> 3) & 7;
  const std::size_t perFrame = std::max<std::size_t>(data[1], 1);
  std::vector<NetworkCommand> records = decodeRecords(data + headerBytes, size - headerBytes);

  WorldRunMatch match(KorvaneFuzz::packMatchOptions(economy ? "economy" : "skirmish"));
  Vrell::Game::Game *game = match.world().getGame();
  Commander *commander = game->getCommander();
  // The match's own start binds the commander to its world (the tool's match skips that start).
  commander->init(&match.world());
  startMatch(match, economy);

  const int firstFrame = match.world().getFrameCount() + 1;
  const int recordFrames = static_cast<int>((records.size() + perFrame - 1) / perFrame);
  if (road == Road::replay) {
    // A replay's list is the saved file's, whole before the match runs.
    for (std::size_t i = 0; i < records.size(); ++i) {
      commander->addToReplayCommandList(records[i], firstFrame + static_cast<int>(i / perFrame));
    }
  }
  std::size_t next = 0;
  for (int frame = 0; frame < recordFrames + framesAfter; ++frame) {
    match.step();
    if (road == Road::replay) {
      commander->updateNetwork(game);
      continue;
    }
    for (std::size_t n = 0; n < perFrame && next < records.size(); ++n, ++next) {
      NetworkCommand &record = records[next];
      if (road == Road::hostScreened && !commander->mayRunClientCommand(record, slotIndex)) {
        continue;
      }
      commander->giveNetworkCommand(&record);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < headerBytes) return 0;
  try {
    play(data, size);
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  return 0;
}
