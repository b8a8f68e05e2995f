// The loading screen's and the HUD's pictures, found over a data root of generated files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "game/game.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "global/process_state.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/object_cache.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/fake_renderer.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace {

using testing::HasSubstr;
using Vrell::Game::ControlType;
using Vrell::Game::Game;
using Vrell::Game::GameSettings;
using Vrell::Game::Logger;
using Vrell::Game::Metrics;
using Vrell::Game::Renderer;

struct Size {
  int w;
  int h;
};

// A black PNG of that size (compressed to almost nothing).
void writeImage(const std::string &path, Size size) {
  // Tests write into faction and scenario folders that do not exist yet, so the parents are made
  // here.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Shared::Graphics::Pixmap2D pixmap;
  pixmap.init(size.w, size.h, 3);
  // The cast comes first so that the whole product is computed as size_t.
  std::memset(pixmap.getPixels(), 0, static_cast<std::size_t>(size.w) * size.h * 3);
  pixmap.savePng(path);
}

// The cache is a shared object found by its key and outlives a single test, which is why set-up
// and tear-down both clear it.
Vrell::Game::FactionPreviewTextureCache &fileNameCache() {
  return *Shared::PlatformCommon::ObjectCache::getItem<Vrell::Game::FactionPreviewTextureCache>(
      Vrell::Game::GameConstants::factionPreviewTextureCacheKey);
}

// Gives a missing texture a readable name, so an expectation fails with a message instead of
// dereferencing null.
std::string pathOf(const Shared::Graphics::Texture *texture) {
  return texture != nullptr ? texture->getPath() : "(none)";
}

// A data root of its own per test: "techs/" under it and under the user-data folder, the
// scenario hold_the_ford, tech tree "sea", a screen of 1024 x 768, headless, and a renderer that
// reads the images it is asked for.
class GameImagesTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    root = KorvaneTest::scratchDir() + "images-" + info->name() + "/";
    // Files left by an earlier run would be found by the searches, so the root starts empty.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "techs");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", root + "user/", true);
    // The texts come from the game's own data, the pictures from the test's.
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    // Has to run between the two path switches: the test's own root holds no language file.
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    KorvaneTest::setPathCache("data", root);
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    // Kept so that tear-down puts back what was set before, whichever value that was.
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    fileNameCache().clear();
    Renderer::replaceInstance(&renderer);
    Metrics::reload(1024, 768);

    settings.setTech("sea");
    settings.setMap("split_estuary");
    settings.setTileset("reedmere");
    settings.setFactionCount(3);
    settings.setThisFactionIndex(0);
    // With computer players in all three slots no slot belongs to a local player. A test that
    // wants a faction's picture has to give a slot to a human or to this peer.
    const char *factions[] = {"gulls", "crabs", "eels"};
    for (uint32_t i = 0; i < 3; ++i) {
      settings.setFactionTypeName(i, factions[i]);
      settings.setFactionControl(i, Vrell::Game::ctCpu);
    }
  }
  void TearDown() override {
    // The match goes first, while the renderer and the settings it was built with are still in
    // place.
    game.reset();
    // The logger is shared by the whole process, so its picture and subtitle are reset before the
    // renderer that read the picture is taken away.
    Logger::getInstance().loadLoadingScreen("");
    Logger::getInstance().setSubtitle("");
    fileNameCache().clear();
    Renderer::replaceInstance(nullptr);
    Metrics::reload(1024, 768);
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    KorvaneTest::overrideGameSettings({{"FactionPreview", ""}});
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
  }

  std::string scenarioFolder() const { return root + "scenarios/hold_the_ford/"; }
  // The definition file is written as well, so the scenario folder exists for the tests that list
  // it or add pictures to it.
  void playScenario() {
    settings.setScenario("hold_the_ford");
    settings.setScenarioDir(scenarioFolder() + "hold_the_ford.xml");
    KorvaneTest::writeFile(scenarioFolder() + "hold_the_ford.xml", "<scenario/>");
  }
  // The path ends in a slash; callers append the file name directly.
  std::string factionFolder(const std::string &faction, const std::string &tech = "sea") const {
    return root + "techs/" + tech + "/factions/" + faction + "/";
  }
  // Passing the logger also makes the chosen picture its background, which the tests check through
  // getLoadingTexture. The tests that pass null instead look only at the returned path.
  std::string findForLoadingScreen() {
    return Game::findLoadingLogoFile(&settings, &Logger::getInstance(), "loading_screen*.*");
  }
  // The new match is built before the assignment destroys the old one, and a reference from an
  // earlier call dangles afterwards.
  Game &newGame() {
    game = std::make_unique<Game>(nullptr, settings);
    return *game;
  }

  std::string root;
  GameSettings settings;
  // Its list of textures shows a test which images were read.
  KorvaneTest::FakeRenderer renderer;
  std::unique_ptr<Game> game;
  bool wasHeadless = false;
};

