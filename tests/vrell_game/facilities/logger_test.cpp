// The loading log's file: its default place, its heading and the lines appended to it; the
// loading screen's layout, its hint and its Cancel button.
#include "facilities/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "global/lang.h"
#include "graphics/gl/texture_gl.h"
#include "platform/common/path_util.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/graphics/flat_recorder.h"
#include "vrell_game/main/child_run.h"

using FlatTest::DrawnText;
using Shared::Graphics::Vec4f;
using Vrell::Game::Logger;

namespace {

TEST(Logger, StartsInTheUserDataFolderClearsToItsHeadingAndAppendsLines) {
  Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
  std::string userData = config.getString("UserData_Root");
  // The setting may lack the closing slash, while the logger's path has one before the file name.
  Shared::PlatformCommon::ensureTrailingSlash(userData);
  Logger &logger = Logger::getInstance();
  // This has to come before setFile: the logger is one object for the whole process and keeps the
  // last file it was given.
  EXPECT_EQ(logger.getFile(), userData + "log.txt")
      << "without a logs folder the user-data folder holds it";

  const std::string file = KorvaneTest::scratchDir() + "logger/vrell.log";
  // The old line proves that clear truncates the file; add, in contrast, appends to what is there.
  KorvaneTest::writeFile(file, "an older run\n");
  logger.setFile(file);
  logger.clear();
  EXPECT_EQ(KorvaneTest::readFile(file), "Log file\n\n");
  logger.add("Loading core data");
  // The third argument is the status text. It is kept for the loading screen and does not reach
  // the file, as the next check shows.
  logger.add("Loading map", false, "twin fords");
  EXPECT_EQ(KorvaneTest::readFile(file), "Log file\n\nLoading core data\nLoading map\n");
  EXPECT_EQ(logger.getCurrent(), "Loading map");
  EXPECT_EQ(logger.getStatusText(), "twin fords");
}

TEST(Logger, AFileThatCannotBeWrittenFailsTheClearButNeverALoad) {
  KorvaneTest::registeredGameSettings();
  Logger &logger = Logger::getInstance();
  const std::string file = KorvaneTest::scratchDir() + "no such folder/vrell.log";
  logger.setFile(file);
  // rfind with position 0 yields 0 just when the message starts with this text, so whatever
  // follows the path does not matter.
  EXPECT_EQ(KorvaneTest::errorOf([&] { logger.clear(); }).rfind("Error opening log file" + file, 0),
            0u);
  // The same unwritable file is still set. add must swallow that failure, since progress reports
  // run in the middle of a load, and still update the current line.
  logger.add("still loading");
  EXPECT_EQ(logger.getCurrent(), "still loading");
}

// A match deleted after the process-wide objects ended (the display went away under it) still
// reports its unloading: the report is refused, and no file of any name is written.
std::string lateLogFolder() {
  // Both processes build the path here: the child writes into the folder and the parent reads it
  // afterwards.
  return KorvaneTest::scratchDir() + "logger-late/";
}

TEST(Logger, AReportAfterTheProcessWideObjectsEndedWritesNothing) {
  // The case needs a process that really ends, so it runs in a child and the test program survives
  // to inspect the result.
  const KorvaneTest::ChildResult child = KorvaneTest::runInChild([] {
    // Registered before the logger exists, so it runs after the logger ended.
    std::atexit([] { Logger::getInstance().add("Unloading the match", true); });
    KorvaneTest::registeredGameSettings();
    std::filesystem::create_directories(lateLogFolder());
    Logger &logger = Logger::getInstance();
    logger.setFile(lateLogFolder() + "vrell.log");
    logger.add("Loading the match");
    // std::exit runs the registered handlers and the destructors of static objects in reverse
    // order of their registration, which brings about the late report. Status 0 tells the parent
    // that the child did not crash on the way.
    std::exit(0);
  });
  EXPECT_EQ(child.status, 0) << child.err;
  // There is no heading because clear was not called, and the line "Unloading the match" must be
  // missing.
  EXPECT_EQ(KorvaneTest::readFile(lateLogFolder() + "vrell.log"), "Loading the match\n");
  int files = 0;
  // Counting the folder's entries also catches a late report that went to a file of another name,
  // which reading vrell.log alone would miss.
  for (const auto &entry : std::filesystem::directory_iterator(lateLogFolder())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "vrell.log");
  }
  EXPECT_EQ(files, 1);
}

