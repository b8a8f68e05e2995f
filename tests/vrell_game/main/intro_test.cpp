// The intro on a headless shell: its timings and items from the menu file and the language,
// the time it ends, the keys that leave it, and the places of its models and corner pictures.
#include "main/intro.h"

#include <gtest/gtest.h>

#include <string>

#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "menu/main_menu.h"
#include "support/test_support.h"
#include "vrell_game/main/shell_fakes.h"
#include "vrell_game/menu/menu_fixture.h"

using namespace KorvaneTest;
using Shared::Graphics::Vec2i;
using Vrell::Game::Intro;

namespace {

// The main menu that the intro leaves for reads its scene from the same file.
const std::string menuWithoutIntro = MenuTest::menuFileText();

// A data folder with a menu file and one language, "intro", made current.
class IntroTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Shared::Platform::RuntimeFlags::headless = true;
    // Each test gets a folder named after itself, so it cannot pick up the menu or language file
    // that another test wrote.
    root = scratchDir() + "intro/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
           "/";
    setPathCache("data", root);
  }
  // The language object and Intro::introTime are process-wide and would leak into later tests. An
  // empty english.lng under reset/ replaces the "intro" texts, and the data path must point there
  // before loadLanguage looks for the file.
  void TearDown() override {
    writeFile(root + "reset/data/lang/english.lng", "");
    setPathCache("data", root + "reset/");
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    setPathCache("data", "");
    Intro::introTime = Intro::defaultIntroTime;
    ShellTest::TearDown();
  }
  // Call this before show(), because the menu file is read while an Intro is constructed, and the
  // language has to be current by then.
  void content(const std::string &menu, const std::string &language) {
    writeFile(root + "data/core/menu/menu.xml", menu);
    writeFile(root + "data/lang/intro.lng", language);
    Vrell::Game::Lang::getInstance().loadLanguage("intro", false);
  }
  // The screen is handed to the program and the tests never delete it. Once the intro has left for
  // the menu, they call show() again instead of using the old pointer.
  Intro *show() {
    auto *intro = new Intro(program.get());
    program->setState(intro);
    return intro;
  }
  std::string root;
};

TEST_F(IntroTest, DefaultTimingsPlaceTheTextsAndTheModelsAndFadeEachText) {
  content(menuWithoutIntro, "IntroText1=One\nIntroText2=Two\nIntroText3=Three\n");
  Intro *intro = show();
  ASSERT_EQ(intro->getTexts().size(), 3u);
  EXPECT_EQ(intro->getTexts()[0]->getTime(), 500);
  EXPECT_EQ(intro->getTexts()[1]->getTime(), 2000);
  EXPECT_EQ(intro->getTexts()[2]->getTime(), 4000);
  EXPECT_EQ(intro->getTexts()[0]->getText(), "One");
  // With the default timings the models start together with the third text.
  EXPECT_EQ(intro->getModelShowTime(), 4000);
  EXPECT_EQ(intro->getModelCount(), 0) << "the menu file asks for no models";

  // Text 1 from its start at 500 ms: rising, fully shown from 1000 ms, gone at 2000 ms.
  const struct {
    int elapsed;
    float alpha;
  } fades[] = {{500, 0.0f}, {750, 0.5f}, {1000, 1.0f}, {1500, 1.0f}, {1750, 0.5f}, {2000, 0.0f}};
  // itemAlpha takes the time since the item's own start, hence the 500 taken off. At 750 ms the
  // text is 250 ms into a 500 ms rise, which gives 0.5; at 1750 ms it is halfway through an
  // equally long fade.
  for (const auto &f : fades)
    EXPECT_FLOAT_EQ(Intro::itemAlpha(f.elapsed - 500), f.alpha) << f.elapsed;
}

