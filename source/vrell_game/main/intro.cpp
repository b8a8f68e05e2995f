/*
 * Runs the opening screen: timed texts, pictures and 3D models, or a video, until the main menu
 * takes over. The constructor loads everything in a fixed order, because the times read from the
 * menu file decide when the items start. From then on update() advances timer and the animation,
 * and render() turns timer into elapsed milliseconds to choose the model and each item's opacity.
 * A key, a click or a played video leaves through mouseUpLeft(), which switches the music; running
 * out of time calls leaveForMainMenu() directly and leaves the music alone.
 */
#include "main/intro.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/model.h"
#include "graphics/quaternion.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/conversion.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::Chrono;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *menuFile = "data/core/menu/menu.xml";
constexpr const char *introModelFolder = "data/core/menu/main_model/";
constexpr const char *introModelPattern = "intro*.v3d";
// A shuffle that keeps missing this often takes the lowest free index instead.
constexpr int maxShuffleMisses = 10000;
// The menu file gives rotations in degrees and the Euler angles are built from radians: 90 becomes
// about 1.5708.
constexpr float degreesToRadians = 2.0f * 3.1415925f / 360.0f;

Vec3f readVec3f(const Shared::Xml::XmlNode *node) {
  return Vec3f(node->getAttribute("x")->getFloatValue(), node->getAttribute("y")->getFloatValue(),
               node->getAttribute("z")->getFloatValue());
}

// A translated position: "+n" and "-n" count from the screen's centre, a plain number from its
// edge, and a missing key centres.
int translatedPosition(Lang &lang, const std::string &key, int centre) {
  // -1 is a marker rather than a coordinate: render() centres a text whose x or y is below 0. With
  // a centre of 400, "+50" gives 450, "-50" gives 350 and "50" stays 50.
  if (!lang.hasString(key)) return -1;
  const std::string value = lang.get(key);
  const int number = Shared::Util::parseInt(value);
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) return centre + number;
  return number;
}

struct FontPair {
  Shared::Graphics::Font2D *font;
  Shared::Graphics::Font3D *font3D;
};

// Returns the 2D and 3D forms of one font together, since render() picks between them on each
// frame. An unknown type, or the empty one readTexts() passes when the key is missing, gets the
// very big menu font.
FontPair fontOfType(const std::string &type) {
  const CoreData &coreData = CoreData::getInstance();
  if (type == "displaynormal") return {coreData.getDisplayFont(), coreData.getDisplayFont3D()};
  if (type == "displaysmall") {
    return {coreData.getDisplayFontSmall(), coreData.getDisplayFontSmall3D()};
  }
  if (type == "menunormal") return {coreData.getMenuFontNormal(), coreData.getMenuFontNormal3D()};
  if (type == "menubig") return {coreData.getMenuFontBig(), coreData.getMenuFontBig3D()};
  if (type == "consolenormal") return {coreData.getConsoleFont(), coreData.getConsoleFont3D()};
  return {coreData.getMenuFontVeryBig(), coreData.getMenuFontVeryBig3D()};
}

// Seeds from the clock divided by divisor. Callers change the divisor between draws, so that two
// draws within the same millisecond need not repeat the same seed and number. A divisor below 1
// counts as 1, which keeps the division valid.
void reseed(int divisor) {
  std::srand(static_cast<unsigned>(Chrono::getCurrentMillis() / std::max(divisor, 1)));
}

}  // namespace

int Intro::introTime = Intro::defaultIntroTime;
int Intro::appearTime = Intro::defaultAppearTime;
int Intro::showTime = Intro::defaultShowTime;
int Intro::disappearTime = Intro::defaultDisappearTime;

