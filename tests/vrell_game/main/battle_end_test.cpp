// The battle-end screen drawn into a recording renderer: where each statistic stands, which
// values are highlighted, what the texts say, when the table is captured, and where the keys,
// the button and a headless host take the program.
#include "main/battle_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_settings.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/gl/texture_gl.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "platform/sdl/runtime_flags.h"
#include "support/test_support.h"
#include "vrell_game/graphics/flat_recorder.h"
#include "vrell_game/menu/menu_fixture.h"

namespace {

using namespace Vrell::Game;
using FlatTest::DrawnText;

// The flat renderer, with a capture that hands out a picture as frame buffers would.
class CapturingRenderer : public FlatTest::FlatRenderer {
 public:
  void reset3dMenu() override {}
  // The texture comes in by reference. With canCapture off it is left untouched, which is how the
  // screen learns that there is nothing to draw into. The renderer keeps no pointer to the picture
  // it hands out.
  void beginRenderToTexture(Shared::Graphics::Texture2D *&texture) override {
    ++captures;
    if (canCapture) texture = new Shared::Graphics::Gl::Texture2DGl();
  }
  // Ends are counted apart from beginnings, so a test can see that each capture that was opened is
  // also closed.
  void endRenderToTexture(Shared::Graphics::Texture2D *&) override { ++captureEnds; }
  bool canCapture = true;
  int captures = 0;
  int captureEnds = 0;
};

// The flat tests' core data with the very big menu font and the winner's picture.
class BattleEndCoreData : public FlatTest::FlatCoreData {
 public:
  // The base class's pointers are aimed at members of this object, which exist by the time the
  // constructor's body runs. They are good only as long as this object lives.
  BattleEndCoreData() {
    menuFontVeryBig = &veryBig;
    menuFontVeryBig3D = &veryBig3D;
    gameWinnerTexture = &winner;
  }
  FlatTest::Font2D veryBig{14.0f, 28.0f};
  FlatTest::Font3D veryBig3D{14.0f, 28.0f};
  Shared::Graphics::Gl::Texture2DGl winner;
};

// Expected texts are looked up in the same language table that the screen uses, so the tests do
// not depend on the wording of a language file.
std::string text(const char *key) {
  return Lang::getInstance().get(key);
}

// The fixture runs the real screen inside a real Program and reads back what the renderer
// recorded. Tests check a value by the place where it was drawn: x picks the column and y the row.
class BattleEndTest : public testing::Test {
 protected:
  BattleEndTest() { KorvaneTest::registeredGameSettings(); }
  void SetUp() override {
    // The shell's tests' window; the screen itself reads only the virtual 1000 x 750.
    KorvaneTest::overrideWindowSettings("2000", "1500");
    // With 3D text off the screen draws with the 2D fonts, which the font checks compare against.
    Renderer::renderText3DEnabled = false;
    Shared::Platform::RuntimeFlags::headless = false;
    Renderer::replaceInstance(&renderer);
    program = std::make_unique<Program>();
  }
  void TearDown() override {
    // The program goes first, and the screen it holds with it, while the recording renderer is
    // still installed and the core data still exists.
    program.reset();
    Renderer::replaceInstance(nullptr);
    Renderer::renderText3DEnabled = saved3D;
    KorvaneTest::overrideGameSettings({{"DisableBattleEndColorCoding", ""}, {"AutoTest", ""}});
    Shared::Platform::RuntimeFlags::headless = false;
    Shared::Platform::RuntimeFlags::quitAfterGame = false;
  }

  // Two players who fought on teams 0 and 1, the local player first.
  static Stats twoPlayers() {
    Stats stats;
    // There are two records, and the local player has index 0. That index decides whose result
    // appears in the headline.
    stats.init(2, 0, "split_estuary", "tideforge");
    stats.setPlayerName(0, "Ana");
    stats.setControl(0, ctHuman);
    stats.setTeam(0, 0);
    stats.setPlayerName(1, "Ember");
    stats.setControl(1, ctCpu);
    stats.setTeam(1, 1);
    return stats;
  }

