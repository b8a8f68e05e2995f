// What the tests of a match's load and start share: the game's own pack as the data root, a
// match over it whose start records its steps into one list, a renderer and a peer that record
// into the same list, and the loading log's lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "graphics/particle.h"
#include "match_kit/match_renderer.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_endpoint.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "vrell_game/world/pack_settings.h"
#include "world/world.h"

namespace MatchStartTest {

using namespace Vrell::Game;

using Steps = std::vector<std::string>;

// Appends one text line per recorded step of a match's load to a single Steps list, so a test can
// compare the order of steps as plain strings. The fixture owns the list, the renderer and the
// game, while the renderer, the script manager, the game and the peer all write through raw
// pointers to that list. newGame wires them together: it builds the game, points the renderer at
// it and hands the peer to the NetworkManager. The overrides then fire as the game loads, and
// those of the renderer, the script manager and the AI factory also run the base code, so the
// match really starts.
class StepRenderer : public KorvaneTest::MatchRenderer {
 public:
  explicit StepRenderer(Steps *steps) : steps(steps) {}
  // The step is written before the base call, so anything the base triggers is listed after it. A
  // system of kind code 2 in scope 1 gives "particles 2 scope 1".
  void manageParticleSystem(Shared::Graphics::ParticleSystem *system,
                            Shared::Graphics::ResourceScope rs) override {
    steps->push_back("particles " + std::to_string(system->getKindCode()) + " scope " +
                     std::to_string(rs));
    managed.push_back(system);
    Renderer::manageParticleSystem(system, rs);
  }
  void manageDeferredParticleSystems() override {
    steps->push_back("deferred particles");
    Renderer::manageDeferredParticleSystems();
  }
  // The match the renderer's match scope started for: initGame's own record.
  Game *scopeGame() const { return Renderer::getGame(); }

  Steps *steps;
  // Addresses in order of arrival. Nothing here drops an entry when its system goes, so an old one
  // is good for comparing, not for dereferencing.
  std::vector<Shared::Graphics::ParticleSystem *> managed;
};

// Records the scripts' start; with observeAlone the only faction becomes an observer there, as
// a scenario script may make it.
class StepScriptManager : public ScriptManager {
 public:
  StepScriptManager(Steps *steps, bool observeAlone) : steps(steps), observeAlone(observeAlone) {}
  void init(World *world, GameCamera *gameCamera, const Shared::Xml::XmlNode *rootNode) override {
    steps->push_back("scripts");
    // Done before the base init, which therefore starts with the faction already changed. The
    // world must hold a faction 0 by then.
    if (observeAlone) world->getFaction(0)->setOverridePersonalityType(1);
    ScriptManager::init(world, gameCamera, rootNode);
  }
  Steps *steps;
  bool observeAlone;
};

// StepPeer keeps a pointer to the game and StepGame comes later, so waitUntilReady, which calls
// into the game, is defined below both classes.
class StepGame;

// The host side of the match without clients: it records the readiness wait.
class StepPeer : public KorvaneTest::FakeEndpoint {
 public:
  // The base is constructed before serverMutexValue, so during construction it may keep the
  // address but not lock the mutex.
  StepPeer(Steps *steps, StepGame *game, StepRenderer *renderer)
      : KorvaneTest::FakeEndpoint(&serverMutexValue),
        steps(steps),
        game(game),
        renderer(renderer) {}
  void waitUntilReady(Shared::Util::Checksum *checksum) override;

  Shared::Platform::Mutex serverMutexValue;
  Steps *steps;
  StepGame *game;
  StepRenderer *renderer;
  // Null until the wait happens; afterwards it can be compared with StepGame::checksumAddress() to
  // see that the game passed its own checksum.
  Shared::Util::Checksum *waitedWith = nullptr;
};

class StepGame : public Game {
 public:
  StepGame(const GameSettings &gs, bool masterserver, Steps *steps, bool observeAlone = false)
      : Game(nullptr, gs, masterserver), steps(steps) {
    // Assigned once the base constructor is done, in place of whatever script manager it left, so
    // that the later init reaches the recording one.
    scriptManager = std::make_unique<StepScriptManager>(steps, observeAlone);
  }
  GameSettings &settings() { return gameSettings; }
  const Shared::Util::Checksum &ownChecksum() const { return checksum; }
  Shared::Util::Checksum *checksumAddress() { return &checksum; }
  bool gameStartedNow() const { return gameStarted; }
  bool hookInstalled() const { return displayMessageHookInstalled; }

