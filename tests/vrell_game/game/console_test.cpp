// The console's visible lines and history with their limits, the names and translations its lines
// carry, its clock and the settings it cannot start without.
#include "game/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/network_with_settings.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "util/properties.h"

using KorvaneTest::NetworkWithSettings;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using testing::HasSubstr;
using testing::MatchesRegex;
using Vrell::Game::Console;
using Vrell::Game::ConsoleLine;
using Vrell::Game::GameConstants;

namespace {

const Vec3f white(1.0f, 1.0f, 1.0f);

// Index 0 is the newest line, so the expected lists in these tests run backwards from the order in
// which lines were added. With stored set the history is read, otherwise the visible lines.
std::vector<std::string> texts(const Console &console, bool stored) {
  std::vector<std::string> out;
  const int count = stored ? console.getStoredLineCount() : console.getLineCount();
  for (int i = 0; i < count; ++i) {
    out.push_back(stored ? console.getStoredLine(i).text : console.getLine(i).text);
  }
  return out;
}

// The settings, the data path and updateFps outlive a test, so whatever a test or SetUp changes in
// them is written again in TearDown.
class ConsoleTest : public testing::Test {
 protected:
  // Status keys in the tests resolve through the English strings loaded here: the key "Ok" gives
  // the line "OK".
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    // Player 1 sits in slot 3: names go by start location, not by slot.
    network.settings.setStartLocationIndex(3, 1);
    // The two slots hold each other's number, so a lookup by slot would give player 3 the name Ada
    // and player 1 none, the reverse of what the tests expect.
    network.settings.setStartLocationIndex(1, 3);
    network.settings.setNetworkPlayerName(3, "Ada");
  }
  void TearDown() override {
    // These are the three keys makeConsole writes; a further key set there has to be listed here
    // too, or its value leaks into later tests.
    for (const char *key : {"ConsoleMaxLines", "ConsoleMaxLinesStored", "ConsoleTimeout"}) {
      KorvaneTest::registeredGameSettings().setString(key, "", true);
    }
    GameConstants::updateFps = savedUpdateFps;
    KorvaneTest::setPathCache("data", "");
  }
  // A console with these limits, read from the settings as every console's are.
  static std::unique_ptr<Console> makeConsole(int maxLines, int maxStored, int timeout = 20) {
    // A console takes its limits while it is constructed, so the settings have to be written
    // before make_unique runs. The default time-out of 20 is far longer than the clock runs in the
    // tests that leave it out.
    Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
    config.setInt("ConsoleMaxLines", maxLines, true);
    config.setInt("ConsoleMaxLinesStored", maxStored, true);
    config.setInt("ConsoleTimeout", timeout, true);
    return std::make_unique<Console>();
  }

  // A line with a player's index finds its name through these settings. Setting withSettings to
  // false takes the interface away, as one test does to make addLine fail.
  NetworkWithSettings network;
  // Initialised when the fixture is constructed, before SetUp and the test body, so it holds the
  // rate from before a test assigns its own.
  const int savedUpdateFps = GameConstants::updateFps;
};