TEST_F(GameImagesTest, TheScenarioFolderIsTheFileLessItsExtensionAndName) {
  struct Case {
    const char *scenarioDir;
    const char *scenario;
    const char *folder;
  };
  // For the first path, dropping ".xml" and then the 13 characters of "hold_the_ford" leaves the
  // folder with its slash. "ford.xml" is shorter than that name once its extension is gone, and
  // must give an empty folder instead of cutting past the start. The last path has no extension to
  // drop.
  const Case cases[] = {
      {"scenarios/hold_the_ford/hold_the_ford.xml", "hold_the_ford", "scenarios/hold_the_ford/"},
      {"", "hold_the_ford", ""},
      {"ford.xml", "hold_the_ford", ""},
      {"scenarios/ford/ford", "ford", "scenarios/ford/"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Game::scenarioFolderOf(c.scenarioDir, c.scenario), c.folder) << c.scenarioDir;
  }
}

TEST_F(GameImagesTest, TheScenarioPictureClosestToTheScreenIsShown) {
  struct Case {
    std::vector<Size> listed;  // as loading_screen_a, _b, ... in that order
    Size screen;
    char chosen;
  };
  // On 1024 x 768 the 800 x 600 picture is off by 224 and 168, the 1920 x 1080 one by 896 and 312,
  // so 'a' wins. The third and fourth cases swap the listing to show that size decides and not
  // order. Equal sizes go to the first listed, and a lone picture is taken however badly it fits.
  const Case cases[] = {
      {{{800, 600}, {1920, 1080}}, {1920, 1080}, 'b'},
      {{{800, 600}, {1920, 1080}}, {1024, 768}, 'a'},
      {{{1920, 1200}, {1920, 1080}}, {1920, 1080}, 'b'},
      {{{1920, 1080}, {1920, 1200}}, {1920, 1080}, 'a'},
      {{{640, 480}, {640, 480}}, {1024, 768}, 'a'},
      {{{1920, 1080}}, {640, 480}, 'a'},
  };
  playScenario();
  for (const Case &c : cases) {
    // Only the pictures of the case before go; the scenario's definition has to stay.
    for (const auto &entry : std::filesystem::directory_iterator(scenarioFolder())) {
      if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
    }
    // Each case starts without names remembered from the files just removed.
    fileNameCache().clear();
    for (std::size_t i = 0; i < c.listed.size(); ++i) {
      // The letter follows the index, so the second size becomes loading_screen_b.png, and
      // 'chosen' names the expected file by that letter.
      writeImage(scenarioFolder() + "loading_screen_" + std::string(1, char('a' + i)) + ".png",
                 c.listed[i]);
    }
    // A faction picture that must lose to the scenario's.
    writeImage(factionFolder("gulls") + "loading_screen.png", {1024, 768});
    // A human in slot 0 makes the gulls' picture a candidate. At 1024 x 768 it fits the second
    // case's screen exactly, better than the scenario's 800 x 600, so only precedence can explain
    // its loss.
    settings.setFactionControl(0, Vrell::Game::ctHuman);
    // The size match works against these metrics, so they are set before the search.
    Metrics::reload(c.screen.w, c.screen.h);
    const std::string expected = scenarioFolder() + "loading_screen_" + c.chosen + ".png";
    SCOPED_TRACE(expected + " on " + std::to_string(c.screen.w) + "x" + std::to_string(c.screen.h));

    EXPECT_EQ(findForLoadingScreen(), expected);
    // The same search also feeds the logger: the picture becomes its background and the scenario's
    // name, with underscores turned into spaces and words capitalised, its subtitle.
    const Logger &logger = Logger::getInstance();
    EXPECT_EQ(pathOf(logger.getLoadingTexture()), expected);
    EXPECT_EQ(logger.getState(), "Loading");
    EXPECT_EQ(logger.getSubtitle(), "Hold The Ford");
  }
}