TEST(Logger, TheDefaultFileLiesInTheLogsFolderElseUnderTheUserDataFolder) {
  Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
  const std::string userData = config.getString("UserData_Root");
  struct Case {
    const char *logs;
    const char *userData;
    // In the first case both folders are set, which shows that the logs folder wins. The second
    // has no slash after "/u/data", so the separator must be added.
    const char *file;
  } cases[] = {{"/tmp/korvane-logs", "/u/data/", "/tmp/korvane-logs/log.txt"},
               {"", "/u/data", "/u/data/log.txt"}};
  for (const Case &c : cases) {
    KorvaneTest::setPathCache("logs", c.logs);
    KorvaneTest::overrideGameSettings({{"UserData_Root", c.userData}});
    EXPECT_EQ(Logger::defaultFileName(), c.file) << c.logs << " " << c.userData;
  }
  KorvaneTest::setPathCache("logs", "");
  // The configuration is shared by the whole process, so the folder saved at the start is put back
  // for later tests.
  config.setString("UserData_Root", userData, true);
}

class LoadingScreen : public FlatTest::FlatFixture {
 protected:
  void SetUp() override {
    FlatFixture::SetUp();
    // A static switch that one test below turns on, so it is set anew before each test to get flat
    // text.
    Vrell::Game::Renderer::renderText3DEnabled = false;
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    KorvaneTest::registeredKeyBindings();
    logger.setFile(KorvaneTest::scratchDir() + "loading-screen.log");
    // The logger outlives each test. Hints, progress bar, button and cancel flag are reset here,
    // or what an earlier test left behind would add texts to the next frame.
    logger.clearHints();
    logger.hideProgress();
    logger.showCancelButton(false);
    logger.setCancelLoading(false);
  }
  void TearDown() override {
    KorvaneTest::setPathCache("data", "");
    logger.clearHints();
    FlatFixture::TearDown();
  }
  // The texts drawn in the colour of the screen (their black shadows left out).
  std::vector<DrawnText> coloured() const {
    std::vector<DrawnText> out;
    for (const DrawnText &t : renderer.recorder.texts) {
      // A shadow is recognised by its opaque black alone. The others keep the order in which they
      // were drawn, and the tests index them by it.
      if (t.color != Vec4f(0, 0, 0, 1)) out.push_back(t);
    }
    return out;
  }

  Logger &logger = Logger::getInstance();
  FlatTest::FlatCoreData coreData;
};

