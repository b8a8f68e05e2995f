/*
 * Turns command-line options and stored settings into the state the program starts with: entries
 * in Config, static fields of the font, socket, texture and window classes, and the process
 * switches. Options pass through readOption, and the functions that return a status give 1 after
 * printing what was wrong with an option or setting, else 0. Forced values are written into
 * Config, so later steps read them like any other setting; checkWindowSize sees the size that
 * "--resolution" stored, for example. setupUserDataFolders sets a flag that silences later saves
 * through saveSettingsOrWarn. applyFontOptions must follow applyDisplaySwitches, because both set
 * the font base size and the option has to win.
 */
#include "main/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/font.h"
#include "graphics/gl/opengl.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "lua/lua_script.h"
#include "main/auto_test.h"
#include "main/command_line.h"
#include "main/exception_handler.h"
#include "main/uuid.h"
#include "network/network_interface.h"
#include "platform/common/folder_operations.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/object_cache.h"
#include "platform/common/path_util.h"
#include "platform/common/video_mode.h"
#include "platform/posix/miniftpserver.h"
#include "platform/posix/socket.h"
#include "platform/posix/upnp_tools.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "platform/win32/font_display_lists.h"
#include "util/conversion.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font;
using Shared::Platform::RuntimeFlags;
using Shared::Platform::Window;
using Shared::Util::SystemFlags;

namespace {

bool hasOption(int argc, char **argv, const char *option) {
  return findCommandArgument(argc, argv, option);
}

// The argument an option's value comes from (the first with "=", else the first at all).
std::string optionArgument(int argc, char **argv, const std::string &option) {
  int index = -1;
  if (!findCommandArgument(argc, argv, option + "=", &index)) {
    findCommandArgument(argc, argv, option, &index);
  }
  return index >= 0 ? std::string(argv[index]) : std::string();
}

// One option as read from the command line. Presence and value are kept apart so that a caller can
// tell an option that was not given, which is fine for most of them, from one given without its
// value, which is an error.
struct OptionValue {
  bool present = false;  // the option is given
  bool hasValue = false;
  // The whole argument as typed, kept for error messages.
  std::string argument;
  std::string value;  // piece 1, empty when there is none
};

// Gathers all that the callers need to know of one option. An absent option comes back with every
// field at its default, so hasValue is false as well, and a caller that requires the option can
// test hasValue alone.
OptionValue readOption(int argc, char **argv, const char *option) {
  OptionValue result;
  result.present = hasOption(argc, argv, option);
  if (!result.present) return result;
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  result.hasValue = hasCommandArgumentValue(pieces);
  result.argument = optionArgument(argc, argv, option);
  if (pieces.size() >= 2) result.value = pieces[1];
  return result;
}

// The format must hold exactly two "%s", the first for the whole argument and the second for its
// value. It reaches printf as a variable, so a mismatch may not be noticed when compiling; pass
// literals only.
void printOptionError(const char *format, const OptionValue &option) {
  std::printf(format, option.argument.c_str(), option.value.c_str());
}

// Config takes defaults as text. This and intText turn a current value into such a default, so a
// setting that is missing leaves the variable as it was. The temporary string lives until the end
// of the full expression, long enough for the c_str() passed to the getter.
std::string boolText(bool value) {
  return value ? "true" : "false";
}

std::string intText(int value) {
  return std::to_string(value);
}

// Set once the user-data folder was found unwritable, which has been said then.
bool userDataUnwritable = false;

// A start-up that cannot keep a setting goes on without it, and says which file it could not
// write and why (unless the unwritable folder was told of already).
void saveSettingsOrWarn(Config &config, const char *what) {
  if (userDataUnwritable) return;
  std::string failure;
  // A true result means the file was written; the reason in failure is used only after a false
  // one.
  if (config.save("", &failure)) return;
  std::printf("WARNING: %s could not be saved to [%s]: %s\n", what,
              config.getFilePath(config.isUserFileInUse()).c_str(), failure.c_str());
}

}  // namespace

// Makes the mod named by "--load-mod" the active one for this process by storing its folder in
// customSettings. Without the option nothing changes and the result is 0; without a value the help
// is printed and the result is 1.
int applyLoadModOption(int argc, char **argv) {
  const OptionValue mod = readOption(argc, argv, "--load-mod");
  if (!mod.present) return 0;
  if (!mod.hasValue) {
    printOptionError("\nInvalid mod pathname specified on commandline [%s] mod [%s]\n\n", mod);
    printCommandLineHelp(argc > 0 ? argv[0] : "", false);
    return 1;
  }
  std::string folder = mod.value;
  // The expansion changes folder in place and must stay on the left of the "&&": behind the
  // verbose test it would run only in verbose mode, and the tags would otherwise be stored
  // unexpanded.
  if (Shared::Util::Properties::expandTagsInValue(folder) && RuntimeFlags::verbose) {
    std::printf("Property key [%s] now has value [%s]\n", GameConstants::currentModNameKey,
                folder.c_str());
  }
  customSettings[GameConstants::currentModNameKey] = folder;
  std::printf("Setting mod active [%s]\n", folder.c_str());
  return 0;
}

