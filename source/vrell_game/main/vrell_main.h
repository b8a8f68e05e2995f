// The game's main routine: reads the command line, serves the information modes, sets up the
// logging and the settings, creates the shell and the main window, enters the first screen and
// runs the main loop (with the headless server's console) until the program is to end. Its
// result is the process exit status: 0 after a normal end and the information modes, 1 after an
// error that ended the start-up or the loop, 2 after the usage text.
#pragma once

namespace Vrell {
namespace Game {

int vrellMain(int argc, char **argv);

}  // namespace Game
}  // namespace Vrell
