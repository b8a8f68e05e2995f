// The committed core data under data/: every file the core data, the menus, the intro, the lobbies
// and the match read from it, through the engine's own readers.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/core_content.h"
#include "graphics/gl/model_gl.h"
#include "graphics/pixmap.h"
#include "platform/common/file_search.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound.h"
#include "support/test_support.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

namespace fs = std::filesystem;

using Shared::Graphics::Pixmap2D;
using Shared::Platform::RuntimeFlags;
using Shared::Util::Properties;

namespace {

// The macro and the "/" are adjacent literals joined at compile time, so the root ends in a slash
// and the relative paths appended to it here start without one.
const std::string dataRoot = KORVANE_SOURCE_DIR "/";

std::string core(const std::string &relative) {
  return dataRoot + "data/core/" + relative;
}

// Sounds and models read nothing in headless mode.
struct NotHeadless {
  // Member initialisers run before the constructor body, so this keeps the flag as it was before
  // the body clears it.
  bool was = RuntimeFlags::headless;
  NotHeadless() { RuntimeFlags::headless = false; }
  // Restoring in the destructor also covers the early return of a failed ASSERT, so tests that run
  // later in the process see the flag as they would have without this one.
  ~NotHeadless() { RuntimeFlags::headless = was; }
};

// ---------------------------------------------------------------------------------------------
// Textures and pictures

struct TextureCase {
  const char *path;  // below data/core/
  // What its reader must give; 0 where the readers accept any.
  int components;
  int width;
  int height;
};

// Everything but the player colours, which have a test of their own.
const TextureCase textureCases[] = {
    {"menu/textures/logo.tga", 4, 512, 128},
    {"menu/textures/back.tga", 0, 512, 384},
    // The particle sprites are loaded as one-component alpha textures.
    {"misc_textures/fire_particle.tga", 1, 0, 0},
    {"misc_textures/team_color_texture.tga", 1, 0, 0},
    {"misc_textures/snow_particle.tga", 1, 0, 0},
    {"misc_textures/water_splash.tga", 1, 0, 0},
    {"menu/textures/custom_texture.tga", 0, 0, 0},
    {"menu/textures/button_small.tga", 4, 0, 0},
    {"menu/textures/button_big.tga", 4, 0, 0},
    {"menu/textures/line_horizontal.tga", 4, 0, 0},
    {"menu/textures/line_vertical.tga", 4, 0, 0},
    {"menu/textures/checkbox.tga", 4, 0, 0},
    {"menu/textures/checkbox_checked.tga", 4, 0, 0},
    {"misc_textures/game_winner.png", 0, 0, 0},
    {"menu/textures/not_on_server.tga", 0, 0, 0},
    {"menu/textures/on_server_different.tga", 0, 0, 0},
    {"menu/textures/on_server.tga", 0, 0, 0},
    {"menu/textures/on_server_installed.tga", 0, 0, 0},
    // The menu scene gives its water image four components before loading it.
    {"menu/textures/water.tga", 4, 0, 0},
    {"menu/textures/intro1.png", 0, 0, 0},
    {"menu/textures/intro2.png", 0, 0, 0},
    {"misc_textures/observer.jpg", 0, 0, 0},
    {"misc_textures/random.jpg", 0, 0, 0},
    {"misc_textures/mark_cell.png", 0, 0, 0},
    {"misc_textures/unmark_cell.png", 0, 0, 0},
    {"misc_textures/pointer.png", 0, 0, 0},
};

// What the renderer holds of the decoded core textures: they stay in memory for the whole run.
constexpr uint64_t decodedTextureBudgetBytes = 3u << 20;
// The whole of data/core on disk.
constexpr uint64_t coreFolderBudgetBytes = 4u << 20;
// TGA image type of an uncompressed grey image (byte 2 of the header).
constexpr unsigned char tgaGreyImageType = 3;

// Loads each row of the table and adds up the decoded sizes. A picture that does not load ends the
// test at once, because the checks after it would read an empty image; a wrong size or component
// count is only recorded, and the loop goes on.
TEST(CoreDataTextures, EveryPictureLoadsWithTheComponentsAndSizeItsUserAsks) {
  uint64_t decodedBytes = 0;
  for (const TextureCase &c : textureCases) {
    SCOPED_TRACE(c.path);
    Pixmap2D image;
    ASSERT_NO_THROW(image.load(core(c.path)));
    EXPECT_GT(image.getW(), 0);
    EXPECT_GT(image.getH(), 0);
    if (c.components != 0) {
      EXPECT_EQ(image.getComponents(), c.components);
    }
    if (c.width != 0) {
      EXPECT_EQ(image.getW(), c.width);
    }
    if (c.height != 0) {
      EXPECT_EQ(image.getH(), c.height);
    }
    // Looks at the raw file as well as the decoded image: one component alone would not tell an
    // uncompressed grey TGA from another encoding that decodes to the same count.
    if (c.components == 1) {
      const std::string bytes = KorvaneTest::readFile(core(c.path));
      // A TGA header is 18 bytes long, so a longer file has at least some data after it, and
      // reading byte 2 below stays in range.
      ASSERT_GT(bytes.size(), 18u);
      EXPECT_EQ(static_cast<unsigned char>(bytes[2]), tgaGreyImageType);
    }
    // The logo, for example, adds 512 * 128 * 4 = 262144 bytes at one byte a component, a twelfth
    // of the budget of 3145728.
    decodedBytes += image.getPixelByteCount();
  }
  std::printf("decoded core textures: %llu bytes (budget %llu)\n",
              static_cast<unsigned long long>(decodedBytes),
              static_cast<unsigned long long>(decodedTextureBudgetBytes));
  EXPECT_LT(decodedBytes, decodedTextureBudgetBytes);
}

// Collects the red, green and blue of each texture's first pixel in a set. Equal colours collapse
// into one entry, so two players sharing a colour would leave seven entries and fail the final
// count.
TEST(CoreDataTextures, EightPlayerColoursDifferInTheirFirstPixel) {
  std::set<std::vector<int>> colours;
  for (int i = 0; i < 8; ++i) {
    const std::string path = core("faction_textures/faction" + std::to_string(i) + ".tga");
    SCOPED_TRACE(path);
    Pixmap2D image;
    ASSERT_NO_THROW(image.load(path));
    // With fewer than three components the later entries of the pixel would stay at their zero
    // fill and be compared as if they were colour.
    ASSERT_GE(image.getComponents(), 3);
    // Has room for a fourth component, which is left out of the comparison: two textures that
    // differ in alpha alone count as the same colour.
    uint8_t pixel[4] = {};
    image.getPixel(0, 0, pixel);
    colours.insert({pixel[0], pixel[1], pixel[2]});
  }
  EXPECT_EQ(colours.size(), 8u);
}

// Reads the icon through two independent loaders, the engine's own and SDL's, since a bitmap that
// one of them takes may be in a variant the other refuses.
TEST(CoreDataTextures, TheWindowIconIsA32PixelBitmapThatSdlLoads) {
  const std::string path = dataRoot + "data/korvane.bmp";
  Pixmap2D image;
  ASSERT_NO_THROW(image.load(path));
  EXPECT_EQ(image.getW(), 32);
  EXPECT_EQ(image.getH(), 32);
  // SDL returns null on failure, so the assertion has to come before the surface's fields are
  // read.
  SDL_Surface *icon = SDL_LoadBMP(path.c_str());
  ASSERT_NE(icon, nullptr) << SDL_GetError();
  EXPECT_EQ(icon->w, 32);
  EXPECT_EQ(icon->h, 32);
  // The caller owns the surface. The size checks above are EXPECTs, which do not return, so this
  // line is reached even when they fail.
  SDL_FreeSurface(icon);
}

// ---------------------------------------------------------------------------------------------
// Models

TEST(CoreDataModels, EveryModelLoadsAndTheMenuSceneIsAnimated) {
  NotHeadless graphics;
  // Nine models in all: the menu scene, three for the intro and five characters.
  std::vector<std::string> models = {"menu/main_model/menu_main.v3d"};
  for (int i = 1; i <= 3; ++i)
    models.push_back("menu/main_model/intro" + std::to_string(i) + ".v3d");
  for (int i = 0; i < 5; ++i) {
    models.push_back("menu/about_models/character" + std::to_string(i) + ".v3d");
  }
  for (const std::string &relative : models) {
    SCOPED_TRACE(relative);
    Shared::Graphics::Gl::ModelGl model;
    ASSERT_NO_THROW(model.load(core(relative)));
    ASSERT_GT(model.getMeshCount(), 0u);
    EXPECT_GT(model.getTriangleCount(), 0u);
    // Takes the largest frame count over the meshes, so a model counts as animated as soon as one
    // of its meshes has more than one frame; still meshes beside it are fine.
    uint32_t frames = 0;
    for (uint32_t m = 0; m < model.getMeshCount(); ++m) {
      frames = std::max(frames, model.getMesh(static_cast<int>(m))->getFrameCount());
    }
    // The scene's mill turns and its waves roll; every other model moves too.
    EXPECT_GT(frames, 1u);
  }
  // The intro takes every "intro*.v3d" beside the menu scene: exactly its three models.
  std::vector<std::string> intro;
  // The search gives bare file names without their folder. Comparing whole vectors checks the
  // order too, and a stray intro4.v3d beside the others would fail here.
  Shared::PlatformCommon::findAll(core("menu/main_model/intro*.v3d"), intro);
  EXPECT_EQ(intro, (std::vector<std::string>{"intro1.v3d", "intro2.v3d", "intro3.v3d"}));
}

// ---------------------------------------------------------------------------------------------
// Sounds and music

// The sound players stream at most this many bits a second from a core file.
constexpr uint32_t maxBitRate = 200000;

// Playing time of uncompressed samples. At 22050 samples a second, 2 channels and 16 bits, a
// second takes 22050 * 2 * 16 / 8 = 88200 bytes, so 176400 bytes last 2 seconds. The cast comes
// first so that the whole product and both divisions are done in floating point.
double secondsOf(const Shared::Sound::SoundInfo &info) {
  const double bytesPerSecond = static_cast<double>(info.getSamplesPerSecond()) *
                                info.getChannels() * info.getBitsPerSample() / 8;
  return info.getSize() / bytesPerSecond;
}

// Loads twelve short effects completely into memory, six of the menu and six of the water, in
// contrast to the music below, which is read piece by piece.
TEST(CoreDataSounds, EffectsDecodeWholeAndLastUnderASecond) {
  NotHeadless sound;
  std::vector<std::string> effects;
  for (const char *name : {"click_a", "click_b", "click_c", "attention", "highlight", "sonar"}) {
    effects.push_back(std::string("menu/sound/") + name + ".wav");
  }
  for (int i = 0; i < 6; ++i) effects.push_back("water_sounds/water" + std::to_string(i) + ".wav");
  for (const std::string &relative : effects) {
    SCOPED_TRACE(relative);
    Shared::Sound::StaticSound effect;
    ASSERT_NO_THROW(effect.load(core(relative)));
    // The reference points at information held through the effect, so it is used only while the
    // effect of this round is alive.
    const Shared::Sound::SoundInfo &info = *effect.getInfo();
    ASSERT_NE(effect.getSamples(), nullptr);
    EXPECT_GT(info.getSize(), 0u);
    EXPECT_LT(secondsOf(info), 1.0);
    EXPECT_LT(info.getBitRate(), maxBitRate);
  }
}

// Checks each piece twice: first the length computed from the stream's announced size, then the
// announced size itself, by decoding to the end and counting the bytes.
TEST(CoreDataSounds, MusicStreamsForItsLengthAndReadsToTheEnd) {
  NotHeadless sound;
  struct Music {
    const char *path;
    double minSeconds;
    double maxSeconds;
  };
  // The first two pieces must keep within half a second of 20 and 60 seconds; the two battle
  // endings may last anything from 5 to 30.
  const Music pieces[] = {{"menu/music/intro_music.ogg", 19.5, 20.5},
                          {"menu/music/menu_music.ogg", 59.5, 60.5},
                          {"menu/music/battle_end_win.ogg", 5, 30},
                          {"menu/music/battle_end_lose.ogg", 5, 30}};
  for (const Music &piece : pieces) {
    SCOPED_TRACE(piece.path);
    Shared::Sound::StrSound stream;
    ASSERT_NO_THROW(stream.open(core(piece.path)));
    const Shared::Sound::SoundInfo &info = *stream.getInfo();
    EXPECT_GT(info.getBitRate(), 0u);
    EXPECT_LT(info.getBitRate(), maxBitRate);
    EXPECT_GE(secondsOf(info), piece.minSeconds);
    EXPECT_LE(secondsOf(info), piece.maxSeconds);
    // The whole stream decodes: as many bytes as the stream announces.
    std::vector<uint8_t> buffer(1 << 16);
    // Kept in 64 bits so that the sum cannot wrap, whatever number of 32-bit reads it takes.
    uint64_t total = 0;
    // A read may return less than the 65536 bytes asked for, so the loop adds what it got and
    // stops only at 0, the end of the stream.
    for (uint32_t got;
         (got = stream.read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;) {
      total += got;
    }
    EXPECT_EQ(total, info.getSize());
  }
}

// ---------------------------------------------------------------------------------------------
// The menu scene and the intro: menu.xml

enum class Form { boolean, integer, real, restricted };

// One row of the table of required attributes: the names listed together share an element and a
// form. An element whose attributes differ in form has several rows, as intro/show-intro-pictures
// does.
struct Attribute {
  std::string element;  // path from the root, "/" between names
  std::vector<std::string> names;
  Form form;
};

// Builds the list of what menu.xml must hold. The rows written out are followed by generated
// camera rows: 11 cameras with a position and a rotation each give 22 rows of x, y and z, or 66
// attributes. A new menu screen with its own camera needs its name in that list.
std::vector<Attribute> menuRequirements() {
  std::vector<Attribute> table = {
      {"water", {"value"}, Form::boolean},
      {"fog", {"value"}, Form::boolean},
      {"rain", {"value"}, Form::boolean},
      {"intro/camera/start-position", {"x", "y", "z"}, Form::real},
      {"intro/camera/start-rotation", {"x", "y", "z"}, Form::real},
      {"intro/intro-time", {"value"}, Form::integer},
      {"intro/appear-time", {"value"}, Form::integer},
      {"intro/show-time", {"value"}, Form::integer},
      {"intro/disappear-time", {"value"}, Form::integer},
      {"intro/show-intro-pictures", {"value", "time"}, Form::integer},
      {"intro/show-intro-pictures", {"random"}, Form::boolean},
      {"intro/show-intro-models", {"value", "random"}, Form::boolean},
      {"intro/show-intro-models", {"min-anim-speed", "max-anim-speed"}, Form::real},
      {"intro/menu-music-path", {"value"}, Form::restricted},
      {"intro/menu-intro-music", {"value"}, Form::restricted},
      {"intro/menu-music", {"value"}, Form::restricted},
  };
  // The scene's start camera, and one camera per menu screen.
  for (const char *camera : {"start", "about", "root", "config", "new-game", "connected-game",
                             "join-game", "masterserver", "mods", "scenario", "info"}) {
    for (const char *part : {"-position", "-rotation"}) {
      // The camera name and the part are joined without a slash, because they form one element
      // name: "start" and "-position" give "camera/start-position".
      table.push_back({std::string("camera/") + camera + part, {"x", "y", "z"}, Form::real});
    }
  }
  return table;
}

// Parses menu.xml anew for each test, as GoogleTest builds a new fixture object every time, and
// offers lookups by path on the parsed tree.
class MenuXml : public testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so the bodies can use the root
  // without checking it.
  void SetUp() override {
    ASSERT_NO_THROW(tree.load(core("menu/menu.xml"), Properties::buildTagReplacementMap()));
    root = tree.getRootNode();
    ASSERT_NE(root, nullptr);
  }

  // Walks down from the root one name at a time. For "intro/camera/start-position" the slashes are
  // at 5 and 12 and the size is 27: the steps take "intro", "camera" and "start-position", then
  // from becomes 28 and the loop ends. A path without a slash takes a single step.
  Shared::Xml::XmlNode *node(const std::string &path) const {
    Shared::Xml::XmlNode *at = root;
    std::size_t from = 0;
    while (from <= path.size()) {
      // After the last name find gives npos, which min cuts down to the size of the path. Without
      // that, slash + 1 would wrap to 0 and the walk would start over from the first name.
      const std::size_t slash = std::min(path.find('/', from), path.size());
      at = at->getChild(path.substr(from, slash - from));
      from = slash + 1;
    }
    return at;
  }
  // The text of an attribute, read through the same getter as the restricted form in the table
  // above.
  std::string value(const std::string &path, const std::string &attribute = "value") const {
    return node(path)->getAttribute(attribute)->getRestrictedValue();
  }

  Shared::Xml::XmlTree tree{Shared::Xml::xmlEngineRapidXml};
  // Points into the tree and is not owned here; it is valid for as long as the tree member is.
  Shared::Xml::XmlNode *root = nullptr;
};

TEST_F(MenuXml, EveryElementAndAttributeTheSceneTheScreensAndTheIntroReadIsThereInItsForm) {
  for (const Attribute &required : menuRequirements()) {
    for (const std::string &name : required.names) {
      SCOPED_TRACE(required.element + " " + name);
      // Reads the attribute with the getter of its form and drops the result, as only a failure
      // matters. The lookups of the element and the attribute are inside the lambda too, so an
      // exception from them is reported under this trace and the loop moves on to the next name.
      const auto read = [&] {
        const Shared::Xml::XmlAttribute *attribute = node(required.element)->getAttribute(name);
        switch (required.form) {
          case Form::boolean:
            attribute->getBoolValue();
            break;
          case Form::integer:
            attribute->getIntValue();
            break;
          case Form::real:
            attribute->getFloatValue();
            break;
          case Form::restricted:
            attribute->getRestrictedValue();
            break;
        }
      };
      // The helper turns an exception into its message, so a failed check prints the reason beside
      // the element and attribute named in the trace.
      EXPECT_EQ(KorvaneTest::errorMessageOf(read), "(no error)");
    }
  }
  // Values read only when the switch before them is on.
  if (node("water")->getAttribute("value")->getBoolValue()) {
    EXPECT_NO_THROW(node("water")->getAttribute("height")->getFloatValue());
  }
  if (node("fog")->getAttribute("value")->getBoolValue()) {
    EXPECT_GT(node("fog")->getAttribute("density")->getFloatValue(), 0.0f);
  }
}

// Checks what single values cannot show: that the intro's times add up, that the range of
// animation speeds is not reversed, and that folder and file name together lead to a real file.
TEST_F(MenuXml, TheIntroTimingsFitTogetherAndItsMusicNamesCommittedFiles) {
  const auto number = [this](const std::string &path) {
    return node("intro/" + path)->getAttribute("value")->getIntValue();
  };
  // The time to disappear counts twice. With 500 to appear, 2500 to show and 500 to disappear, a
  // cycle is 500 + 2500 + 2 * 500 = 4000, and the intro time below must then be at least 3 * 4000
  // = 12000.
  const int cycle = number("appear-time") + number("show-time") + 2 * number("disappear-time");
  // Three texts without start keys: the third starts at two cycles and ends a cycle later.
  EXPECT_LE(3 * cycle, number("intro-time"));
  const Shared::Xml::XmlNode *models = node("intro/show-intro-models");
  // Equal speeds pass: they leave a range of a single value.
  EXPECT_LE(models->getAttribute("min-anim-speed")->getFloatValue(),
            models->getAttribute("max-anim-speed")->getFloatValue());
  // The core data opens "data/core/" + folder + file, whatever slashes that doubles.
  const std::string folder = value("intro/menu-music-path");
  for (const char *music : {"menu-intro-music", "menu-music"}) {
    const std::string path =
        dataRoot + "data/core/" + folder + value(std::string("intro/") + music);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
  }
}

// ---------------------------------------------------------------------------------------------
// The prepared match setups: data/*.kvg

enum class KvgForm { text, integer, boolean, unsignedInteger };

// A key of the setup file and the form its value must have. For the keys of a slot the name is
// stored without the slot number, which the test appends.
struct KvgKey {
  const char *key;
  KvgForm form;
};

// The writer's order: 21 match keys, then 7 keys a slot for each of the 8 slots.
const KvgKey matchKeys[] = {{"Description", KvgForm::text},
                            {"MapFilterIndex", KvgForm::integer},
                            {"Map", KvgForm::text},
                            {"Tileset", KvgForm::text},
                            {"TechTree", KvgForm::text},
                            {"DefaultUnits", KvgForm::boolean},
                            {"DefaultResources", KvgForm::boolean},
                            {"DefaultVictoryConditions", KvgForm::boolean},
                            {"FogOfWar", KvgForm::boolean},
                            {"AdvancedIndex", KvgForm::integer},
                            {"AllowObservers", KvgForm::boolean},
                            {"FlagTypes1", KvgForm::unsignedInteger},
                            {"EnableObserverModeAtEndGame", KvgForm::boolean},
                            {"AiAcceptSwitchTeamPercentChance", KvgForm::integer},
                            {"FallbackCpuMultiplier", KvgForm::integer},
                            {"PathFinderType", KvgForm::integer},
                            {"EnableServerControlledAI", KvgForm::boolean},
                            {"NetworkFramePeriod", KvgForm::integer},
                            {"NetworkPauseGameForLaggedClients", KvgForm::boolean},
                            {"FactionThisFactionIndex", KvgForm::integer},
                            {"FactionCount", KvgForm::integer}};
// The slot number follows each of these directly, so slot 3 has FactionControlForIndex3 to
// FactionPlayerUUIDForIndex3.
const KvgKey slotKeys[] = {{"FactionControlForIndex", KvgForm::integer},
                           {"ResourceMultiplierIndex", KvgForm::integer},
                           {"FactionTeamForIndex", KvgForm::integer},
                           {"FactionStartLocationForIndex", KvgForm::integer},
                           {"FactionTypeNameForIndex", KvgForm::text},
                           {"FactionPlayerNameForIndex", KvgForm::text},
                           {"FactionPlayerUUIDForIndex", KvgForm::text}};
constexpr int slotCount = 8;
// 21 + 8 * 7 = 77 lines.
constexpr std::size_t kvgLineCount = 21 + slotCount * 7;
// Ties the numbers in the line count to the tables. The test below indexes the file's lines and
// the expected keys up to that count, so a key added to a table must not compile until the count
// follows.
static_assert(std::size(matchKeys) == 21 && std::size(slotKeys) == 7);

// Controls of a slot (the match's control types).
constexpr int controlClosed = 0;
constexpr int controlNetwork = 5;
constexpr int controlHuman = 7;
// True for controls 1 to 4 and 8 to 11. The values between the two ranges are left out, among them
// network (5) and human (7), and so is closed (0).
bool isComputer(int control) {
  return (control >= 1 && control <= 4) || (control >= 8 && control <= 11);
}

// What one setup file must contain. Slots beyond the end of controls are expected to be closed, so
// a list of two entries also makes a statement about slots 2 to 7.
struct SetupCase {
  const char *file;  // below data/
  const char *map;
  int factionCount;
  // The controls of the open slots, slot by slot; the rest are closed.
  std::vector<int> controls;
};

// In both rows the faction count equals the number of controls listed; the test checks the two
// against separate keys of the file, so they have to be changed together.
const SetupCase setupCases[] = {
    {"defaultGameSetup.kvg", "split_estuary", 2, {controlHuman, 2}},
    {"defaultNetworkGameSetup.kvg",
     "stone_ring",
     4,
     {controlHuman, controlNetwork, controlNetwork, controlNetwork}},
};

struct Line {
  std::string key;
  std::string value;
};

// Splits each line at its first "=", so "Map=split_estuary" gives "Map" and "split_estuary", and a
// further "=" stays in the value. A line without one is kept whole as the key with a marker as its
// value, so it still counts and shows up in the comparison. A file that cannot be opened gives no
// lines.
std::vector<Line> kvgLines(const std::string &path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    const std::size_t equals = text.find('=');
    lines.push_back(equals == std::string::npos
                        ? Line{text, "<no =>"}
                        : Line{text.substr(0, equals), text.substr(equals + 1)});
  }
  return lines;
}