TEST_F(ConsoleTest, EachListKeepsItsNewestLinesWithinItsLimitAndTheHistoryOnlyWhatItShould) {
  // The helpers below return steps that run later, on a console that does not exist yet, so they
  // capture by value. The captured pointers are to string literals, which outlive the steps. The
  // false here keeps the earlier lines; true would clear them first.
  const auto status = [](const char *key) {
    return [key](Console &c) { c.addStdMessage(key, false); };
  };
  const auto player = [](const char *text, int index) {
    return [text, index](Console &c) { c.addLine(text, false, index, white, false, false); };
  };
  // This overload takes the name itself in place of an index. Its line counts as a player's line
  // and so reaches the history by default.
  const auto named = [](const char *text, const char *name) {
    return [text, name](Console &c) { c.addLine(text, false, name, white, false); };
  };
  // A new console stores player lines only, so this step has to come before the lines it should
  // affect.
  const auto storeAll = [](Console &c) { c.setStoreOnlyPlayerLines(false); };
  using Step = std::function<void(Console &)>;
  // Steps run in order and both lists are given newest first. With room for two, adding a, b and c
  // drops a from the visible lines and leaves c, b, while a history of five still holds all three.
  // A visible limit of 0 shows nothing yet still stores. Replacing or clearing empties the history
  // as well, and the new line returns to it only when every line is stored.
  struct Case {
    const char *label;
    int maxLines;
    int maxStored;
    std::vector<Step> steps;
    std::vector<std::string> visible;
    std::vector<std::string> stored;
  } cases[] = {
      {"no visible lines", 0, 5, {player("hi", 1), status("Ok")}, {}, {"hi"}},
      {"three lines, room for two",
       2,
       5,
       {player("a", 1), player("b", 1), player("c", 1)},
       {"c", "b"},
       {"c", "b", "a"}},
      {"three lines, history of two",
       5,
       2,
       {player("a", 1), player("b", 1), player("c", 1)},
       {"c", "b", "a"},
       {"c", "b"}},
      {"a status line stays out of the history",
       5,
       5,
       {status("Ok"), player("chat", 1), named("named", "Bo"), status("Cancel")},
       {"Cancel", "named", "chat", "OK"},
       {"named", "chat"}},
      {"history of every line",
       5,
       5,
       {storeAll, status("Ok"), player("chat", 1)},
       {"chat", "OK"},
       {"chat", "OK"}},
      {"a negative limit never trims",
       -1,
       5,
       {player("a", 1), player("b", 1), player("c", 1)},
       {"c", "b", "a"},
       {"c", "b", "a"}},
      {"replaced lines, only player lines stored",
       5,
       5,
       {player("a", 1), status("Ok"), [](Console &c) { c.replaceLines("alone"); }},
       {"alone"},
       {}},
      {"replaced lines, every line stored",
       5,
       5,
       {storeAll, player("a", 1), [](Console &c) { c.replaceLines("alone"); }},
       {"alone"},
       {"alone"}},
      {"a status line that clears",
       5,
       5,
       {storeAll, player("a", 1), [](Console &c) { c.addStdMessage("Ok", true); }},
       {"OK"},
       {"OK"}},
      {"suffixes",
       5,
       5,
       {[](Console &c) { c.addStdMessage("Ok", " 3", false); },
        [](Console &c) { c.addStdMessage("Yes", " then"); },
        [](Console &c) { c.addStdMessage("NoSuchKey"); }},
       {"???NoSuchKey???", "Yes then", "OK 3"},
       {}},
  };
  for (const Case &c : cases) {
    // The cases share the two expectations below, so the label is what tells a failing case apart.
    SCOPED_TRACE(c.label);
    std::unique_ptr<Console> console = makeConsole(c.maxLines, c.maxStored);
    for (const Step &step : c.steps) step(*console);
    EXPECT_EQ(texts(*console, false), c.visible);
    EXPECT_EQ(texts(*console, true), c.stored);
  }
}