TEST_F(GameImagesTest, APatternNamingOneFileTakesTheFirstListedWithoutLoadingAny) {
  playScenario();
  // Sorts before hold_the_ford.xml, so the expected first file is not simply the scenario's own
  // definition.
  KorvaneTest::writeFile(scenarioFolder() + "a_notes.xml", "<notes/>");
  std::string result;
  bool used = false;
  // The return value is the folder searched, while the file found and the success flag come back
  // through the two reference parameters.
  EXPECT_EQ(Game::extractScenarioLogoFile(&settings, result, used, nullptr, "*.xml"),
            scenarioFolder());
  EXPECT_EQ(result, scenarioFolder() + "a_notes.xml");
  EXPECT_TRUE(used);
  EXPECT_TRUE(renderer.textures.empty()) << "nothing was read as an image";
}

TEST_F(GameImagesTest, TheLocalPlayersFactionThenTheTechTreeGiveThePicture) {
  // All four pictures have one size, so the choice below can only come from the order of the
  // search.
  writeImage(factionFolder("gulls") + "loading_screen.png", {64, 48});
  writeImage(factionFolder("crabs") + "loading_screen.png", {64, 48});
  writeImage(factionFolder("eels") + "loading_screen.png", {64, 48});
  writeImage(root + "techs/sea/loading_screen.png", {64, 48});
  struct Case {
    // One entry for each of the three slots; the loop below indexes it without a check.
    std::vector<ControlType> controls;
    int thisFactionIndex;
    std::string expected;
  };
  const Case cases[] = {
      // The network slot of this peer comes before the human slot after it.
      {{Vrell::Game::ctCpu, Vrell::Game::ctNetwork, Vrell::Game::ctHuman},
       1,
       factionFolder("crabs") + "loading_screen.png"},
      // Another peer's network slot is not this player's.
      {{Vrell::Game::ctNetwork, Vrell::Game::ctCpu, Vrell::Game::ctHuman},
       1,
       factionFolder("eels") + "loading_screen.png"},
      // A host with computer players and other peers only: the tech tree's picture.
      {{Vrell::Game::ctCpu, Vrell::Game::ctNetwork, Vrell::Game::ctCpuMega},
       0,
       root + "techs/sea/loading_screen.png"},
  };
  for (const Case &c : cases) {
    for (uint32_t i = 0; i < 3; ++i) settings.setFactionControl(i, c.controls[i]);
    settings.setThisFactionIndex(c.thisFactionIndex);
    EXPECT_EQ(findForLoadingScreen(), c.expected);
    EXPECT_EQ(pathOf(Logger::getInstance().getLoadingTexture()), c.expected);
    // No scenario is set here, so the subtitle is put together from the map, the tileset and the
    // tech tree.
    EXPECT_EQ(Logger::getInstance().getSubtitle(), "Split Estuary - Reedmere - Sea");
  }

  // Without the faction's picture its folder is passed over for the tech tree's; an empty
  // scenario file name searches no scenario folder.
  settings.setScenarioDir("");
  std::filesystem::remove(factionFolder("crabs") + "loading_screen.png");
  // The controls are still those of the last case, where slot 1 is a network slot. Index 1 makes
  // it this player's own, so the crabs' folder is the one asked and found empty.
  settings.setThisFactionIndex(1);
  EXPECT_EQ(findForLoadingScreen(), root + "techs/sea/loading_screen.png");
  EXPECT_EQ(Game::findLoadingLogoFile(nullptr, &Logger::getInstance(), "loading_screen*.*"), "");

  // A count beyond the eight slots fails once the search reaches the ninth.
  settings.setThisFactionIndex(0);
  // With index 0 none of the three slots set above belongs to this player, so the search runs on
  // through the others until index 8 is refused.
  settings.setFactionCount(9);
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { findForLoadingScreen(); }),
              HasSubstr("Invalid factionIndex = 8"));
}

TEST_F(GameImagesTest, TheTechTreeFoldersAreSearchedInOrderAndTheFirstFindEndsTheSearch) {
  // A tech tree shipped in the scenario's folder comes first, the user's folder last.
  playScenario();
  // The three paths differ only in what stands before the tech tree, so each find tells which root
  // was searched.
  const std::string inScenario = scenarioFolder() + "sea/factions/gulls/loading_screen.png";
  const std::string inData = factionFolder("gulls") + "loading_screen.png";
  const std::string inUser = root + "user/techs/sea/factions/gulls/loading_screen.png";
  for (const std::string &path : {inScenario, inData, inUser}) writeImage(path, {64, 48});
  settings.setFactionControl(0, Vrell::Game::ctHuman);
  for (const std::string &expected : {inScenario, inData, inUser}) {
    EXPECT_EQ(findForLoadingScreen(), expected);
    // Removing the picture just found gives the next folder its turn.
    std::filesystem::remove(expected);
  }
  // All three pictures are gone and no picture was written for the tech tree itself, so the search
  // ends with an empty name.
  EXPECT_EQ(findForLoadingScreen(), "");
}