// Reads each file in two ways: as raw lines, which keep order and exact text, and through the
// engine's Properties, which shows that the values can be read. Afterwards it compares the values
// with the row of the setup.
TEST(CoreDataSetups, BothSetupsHoldTheWritersSeventySevenLinesInOrderWithValuesTheReaderTakes) {
  for (const SetupCase &setup : setupCases) {
    SCOPED_TRACE(setup.file);
    const std::string path = dataRoot + "data/" + setup.file;
    const std::vector<Line> lines = kvgLines(path);
    // Has to be fatal: the loop below indexes the lines up to this count.
    ASSERT_EQ(lines.size(), kvgLineCount);
    Properties properties;
    ASSERT_NO_THROW(properties.load(path));

    // Runs parallel to expectedKeys: the same index gives the form here and the full key there.
    // Key k of slot s is at 21 + 7 * s + k, so FactionTeamForIndex2 is at 21 + 14 + 2 = 37.
    std::vector<KvgKey> expected(std::begin(matchKeys), std::end(matchKeys));
    std::vector<std::string> expectedKeys;
    for (const KvgKey &key : matchKeys) expectedKeys.push_back(key.key);
    for (int slot = 0; slot < slotCount; ++slot) {
      // Start locations 0 to 7 in slot order: the writer's suffix is the slot number too.
      for (const KvgKey &key : slotKeys) {
        expected.push_back(key);
        expectedKeys.push_back(key.key + std::to_string(slot));
      }
    }
    for (std::size_t i = 0; i < kvgLineCount; ++i) {
      SCOPED_TRACE(expectedKeys[i]);
      EXPECT_EQ(lines[i].key, expectedKeys[i]);
      const std::string &key = expectedKeys[i];
      switch (expected[i].form) {
        case KvgForm::text:
          // Reading by line removes the newline but leaves a carriage return, so a file saved with
          // Windows line ends would carry one at the end of its texts.
          EXPECT_EQ(lines[i].value.find('\r'), std::string::npos);
          break;
        case KvgForm::integer:
          EXPECT_NO_THROW(properties.getInt(key));
          break;
        case KvgForm::boolean:
          // Compares the raw text, so spellings such as "true" are refused even if a reader were
          // to take them.
          EXPECT_TRUE(lines[i].value == "0" || lines[i].value == "1") << lines[i].value;
          break;
        case KvgForm::unsignedInteger:
          // Read as a signed number, so a value written with a minus sign is caught here.
          EXPECT_GE(properties.getInt(key), 0);
          break;
      }
    }

    EXPECT_EQ(properties.getString("Map"), setup.map);
    EXPECT_EQ(properties.getString("Tileset"), "reedmere");
    EXPECT_EQ(properties.getString("TechTree"), "tideforge");
    EXPECT_EQ(properties.getInt("FactionCount"), setup.factionCount);
    EXPECT_EQ(properties.getInt("FactionThisFactionIndex"), 0);
    for (int slot = 0; slot < slotCount; ++slot) {
      const std::string n = std::to_string(slot);
      const int control = properties.getInt("FactionControlForIndex" + n);
      // Also guards the index in the next check: controls is read only for slots it has an entry
      // for.
      const bool open = slot < static_cast<int>(setup.controls.size());
      EXPECT_EQ(control, open ? setup.controls[static_cast<std::size_t>(slot)] : controlClosed)
          << n;
      // Each slot starts at the location of its own number. The suffixes built above rely on this,
      // since they stand for the start location as well as the slot.
      EXPECT_EQ(properties.getInt("FactionStartLocationForIndex" + n), slot);
      // Names of players are kept only for human slots.
      if (control != controlHuman) {
        EXPECT_EQ(properties.getString("FactionPlayerNameForIndex" + n), "");
      }
      // Closed slots must name a faction too; the next test looks up the faction of all eight.
      EXPECT_FALSE(properties.getString("FactionTypeNameForIndex" + n).empty());
    }
  }
  // The single-player setup: the human plays brinefolk against a computer's emberkin.
  Properties single;
  single.load(dataRoot + "data/defaultGameSetup.kvg");
  EXPECT_EQ(single.getString("FactionTypeNameForIndex0"), "brinefolk");
  EXPECT_TRUE(isComputer(single.getInt("FactionControlForIndex1")));
  EXPECT_EQ(single.getString("FactionTypeNameForIndex1"), "emberkin");
  // On one team the human and the computer would be allies, and the match would have no opponent.
  EXPECT_NE(single.getInt("FactionTeamForIndex0"), single.getInt("FactionTeamForIndex1"));
}