  // The screen has no match behind it, as the origin state is null. The program owns the screen,
  // so the returned pointer is good only until the program gets another state.
  BattleEnd *show(const Stats &stats) {
    auto *screen = new BattleEnd(program.get(), &stats, nullptr);
    program->setState(screen);
    return screen;
  }

  void draw(BattleEnd &screen) {
    // The recorder gathers texts until it is cleared. Without this, a second frame would put two
    // texts at each place and textAt would no longer find a single one.
    rec().clear();
    screen.render();
  }

  FlatTest::FlatRecorder &rec() { return renderer.recorder; }
  // The texts drawn at (x, y), in order.
  std::vector<const DrawnText *> at(int x, int y) {
    // Positions are cut to whole numbers before they are compared, so a text at 180.5 counts as
    // standing at 180. The pointers lead into the recorder's list and are void after the next
    // draw.
    std::vector<const DrawnText *> found;
    for (const DrawnText &t : rec().texts) {
      if (static_cast<int>(t.x) == x && static_cast<int>(t.y) == y) found.push_back(&t);
    }
    return found;
  }
  std::string textAt(int x, int y) {
    const std::vector<const DrawnText *> found = at(x, y);
    // A place must hold exactly one text. Otherwise the count is returned in its stead, such as
    // "<0 texts>", so that a missing or doubled text shows up in the failure message.
    return found.size() == 1 ? found.front()->text : "<" + std::to_string(found.size()) + " texts>";
  }
  bool highlighted(int x, int y) {
    const std::vector<const DrawnText *> found = at(x, y);
    // An empty or doubled place counts as not highlighted, so a check for false does not prove
    // that a text stands there.
    if (found.size() != 1) return false;
    const Shared::Graphics::Vec4f &c = found.front()->color;
    // The exact comparison of floats works because the colour is expected to reach the recorder
    // unchanged, without any arithmetic on it.
    return c.x == 0.85f && c.y == 0.8f && c.z == 0.07f;
  }