  std::vector<std::string> aiCreated;

 protected:
  // The line goes to the shared list for its order and to aiCreated for the AIs alone. Faction 1
  // on team 0 at start 1 gives "ai 1 team 0 start 1".
  std::unique_ptr<AiInterface> newAiInterface(int factionIndex, int teamIndex,
                                              int startLocationIndex) override {
    const std::string line = "ai " + std::to_string(factionIndex) + " team " +
                             std::to_string(teamIndex) + " start " +
                             std::to_string(startLocationIndex);
    steps->push_back(line);
    aiCreated.push_back(line);
    return Game::newAiInterface(factionIndex, teamIndex, startLocationIndex);
  }
  // The base is not called, so no menus are built. A call for the client admin override only
  // leaves no step.
  void setupPopupMenus(bool checkClientAdminOverrideOnly) override {
    if (!checkClientAdminOverrideOnly) {
      steps->push_back(std::string("popup menus, started ") + (gameStarted ? "yes" : "no"));
    }
  }

 private:
  Steps *steps;
};

// Records the state at the moment of the wait: whether the renderer already knows this match, and
// whether the game already counts as started. It returns at once.
inline void StepPeer::waitUntilReady(Shared::Util::Checksum *checksum) {
  waitedWith = checksum;
  steps->push_back(std::string("wait ready, renderer scope ") +
                   (renderer->scopeGame() == game ? "this match" : "none") + ", started " +
                   (game->gameStartedNow() ? "yes" : "no"));
}

// Headless over the repository's data, English, with a loading log of the test's own.
class MatchStartFixture : public testing::Test {
 protected:
  void SetUp() override {
    ContentTest::enterContentRoot("match-start");
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"}, {"EnableAIWorkerThreads", "false"}});
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&renderer);
    NetworkManager::getInstance().end();
  }
  // The game goes first, while the renderer and the network interface it may use are still in
  // place. The headless flag is global, so its saved value is put back for later tests.
  void TearDown() override {
    game.reset();
    NetworkManager::getInstance().end();
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    KorvaneTest::overrideGameSettings({{"DayTime", ""},
                                       {"EnableAIWorkerThreads", ""},
                                       {"EnableNewThreadManager", ""},
                                       {"RainEffect", ""}});
    ContentTest::leaveContentRoot();
  }

  // May be called again within a test: the old game is destroyed before its peer. The steps are
  // not cleared, so a second game appends to the first one's. The NetworkManager owns the peer
  // after adoption, and the peer pointer is good only while the manager keeps it.
  StepGame &newGame(const GameSettings &gs, bool masterserver = false, bool observeAlone = false) {
    game.reset();
    NetworkManager::getInstance().end();
    game = std::make_unique<StepGame>(gs, masterserver, &steps, observeAlone);
    renderer.game = game.get();
    auto own = std::make_unique<StepPeer>(&steps, game.get(), &renderer);
    peer = own.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(own));
    return *game;
  }

  // The loading log from here on.
  void clearLoadingLog() { Logger::getInstance().clear(); }
  // Reads the file afresh on each call. Blank lines are kept, but a final newline adds no entry:
  // "a\nb\n" gives two lines.
  static std::vector<std::string> loadingLogLines() {
    std::istringstream text(KorvaneTest::readFile(Logger::getInstance().getFile()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // Declared before the renderer, which takes its address. Members are destroyed in reverse order,
  // so the list also outlives the game and the renderer.
  Steps steps;
  StepRenderer renderer{&steps};
  std::unique_ptr<StepGame> game;
  StepPeer *peer = nullptr;
  bool wasHeadless = false;
};

}  // namespace MatchStartTest