// Follows the names in the setups to the files they stand for. A missing file in an existing
// folder fails the test, while missing folders are gathered and turn the result into a skip at the
// end.
TEST(CoreDataSetups, TheNamedMapTilesetTechTreeAndFactionsExist) {
  std::set<std::string> absentFolders;
  // A named item whose folder has not been committed yet is noted; one whose folder exists must
  // be there.
  const auto expectIn = [&](const std::string &folder, const std::vector<std::string> &candidates) {
    // The check is made per folder, so one tileset or tech tree can be absent while the other
    // names are still checked.
    if (!fs::is_directory(dataRoot + folder)) {
      absentFolders.insert(folder);
      return;
    }
    bool found = false;
    // One candidate is enough. A map may exist in either of its two formats, so for split_estuary
    // either maps/split_estuary.kvq or maps/split_estuary.vxb will do.
    for (const std::string &candidate : candidates)
      found = found || fs::is_regular_file(dataRoot + candidate);
    EXPECT_TRUE(found) << candidates.front();
  };
  for (const SetupCase &setup : setupCases) {
    SCOPED_TRACE(setup.file);
    Properties properties;
    properties.load(dataRoot + "data/" + setup.file);
    const std::string map = properties.getString("Map");
    expectIn("maps", {"maps/" + map + ".kvq", "maps/" + map + ".vxb"});
    const std::string tileset = properties.getString("Tileset");
    expectIn("tilesets/" + tileset, {"tilesets/" + tileset + "/" + tileset + ".xml"});
    const std::string tech = properties.getString("TechTree");
    const std::string techFolder = "techs/" + tech;
    expectIn(techFolder, {techFolder + "/" + tech + ".xml"});
    // Goes through all eight slots, closed ones included, as each of them names a faction.
    for (int slot = 0; slot < slotCount; ++slot) {
      const std::string faction =
          properties.getString("FactionTypeNameForIndex" + std::to_string(slot));
      expectIn(techFolder, {techFolder + "/factions/" + faction + "/" + faction + ".xml"});
    }
  }
  // The set lists a folder once even if both setups and several slots asked for it. A failure
  // recorded before this point still counts: GoogleTest reports a test as failed rather than
  // skipped when it has both.
  if (!absentFolders.empty()) {
    std::string missing;
    for (const std::string &folder : absentFolders) missing += " " + folder;
    GTEST_SKIP() << "not committed yet:" << missing;
  }
}