TEST_F(IntroTest, PositionsWithASignCountFromTheCentreAndStartKeysReplaceTheTimes) {
  content(menuWithoutIntro,
          "IntroText1=A\nIntroTextX1=+50\nIntroTextY1=-25\n"
          "IntroText2=B\nIntroTextX2=50\nIntroStartMilliseconds2=700\n"
          "IntroModelStartMilliseconds=1234\n");
  Intro *intro = show();
  ASSERT_EQ(intro->getTexts().size(), 2u);
  // The centre is (500, 375), so +50 and -25 give (550, 350).
  EXPECT_EQ(intro->getTexts()[0]->getPos(), Vec2i(550, 350));
  // Without a sign, 50 is the x itself. Text 2 has no y key, and its y stays -1.
  EXPECT_EQ(intro->getTexts()[1]->getPos(), Vec2i(50, -1));
  EXPECT_EQ(intro->getTexts()[1]->getTime(), 700);
  EXPECT_EQ(intro->getModelShowTime(), 1234);
}

TEST_F(IntroTest, APictureWithoutATextureIsCentredAt256By128) {
  // Number 2 has a texture width but neither a text nor a texture key, so it makes no item and
  // ends the list.
  content(menuWithoutIntro, "IntroTexture1=nowhere.png\nIntroTextureWidth2=10\n");
  Intro *intro = show();
  ASSERT_EQ(intro->getTexts().size(), 1u) << "the texts end at the first number with neither key";
  const Vrell::Game::IntroItem &picture = *intro->getTexts()[0];
  EXPECT_EQ(picture.getTexture(), nullptr);
  EXPECT_EQ(picture.getSize(), Vec2i(256, 128));
  // The position is the top left corner: the centre less half of the fallback size, which is (372,
  // 311).
  EXPECT_EQ(picture.getPos(), Vec2i(500 - 128, 375 - 64));
}

TEST_F(IntroTest, TheMenuFilesTimingsReplaceTheDefaultsAndAMissingChildIsAnError) {
  const std::string intro =
      "<intro><camera><start-position x=\"0\" y=\"3\" z=\"12\"/>"
      "<start-rotation x=\"10\" y=\"0\" z=\"0\"/></camera>"
      "<intro-time value=\"9000\"/><appear-time value=\"100\"/><show-time value=\"200\"/>"
      "<disappear-time value=\"300\"/>"
      "<show-intro-pictures value=\"0\" time=\"1000\" random=\"false\"/>"
      "<show-intro-models value=\"false\" random=\"false\" min-anim-speed=\"0.01\" "
      "max-anim-speed=\"0.02\"/></intro>";
  content(MenuTest::menuFileText({intro}), "IntroText1=A\nIntroText2=B\nIntroText3=C\n");
  Intro *screen = show();
  EXPECT_EQ(Intro::introTime, 9000);
  // The 900 ms fit 100 + 200 + 2 * 300, with the disappear time counted twice. The first text
  // starts at the appear time, 100, and the later ones at whole cycles, 900 and 1800.
  EXPECT_EQ(Intro::cycleTime(), 900);
  EXPECT_EQ(screen->getTexts()[0]->getTime(), 100);
  EXPECT_EQ(screen->getTexts()[1]->getTime(), 900);
  EXPECT_EQ(screen->getTexts()[2]->getTime(), 1800);

  std::string broken = intro;
  // 24 is the length of the element being cut out. If its text changes, the count must change too,
  // or the rest is no longer well-formed XML.
  broken.replace(broken.find("<show-time value=\"200\"/>"), 24, "");
  content(MenuTest::menuFileText({broken}), "IntroText1=A\n");
  // The constructor itself throws, so this screen is a local object and never reaches the program.
  EXPECT_NE(errorMessageOf([&] { Intro failed(program.get()); }).find("show-time"),
            std::string::npos);
}

TEST_F(IntroTest, At40UpdatesASecondTheIntroEndsOnUpdate121) {
  // The count of 121 holds only at this rate. An update is worth 25 ms, so 120 of them make 3000
  // ms, and the next is the first to go past that.
  ASSERT_EQ(Vrell::Game::GameConstants::updateFps, 40);
  content(menuWithoutIntro, "");
  Intro *intro = show();
  for (int update = 1; update <= 120; ++update) {
    intro->update();
    // This has to stop the test at once, because the next round would call update() on a screen
    // that is no longer the program's state.
    ASSERT_EQ(program->getState(), intro) << update;
  }
  intro->update();
  EXPECT_NE(dynamic_cast<Vrell::Game::MainMenu *>(program->getState()), nullptr);
}