Intro::Intro(Program *program) : ProgramState(program) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  CoreData &coreData = CoreData::getInstance();
  const bool videoAvailable = Shared::Graphics::VideoPlayer::isBackendAvailable();
  // The music starts here only when no video can play; the same two conditions are tested the
  // other way round in playIntroVideo().
  if (!RuntimeFlags::headless && (!videoAvailable || !coreData.hasIntroVideoFilename())) {
    SoundRenderer::getInstance().playMusic(coreData.getIntroMusic());
  }

  const Metrics &metrics = Metrics::getInstance();
  const int w = metrics.getVirtualWidth();
  const int h = metrics.getVirtualHeight();
  Renderer &renderer = Renderer::getInstance();
  renderer.initMenu(nullptr);
  camera.setPosition(startPosition);
  camera.setOrientation(Shared::Graphics::Quaternion(Shared::Graphics::EulerAngles(0, 0, 0)));
  // The four times are static and keep what an earlier intro read, so they return to their
  // defaults before the menu file is read again. Without this, a file that has no intro element
  // would run on old values.
  introTime = defaultIntroTime;
  appearTime = defaultAppearTime;
  showTime = defaultShowTime;
  disappearTime = defaultDisappearTime;

  // Has to precede the steps below: it sets the model and picture options they test and the times
  // that readTexts() builds its schedule from.
  readMenuFile();
  if (showModels) {
    loadModels();
    if (shuffleModelOrder) shuffleModels();
  }
  const int c = readTexts(w, h);
  Lang &lang = Lang::getInstance();
  // The start for models and corner pictures when no translated time is given. With four items
  // that have no times of their own, readTexts() returns 3, so the start is three cycles in,
  // together with the fourth item.
  const int defaultStart = cycleTime() * c;
  modelShowTime = lang.hasString("IntroModelStartMilliseconds")
                      ? Shared::Util::parseInt(lang.get("IntroModelStartMilliseconds"))
                      : defaultStart;
  // The texture count must be above 0 here, because the shuffle in placeCornerPictures() takes a
  // remainder by it.
  if (pictureCount > 0 && coreData.getIntroTextureCount() > 0) {
    const int start = lang.hasString("IntroTextureStartMilliseconds")
                          ? Shared::Util::parseInt(lang.get("IntroTextureStartMilliseconds"))
                          : defaultStart;
    placeCornerPictures(pictureCount, pictureInterval, shufflePictures, start, w, h);
  }

  if (!RuntimeFlags::headless) renderer.swapBuffers();
  playIntroVideo();
}

Intro::~Intro() = default;

void Intro::readMenuFile() {
  const std::string path =
      resolveCoreDataPath(getReadWriteDataPath(GameConstants::dataPathKey), menuFile);
  // The core data's load already failed on a missing menu file; the intro is also the screen
  // the shell returns to after an error, so it shows its defaults rather than fail again.
  if (!Shared::PlatformCommon::fileExists(path)) return;
  Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
  xmlTree.load(path, Shared::Util::Properties::buildTagReplacementMap());
  const Shared::Xml::XmlNode *root = xmlTree.getRootNode();
  // Only the intro element is optional: its children are read below without a hasChild() test, so
  // a file that has the element is expected to carry them all.
  if (!root->hasChild("intro")) return;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  const Shared::Xml::XmlNode *intro = root->getChild("intro");

  const Shared::Xml::XmlNode *cameraNode = intro->getChild("camera");
  // Kept apart from the camera as well, because render() hands it to renderMenuModels() on each
  // frame.
  startPosition = readVec3f(cameraNode->getChild("start-position"));
  camera.setPosition(startPosition);
  const Vec3f rotation = readVec3f(cameraNode->getChild("start-rotation"));
  camera.setOrientation(Shared::Graphics::Quaternion(
      Shared::Graphics::EulerAngles(rotation.x * degreesToRadians, rotation.y * degreesToRadians,
                                    rotation.z * degreesToRadians)));

  const auto value = [&](const char *child) {
    return intro->getChild(child)->getAttribute("value")->getIntValue();
  };
  introTime = value("intro-time");
  appearTime = value("appear-time");
  showTime = value("show-time");
  disappearTime = value("disappear-time");

  const Shared::Xml::XmlNode *pictures = intro->getChild("show-intro-pictures");
  pictureCount = pictures->getAttribute("value")->getIntValue();
  pictureInterval = pictures->getAttribute("time")->getIntValue();
  shufflePictures = pictures->getAttribute("random")->getBoolValue();

  const Shared::Xml::XmlNode *modelNode = intro->getChild("show-intro-models");
  showModels = modelNode->getAttribute("value")->getBoolValue();
  shuffleModelOrder = modelNode->getAttribute("random")->getBoolValue();
  minAnimSpeed = modelNode->getAttribute("min-anim-speed")->getFloatValue();
  maxAnimSpeed = modelNode->getAttribute("max-anim-speed")->getFloatValue();
}