// ---------------------------------------------------------------------------------------------
// The generator

std::set<std::string> filesBelow(const std::string &folder) {
  std::set<std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return files;
}

// The extension with its dot, such as ".tga", or an empty text if there is none; upper and lower
// case are kept as they are.
std::string extensionOf(const std::string &path) {
  return fs::path(path).extension().string();
}

// Pixmaps decoded from two files, compared pixel by pixel within tolerance.
void expectSamePicture(const std::string &expectedPath, const std::string &actualPath,
                       int tolerance) {
  Pixmap2D expected, actual;
  expected.load(expectedPath);
  actual.load(actualPath);
  // The three assertions make sure that both images have the same number of bytes before the loop
  // indexes them with one counter. A failure returns from this helper only, and the calling loop
  // goes on to the next file.
  ASSERT_EQ(expected.getW(), actual.getW());
  ASSERT_EQ(expected.getH(), actual.getH());
  ASSERT_EQ(expected.getComponents(), actual.getComponents());
  // Keeps the largest difference, so a bad picture gives one failure with one number instead of a
  // line for each byte.
  int worst = 0;
  for (uint64_t i = 0; i < expected.getPixelByteCount(); ++i) {
    worst = std::max(worst, std::abs(expected.getPixels()[i] - actual.getPixels()[i]));
  }
  EXPECT_LE(worst, tolerance);
}