// Gives the player an id once. An id that is already set is kept, so the stored one lasts from
// start to start. When the new id cannot be saved, it still holds in memory for this run, and the
// next start makes another.
void ensurePlayerId(Config &config) {
  if (!config.getString("PlayerId", "").empty()) return;
  char uuid[uuidBufferSize] = {};
  createUUIDString(uuid, sizeof(uuid));
  config.setString("PlayerId", uuid);
  saveSettingsOrWarn(config, "the new player id");
}

// Applies settings that act on the whole process, above all the socket defaults. The fade time at
// shutdown goes back through shutdownFadeMillis, 1000 when the setting is missing.
void applyProcessSettings(Config &config, int argc, char **argv, int64_t &shutdownFadeMillis) {
  if (config.getBool("DisableLuaSandbox", "false")) {
    Shared::Lua::LuaScript::setDisableSandbox(true);
  }
  if (hasOption(argc, argv, "--debug-network-packets")) {
    std::printf("*NOTE: debugging network packets.\n");
    // Values forced for this run are set with true as the third argument, here and below. The
    // player id and the language detection flag, which are saved right after being set, go without
    // it.
    config.setBool("DebugNetworkPackets", true, true);
  }
  if (hasOption(argc, argv, "--enable-new-protocol")) {
    std::printf("*NOTE: enabling new newtork protocol.\n");
    ProcessSwitches::useOldProtocol = false;
  }
  using Shared::Platform::Socket;
  // The variable's own value serves as the default, so without the setting the port stays what it
  // was.
  Socket::broadcastPort = config.getInt("BroadcastPort", intText(Socket::broadcastPort).c_str());
  Socket::disableNagle = config.getBool("DisableNagle", "false");
  if (Socket::disableNagle) {
    std::printf("*WARNING users wants to disable the socket nagle algorithm.\n");
  }
  Socket::defaultSendBufferSize =
      config.getInt("DefaultSocketSendBufferSize", intText(Socket::defaultSendBufferSize).c_str());
  // Zero counts as a chosen size and is announced; a negative value is stored but prints nothing.
  // The receive buffer below follows the same rule.
  if (Socket::defaultSendBufferSize >= 0) {
    std::printf("*WARNING users wants to set default socket send buffer size to: %d\n",
                Socket::defaultSendBufferSize);
  }
  Socket::defaultReceiveBufferSize = config.getInt(
      "DefaultSocketReceiveBufferSize", intText(Socket::defaultReceiveBufferSize).c_str());
  if (Socket::defaultReceiveBufferSize >= 0) {
    std::printf("*WARNING users wants to set default socket receive buffer size to: %d\n",
                Socket::defaultReceiveBufferSize);
  }
  shutdownFadeMillis = config.getInt("ShutdownFadeSoundMilliseconds", "1000");
}

namespace {

// The reason the folder cannot take new files (made first when missing), 0 when it can.
int unwritableReason(const std::string &folder) {
  int error = Shared::PlatformCommon::isDirectory(folder)
                  ? 0
                  : Shared::PlatformCommon::createDirectoryPaths(folder);
  // Making files in a folder takes both write and search permission, hence the two flags. errno is
  // read at once, before another call can change it.
  if (error == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) error = errno;
  // A plain file can pass the permission test too, so the type is checked last.
  if (error == 0 && !Shared::PlatformCommon::isDirectory(folder)) error = ENOTDIR;
  return error;
}

// A fresh folder of this run's own under the system's temporary folder, "" when none is made.
std::string makeRunFolder() {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "korvane-XXXXXX").string();
  // The error test comes first so that a failed lookup of the temporary folder does not lead to a
  // folder made under a relative path. mkdtemp replaces the six X's in place, which is why it gets
  // the string's writable data, and pattern then holds the real name.
  if (error || ::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern + "/";
}

}  // namespace

