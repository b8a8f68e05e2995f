// "--show-ini-settings": the game settings and the key bindings as the program sees them, the
// user's values over the shipped ones, optionally only the properties a filter names.
#pragma once

namespace Vrell {
namespace Game {

class Config;

// Prints the report to standard output when the arguments hold "--show-ini-settings"; does
// nothing otherwise. "--show-ini-settings=a,b" shows only the properties named a and b (names
// compared exactly after trimming spaces). The translation service's password is never shown.
void printIniSettingsReport(int argc, char **argv, const Config &gameSettings,
                            const Config &keyBindings);

}  // namespace Game
}  // namespace Vrell
