// Runs the match of a settings file headless, built as the program's state switch builds it
// (load, then init) on a headless host without clients, for a number of world frames, and prints
// "frame F world W ai A" every 100 world frames: W is the world's digest, A a digest of the
// computer players' own state. Two runs (threads on or off, the thread manager, other machines)
// compare line by line.
//
//   korvane_match_run --data=<root> --settings=<file> --frames=N [--ai-threads=off]
//                     [--thread-manager=on]
//   korvane_match_run --data=<root> --scenario=<name> --frames=N ...  (prints its messages)
//
// It exits 0, or 1 with the error on the error output.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "match_kit/match_renderer.h"
#include "match_run_scenario.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "platform/common/platform_exception_handler.h"
#include "world/simulation_digest.h"
#include "world/world.h"
#include "world_run/world_run_match.h"

namespace {

using Shared::Platform::korvane_runtime_error;

// World frames between two printed lines.
constexpr int digestPeriodFrames = 100;
// Program updates per tick: the match's once-a-second work at 40 updates per second.
constexpr int updatesPerTick = 40;
static_assert(updatesPerTick == Vrell::Game::GameConstants::defaultUpdateFps);

const char *const usage =
    "usage: korvane_match_run --data=<root> (--settings=<file> | --scenario=<name>) --frames=N "
    "[--ai-threads=off] [--thread-manager=on]\n";

struct Options {
  std::string dataRoot;
  std::string settingsFile;
  std::string scenarioName;
  int frames = -1;
  bool aiThreads = true;
  bool threadManager = false;
};

Options parseArguments(const std::vector<std::string> &args) {
  Options options;
  for (const std::string &arg : args) {
    const auto valueOf = [&arg](const std::string &prefix, std::string *value) {
      if (arg.rfind(prefix, 0) != 0) return false;
      *value = arg.substr(prefix.size());
      return true;
    };
    std::string value;
    if (valueOf("--data=", &value) && !value.empty()) {
      options.dataRoot = value.back() == '/' ? value : value + "/";
    } else if (valueOf("--settings=", &value) && !value.empty()) {
      options.settingsFile = value;
    } else if (valueOf("--scenario=", &value) && !value.empty()) {
      options.scenarioName = value;
    } else if (valueOf("--frames=", &value)) {
      char *end = nullptr;
      const long frames = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || frames < 0 || frames > 100000000) {
        throw korvane_runtime_error("Invalid frame count [" + value + "]\n" + usage, true);
      }
      options.frames = static_cast<int>(frames);
    } else if (arg == "--ai-threads=off") {
      options.aiThreads = false;
    } else if (arg == "--thread-manager=on") {
      options.threadManager = true;
    } else {
      throw korvane_runtime_error("Unknown argument [" + arg + "]\n" + usage, true);
    }
  }
  if (options.dataRoot.empty() || options.settingsFile.empty() == options.scenarioName.empty() ||
      options.frames < 0) {
    throw korvane_runtime_error(std::string("Missing arguments\n") + usage, true);
  }
  return options;
}

// Each computer player's engine in faction order: its generator, timer, tasks, expansions and
// minWarriors; a faction this machine runs no computer player for counts as absent.
uint64_t computerPlayersDigest(Vrell::Game::Game &game) {
  Vrell::Game::SimulationDigest d;
  for (const auto &aiInterface : game.getAiInterfaces()) {
    d.add(aiInterface != nullptr);
    if (aiInterface != nullptr) d.add(aiInterface->getAi()->computeDigest());
  }
  return d.value();
}

int run(const Options &options) {
  using namespace Vrell::Game;
  auto &pathCache =
      *Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
          GameConstants::pathCacheKey);
  pathCache[GameConstants::dataPathKey] = options.dataRoot;
  const KorvaneWorldRun::RunFolder folder("korvane-match-run");
  // The hints of the loading screen name the keys bound to their actions.
  std::error_code noKeys;
  std::filesystem::copy_file(options.dataRoot + "vrellkeys.ini", folder.path + "vrellkeys.ini",
                             noKeys);
  KorvaneWorldRun::useRunSettings(folder.path, options.dataRoot);
  Config &config = Config::getInstance();
  config.setBool("EnableAIWorkerThreads", options.aiThreads, true);
  config.setBool("EnableNewThreadManager", options.threadManager, true);
  // A host without clients serves no content.
  config.setBool("EnableFTPServer", false, true);

  GameSettings settings;
  if (!options.scenarioName.empty()) {
    KorvaneMatchRun::fillScenarioSettings(options.dataRoot, options.scenarioName, &settings);
  } else if (!CoreData::getInstance().loadGameSettingsFromFile(options.settingsFile, &settings)) {
    throw korvane_runtime_error("Settings file not found [" + options.settingsFile + "]", true);
  }

  KorvaneTest::MatchRenderer renderer;
  Renderer::replaceInstance(&renderer);
  struct RendererScope {
    ~RendererScope() { Renderer::replaceInstance(nullptr); }
  } rendererScope;
  NetworkManager &network = NetworkManager::getInstance();
  network.init(nrServer, false);
  struct NetworkScope {
    ~NetworkScope() { NetworkManager::getInstance().end(); }
  } networkScope;

  Game game(nullptr, settings, true);
  renderer.game = &game;
  ProgramState &state = game;
  state.load();
  state.init();
  KorvaneMatchRun::printShownMessages(game);

  int updates = 0;
  int lastPrinted = 0;
  while (game.getWorld()->getFrameCount() < options.frames) {
    game.update();
    KorvaneMatchRun::printShownMessages(game);
    if (game.isQuitRequested()) {
      const GraphicMessageBox *box = game.getErrorMessageBox();
      throw korvane_runtime_error(box->getEnabled() ? box->getText() : "The match ended early",
                                  true);
    }
    if (++updates % updatesPerTick == 0) game.tick();
    const int frame = game.getWorld()->getFrameCount();
    if (frame % digestPeriodFrames == 0 && frame != lastPrinted) {
      lastPrinted = frame;
      std::printf("frame %d world %016" PRIx64 " ai %016" PRIx64 "\n", frame,
                  game.getWorld()->computeDigest(), computerPlayersDigest(game));
      std::fflush(stdout);
    }
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(parseArguments(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "korvane_match_run: %s\n",
                 KorvaneWorldRun::messageWithoutTrace(e.what()).c_str());
    return EXIT_FAILURE;
  }
}