// Fills models from the first folder that has a matching file; the two folders are never merged.
// The order found is the order shown unless shuffleModels() runs afterwards.
void Intro::loadModels() {
  Renderer &renderer = Renderer::getInstance();
  const std::string dataFolder = getReadWriteDataPath(GameConstants::dataPathKey);
  // The user's core-data folder first, then the data folder itself.
  for (const std::string &base : {resolveCoreDataPath(dataFolder, ""), dataFolder}) {
    std::vector<std::string> files;
    Shared::PlatformCommon::findAll(base + introModelFolder + introModelPattern, files, false,
                                    false);
    for (const std::string &file : files) {
      Shared::Graphics::Model *model = renderer.newModel(Shared::Graphics::rsMenu);
      if (model == nullptr) continue;
      model->load(base + introModelFolder + file);
      models.push_back(model);
    }
    // Tests the files found rather than the models made, so a folder whose models were all skipped
    // for a null newModel() still ends the search.
    if (!files.empty()) return;
  }
}

// Puts the models in random order by drawing indexes until each has been taken once. With no
// models the loop body never runs, so the remainder by count is never taken with 0.
void Intro::shuffleModels() {
  const int count = static_cast<int>(models.size());
  std::vector<Shared::Graphics::Model *> order;
  std::vector<bool> used(models.size(), false);
  reseed(1);
  int misses = 0;
  while (static_cast<int>(order.size()) < count) {
    const int index = std::rand() % count;
    if (!used[static_cast<std::size_t>(index)]) {
      used[static_cast<std::size_t>(index)] = true;
      order.push_back(models[static_cast<std::size_t>(index)]);
      reseed(static_cast<int>(order.size()));
    } else {
      // Each miss raises the divisor, which changes the seed even while the clock stands still.
      reseed(++misses);
    }
  }
  models = order;
}

// Turns the numbered translation keys into timed items and returns the cycle count that the
// constructor uses as the default start of models and corner pictures. w and h are the virtual
// screen size, used to centre the items.
int Intro::readTexts(int w, int h) {
  Lang &lang = Lang::getInstance();
  Renderer &renderer = Renderer::getInstance();
  int c = 1;
  for (int i = 1; i <= maxIntroItems; ++i) {
    const std::string n = std::to_string(i);
    const bool isText = lang.hasString("IntroText" + n);
    // Numbering must have no gaps: with items 1, 2 and 4 defined, only the first two are shown.
    // When a number has both a text and a texture, the text wins.
    if (!isText && !lang.hasString("IntroTexture" + n)) break;

    int time = 0;
    if (lang.hasString("IntroStartMilliseconds" + n)) {
      time = Shared::Util::parseInt(lang.get("IntroStartMilliseconds" + n));
    } else if (i == 1) {
      time = appearTime;
    } else if (i == 2) {
      time = cycleTime();
    } else {
      // Item 3 starts after two cycles and item 4 after three. c grows only here, so an item with
      // its own start time uses up no cycle.
      time = ++c * cycleTime();
    }

    if (isText) {
      const Vec2i pos(translatedPosition(lang, "IntroTextX" + n, w / 2),
                      translatedPosition(lang, "IntroTextY" + n, h / 2));
      const FontPair fonts = fontOfType(
          lang.hasString("IntroTextFontType" + n) ? lang.get("IntroTextFontType" + n) : "");
      texts.push_back(std::make_unique<IntroItem>(lang.get("IntroText" + n), pos, time, fonts.font,
                                                  fonts.font3D));
      continue;
    }
    Shared::Graphics::Texture2D *texture = renderer.newTexture2D(Shared::Graphics::rsGlobal);
    int width = missingPictureWidth;
    int height = missingPictureHeight;
    if (texture != nullptr) {
      texture->setMipmap(false);
      // The pixels must be loaded before initTexture() is given the texture, and before its size
      // is read.
      texture->getPixmap()->load(lang.get("IntroTexture" + n));
      renderer.initTexture(Shared::Graphics::rsGlobal, texture);
      width = texture->getTextureWidth();
      height = texture->getTextureHeight();
    }
    // Width and height are overridden independently: giving only one leaves the other at the
    // texture's size, so the proportions change.
    if (lang.hasString("IntroTextureWidth" + n)) {
      width = Shared::Util::parseInt(lang.get("IntroTextureWidth" + n));
    }
    if (lang.hasString("IntroTextureHeight" + n)) {
      height = Shared::Util::parseInt(lang.get("IntroTextureHeight" + n));
    }
    texts.push_back(std::make_unique<IntroItem>(
        texture, Vec2i(w / 2 - width / 2, h / 2 - height / 2), Vec2i(width, height), time));
  }
  return c;
}