// JPEG encoders of other libjpeg builds may round a few values differently.
constexpr int jpegTolerance = 8;

// Runs the generator into a scratch folder and compares in two steps: first the lists of files,
// then their contents, with a comparison that suits each format. Changing the generator therefore
// means committing its new output along with it.
TEST(CoreDataGenerator, MakeCoreRewritesEveryCommittedBinaryAndTheTreeHoldsNothingElse) {
  const std::string generatedRoot = KorvaneTest::scratchDir() + "generated";
  KorvaneCore::writeCoreContent(generatedRoot);
  std::set<std::string> generated = filesBelow(generatedRoot + "/data");
  std::set<std::string> committed = filesBelow(dataRoot + "data/core");
  std::set<std::string> committedData;
  // The generated list starts at data/ and the committed one at data/core/, so the prefix is added
  // to make the names match.
  for (const std::string &file : committed) committedData.insert("core/" + file);
  committedData.insert("korvane.bmp");
  // The one hand-written file of the tree: the scene and intro description.
  generated.insert("core/menu/menu.xml");
  // Comparing the sets works in both directions: a committed file the generator no longer writes
  // fails just like a generated one that was not committed.
  EXPECT_EQ(generated, committedData);

  NotHeadless sound;
  for (const std::string &file : committedData) {
    // Written by hand, so there is no fresh copy to compare it with.
    if (file == "core/menu/menu.xml") continue;
    SCOPED_TRACE(file);
    const std::string ours = dataRoot + "data/" + file;
    const std::string fresh = generatedRoot + "/data/" + file;
    const std::string extension = extensionOf(file);
    if (extension == ".png") {
      // PNG is lossless, so the decoded pixels must be equal even where the compressed bytes
      // differ.
      expectSamePicture(ours, fresh, 0);
    } else if (extension == ".jpg") {
      expectSamePicture(ours, fresh, jpegTolerance);
    } else if (extension == ".ogg") {
      // Another libvorbis build may pick other bits for the same samples.
      Shared::Sound::StrSound a, b;
      // Both streams are only opened: channels, sample rate and decoded size are compared, not the
      // samples.
      a.open(ours);
      b.open(fresh);
      EXPECT_EQ(a.getInfo()->getChannels(), b.getInfo()->getChannels());
      EXPECT_EQ(a.getInfo()->getSamplesPerSecond(), b.getInfo()->getSamplesPerSecond());
      EXPECT_EQ(a.getInfo()->getSize(), b.getInfo()->getSize());
    } else {
      // TGA, BMP, WAV and V3D come out byte for byte on every machine.
      EXPECT_TRUE(KorvaneTest::readFile(ours) == KorvaneTest::readFile(fresh));
    }
  }
}

TEST(CoreDataGenerator, TheTreeKeepsItsSizeAndHoldsNoFontFile) {
  uint64_t bytes = 0;
  for (const std::string &file : filesBelow(dataRoot + "data/core")) {
    bytes += fs::file_size(dataRoot + "data/core/" + file);
  }
  std::printf("data/core: %llu bytes (budget %llu)\n", static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(coreFolderBudgetBytes));
  // The limit is 4194304 bytes, and a folder of exactly that size already fails.
  EXPECT_LT(bytes, coreFolderBudgetBytes);
  // The fonts come from the system's packages; none is shipped with the data.
  for (const std::string &file : filesBelow(dataRoot + "data")) {
    const std::string extension = extensionOf(file);
    EXPECT_TRUE(extension != ".ttf" && extension != ".otf" && extension != ".pfb") << file;
  }
}

}  // namespace
