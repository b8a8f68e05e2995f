/*
 * Puts the process into a state in which menu screens open without a window, and takes it out
 * again. The two menu functions form a pair around global state: the renderer instance, the
 * headless flag and the cached data path; the window overrides and the loaded language stay after
 * closing. The other functions prepare folders and files for a single test.
 */
#include "support/headless_lobby.h"

#include <gtest/gtest.h>

#include "global/lang.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace KorvaneTest {

void openHeadlessMenu(Vrell::Game::Renderer &renderer) {
  registeredGameSettings();
  registeredKeyBindings();
  overrideWindowSettings("1024", "768");
  Shared::Platform::RuntimeFlags::headless = true;
  Vrell::Game::Renderer::replaceInstance(&renderer);
  setPathCache("data", contentRoot());
  Vrell::Game::Lang::getInstance().loadLanguage("english", false);
}

void closeHeadlessMenu() {
  Vrell::Game::Renderer::replaceInstance(nullptr);
  Shared::Platform::RuntimeFlags::headless = false;
  setPathCache("data", "");
}

std::string testScratchFolder(const std::string &area) {
  // Needs a running test, since current_test_info() is null outside one. Area "lobby" in a test
  // named Opens gives scratchDir() + "lobby/Opens/".
  return scratchDir() + area + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
         "/";
}

void writeClientLobbyScene(const std::string &dataRoot) {
  // dataRoot must end in a slash, because the relative paths are appended to it directly.
  writeFile(dataRoot + "data/core/menu/menu.xml",
            "<?xml version=\"1.0\"?>\n<menu>\n<camera>"
            "<connected-game-position x=\"8\" y=\"6\" z=\"16\"/>"
            "<connected-game-rotation x=\"16\" y=\"26\" z=\"0\"/></camera>\n</menu>\n");
  for (const char *language : {"english", "deutsch"}) {
    const std::string file = std::string("data/lang/") + language + ".lng";
    writeFile(dataRoot + file, readFile(contentRoot() + file));
  }
}

}  // namespace KorvaneTest
