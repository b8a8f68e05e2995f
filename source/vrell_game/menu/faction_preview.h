// The faction preview that the host and the client lobby show alike: the faction's video while
// there is one (the menu music silent meanwhile), else its preview or loading picture.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/video_player.h"

namespace Vrell {
namespace Game {

class GameSettings;

// Whether a video name of a faction definition names a file inside the faction's folder; each
// lobby holds its own rule.
using FactionVideoNameCheck = bool (*)(const std::string &value);

// The video that a faction definition names beside itself; "" when it names none or a name that
// namesFileInFolder refuses.
std::string namedFactionPreviewVideo(const std::string &factionFile,
                                     FactionVideoNameCheck namesFileInFolder);

// A lobby's state of its preview, kept in the lobby's own members.
struct FactionPreviewState {
  std::unique_ptr<Shared::Graphics::VideoPlayer> &video;
  // The video or picture shown last.
  std::string &shownFile;
  bool &mutedMusic;
};

// Brings the preview of faction (of record's tech tree) up to date. Returns the picture to load
// when the preview turns to one that differs from the shown file ("" for none); nothing when a
// video plays or the picture stays.
std::optional<std::string> updateFactionPreview(const GameSettings *record,
                                                const std::string &faction,
                                                FactionVideoNameCheck namesFileInFolder,
                                                FactionPreviewState state);

}  // namespace Game
}  // namespace Vrell
