// The core data's load on the pack's tree and on small trees of the test's own, headless and with
// the pack's graphics seam (real, never uploaded textures), and its six fonts.
#include "global/core_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/format.h"

namespace fs = std::filesystem;
using Shared::Graphics::Font;
using Shared::Graphics::Texture;
using Shared::Graphics::Texture2D;
using Shared::Platform::RuntimeFlags;
using Vrell::Game::CoreData;
using Vrell::Game::Renderer;

namespace {

// Adds nothing to the Renderer base beyond choosing its StandIn constructor. The fixture below
// holds one as a member, and headless() makes it the renderer instance.
class NullRenderer : public Renderer {
 public:
  NullRenderer() : Renderer(StandIn{}) {}
};

// Keeps every font it makes and counts those it ends.
class FontRenderer : public KorvaneTest::FakeRenderer {
 public:
  // The two fakes differ only in their base, one for each font family. With init and end empty,
  // what a test can still read from them is what the load set on the font: its type, width and
  // size.
  class FakeFont2D : public Shared::Graphics::Font2D {
   public:
    void init() override {}
    void end() override {}
  };
  class FakeFont3D : public Shared::Graphics::Font3D {
   public:
    void init() override {}
    void end() override {}
  };

  // Returns a raw pointer while the fonts vector keeps ownership, so the caller must not delete
  // it. The scope goes into a parallel list, one entry for each font of either family.
  Shared::Graphics::Font2D *newFont(Shared::Graphics::ResourceScope rs) override {
    scopes.push_back(rs);
    fonts.push_back(std::make_unique<FakeFont2D>());
    // The vector holds plain Font pointers so that both families fit in it; the cast goes back to
    // the type that was just made.
    return static_cast<Shared::Graphics::Font2D *>(fonts.back().get());
  }
  Shared::Graphics::Font3D *newFont3D(Shared::Graphics::ResourceScope rs) override {
    scopes.push_back(rs);
    fonts.push_back(std::make_unique<FakeFont3D>());
    return static_cast<Shared::Graphics::Font3D *>(fonts.back().get());
  }
  // Records the pointer and leaves the object alive. Fonts that have been ended can still be
  // counted and compared, and a font ended twice would show up as two entries.
  void endFont(Font *font, Shared::Graphics::ResourceScope, bool) override {
    ended.push_back(font);
  }

  std::vector<std::unique_ptr<Font>> fonts;
  std::vector<Shared::Graphics::ResourceScope> scopes;
  // Non-owning pointers in the order of the endFont calls. A test may clear this list to count
  // from a later point without touching the fonts themselves.
  std::vector<Font *> ended;
};

const std::string coreFolder = "data/core/";

class CoreDataLoad : public testing::Test {
 protected:
  // Builds a scratch folder named after the running test and wipes it first, so files from an
  // earlier run cannot be found by the load. Every folder string here ends in a slash because
  // paths are built by plain concatenation.
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    scratch = KorvaneTest::scratchDir() + "coredata/" + name + "/";
    fs::remove_all(scratch);
    userData = scratch + "user/";
    fs::create_directories(userData);
    KorvaneTest::registeredGameSettings().setString("UserData_Root", userData, true);
    KorvaneTest::overrideCoreFontSettings();
    // Legacy font sizes are then the base sizes.
    KorvaneTest::overrideGameSettings({{"ScreenHeight", "1024"}});
    useDataRoot(KorvaneTest::contentRoot());
    // The load's log line is then an English text: looking it up in no language would fall back
    // to English and keep that table for the rest of the process, for other suites too.
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    // Both statics outlive the test, so their values are kept here and put back in TearDown.
    wasLegacy = Font::forceLegacyFonts;
    was3D = Renderer::renderText3DEnabled;
    // No text handler: the fonts keep their composed names as their type.
    Font::forceLegacyFonts = true;
  }
  // The instances are dropped first: they may point at coreData, nullRenderer or a derived
  // fixture's renderer, which are members and die with the fixture. The rest resets process-wide
  // state that a later suite would otherwise inherit.
  void TearDown() override {
    CoreData::replaceInstance(nullptr);
    Renderer::replaceInstance(nullptr);
    RuntimeFlags::headless = false;
    RuntimeFlags::verbose = false;
    Shared::Graphics::VideoPlayer::setDisabled(false);
    Font::forceLegacyFonts = wasLegacy;
    Renderer::renderText3DEnabled = was3D;
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
  }
  // The root must end in a slash. It is remembered as well as registered, so that expectations can
  // build full paths from dataRoot whichever root is in use.
  void useDataRoot(const std::string &root) {
    dataRoot = root;
    KorvaneTest::setPathCache("data", root);
  }
  // A data root of the test's own: a copy of the pack's core data.
  void useCopyOfThePack() {
    useDataRoot(scratch + "root/");
    // The target is created beforehand because fs::copy makes at most the last directory of a path
    // and fails when its parents do not exist.
    fs::create_directories(dataRoot + coreFolder);
    fs::copy(KorvaneTest::contentRoot() + coreFolder, dataRoot + coreFolder,
             fs::copy_options::recursive);
  }
  // A data root with nothing but a menu description, enough for a headless load.
  void useMenuOnly(const std::string &menuXml) {
    // Repeated calls rewrite the same menu.xml, so one test can load several descriptions in turn
    // through the same root.
    useDataRoot(scratch + "menuonly/");
    KorvaneTest::writeFile(dataRoot + "data/core/menu/menu.xml", menuXml);
  }
  void headless() {
    RuntimeFlags::headless = true;
    Renderer::replaceInstance(&nullRenderer);
  }