TEST_F(ConsoleTest, ALineCarriesItsTimeColourTeamAndTheNameOfItsPlayersSlot) {
  // At four updates a second one update moves the clock by 0.25, which a float holds exactly, so
  // the times can be compared with plain equality.
  GameConstants::updateFps = 4;
  std::unique_ptr<Console> console = makeConsole(10, 10);
  // Run before the lines are added, so that their time of 0.25 must come from the clock and cannot
  // be a mere zero default.
  console->update();
  console->addLine("ours", false, 1, Vec3f(0.1f, 0.2f, 0.3f), true, false);
  // This overload takes a colour with alpha. The alpha of 0 is dropped, and the line keeps just
  // the three colour parts.
  console->addLine("from a script", false, 3, Vec4f(0.4f, 0.5f, 0.6f, 0.0f), false, false);
  // A name given directly is kept as it is, and the line's player index stays -1.
  console->addLine("by name", false, "Cy", white, false);
  console->addLine("nobody", false, -1, white, false, false);
  // Listed newest first, the reverse of the addLine calls above, so that the index matches
  // getLine.
  struct Expected {
    const char *text;
    int playerIndex;
    const char *playerName;
    Vec3f color;
    bool teamOnly;
  } expected[] = {
      {"nobody", -1, "", white, false},
      {"by name", -1, "Cy", white, false},
      // Slot 1 has player 3's start location and no name.
      {"from a script", 3, "", Vec3f(0.4f, 0.5f, 0.6f), false},
      {"ours", 1, "Ada", Vec3f(0.1f, 0.2f, 0.3f), true},
  };
  // A shorter list has to stop the test here, because getLine throws for an index past the end.
  ASSERT_EQ(console->getLineCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const ConsoleLine line = console->getLine(i);
    SCOPED_TRACE(line.text);
    EXPECT_EQ(line.text, expected[i].text);
    EXPECT_EQ(line.time, 0.25f);
    EXPECT_EQ(line.playerIndex, expected[i].playerIndex);
    EXPECT_EQ(line.playerName, expected[i].playerName);
    EXPECT_EQ(line.color, expected[i].color);
    EXPECT_EQ(line.teamOnly, expected[i].teamOnly);
  }
}

TEST_F(ConsoleTest, APlayersLineWithoutANetworkInterfaceFailsLoggedAndAddsNothing) {
  std::unique_ptr<Console> console = makeConsole(10, 10);
  console->addLine("kept", false, -1, white, false, false);
  // From here on a line with a player's index cannot look up its name; the line already added
  // stays as it is.
  network.withSettings = false;
  std::string error;
  const std::string log = KorvaneTest::errorLogWhile([&] {
    // The message is caught inside the log capture, so a single failing call yields both the error
    // text and what was logged.
    error = KorvaneTest::errorMessageOf(
        [&] { console->addLine("lost", false, 0, white, false, true); });
  });
  // MatchesRegex has to match the whole message, hence the closing wildcard. The digits stand for
  // a line in console.cpp, so edits there do not break the test.
  EXPECT_THAT(error, MatchesRegex("In \\[console\\.cpp::Vrell::Game::Console::addLine [0-9]+\\] "
                                  "error \\[gameNetworkInterface==NULL.*"));
  EXPECT_THAT(log, HasSubstr("error [gameNetworkInterface==NULL"));
  // The lookup fails before the line is added, so the list is unchanged.
  EXPECT_EQ(texts(*console, false), std::vector<std::string>{"kept"});
  // A line without a player needs no interface.
  console->addLine("fine", false, -1, white, false, false);
  EXPECT_EQ(console->getLineCount(), 2);
}

TEST_F(ConsoleTest, AnIndexOutsideAListIsAnErrorNeverClamped) {
  std::unique_ptr<Console> console = makeConsole(10, 10);
  console->addLine("one", false, 1, white, false, false);
  // With one line stored, 1 is the first index past the end. An index of -1 gives the same
  // message, although the text speaks only of the upper bound.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { console->getLine(1); }), "i >= Lines.size()");
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { console->getLine(-1); }), "i >= Lines.size()");
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { console->getStoredLine(1); }),
            "i >= storedLines.size()");
  EXPECT_EQ(console->getStoredLine(0).text, "one");
}