// Picks the root for everything the run writes, makes the folders below it and returns the root.
// The result ends in "/" unless it is empty, which means that no root is set. When the chosen
// folder cannot be written, the message also goes to *unwritable if that is not null, and the
// run's own folder is returned where one could be made.
std::string setupUserDataFolders(const Config &config, std::string *unwritable) {
  std::string root = config.getString("UserData_Root", "");
  const std::string logsFolder = getReadWriteDataPath(GameConstants::logsPathKey);
  // A logs path, when there is one, wins over UserData_Root.
  if (!logsFolder.empty()) root = logsFolder;
  if (root.empty()) {
    // Without a root the folders below would land in whatever folder the program was started
    // from, and "temp/" there would be wiped.
    std::printf(
        "WARNING: no user-data folder is set (UserData_Root or a logs path), so no cache, saved "
        "or temp folder is made.\n");
    return root;
  }
  // The folder names below are appended directly to root, so "/home/u/data" has to become
  // "/home/u/data/" first; otherwise "cache/" would end up as "/home/u/datacache/".
  Shared::PlatformCommon::ensureTrailingSlash(root);
  using Shared::PlatformCommon::createDirectoryPaths;
  using Shared::PlatformCommon::isDirectory;
  // A read-only home still plays: what the run writes goes to a folder of its own, and the
  // settings stay in memory (their saves fail quietly once this has been said).
  if (const int error = unwritableReason(root); error != 0) {
    // May be empty when no folder could be made. The message then says that nothing else is kept,
    // and the function returns early.
    const std::string runFolder = makeRunFolder();
    std::string text = "The user-data folder [" + root +
                       "] cannot be written: " + std::strerror(error) +
                       ". The settings are kept in memory for this run";
    text += runFolder.empty() ? ", and nothing else is kept."
                              : "; logs, saved games and screenshots go to [" + runFolder + "].";
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
    // From here on saveSettingsOrWarn returns without trying to write, so the user is not warned
    // again for each setting.
    userDataUnwritable = true;
    if (unwritable != nullptr) *unwritable = text;
    // Without a folder of its own the run gets the unwritable root back, and the cache, saved and
    // temp steps below are skipped.
    if (runFolder.empty()) return root;
    (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
        GameConstants::pathCacheKey))[GameConstants::logsPathKey] = runFolder;
    // The cached logs path was just pointed at the same folder, so logs and the folders below
    // share one root.
    root = runFolder;
  }

  const std::string cacheFolder = root + "cache/";
  if (!isDirectory(cacheFolder)) createDirectoryPaths(cacheFolder);
  Shared::PlatformCommon::setCRCCacheFilePath(cacheFolder);

  const std::string savedFolder = root + "saved/";
  if (!isDirectory(savedFolder)) createDirectoryPaths(savedFolder);

  // Everything below "temp/" goes, dot files included; links are removed, never followed.
  const std::string tempFolder = root + "temp/";
  std::error_code error;
  // The overload with an error code reports failure instead of throwing, so a folder that cannot
  // be emptied costs only a warning. A missing folder is no error, as on a first start.
  std::filesystem::remove_all(tempFolder, error);
  if (error) {
    std::printf("WARNING: the temporary folder [%s] could not be emptied: %s\n", tempFolder.c_str(),
                error.message().c_str());
  }
  // Made anew on every start, since the removal above takes the folder itself along with its
  // contents.
  createDirectoryPaths(tempFolder);
  return root;
}

// Reads "--use-ports=internal,external[,status]". With "5000,6000,7000" PortServer becomes 5000,
// PortExternal 6000, FTPServerPort 5001 and ServerAdminPort 7000. Without a third item the status
// port keeps its setting. The first two ports are needed together; a missing second one gives 1
// before any setting is touched.
int applyPortsOption(Config &config, int argc, char **argv) {
  const OptionValue ports = readOption(argc, argv, "--use-ports");
  if (!ports.present) return 0;
  if (!ports.hasValue) {
    printOptionError("\nInvalid missing ports specified on commandline [%s] value [%s]\n\n", ports);
    return 1;
  }
  std::vector<std::string> items;
  Shared::PlatformCommon::splitByDelimiter(ports.value, items, ",");
  if (items.size() < 2 || items[1].empty()) {
    printOptionError("\nInvalid ports specified on commandline [%s] value [%s]\n\n", ports);
    return 1;
  }
  const int internalPort = Shared::Util::parseInt(items[0]);
  const int externalPort = Shared::Util::parseInt(items[1]);
  std::printf("Forcing internal port# %d, external port# %d\n", internalPort, externalPort);
  config.setInt("PortServer", internalPort, true);
  config.setInt("PortExternal", externalPort, true);
  // The file transfer server listens on the ports above the game's.
  config.setInt("FTPServerPort", internalPort + 1, true);
  if (items.size() >= 3 && !items[2].empty()) {
    const int statusPort = Shared::Util::parseInt(items[2]);
    std::printf("Forcing status port# %d\n", statusPort);
    config.setInt("ServerAdminPort", statusPort, true);
  }
  return 0;
}

