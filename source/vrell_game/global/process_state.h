// The process-wide values that the main routine fills in as it starts, read by the shell, the
// crash handling and the network layer. Written on the main thread during start-up only; other
// threads read them afterwards without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Shared {
namespace Graphics {
class Texture2D;
}
namespace PlatformCommon {
class FileCRCPreCacheThread;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Program;

// The one shell, set as soon as the main routine has created it.
extern Program *mainProgram;
// Set once a start operation has been entered: errors are then shown through the shell.
extern bool gameInitialized;
// The headless server reads no commands from its console ("--headless-server-mode=vps").
extern bool disableHeadlessConsole;
// The running program's full path.
extern std::string executablePath;
// The product name and the address for bug reports that the error reports show; empty until the
// main routine has stored them.
extern std::string errorReportApplicationName;
extern std::string errorReportAddress;
// The background checksum pre-cache of the tech trees, null when none runs.
extern Shared::PlatformCommon::FileCRCPreCacheThread *crcPreCacheThread;

// The object-cache entries of the player colour textures (by player index) and the faction
// preview textures (by name); the renderer owns the textures.
using PlayerTextureCache = std::map<int, Shared::Graphics::Texture2D *>;
using FactionPreviewTextureCache = std::map<std::string, Shared::Graphics::Texture2D *>;

// Game flag bits, ORed into the process-wide set.
constexpr int64_t gameFlagLanOnly = 1;  // hosted games stay off the master server

// A 32-bit argument is sign-extended into the 64 bits, as the callers' int constants expect.
void setGameFlag(int64_t flags);
// True when every bit of flags is set.
bool isGameFlagSet(int64_t flags);

// Switches that the start-up reads from the settings and the command line for layers that take
// them over when they arrive (the port-mapping and protocol layers, the video player, the font and
// renderer switches without a home yet). Each starts with the value those layers would have.
struct ProcessSwitches {
  // The network layer speaks its old protocol unless "--enable-new-protocol" is given.
  static bool useOldProtocol;
  static bool videoPlaybackDisabled;
  static bool forceFTGLFonts;
  static bool enable3DFontRendering;
  static bool noTeamColors;
  // The font every new text handler starts with.
  static std::string defaultFontName;
};

void setQuitAfterGame(bool value);
bool getQuitAfterGame();

}  // namespace Game
}  // namespace Vrell
