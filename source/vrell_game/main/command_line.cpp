/*
 * Matches program arguments against a fixed table of option names, cuts a matched argument into
 * its values and prints the usage text. The searches go through findCommandArgument, which works
 * in two directions: it looks for an option among the arguments, or, with the table passed in
 * place of the arguments, for the table entry that an argument begins with. Values come in stages:
 * getCommandArgumentPieces splits at "=", then getCommandArgumentList splits the second piece at
 * commas. The usage text joins the option table to a second table of help texts by exact name.
 * Nothing is kept between calls, as both tables are constant.
 */
#include "main/command_line.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/common/path_util.h"

namespace Vrell {
namespace Game {

// The order here is the order in which the usage text lists the options. The initializer must fill
// all commandLineOptionCount places: a surplus name does not compile, while a missing one leaves a
// null pointer at the end, which findCommandArgument skips but the strcmp in findHelpEntry cannot
// take. A new option also needs an entry in helpEntries if the help is to show it.
const char *const COMMAND_LINE_OPTIONS[commandLineOptionCount] = {
    "--help",
    "--autostart-lastgame",
    "--load-saved-game",
    "--auto-test",
    "--connect",
    "--connecthost",
    "--starthost",
    "--headless-server-mode",
    "--headless-server-status",
    "--use-ports",
    "--load-scenario",
    "--load-mod",
    "--preview-map",
    "--version",
    "--opengl-info",
    "--sdl-info",
    "--lua-info",
    "--curl-info",
    "--xerces-info",
    "--validate-techtrees",
    "--validate-factions",
    "--validate-scenario",
    "--validate-tileset",
    "--list-maps",
    "--list-techtrees",
    "--list-scenarios",
    "--list-tilesets",
    "--list-tutorials",
    "--data-path",
    "--ini-path",
    "--log-path",
    "--font-path",
    "--show-ini-settings",
    "--convert-models",
    "--use-language",
    "--show-map-crc",
    "--show-tileset-crc",
    "--show-techtree-crc",
    "--show-scenario-crc",
    "--show-path-crc",
    "--disable-backtrace",
    "--disable-sigsegv-handler",
    "--disable-vbo",
    "--disable-sound",
    "--enable-legacyfonts",
    "--force-ftglfonts",
    "--resolution",
    "--colorbits",
    "--depthbits",
    "--fullscreen",
    "--set-gamma",
    "--use-font",
    "--font-basesize",
    "--disable-videos",
    "--disable-opengl-checks",
    "--disable-streflop-checks",
    "--debug-network-packets",
    "--enable-new-protocol",
    "--verbose",
};

namespace {

// The usage text's layout: a detail line is indented by 21 spaces and two tabs; a line that goes
// on with the sentence before is indented 6 spaces more; the second line of a sub-item of the
// headless option is indented by 21 spaces, a tab and 15 spaces.
#define KV_DETAIL "\n                     \t\t"
// This is expanded where it is used, not where it is defined, so KV_DETAIL has to stay defined
// until the help table is complete.
#define KV_MORE KV_DETAIL "      "
#define KV_SUB "\n                     \t               "
// An example shows the program's file name and the option; "{program}" and "{option}" stand for
// them in the texts below.
#define KV_EXAMPLE(value) KV_DETAIL "example:\n                     {program} {option}=" value
// For values too long for the usual indent: the command starts only two spaces in, on a line of
// its own. As in the other example macros, value must be a string literal, since the preprocessor
// only places it next to the other literals for the compiler to join.
#define KV_EXAMPLE_WIDE(value) KV_DETAIL "example:\n  {program} {option}=" value
// Keeps the command on the same line as the word "example:". With the value "1024x768" under
// "--resolution" and a program file named vrell, the printed line ends in "example: vrell
// --resolution=1024x768".
#define KV_EXAMPLE_LINE(value) KV_DETAIL "example: {program} {option}=" value

// One option's part of the usage text. The heading and the details are printed in different ways,
// so they follow different rules for percent signs and placeholders.
struct HelpEntry {
  // Must be spelled exactly as in COMMAND_LINE_OPTIONS, including case. A name that differs is
  // never found, and its help is left out without any message.
  const char *option;
  // Serves as the printf format itself with the option as the sole argument, so it may hold one
  // "%s" and no other conversion; a literal percent sign would have to be doubled. The
  // placeholders in braces are not replaced here.
  const char *heading;  // "%s" is the option
  // Printed as plain data after the placeholders are filled in, so a percent sign needs no
  // doubling. An option without details has an empty string, not null, because the pointer is
  // turned into a std::string.
  const char *details;
};

// The 56 documented options, in table order; "--disable-streflop-checks",
// "--debug-network-packets" and "--enable-new-protocol" are accepted but not shown.
const HelpEntry helpEntries[] = {
    {"--help", "\n%s\t\t\t\tdisplays this help text.", ""},
    {"--autostart-lastgame",
     "\n%s\t\tAutomatically starts a game with the last game\n\t\t\t\tsettings you played.", ""},
    {"--load-saved-game", "\n%s=x\t\tLoads the last saved game.",
     KV_DETAIL "Where x is an optional name of the saved game file to load." KV_DETAIL
               "If x is not specified the last game that was saved is loaded."},
    {"--auto-test", "\n%s=x,y,z\t\t\tRun in auto test mode.",
     KV_DETAIL
     "where x is an optional maximum # seconds to play" KV_MORE
     "If x is not specified the default is 1200 seconds (20 minutes)." KV_DETAIL
     "where y is an optional game settings file to play" KV_MORE
     "If y is not specified (or is empty) auto test cycles through the scenarios." KV_DETAIL
     "where z is the word exit: the program ends when the time limit has ended a" KV_MORE
     "game and the main menu is reached again" KV_MORE
     "If z is not specified (or is empty) auto test keeps cycling."},
    {"--connect", "\n%s=x:y\t\t\tAuto connect to host server at IP or hostname x using port y",
     KV_DETAIL
     "Where x is the IP address or host name of the server, or the word auto-connect" KV_MORE
     "to join the first host found on the LAN." KV_DETAIL
     "Where y is the port the server listens on (by default the setting PortServer)."},
    {"--connecthost", "\n%s=x\t\t\tAuto connect to host server at IP or hostname x",
     KV_DETAIL
     "Where x is the IP address or host name of the server, or the word auto-connect" KV_MORE
     "to join the first host found on the LAN."},
    {"--starthost", "\n%s\t\t\tAuto create a host server.", ""},
    {"--headless-server-mode", "\n%s=x,x\tRun as a headless server.",
     KV_DETAIL
     "Where x is an optional comma-delimited command list of one or more of:" KV_DETAIL
     "exit - quits the program after a game once" KV_SUB "no player is connected." KV_DETAIL
     "vps  - does NOT read commands from the" KV_SUB "local console (for a vps)." KV_DETAIL
     "lan  - does not announce the hosted game" KV_SUB "to the master server (local LAN games)."},
    {"--headless-server-status", "\n%s\tCheck the current status of a headless server.", ""},
    {"--use-ports",
     "\n%s=x,y,z\t\t\tForce hosted games to listen internally on port\n\t\t\t\tx, externally on "
     "port y and game status on port z.",
     KV_DETAIL "Where x is the port the game listens on, y the port that a router or proxy" KV_MORE
               "forwards to x, and z the optional status port." KV_DETAIL
               "With the file transfer server on, it listens on ports x+1 to x+9."},
    {"--load-scenario", "\n%s=x\t\tAuto load a scenario by scenario name.",
     KV_DETAIL "Where x is the name of the scenario."},
    {"--load-mod", "\n%s=x\t\t\tAuto load a mod by mod pathname.",
     KV_DETAIL "Where x is the path name of the mod folder."},
    {"--preview-map", "\n%s=x\t\t\tAuto Preview a map by map name.",
     KV_DETAIL "Where x is the name of the map."},
    {"--version", "\n%s\t\t\tdisplays the version string of this program.", ""},
    {"--opengl-info", "\n%s\t\t\tdisplays your video driver's OpenGL info.", ""},
    {"--sdl-info", "\n%s\t\t\tdisplays your SDL version information.", ""},
    {"--lua-info", "\n%s\t\t\tdisplays your LUA version information.", ""},
    {"--curl-info", "\n%s\t\t\tdisplays your CURL version information.", ""},
    {"--xerces-info", "\n%s\t\t\tdisplays your XERCES version information.", ""},
    {"--validate-techtrees", "\n%s=x=purgeunused=purgeduplicates=svndelete=hideduplicates",
     KV_DETAIL
     "display a report detailing any known problems related" KV_MORE
     "to your selected techtrees game data." KV_DETAIL
     "Where x is a comma-delimited list of techtrees to validate." KV_DETAIL
     "Where purgeunused is an optional parameter telling the validation to delete" KV_MORE
     "the files of the techtree that it does not use." KV_DETAIL
     "Where purgeduplicates is an optional parameter telling the validation to merge" KV_MORE
     "the duplicate files of the techtree." KV_DETAIL
     "Where svndelete is an optional parameter telling the validation to remove" KV_MORE
     "the purged files through svn delete." KV_DETAIL
     "Where hideduplicates is an optional parameter telling the validation to leave" KV_MORE
     "duplicate files out of the report." KV_EXAMPLE("tideforge")},
    {"--validate-factions", "\n%s=x=purgeunused=purgeduplicates=hideduplicates",
     KV_DETAIL "display a report detailing any known problems related" KV_MORE
               "to your selected factions game data." KV_DETAIL
               "Where x is a comma-delimited list of factions to validate." KV_MORE
               "*NOTE: leaving the list empty is the same as running" KV_MORE
               "--validate-techtrees" KV_DETAIL
               "Where purgeunused is an optional parameter telling the validation to delete" KV_MORE
               "the files of the factions that they do not use." KV_DETAIL
               "Where purgeduplicates and hideduplicates are accepted as for" KV_MORE
               "--validate-techtrees." KV_EXAMPLE("brinefolk,emberkin")},
    {"--validate-scenario", "\n%s=x=purgeunused=svndelete",
     KV_DETAIL "display a report detailing any known problems related" KV_MORE
               "to your selected scenario game data." KV_DETAIL
               "Where x is a single scenario to validate." KV_DETAIL
               "Where purgeunused is an optional parameter telling the validation to delete" KV_MORE
               "the files of the scenario that it does not use." KV_DETAIL
               "Where svndelete is accepted and has no effect here." KV_EXAMPLE("hold_the_ford")},
    {"--validate-tileset", "\n%s=x=purgeunused=svndelete",
     KV_DETAIL "display a report detailing any known problems related" KV_MORE
               "to your selected tileset game data." KV_DETAIL
               "Where x is a single tileset to validate." KV_DETAIL
               "Where purgeunused is an optional parameter telling the validation to delete" KV_MORE
               "the files of the tileset that it does not use." KV_DETAIL
               "Where svndelete is accepted and has no effect here." KV_EXAMPLE("reedmere")},
    {"--list-maps", "\n%s=x",
     KV_DETAIL "display a list of the maps." KV_DETAIL
               "Where x is an optional name filter: a name ending in * keeps the maps" KV_MORE
               "whose names begin with the text before it." KV_EXAMPLE("stone*")},
    {"--list-techtrees", "\n%s=showfactions",
     KV_DETAIL "display a list of the techtrees." KV_DETAIL
               "Where showfactions is an optional parameter to also list the factions" KV_MORE
               "of each techtree."},
    {"--list-scenarios", "\n%s=x",
     KV_DETAIL "display a list of the scenarios." KV_DETAIL
               "Where x is an optional name filter." KV_EXAMPLE("hold*")},
    {"--list-tilesets", "\n%s=x",
     KV_DETAIL "display a list of the tilesets." KV_DETAIL
               "Where x is an optional name filter." KV_EXAMPLE("r*")},
    {"--list-tutorials", "\n%s=x",
     KV_DETAIL "display a list of the tutorials." KV_DETAIL
               "Where x is an optional name filter." KV_EXAMPLE("*")},
    {"--data-path", "\n%s=x\t\t\tSets the game data path to x",
     KV_EXAMPLE("/usr/local/game_data/")},
    {"--ini-path", "\n%s=x\t\t\tSets the game ini path to x",
     KV_DETAIL "example\n                     {program} {option}=~/game_config/"},
    {"--log-path", "\n%s=x\t\t\tSets the game logs path to x", KV_EXAMPLE("~/game_logs/")},
    {"--font-path", "\n%s=x\t\t\tSets the game fonts path to x", KV_EXAMPLE("~/myfonts/")},
    {"--show-ini-settings", "\n%s=x\t\tdisplay merged ini settings information.",
     KV_DETAIL "Where x is an optional comma-delimited list of property names to show." KV_MORE
               "If x is not specified every property is shown." KV_EXAMPLE("DebugMode")},
    {"--convert-models", "\n%s=x=textureformat=keepsmallest",
     KV_DETAIL
     "convert a model file, or every model in a folder, to the current format." KV_DETAIL
     "Where x is a v3d model file or a folder of v3d model files." KV_DETAIL
     "Where textureformat is an optional texture format to convert the textures to" KV_MORE
     "(tga,bmp,jpg,png)." KV_DETAIL
     "Where keepsmallest is an optional flag that keeps a texture whose file is" KV_MORE
     "smaller than its converted one." KV_EXAMPLE_WIDE(
         "techs/tideforge/factions/brinefolk/units/drill_yard/models/"
         "drill_yard_idle.v3d=png=keepsmallest")},
    {"--use-language", "\n%s=x\t\tforce the language to be the language specified by x.",
     KV_DETAIL "Where x is a language file name or an ISO 639-1 code." KV_EXAMPLE_LINE("english")
         KV_EXAMPLE_LINE("en")},
    {"--show-map-crc", "\n%s=x\t\tshow the calculated CRC for the map named x.",
     KV_EXAMPLE("stone_ring")},
    {"--show-tileset-crc", "\n%s=x\t\tshow the calculated CRC for the tileset named x.",
     KV_EXAMPLE("reedmere")},
    {"--show-techtree-crc", "\n%s=x\t\tshow the calculated CRC for the techtree named x.",
     KV_EXAMPLE("tideforge")},
    {"--show-scenario-crc", "\n%s=x\t\tshow the calculated CRC for the scenario named x.",
     KV_EXAMPLE("hold_the_ford")},
    {"--show-path-crc", "\n%s=x=y",
     KV_DETAIL
     "show the calculated CRC of the files in the path x that match the filter y." KV_EXAMPLE(
         "techs/tideforge=.xml")},
    {"--disable-backtrace", "\n%s\t\tdisables stack backtrace on errors.", ""},
    {"--disable-sigsegv-handler", "\n%s\tdisables the sigsegv error handler.", ""},
    {"--disable-vbo", "\n%s\t\t\tdisables trying to use Vertex Buffer Objects.", ""},
    {"--disable-sound", "\n%s\t\t\tdisables the sound system.", ""},
    {"--enable-legacyfonts", "\n%s\t\tenables using the legacy font system.", ""},
    {"--force-ftglfonts", "\n%s\t\tforces use of the FTGL font system.", ""},
    {"--resolution", "\n%s=x\t\t\toverride the video resolution.",
     KV_DETAIL "Where x is a width and a height joined by x." KV_EXAMPLE_LINE("1024x768")},
    {"--colorbits", "\n%s=x\t\t\toverride the video colorbits.",
     KV_DETAIL "Where x is a colour depth that the video driver supports." KV_EXAMPLE_LINE("32")},
    {"--depthbits", "\n%s=x\t\t\toverride the video depthbits.",
     KV_DETAIL
     "Where x is a depth buffer size that the video driver supports." KV_EXAMPLE_LINE("24")},
    {"--fullscreen", "\n%s=x\t\t\toverride the video fullscreen mode.",
     KV_DETAIL "Where x is true or false." KV_EXAMPLE_LINE("true")},
    {"--set-gamma", "\n%s=x\t\t\toverride the video gamma (contrast) value.",
     KV_DETAIL "Where x is a decimal number." KV_EXAMPLE_LINE("1.5")},
    {"--use-font", "\n%s=x\t\t\toverride the font to use.",
     KV_DETAIL
     "Where x is the path and name of a font file that FreeType can read." KV_EXAMPLE_WIDE(
         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")},
    {"--font-basesize", "\n%s=x\t\toverride the font base size.",
     KV_DETAIL "Where x is a number." KV_EXAMPLE_LINE("5")},
    {"--disable-videos", "\n%s\t\tdisables video playback.", ""},
    {"--disable-opengl-checks",
     "\n%s\t\tdisables opengl capability checks (for corrupt or flaky video drivers).", ""},
    {"--verbose", "\n%s\t\t\tdisplays verbose information in the console.", ""},
};

#undef KV_DETAIL
#undef KV_MORE
#undef KV_SUB
#undef KV_EXAMPLE
#undef KV_EXAMPLE_WIDE
#undef KV_EXAMPLE_LINE

// Returns a pointer into the constant table, which stays valid for the whole run and is not the
// caller's to free. Null is an ordinary answer, given for the options that are accepted without
// being documented, so callers have to test for it.
const HelpEntry *findHelpEntry(const char *option) {
  for (const HelpEntry &entry : helpEntries) {
    // The whole name has to agree, unlike in findCommandArgument. A comparison of beginnings could
    // mix up "--connect" and "--connecthost".
    if (std::strcmp(entry.option, option) == 0) return &entry;
  }
  return nullptr;
}

// Takes text by value, so the replacements change a private copy and the literals of the help
// table stay as they are. A text without placeholders comes back unchanged.
std::string fillPlaceholders(std::string text, const std::string &program,
                             const std::string &option) {
  Shared::PlatformCommon::replaceAll(text, "{program}", program);
  Shared::PlatformCommon::replaceAll(text, "{option}", option);
  return text;
}

}  // namespace

// Finds the first match at or after startIndex, ignoring case; a repeated option is therefore seen
// at its earliest place unless the caller searches again from a later index. startIndex must not
// be negative, as it is used directly as an array index. foundIndex may be null when only the yes
// or no matters.
bool findCommandArgument(int argc, const char *const *argv, const std::string &option,
                         int *foundIndex, int startIndex, bool useArgumentLength) {
  // Set before the search, so that after a failure the caller reads -1 and not an index left over
  // from an earlier search.
  if (foundIndex != nullptr) *foundIndex = -1;
  for (int index = startIndex; index < argc; ++index) {
    // strlen and strncasecmp both need a real string, so an empty place in the array is passed
    // over and the search goes on behind it.
    if (argv[index] == nullptr) continue;
    // The length decides which side may be longer. With the option's length, an argument matches
    // if it begins with the option: "--list-maps" compares 11 characters and accepts
    // "--list-maps=stone*". With the length of the array entry the roles are swapped, and the
    // option text may run on past the entry.
    const std::size_t length = useArgumentLength ? std::strlen(argv[index]) : option.size();
    // The comparison also ends at a terminating zero, so a text shorter than length is not read
    // past its end: "--connecthost" against the argument "--connect" differs at the "h" and does
    // not match.
    if (strncasecmp(option.c_str(), argv[index], length) == 0) {
      if (foundIndex != nullptr) *foundIndex = index;
      return true;
    }
  }
  return false;
}

// Swaps the usual roles: the option table is searched as if it were the argument list, and the
// typed argument is the text to find. For "--resolution=1024x768" the entry "--resolution" sets
// the length to 12, those 12 characters agree and the answer is true. What follows the name is not
// checked, and an empty argument matches no entry.
bool isKnownCommandArgument(const std::string &argument) {
  return findCommandArgument(commandLineOptionCount, COMMAND_LINE_OPTIONS, argument, nullptr, 0,
                             true);
}

// Splits the first matching argument at each "=", with the option as typed in piece 0 and its
// first value in piece 1. "--show-path-crc=techs/tideforge=.xml" gives the option, the path and
// the filter. A value that itself contains "=" is thus spread over several pieces. An empty result
// means that no argument matched.
std::vector<std::string> getCommandArgumentPieces(int argc, const char *const *argv,
                                                  const std::string &option, bool onlyWithEquals) {
  int index = -1;
  // The form with "=" is tried first because names share beginnings. For "--connect" the search
  // compares the 10 characters of "--connect=", so an earlier "--connecthost=x" is passed over,
  // though its first 9 characters agree. Only if this fails, and onlyWithEquals is false, is the
  // bare name looked for, which lets an option such as "--load-saved-game" stand without a value.
  if (!findCommandArgument(argc, argv, option + "=", &index) && !onlyWithEquals) {
    // The returned flag is not needed, because a failed search leaves index at -1 and the test
    // below catches that.
    findCommandArgument(argc, argv, option, &index);
  }
  std::vector<std::string> pieces;
  // Must come before the split, since -1 is no valid index into argv. With onlyWithEquals set, an
  // option given without "=" ends here too.
  if (index < 0) return pieces;
  Shared::PlatformCommon::splitByDelimiter(argv[index], pieces, "=");
  return pieces;
}

// Covers both ways a value can be absent: no second piece at all, or a second piece that is empty.
// The size is tested first, so pieces[1] is read only if it exists.
bool hasCommandArgumentValue(const std::vector<std::string> &pieces) {
  return pieces.size() >= 2 && !pieces[1].empty();
}

// Expects the result of getCommandArgumentPieces and splits only its first value. From
// "--validate-factions=brinefolk,emberkin=purgeunused" the pieces hold "brinefolk,emberkin" at
// index 1, which becomes two names, while "purgeunused" stays behind in the pieces for the caller
// to read. Without a second piece the list is empty.
std::vector<std::string> getCommandArgumentList(const std::vector<std::string> &pieces) {
  std::vector<std::string> items;
  if (pieces.size() >= 2) Shared::PlatformCommon::splitByDelimiter(pieces[1], items, ",");
  return items;
}

// True if at least one option of its own list was given; it neither says which one nor prints
// anything. The list is separate from the one in needsTimerOnly. The two share "--version",
// "--show-ini-settings" and the "--list-" options, but "--help" stands only in the other and the
// library information and validation options stand only here, so a new option has to be considered
// for each.
bool hasInformationOption(int argc, const char *const *argv) {
  static const char *const informationOptions[] = {
      "--opengl-info",       "--sdl-info",          "--lua-info",          "--curl-info",
      "--xerces-info",       "--version",           "--show-ini-settings", "--validate-techtrees",
      "--validate-factions", "--validate-scenario", "--validate-tileset",  "--list-maps",
      "--list-techtrees",    "--list-scenarios",    "--list-tilesets",     "--list-tutorials"};
  for (const char *option : informationOptions) {
    if (findCommandArgument(argc, argv, option)) return true;
  }
  return false;
}

// Works like hasInformationOption on a different list, which also takes in the help, the headless
// server options and the checksum options. An option that stands in both lists makes both
// functions return true, so the answers do not exclude each other.
bool needsTimerOnly(int argc, const char *const *argv) {
  static const char *const timerOnlyOptions[] = {"--help",
                                                 "--version",
                                                 "--show-ini-settings",
                                                 "--headless-server-mode",
                                                 "--headless-server-status",
                                                 "--show-map-crc",
                                                 "--show-tileset-crc",
                                                 "--show-techtree-crc",
                                                 "--show-scenario-crc",
                                                 "--show-path-crc",
                                                 "--list-maps",
                                                 "--list-techtrees",
                                                 "--list-scenarios",
                                                 "--list-tilesets",
                                                 "--list-tutorials"};
  for (const char *option : timerOnlyOptions) {
    if (findCommandArgument(argc, argv, option)) return true;
  }
  return false;
}

// Writes the whole usage text to standard output and returns; ending the program is left to the
// caller. It prints the same options whatever was typed.
void printCommandLineHelp(const char *programPath, bool foundInvalidArguments) {
  // A null path is replaced by an empty text, so that no null pointer is passed on as a string.
  // The resulting name is used in the title and in the examples.
  const std::string program =
      Shared::PlatformCommon::getFileNameFromPath(programPath != nullptr ? programPath : "");
  // The flag changes nothing but this one blank line ahead of the title.
  if (foundInvalidArguments) std::printf("\n");
  std::printf("\n%s, usage\n\n", program.c_str());
  std::printf("Commandline Parameter:\t\tDescription:");
  std::printf("\n----------------------\t\t------------");
  // Walks the option table and not helpEntries, so the option table alone sets the order, and a
  // help entry whose name is missing from it is never printed.
  for (const char *option : COMMAND_LINE_OPTIONS) {
    const HelpEntry *entry = findHelpEntry(option);
    // Must precede the next two lines, which read through the pointer. Here the undocumented
    // options drop out of the text.
    if (entry == nullptr) continue;
    std::printf(entry->heading, option);
    // The filled text goes through "%s" so that a percent sign in it, or in the program's file
    // name, is not read as a conversion. The temporary string lives until the end of the
    // statement, so its c_str() stays valid during the call.
    std::printf("%s", fillPlaceholders(entry->details, program, option).c_str());
  }
  std::printf("\n\n");
}

}  // namespace Game
}  // namespace Vrell