// Places the k-th picture in a round of nine: the four corners, the middle of the bottom and top
// edges, then of the left and right ones. On a 1000 by 750 screen a 200 by 100 picture goes to (1,
// 650) for k = 0, (800, 1) for k = 2 and (400, 650) for k = 4.
Vec2i Intro::cornerPicturePosition(int k, int tw, int th, int w, int h, const Vec2i &previous) {
  switch (k % 9) {
    case 0:
      return Vec2i(1, h - th);
    case 1:
      return Vec2i(1, 1);
    case 2:
      return Vec2i(w - tw, 1);
    case 3:
      return Vec2i(w - tw, h - th);
    case 4:
      return Vec2i(w / 2 - tw / 2, h - th);
    case 5:
      return Vec2i(w / 2 - tw / 2, 1);
    case 6:
      return Vec2i(1, h / 2 - th / 2);
    case 7:
      return Vec2i(w - tw, h / 2 - th / 2);
    // The ninth picture of a round takes the position of the eighth, which is why the caller
    // passes the last result back in.
    default:
      return previous;
  }
}

// Chooses the pictures, then queues them in texts at fixed intervals. Asked for 5 with 3
// available, the plain order shows 3, while the shuffled one shows 5 and repeats some. The caller
// makes sure that at least one texture exists.
void Intro::placeCornerPictures(int count, int interval, bool shuffled, int start, int w, int h) {
  const CoreData &coreData = CoreData::getInstance();
  const int available = static_cast<int>(coreData.getIntroTextureCount());
  std::vector<int> chosen;
  if (!shuffled) {
    for (int i = 0; i < std::min(count, available); ++i) chosen.push_back(i);
  } else {
    std::vector<bool> taken(static_cast<std::size_t>(available), false);
    reseed(1);
    int misses = 0;
    while (static_cast<int>(chosen.size()) < count) {
      int index = std::rand() % available;
      if (!taken[static_cast<std::size_t>(index)]) {
        taken[static_cast<std::size_t>(index)] = true;
        chosen.push_back(index);
        reseed(static_cast<int>(chosen.size()));
      } else if (++misses > maxShuffleMisses) {
        const auto freeIndex = std::find(taken.begin(), taken.end(), false);
        if (freeIndex != taken.end()) {
          index = static_cast<int>(freeIndex - taken.begin());
          taken[static_cast<std::size_t>(index)] = true;
        }
        // When no index is free, the one just drawn is used a second time; this is what ends the
        // loop when count is larger than available.
        chosen.push_back(index);
      } else {
        reseed(misses);
      }
    }
  }
  Vec2i previous(1, h);
  for (int k = 0; k < static_cast<int>(chosen.size()); ++k) {
    Shared::Graphics::Texture2D *texture =
        coreData.getIntroTexture(chosen[static_cast<std::size_t>(k)]);
    const int tw = texture->getTextureWidth();
    const int th = texture->getTextureHeight();
    previous = cornerPicturePosition(k, tw, th, w, h, previous);
    // The first picture appears one interval after start: with start 8000 and interval 500, the
    // first comes at 8500 and the third at 9500.
    texts.push_back(
        std::make_unique<IntroItem>(texture, previous, Vec2i(tw, th), start + (k + 1) * interval));
  }
}

void Intro::playIntroVideo() {
  CoreData &coreData = CoreData::getInstance();
  if (RuntimeFlags::headless || !Shared::Graphics::VideoPlayer::isBackendAvailable() ||
      !coreData.hasIntroVideoFilename()) {
    return;
  }
  const std::string &file = coreData.getIntroVideoFilename();
  const std::string &fallback = coreData.getIntroVideoFilenameFallback();
  if (RuntimeFlags::verbose) std::printf("Intro Video [%s] [%s]\n", file.c_str(), fallback.c_str());
  SDL_Surface *surface = SDL_GetVideoSurface();
  // Without a video surface exitAfterIntroVideo stays unset, and the ordinary intro runs instead.
  if (surface == nullptr) return;
  const std::string pluginsPath = Config::getInstance().getString("VideoPlayerPluginsPath", "");
  Shared::Graphics::VideoPlayer player(&Renderer::getInstance(), file, fallback, surface, 0, 0,
                                       surface->w, surface->h, surface->format->BitsPerPixel, false,
                                       pluginsPath, RuntimeFlags::verbose);
  player.playVideo();
  // This runs within the constructor, so leaving is put off until the next update().
  exitAfterIntroVideo = true;
}