TEST_F(GameImagesTest, ObserverAndRandomSlotsShowTheirFixedPicture) {
  for (const char *slot : {"*Observer*", "*Random*"}) {
    // The slot name is wrapped in a string because comparing two char pointers would compare
    // addresses and not text.
    const std::string image = std::string("data/core/misc_textures/") +
                              (std::string(slot) == "*Observer*" ? "observer.jpg" : "random.jpg");
    // A faction folder of that name is never looked into.
    writeImage(factionFolder(slot) + "loading_screen.png", {64, 48});
    bool used = false;
    EXPECT_EQ(Game::extractFactionLogoFile(used, slot, "", "sea", nullptr, "loading_screen*.*"),
              "");
    // The faction folder does hold a picture at this point, so a false flag also shows that
    // nothing falls back to it.
    EXPECT_FALSE(used) << "the fixed picture is missing";

    // The image goes under the data root, the folder in which the fixed path is looked up.
    writeImage(root + image, {64, 48});
    EXPECT_EQ(Game::extractFactionLogoFile(used, slot, "", "sea", nullptr, "loading_screen*.*"),
              root + image);
    EXPECT_TRUE(used);
  }
}

TEST_F(GameImagesTest, AFactionLinkedToAnotherTechTreeShowsThatFactionsFirstPicture) {
  writeImage(factionFolder("gulls", "land") + "loading_screen_a.png", {800, 600});
  writeImage(factionFolder("gulls", "land") + "loading_screen_b.png", {1920, 1080});
  // The second picture fits this screen exactly, yet the first is expected: a link takes the first
  // file listed without comparing sizes.
  Metrics::reload(1920, 1080);
  struct Case {
    const char *definition;
    bool found;
  };
  // The link may be the root element or sit inside a faction element. The climbing name would
  // resolve to the techs/land folder, which exists and holds both pictures, so that case fails
  // because of the name and not for want of files.
  const Case cases[] = {
      {"<link><techtree name=\"land\"/></link>", true},
      {"<faction><link><techtree name=\"land\"/></link></faction>", true},
      {"<faction><unit/></faction>", false},
      {"<link><techtree name=\"\"/></link>", false},
      {"<link><techtree name=\"no_such_tree\"/></link>", false},
      // A name that climbs out of the data folders leads nowhere.
      {"<link><techtree name=\"../techs/land\"/></link>", false},
  };
  for (const Case &c : cases) {
    // Rewrites the same file for each case; the gulls' own folder holds no picture, so a result
    // can come only through the link.
    KorvaneTest::writeFile(factionFolder("gulls") + "gulls.xml", c.definition);
    bool used = false;
    const std::string found =
        Game::extractFactionLogoFile(used, "gulls", "", "sea", nullptr, "loading_screen*.*");
    EXPECT_EQ(found, c.found ? factionFolder("gulls", "land") + "loading_screen_a.png" : "")
        << c.definition;
    EXPECT_EQ(used, c.found) << c.definition;
  }
}

TEST_F(GameImagesTest, AnUnreadableImageOrABrokenLinkFileReachesTheCaller) {
  struct Case {
    // An entry is a file name, optionally followed by '=' and the text to write into it.
    std::vector<std::string> files;  // written with a bit of content, images generated
    const char *error;
  };
  // The image layer names the file it could not read (no reader knows ".xyz": each refuses it).
  const Case cases[] = {
      // Loaded for the size match.
      {{"loading_screen_a.xyz", "loading_screen_b.png"}, "gulls/loading_screen_a.xyz"},
      // Loaded as the background once chosen.
      {{"loading_screen.xyz"}, "gulls/loading_screen.xyz"},
      {{"loading_screen.png=not a png"}, "gulls/loading_screen.png"},
      {{"gulls.xml=<link><techtree name=\"land\"></link>"}, "gulls.xml"},
      {{"gulls.xml=<link><techtree/></link>"}, "name"},
  };
  // Makes the gulls the local faction, so the search enters the folder that each case fills.
  settings.setFactionControl(0, Vrell::Game::ctHuman);
  for (const Case &c : cases) {
    // Without this a picture of the case before could be found ahead of the faulty file.
    std::filesystem::remove_all(factionFolder("gulls"));
    for (const std::string &file : c.files) {
      // Splits at the first '=' only. The XML entries contain further ones in their attributes, as
      // in name="land", and these stay part of the content.
      const std::string::size_type equals = file.find('=');
      if (equals != std::string::npos) {
        KorvaneTest::writeFile(factionFolder("gulls") + file.substr(0, equals),
                               file.substr(equals + 1));
      } else if (file.ends_with(".png")) {
        writeImage(factionFolder("gulls") + file, {64, 48});
      } else {
        KorvaneTest::writeFile(factionFolder("gulls") + file, "not an image");
      }
    }
    EXPECT_THAT(KorvaneTest::errorMessageOf([&] { findForLoadingScreen(); }), HasSubstr(c.error))
        << c.files.front();
  }
}