TEST_F(ConsoleTest, ALineGoesOnTheFirstUpdateAfterItsTimeOutAndABurstFadesOnePerUpdate) {
  // A quarter second per update: the clock is exact and a line's age meets the time-out.
  GameConstants::updateFps = 4;
  // Both limits of 20 lie above the ten lines added, so that lines can leave by the time-out of 1
  // alone.
  std::unique_ptr<Console> console = makeConsole(20, 20, 1);
  for (int i = 0; i < 10; ++i) console->addLine(std::to_string(i), false, 1, white, false, false);
  // The lines were added at clock 0, so four quarter seconds bring their age to exactly 1. The
  // comparison is strict: they go when older than the time-out, not when they reach it.
  for (int i = 0; i < 4; ++i) console->update();
  EXPECT_EQ(console->getClock(), 1.0f);
  EXPECT_EQ(console->getLineCount(), 10) << "an age equal to the time-out stays";
  // From the fifth update on, all ten lines are overdue together, yet each update takes away one,
  // so clearing them needs ten updates.
  for (int gone = 1; gone <= 10; ++gone) {
    console->update();
    ASSERT_EQ(console->getLineCount(), 10 - gone);
    if (gone < 10) {
      // After the removals the last index holds the oldest line left. With 3 gone there are 7
      // lines, and index 6 holds "3". The check is skipped at 10, when no line remains.
      EXPECT_EQ(console->getLine(9 - gone).text, std::to_string(gone)) << "the oldest left";
    }
  }
  EXPECT_EQ(console->getStoredLineCount(), 10) << "the history does not fade";
}

TEST_F(ConsoleTest, TheClockSumsInDoublePrecisionAndKeepsAFloat) {
  GameConstants::updateFps = 40;
  std::unique_ptr<Console> console = makeConsole(10, 10, 1);
  console->addLine("start", false, -1, white, false, false);
  for (int i = 0; i < 40; ++i) console->update();
  // Forty fortieths fall just short of a second, so the line has not yet been shown for one.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console->getClock()), 0x3f7ffff9u);
  EXPECT_EQ(console->getLineCount(), 1);
  // The next update brings the age to about 1.025, past the time-out of 1, and the line goes.
  console->update();
  EXPECT_EQ(console->getLineCount(), 0);
}

TEST_F(ConsoleTest, AScenarioLineIsTheScenariosTranslation) {
  const std::string folder = KorvaneTest::scratchDir() + "console-scenarios/";
  // The scenario's name appears twice in the path, as the folder and as the start of the file
  // name, followed by the language loaded in SetUp.
  KorvaneTest::writeFile(folder + "harbour/harbour_english.lng", "Welcome=Welcome aboard\n");
  Vrell::Game::Lang &lang = Vrell::Game::Lang::getInstance();
  lang.loadScenarioStrings(folder, "harbour", false);
  std::unique_ptr<Console> console = makeConsole(10, 10);
  // Scenario lines carry no player, so without this the history checked below would stay empty.
  console->setStoreOnlyPlayerLines(false);
  console->addLine("old", false, -1, white, false, false);
  console->addStdScenarioMessage("Welcome", false);
  EXPECT_EQ(texts(*console, false), (std::vector<std::string>{"Welcome aboard", "old"}));
  // With true the earlier lines go from both lists, so the history holds this one line and not the
  // two added before it.
  console->addStdScenarioMessage("Welcome", true);
  EXPECT_EQ(texts(*console, true), std::vector<std::string>{"Welcome aboard"});
  // Lang is one shared instance, so the scenario chosen here is replaced before later tests use
  // it.
  lang.loadScenarioStrings(folder, "", false);
}

TEST_F(ConsoleTest, OnlyALineWithSoundPlaysTheClick) {
  KorvaneTest::RecordingSoundRenderer sound;
  std::unique_ptr<Console> console = makeConsole(10, 10);
  console->addLine("quiet", false, -1, white, false, false);
  EXPECT_TRUE(sound.played.empty());
  console->addLine("loud", true, 1, white, false, false);
  // Both overloads are tried with sound, by index and by name, which is why two clicks are
  // expected.
  console->addLine("named", true, "Bo", white, false);
  const Shared::Sound::StaticSound *click = Vrell::Game::CoreData::getInstance().getClickSoundA();
  EXPECT_EQ(sound.played, (std::vector<const Shared::Sound::StaticSound *>{click, click}));
}

// The game's settings replaced by a main file of the test's while it lives.
class MainSettingsFile {
 public:
  // Members are initialised in the order they are declared, so registered is bound before saved
  // copies the settings it refers to.
  MainSettingsFile()
      : registered(KorvaneTest::registeredGameSettings()),
        saved(registered),
        folder(KorvaneTest::scratchDir() + "console-settings/") {}
  // The object is local to the test body, so the settings are back before the fixture's TearDown
  // writes to them.
  ~MainSettingsFile() { registered = saved; }
  // A copy would restore the settings a second time when it dies, perhaps while the first is still
  // in use.
  MainSettingsFile(const MainSettingsFile &) = delete;
  MainSettingsFile &operator=(const MainSettingsFile &) = delete;