// Shares the time from showFrom to the end of the intro equally among the models and moves on by
// at most one per call. With introTime 10000, showFrom 4000 and 3 models, each gets 2000 ms, so
// index 0 becomes 1 at 6001. The last model stays until the end, and a count of 0 returns the
// index unchanged before the division.
int Intro::nextModelIndex(int modelIndex, int count, int elapsedMs, int showFrom) {
  if (count <= 0) return modelIndex;
  const unsigned perModel =
      static_cast<unsigned>(introTime - showFrom) / static_cast<unsigned>(count);
  const int shown = elapsedMs - showFrom;
  if (shown > 0 && shown > (modelIndex + 1) * static_cast<int>(perModel) &&
      modelIndex + 1 < count) {
    return modelIndex + 1;
  }
  return modelIndex;
}

// Opacity of an item d milliseconds after its start. With 1000 to appear, 2000 to show and 500 to
// disappear, d = 250 gives 0.25, d = 2000 is capped at 1 and d = 3250 gives 0.5. An appearTime of
// 0 is never divided by, since d is already above 0 at that test.
float Intro::itemAlpha(int d) {
  if (d <= 0 || d >= appearTime + showTime + disappearTime) return 0.0f;
  if (d < appearTime) return static_cast<float>(d) / static_cast<float>(appearTime);
  // Through the show phase the fall has not begun: above 1, which draws fully opaque.
  return std::min(1.0f, 1.0f - static_cast<float>(d - appearTime - showTime) /
                                   static_cast<float>(disappearTime));
}

void Intro::update() {
  if (exitAfterIntroVideo) {
    mouseUpLeft(0, 0);
    return;
  }
  ++timer;
  // Compares update counts, not clock time: were updateFps 40, an introTime of 5000 would end the
  // intro on update 201.
  if (timer > GameConstants::updateFps * introTime / 1000) {
    KORVANE_TRACE(SystemFlags::debugSystem, " the intro's time is over\n");
    // The intro music plays on into the menu.
    leaveForMainMenu();
    return;
  }
  if (Config::getInstance().getBool("AutoTest", "false")) {
    KORVANE_TRACE(SystemFlags::debugSystem, " the automatic test leaves the intro\n");
    // This way out does not pass through leaveForMainMenu(), so it has to end the menu rendering
    // itself.
    Renderer::getInstance().endMenu();
    AutoTest::getInstance().updateIntro(program);
    return;
  }
  mouse2dAnim = (mouse2dAnim + 1) % 100;
  // Adds 0.6 per second of updates, so a rise from 0 to 1 takes about 1.7 seconds.
  if (fade <= 1.0f)
    fade = std::min(1.0f, fade + 0.6f / static_cast<float>(GameConstants::updateFps));
  const float fps = static_cast<float>(GameConstants::updateFps);
  // The step is a random part plus a fixed one, and the upper bound is kept above the lower one.
  // At 40 updates a second, with a minimum of 0.02 and a maximum of 10, each update adds between
  // 0.07 and 0.1.
  anim +=
      random.randRange(minAnimSpeed, std::max(minAnimSpeed + 0.0001f, maxAnimSpeed / fps / 5.0f)) +
      maxAnimSpeed / fps / 5.0f;
  if (anim > 1.0f) anim = 0.0f;
}

