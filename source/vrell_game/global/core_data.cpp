/*
 * Loads and owns the menu and game resources that are shared by the whole program: textures,
 * sounds, menu music and the choice of intro, menu and battle-end media. load() works out the data
 * root once and hands it to the separate loaders, which resolve file names through
 * resolveCoreDataPath(). Textures are created in the renderer's global scope and are merely
 * pointed to here, whereas the water sounds belong to this object and are deleted by cleanup().
 * The loaded flag is set at the end of load() and cleared by cleanup(), which loading the water
 * sounds also calls.
 */
#include "global/core_data.h"

#include <cstdio>
#include <memory>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Texture;
using Shared::Graphics::Texture2D;
using Shared::Platform::RuntimeFlags;

namespace {

// While not null, getInstance() returns this object instead of the built-in one. It is not owned:
// whoever sets it must keep it alive and reset it before destroying it.
CoreData *replacementCoreData = nullptr;

// The water sounds are "water0.wav" to "water5.wav".
constexpr int waterSoundCount = 6;

// How a core texture is made besides the engine's defaults (mipmaps on, format chosen from the
// image, compression allowed).
struct TextureSetup {
  // A pointer to member, so that one loader can fill any of the texture fields through
  // this->*member.
  Texture2D *CoreData::*member;
  CoreData::TextureSystemId id;
  const char *file;
  // The three flags are given by position in loadTextures(), so their order here must not change
  // without changing the entries there.
  bool mipmap = true;
  // A single-channel alpha texture from a one-component image.
  bool alpha = false;
  bool compressionDisabled = false;
};

}  // namespace

CoreData &CoreData::getInstance() {
  // Tested before the static below, so the built-in object is not constructed by a call made while
  // a replacement is set. References fetched earlier keep pointing to the object they were taken
  // from.
  if (replacementCoreData != nullptr) return *replacementCoreData;
  static CoreData coreData;
  return coreData;
}

// Null switches back to the built-in object. The previous replacement is not deleted.
void CoreData::replaceInstance(CoreData *replacement) {
  replacementCoreData = replacement;
}

CoreData::~CoreData() {
  cleanup();
}

namespace {

// The data root, ending in "/" when it is set.
std::string coreDataRoot() {
  std::string data = getReadWriteDataPath("data");
  // An empty root stays empty: a slash added to it would turn the relative paths built from it
  // into paths from the top of the file system.
  if (!data.empty() && data.back() != '/' && data.back() != '\\') data += '/';
  return data;
}

// A new texture of the global scope set up and loaded from its resolved file; null headless.
Texture2D *newCoreTexture(const std::string &path, bool mipmap, bool alpha,
                          bool compressionDisabled, int systemId) {
  // Without a texture there is nothing to set up, and the field that receives the result becomes
  // null, so users of the textures must expect null when headless.
  Texture2D *texture = Renderer::getInstance().newTexture2D(Shared::Graphics::rsGlobal);
  if (texture == nullptr) return nullptr;
  // Mipmaps, format and compression are set before load(), so that they are in place when the
  // image is read.
  texture->setMipmap(mipmap);
  if (alpha) {
    texture->setFormat(Texture::formatAlpha);
    // One component per pixel, to match the alpha format chosen above.
    texture->getPixmap()->init(1);
  }
  if (compressionDisabled) texture->setForceCompressionDisabled(true);
  texture->load(path);
  texture->setTextureId(systemId);
  return texture;
}

}  // namespace