// Asks a server on this machine for its status and prints the reply. It uses ServerAdminPort, so a
// status port forced by applyPortsOption counts only if that ran first.
int queryHeadlessServerStatus(const Config &config) {
  using Shared::Platform::ClientSocket;
  // localhost's IPv4 loopback: the status port listens there by default.
  const Shared::Platform::IpAddress address("127.0.0.1");
  const int port = config.getInt("ServerAdminPort", intText(serverAdminPortDefault).c_str());
  ClientSocket socket;
  socket.setBlock(false);
  socket.connect(address, port);
  if (socket.isConnected()) {
    // The connection is made in non-blocking mode, so that the attempt does not hang. Blocking
    // mode comes back before the read because the reply may take a moment to arrive.
    socket.setBlock(true);
    char buffer[serverStatusBufferSize] = {};
    // One byte stays zero, whatever the server sends: the text always ends in the buffer.
    socket.receive(buffer, serverStatusBufferSize - 1, true);
    // The reply is passed as an argument and not as the format, so percent signs in it are printed
    // as they are.
    std::printf("%s\n", buffer);
  } else {
    std::printf("Could not connect (possibly no clients connected) to host: %s port: %d\n",
                address.getString().c_str(), port);
  }
  // Finding no server is reported in the text only; the status is 0 either way.
  return 0;
}

namespace {

// The video options of the display switches; each prints its "Forcing" line before its value is
// checked.
int applyVideoOptions(Config &config, int argc, char **argv) {
  // The options are handled one after another, and the first bad one ends the function with 1.
  // Those before it have been stored in config by then, so a caller has to treat 1 as a reason to
  // stop.
  const OptionValue resolution = readOption(argc, argv, "--resolution");
  if (resolution.present) {
    if (!resolution.hasValue) {
      printOptionError(
          "\nInvalid missing resolution setting specified on commandline [%s] value [%s]\n\n",
          resolution);
      return 1;
    }
    std::printf("Forcing resolution [%s]\n", resolution.value.c_str());
    std::vector<std::string> size;
    Shared::PlatformCommon::splitByDelimiter(resolution.value, size, "x");
    // An empty width or height ("1024x") would open a window of no size, and so would "0x0".
    const bool bothGiven = size.size() >= 2 && !size[0].empty() && !size[1].empty();
    // For "1024x768" this gives 1024 and 768. For "1024x" both become 0, so the size test below
    // also catches incomplete input and one message serves both cases.
    const int width = bothGiven ? Shared::Util::parseInt(size[0]) : 0;
    const int height = bothGiven ? Shared::Util::parseInt(size[1]) : 0;
    if (width < minScreenWidth || height < minScreenHeight) {
      printOptionError(
          "\nInvalid missing resolution settings specified on commandline [%s] value [%s]\n\n",
          resolution);
      return 1;
    }
    config.setInt("ScreenWidth", width, true);
    config.setInt("ScreenHeight", height, true);
  }

  const OptionValue colorBits = readOption(argc, argv, "--colorbits");
  if (colorBits.present) {
    if (!colorBits.hasValue) {
      printOptionError(
          "\nInvalid missing colorbits settings specified on commandline [%s] value [%s]\n\n",
          colorBits);
      return 1;
    }
    std::printf("Forcing colorbits [%s]\n", colorBits.value.c_str());
    config.setInt("ColorBits", Shared::Util::parseInt(colorBits.value), true);
  }
  const OptionValue depthBits = readOption(argc, argv, "--depthbits");
  if (depthBits.present) {
    if (!depthBits.hasValue) {
      printOptionError(
          "\nInvalid missing depthbits setting specified on commandline [%s] value [%s]\n\n",
          depthBits);
      return 1;
    }
    std::printf("Forcing depthbits [%s]\n", depthBits.value.c_str());
    config.setInt("DepthBits", Shared::Util::parseInt(depthBits.value), true);
  }
  const OptionValue fullscreen = readOption(argc, argv, "--fullscreen");
  if (fullscreen.present) {
    if (!fullscreen.hasValue) {
      printOptionError(
          "\nInvalid missing fullscreen setting specified on commandline [%s] value [%s]\n\n",
          fullscreen);
      return 1;
    }
    std::printf("Forcing fullscreen [%s]\n", fullscreen.value.c_str());
    // The stored setting is the opposite of the option: "--fullscreen=true" sets Windowed to
    // false.
    config.setBool("Windowed", !Shared::Util::parseBool(fullscreen.value), true);
  }
  const OptionValue gamma = readOption(argc, argv, "--set-gamma");
  if (gamma.present) {
    if (!gamma.hasValue) {
      printOptionError(
          "\nInvalid missing gamma setting specified on commandline [%s] value [%s]\n\n", gamma);
      return 1;
    }
    std::printf("Forcing gamma [%s]\n", gamma.value.c_str());
    config.setFloat("GammaValue", Shared::Util::parseFloat(gamma.value), true);
  }
  return 0;
}

}  // namespace