  std::string scratch;
  std::string userData;
  std::string dataRoot;
  bool wasLegacy = false;
  bool was3D = true;
  NullRenderer nullRenderer;
  KorvaneTest::TestCoreData coreData;
};

TEST_F(CoreDataLoad, HeadlessEveryTextureAndFontIsNullAndTheMenuIsStillRead) {
  headless();
  coreData.load();
  EXPECT_TRUE(coreData.isLoaded());
  // Id 0 stands for no texture, so the walk starts at 1 and stops before the count value.
  for (int id = 1; id < CoreData::tsyst_COUNT; ++id) {
    EXPECT_EQ(coreData.getTextureBySystemId(id), nullptr) << id;
  }
  EXPECT_EQ(coreData.getLogoTextureExtraCount(), 0u);
  EXPECT_EQ(coreData.getIntroTextureCount(), 0u);
  EXPECT_EQ(coreData.getMenuFontNormal(), nullptr);
  EXPECT_EQ(coreData.getMenuFontNormal3D(), nullptr);
  EXPECT_EQ(coreData.getConsoleFont3D(), nullptr);
  EXPECT_FALSE(coreData.hasIntroVideoFilename());
  EXPECT_FALSE(coreData.hasMainMenuVideoFilename());
  // The argument selects the outcome: true asks for the won battle, false for the lost one.
  EXPECT_FALSE(coreData.hasBattleEndVideoFilename(true));
  EXPECT_EQ(coreData.getBattleEndWinMusicFilename(), "");
  // The sound object itself exists and may be dereferenced; it simply holds no samples. The six
  // water sounds below are likewise present without graphics.
  EXPECT_EQ(coreData.getClickSoundA()->getSamples(), nullptr);
  EXPECT_EQ(coreData.getWaterSounds().getSoundCount(), 6u);
  // The intro music leads into the menu music, and the menu music names itself as its successor,
  // so it goes on repeating.
  EXPECT_EQ(coreData.getIntroMusic()->getNext(), coreData.getMenuMusic());
  EXPECT_EQ(coreData.getMenuMusic()->getNext(), coreData.getMenuMusic());
  EXPECT_EQ(coreData.getMenuMusic()->getFileName(),
            dataRoot + "data/core//menu/music/menu_music.ogg");

  // Called twice on purpose: cleaning up data that is already clean must do no harm. Afterwards
  // the six water sounds are gone and the data counts as not loaded.
  coreData.cleanup();
  coreData.cleanup();
  EXPECT_EQ(coreData.getWaterSounds().getSoundCount(), 0u);
  EXPECT_FALSE(coreData.isLoaded());

  // This folder is not created at all. The same object is loaded again after its cleanup, and the
  // error has to name the file that could not be read.
  useDataRoot(scratch + "empty/");
  EXPECT_NE(KorvaneTest::errorMessageOf([&] { coreData.load(); }).find("menu.xml"),
            std::string::npos);
}