TEST_F(IntroTest, AltReturnStaysAndAnyOtherKeyOrAClickLeaves) {
  content(menuWithoutIntro, "");
  Intro *intro = show();
  // Pressing Alt sends a key event of its own before Return arrives. If Alt alone left the intro,
  // Alt+Return could never be used in it.
  for (const SDLKey sym : {SDLK_RETURN, SDLK_LALT, SDLK_RALT}) {
    intro->keyDown(keyEvent(sym, KMOD_LALT));
    ASSERT_EQ(program->getState(), intro) << sym;
  }
  intro->keyDown(keyEvent(SDLK_RETURN, KMOD_RALT));
  ASSERT_EQ(program->getState(), intro);
  intro->keyDown(keyEvent(SDLK_RETURN));
  EXPECT_NE(dynamic_cast<Vrell::Game::MainMenu *>(program->getState()), nullptr)
      << "Return without Alt leaves";

  intro = show();
  // Alt shields Return only; with any other key the intro still ends.
  intro->keyDown(keyEvent(SDLK_a, KMOD_LALT));
  EXPECT_NE(dynamic_cast<Vrell::Game::MainMenu *>(program->getState()), nullptr);
  intro = show();
  intro->mouseUpLeft(3, 4);
  EXPECT_NE(dynamic_cast<Vrell::Game::MainMenu *>(program->getState()), nullptr);
}

TEST_F(IntroTest, HeadlessTheIntroDrawsAndPresentsNothing) {
  content(menuWithoutIntro, "IntroText1=One\n");
  log.take();
  // The screen is created after the log is taken, so the zero counts cover its creation as well as
  // render().
  Intro *intro = show();
  intro->render();
  EXPECT_EQ(log.count("renderer.swapBuffers"), 0);
  EXPECT_EQ(log.count("renderer.clearBuffers"), 0);
}

TEST(IntroModels, FourModelsShareTwentySecondsAtFiveEachTheLastUntilTheEnd) {
  // From 4000 to 24000 ms there are 20000 ms for four models, 5000 each.
  Intro::introTime = 24000;
  const int showFrom = 4000;
  const struct {
    int elapsed;
    int index;
  } steps[] = {{4000, 0}, {9000, 0}, {9001, 1}, {14001, 2}, {19001, 3}, {24000, 3}, {40000, 3}};
  int index = 0;
  for (const auto &step : steps) {
    // Each result is the next call's input, so the steps must stay in order of time.
    index = Intro::nextModelIndex(index, 4, step.elapsed, showFrom);
    EXPECT_EQ(index, step.index) << step.elapsed;
  }
  // The time is static and this test has no fixture to restore it.
  Intro::introTime = Intro::defaultIntroTime;
}

TEST(IntroCornerPictures, EachPictureTakesItsPlaceByKModNineAndTheNinthKeepsThePrevious) {
  const int w = 1000, h = 750, tw = 100, th = 50;
  // No computed place has a 7 in it, so the ninth entry can match only if the previous position is
  // really returned.
  const Vec2i previous(7, 7);
  const Vec2i places[] = {{1, h - th},
                          {1, 1},
                          {w - tw, 1},
                          {w - tw, h - th},
                          {w / 2 - tw / 2, h - th},
                          {w / 2 - tw / 2, 1},
                          {1, h / 2 - th / 2},
                          {w - tw, h / 2 - th / 2},
                          previous,
                          {1, h - th}};
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(Intro::cornerPicturePosition(k, tw, th, w, h, previous), places[k]) << k;
  }
  EXPECT_EQ(Intro::cornerPicturePosition(9, 30, 20, w, h, previous), Vec2i(1, h - 20))
      << "the tenth at the first's place with its own size";
}

}  // namespace