  // This is read when the fixture is built, before SetUp turns 3D text off, so TearDown can
  // restore the value found at the start.
  bool saved3D = Renderer::renderText3DEnabled;
  BattleEndCoreData coreData;
  CapturingRenderer renderer;
  std::unique_ptr<Program> program;
};

TEST_F(BattleEndTest, ScoreWeighsEnemyKillsProductionAndHarvest) {
  Stats stats = twoPlayers();
  for (int i = 0; i < 3; ++i) stats.kill(0, 1, true, false, true);
  stats.kill(0, 0, false, false, true);  // a kill in its own team gives no score
  for (int i = 0; i < 10; ++i) stats.produce(0, true);
  stats.harvest(0, 1234);
  // The sum works out as 3 x 100 for the enemy kills, 10 x 50 for the units and 123 for the
  // harvest, a tenth of 1234 cut to a whole number: 923 in all.
  EXPECT_EQ(BattleEnd::score(*stats.getPlayer(0)), 923);

  BattleEnd &screen = *show(stats);
  draw(screen);
  EXPECT_EQ(textAt(180, 120), "923");
  // The kills row counts all four, the one in the player's own team included; the row of enemy
  // kills below it counts three.
  EXPECT_EQ(textAt(180, 300), "4");
  EXPECT_EQ(textAt(180, 280), "3");
  EXPECT_EQ(textAt(180, 220), "10");
  EXPECT_EQ(textAt(180, 180), "1234");
  EXPECT_EQ(textAt(280, 120), "0");
}

TEST_F(BattleEndTest, RowsLabelsAndHeaderStandAtTheirPlaces) {
  Stats stats = twoPlayers();
  stats.setVictorious(1);
  stats.setFactionTypeName(0, "brinefolk");
  stats.setFactionTypeName(1, "emberkin");
  stats.setMaxConcurrentUnitCount(17);
  stats.setTotalEndGameConcurrentUnitCount(9);
  // The play time is counted in frames, 40 to the second: 4920 / 40 = 123 seconds, which the
  // headline shows as 00:02:03.
  for (int i = 0; i < 4920; ++i) stats.addFramesToCalculatePlaytime();
  BattleEnd &screen = *show(stats);
  draw(screen);

  // Columns start at x = 180 and stand 100 apart in the order of the players; the labels stand at
  // x = 20.
  EXPECT_EQ(textAt(180, 500), "Ana");
  EXPECT_EQ(textAt(280, 500), "Ember");
  EXPECT_EQ(textAt(180, 460), text("Defeat"));
  EXPECT_EQ(textAt(280, 460), text("Victory"));
  EXPECT_TRUE(highlighted(280, 460));
  EXPECT_EQ(textAt(180, 420), text("Human"));
  // A computer player gets a second line with its resource multiplier, while a human who stayed to
  // the end gets none.
  EXPECT_EQ(textAt(280, 420), text("Cpu") + "\nx 1.0");
  EXPECT_EQ(textAt(180, 380), "brinefolk");
  EXPECT_EQ(textAt(280, 380), "emberkin");
  // Teams are stored from 0 and shown from 1.
  EXPECT_EQ(textAt(180, 340), "1");
  EXPECT_EQ(textAt(280, 340), "2");

  const struct {
    int y;
    // The label of the name row starts with a line break because its words belong to the second
    // line of the cell, where the time a player left is drawn under the name.
    std::string label;
  } labels[] = {{500, "\n" + text("LeftAt")}, {460, text("Result")},
                {420, text("Control")},       {380, text("Faction")},
                {340, text("Team")},          {300, text("Kills")},
                {280, text("EnemyKills")},    {260, text("Deaths")},
                {220, text("UnitsProduced")}, {180, text("ResourcesHarvested")},
                {120, text("Score")}};
  for (const auto &label : labels) EXPECT_EQ(textAt(20, label.y), label.label) << label.y;

  // The headline joins the map's name and the result of the local player, here player 0, who lost
  // to player 1.
  EXPECT_EQ(textAt(270, 650), "split_estuary - " + text("Defeat"));
  EXPECT_EQ(textAt(270, 630), text("GameDurationTime") + ": 00:02:03");
  EXPECT_EQ(textAt(270, 610), text("GameMaxConcurrentUnitCount") + ": 17");
  EXPECT_EQ(textAt(270, 590), text("GameTotalEndGameConcurrentUnitCount") + ": 9");
  EXPECT_EQ(at(270, 650).front()->font, &coreData.veryBig);
  EXPECT_EQ(at(180, 500).front()->font, &coreData.menuFont);
}

TEST_F(BattleEndTest, ObserversGetNoColumnAndTheOthersCloseUp) {
  Stats stats;
  // The local player is number 1, the one in the middle, who is turned into an observer below.
  // This tests both the closed gap and the observer's headline.
  stats.init(3, 1, "duel", "tideforge");
  stats.setPlayerName(0, "Ana");
  stats.setPlayerName(1, "Watcher");
  // The team value maxTeam is what marks a player as an observer.
  stats.setTeam(1, GameSettings::maxTeam);
  stats.setPlayerName(2, "Cora");
  stats.setTeam(2, 1);
  BattleEnd &screen = *show(stats);
  draw(screen);
  EXPECT_EQ(textAt(180, 500), "Ana");
  // The third player would stand at x = 380 by its index, but moves to 280 because columns are
  // counted over the players shown.
  EXPECT_EQ(textAt(280, 500), "Cora");
  EXPECT_TRUE(at(380, 500).empty());
  EXPECT_EQ(textAt(270, 650), "duel - Observer");
}

TEST_F(BattleEndTest, EqualBestValuesAreAllHighlightedUnlessColourCodingIsOff) {
  Stats stats = twoPlayers();
  // Each player kills the other once with the death counted, so kills and deaths are level at one
  // each. Only player 0 produces a unit, which gives one row with a single best value.
  for (int player : {0, 1}) stats.kill(player, 1 - player, true, true, true);
  stats.produce(0, true);
  BattleEnd &screen = *show(stats);
  draw(screen);
  EXPECT_TRUE(highlighted(180, 300));
  EXPECT_TRUE(highlighted(280, 300));
  EXPECT_TRUE(highlighted(180, 220));
  EXPECT_FALSE(highlighted(280, 220));
  EXPECT_TRUE(highlighted(180, 260)) << "the fewest deaths are the best";

  // The same screen is drawn again, so the setting has to take effect on a screen that is already
  // open.
  KorvaneTest::overrideGameSettings({{"DisableBattleEndColorCoding", "true"}});
  draw(screen);
  for (int x : {180, 280}) {
    ASSERT_EQ(at(x, 300).size(), 1u);
    EXPECT_EQ(at(x, 300).front()->color, Shared::Graphics::Vec4f(1, 1, 1, 1));
  }
}

TEST_F(BattleEndTest, NamesAndControlsOfPlayersWhoLeftOrHaveNoName) {
  // Three kinds of cell are checked: a human who left early, a network player who stayed, and a
  // computer player without a name.
  Stats stats;
  stats.init(3, 0, "trio", "tideforge");
  stats.setControl(0, ctHuman);
  stats.setPlayerName(0, "Ana");
  stats.setPlayerLeftBeforeEnd(0, true);
  stats.setTimePlayerLeft(0, 4920);
  stats.setControl(1, ctNetwork);
  stats.setPlayerName(1, "Bo");
  stats.setTeam(1, 1);
  stats.setControl(2, ctCpuEasy);
  stats.setResourceMultiplier(2, 1.5f);
  stats.setTeam(2, 2);
  BattleEnd &screen = *show(stats);
  draw(screen);
  EXPECT_EQ(textAt(180, 500), "Ana\n(00:02:03)");
  // For a human who left, the cell goes on with the computer level and multiplier under "Human",
  // as for a player the computer plays on for.
  EXPECT_EQ(textAt(180, 420), text("Human") + "\n" + text("CpuUltra") + "\nx 1.0");
  EXPECT_EQ(textAt(280, 420), text("Network"));
  // A player without a name is called by index plus one, so index 2 becomes 3.
  EXPECT_EQ(textAt(380, 500), text("Player") + " 3");
  EXPECT_EQ(textAt(380, 420), text("CpuEasy") + "\nx 1.5");
}

// Leaving a match that nobody has won yet beats nobody: the one who left is shown as gone, the
// others as not decided; once a side has won, the others lost as before.
TEST_F(BattleEndTest, LeavingAnUndecidedMatchMarksTheLeaverAndDefeatsNobody) {
  Stats stats = twoPlayers();
  stats.setPlayerLeftBeforeEnd(0, true);
  // 1800 frames at 40 to the second are 45 seconds.
  stats.setTimePlayerLeft(0, 1800);
  draw(*show(stats));
  EXPECT_EQ(textAt(180, 500), "Ana\n(00:00:45)");
  EXPECT_EQ(textAt(180, 460), text("ResultLeft"));
  EXPECT_EQ(textAt(280, 460), text("ResultUndecided"));
  // The headline follows the local player, who is the one who left, and so does not read as a
  // defeat.
  EXPECT_THAT(textAt(270, 650), testing::EndsWith(" - " + text("ResultLeft")));

  // With a winner set, the mark for leaving gives way to the usual result, even for the player who
  // left.
  stats.setVictorious(1);
  draw(*show(stats));
  EXPECT_EQ(textAt(180, 460), text("Defeat"));
  EXPECT_EQ(textAt(280, 460), text("Victory"));
}

TEST_F(BattleEndTest, DurationTextsAreTwoDigitPartsOfHoursMinutesAndSeconds) {
  // Parts of a second are cut off and not rounded: 39 frames are 0.975 seconds and still give
  // zero. 40 * 3600 + 40 * 61 frames are 3661 seconds, one hour, one minute and one second.
  const struct {
    int frames;
    const char *text;
  } cases[] = {{0, "00:00:00"},
               {4920, "00:02:03"},
               {39, "00:00:00"},
               {40 * 3600 + 40 * 61, "01:01:01"},
               {40 * 3600 * 12, "12:00:00"}};
  for (const auto &c : cases) EXPECT_EQ(getTimeDurationString(c.frames, 40), c.text) << c.frames;
}

TEST_F(BattleEndTest, TheTableIsLiveFor300FramesThenCapturedOnceThenShownAsAPicture) {
  BattleEnd &screen = *show(twoPlayers());
  for (int frame = 1; frame <= 300; ++frame) {
    draw(screen);
    // An assertion is used so that the loop stops at the first frame without the table and names
    // it.
    ASSERT_EQ(textAt(180, 500), "Ana") << frame;
  }
  EXPECT_EQ(renderer.captures, 0);
  draw(screen);  // frame 301
  EXPECT_EQ(renderer.captures, 1);
  EXPECT_EQ(renderer.captureEnds, 1);
  // On the frame of the capture the table is drawn once more, this time into the picture, so its
  // texts are still recorded.
  EXPECT_EQ(textAt(180, 500), "Ana");
  EXPECT_TRUE(screen.hasCapturedTable());
  draw(screen);  // frame 302
  EXPECT_TRUE(at(180, 500).empty()) << "the picture stands in for the table";
  EXPECT_EQ(renderer.captures, 1);
}

TEST_F(BattleEndTest, WithoutFrameBuffersTheTableStaysLive) {
  renderer.canCapture = false;
  BattleEnd &screen = *show(twoPlayers());
  // The loop runs ten frames past the point where a capture would be made.
  for (int frame = 1; frame <= 310; ++frame) draw(screen);
  EXPECT_EQ(textAt(180, 500), "Ana");
  // The counter stops at the limit and does not run on while no picture can be had.
  EXPECT_EQ(screen.getRenderToTextureCount(), BattleEnd::liveFramesBeforeCapture);
}

SDL_KeyboardEvent keyOf(SDLKey sym) {
  SDL_KeyboardEvent key{};
  key.type = SDL_KEYDOWN;
  key.keysym.sym = sym;
  // For Return and Escape the SDL key symbols equal the ASCII codes 13 and 27, so the symbol can
  // also serve as the character.
  key.keysym.unicode = static_cast<Uint16>(sym);
  return key;
}

// The keys work in two steps: Escape opens the question and closes it again, and Return counts
// only while the question is open. The exit button leaves without asking.
TEST_F(BattleEndTest, EscapeAsksReturnConfirmsAndExitLeavesForTheMainMenu) {
  // Leaving the screen builds a real MainMenu, so its menu file has to be in place beforehand.
  MenuTest::useMenuFile("EscapeAsksReturnConfirmsAndExitLeavesForTheMainMenu");
  BattleEnd *screen = show(twoPlayers());
  screen->keyDown(keyOf(SDLK_RETURN));
  EXPECT_EQ(program->getState(), screen) << "Return alone asks nothing";
  screen->keyDown(keyOf(SDLK_ESCAPE));
  EXPECT_TRUE(screen->getMessageBox().getEnabled());
  EXPECT_EQ(screen->getMessageBox().getText(), text("ExitGame?"));
  screen->keyDown(keyOf(SDLK_ESCAPE));
  EXPECT_FALSE(screen->getMessageBox().getEnabled());
  screen->keyDown(keyOf(SDLK_ESCAPE));
  screen->keyDown(keyOf(SDLK_RETURN));
  EXPECT_NE(dynamic_cast<MainMenu *>(program->getState()), nullptr);

  // The first screen was replaced when the menu took over, so the pointer is set to a new one
  // before it is used again.
  screen = show(twoPlayers());
  const GraphicButton &exit = screen->getExitButton();
  // The place is given on the virtual screen, which is 1000 wide: 500 - 62 = 438. The window's own
  // 2000 pixels do not enter into it.
  EXPECT_EQ(exit.getX(), 1000 / 2 - 62);
  EXPECT_EQ(exit.getY(), 80);
  screen->mouseDownLeft(exit.getX() + 5, exit.getY() + 5);
  EXPECT_NE(dynamic_cast<MainMenu *>(program->getState()), nullptr);
  KorvaneTest::setPathCache("data", "");
}

// A state that tells when it is deleted, standing for the ended match.
struct EndedMatch : ProgramState {
  // The flag belongs to the caller and is held by reference, so it has to outlive this state.
  EndedMatch(Program *program, bool &deleted) : ProgramState(program), deleted(deleted) {}
  ~EndedMatch() override { deleted = true; }
  bool &deleted;
};

TEST_F(BattleEndTest, TheEndedMatchIsDeletedWithTheScreen) {
  bool deleted = false;
  // The screen is not given to the program, so the test deletes it itself. The match then has to
  // go with it, since nobody else holds a pointer to it.
  auto *screen = new BattleEnd(program.get(), nullptr, new EndedMatch(program.get(), deleted));
  EXPECT_FALSE(deleted);
  delete screen;
  EXPECT_TRUE(deleted);
}

// A local player index outside the records, as a saved game or a peer's launch may carry, is
// never read: the screen takes it for a player who lost.
TEST_F(BattleEndTest, ALocalIndexOutsideTheRecordsReadsAsAPlayerWhoLost) {
  Stats stats;
  // The index -1 points to no record, and both real records are computer players, so neither can
  // be taken for the local one.
  stats.init(2, -1, "split_estuary", "tideforge");
  for (int i : {0, 1}) {
    stats.setControl(i, ctCpu);
    stats.setTeam(i, i);
  }
  BattleEnd &screen = *show(stats);
  draw(screen);
  EXPECT_EQ(textAt(270, 650), "split_estuary - " + text("Defeat"));
}

// The match's settings refuse such an index, and the screen fails to come up: the match the
// program still holds as its state stays alive.
TEST_F(BattleEndTest, AScreenThatFailsToComeUpLeavesTheMatchToTheProgram) {
  Stats stats;
  stats.init(2, -1, "split_estuary", "tideforge");
  GameSettings settings;
  settings.setTech("tideforge");
  // The match is made with plain new and stays with the test, in the place of a program that still
  // holds it as its state.
  auto *game = new Vrell::Game::Game(program.get(), settings);
  try {
    // Unlike in the test before, a match is passed along, and its settings throw on the index.
    // When a constructor throws, C++ does not run that class's own destructor, so the match must
    // not have passed to a part of the screen that deletes it on the way out.
    BattleEnd failed(program.get(), &stats, game);
    ADD_FAILURE() << "the settings accepted the local index -1";
  } catch (const std::exception &e) {
    EXPECT_NE(std::string(e.what()).find("Invalid factionIndex = -1"), std::string::npos)
        << e.what();
  }
  delete game;  // a screen that deleted it too shows under the address sanitizer
}

TEST_F(BattleEndTest, OnAHeadlessHostNothingIsDrawnAndTheScreenEndsOrReopensTheLobby) {
  Stats stats = twoPlayers();
  // The flag comes from the match's statistics. The process-wide headless flag is still false
  // here, so the statistics alone have to stop the drawing.
  stats.setIsMasterserverMode(true);
  BattleEnd *screen = show(stats);
  draw(*screen);
  EXPECT_TRUE(rec().texts.empty());
  EXPECT_TRUE(rec().primitives.empty());
  // Even the exchange of the screen buffers is left out, not just the texts and shapes.
  EXPECT_EQ(renderer.swaps, 0);

  Shared::Platform::RuntimeFlags::quitAfterGame = true;
  screen->update();
  EXPECT_TRUE(program->isQuitRequested());
  // Quitting is only requested; the screen remains the program's state and no menu is opened.
  EXPECT_EQ(program->getState(), screen);
}

TEST_F(BattleEndTest, UnderTheAutomaticTestTheScreenLeavesAtOnce) {
  MenuTest::useMenuFile("UnderTheAutomaticTestTheScreenLeavesAtOnce");
  // The setting alone is enough: no key is pressed and a single update leads to the menu.
  KorvaneTest::overrideGameSettings({{"AutoTest", "true"}});
  BattleEnd *screen = show(twoPlayers());
  screen->update();
  EXPECT_NE(dynamic_cast<MainMenu *>(program->getState()), nullptr);
  KorvaneTest::setPathCache("data", "");
}

TEST_F(BattleEndTest, TheVideoAndMusicComeFromTheFactionThenItsFolderThenTheCoreData) {
  const std::string root = KorvaneTest::scratchDir() + "battle-end-files/";
  const std::string folder = root + "techs/tideforge/factions/brinefolk/";
  // The definition names "won.ogv", which is never written. The search therefore has to return
  // that path together with the file that does exist in the folder.
  KorvaneTest::writeFile(folder + "brinefolk.xml",
                         "<faction><battle-end-win-video value=\"won.ogv\"/></faction>");
  // An empty file is enough, since the search goes by names only.
  KorvaneTest::writeFile(folder + "battle_end_win_video.ogv", "");
  KorvaneTest::writeFile(folder + "battle_end_lose_music.ogg", "");
  // The data path is pointed at the scratch folder, so the faction's files are looked for under
  // the tree written above.
  KorvaneTest::setPathCache("data", root);
  GameSettings settings;
  settings.setTech("tideforge");
  settings.setFactionTypeName(0, "brinefolk");
  // The screen gets this match as its origin state and deletes it, so the test must not.
  auto *game = new Vrell::Game::Game(program.get(), settings);
  // The lost side's music is no Ogg file: the screen comes up silent.
  std::unique_ptr<BattleEnd> shown;
  const std::string logged = KorvaneTest::errorLogWhile(
      [&] { shown = std::make_unique<BattleEnd>(program.get(), nullptr, game); });
  // A music file that cannot be played is logged by name and must not keep the screen from being
  // built.
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(logged.find("battle_end_lose_music.ogg"), std::string::npos) << logged;
  BattleEnd &screen = *shown;

  // Named by the definition and not found as given: taken inside the faction's folder.
  EXPECT_EQ(screen.getBattleEndVideo(true),
            std::make_pair(folder + "won.ogv", folder + "battle_end_win_video.ogv"));
  // Not named: the folder's file alone.
  EXPECT_EQ(screen.getBattleEndMusic(false), folder + "battle_end_lose_music.ogg");
  // No losing video is named and none lies in the folder, so both the path and its fallback come
  // back empty.
  EXPECT_EQ(screen.getBattleEndVideo(false), std::make_pair(std::string(), std::string()));
  // Neither: the core data's.
  EXPECT_EQ(screen.getBattleEndMusic(true), "");

  // Without the match's settings no faction is asked.
  BattleEnd withoutMatch(program.get(), nullptr, nullptr);
  // With no match there is no faction to look up, and both paths come straight from the core data.
  EXPECT_EQ(withoutMatch.getBattleEndVideo(true),
            std::make_pair(coreData.getBattleEndWinVideoFilename(),
                           coreData.getBattleEndWinVideoFilenameFallback()));
  EXPECT_EQ(withoutMatch.getBattleEndMusic(false), coreData.getBattleEndLoseMusicFilename());
  KorvaneTest::setPathCache("data", "");
}

}  // namespace