TEST_F(LoadingScreen, TheTextsStandAtAQuarterOfTheWidthWithTheBarBetweenThem) {
  logger.setState("Loading the match");
  logger.showProgress();
  logger.setProgress(40);
  // The second argument asks for a frame at once, so this single call draws all that was set
  // before it.
  logger.add("Loading map", true, "twin fords");

  const std::vector<DrawnText> texts = coloured();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "40%") << "the bar's label, centred on its 350 units";
  // The bar starts at 250 and is 350 wide, so its label is centred at 250 + 175 = 425.
  EXPECT_EQ(std::make_pair(texts[0].x, texts[0].y), std::make_pair(425.0f, 442.0f));
  const struct {
    const char *text;
    // y grows upwards: the state stands highest, then the log line, then the bar's label at 442,
    // and the status text lowest at 420.
    float y;
    const Shared::Graphics::Font *font;
  } lines[] = {{"Loading the match", 487, &coreData.menuBig},
               {"Loading map", 465, &coreData.menuFont},
               {"twin fords", 420, &coreData.menuFont}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i + 1].text, lines[i].text);
    EXPECT_EQ(std::make_pair(texts[i + 1].x, texts[i + 1].y), std::make_pair(250.0f, lines[i].y));
    EXPECT_EQ(texts[i + 1].font, lines[i].font) << lines[i].text;
  }
  // Seven is the four coloured texts plus three black shadows.
  EXPECT_EQ(rec().texts.size(), 7u) << "the screen's colour has 0.1 as fourth component: shadowed";

  const FlatTest::Primitive &background = rec().primitives.at(0);
  EXPECT_EQ(background.texture, &coreData.background) << "the menu background without a picture";
  // Vertices 0 and 2 are opposite corners, so one x and one y are enough to show that the picture
  // reaches the full 1000 and 750.
  EXPECT_EQ(background.vertices.at(2).x, 1000.0f);
  EXPECT_EQ(background.vertices.at(0).y, 750.0f);
  const FlatTest::Primitive &filled = rec().primitives.at(1);
  EXPECT_EQ(filled.vertices.at(0).x, 250.0f);
  // The filled part ends at 250 + 350 * 40 / 100 = 390.
  EXPECT_EQ(filled.vertices.at(2).x, 390.0f) << "40 % of 350";

  // The recorder gathers across frames, so it is emptied to show whether the next calls draw at
  // all.
  rec().clear();
  logger.add("Loading tileset");
  EXPECT_TRUE(rec().texts.empty()) << "without renderScreen nothing is drawn";
  // A headless process must not draw even when the caller asks for a frame.
  Shared::Platform::RuntimeFlags::headless = true;
  logger.add("Loading tileset", true);
  EXPECT_TRUE(rec().texts.empty());
  EXPECT_TRUE(rec().primitives.empty());
}

TEST_F(LoadingScreen, WhatIsStartedStandsAboveTheState) {
  logger.setState("Loading");
  logger.setSubtitle("Hold The Ford");
  logger.add("Loading map", true);
  // SetUp does not reset the subtitle, so it is cleared here; otherwise the logger would carry it
  // into the next test's frame.
  logger.setSubtitle("");

  const std::vector<DrawnText> texts = coloured();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "Hold The Ford");
  EXPECT_EQ(std::make_pair(texts[0].x, texts[0].y), std::make_pair(250.0f, 517.0f));
  EXPECT_EQ(texts[0].font, &coreData.menuFont);
  EXPECT_EQ(texts[1].text, "Loading");
}