// Applies the display, font, sound and network settings that need no window yet, mixing switches
// with stored values. A bad video option returns its status from the middle, and the settings
// after that point are then not applied.
int applyDisplaySwitches(Config &config, int argc, char **argv) {
  // A headless run has no use for sound, so it gets the "None" factory even without the switch.
  if (hasOption(argc, argv, "--disable-sound") || RuntimeFlags::headless) {
    config.setString("FactorySound", "None", true);
  }

  // "CheckGlCaps" has no default: the shipped settings must name it.
  if (hasOption(argc, argv, "--disable-opengl-checks") || !config.getBool("CheckGlCaps")) {
    // Reached through the switch or through the stored setting; either way CheckGlCaps is false
    // afterwards, so later code needs to look only at the setting.
    std::printf("**WARNING** disabling opengl capability checking...\n");
    config.setBool("CheckGlCaps", false, true);
  }
  if (config.getBool("EnableATIHacks", "false")) {
    Shared::Graphics::Texture::enableATIHacks = true;
    if (RuntimeFlags::verbose) std::printf("**WARNING** Enabling ATI video card hacks\n");
  }
  if (config.getBool("ForceFTGLFonts", "false") || hasOption(argc, argv, "--force-ftglfonts")) {
    ProcessSwitches::forceFTGLFonts = true;
    std::printf("**WARNING** Forcing use of FTGL Fonts\n");
  } else {
    ProcessSwitches::enable3DFontRendering = config.getBool(
        "Enable3DFontRendering", boolText(ProcessSwitches::enable3DFontRendering).c_str());
  }
  if (config.getBool("EnableLegacyFonts", "false") ||
      hasOption(argc, argv, "--enable-legacyfonts")) {
    // The legacy switch is handled after the FTGL one so that it has the last word on 3D
    // rendering: whatever was read above, legacy fonts turn it off.
    Font::forceLegacyFonts = true;
    ProcessSwitches::enable3DFontRendering = false;
    std::printf("**WARNING** Forcing Legacy Fonts Enabled\n");
  } else {
    ProcessSwitches::enable3DFontRendering = config.getBool(
        "Enable3DFontRendering", boolText(ProcessSwitches::enable3DFontRendering).c_str());
  }

  if (const int status = applyVideoOptions(config, argc, argv); status != 0) return status;

  if (hasOption(argc, argv, "--disable-videos") || !config.getBool("EnableVideos", "true")) {
    // The state is kept twice, as a process switch and in the player class, and both have to be
    // set together.
    ProcessSwitches::videoPlaybackDisabled = true;
    Shared::Graphics::VideoPlayer::setDisabled(true);
  }
  SystemFlags::threadedLoggingEnabled = config.getBool("ThreadedLogging", "true");
  ProcessSwitches::defaultFontName =
      config.getString("DefaultFont", ProcessSwitches::defaultFontName.c_str());
  // The setting says "disable" and the variable says "is on", hence the negation; without the
  // setting it is on.
  Shared::Platform::UPNP_Tools::isUPNP = !config.getBool("DisableUPNP", "false");
  Shared::PlatformCommon::FTPServerThread::setAccountPassword(config.getString(
      "FTPAccountPassword", Shared::PlatformCommon::FTPServerThread::defaultAccountPassword));
  Shared::Graphics::Texture::useTextureCompression =
      config.getBool("EnableTextureCompression", "false");

  // The font fields below serve as their own defaults, so a missing setting leaves the built-in
  // value in place.
  Font::charCount = config.getInt("FONT_CHARCOUNT", intText(Font::charCount).c_str());
  Font::fontTypeName = config.getString("FONT_TYPENAME", Font::fontTypeName.c_str());
  Font::fontIsMultibyte = config.getBool("FONT_MULTIBYTE", boolText(Font::fontIsMultibyte).c_str());
  Font::fontIsRightToLeft =
      config.getBool("FONT_RIGHTTOLEFT", boolText(Font::fontIsRightToLeft).c_str());
  Font::baseSize = config.getInt("FONT_BASE_SIZE", intText(Font::baseSize).c_str());
  // The default passes through text with two decimals, so a built-in value of 1.234 would come
  // back as 1.23 when the setting is missing. The centering factor below is treated the same way.
  Font::scaleFontValue = config.getFloat(
      "FONT_SCALE_SIZE", Shared::Util::formatFloat(Font::scaleFontValue, 2).c_str());
  Font::scaleFontValueCenterHFactor =
      config.getFloat("FONT_SCALE_CENTERH_FACTOR",
                      Shared::Util::formatFloat(Font::scaleFontValueCenterHFactor, 2).c_str());
  Font::langHeightText = config.getString("FONT_HEIGHT_TEXT", Font::langHeightText.c_str());
  Shared::Platform::charSet =
      config.getInt("FONT_CHARSET", intText(Shared::Platform::charSet).c_str());

  // The game draws its own pointer.
  if (!config.getBool("No2DMouseRendering", "false")) Shared::PlatformCommon::showCursor(false);
  const int httpTimeout =
      config.getInt("DEFAULT_HTTP_TIMEOUT", intText(SystemFlags::DEFAULT_HTTP_TIMEOUT).c_str());
  // A negative setting keeps the current timeout; zero is taken over as given.
  if (httpTimeout >= 0) SystemFlags::DEFAULT_HTTP_TIMEOUT = httpTimeout;
  Window::setAllowAltEnterFullscreenToggle(
      config.getBool("AllowAltEnterFullscreenToggle",
                     boolText(Window::getAllowAltEnterFullscreenToggle()).c_str()));
  // This only turns the switch on; a false setting leaves it as it is.
  if (config.getBool("noTeamColors", "false")) ProcessSwitches::noTeamColors = true;
  return 0;
}

