/*
 * Parses the network options and carries one process through a networked match. start blocks until
 * the launch and returns the settings to play, afterUpdate then runs once per program update, and
 * finish lets a host wait for its clients before the destructor ends the network manager. Host and
 * client share the start and the pause reports; the requested pause, the news of computer players
 * and the pacing belong to the host alone. The lobby steps run as polled conditions under one time
 * limit.
 */
#include "match_run/match_run_net.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "game/chat_info.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "global/config.h"
#include "global/lang.h"
#include "main/uuid.h"
#include "match_run/match_run_join.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "world/world.h"

namespace KorvaneMatchRun {

namespace {

using namespace Vrell::Game;
using Clock = std::chrono::steady_clock;
using Shared::Platform::korvane_runtime_error;

// The game's program updates a second, at which the host steps its clients' keyframes.
constexpr int updatesPerSecond = 40;
// How long the lobby may take to fill, and a client to be launched.
constexpr auto lobbyLimit = std::chrono::seconds(120);
// How long the host waits for its clients to leave after its last frame.
constexpr auto farewellLimit = std::chrono::seconds(20);
// The sleep between two polls, in the lobby and at the farewell, keeps the waiting loops from
// spinning.
constexpr auto pollPause = std::chrono::milliseconds(5);
// The most clients of one host: its slots but its own.
constexpr int maxClients = ServerInterface::maxSlots - 1;

// Accepts text only if strtol consumes it to the end and the number lies within low and high, both
// included. With 1 to 65535, "5000" passes, while "70000" and "50x" fail. On failure *value keeps
// what it had.
bool parseNumber(const std::string &text, int low, int high, int *value) {
  char *end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol gives 0 for it with end at the terminator, which would
  // pass where low is 0. A number too large for long comes back as the largest long and fails the
  // range.
  if (text.empty() || *end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

// "<a>,<b>" or "<a>:<b>" split at the last separator.
bool splitAt(const std::string &text, char separator, std::string *first, std::string *second) {
  // "1,2,3" splits into "1,2" and "3", so the number check on the first part then refuses it.
  // Either part may be empty.
  const std::size_t at = text.rfind(separator);
  if (at == std::string::npos) return false;
  *first = text.substr(0, at);
  *second = text.substr(at + 1);
  return true;
}

// The host's address in dotted form: anything else would be read as 0.0.0.0, which is this
// machine.
bool isDottedAddress(const std::string &text) {
  // Only the verdict matters and the parsed address is dropped. A host name such as "localhost" is
  // refused, since no lookup is made.
  in_addr ignored{};
  return inet_pton(AF_INET, text.c_str(), &ignored) == 1;
}

// done is more than a test: the callers step the network inside it, so it has to run on every
// poll. It is tried before the clock is looked at, hence at least once, and a success on a late
// poll still counts. What it throws passes straight through to the caller.
template <typename Done>
void waitFor(const char *what, Done done) {
  const Clock::time_point limit = Clock::now() + lobbyLimit;
  while (!done()) {
    if (Clock::now() > limit) throw korvane_runtime_error(std::string("Timed out ") + what, true);
    std::this_thread::sleep_for(pollPause);
  }
}

// Both roles call this before manager.init; a client stores the port it joins under the same key
// as a host stores its own.
void useNetworkSettings(int port, const std::string &player) {
  Config &config = Config::getInstance();
  config.setString("PortServer", std::to_string(port), true);
  config.setString("NetPlayerName", player, true);
  // The host tells its players apart by this identity; each run is a player of its own.
  char uuid[uuidBufferSize];
  createUUIDString(uuid, sizeof(uuid));
  config.setString("PlayerId", uuid, true);
}

}  // namespace

// False means that the argument is none of these options and is left to the caller; a known option
// with a bad value throws instead. "--host=5000,2" sets hostPort to 5000 and clients to 2.
bool parseNetArgument(const std::string &arg, NetOptions &options, const char *usage) {
  const auto valueOf = [&arg](const std::string &prefix, std::string *value) {
    // With the start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    if (arg.rfind(prefix, 0) != 0) return false;
    *value = arg.substr(prefix.size());
    return true;
  };
  std::string value;
  std::string first;
  std::string second;
  if (valueOf("--host=", &value)) {
    if (!splitAt(value, ',', &first, &second) || !parseNumber(first, 1, 65535, &options.hostPort) ||
        !parseNumber(second, 1, maxClients, &options.clients)) {
      throw korvane_runtime_error("Invalid host [" + value + "]\n" + usage, true);
    }
    return true;
  }
  if (valueOf("--join=", &value)) {
    // The port goes into options during the test, the address only after the whole value has
    // passed.
    if (!splitAt(value, ':', &first, &second) || !isDottedAddress(first) ||
        !parseNumber(second, 1, 65535, &options.joinPort)) {
      throw korvane_runtime_error("Invalid address [" + value + "]\n" + usage, true);
    }
    options.joinAddress = first;
    return true;
  }
  if (valueOf("--pause=", &value)) {
    // "--pause=500,10" asks for a pause from frame 500 on and a resume ten seconds after the pause
    // is seen.
    if (!splitAt(value, ',', &first, &second) ||
        !parseNumber(first, 0, 100000000, &options.pauseFrame) ||
        !parseNumber(second, 0, 3600, &options.pauseSeconds)) {
      throw korvane_runtime_error("Invalid pause [" + value + "]\n" + usage, true);
    }
    return true;
  }
  return false;
}

// Meant for the complete set of options, since it judges combinations. What passes is a settings
// file alone, a settings file with --host, or --join alone; a pause is accepted only with --host.
void checkNetOptions(const NetOptions &options, bool haveSettingsFile, const char *usage) {
  if (options.hostPort > 0 && !options.joinAddress.empty()) {
    throw korvane_runtime_error(std::string("Both --host and --join given\n") + usage, true);
  }
  if (options.pauseFrame >= 0 && options.hostPort == 0) {
    throw korvane_runtime_error(std::string("Only the host pauses\n") + usage, true);
  }
  if (!haveSettingsFile && options.joinAddress.empty()) {
    throw korvane_runtime_error(std::string("Missing arguments\n") + usage, true);
  }
  if (haveSettingsFile && !options.joinAddress.empty()) {
    throw korvane_runtime_error(
        std::string("A client plays the host's settings: --settings and --join both given\n") +
            usage,
        true);
  }
}

// Ends the network manager also when start has thrown, because the session object is already
// constructed by then.
NetSession::~NetSession() {
  NetworkManager::getInstance().end();
}

GameSettings NetSession::start(const GameSettings &fileSettings) {
  NetworkManager &manager = NetworkManager::getInstance();
  if (options.hostPort > 0) {
    useNetworkSettings(options.hostPort, "host");
    manager.init(nrServer, false);
    ServerInterface *server = manager.getServerInterface();
    // The server calls take a pointer to modifiable settings, so they get a copy and the caller's
    // object stays as it was.
    GameSettings settings = fileSettings;
    server->setGameSettings(&settings, false);
    int slots = 0;
    for (int i = 0; i < settings.getFactionCount(); ++i) {
      if (settings.getFactionControl(static_cast<uint32_t>(i)) != ctNetwork) continue;
      // Slots go by start location, not by faction index: a network faction 1 at start location 3
      // gets slot 3.
      server->addSlot(settings.getStartLocationIndex(static_cast<uint32_t>(i)));
      ++slots;
    }
    // Checked before the wait, because with fewer slots than expected clients the count would not
    // be reached and the run would only end at the time limit.
    if (slots != options.clients) {
      throw korvane_runtime_error("The settings have " + std::to_string(slots) +
                                      " network slots for " + std::to_string(options.clients) +
                                      " clients",
                                  true);
    }
    std::fprintf(stderr, "hosting on port %d for %d clients\n", options.hostPort, options.clients);
    waitFor("waiting for the clients to join", [&] {
      server->update();
      return server->getConnectedSlotCount(true) == options.clients;
    });
    // Done between the last client's arrival and the setup broadcast, so the permission is in
    // place before the launch.
    allowJoinsInProgress(*server, settings);
    server->broadcastGameSetup(&settings, true);
    // launchGame is tried again on each poll until it reports success, with the server stepped
    // before every try.
    waitFor("launching the match", [&] {
      server->update();
      return server->launchGame(&settings);
    });
    // Returns the settings as the server holds them after the launch, not the local copy.
    return *server->getGameSettings();
  }
  useNetworkSettings(options.joinPort, "client");
  // A player has a language: the host sends its translated texts to the players of each one.
  Lang::getInstance().loadLanguage(Lang::getDefaultLanguage(), false);
  manager.init(nrClient, false);
  ClientInterface *client = manager.getClientInterface();
  client->connect(Shared::Platform::IpAddress(options.joinAddress), options.joinPort);
  if (!client->isConnected()) {
    throw korvane_runtime_error(
        "Cannot connect to " + options.joinAddress + ":" + std::to_string(options.joinPort), true);
  }
  // The lobby texts are printed before the connection is tested, so a last message from the host
  // is shown even if the same poll then throws. A lost connection also takes precedence over a
  // launch.
  waitFor("waiting for the host's launch", [&] {
    client->updateLobby();
    for (const ChatInfo &chat : client->getChatTextList(true)) {
      std::printf("lobby text: %s\n", chat.text.c_str());
      std::fflush(stdout);
    }
    if (client->getQuit() || !client->isConnected()) {
      // Without the host's introduction the client itself gives up after its limit.
      throw korvane_runtime_error(client->getGotIntro()
                                      ? "The host closed the lobby"
                                      : "The host closed the connection or sent no introduction",
                                  true);
    }
    return client->getLaunchGame();
  });
  std::fprintf(stderr, "joined as faction %d\n", client->getGameSettings()->getThisFactionIndex());
  return *client->getGameSettings();
}

// The network is stepped first, so the pause state read below already includes what that step
// changed.
void NetSession::afterUpdate(Game &game, int updates) {
  NetworkManager::getInstance().update();
  const int frame = game.getWorld()->getFrameCount();

  // Reports changes only. As wasPaused begins false, a match already paused at the first call is
  // reported as paused.
  if (game.getPaused() != wasPaused) {
    wasPaused = game.getPaused();
    pausedAt = Clock::now();
    const Console *console = game.getConsole();
    std::printf("%s at frame %d: %s\n", wasPaused ? "paused" : "resumed", frame,
                console->getLineCount() > 0 ? console->getLine(0).text.c_str() : "");
    std::fflush(stdout);
  }

  if (options.hostPort == 0) return;
  // At or past the frame is enough, since the exact number may not be seen between two updates;
  // the flag keeps the request to one.
  if (options.pauseFrame >= 0 && !pauseRequested && frame >= options.pauseFrame) {
    pauseRequested = true;
    game.getCommander()->tryPauseGame(false, false);
  }
  // The wait is measured in real time from the moment the pause was noticed, not from the request,
  // because the frame count cannot time a pause.
  if (wasPaused && pauseRequested && !resumeRequested &&
      Clock::now() - pausedAt >= std::chrono::seconds(options.pauseSeconds)) {
    resumeRequested = true;
    game.getCommander()->tryResumeGame(false, false);
  }

  const auto &ais = game.getAiInterfaces();
  for (int i = 0; i < static_cast<int>(ais.size()); ++i) {
    // The insert runs only for a present computer player, so each faction index is announced at
    // most once, even if its player goes and returns.
    if (ais[static_cast<std::size_t>(i)] == nullptr || !computerPlayers.insert(i).second) continue;
    // The ones of the match's start are no news.
    if (computerPlayersKnown) {
      std::printf("computer player for faction %d at frame %d\n", i, frame);
      std::fflush(stdout);
    }
  }
  computerPlayersKnown = true;

  // From the first update on: loading and the peers' readiness take what they take.
  if (firstPacedUpdate < 0) {
    firstPacedUpdate = updates;
    startedAt = Clock::now();
  }
  // The target time comes from the first paced update, not the previous one, so lateness does not
  // add up: after a slow update the next ones return at once until the schedule is met. With a
  // first update of 10, update 50 is due 40 * 1000000 / 40 microseconds later, which is one
  // second.
  std::this_thread::sleep_until(startedAt + (updates - firstPacedUpdate) *
                                                std::chrono::microseconds(1000000) /
                                                updatesPerSecond);
}

// Must run before the session is destroyed. A client has no server interface and returns at once;
// a host keeps stepping the server while it waits, and gives up quietly at the limit.
void NetSession::finish() {
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  if (server == nullptr) return;
  const Clock::time_point limit = Clock::now() + farewellLimit;
  while (server->getConnectedSlotCount(false) > 0 && Clock::now() < limit) {
    server->update();
    std::this_thread::sleep_for(pollPause);
  }
}

}  // namespace KorvaneMatchRun