TEST_F(CoreDataLoad, TheMenuDescriptionNamesTheMusicWithRestrictedValues) {
  headless();
  // Without an intro element the load uses its own folder and file names. That default folder
  // starts with a slash, which gives the double slash in the expected path; the comparison is on
  // text, so tidying the path would fail it.
  useMenuOnly("<menu/>");
  coreData.load();
  EXPECT_EQ(coreData.getIntroMusic()->getFileName(),
            dataRoot + "data/core//menu/music/intro_music.ogg");

  // A format string: the %s takes the menu music's name, so the same description serves for an
  // accepted name and for a refused one. The folder tunes/ is joined to data/core/ without a
  // further slash.
  const std::string intro =
      "<menu><intro><menu-music-path value=\"tunes/\"/><menu-intro-music value=\"a.ogg\"/>"
      "<menu-music value=\"%s\"/></intro></menu>";
  useMenuOnly(Shared::Util::formatText(intro.c_str(), "b.ogg"));
  coreData.load();
  EXPECT_EQ(coreData.getIntroMusic()->getFileName(), dataRoot + "data/core/tunes/a.ogg");
  EXPECT_EQ(coreData.getMenuMusic()->getFileName(), dataRoot + "data/core/tunes/b.ogg");

  useMenuOnly(Shared::Util::formatText(intro.c_str(), "menu music.ogg"));
  const std::string refused = KorvaneTest::errorMessageOf([&] { coreData.load(); });
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text. The offending character, a space, is quoted in it.
  EXPECT_EQ(refused.rfind("The string \"menu music.ogg\" contains a character that is not "
                          "allowed: \" \"\nFor portability reasons",
                          0),
            0u)
      << refused;
  // Defaults apply when the intro element is absent as a whole. Here it is present with a folder
  // but without the two file names, and that has to be an error; its wording is left open.
  useMenuOnly("<menu><intro><menu-music-path value=\"x/\"/></intro></menu>");
  EXPECT_NE(KorvaneTest::errorMessageOf([&] { coreData.load(); }), "(no error)");
}

