// The process-wide values that the main routine fills in as it starts, read by the shell, the
// crash handling and the network layer. Written on the main thread during start-up only; other
// threads read them afterwards without a lock.
#pragma once

#include <cstdint>
#include <string>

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

// Game flag bits, ORed into the process-wide set.
constexpr int64_t gameFlagLanOnly = 1;  // hosted games stay off the master server

// A 32-bit argument is sign-extended into the 64 bits, as the callers' int constants expect.
void setGameFlag(int64_t flags);
// True when every bit of flags is set.
bool isGameFlagSet(int64_t flags);

void setQuitAfterGame(bool value);
bool getQuitAfterGame();

}  // namespace Game
}  // namespace Vrell