TEST_F(LoadingScreen, TheHintNamesTheBoundKeysFallsBackToEnglishAndIsCentredNearTheTop) {
  const std::string folder = KorvaneTest::scratchDir() + "hints/";
  // The doubled backslash puts the two characters "\n" into the file, which the loader turns into
  // a line break, while #Key# gives way to the key bound to "pause". The percent signs are there
  // to show that a hint is not read as a format string.
  const std::string english = KorvaneTest::writeFile(
      folder + "hint_english.lng", "pause=Press #Key# to pause,\\nthen 50%s %n more\n");
  // This translation holds a different key, so looking up "pause" in it fails and the English text
  // has to step in.
  const std::string translated = KorvaneTest::writeFile(folder + "hint_deutsch.lng", "other=x\n");
  // The capture keeps the trace off the test's output. Its text is dropped below, because the
  // check uses what errorLogWhile returns.
  testing::internal::CaptureStderr();
  const std::string logged =
      KorvaneTest::errorLogWhile([&] { logger.loadGameHints(english, translated, true); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(logger.getGameHintToShow(), "Press a to pause,\nthen 50%s %n more");
  // A pattern is used because the source path and line number in the trace change whenever the
  // logger's code moves.
  EXPECT_THAT(logged, testing::ContainsRegex(
                          "In \\[.*Line: [0-9]+\\] key \\[pause\\] not found for \\[english\\] "
                          "hint translation\n"))
      << "the English fallback is traced";
  // The translation's one "%s" takes the hint as text: no other percent sign is read.
  EXPECT_EQ(logger.hintText(), "Hint:\nPress a to pause,\nthen 50%s %n more");

  logger.add("Loading map", true);
  const std::vector<DrawnText> texts = coloured();
  ASSERT_EQ(texts.size(), 3u);
  const DrawnText &hint = texts[2];
  EXPECT_EQ(hint.text, logger.hintText());
  const float width = coreData.menuBig.getMetrics()->getTextWidth(logger.hintText());
  // The position is cut to a whole number before it becomes a float again: a width of 301 would
  // give 349.5 and so 349.
  EXPECT_EQ(hint.x, static_cast<float>(static_cast<int>(500 - width / 2)));
  EXPECT_EQ(hint.y, 675.0f);

  // Here the key exists but has no text, and the translation lacks it too, so a message naming the
  // key takes the hint's place.
  const std::string missing = KorvaneTest::writeFile(folder + "hint_empty.lng", "pause=\n");
  logger.loadGameHints(missing, translated, true);
  EXPECT_EQ(logger.getGameHintToShow(), "Problems to resolve hint key 'pause'");
  const std::string none = KorvaneTest::writeFile(folder + "hint_none.lng", "; no hints\n");
  logger.loadGameHints(none, translated, true);
  EXPECT_EQ(logger.getGameHintToShow(), "") << "a file without hints shows none";
  logger.loadGameHints("", translated, true);
  EXPECT_EQ(logger.getGameHintToShow(), "") << "an empty path changes nothing";
  // A path that is given but leads to no file raises an error, unlike a file without entries.
  EXPECT_THAT(
      KorvaneTest::errorOf([&] { logger.loadGameHints(folder + "absent.lng", none, true); }),
      testing::HasSubstr("File NOT FOUND"));
}

TEST_F(LoadingScreen, FontsNotYetLoadedLeaveTheirTextsOutAndNeverStopTheLoad) {
  coreData.dropMenuFonts();
  logger.setState("Loading the match");
  logger.showProgress();
  EXPECT_NO_THROW(logger.add("Loading map", true, "twin fords"));
  // The log line and the status text use the dropped menu font and are left out, while the rest of
  // the frame is drawn and swapped.
  ASSERT_EQ(coloured().size(), 2u) << "the bar's label and the headline in the big font";
  EXPECT_EQ(coloured()[1].text, "Loading the match");
  EXPECT_EQ(renderer.swaps, 1);

  // The 3D bar raises its font error: the frame ends there, the load goes on.
  coreData.dropSmallDisplayFont3D();
  Vrell::Game::Renderer::renderText3DEnabled = true;
  EXPECT_NO_THROW(logger.add("Loading tileset", true));
  EXPECT_EQ(logger.getCurrent(), "Loading tileset");
  // Still one swap: the error ended the second frame before its buffer was shown, but the log line
  // had already been taken over.
  EXPECT_EQ(renderer.swaps, 1);
}

TEST_F(LoadingScreen, TheCancelButtonTakesClicksOnlyWhileShown) {
  logger.showCancelButton(true);
  const Vrell::Game::GraphicButton &button = logger.getCancelButton();
  // Centred by taking half the width from the middle: 500 - 125 / 2 = 500 - 62 = 438. Its y is
  // half the height, 750 / 2 = 375.
  EXPECT_EQ(std::vector<int>({button.getX(), button.getY(), button.getW(), button.getH()}),
            std::vector<int>({438, 375, 125, 22}));
  EXPECT_EQ(button.getText(), "Cancel");
  logger.add("Loading map", true);
  ASSERT_FALSE(coloured().empty());
  EXPECT_EQ(coloured().back().text, "Cancel") << "the enabled button is drawn last";

  // One unit left of the button's edge at 438, at a height inside its 375 to 397, so x alone
  // decides.
  logger.handleMouseClick(437, 380);
  EXPECT_FALSE(logger.getCancelLoading()) << "left of the button";
  logger.handleMouseClick(500, 380);
  EXPECT_TRUE(logger.getCancelLoading());

  // The cancel flag stays set until it is reset, so without this line the last click could not be
  // seen to have no effect.
  logger.setCancelLoading(false);
  logger.showCancelButton(false);
  logger.handleMouseClick(500, 380);
  EXPECT_FALSE(logger.getCancelLoading());
  // Without emptying the recorder, texts of the earlier frame with the button would remain in the
  // list.
  rec().clear();
  logger.add("Loading map", true);
  EXPECT_NE(coloured().back().text, "Cancel");
}

}  // namespace