void CoreData::loadTextures(const std::string &data) {
  // Creates one texture from its table entry and stores it in the field the entry names. Loading
  // again overwrites the pointer; the earlier texture is not deleted here.
  const auto make = [&](const TextureSetup &setup) {
    this->*setup.member = newCoreTexture(resolveCoreDataPath(data, setup.file), setup.mipmap,
                                         setup.alpha, setup.compressionDisabled, setup.id);
  };
  // The values after the file name are mipmap, alpha and compressionDisabled. A lone false, as
  // here, turns mipmaps off; "true, true" makes an alpha texture with mipmaps; "true, false, true"
  // just forbids compression.
  make({&CoreData::backgroundTexture, tsyst_backgroundTexture, "data/core/menu/textures/back.tga",
        false});
  make({&CoreData::fireTexture, tsyst_fireTexture, "data/core/misc_textures/fire_particle.tga",
        true, true});
  make({&CoreData::teamColorTexture, tsyst_teamColorTexture,
        "data/core/misc_textures/team_color_texture.tga", true, true});
  make({&CoreData::snowTexture, tsyst_snowTexture, "data/core/misc_textures/snow_particle.tga",
        false, true});
  make({&CoreData::customTexture, tsyst_customTexture,
        "data/core/menu/textures/custom_texture.tga"});
  make({&CoreData::notOnServerTexture, tsyst_notOnServerTexture,
        "data/core/menu/textures/not_on_server.tga"});
  make({&CoreData::onServerDifferentTexture, tsyst_onServerDifferentTexture,
        "data/core/menu/textures/on_server_different.tga"});
  make(
      {&CoreData::onServerTexture, tsyst_onServerTexture, "data/core/menu/textures/on_server.tga"});
  make({&CoreData::onServerInstalledTexture, tsyst_onServerInstalledTexture,
        "data/core/menu/textures/on_server_installed.tga"});
  make({&CoreData::logoTexture, tsyst_logoTexture, "data/core/menu/textures/logo.tga", false});

  // The pattern also matches "logo.tga", which is already loaded as logoTexture, so it is left out
  // of the list of additional logos.
  loadTextureList(logoTextureList, data, "logo*.*", "logo.tga");
  loadTextureList(introTextureList, data, "intro*.*", "");

  make({&CoreData::waterSplashTexture, tsyst_waterSplashTexture,
        "data/core/misc_textures/water_splash.tga", true, true});
  make({&CoreData::buttonSmallTexture, tsyst_buttonSmallTexture,
        "data/core/menu/textures/button_small.tga", true, false, true});
  make({&CoreData::buttonBigTexture, tsyst_buttonBigTexture,
        "data/core/menu/textures/button_big.tga", true, false, true});
  make({&CoreData::horizontalLineTexture, tsyst_horizontalLineTexture,
        "data/core/menu/textures/line_horizontal.tga", true, false, true});
  make({&CoreData::verticalLineTexture, tsyst_verticalLineTexture,
        "data/core/menu/textures/line_vertical.tga", true, false, true});
  make({&CoreData::checkBoxTexture, tsyst_checkBoxTexture, "data/core/menu/textures/checkbox.tga",
        true, false, true});
  make({&CoreData::checkedCheckBoxTexture, tsyst_checkedCheckBoxTexture,
        "data/core/menu/textures/checkbox_checked.tga", true, false, true});
  make({&CoreData::gameWinnerTexture, tsyst_gameWinnerTexture,
        "data/core/misc_textures/game_winner.png", true, false, true});
}

void CoreData::loadTextureList(std::vector<Texture2D *> &list, const std::string &data,
                               const std::string &pattern, const std::string &excluded) {
  static const std::string folder = "data/core/menu/textures/";
  // Drops the pointers without deleting the textures, which belong to the renderer's global scope.
  list.clear();
  // The user's (or the mod's) own pictures replace the installed ones as a whole.
  for (const std::string &base : {resolveCoreDataPath(data, ""), data}) {
    std::vector<std::string> names;
    Shared::PlatformCommon::findAll(base + folder + pattern, names, false, false);
    for (const std::string &name : names) {
      // The names must still have their extension, both for this comparison with a name like
      // "logo.tga" and for the path built below.
      if (name == excluded) continue;
      Texture2D *texture = newCoreTexture(base + folder + name, true, false, false, tsyst_NONE);
      if (texture != nullptr) list.push_back(texture);
    }
    // One texture from the first folder is enough to skip the installed folder. When headless no
    // texture is made, so both folders are gone through and the list stays empty.
    if (!list.empty()) return;
  }
}

void CoreData::loadMenuMusic(const std::string &data) {
  Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
  xmlTree.load(resolveCoreDataPath(data, "data/core/menu/menu.xml"),
               Shared::Util::Properties::buildTagReplacementMap());
  const Shared::Xml::XmlNode *root = xmlTree.getRootNode();
  // The three defaults apply together when menu.xml has no "intro" element; when it has one, all
  // three are read from it.
  std::string folder = "/menu/music/";
  std::string introFile = "intro_music.ogg";
  std::string menuFile = "menu_music.ogg";
  if (root->hasChild("intro")) {
    const Shared::Xml::XmlNode *intro = root->getChild("intro");
    // The folder is joined directly to the file names, so the value in menu.xml must end in a
    // slash.
    folder = intro->getChild("menu-music-path")->getAttribute("value")->getRestrictedValue();
    introFile = intro->getChild("menu-intro-music")->getAttribute("value")->getRestrictedValue();
    menuFile = intro->getChild("menu-music")->getAttribute("value")->getRestrictedValue();
  }
  introMusic.open(resolveCoreDataPath(data, "data/core/" + folder + introFile));
  // The intro leads into the menu music, which names itself as its successor and so repeats. The
  // links are addresses of members, so they hold as long as this object lives at the same place.
  introMusic.setNext(&menuMusic);
  menuMusic.open(resolveCoreDataPath(data, "data/core/" + folder + menuFile));
  menuMusic.setNext(&menuMusic);
}

