/*
 * Gives the process-wide variables their storage and starting values, while the game flags and the
 * quit-after-game choice live in RuntimeFlags, reached through the functions at the end.
 */
#include "global/process_state.h"

#include "platform/sdl/runtime_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

Program *mainProgram = nullptr;
bool gameInitialized = false;
bool disableHeadlessConsole = false;
std::string executablePath;
std::string errorReportApplicationName;
std::string errorReportAddress;
Shared::PlatformCommon::FileCRCPreCacheThread *crcPreCacheThread = nullptr;

bool ProcessSwitches::useOldProtocol = true;
bool ProcessSwitches::videoPlaybackDisabled = false;
bool ProcessSwitches::forceFTGLFonts = false;
bool ProcessSwitches::enable3DFontRendering = true;
bool ProcessSwitches::noTeamColors = false;
std::string ProcessSwitches::defaultFontName = "fixed";

void setGameFlag(int64_t flags) {
  RuntimeFlags::gameFlags |= static_cast<uint64_t>(flags);
}

bool isGameFlagSet(int64_t flags) {
  // Comparing with the whole mask asks for every bit: with 1 set, a query for 3 gives 1 & 3 = 1,
  // so false; a query for 0 is true.
  const uint64_t bits = static_cast<uint64_t>(flags);
  return (RuntimeFlags::gameFlags & bits) == bits;
}

void setQuitAfterGame(bool value) {
  RuntimeFlags::quitAfterGame = value;
}

bool getQuitAfterGame() {
  return RuntimeFlags::quitAfterGame;
}

}  // namespace Game
}  // namespace Vrell