// Checks the size that the settings finally hold, which also covers values that did not come from
// "--resolution". It belongs after applyDisplaySwitches, which may replace them. One side below
// its minimum is enough for a result of 1.
int checkWindowSize(const Config &config) {
  if (RuntimeFlags::headless) return 0;
  // In full screen with AutoMaxFullScreen the configured size is not checked. Both settings
  // matter: a windowed run is checked even when AutoMaxFullScreen is true.
  if (!config.getBool("Windowed") && config.getBool("AutoMaxFullScreen", "false")) return 0;
  const int width = config.getInt("ScreenWidth");
  const int height = config.getInt("ScreenHeight");
  if (width >= minScreenWidth && height >= minScreenHeight) return 0;
  std::printf(
      "\nInvalid resolution settings ScreenWidth [%d] ScreenHeight [%d]: the window needs at least "
      "%dx%d\n\n",
      width, height, minScreenWidth, minScreenHeight);
  return 1;
}

// Writes the chosen font settings and version to the debug log and installs the function that
// shows network messages. The font values mean something only once applyDisplaySwitches has set
// them.
void traceStartupSettings() {
  NetworkInterface::setDisplayMessageFunction(ExceptionHandler::DisplayMessage);
  KORVANE_TRACE(SystemFlags::debugSystem,
                " Font::charCount = %d, Font::fontTypeName [%s] Shared::Platform::charSet = %d, "
                "Font::fontIsMultibyte = %d, fontIsRightToLeft = %d\n",
                Font::charCount, Font::fontTypeName.c_str(), Shared::Platform::charSet,
                Font::fontIsMultibyte ? 1 : 0, Font::fontIsRightToLeft ? 1 : 0);
  if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s, STREFLOP enabled.\n",
                             getNetworkVersionWithBuildDate().c_str());
  }
  for (const SystemFlags::DebugType type :
       {SystemFlags::debugUnitCommands, SystemFlags::debugPathFinder}) {
    // Marks the start of a run in these two logs, and only where the log is enabled.
    if (SystemFlags::isEnabled(type)) SystemFlags::handleDebug(type, "START\n");
  }
}

// Each switch works in one direction: vertex buffers can only be turned off here and vertical sync
// only on. Without the setting or option the current state stays.
void applyGraphicsSwitches(const Config &config, int argc, char **argv) {
  if (config.getBool("DisableVBO", "false") || hasOption(argc, argv, "--disable-vbo")) {
    Shared::Graphics::Gl::setVBOSupported(false);
    if (RuntimeFlags::verbose) std::printf("**WARNING** Disabling VBO's\n");
  }
  if (config.getBool("EnableVSynch", "false")) {
    Window::setEnableVSynch(true);
    if (RuntimeFlags::verbose) std::printf("**ENABLED OPENGL VSYNCH**\n");
  }
}