TEST_F(GameImagesTest, TheHudImageOfTheLocalFactionGoesToTheInterface) {
  // The HUD is looked for beside the scenario's file, then in the data folder.
  settings.setScenarioDir(root + "scenarios/hold_the_ford/hold_the_ford.xml");
  // The second picture has the screen's size, so choosing the first shows that the HUD does no
  // size matching.
  writeImage(factionFolder("crabs") + "hud_a.png", {100, 75});
  writeImage(factionFolder("crabs") + "hud_b.png", {1024, 768});
  writeImage(root + "scenarios/hold_the_ford/sea/factions/eels/hud.png", {100, 75});
  Game &game = newGame();
  EXPECT_EQ(game.getGui()->getHudTexture(), nullptr);

  // Slot 0 is another peer's.
  settings.setThisFactionIndex(2);
  settings.setFactionControl(0, Vrell::Game::ctNetwork);
  settings.setFactionControl(1, Vrell::Game::ctHuman);
  // The settings are handed in with the call, so the changes made to the fixture's copy after the
  // match was built count here.
  game.loadHudTexture(&settings);
  EXPECT_EQ(pathOf(game.getGui()->getHudTexture()), factionFolder("crabs") + "hud_a.png")
      << "the first listed, with no size match";

  settings.setFactionControl(1, Vrell::Game::ctCpu);
  settings.setFactionControl(2, Vrell::Game::ctHuman);
  // The crabs' slot has gone to a computer player, which leaves the eels as the human faction.
  // Their only picture lies beside the scenario.
  game.loadHudTexture(&settings);
  EXPECT_EQ(pathOf(game.getGui()->getHudTexture()),
            root + "scenarios/hold_the_ford/sea/factions/eels/hud.png");

  // Without a human slot (another peer's network slot only) the texture stays.
  settings.setThisFactionIndex(1);
  settings.setFactionControl(2, Vrell::Game::ctCpu);
  // No slot qualifies: slot 0 is a network slot but not number 1, and the other two are computer
  // players. The call then keeps the texture of the call before instead of clearing it.
  game.loadHudTexture(&settings);
  EXPECT_EQ(pathOf(game.getGui()->getHudTexture()),
            root + "scenarios/hold_the_ford/sea/factions/eels/hud.png");
}

TEST_F(GameImagesTest, FactionPreviewsArePreloadedPreviewFirstUnlessTurnedOff) {
  writeImage(factionFolder("crabs") + "preview_screen.png", {64, 48});
  writeImage(factionFolder("crabs") + "loading_screen.png", {64, 48});
  writeImage(factionFolder("eels") + "loading_screen.png", {64, 48});
  // A faction without any picture is left out of the list and leaves no null entry.
  std::filesystem::create_directories(factionFolder("gulls"));
  writeImage(root + "user/techs/sea/factions/pike/preview_screen.png", {64, 48});
  // A plain file among the faction folders must not be taken for a faction.
  KorvaneTest::writeFile(root + "techs/sea/factions/readme.txt", "not a faction");
  Game &game = newGame();

  std::vector<std::string> paths;
  for (const Shared::Graphics::Texture *texture : game.prepareFactionPreviewTextures("sea")) {
    paths.push_back(pathOf(texture));
  }
  // The crabs have both pictures and give the preview; the eels fall back to the loading screen.
  // The user's folder follows the data folder.
  EXPECT_THAT(paths,
              testing::ElementsAre(factionFolder("crabs") + "preview_screen.png",
                                   factionFolder("eels") + "loading_screen.png",
                                   root + "user/techs/sea/factions/pike/preview_screen.png"));
  for (const auto &texture : renderer.textures) {
    EXPECT_FALSE(texture->getInited()) << "preloaded, never made in the driver";
  }

  // The files are still there and were found a moment ago, so the empty list comes from the
  // setting alone. Tear-down resets it.
  KorvaneTest::overrideGameSettings({{"FactionPreview", "false"}});
  EXPECT_TRUE(game.prepareFactionPreviewTextures("sea").empty());
}

}  // namespace
