// One peer of a headless network match between processes: the host (--host) or a client
// (--join) of the pack's match, through the real lobby, launch and readiness, stepped at the
// shell's 40 world frames a second. Each peer requests orders for its own faction's units; at
// each keyframe it prints the frame and the records it executes, in hex, and every 100 frames
// the world's digest as korvane_world_run prints it, so that the peers' lines can be compared.
// Waits for the host's keyframes are summed up on standard error at the end.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/commander.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/process_state.h"
#include "main/uuid.h"
#include "net_peer/net_peer_options.h"
#include "net_peer/peer_orders.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "type_instances/command.h"
#include "type_instances/unit.h"
#include "world_run/world_run_match.h"

namespace {

using namespace Vrell::Game;
using KorvaneNetPeer::NetPeerOptions;
using Shared::Platform::korvane_runtime_error;
using Clock = std::chrono::steady_clock;

// Frames between two printed digests, as korvane_world_run prints them.
constexpr int digestPeriodFrames = 100;
// The shell's world frames a second.
constexpr int worldFramesPerSecond = 40;
// How long the lobby may take to fill, and a client to be launched.
constexpr auto lobbyLimit = std::chrono::seconds(120);
// How long the host waits for its clients to leave after its last frame: closing with their
// last lists unread could reset the connection before they arrive.
constexpr auto farewellLimit = std::chrono::seconds(20);
constexpr auto pollPause = std::chrono::milliseconds(5);

// The settings the lobby agrees on: the pack's match with one faction per peer, the host's
// faction 0 and each client's the one on its slot's start location.
GameSettings hostSettings(const NetPeerOptions &options) {
  KorvaneWorldRun::WorldRunOptions pack =
      KorvaneWorldRun::packMatchOptions(options.dataFolder, options.peers, options.unitsPerFaction);
  pack.networkMatch = true;
  return KorvaneWorldRun::matchSettings(pack);
}

// The match of the launched settings, as every peer builds it.
KorvaneWorldRun::WorldRunOptions matchOptions(const NetPeerOptions &options,
                                              const GameSettings &settings) {
  KorvaneWorldRun::WorldRunOptions match;
  match.dataFolder = options.dataFolder;
  match.techTree = settings.getTech();
  match.tileset = settings.getTileset();
  match.map = settings.getMap();
  for (int i = 0; i < settings.getFactionCount(); ++i) {
    match.factions.push_back(settings.getFactionTypeName(static_cast<uint32_t>(i)));
  }
  match.frames = options.frames;
  match.unitsPerFaction = options.unitsPerFaction;
  match.orders = "";
  match.networkMatch = true;
  match.localFaction = settings.getThisFactionIndex();
  return match;
}

void useNetworkSettings(const NetPeerOptions &options, const std::string &player) {
  // Content paths resolve below the data folder, as the game's do below its data root.
  (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_"))["data"] = options.dataFolder;
  Config &config = Config::getInstance();
  config.setString("PortServer", std::to_string(options.port), true);
  config.setString("NetPlayerName", player, true);
  config.setBool("EnableFTPServer", false, true);
  // The host tells its players apart by this identity; each run is a player of its own.
  char uuid[uuidBufferSize];
  createUUIDString(uuid, sizeof(uuid));
  config.setString("PlayerId", uuid, true);
  ProcessSwitches::useOldProtocol = !options.newProtocol;
}

template <typename Done>
void waitFor(const char *what, Done done) {
  const Clock::time_point limit = Clock::now() + lobbyLimit;
  while (!done()) {
    if (Clock::now() > limit) throw korvane_runtime_error(std::string("Timed out ") + what);
    std::this_thread::sleep_for(pollPause);
  }
}

void printKeyframe(int frame, const std::vector<NetworkCommand> &records) {
  std::string line = "keyframe " + std::to_string(frame);
  for (const NetworkCommand &record : records) {
    line += ' ';
    const auto *bytes = reinterpret_cast<const unsigned char *>(&record);
    for (std::size_t i = 0; i < sizeof(NetworkCommand); ++i) {
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
      line += hex;
    }
  }
  std::printf("%s\n", line.c_str());
}

// Runs the records as every peer does; a record whose unit has gone is skipped alike everywhere.
void execute(World &world, const Commander &commander, const std::vector<NetworkCommand> &records) {
  for (const NetworkCommand &record : records) {
    if (record.getNetworkCommandType() != nctGiveCommand) continue;
    Unit *unit = world.findUnitById(record.getUnitId());
    if (unit == nullptr) continue;
    unit->giveCommand(commander.buildCommand(&record), record.getWantQueue());
  }
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

// What the players are told (a lag warning, a player gone) goes to standard error, apart from the
// lines that peers compare.
void reportChat(GameNetworkInterface &network) {
  for (const ChatInfo &chat : network.getChatTextList(true)) {
    std::fprintf(stderr, "chat: %s\n", chat.text.c_str());
  }
}

// The host's players that were connected and are gone.
void reportLeavers(ServerInterface &server, std::vector<bool> &connected, int frame) {
  for (int i = 1; i < static_cast<int>(connected.size()); ++i) {
    if (connected[static_cast<std::size_t>(i)] && !server.isClientConnected(i)) {
      std::fprintf(stderr, "player %d left at frame %d\n", i, frame);
      connected[static_cast<std::size_t>(i)] = false;
    }
  }
}

void playMatch(const NetPeerOptions &options, GameNetworkInterface &network,
               KorvaneWorldRun::WorldRunMatch &match, ClientInterface *client) {
  ServerInterface *server = dynamic_cast<ServerInterface *>(&network);
  std::vector<bool> connected(static_cast<std::size_t>(std::max(options.peers, 1)), true);
  World &world = match.world();
  // On the host it also screens the clients' orders, as the game's commander does.
  Commander commander;
  commander.init(&world);
  KorvaneNetPeer::PeerOrders orders(world.getThisFactionIndex());
  const int period = network.getGameSettings()->getNetworkFramePeriod();
  std::vector<double> keyframeWaits;  // milliseconds, clients only
  std::printf("units %d\n", match.unitCount());
  const Clock::time_point start = Clock::now();
  for (int frame = 1; frame <= options.frames; ++frame) {
    std::this_thread::sleep_until(start + frame * std::chrono::microseconds(1000000) /
                                              worldFramesPerSecond);
    match.step();
    if (period > 0 && frame % period == 0) {
      const Clock::time_point before = Clock::now();
      network.updateKeyframe(frame);
      if (client != nullptr) {
        keyframeWaits.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (client->getQuit() &&
            client->getLastReceivedFrameCount() < static_cast<uint64_t>(frame)) {
          throw korvane_runtime_error("The host left the match before frame " +
                                      std::to_string(frame));
        }
      }
      std::vector<NetworkCommand> records = network.getPendingCommands();
      network.getPendingCommands().clear();
      printKeyframe(frame, records);
      execute(world, commander, records);
    }
    if (frame % digestPeriodFrames == 0) {
      std::printf("frame %d digest %016" PRIx64 "\n", frame, match.digest());
    }
    orders.request(world, commander, frame);
    network.setCurrentFrameCount(frame);
    NetworkManager::getInstance().update();
    reportChat(network);
    if (server != nullptr) reportLeavers(*server, connected, frame);
    if (client == nullptr && network.getQuit()) {
      throw korvane_runtime_error("The match ended at frame " + std::to_string(frame));
    }
  }
  if (client != nullptr) {
    std::fprintf(stderr, "keyframe wait median %.3f ms, 99th percentile %.3f ms, %zu keyframes\n",
                 percentile(keyframeWaits, 0.5), percentile(keyframeWaits, 0.99),
                 keyframeWaits.size());
  }
}

// The run's settings and the network role of the process, under the player's name.
NetworkManager &startNetwork(const NetPeerOptions &options, const std::string &folder,
                             NetworkRole role, const std::string &player) {
  KorvaneWorldRun::useRunSettings(folder, options.dataFolder);
  useNetworkSettings(options, player);
  NetworkManager &manager = NetworkManager::getInstance();
  manager.init(role, false);
  return manager;
}

void runHost(const NetPeerOptions &options, const std::string &folder) {
  NetworkManager &manager = startNetwork(options, folder, nrServer, "player 0");
  ServerInterface *server = manager.getServerInterface();
  GameSettings settings = hostSettings(options);
  server->setGameSettings(&settings, false);
  for (int i = 1; i < options.peers; ++i) server->addSlot(i);
  std::fprintf(stderr, "hosting on port %d for %d clients\n", options.port, options.peers - 1);
  waitFor("waiting for the clients to join", [&] {
    server->update();
    return server->getConnectedSlotCount(true) == options.peers - 1;
  });
  server->broadcastGameSetup(&settings, true);
  waitFor("launching the match", [&] {
    server->update();
    return server->launchGame(&settings);
  });
  KorvaneWorldRun::WorldRunMatch match(matchOptions(options, *server->getGameSettings()));
  server->waitUntilReady(nullptr);
  if (server->getQuit()) throw korvane_runtime_error("The match did not start");
  playMatch(options, *server, match, nullptr);
  std::fflush(stdout);
  const Clock::time_point limit = Clock::now() + farewellLimit;
  while (server->getConnectedSlotCount(false) > 0 && Clock::now() < limit) {
    server->update();
    std::this_thread::sleep_for(pollPause);
  }
  manager.end();
}

void runClient(const NetPeerOptions &options, const std::string &folder) {
  NetworkManager &manager = startNetwork(options, folder, nrClient, "peer");
  ClientInterface *client = manager.getClientInterface();
  client->connect(Shared::Platform::IpAddress(options.joinAddress), options.port);
  if (!client->isConnected()) {
    throw korvane_runtime_error("Cannot connect to " + options.joinAddress + ":" +
                                std::to_string(options.port));
  }
  waitFor("waiting for the host's launch", [&] {
    client->updateLobby();
    if (client->getQuit() || !client->isConnected()) {
      // Without the host's introduction the client itself gives up after its limit.
      throw korvane_runtime_error(client->getGotIntro()
                                      ? "The host closed the lobby"
                                      : "The host closed the connection or sent no introduction");
    }
    return client->getLaunchGame();
  });
  KorvaneWorldRun::WorldRunMatch match(matchOptions(options, *client->getGameSettings()));
  client->waitUntilReady(nullptr);
  if (client->getQuit()) throw korvane_runtime_error("The match did not start");
  playMatch(options, *client, match, client);
  std::fflush(stdout);
  manager.end();
}

}  // namespace

int main(int argc, char **argv) {
  // Whole lines as they come: a watcher acts on a frame's line while the match goes on.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    const NetPeerOptions options =
        KorvaneNetPeer::parseNetPeerArguments(std::vector<std::string>(argv + 1, argv + argc));
    KorvaneWorldRun::RunFolder folder("korvane-net-peer");
    if (options.host) {
      runHost(options, folder.path);
    } else {
      runClient(options, folder.path);
    }
    return EXIT_SUCCESS;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "korvane_net_peer: %s\n",
                 KorvaneWorldRun::messageWithoutTrace(e.what()).c_str());
    return EXIT_FAILURE;
  }
}