void CoreData::loadWaterSounds(const std::string &data) {
  // Frees the sounds of an earlier load before the slots are filled again; otherwise their
  // pointers would be overwritten and lost. This also clears the loaded flag.
  cleanup();
  waterSounds.resize(waterSoundCount);
  for (int i = 0; i < waterSoundCount; ++i) {
    auto sound = std::make_unique<Shared::Sound::StaticSound>();
    // Held by the container before it loads, so that a failed load still ends with cleanup.
    waterSounds[static_cast<std::size_t>(i)] = sound.release();
    waterSounds[static_cast<std::size_t>(i)]->load(
        resolveCoreDataPath(data, "data/core/water_sounds/water" + std::to_string(i) + ".wav"));
  }
}

namespace {

// One row of the media search: the field to fill, its setting, and where to look when the setting
// is empty. The two fallback entries belong together and are both null for music. The formats go
// straight to printf with one path, so each must contain exactly one %s.
struct VideoSearch {
  std::string CoreData::*text;
  std::string CoreData::*fallbackText;
  const char *setting;
  const char *fallbackSetting;
  const char *folder;
  const char *pattern;
  const char *checkingFormat;
  const char *foundFormat;
  const char *foundSecondPassFormat;
};

}  // namespace

// Fills the media fields, preferring a configured value to a file found on disk. A new kind of
// medium needs just another row in the table.
void CoreData::findVideos(const std::string &data) {
  static const VideoSearch searches[] = {
      {&CoreData::introVideoFilename, &CoreData::introVideoFilenameFallback, "IntroVideoURL",
       "IntroVideoURLFallback", "data/core/menu/videos/", "intro.*",
       "Checking if intro video [%s] exists\n", "FOUND intro video [%s] will use this file\n",
       "FOUND intro video [%s] will use this file\n"},
      {&CoreData::mainMenuVideoFilename, &CoreData::mainMenuVideoFilenameFallback,
       "MainMenuVideoURL", "MainMenuVideoURLFallback", "data/core/menu/videos/", "main.*",
       "Checking if mainmenu video [%s] exists\n", "FOUND mainmenu video [%s] will use this file\n",
       "FOUND mainmenu video [%s] will use this file\n"},
      {&CoreData::battleEndWinVideoFilename, &CoreData::battleEndWinVideoFilenameFallback,
       "BattleEndWinVideoURL", "BattleEndWinVideoURLFallback", "data/core/menu/videos/",
       "battle_end_win.*", "Checking if battle end win video [%s] exists\n",
       "FOUND battle end win video [%s] will use this file\n",
       "FOUND battle end video win [%s] will use this file\n"},
      {&CoreData::battleEndWinMusicFilename, nullptr, "BattleEndWinMusicFilename", nullptr,
       "data/core/menu/music/", "battle_end_win.*",
       "Checking if battle end win music [%s] exists\n",
       "FOUND battle end win music [%s] will use this file\n",
       "FOUND battle end music win [%s] will use this file\n"},
      {&CoreData::battleEndLoseVideoFilename, &CoreData::battleEndLoseVideoFilenameFallback,
       "BattleEndLoseVideoURL", "BattleEndLoseVideoURLFallback", "data/core/menu/videos/",
       "battle_end_lose.*", "Checking if battle end lose video [%s] exists\n",
       "FOUND battle end lose video [%s] will use this file\n",
       "FOUND battle end video lose [%s] will use this file\n"},
      {&CoreData::battleEndLoseMusicFilename, nullptr, "BattleEndLoseMusicFilename", nullptr,
       "data/core/menu/music/", "battle_end_lose.*",
       "Checking if battle end lose music [%s] exists\n",
       "FOUND battle end lose music [%s] will use this file\n",
       "FOUND battle end music lose [%s] will use this file\n"},
  };
  const Config &config = Config::getInstance();
  for (const VideoSearch &search : searches) {
    std::string &text = this->*search.text;
    text = config.getString(search.setting, "");
    if (search.fallbackText != nullptr) {
      // Read before the test below, so the fallback is filled even when the main setting decides.
      // It comes from the settings alone; no file is searched for it.
      this->*search.fallbackText = config.getString(search.fallbackSetting, "");
    }
    // A configured text is taken as it stands, without testing that a file exists, since the
    // setting may hold a URL.
    if (!text.empty()) continue;
    const std::string bases[] = {resolveCoreDataPath(data, ""), data};
    // Pass 0 looks in the resolved folder and pass 1 in the installed data. The second pass runs
    // when the first found nothing, and if both fail the text stays empty.
    for (int pass = 0; pass < 2 && text.empty(); ++pass) {
      const std::string folder = bases[pass] + search.folder;
      std::vector<std::string> names;
      Shared::PlatformCommon::findAll(folder + search.pattern, names, false, false);
      for (const std::string &name : names) {
        const std::string candidate = folder + name;
        if (RuntimeFlags::verbose) std::printf(search.checkingFormat, candidate.c_str());
        if (!Shared::PlatformCommon::fileExists(candidate)) continue;
        if (RuntimeFlags::verbose) {
          std::printf(pass == 0 ? search.foundFormat : search.foundSecondPassFormat,
                      candidate.c_str());
        }
        text = candidate;
        // The first usable name wins, so with several matching files the order in which findAll()
        // lists them decides.
        break;
      }
    }
  }
}

