/*
 * Each update settles on a video first and a picture second. The video comes from the faction's
 * definition or, failing that, from a file search, and it drives the music volume and the player
 * held in the caller's state. The picture is looked up only when no player exists. The shown file
 * name serves both paths, so it decides whether a player is rebuilt or a picture is returned.
 */
#include "menu/faction_preview.h"

#include <SDL/SDL.h>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

std::string namedFactionPreviewVideo(const std::string &factionFile,
                                     FactionVideoNameCheck namesFileInFolder) {
  // A definition without a root or without the attribute gives "", the same answer as a refused
  // name. The accepted value is appended directly to the directory, so the directory has to end in
  // its separator.
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineXerces);
  tree.load(factionFile, Shared::Util::Properties::buildTagReplacementMap());
  const Shared::Xml::XmlNode *root = tree.getRootNode();
  if (root == nullptr || !root->hasAttribute("faction-preview-video")) return "";
  const std::string value = root->getAttribute("faction-preview-video")->getValue();
  if (!namesFileInFolder(value)) return "";
  return Shared::PlatformCommon::getDirectoryFromPath(factionFile) + value;
}

std::optional<std::string> updateFactionPreview(const GameSettings *record,
                                                const std::string &faction,
                                                FactionVideoNameCheck namesFileInFolder,
                                                FactionPreviewState state) {
  std::string videoFile;
  std::string fallback;
  const std::string factionFile = Game::findLoadingLogoFile(record, nullptr, faction + ".xml");
  // The random and observer entries skip the video search, so videoFile stays empty and a video
  // left from an earlier choice is closed below.
  if (!factionFile.empty() && faction != GameConstants::randomFactionName &&
      faction != GameConstants::observerSlotName &&
      Shared::PlatformCommon::fileExists(factionFile)) {
    videoFile = namedFactionPreviewVideo(factionFile, namesFileInFolder);
    fallback = Game::findLoadingLogoFile(record, nullptr, "preview_video.*");
    // The searched file takes the place of a missing named video; clearing fallback keeps the
    // player from getting the same file twice.
    if (videoFile.empty()) {
      videoFile = fallback;
      fallback.clear();
    }
  }

  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  if (videoFile.empty()) {
    // Volume is restored only if this function silenced it. A setting of 90 gives 0.9.
    if (state.mutedMusic) {
      const float volume =
          static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic", "90")) / 100.0f;
      if (music->getVolume() != volume) music->setVolume(volume);
      state.mutedMusic = false;
    }
    if (state.video != nullptr) {
      state.video->closePlayer();
      state.video.reset();
    }
  } else {
    // Music that is already at zero leaves the flag as it was, so repeated updates during a video
    // keep the note that it must be restored.
    if (music->getVolume() != 0.0f) {
      music->setVolume(0.0f);
      state.mutedMusic = true;
    }
    if (state.shownFile != videoFile) {
      state.shownFile = videoFile;
      if (!Shared::Platform::RuntimeFlags::headless &&
          Shared::Graphics::VideoPlayer::isBackendAvailable()) {
        if (state.video != nullptr) {
          state.video->closePlayer();
          state.video.reset();
        }
        SDL_Surface *surface = SDL_GetVideoSurface();
        // Without a video surface, size and depth are passed as 0.
        const int width = surface != nullptr ? surface->w : 0;
        const int height = surface != nullptr ? surface->h : 0;
        const int depth = surface != nullptr ? surface->format->BitsPerPixel : 0;
        state.video = std::make_unique<Shared::Graphics::VideoPlayer>(
            &Renderer::getInstance(), videoFile, fallback, surface, 0, 0, width, height, depth,
            true, Config::getInstance().getString("VideoPlayerPluginsPath", ""),
            Shared::Platform::RuntimeFlags::verbose);
        state.video->initPlayerWithFallback();
      }
    }
  }

  if (state.video != nullptr) return std::nullopt;
  std::string picture = Game::findLoadingLogoFile(record, nullptr, "preview_screen*.*");
  if (picture.empty()) picture = Game::findLoadingLogoFile(record, nullptr, "loading_screen*.*");
  // An empty result counts as a change too: after a shown file the caller gets "" once, then
  // nothing.
  if (picture == state.shownFile) return std::nullopt;
  state.shownFile = picture;
  return picture;
}

}  // namespace Game
}  // namespace Vrell
