// Runs the match of a settings file headless, built as the program's state switch builds it
// (load, then init) on a headless host without clients, for a number of world frames or until
// the match is decided, and prints "frame F world W ai A" every 100 world frames: W is the
// world's digest, A a digest of the computer players' own state. Two runs (threads on or off,
// the thread manager, other machines) compare line by line. It prints "defeated F at frame N"
// once faction F has nothing left that counts for victory, and with --summary one line per
// faction at the end. It closes with the frame at which it stopped and the statistics block of
// the host leaving the match.
//
//   korvane_match_run --data=<root> --settings=<file> --frames=N [--ai-threads=off]
//                     [--thread-manager=on] [--host=<port>,<clients> [--pause=<frame>,<s>]]
//                     [--save-at=F|end] [--record] [--summary]
//   korvane_match_run --data=<root> --join=<address>:<port> --frames=N
//   korvane_match_run --data=<root> --resume=<saved game> --frames=N ...
//   korvane_match_run --data=<root> --replay=<saved game> --frames=N ...
//
// With --host or --join the match is played between processes (match_run_net.h); a host whose
// settings allow joins in progress lets players join its computer players' slots while the
// match runs (match_run_join.h).
// --save-at saves the match after world frame F (or where the run stops) into "saved/" of the
// working folder and prints "saved <path> at frame F"; --record keeps every executed command for
// the replay companion "<path>.replay"; --resume continues a saved game; --replay restarts the
// match from <saved game>.replay and feeds its commands at their frames. --frames counts from
// the match's first frame, also after --resume.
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
#include <utility>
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
#include "match_run/match_run_defeat.h"
#include "match_run/match_run_end.h"
#include "match_run/match_run_join.h"
#include "match_run/match_run_net.h"
#include "match_run/match_run_save.h"
#include "match_run/match_run_scenario.h"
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
    "[--ai-threads=off] [--thread-manager=on] [--host=<port>,<clients> "
    "[--pause=<frame>,<seconds>]] "
    "[--save-at=F|end] [--record] [--resume=<saved game>] [--replay=<saved game>] [--summary] "
    "[--setting=<key>=<value>]...\n"
    "       korvane_match_run --data=<root> --join=<address>:<port> --frames=N\n";

struct Options {
  std::string dataRoot;
  std::string settingsFile;
  std::string scenarioName;
  int frames = -1;
  bool aiThreads = true;
  bool threadManager = false;
  KorvaneMatchRun::NetOptions net;
  KorvaneMatchRun::SaveOptions saves;
  bool summary = false;
  // --setting=<key>=<value>: a setting of the run over the data folder's, as a player sets it.
  std::vector<std::pair<std::string, std::string>> extraSettings;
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
    } else if (KorvaneMatchRun::parseNetArgument(arg, options.net, usage)) {
    } else if (KorvaneMatchRun::parseSaveArgument(arg, options.saves)) {
    } else if (arg == "--summary") {
      options.summary = true;
    } else if (valueOf("--setting=", &value) && value.find('=') != std::string::npos &&
               value.find('=') > 0) {
      options.extraSettings.emplace_back(value.substr(0, value.find('=')),
                                         value.substr(value.find('=') + 1));
    } else {
      throw korvane_runtime_error("Unknown argument [" + arg + "]\n" + usage, true);
    }
  }
  if (options.dataRoot.empty() || options.frames < 0 ||
      (!options.settingsFile.empty() && !options.scenarioName.empty())) {
    throw korvane_runtime_error(std::string("Missing arguments\n") + usage, true);
  }
  KorvaneMatchRun::checkNetOptions(
      options.net,
      !options.settingsFile.empty() || !options.scenarioName.empty() || options.saves.fromFile(),
      usage);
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

int run(Options &options) {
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
  for (const auto &[key, value] : options.extraSettings) config.setString(key, value, true);
  KorvaneMatchRun::prepareSaves(options.saves);

  GameSettings settings;
  if (!options.scenarioName.empty()) {
    KorvaneMatchRun::fillScenarioSettings(options.dataRoot, options.scenarioName, &settings);
  } else if (!options.settingsFile.empty() && !options.saves.fromFile() &&
             !CoreData::getInstance().loadGameSettingsFromFile(options.settingsFile, &settings)) {
    throw korvane_runtime_error("Settings file not found [" + options.settingsFile + "]", true);
  }

  KorvaneTest::MatchRenderer renderer;
  Renderer::replaceInstance(&renderer);
  struct RendererScope {
    ~RendererScope() { Renderer::replaceInstance(nullptr); }
  } rendererScope;
  KorvaneMatchRun::NetSession net(options.net);
  if (options.net.active()) {
    settings = net.start(settings);
    if (!net.headless()) KorvaneMatchRun::findJoinedScenario(options.dataRoot, &settings);
  } else {
    NetworkManager::getInstance().init(nrServer, false);
  }

  const std::unique_ptr<Game> match =
      KorvaneMatchRun::newMatch(options.saves, settings, !options.net.active() || net.headless());
  Game &game = *match;
  renderer.game = &game;
  ProgramState &state = game;
  state.load();
  state.init();
  KorvaneMatchRun::printShownMessages(game);

  // A replay plays all its recorded frames in one program update: each frame is read as the
  // match steps it.
  game.setWorldUpdateObserver([&options](Game &steppedGame) {
    const int frame = steppedGame.getWorld()->getFrameCount();
    if (frame % digestPeriodFrames != 0 || frame > options.frames) return;
    std::printf("frame %d world %016" PRIx64 " ai %016" PRIx64 "\n", frame,
                steppedGame.getWorld()->computeDigest(), computerPlayersDigest(steppedGame));
    std::fflush(stdout);
  });
  // A resumed match keeps its ticks on the frames of the uninterrupted run.
  int updates = game.getWorld()->getFrameCount();
  KorvaneMatchRun::DefeatReport defeats(options.summary);
  KorvaneMatchRun::JoinReport joins;
  while (game.getWorld()->getFrameCount() < options.frames && !game.getGameOver()) {
    game.update();
    if (options.net.active()) net.afterUpdate(game, updates + 1);
    if (options.net.active()) joins.update(game);
    KorvaneMatchRun::printShownMessages(game);
    // A player's match that an error ended waits for the player to close its box: the tool
    // reads the box and ends as the player's click would.
    if (game.isQuitRequested() ||
        (game.getQuitAfterError() && game.getErrorMessageBox()->getEnabled())) {
      const GraphicMessageBox *box = game.getErrorMessageBox();
      throw korvane_runtime_error(box->getEnabled() ? box->getText() : "The match ended early",
                                  true);
    }
    defeats.update(game);
    if (++updates % updatesPerTick == 0) game.tick();
    KorvaneMatchRun::saveIfDue(
        options.saves, game,
        game.getWorld()->getFrameCount() >= options.frames || game.getGameOver());
    // Between processes the host resumes what it paused.
    if (!options.net.active()) KorvaneMatchRun::refusePausedMatch(game);
  }
  net.finish();
  game.setWorldUpdateObserver(nullptr);
  defeats.printSummary(game);
  KorvaneMatchRun::endMatch(game);
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    Options options = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    return run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "korvane_match_run: %s\n",
                 KorvaneWorldRun::messageWithoutTrace(e.what()).c_str());
    return EXIT_FAILURE;
  }
}