TEST_F(CoreDataLoad, WithGraphicsTheEighteenCoreTexturesCarryTheirIdsAndSettings) {
  // Has to exist before the load, since the textures counted at the end are those its renderer
  // handed out.
  KorvaneTest::ContentPackGraphics pack;
  Shared::Graphics::VideoPlayer::setDisabled(true);
  coreData.load();

  std::vector<Texture2D *> seen;
  for (int id = 1; id < CoreData::tsyst_COUNT; ++id) {
    Texture2D *texture = coreData.getTextureBySystemId(id);
    ASSERT_NE(texture, nullptr) << id;
    EXPECT_EQ(texture->getTextureId(), id);
    EXPECT_GT(texture->getPixmap()->getW(), 0) << "loaded";
    // Looks for the pointer among those of the lower ids, so two ids sharing one texture would
    // fail here.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), texture), 0) << id;
    seen.push_back(texture);
  }
  // The values just outside the valid range 1 to 18, and a negative one, must give null and not
  // read past the table.
  for (int id : {0, 19, -1}) EXPECT_EQ(coreData.getTextureBySystemId(id), nullptr) << id;
  EXPECT_EQ(coreData.getTextureBySystemId(2), coreData.getBackgroundTexture());
  EXPECT_EQ(coreData.getTextureBySystemId(18), coreData.getOnServerInstalledTexture());

  // One row for each combination of mipmap, format and compression flag under test. An alpha
  // texture must also have a pixmap with a single component.
  const struct {
    Texture2D *texture;
    bool mipmap;
    Texture::Format format;
    bool compressionDisabled;
  } settings[] = {
      {coreData.getLogoTexture(), false, Texture::formatAuto, false},
      {coreData.getFireTexture(), true, Texture::formatAlpha, false},
      {coreData.getSnowTexture(), false, Texture::formatAlpha, false},
      {coreData.getCustomTexture(), true, Texture::formatAuto, false},
      {coreData.getCheckBoxTexture(), true, Texture::formatAuto, true},
      {coreData.getGameWinnerTexture(), true, Texture::formatAuto, true},
  };
  for (const auto &s : settings) {
    SCOPED_TRACE(s.texture->getPath());
    EXPECT_EQ(s.texture->getMipmap(), s.mipmap);
    EXPECT_EQ(s.texture->getFormat(), s.format);
    EXPECT_EQ(s.texture->getForceCompressionDisabled(), s.compressionDisabled);
    if (s.format == Texture::formatAlpha) {
      EXPECT_EQ(s.texture->getPixmap()->getComponents(), 1);
    }
  }
  // logo.tga is the logo, not an extra one; the pack has two intro pictures.
  EXPECT_EQ(coreData.getLogoTextureExtraCount(), 0u);
  ASSERT_EQ(coreData.getIntroTextureCount(), 2u);
  // Intro pictures carry id 0, outside the range that getTextureBySystemId serves.
  EXPECT_EQ(coreData.getIntroTexture(0)->getTextureId(), 0);
  for (Shared::Graphics::ResourceScope rs : pack.renderer().textureScopes) {
    EXPECT_EQ(rs, Shared::Graphics::rsGlobal);
  }
  // 18 system textures plus 2 intro pictures make 20; an extra logo or a texture made twice would
  // change the sum.
  EXPECT_EQ(pack.renderer().textures.size(), 20u);
  EXPECT_NE(coreData.getClickSoundA()->getSamples(), nullptr);
  EXPECT_NE(coreData.getWaterSounds().getRandSound(), nullptr);
}

TEST_F(CoreDataLoad, ExtraLogosComeFromTheUserFolderWhenItHasAny) {
  useCopyOfThePack();
  const std::string textures = dataRoot + "data/core/menu/textures/";
  // Two copies under new names, with different extensions, show that the search goes by the start
  // of the name and accepts both tga and png.
  fs::copy_file(textures + "logo.tga", textures + "logo2.tga");
  fs::copy_file(dataRoot + "data/core/misc_textures/game_winner.png", textures + "logo3.png");
  KorvaneTest::ContentPackGraphics pack;
  Shared::Graphics::VideoPlayer::setDisabled(true);
  coreData.load();
  ASSERT_EQ(coreData.getLogoTextureExtraCount(), 2u);
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    names.push_back(fs::path(coreData.getLogoTextureExtra(i)->getPath()).filename().string());
  }
  // Sorted because the order in which a folder lists its files is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"logo2.tga", "logo3.png"}));

  const std::string userTextures = userData + "data/core/menu/textures/";
  fs::create_directories(userTextures);
  fs::copy_file(textures + "logo.tga", userTextures + "logo5.tga");
  // Loads again on the same object. One logo in the user folder replaces the pack's two instead of
  // joining them, so the count is 1 and not 3.
  coreData.load();
  ASSERT_EQ(coreData.getLogoTextureExtraCount(), 1u);
  EXPECT_EQ(coreData.getLogoTextureExtra(0)->getPath(), userTextures + "logo5.tga");
}

