/*
 * Checks what happens between loading a match and its first frame. Most tests go through
 * started(), which loads a match, sets the tileset's weather, empties the records and then calls
 * init(); tests that must change something in between make the two calls themselves. What init()
 * did is then read from the step list, the loading log, the streamed sounds and the match's own
 * state. The log, the language and the settings are shared by the process, so records are emptied
 * before the part under test and a changed language is put back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_interface.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "game/game_camera.h"
#include "game/stats.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/particle.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "vrell_game/game/match_start_support.h"
#include "world/map.h"
#include "world/tileset.h"
#include "world/world.h"

namespace {

using namespace MatchStartTest;
using PackWorldTest::packSettings;
using testing::ElementsAre;
using testing::HasSubstr;

// The loading log's texts of the match's start, as the English file gives them.
const std::vector<std::string> startTexts = {"Creating the computer player of faction",
                                             "Creating the rain",
                                             "Creating the snow",
                                             "Preparing the renderer",
                                             "Waiting for the other players",
                                             "Starting the music",
                                             "Starting the ambient sound",
                                             "Launching the game"};

class GameInitTest : public MatchStartFixture {
 protected:
  // The sound renderer reads the settings, which the fixture's set-up registers.
  void SetUp() override {
    MatchStartFixture::SetUp();
    recordingSound = std::make_unique<KorvaneTest::RecordingSoundRenderer>();
  }
  void TearDown() override {
    // The recorder goes last, so it is still there while the fixture tears its match down.
    MatchStartFixture::TearDown();
    recordingSound.reset();
  }
  // Valid only between set-up and tear-down, as the recorder exists only then.
  KorvaneTest::RecordingSoundRenderer &sound() { return *recordingSound; }

  // eight_shoals: the local human on team 0, a computer on team 1 and an easy computer on the
  // observers' team 8.
  static GameSettings threeSlots() {
    GameSettings gs = packSettings("eight_shoals", 3);
    gs.setFactionControl(2, ctCpuEasy);
    gs.setTeam(2, 8);
    return gs;
  }
  // Loads, sets the tileset's weather and starts the match with a fresh log and step list.
  StepGame &started(const GameSettings &gs, Weather weather, bool masterserver = false,
                    bool observeAlone = false) {
    StepGame &game = newGame(gs, masterserver, observeAlone);
    game.load(Game::loadAll);
    // The weather belongs to the loaded tileset, so it can be set only after load(), and it must
    // be set before init(), which picks the effects by it.
    game.getWorld()->getTileset()->setWeather(weather);
    // Loading writes log lines and may add steps of its own; emptying both leaves only what init()
    // does.
    clearLoadingLog();
    steps.clear();
    game.init(false);
    return game;
  }
  // Keeps the lines that begin with one of the start texts, in the order of the log. Finding the
  // text at position 0 is a prefix test, so the faction number after "Creating the computer player
  // of faction" is allowed. None of the texts begins another, so a line is taken at most once.
  static std::vector<std::string> startLines() {
    std::vector<std::string> lines;
    for (const std::string &line : loadingLogLines()) {
      for (const std::string &text : startTexts) {
        if (line.rfind(text, 0) == 0) lines.push_back(line);
      }
    }
    return lines;
  }

  std::unique_ptr<KorvaneTest::RecordingSoundRenderer> recordingSound;
};

TEST_F(GameInitTest, AMatchStartsInItsStepsOrderWithGameStartedLast) {
  StepGame &game = started(threeSlots(), wSunny);

  // The steps record the match's state at the moment they run. "started no" in the last two shows
  // that the match does not count as started while it waits for its peers or builds its menus; the
  // flag is checked as set only afterwards.
  EXPECT_THAT(
      steps,
      ElementsAre("scripts", "ai 1 team 1 start -1", "ai 2 team 8 start -1", "deferred particles",
                  "wait ready, renderer scope this match, started no", "popup menus, started no"));
  // Sunny weather leaves out the lines for rain, snow and ambient sound.
  EXPECT_THAT(startLines(), ElementsAre("Creating the computer player of faction 1",
                                        "Creating the computer player of faction 2",
                                        "Preparing the renderer", "Waiting for the other players",
                                        "Starting the music", "Launching the game"));
  EXPECT_EQ(Logger::getInstance().getState(), "Initializing");
  EXPECT_FALSE(Logger::getInstance().getCancelButton().getEnabled());
  // The peers were made to wait on the checksum object of this very match.
  EXPECT_EQ(peer->waitedWith, game.checksumAddress());
  EXPECT_TRUE(game.getGameStarted());
  EXPECT_EQ(GameSettings::aiPlayerNamePrefix, "*" + Lang::getInstance().get("AI") + "* ");
  EXPECT_EQ(GameSettings::aiPlayerNamePrefix, "*AI* ");

  // The computer plays only its own slots, each drawing its start.
  const auto &ais = game.getAiInterfaces();
  // The list has an entry for each faction slot, and a slot not played by the computer holds null.
  // The size is asserted first because the lines below index it.
  ASSERT_EQ(ais.size(), 3u);
  EXPECT_EQ(ais[0], nullptr);
  EXPECT_NE(ais[1], nullptr);
  EXPECT_NE(ais[2], nullptr);

  // The observers' team watches; its personality enters the statistics.
  World &world = *game.getWorld();
  EXPECT_EQ(world.getFaction(2)->getPersonalityType(), 1);
  EXPECT_EQ(world.getStats()->getPersonalityType(2), 1);
  EXPECT_NE(world.getFaction(1)->getPersonalityType(), 1);

  // The camera frames the local start in the middle of the view, as centring on a unit does;
  // the error box sits above the confirm box.
  const Shared::Graphics::Vec2i start = world.getMap()->getStartLocation(0);
  // A second camera centred on the same cell supplies the expected position, so the test need not
  // know how far the eye stands from the cell.
  Vrell::Game::GameCamera centred;
  centred.centerOnXZ(static_cast<float>(start.x), static_cast<float>(start.y));
  EXPECT_FLOAT_EQ(game.getGameCamera()->getPos().x, centred.getPos().x);
  EXPECT_FLOAT_EQ(game.getGameCamera()->getPos().z, centred.getPos().z);
  EXPECT_GT(game.getGameCamera()->getPos().z, static_cast<float>(start.y)) << "the eye south of it";
  GraphicMessageBox *confirm = game.getConfirmMessageBox();
  EXPECT_EQ(game.getErrorMessageBox()->getY(), confirm->getY() - confirm->getH() - 10);
  EXPECT_EQ(confirm->getButtonCount(), 2);
  EXPECT_FALSE(confirm->getEnabled());
  EXPECT_FALSE(game.getErrorMessageBox()->getEnabled());

  // The local faction's music, and no ambient sound under the sun.
  EXPECT_THAT(sound().streamed, ElementsAre(world.getFaction(0)->getType()->getMusic()));
}

// A language file can come with a download: its computer-player line is filled as text, so
// conversions it adds read nothing that was never passed.
TEST_F(GameInitTest, ATranslatedComputerPlayerLineIsFilledAsText) {
  StepGame &game = newGame(threeSlots(), false, false);
  // Loaded while English is still active; the probe language takes over just for init().
  game.load(Game::loadAll);
  const std::string root = KorvaneTest::scratchDir() + "init_language/";
  // Filled for faction 1, the line becomes "%s%n player 1, 100%": the number replaces %d, the
  // doubled percent sign becomes one, and the two foreign conversions stay as plain characters.
  KorvaneTest::writeFile(root + "data/lang/initprobe.lng",
                         "LogScreenGameLoadingCreatingAIFaction=%s%n player %d, 100%%\n");
  // The English file is needed in this root too, since the test loads it from there again at the
  // end.
  std::filesystem::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/lang/english.lng",
                             root + "data/lang/english.lng",
                             std::filesystem::copy_options::overwrite_existing);
  KorvaneTest::setPathCache("data", root);
  Lang::getInstance().loadLanguage("initprobe", false);
  // The redirected data path is lifted before init(), so only the language file comes from the
  // scratch folder.
  KorvaneTest::setPathCache("data", "");
  clearLoadingLog();
  game.init(false);
  // The language is shared by the process, so English is put back before the expectation below can
  // fail.
  KorvaneTest::setPathCache("data", root);
  Lang::getInstance().loadLanguage("english", false);
  KorvaneTest::setPathCache("data", "");
  // A superset, because other lines of the start stand in the same log.
  EXPECT_THAT(loadingLogLines(),
              testing::IsSupersetOf({"%s%n player 1, 100%", "%s%n player 2, 100%"}));
}

TEST_F(GameInitTest, TheDefaultCameraHeightClearsTheMapOrTakesTheMapsOwnHeight) {
  struct Case {
    float calculatedDefault;
    int cameraHeight;
    float maxMapHeight;
    float expected;
  };
  // The results follow the larger of the calculated height and the map's height plus 13: 5 + 13 is
  // 18, so 20 stays, while 10.5 + 13 gives 23.5. A camera height of 30 exceeds the calculated 20
  // and is taken as it is, even over a map 50 high. One of 15 does not, and is ignored, so 10 + 13
  // gives 23. The last two cases check the sum at float precision.
  for (const Case c :
       {Case{20.0f, 0, 5.0f, 20.0f}, Case{20.0f, 0, 10.5f, 23.5f}, Case{20.0f, 30, 50.0f, 30.0f},
        Case{20.0f, 15, 10.0f, 23.0f}, Case{20.0f, 15, 2.0f, 20.0f},
        Case{20.0f, 0, 7.0000009f, 20.000000f}, Case{5.0f, 0, 1.23456789f, 14.234567f}}) {
    SCOPED_TRACE(testing::Message() << c.cameraHeight << " " << c.maxMapHeight);
    EXPECT_FLOAT_EQ(Game::defaultCameraHeight(c.calculatedDefault, c.cameraHeight, c.maxMapHeight),
                    c.expected);
  }
}

TEST_F(GameInitTest, RainAndSnowFallOverTheCameraAndALoneObserverGetsSunshine) {
  struct Case {
    Weather weather;
    int kind;
    int particles;
    float speed;
    const char *line;
  };
  for (const Case c :
       {Case{wRainy, Shared::Graphics::ParticleSystem::kindRain, 4000, 0.3f, "Creating the rain"},
        Case{wSnowy, Shared::Graphics::ParticleSystem::kindSnow, 1200, 0.0375f,
             "Creating the snow"}}) {
    SCOPED_TRACE(c.line);
    // The renderer is shared by both rounds; without this the list would still hold the system of
    // the round before.
    renderer.managed.clear();
    StepGame &game = started(threeSlots(), c.weather);
    Shared::Graphics::ParticleSystem *weather = game.getWeatherParticleSystem();
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->getKindCode(), c.kind);
    EXPECT_EQ(weather->getParticleCount(), c.particles);
    EXPECT_FLOAT_EQ(weather->getSpeed(), c.speed);
    // Exactly one system is handed to the renderer, and it is the one the match keeps.
    EXPECT_EQ(renderer.managed, std::vector<Shared::Graphics::ParticleSystem *>{weather});
    EXPECT_THAT(steps, testing::Contains("particles " + std::to_string(c.kind) + " scope " +
                                         std::to_string(Shared::Graphics::rsGame)));
    if (c.weather == wSnowy) {
      EXPECT_EQ(weather->getTexture(), CoreData::getInstance().getSnowTexture());
    }
    EXPECT_THAT(startLines(), testing::Contains(c.line));
    EXPECT_THAT(startLines(), testing::Contains("Starting the ambient sound"));
    // The weather's sound is expected as the first stream started in this round.
    EXPECT_EQ(sound().streamed.front(),
              c.weather == wRainy ? game.getWorld()->getTileset()->getAmbientSounds()->getRain()
                                  : game.getWorld()->getTileset()->getAmbientSounds()->getSnow());
    // Lets front() in the next round be that match's own first sound.
    sound().streamed.clear();
  }

  // A lone observer's match has no weather effects: the rain stops, also its sound.
  GameSettings alone = packSettings("eight_shoals", 1);
  // started() sets the tileset to rain first, so the sunny weather found below was set by init()
  // on the tileset itself and is not just a skipped effect.
  StepGame &game = started(alone, wRainy, false, true);
  EXPECT_EQ(game.getWeatherParticleSystem(), nullptr);
  EXPECT_FALSE(game.getWithRainEffect());
  EXPECT_EQ(game.getWorld()->getTileset()->getWeather(), wSunny);
  EXPECT_THAT(startLines(), testing::Not(testing::Contains("Starting the ambient sound")));
}

TEST_F(GameInitTest, AHeadlessHostNeedsNoLocalFactionAndPlaysNoMusicAnyOtherMatchDoes) {
  GameSettings gs = packSettings("split_estuary", 2);
  // Now both slots are played by the computer, so no slot belongs to a local human.
  gs.setFactionControl(0, ctCpu);
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(started(gs, wSunny, true));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("New game has started...\n"));
  // A failed expectation above would not stop the test, so the pointer is asserted before it is
  // used.
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(game->getGameStarted());
  EXPECT_TRUE(sound().streamed.empty()) << "a headless host plays no music";

  // A world without factions has no local one: only a headless host starts it.
  GameSettings empty = packSettings("split_estuary", 0);
  // Captured only to keep the start message out of the test's output.
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(started(empty, wSunny, true));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(game->getGameStarted());
  // The same settings without the headless host: loading still succeeds, and init() is the call
  // that refuses.
  StepGame &player = newGame(empty);
  player.load(Game::loadAll);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { player.init(false); }),
            "world.getThisFaction() == NULL");
  EXPECT_FALSE(player.getGameStarted());
}

TEST_F(GameInitTest, AWorldThatCannotSetItselfUpIsShownOnceAndNoPeerIsToldReady) {
  StepGame &game = newGame(packSettings("split_estuary", 2));
  game.load(Game::loadAll);
  // A faction type the tree did not load: the world cannot make that faction.
  game.settings().setFactionTypeName(1, "nowhere");
  steps.clear();
  const std::string error = KorvaneTest::errorMessageOf([&] { game.init(false); });
  // That text stands for a call that threw nothing. The error has to reach the caller as well as
  // the message box.
  EXPECT_NE(error, "(no error)");
  EXPECT_TRUE(game.getErrorMessageBox()->getEnabled());
  EXPECT_EQ(game.getErrorMessageBox()->getHeader(), "Error detected");
  EXPECT_THAT(game.getErrorMessageBox()->getText(), HasSubstr("nowhere"));
  // Still null, so the match failed before it began to wait for its peers.
  EXPECT_EQ(peer->waitedWith, nullptr);
  EXPECT_THAT(steps, testing::IsEmpty()) << "nothing after the world ran";
  EXPECT_FALSE(game.getGameStarted());
}

TEST_F(GameInitTest, TheThreadManagerTakesTheComputerPlayersWorkersOrNoneWithoutThreads) {
  GameSettings gs = packSettings("split_estuary", 2);
  for (const bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "worker threads" : "no worker threads");
    // Written before the match is built. The thread manager stays on in both rounds, so a
    // difference can come only from the computer players' workers.
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "true"},
                                       {"EnableAIWorkerThreads", threads ? "true" : "false"}});
    StepGame &game = started(gs, wSunny);
    AiInterface *ai = game.getAiInterfaces().at(1).get();
    ASSERT_NE(ai, nullptr);
    // The interface exists in both rounds; only its worker thread depends on the setting.
    EXPECT_EQ(ai->getWorkerThread() != nullptr, threads);
    // A controller without workers finishes every frame at once; one with the worker has it
    // step the computer player.
    int frame = 1;
    // The frame number is passed by address, so the variable has to live until the wait below has
    // returned.
    game.getMasterController()->signalSlaves(&frame);
    EXPECT_TRUE(game.getMasterController()->waitTillSlavesComplete(20000));
    // One signalled frame moves the timer from 0 to 1 when the worker steps the computer player.
    // Without a worker nothing takes up the signal, and it stays at 0.
    EXPECT_EQ(ai->getTimer(), threads ? 1 : 0);
  }
}

}  // namespace
