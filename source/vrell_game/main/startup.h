// The main routine's start-up steps between the information modes and the shell: the mod
// option, the player id, the process switches that the settings and options drive, the
// user-data folders and the choice of language. Each step that can end the start-up returns the
// exit status, 0 to go on; a value that does not parse raises the parser's error for the main
// routine's handlers.
#pragma once

#include <cstdint>
#include <string>

namespace Vrell {
namespace Game {

class Config;

// "--load-mod": the mod folder, its path tags expanded, under "current_mod_name".
int applyLoadModOption(int argc, char **argv);

// A new identifier under "PlayerId", saved, when the setting is empty.
void ensurePlayerId(Config &config);

// The Lua, network and shutdown-fade settings with "--debug-network-packets" and
// "--enable-new-protocol".
void applyProcessSettings(Config &config, int argc, char **argv, int64_t &shutdownFadeMillis);

// The user-data root ("UserData_Root", replaced by the logs folder when one is set) with a
// trailing "/", its "cache/" (the checksum cache files) and "saved/" created, and "temp/" made
// afresh. With no root at all nothing is touched and a warning is printed; the result is "".
// A root that cannot be written is replaced for this run by a new temporary folder, which
// becomes the logs folder: unwritable then holds the one warning that names both folders and
// the system's reason, also printed on standard error; the start-up's own settings saves then
// fail without another warning.
std::string setupUserDataFolders(const Config &config, std::string *unwritable = nullptr);

// "--use-ports": the hosted game's ports as temporary overrides.
int applyPortsOption(Config &config, int argc, char **argv);

// "--headless-server-status": prints the status text that a headless server on this machine
// answers on its status port ("ServerAdminPort"), or that nothing answered; status 0 either way.
int queryHeadlessServerStatus(const Config &config);
constexpr int serverAdminPortDefault = 61355;
// The status text is read into a buffer of this size, of which the last byte stays zero.
constexpr int serverStatusBufferSize = 8096;

// No sound output with "--disable-sound" or headless; then the display, font and video switches
// with the options that force them.
int applyDisplaySwitches(Config &config, int argc, char **argv);

// The smallest window the game opens: below it the interface's virtual screen has too few pixels
// to show its texts, and a window of no size opens as 1 x 1 with nothing to click. "--resolution"
// below it is refused like one without a height.
constexpr int minScreenWidth = 320;
constexpr int minScreenHeight = 240;

// Status 1, with its message, when the window the settings ask for ("ScreenWidth",
// "ScreenHeight") is smaller than the smallest window; 0 otherwise, and for a headless server or
// a full screen that takes the desktop's size ("AutoMaxFullScreen"), which open none of that size.
int checkWindowSize(const Config &config);

// The debug traces that close the settings phase.
void traceStartupSettings();

// The vertex-buffer switch (also "--disable-vbo") and the vertical-sync switch.
void applyGraphicsSwitches(const Config &config, int argc, char **argv);

// The language to load: "--use-language", else the system locale on the first start (saving
// "AutoLocaleLanguageDetect" false) when a language file for it is installed, else the setting
// "Lang", which must exist.
int chooseLanguage(Config &config, int argc, char **argv, std::string &language);

// The system locale's two-letter language from the environment (LC_ALL, else LC_MESSAGES, else
// LANG); "" for "C", "POSIX", or a text shorter than two characters. The process locale itself
// is never changed: it would change number parsing and collation for every thread.
std::string systemLocaleLanguage();

// "--auto-test" and the setting "AutoTest".
void applyAutoTestOption(Config &config, int argc, char **argv);

// The scenario that "--load-scenario" names; without a value its error and the usage text are
// printed and 1 is returned.
int readScenarioOption(int argc, char **argv, std::string &scenarioName);
// The host that "--connect" (or "--connecthost") names, "host[:port]", the port defaulting to the
// setting "PortServer"; prints the host and port joined. Without a value as readScenarioOption.
int readConnectOption(int argc, char **argv, std::string &host, int &port);
// The map that "--preview-map" names, as readScenarioOption.
int readPreviewMapOption(int argc, char **argv, std::string &mapName);

// After the language is loaded: the font height text, "--font-basesize", the font traces and
// "--use-font".
int applyFontOptions(const Config &config, int argc, char **argv);

}  // namespace Game
}  // namespace Vrell
