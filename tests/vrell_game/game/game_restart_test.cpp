/*
 * Runs a match from one scenario into the next queued one, in both ways a restart can go: building
 * everything anew, or keeping the factions and loading the rest around them. The match notes its
 * loads and starts in the fixture's list of steps, the script manager keeps the saved-game node of
 * each start, and the sound recorder keeps what is streamed. Each test first calls started(),
 * which loads and starts a match and then empties the steps and the streams, so that what is
 * checked afterwards comes from the restart. The last test queues a scenario that does not exist
 * and follows the failure through a direct call and through the update.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_camera.h"
#include "game/scenario.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "support/recording_sound_renderer.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "vrell_game/game/match_start_support.h"
#include "world/map.h"
#include "world/tileset.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace {

using namespace MatchStartTest;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// Records the saved-game node each start of the scripts is handed.
class NodeScriptManager : public StepScriptManager {
 public:
  explicit NodeScriptManager(Steps *steps) : StepScriptManager(steps, false) {}
  void init(World *world, GameCamera *gameCamera, const Shared::Xml::XmlNode *rootNode) override {
    nodes.push_back(rootNode);
    StepScriptManager::init(world, gameCamera, rootNode);
  }
  // Plain pointers, kept for comparison and not owned. A null entry is a start without a saved
  // game.
  std::vector<const Shared::Xml::XmlNode *> nodes;
};

// A match that records its loads and starts, and whose tileset gets the given weather whenever
// one is loaded, as a tileset's weather draw may give it.
class RestartGame : public StepGame {
 public:
  RestartGame(const GameSettings &gs, bool masterserver, Steps *steps)
      : StepGame(gs, masterserver, steps), log(steps) {
    auto own = std::make_unique<NodeScriptManager>(steps);
    // The plain pointer is taken before ownership moves to the match. It stays valid as long as
    // the match keeps this script manager.
    scripts = own.get();
    scriptManager = std::move(own);
  }
  // The mask is noted before the base loads, so a load that throws is still on record. The weather
  // is set after it, because the load is what brings in the tileset, and only when the mask
  // includes one.
  void load(int loadTypes) override {
    log->push_back("load " + std::to_string(loadTypes));
    StepGame::load(loadTypes);
    if ((loadTypes & loadTileset) != 0) world->getTileset()->setWeather(weather);
  }
  void init(bool previewOnly) override {
    log->push_back("init");
    StepGame::init(previewOnly);
  }
  using Game::init;
  using Game::load;
  void restart() { restartQueuedScenario(); }
  Shared::Sound::StrSound *ambient() const { return activeAmbientSound; }
  bool quitAfterErrorNow() const { return quitAfterError; }

  // Takes effect at the next load of a tileset. A test sets it after started(), so the first load
  // is sunny and the restart's load gets the new weather.
  Weather weather = wSunny;
  NodeScriptManager *scripts = nullptr;

 private:
  Steps *log;
};

class GameRestartTest : public MatchStartFixture {
 protected:
  void SetUp() override {
    MatchStartFixture::SetUp();
    sound = std::make_unique<KorvaneTest::RecordingSoundRenderer>();
  }
  void TearDown() override {
    // Cleared before the base's TearDown, since it only points at the match the base's field owns.
    // The sound recorder is released after it, so it is still there while the base cleans up.
    restartGame = nullptr;
    MatchStartFixture::TearDown();
    sound.reset();
  }

  // The setup a scenario of the pack gives, as the scenario menu fills it.
  static GameSettings scenarioSetup(const std::string &name) {
    const std::vector<std::string> folders =
        Vrell::Game::Config::getInstance().getPathListForType(dfScenarios);
    const std::string file = Scenario::getScenarioPath(folders, name);
    ScenarioInfo info;
    Scenario::loadScenarioInfo(file, &info, false);
    GameSettings gs;
    Scenario::fillGameSettings(folders, &info, &gs, file);
    return gs;
  }

  // Starts a match on the scenario and returns it. The former match and its network role are ended
  // before the new one is built, so references from an earlier call are no longer valid.
  RestartGame &started(const std::string &scenario, bool masterserver = false) {
    game.reset();
    NetworkManager::getInstance().end();
    auto own = std::make_unique<RestartGame>(scenarioSetup(scenario), masterserver, &steps);
    restartGame = own.get();
    game = std::move(own);
    renderer.game = game.get();
    auto endpoint = std::make_unique<StepPeer>(&steps, game.get(), &renderer);
    peer = endpoint.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(endpoint));
    restartGame->load();
    restartGame->init();
    steps.clear();
    sound->streamed.clear();
    return *restartGame;
  }

  std::unique_ptr<KorvaneTest::RecordingSoundRenderer> sound;
  RestartGame *restartGame = nullptr;
};

TEST_F(GameRestartTest, AFullRestartRebuildsTheMatchFromTheNextScenario) {
  // Read before a match exists, because a running match changes both rates and the end of the test
  // compares them with these values.
  const int updateFpsBefore = GameConstants::updateFps;
  const int cameraFpsBefore = GameConstants::cameraFps;
  RestartGame &match = started("hold_the_ford");
  const AiInterface *oldComputer = match.getAiInterfaces()[1].get();
  ASSERT_NE(oldComputer, nullptr);
  // Forgets the computer players of the first start, so the list below holds only those the
  // restart creates.
  match.aiCreated.clear();

  match.getWorld()->setQueuedScenario("salvage_run", false);
  match.restart();

  EXPECT_EQ(match.getWorld()->getQueuedScenario(), "");
  // 31 is the full set of load flags. The restart that keeps the factions gives 27, which is 31
  // without the 4 of the tech tree.
  EXPECT_THAT(steps, Contains("load 31"));
  EXPECT_THAT(steps, Contains("init"));
  EXPECT_EQ(match.getGameSettings()->getScenario(), "salvage_run");
  EXPECT_EQ(match.getWorld()->getFactionCount(), 4);
  EXPECT_EQ(match.getWorld()->getMap()->getMaxPlayers() >= 4, true);
  // The three computer slots get players of their own, drawing their starts.
  EXPECT_THAT(match.aiCreated,
              ElementsAre("ai 1 team 0 start -1", "ai 2 team 1 start -1", "ai 3 team 1 start -1"));
  ASSERT_EQ(match.getAiInterfaces().size(), 4u);
  // The first slot is the human player's, so it has no computer player; the other three of the
  // four do.
  EXPECT_EQ(match.getAiInterfaces()[0], nullptr);
  EXPECT_TRUE(match.getGameStarted());
  EXPECT_EQ(GameConstants::updateFps, 40);

  // The rates to go back to after the match are still the ones from before it.
  game.reset();
  restartGame = nullptr;
  EXPECT_EQ(GameConstants::updateFps, updateFpsBefore);
  EXPECT_EQ(GameConstants::cameraFps, cameraFpsBefore);
}

TEST_F(GameRestartTest, ARestartKeepingTheFactionsReloadsAllButTheTechTree) {
  RestartGame &match = started("hold_the_ford");
  World &world = *match.getWorld();
  const TechTree *techTree = world.getTechTree();
  const Faction *local = world.getFaction(0);
  const int unitsBefore = local->getUnitCount();
  ASSERT_GT(unitsBefore, 0);
  match.weather = wRainy;

  // As a match resumed from a saved game: the next scenario's script must not restore from it.
  Shared::Xml::XmlNode saved("korvane-saved-game");
  match.setLoadedFromSave(&saved);
  match.scripts->nodes.clear();
  world.setQueuedScenario("salvage_run", true);
  match.restart();
  EXPECT_THAT(match.scripts->nodes, ElementsAre(nullptr));

  EXPECT_EQ(world.getQueuedScenario(), "");
  EXPECT_THAT(steps, Contains("load 27"));
  EXPECT_THAT(steps, Not(Contains("init")));
  EXPECT_THAT(steps, Not(Contains("load 31")));
  EXPECT_EQ(world.getTechTree(), techTree);
  // A full restart into this scenario gives four factions. Here the two kept ones stay, the local
  // one as the very same object.
  ASSERT_EQ(world.getFactionCount(), 2);
  EXPECT_EQ(world.getFaction(0), local);
  EXPECT_EQ(match.getGameSettings()->getScenario(), "salvage_run");
  // The kept units stand on the new map, near their start.
  const Map &map = *world.getMap();
  for (int i = 0; i < local->getUnitCount(); ++i) {
    const Shared::Graphics::Vec2i pos = local->getUnit(i)->getPos();
    EXPECT_TRUE(map.isInside(pos)) << pos.x << " " << pos.y;
  }
  const GameCamera &camera = *match.getGameCamera();
  EXPECT_EQ(camera.getLimitX(), map.getW());
  EXPECT_EQ(camera.getLimitY(), map.getH());
  // Putting the camera's default height through the calculation again with the new map's heights
  // has to give the same value, so the default already fits this map.
  EXPECT_FLOAT_EQ(camera.getCalculatedDefault(),
                  Game::defaultCameraHeight(camera.getCalculatedDefault(), map.getCameraHeight(),
                                            map.getMaxMapHeight()));
  // The scripts start afresh and the new tileset's rain is heard with the faction's music.
  EXPECT_THAT(steps, Contains("scripts"));
  AmbientSounds *ambient = world.getTileset()->getAmbientSounds();
  EXPECT_EQ(match.ambient(), ambient->getRain());
  // The order counts: the rain starts first and the music follows. Nothing else may be streamed
  // during the restart.
  EXPECT_THAT(sound->streamed, ElementsAre(ambient->getRain(), local->getType()->getMusic()));
  EXPECT_TRUE(match.getGameStarted());
}

TEST_F(GameRestartTest, TheWeatherSoundFollowsTheNewTilesetAndAHeadlessHostPlaysNoMusic) {
  struct Case {
    Weather weather;
    bool expectRain;
    bool expectSnow;
  };
  for (const Case c : {Case{wSnowy, false, true}, Case{wSunny, false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.weather));
    RestartGame &match = started("hold_the_ford", true);
    match.weather = c.weather;
    // The scenario queues itself with the factions kept, so the weather is what changes between
    // the two loads.
    match.getWorld()->setQueuedScenario("hold_the_ford", true);
    match.restart();
    AmbientSounds *ambient = match.getWorld()->getTileset()->getAmbientSounds();
    if (c.expectSnow) {
      EXPECT_EQ(match.ambient(), ambient->getSnow());
      EXPECT_THAT(sound->streamed, ElementsAre(ambient->getSnow()));
    } else {
      EXPECT_EQ(match.ambient(), nullptr);
      EXPECT_THAT(sound->streamed, testing::IsEmpty());
    }
  }
}

TEST_F(GameRestartTest, AFailedRestartEndsTheMatchOnceAndIsNotTriedAgain) {
  for (const bool keepFactions : {false, true}) {
    SCOPED_TRACE(keepFactions);
    RestartGame &match = started("hold_the_ford");
    // A count other than zero shows below that the failed restart carries it on, from 5 to 6, and
    // does not start it again.
    match.setFramesRendered(5);
    match.getWorld()->setQueuedScenario("no_such_scenario", keepFactions);
    EXPECT_ANY_THROW(match.restart());
    // The queue is empty although the restart threw. If the name stayed in it, every later update
    // would try the same scenario again.
    EXPECT_EQ(match.getWorld()->getQueuedScenario(), "");
    EXPECT_TRUE(match.getGameStarted());
    EXPECT_EQ(match.getFramesRendered(), 6);
    // Neither load is on record, so the failure comes before anything of the running match is
    // reloaded.
    EXPECT_THAT(steps, Not(Contains("load 31")));
    EXPECT_THAT(steps, Not(Contains("load 27")));

    // Through the update, the error guard ends the match.
    match.getWorld()->setQueuedScenario("no_such_scenario", keepFactions);
    // The same failure does not leave the update as an exception; it shows in the flag to quit
    // after an error.
    match.update();
    EXPECT_TRUE(match.quitAfterErrorNow());
    EXPECT_EQ(match.getWorld()->getQueuedScenario(), "");
  }
}

}  // namespace
