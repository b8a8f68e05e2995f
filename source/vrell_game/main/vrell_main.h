// The game's main routine: reads the command line, serves the information modes, sets up the
// logging and the settings, creates the shell and the main window, enters the first screen and
// runs the main loop (with the headless server's console) until the program is to end. Its
// result is the process exit status: 0 after a normal end and the information modes, 1 after an
// error that ended the start-up or the loop, 2 after the usage text.
#pragma once

#include <exception>

namespace Vrell {
namespace Game {

class Program;

int vrellMain(int argc, char **argv);

// Called with each of these names as the start-up reaches the step; a test records the order.
constexpr const char *startupStepUserDataFolders = "user data folders";
constexpr const char *startupStepDebugLogging = "debug logging";
constexpr const char *startupStepLanguageLoaded = "language loaded";
constexpr const char *startupStepMainWindow = "main window";
constexpr const char *startupStepContentCheck = "content check";
constexpr const char *startupStepChecksumPreCache = "checksum pre-cache";
constexpr const char *startupStepLanguageNames = "language names";
constexpr const char *startupStepMainLoop = "main loop";
using StartupStepObserver = void (*)(const char *step);
extern StartupStepObserver startupStepObserver;

// The main loop: one console command at most and one frame per pass, while the program is not
// asked to quit and the window's event pump goes on.
void runMainLoop(Program &program);

// The main routine's top-level handling of a caught error of the four kinds it catches (a
// korvane_runtime_error, any other standard exception, a C text, a std::string): the crash
// handler reports it, shows it and ends the routine by throwing its text. Any other kind goes on.
[[noreturn]] void handleMainRoutineError(std::exception_ptr error);

}  // namespace Game
}  // namespace Vrell