TEST_F(CoreDataLoad, VideosAreSearchedOnlyWhenNotConfiguredAndSayWhatTheyFind) {
  useCopyOfThePack();
  const std::string videos = dataRoot + "data/core/menu/videos/";
  // One byte is enough as content, because the load looks for the file and does not play it.
  KorvaneTest::writeFile(videos + "intro.avi", "v");
  KorvaneTest::writeFile(videos + "battle_end_win.ogv", "v");
  // The main menu has a configured address and so is not searched for. The intro has only a
  // fallback configured, which does not count as its address: intro.avi is still searched for, and
  // the fallback is passed on unchanged.
  KorvaneTest::overrideGameSettings({
      {"MainMenuVideoURL", "http://nowhere/main.ogv"},
      {"IntroVideoURLFallback", "fallback.ogv"},
  });
  KorvaneTest::ContentPackGraphics pack;
  Shared::Graphics::VideoPlayer::setDisabled(false);
  RuntimeFlags::verbose = true;
  // The capture encloses the load alone, so the output holds the search messages that verbose mode
  // adds and nothing from the checks.
  testing::internal::CaptureStdout();
  coreData.load();
  const std::string out = testing::internal::GetCapturedStdout();
  RuntimeFlags::verbose = false;

  EXPECT_EQ(coreData.getMainMenuVideoFilename(), "http://nowhere/main.ogv");
  EXPECT_EQ(coreData.getIntroVideoFilename(), videos + "intro.avi");
  EXPECT_EQ(coreData.getIntroVideoFilenameFallback(), "fallback.ogv");
  EXPECT_EQ(coreData.getBattleEndWinVideoFilename(), videos + "battle_end_win.ogv");
  EXPECT_TRUE(coreData.hasBattleEndVideoFilename(true));
  // Only the winning video was written, so the lost battle has none.
  EXPECT_FALSE(coreData.hasBattleEndVideoFilename(false));
  EXPECT_EQ(coreData.getBattleEndWinMusicFilename(),
            dataRoot + "data/core/menu/music/battle_end_win.ogg");
  // Nothing in the user folder: every find is on the second pass.
  for (const std::string &line :
       {"Checking if intro video [" + videos + "intro.avi] exists\n",
        "FOUND intro video [" + videos + "intro.avi] will use this file\n",
        "FOUND battle end video win [" + videos + "battle_end_win.ogv] will use this file\n",
        "FOUND battle end music win [" + dataRoot +
            "data/core/menu/music/battle_end_win.ogg] will use this file\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(out.find("Checking if mainmenu video"), std::string::npos);
}

TEST(CoreDataFonts, ComputeFontSize) {
  const bool wasLegacy = Font::forceLegacyFonts;
  const int wasBase = Font::baseSize;
  // Without legacy fonts the base size and the adjustment are added: 18 + 3 + 0 is 21, and 0 + 3 -
  // 2 is 1. The legacy rows agree with scaling by height over 1024, then adding the adjustment,
  // with a floor of 10 and no base size: 10 * 600 / 1024 gives 5, plus 8 is 13, while without the
  // adjustment 7 and 5 are both raised to 10.
  const struct {
    bool legacy;
    const char *screenHeight;
    const char *adjustment;
    int size;
    int expected;
  } cases[] = {
      {false, "768", "0", 18, 21}, {true, "768", "0", 10, 10}, {true, "600", "0", 10, 10},
      {true, "600", "8", 10, 13},  {false, "768", "-2", 0, 1},
  };
  KorvaneTest::TestCoreData coreData;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.legacy << " " << c.screenHeight << " " << c.adjustment);
    Font::forceLegacyFonts = c.legacy;
    Font::baseSize = 3;
    KorvaneTest::overrideGameSettings(
        {{"ScreenHeight", c.screenHeight}, {"FontSizeAdjustment", c.adjustment}});
    EXPECT_EQ(coreData.computeFontSize(c.size), c.expected);
  }
  // This test has no fixture to undo its changes, so it restores the two font statics itself.
  Font::forceLegacyFonts = wasLegacy;
  Font::baseSize = wasBase;
}

class CoreDataFontLoad : public CoreDataLoad {
 protected:
  // The base set-up runs first and the font renderer is installed after it. The inherited TearDown
  // removes it again before this fixture's members are destroyed.
  void SetUp() override {
    CoreDataLoad::SetUp();
    Renderer::replaceInstance(&fonts);
  }
  std::vector<Font *> active2D() const {
    return {coreData.getDisplayFont(), coreData.getDisplayFontSmall(), coreData.getMenuFontNormal(),
            coreData.getMenuFontBig(), coreData.getMenuFontVeryBig(),  coreData.getConsoleFont()};
  }
  std::vector<Font *> active3D() const {
    return {coreData.getDisplayFont3D(),     coreData.getDisplayFontSmall3D(),
            coreData.getMenuFontNormal3D(),  coreData.getMenuFontBig3D(),
            coreData.getMenuFontVeryBig3D(), coreData.getConsoleFont3D()};
  }
  FontRenderer fonts;
};

