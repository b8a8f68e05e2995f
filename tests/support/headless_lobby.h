// What the lobby and mod centre tests open their screens over without a window: a renderer that
// draws nothing, and the settings, data and language that a screen reads as it opens.
#pragma once

#include <string>

#include "graphics/renderer.h"

namespace KorvaneTest {

class SilentRenderer : public Vrell::Game::Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

// The registered settings and key bindings (the lobbies tell the music key), a 1024x768 window,
// the headless flag, renderer in the renderer's place, the repository's data and English. A test's
// own settings are overridden after this, as the registered settings replace them.
void openHeadlessMenu(Vrell::Game::Renderer &renderer);
// Takes the renderer out and gives back the headless flag and the data path; last in a tear-down,
// once the screen is gone.
void closeHeadlessMenu();

// scratchDir() + area + "/" + the running test's name + "/", so that no two tests share a folder.
std::string testScratchFolder(const std::string &area);

// The client lobby's camera in the menu scene, and the English and German translations of the
// repository that its notices are filled from, in dataRoot.
void writeClientLobbyScene(const std::string &dataRoot);

}  // namespace KorvaneTest