// Draws the 3D model first, then the 2D items over it, and the message box, mouse and counters
// last so that they stay on top. Apart from the frame count, the only thing it moves on here is
// modelIndex; the timing comes from update().
void Intro::render() {
  if (RuntimeFlags::headless) return;
  canRender();
  incrementFps();
  Renderer &renderer = Renderer::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  const int w = metrics.getVirtualWidth();
  const int h = metrics.getVirtualHeight();

  renderer.clearBuffers();
  renderer.reset3dMenu();
  renderer.clearZBuffer();
  renderer.loadCameraMatrix(&camera);
  const int elapsed = timer * 1000 / GameConstants::updateFps;
  if (!models.empty()) {
    modelIndex =
        nextModelIndex(modelIndex, static_cast<int>(models.size()), elapsed, modelShowTime);
    if (elapsed - modelShowTime > 0) {
      renderer.renderMenuModels(&camera, fade, models[static_cast<std::size_t>(modelIndex)],
                                startPosition, anim);
    }
  }
  renderer.renderParticleManager(Shared::Graphics::rsMenu);
  renderer.reset2d();

  const bool text3D = Renderer::renderText3DEnabled;
  for (const std::unique_ptr<IntroItem> &item : texts) {
    const int d = elapsed - item->getTime();
    // The same limits at which itemAlpha() returns 0, so items outside their time are not drawn at
    // all.
    if (d <= 0 || d >= appearTime + showTime + disappearTime) continue;
    const float alpha = itemAlpha(d);
    if (!item->getText().empty()) {
      int x = item->getPos().x;
      int y = item->getPos().y;
      if (text3D && item->getFont3D() != nullptr) {
        const auto *fontMetrics = item->getFont3D()->getMetrics();
        // 3D text is placed by its edge, so centring subtracts half its width: a text 100 wide on
        // a screen of 1000 starts at 450. The 2D branch passes the middle itself, with the last
        // argument true.
        if (x < 0) x = static_cast<int>(w / 2 - fontMetrics->getTextWidth(item->getText()) * 0.5f);
        if (y < 0) y = static_cast<int>(h / 2 + fontMetrics->getHeight(item->getText()) * 0.5f);
        renderer.renderText3D(item->getText(), item->getFont3D(), alpha, x, y, false);
      } else if (item->getFont() != nullptr) {
        if (x < 0) x = w / 2;
        if (y < 0) y = h / 2;
        renderer.renderText(item->getText(), item->getFont(), alpha, x, y, true);
      }
    } else if (item->getTexture() != nullptr) {
      renderer.renderTextureQuad(item->getPos().x, item->getPos().y, item->getSize().x,
                                 item->getSize().y, item->getTexture(), alpha);
    }
  }

  program->renderMessageBoxAndPopup();
  if (forceMouseRender) renderer.renderMouse2d(mouseX, mouseY, mouse2dAnim);
  if (Config::getInstance().getBool("ShowIntroTiming", "false") && introTime > 0) {
    const std::string timing = std::to_string(elapsed) + " / " + std::to_string(introTime);
    const CoreData &coreData = CoreData::getInstance();
    if (text3D) {
      renderer.renderText3D(timing, coreData.getMenuFontVeryBig3D(), 1.0f, 10, 20, false);
    } else {
      renderer.renderText(timing, coreData.getMenuFontVeryBig(), 1.0f, 10, 20, false);
    }
  }
  renderer.renderFPSWhenEnabled(lastFps);
  renderer.swapBuffers();
}

void Intro::mouseMove(int x, int y, const Shared::Platform::MouseState * /*mouseState*/) {
  mouseX = x;
  mouseY = y;
}

// Any key leaves the intro except the Alt combinations below; Return without Alt leaves it too.
void Intro::keyDown(SDL_KeyboardEvent key) {
  const bool altHeld = (key.keysym.mod & Shared::Platform::keyModAlt) != 0;
  // Alt+Return switches the window's mode; the Alt keys themselves are its first half.
  if (altHeld && (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_RALT ||
                  key.keysym.sym == SDLK_LALT)) {
    return;
  }
  mouseUpLeft(0, 0);
}

// The common way to skip the intro, also called by keyDown() and by update() after a video; the
// coordinates are ignored, so those callers pass zeros.
void Intro::mouseUpLeft(int /*x*/, int /*y*/) {
  CoreData &coreData = CoreData::getInstance();
  SoundRenderer &soundRenderer = SoundRenderer::getInstance();
  soundRenderer.stopMusic(coreData.getIntroMusic());
  // With a main menu video configured, the menu music is not started here.
  if (!coreData.hasMainMenuVideoFilename()) soundRenderer.playMusic(coreData.getMenuMusic());
  leaveForMainMenu();
}

// endMenu() closes what initMenu() began in the constructor, and it comes before the new MainMenu
// is built.
void Intro::leaveForMainMenu() {
  Renderer::getInstance().endMenu();
  program->setState(new MainMenu(program));
}

}  // namespace Game
}  // namespace Vrell