TEST_F(CoreDataFontLoad, OnlyTheActiveFamilyExistsAndASecondLoadEndsTheFirst) {
  // The order matters: the 3D family is loaded first and the 2D one last, so the checks after the
  // loop find the 2D fonts active.
  for (bool threeD : {true, false}) {
    SCOPED_TRACE(threeD);
    Renderer::renderText3DEnabled = threeD;
    coreData.loadFonts();
    for (Font *font : threeD ? active3D() : active2D()) EXPECT_NE(font, nullptr);
    for (Font *font : threeD ? active2D() : active3D()) EXPECT_EQ(font, nullptr);
  }
  // The first call's six 3D fonts were ended by the second.
  EXPECT_EQ(fonts.ended.size(), 6u);
  EXPECT_EQ(fonts.fonts.size(), 12u);
  for (Shared::Graphics::ResourceScope rs : fonts.scopes) EXPECT_EQ(rs, Shared::Graphics::rsGlobal);

  // A third load with the same family ends the six 2D fonts of the second, hence 6 + 6 = 12. The
  // type is composed of prefix, size and suffix, as in display-12-d.
  coreData.loadFonts();
  EXPECT_EQ(fonts.ended.size(), 12u);
  EXPECT_EQ(coreData.getDisplayFont()->getType(), "display-12-d");
  EXPECT_EQ(coreData.getDisplayFontSmall()->getType(), "display-11-d");
  EXPECT_EQ(coreData.getMenuFontNormal()->getWidth(), 700);
  EXPECT_EQ(coreData.getMenuFontBig()->getWidth(), 400);
  EXPECT_EQ(coreData.getConsoleFont()->getSize(), 14);
}

TEST_F(CoreDataFontLoad, ALanguagesFontKeysChangeTheirFontsAndASwitchReloads) {
  Renderer::renderText3DEnabled = false;
  KorvaneTest::writeFile(userData + "data/lang/bigsize.lng", "FontMenuBigBaseSize=30\n");
  KorvaneTest::writeFile(userData + "data/lang/bigprefix.lng", "FontMenuBigPrefix=other-\n");
  Vrell::Game::Lang &lang = Vrell::Game::Lang::getInstance();
  // The language switch reaches the core data through the process-wide instance, so this object
  // has to be installed for its fonts to be reloaded.
  CoreData::replaceInstance(&coreData);
  Shared::Graphics::VideoPlayer::setDisabled(true);
  coreData.load();
  // Starts the count afresh, so that the numbers below come from the language switches.
  fonts.ended.clear();

  lang.loadLanguage("bigsize", true);
  EXPECT_EQ(fonts.ended.size(), 6u) << "the switch reloaded the fonts";
  // The base size key belongs to one font: the big one goes to 30 while the very big one stays at
  // 26 and the normal one at 13.
  EXPECT_EQ(coreData.getMenuFontBig()->getType(), "big-30-b");
  EXPECT_EQ(coreData.getMenuFontVeryBig()->getType(), "big-26-b");
  EXPECT_EQ(coreData.getMenuFontNormal()->getType(), "normal-13-n");

  lang.loadLanguage("bigprefix", true);
  // The prefix is shared by the big and the very big font, so both change. The size is back from
  // 30 to 18, because the new language has no size key and nothing carries over from the previous
  // one.
  EXPECT_EQ(coreData.getMenuFontBig()->getType(), "other-18-b");
  EXPECT_EQ(coreData.getMenuFontVeryBig()->getType(), "other-26-b");
  EXPECT_EQ(coreData.getDisplayFont()->getType(), "display-12-d");

  lang.loadLanguage("english", false);
  EXPECT_EQ(fonts.ended.size(), 12u) << "no reload without the request";
}

}  // namespace