// Returns the first two characters of the user's locale, such as "de" for "de_DE.UTF-8", or ""
// when no language can be told from it. The variables are tried in the order of their precedence,
// and the first one that is not empty decides alone.
std::string systemLocaleLanguage() {
  std::string locale;
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(name);
    // An empty variable counts as unset, as the C library treats it.
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  // "C", "POSIX" and forms such as "C.UTF-8" name no language. The length test also keeps a value
  // of one character from being taken for a code.
  if (locale.size() < 2 || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) {
    return "";
  }
  return locale.substr(0, 2);
}

namespace {

// The code is first turned into a language name, because the list of discovered languages is
// searched by name.
bool isLanguageInstalled(const std::string &code) {
  Lang &lang = Lang::getInstance();
  return lang.getDiscoveredLanguageList(true).count(lang.findLanguageForCode(code)) != 0;
}

}  // namespace

// Decides the language in three steps: "--use-language" wins, then the system's language if
// detection is still on and that language is installed, and otherwise the configured one. The
// result goes to language, which holds the configured value even when 1 is returned.
int chooseLanguage(Config &config, int argc, char **argv, std::string &language) {
  // "Lang" has no default: the shipped settings must name it.
  language = config.getString("Lang");
  const OptionValue forced = readOption(argc, argv, "--use-language");
  if (forced.present) {
    if (!forced.hasValue) {
      printOptionError("\nInvalid missing language specified on commandline [%s] value [%s]\n\n",
                       forced);
      return 1;
    }
    // A forced language is taken as typed, without the check for an installed file, and it leaves
    // the detection flag alone.
    language = forced.value;
    std::printf("Forcing language [%s]\n", language.c_str());
    return 0;
  }
  const std::string locale = systemLocaleLanguage();
  if (RuntimeFlags::verbose) std::printf("Locale is: [%s]\n", locale.c_str());
  // A system language without a language file here would end the first start with a load
  // error; the configured language stays then.
  if (locale.size() >= 2 && config.getBool("AutoLocaleLanguageDetect", "true") &&
      isLanguageInstalled(locale.substr(0, 2))) {
    language = locale.substr(0, 2);
    std::printf("Auto setting language [%s]\n", language.c_str());
    // Saving the flag as false makes the detection happen once; later starts skip it. If the save
    // fails, the next start detects again.
    config.setBool("AutoLocaleLanguageDetect", false);
    saveSettingsOrWarn(config, "the settings");
  }
  return 0;
}

// Reads "--auto-test=seconds,settings file,exit", in which each item may be left out or empty.
// "600,test,exit" limits the game to 600 seconds, printed as 10.00 minutes, loads the settings
// file "test" and ends the program after the game.
void applyAutoTestOption(Config &config, int argc, char **argv) {
  const bool option = hasOption(argc, argv, "--auto-test");
  if (option || config.getBool("AutoTest", "false")) std::printf("Running in auto test mode\n");
  // The stored AutoTest setting alone prints the line above and nothing more; the rest depends on
  // the option's items.
  if (!option) return;
  config.setBool("AutoTest", true, true);
  const std::vector<std::string> items =
      getCommandArgumentList(getCommandArgumentPieces(argc, argv, "--auto-test"));
  if (!items.empty() && !items[0].empty()) {
    const int64_t seconds = Shared::Util::parseInt(items[0]);
    AutoTest::setMaxGameTime(seconds);
    std::printf("Forcing maximum game time to [%ld] seconds (%.2f minutes)\n",
                static_cast<long>(seconds), static_cast<double>(seconds) / 60.0);
  }
  if (items.size() >= 3 && !items[2].empty()) {
    if (items[2] == "exit") {
      std::printf("Detected auto test command [%s], will exit after game.\n", items[2].c_str());
      AutoTest::setWantExitGameWhenDone(true);
    } else {
      // An unknown third item is only warned of, and the other items still count.
      std::printf("WARNING: Detected and UNKNOWN auto test command [%s].\n", items[2].c_str());
    }
  }
  if (items.size() >= 2 && !items[1].empty()) {
    std::printf("About to auto test using game settings file [%s]\n", items[1].c_str());
    AutoTest::setLoadGameSettingsFile(items[1]);
  }
}

// Meant to be called when "--load-scenario" is given: an absent option has no value either, so it
// ends in the same error. readConnectOption and readPreviewMapOption work the same way.
// scenarioName is written only on success.
int readScenarioOption(int argc, char **argv, std::string &scenarioName) {
  const OptionValue scenario = readOption(argc, argv, "--load-scenario");
  if (!scenario.hasValue) {
    printOptionError("\nInvalid scenario name specified on commandline [%s] scenario [%s]\n\n",
                     scenario);
    printCommandLineHelp(argc > 0 ? argv[0] : "", false);
    return 1;
  }
  scenarioName = scenario.value;
  return 0;
}