void CoreData::load() {
  const std::string data = coreDataRoot();
  Logger::getInstance().add(Lang::getInstance().get("LogScreenCoreDataLoading"));
  loadTextures(data);
  loadFonts();

  clickSoundA.load(resolveCoreDataPath(data, "data/core/menu/sound/click_a.wav"));
  clickSoundB.load(resolveCoreDataPath(data, "data/core/menu/sound/click_b.wav"));
  clickSoundC.load(resolveCoreDataPath(data, "data/core/menu/sound/click_c.wav"));
  attentionSound.load(resolveCoreDataPath(data, "data/core/menu/sound/attention.wav"));
  highlightSound.load(resolveCoreDataPath(data, "data/core/menu/sound/highlight.wav"));
  markerSound.load(resolveCoreDataPath(data, "data/core/menu/sound/sonar.wav"));

  loadMenuMusic(data);
  loadWaterSounds(data);

  // When headless or without a video backend the whole search is skipped, the battle-end music
  // included, and those fields keep the values they had.
  if (!RuntimeFlags::headless && Shared::Graphics::VideoPlayer::isBackendAvailable()) {
    findVideos(data);
  }
  // Must come after loadWaterSounds(), whose cleanup() clears the flag. An exception in a first
  // load leaves it false.
  loaded = true;
}

void CoreData::cleanup() {
  // Deleted before the resize, which drops the pointers. With no sounds left a second call finds
  // nothing to delete, so the destructor can follow an explicit cleanup.
  for (Shared::Sound::StaticSound *sound : waterSounds.getSounds()) delete sound;
  waterSounds.resize(0);
  loaded = false;
}

// The way back from the ids that loadTextures() assigns, so a new core texture needs a case here
// as well. The result is null for an id without a case, such as tsyst_NONE on the list textures,
// and for a known id whose texture was not created.
Texture2D *CoreData::getTextureBySystemId(int id) const {
  switch (id) {
    case tsyst_logoTexture:
      return logoTexture;
    case tsyst_backgroundTexture:
      return backgroundTexture;
    case tsyst_fireTexture:
      return fireTexture;
    case tsyst_teamColorTexture:
      return teamColorTexture;
    case tsyst_snowTexture:
      return snowTexture;
    case tsyst_waterSplashTexture:
      return waterSplashTexture;
    case tsyst_customTexture:
      return customTexture;
    case tsyst_buttonSmallTexture:
      return buttonSmallTexture;
    case tsyst_buttonBigTexture:
      return buttonBigTexture;
    case tsyst_horizontalLineTexture:
      return horizontalLineTexture;
    case tsyst_verticalLineTexture:
      return verticalLineTexture;
    case tsyst_checkBoxTexture:
      return checkBoxTexture;
    case tsyst_checkedCheckBoxTexture:
      return checkedCheckBoxTexture;
    case tsyst_gameWinnerTexture:
      return gameWinnerTexture;
    case tsyst_notOnServerTexture:
      return notOnServerTexture;
    case tsyst_onServerDifferentTexture:
      return onServerDifferentTexture;
    case tsyst_onServerTexture:
      return onServerTexture;
    case tsyst_onServerInstalledTexture:
      return onServerInstalledTexture;
    default:
      return nullptr;
  }
}

}  // namespace Game
}  // namespace Vrell
