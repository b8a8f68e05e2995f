// The preview of the local slot's faction: its video while there is one (the menu music silent
// meanwhile), else its preview picture.
#include <SDL/SDL.h>

#include <string>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "menu/menu_state_connected_game.h"
#include "network/file_transfer_packet.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

namespace {

// The named video lies next to the faction's definition. Tech trees come from hosts, and the
// video player would open an address or any file of the machine, so an absolute path, a climb
// out of the folder or anything with a scheme names nothing.
std::string namedPreviewVideo(const std::string &factionFile) {
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineXerces);
  tree.load(factionFile, Shared::Util::Properties::buildTagReplacementMap());
  const Shared::Xml::XmlNode *root = tree.getRootNode();
  if (root == nullptr || !root->hasAttribute("faction-preview-video")) return "";
  const std::string value = root->getAttribute("faction-preview-video")->getValue();
  if (value.find(':') != std::string::npos || !isPlainRelativePath(value)) return "";
  return Shared::PlatformCommon::getDirectoryFromPath(factionFile) + value;
}

}  // namespace

void MenuStateConnectedGame::playFactionPreview(GameSettings *gameSettings) {
  std::string videoFile;
  std::string fallbackVideoFile;
  const std::string factionFile =
      Game::findLoadingLogoFile(gameSettings, nullptr, factionPreviewFactionName + ".xml");
  if (!factionFile.empty() && factionPreviewFactionName != randomFaction &&
      factionPreviewFactionName != observerFaction &&
      Shared::PlatformCommon::fileExists(factionFile)) {
    videoFile = namedPreviewVideo(factionFile);
    fallbackVideoFile = Game::findLoadingLogoFile(gameSettings, nullptr, "preview_video.*");
    if (videoFile.empty()) {
      videoFile = fallbackVideoFile;
      fallbackVideoFile.clear();
    }
  }

  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  if (videoFile.empty()) {
    const float configuredVolume =
        static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic", "90")) / 100.0f;
    if (factionVideoMutedMusic) {
      if (music->getVolume() != configuredVolume) music->setVolume(configuredVolume);
      factionVideoMutedMusic = false;
    }
    if (factionPreviewVideo != nullptr) {
      factionPreviewVideo->closePlayer();
      factionPreviewVideo.reset();
    }
  } else {
    if (music->getVolume() != 0.0f) {
      music->setVolume(0.0f);
      factionVideoMutedMusic = true;
    }
    if (factionPreviewLogoFile != videoFile) {
      factionPreviewLogoFile = videoFile;
      if (!Shared::Platform::RuntimeFlags::headless &&
          Shared::Graphics::VideoPlayer::isBackendAvailable()) {
        if (factionPreviewVideo != nullptr) {
          factionPreviewVideo->closePlayer();
          factionPreviewVideo.reset();
        }
        SDL_Surface *surface = SDL_GetVideoSurface();
        const int width = surface != nullptr ? surface->w : 0;
        const int height = surface != nullptr ? surface->h : 0;
        const int depth = surface != nullptr ? surface->format->BitsPerPixel : 0;
        factionPreviewVideo = std::make_unique<Shared::Graphics::VideoPlayer>(
            &Renderer::getInstance(), videoFile, fallbackVideoFile, surface, 0, 0, width, height,
            depth, true, Config::getInstance().getString("VideoPlayerPluginsPath", ""),
            Shared::Platform::RuntimeFlags::verbose);
        factionPreviewVideo->initPlayerWithFallback();
      }
    }
  }

  if (factionPreviewVideo == nullptr) {
    std::string image = Game::findLoadingLogoFile(gameSettings, nullptr, "preview_screen*.*");
    if (image.empty())
      image = Game::findLoadingLogoFile(gameSettings, nullptr, "loading_screen*.*");
    if (image != factionPreviewLogoFile) {
      factionPreviewLogoFile = image;
      loadFactionTexture(image);
    }
  }
}

void MenuStateConnectedGame::loadFactionTexture(const std::string &filePath) {
  if (!factionPreviewEnabled) return;
  factionPreviewTexture = filePath.empty() ? nullptr : Renderer::findTexture(filePath);
}

}  // namespace Game
}  // namespace Vrell