// Splits "--connect=host:port" into its parts. "example:5000" gives host "example" and port 5000;
// "example" and "example:" both take the port from the PortServer setting.
int readConnectOption(int argc, char **argv, std::string &host, int &port) {
  const OptionValue connect = readOption(argc, argv, "--connect");
  if (!connect.hasValue) {
    printOptionError("\nInvalid host specified on commandline [%s] host [%s]\n\n", connect);
    printCommandLineHelp(argc > 0 ? argv[0] : "", false);
    return 1;
  }
  const std::size_t colon = connect.value.find(':');
  // Without a colon the position is npos, and substr then takes the whole value as the host.
  host = connect.value.substr(0, colon);
  std::string portText;
  if (colon != std::string::npos) {
    const std::size_t end = connect.value.find(':', colon + 1);
    // The port text ends at a second colon if there is one. For "example:5000:x" colon is 7 and
    // end is 12, so 12 - 7 - 1 = 4 characters are taken, "5000". Without a second colon npos takes
    // the rest.
    portText = connect.value.substr(colon + 1, end == std::string::npos ? end : end - colon - 1);
  }
  port = portText.empty() ? Config::getInstance().getInt("PortServer", "61357")
                          : Shared::Util::parseInt(portText);
  std::printf("Connecting to host [%s] using port: %d\n", host.c_str(), port);
  return 0;
}

int readPreviewMapOption(int argc, char **argv, std::string &mapName) {
  const OptionValue map = readOption(argc, argv, "--preview-map");
  if (!map.hasValue) {
    printOptionError("\nInvalid map name specified on commandline [%s] map [%s]\n\n", map);
    printCommandLineHelp(argc > 0 ? argv[0] : "", false);
    return 1;
  }
  mapName = map.value;
  return 0;
}

// Applies the font options that come on top of the settings read by applyDisplaySwitches. The test
// below asks the current language, so that has to be loaded before this runs.
int applyFontOptions(const Config &config, int argc, char **argv) {
  if (Lang::getInstance().hasString("FONT_HEIGHT_TEXT")) {
    Font::langHeightText = config.getString("FONT_HEIGHT_TEXT", Font::langHeightText.c_str());
  }
  const OptionValue baseSize = readOption(argc, argv, "--font-basesize");
  if (baseSize.present) {
    if (!baseSize.hasValue) {
      printOptionError(
          "\nInvalid missing font base size specified on commandline [%s] value [%s]\n\n",
          baseSize);
      return 1;
    }
    std::printf("Forcing font base size[%s]\n", baseSize.value.c_str());
    // Replaces the size that came from FONT_BASE_SIZE.
    Font::baseSize = Shared::Util::parseInt(baseSize.value);
  }

  KORVANE_TRACE(SystemFlags::debugSystem,
                " Font::charCount = %d, Font::fontTypeName [%s] Shared::Platform::charSet = %d, "
                "Font::fontIsMultibyte = %d, Font::fontIsRightToLeft = %d\n",
                Font::charCount, Font::fontTypeName.c_str(), Shared::Platform::charSet,
                Font::fontIsMultibyte ? 1 : 0, Font::fontIsRightToLeft ? 1 : 0);
  if (RuntimeFlags::verbose) {
    std::printf(
        "Using Font::charCount = %d, Font::fontTypeName [%s] Shared::Platform::charSet = %d, "
        "Font::fontIsMultibyte = %d, Font::fontIsRightToLeft = %d\n",
        Font::charCount, Font::fontTypeName.c_str(), Shared::Platform::charSet,
        Font::fontIsMultibyte ? 1 : 0, Font::fontIsRightToLeft ? 1 : 0);
  }

  const OptionValue font = readOption(argc, argv, "--use-font");
  if (font.present) {
    if (!font.hasValue) {
      printOptionError("\nInvalid missing font specified on commandline [%s] value [%s]\n\n", font);
      return 1;
    }
    std::string path = font.value;
    Shared::Util::Properties::expandTagsInValue(path);
    std::printf("Forcing font [%s]\n", path.c_str());
    // The font path is handed on through the environment of the process. The last argument lets it
    // replace a value the user had set there, and setenv copies the text, so path may go out of
    // scope afterwards.
    setenv("KORVANE_FONT", path.c_str(), 1);
  }
  return 0;
}

}  // namespace Game
}  // namespace Vrell