  // Both files are written before the Config that reads them is built. Each call replaces the
  // whole set, so keys from an earlier call do not linger. The returned path is what error
  // messages are expected to quote.
  std::string use(const std::string &lines) {
    const std::string path =
        KorvaneTest::writeFile(folder + "vrell.ini", "UserData_Root=" + folder + "user/\n" + lines);
    KorvaneTest::writeFile(folder + "user/vrelluser.ini", "");
    // The new settings are assigned into the registered object, so code that reaches it by
    // reference sees them at once.
    registered = Vrell::Game::Config({Vrell::Game::cfgMainGame, Vrell::Game::cfgUserGame},
                                     {path, "vrelluser.ini"}, {true, false});
    return path;
  }

 private:
  Vrell::Game::Config &registered;
  const Vrell::Game::Config saved;
  const std::string folder;
};

// The fallback text matches none of the expected messages, so a construction that wrongly succeeds
// shows up as a plain mismatch.
std::string constructionError() {
  try {
    Console console;
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(ConsoleTest, ItReadsItsLimitsAndLineHeightAndCannotStartWithoutThem) {
  MainSettingsFile settings;
  settings.use("ConsoleMaxLines=1\nConsoleMaxLinesStored=2\nConsoleTimeout=3\n");
  Console defaults;
  // The height is two more than the base size: 18 gives 20 here, and 12 gives 14 further down.
  EXPECT_EQ(defaults.getLineHeight(), 20) << "a base size of 18 without the setting";
  EXPECT_EQ(defaults.getXPos(), 20);
  EXPECT_EQ(defaults.getYPos(), 20);
  EXPECT_TRUE(defaults.getStoreOnlyPlayerLines());
  EXPECT_EQ(defaults.getHighlightText(), "");
  // Three lines against limits of 1 and 2 show that the two values are not mixed up.
  for (const char *text : {"a", "b", "c"}) defaults.addLine(text, false, 1, white, false, false);
  EXPECT_EQ(texts(defaults, false), std::vector<std::string>{"c"});
  EXPECT_EQ(texts(defaults, true), (std::vector<std::string>{"c", "b"}));

  settings.use(
      "ConsoleMaxLines=1\nConsoleMaxLinesStored=2\nConsoleTimeout=3\n"
      "FontConsoleBaseSize=12\n");
  EXPECT_EQ(Console().getLineHeight(), 14);

  const char *const keys[] = {"ConsoleMaxLines", "ConsoleMaxLinesStored", "ConsoleTimeout"};
  // Each key is left out in turn while the other two are set to 5. Copying into std::string makes
  // the comparison below one of text and not of pointers.
  for (const std::string missing : keys) {
    std::string lines;
    for (const std::string key : keys) {
      if (key != missing) lines += key + "=5\n";
    }
    const std::string path = settings.use(lines);
    EXPECT_EQ(constructionError(), "Error accessing value: " + missing + " in: " + path +
                                       "\n[Value not found in propertyMap: " + missing +
                                       ", loaded from: " + path + "]");
  }
}

// This reads the shipped file directly, without the fixture, because the console cannot be built
// when one of these keys is absent.
TEST(ConsoleSettings, TheShippedSettingsHoldTheConsolesLimits) {
  Shared::Util::Properties shipped;
  shipped.load(std::string(KORVANE_SOURCE_DIR) + "/vrell.ini", true);
  EXPECT_EQ(shipped.getInt("ConsoleMaxLines"), 10);
  EXPECT_EQ(shipped.getInt("ConsoleMaxLinesStored"), 200);
  EXPECT_EQ(shipped.getInt("ConsoleTimeout"), 20);
}

}  // namespace
