// The built program, run as a user runs it: the usage text, the argument check, the information
// modes, SDL's failure without a display and the headless server with its console.
#include "vrell_game/main/korvane_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <lua.hpp>
#include <regex>
#include <sstream>
#include <thread>

using namespace KorvaneTest;

namespace {

// SDL's dummy video driver lets SDL start fully without a display, for the modes that need no
// window.
const KorvaneProcess::Environment dummyVideo = {{"SDL_VIDEODRIVER", "dummy"}};

// The 56 documented options' heading lines, in table order, with "korvane" as the program.
const char *const usageHeadings[] = {
    "--help\t\t\t\tdisplays this help text.",
    "--autostart-lastgame\t\tAutomatically starts a game with the last game",
    "--load-saved-game=x\t\tLoads the last saved game.",
    "--auto-test=x,y,z\t\t\tRun in auto test mode.",
    "--connect=x:y\t\t\tAuto connect to host server at IP or hostname x using port y",
    "--connecthost=x\t\t\tAuto connect to host server at IP or hostname x",
    "--starthost\t\t\tAuto create a host server.",
    "--headless-server-mode=x,x\tRun as a headless server.",
    "--headless-server-status\tCheck the current status of a headless server.",
    "--use-ports=x,y,z\t\t\tForce hosted games to listen internally on port",
    "--load-scenario=x\t\tAuto load a scenario by scenario name.",
    "--load-mod=x\t\t\tAuto load a mod by mod pathname.",
    "--preview-map=x\t\t\tAuto Preview a map by map name.",
    "--version\t\t\tdisplays the version string of this program.",
    "--opengl-info\t\t\tdisplays your video driver's OpenGL info.",
    "--sdl-info\t\t\tdisplays your SDL version information.",
    "--lua-info\t\t\tdisplays your LUA version information.",
    "--curl-info\t\t\tdisplays your CURL version information.",
    "--xerces-info\t\t\tdisplays your XERCES version information.",
    "--validate-techtrees=x=purgeunused=purgeduplicates=svndelete=hideduplicates",
    "--validate-factions=x=purgeunused=purgeduplicates=hideduplicates",
    "--validate-scenario=x=purgeunused=svndelete",
    "--validate-tileset=x=purgeunused=svndelete",
    "--list-maps=x",
    "--list-techtrees=showfactions",
    "--list-scenarios=x",
    "--list-tilesets=x",
    "--list-tutorials=x",
    "--data-path=x\t\t\tSets the game data path to x",
    "--ini-path=x\t\t\tSets the game ini path to x",
    "--log-path=x\t\t\tSets the game logs path to x",
    "--font-path=x\t\t\tSets the game fonts path to x",
    "--show-ini-settings=x\t\tdisplay merged ini settings information.",
    "--convert-models=x=textureformat=keepsmallest",
    "--use-language=x\t\tforce the language to be the language specified by x.",
    "--show-map-crc=x\t\tshow the calculated CRC for the map named x.",
    "--show-tileset-crc=x\t\tshow the calculated CRC for the tileset named x.",
    "--show-techtree-crc=x\t\tshow the calculated CRC for the techtree named x.",
    "--show-scenario-crc=x\t\tshow the calculated CRC for the scenario named x.",
    "--show-path-crc=x=y",
    "--disable-backtrace\t\tdisables stack backtrace on errors.",
    "--disable-sigsegv-handler\tdisables the sigsegv error handler.",
    "--disable-vbo\t\t\tdisables trying to use Vertex Buffer Objects.",
    "--disable-sound\t\t\tdisables the sound system.",
    "--enable-legacyfonts\t\tenables using the legacy font system.",
    "--force-ftglfonts\t\tforces use of the FTGL font system.",
    "--resolution=x\t\t\toverride the video resolution.",
    "--colorbits=x\t\t\toverride the video colorbits.",
    "--depthbits=x\t\t\toverride the video depthbits.",
    "--fullscreen=x\t\t\toverride the video fullscreen mode.",
    "--set-gamma=x\t\t\toverride the video gamma (contrast) value.",
    "--use-font=x\t\t\toverride the font to use.",
    "--font-basesize=x\t\toverride the font base size.",
    "--disable-videos\t\tdisables video playback.",
    "--disable-opengl-checks\t\tdisables opengl capability checks (for corrupt or flaky video "
    "drivers).",
    "--verbose\t\t\tdisplays verbose information in the console.",
};
// The count is checked while compiling because adjacent string literals join silently: a comma
// forgotten between two entries would merge them and leave 55. The --disable-opengl-checks entry
// uses that joining on purpose to span two source lines. expectUsageText compares against the same
// number, so adding or removing an option means changing both.
static_assert(sizeof(usageHeadings) / sizeof(usageHeadings[0]) == 56);

// The leading newline belongs to the usage text itself. After a list of invalid arguments it shows
// up as the blank line before "korvane, usage".
constexpr const char *usageStart =
    "\nkorvane, usage\n\nCommandline Parameter:\t\tDescription:\n----------------------\t\t"
    "------------\n";

// Splits at newlines and keeps blank lines as empty strings, but a final newline adds no extra
// entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Checks a complete usage text: its opening, the headings in order, the layout of every other
// line and its end.
void expectUsageText(const std::string &usage) {
  // rfind with position 0 can match only at the very start, so it serves as a prefix test
  // throughout these tests. A failed ASSERT here returns from this helper only; the calling test
  // goes on with its next statement.
  ASSERT_EQ(usage.rfind(usageStart, 0), 0u) << usage.substr(0, 200);
  // Guards the subtraction below: size() is unsigned, so a shorter text would wrap round and make
  // substr throw.
  ASSERT_GE(usage.size(), 2u);
  EXPECT_EQ(usage.substr(usage.size() - 2), "\n\n");

  std::vector<std::string> headings;
  // usageStart is a plain character pointer, so it is turned into a string to get its length.
  // Cutting it off keeps the title and the dashed rule out of the layout check, which would reject
  // them.
  const std::vector<std::string> all = lines(usage.substr(std::string(usageStart).size()));
  for (const std::string &line : all) {
    // A heading has its dashes in the first column. Example lines also name options, but they are
    // indented and start with the program's name, so they fall to the layout check instead.
    if (line.rfind("--", 0) == 0) {
      headings.push_back(line);
    } else if (!line.empty()) {
      // Four layouts are accepted for a line that is neither heading nor blank: 21 spaces and a
      // tab, four tabs, 21 spaces and a command, or two spaces and a command. Text that uses
      // another indent fails, and the message shows the line in brackets so that its leading
      // blanks can be seen.
      const bool detail = line.rfind(std::string(21, ' ') + "\t", 0) == 0;
      const bool headingGoesOn = line.rfind("\t\t\t\t", 0) == 0;
      const bool example = line.rfind(std::string(21, ' ') + "korvane --", 0) == 0;
      const bool wideExample = line.rfind("  korvane --", 0) == 0;
      EXPECT_TRUE(detail || headingGoesOn || example || wideExample) << "[" << line << "]";
    }
  }
  // Has to be fatal: the loop below indexes usageHeadings by the position of each heading found,
  // and a 57th heading would read past the end of the array.
  ASSERT_EQ(headings.size(), 56u);
  for (size_t i = 0; i < headings.size(); ++i) EXPECT_EQ(headings[i], usageHeadings[i]) << i;

  // These names must not occur anywhere in the text, neither as a heading nor inside a detail or
  // an example.
  for (const char *hidden :
       {"--disable-streflop-checks", "--debug-network-packets", "--enable-new-protocol"}) {
    EXPECT_EQ(usage.find(hidden), std::string::npos) << hidden;
  }
  // The details state what the options' defaults and ranges are.
  EXPECT_NE(usage.find("1200 seconds"), std::string::npos);
  EXPECT_NE(usage.find("x+1 to x+9"), std::string::npos);
  EXPECT_NE(usage.find("tga,bmp,jpg,png"), std::string::npos);
  EXPECT_NE(usage.find(std::string(21, ' ') + "korvane --list-maps=stone*"), std::string::npos);
  // Both examples are searched for as one string, so they must stand on consecutive lines. The
  // second starts with 21 spaces and a tab and therefore also passes the layout check as a detail
  // line.
  EXPECT_NE(usage.find("\t\texample: korvane --use-language=english" + std::string("\n") +
                       std::string(21, ' ') + "\t\texample: korvane --use-language=en"),
            std::string::npos);
}

// The version header as 8.205 lays it out, with this build's texts.
const std::regex versionHeader(
    "korvane v3\\.8-dev\nCompiled using: GCC: 12 on: [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4} "
    "[0-9:]{8} platform: Linux endianness: little\nSVN: \\[Rev: 4394\\] - using STREFLOP "
    "\\[SSE\\] - \\[no-denormals\\]\n");

// The folder has to exist, since is_empty throws for a missing path; freshFolder creates it before
// the program runs.
bool isEmptyFolder(const std::string &folder) {
  return std::filesystem::is_empty(folder);
}

// Status 2 is also what an invalid argument gives, so the status alone does not prove that the
// option was recognised. expectUsageText does, because it wants the usage at the very start of the
// output, where an "Invalid argument" line would otherwise stand.
TEST(KorvaneUsage, HelpInAnyCaseOrWithAValuePrintsTheUsageTextAndEndsWithStatus2) {
  for (const char *argument : {"--help", "--HELP=1"}) {
    SCOPED_TRACE(argument);
    // No environment is passed, so the child has neither DISPLAY nor SDL_VIDEODRIVER and the help
    // must come out without a video driver. The folder is emptied and made anew for each of the
    // two arguments.
    const KorvaneResult run = runKorvane({argument}, freshFolder("help"));
    EXPECT_EQ(run.status, 2);
    expectUsageText(run.out);
  }
}

// Ties the usage text to the content in the source tree: each example must be printed word for
// word, and the files or folders it refers to must exist. Renaming a map, tileset, scenario or
// unit model used here means updating the usage text and this table together. The commands
// themselves are not run.
TEST(KorvaneUsage, TheExamplesNameContentThatTheGameShips) {
  const KorvaneResult run = runKorvane({"--help"}, freshFolder("help-examples"));
  const std::string root = std::string(KORVANE_SOURCE_DIR) + "/";
  const struct {
    const char *example;
    std::vector<std::string> paths;
  } cases[] = {
      {"--validate-techtrees=tideforge", {root + "techs/tideforge/tideforge.xml"}},
      {"--validate-factions=brinefolk,emberkin",
       {root + "techs/tideforge/factions/brinefolk", root + "techs/tideforge/factions/emberkin"}},
      {"--validate-scenario=hold_the_ford", {root + "scenarios/hold_the_ford"}},
      {"--validate-tileset=reedmere", {root + "tilesets/reedmere"}},
      {"--list-maps=stone*", {root + "maps/stone_ring.kvq"}},
      {"--list-scenarios=hold*", {root + "scenarios/hold_the_ford"}},
      {"--list-tilesets=r*", {root + "tilesets/reedmere"}},
      {"--show-map-crc=stone_ring", {root + "maps/stone_ring.kvq"}},
      {"--show-tileset-crc=reedmere", {root + "tilesets/reedmere"}},
      {"--show-techtree-crc=tideforge", {root + "techs/tideforge"}},
      {"--show-scenario-crc=hold_the_ford", {root + "scenarios/hold_the_ford"}},
      {"--show-path-crc=techs/tideforge=.xml", {root + "techs/tideforge"}},
      {"--convert-models=techs/tideforge/factions/brinefolk/units/drill_yard/models/"
       "drill_yard_idle.v3d=png=keepsmallest",
       {root + "techs/tideforge/factions/brinefolk/units/drill_yard/models/drill_yard_idle.v3d"}},
      {"--use-font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.example);
    // The blank in front and the newline behind pin the whole command. An example printed as
    // --validate-techtrees=tideforge=purgeunused would not count as
    // --validate-techtrees=tideforge.
    EXPECT_NE(run.out.find(std::string(" korvane ") + c.example + "\n"), std::string::npos);
    // Paths are taken literally; for a pattern such as stone* the table names one entry that it
    // matches, here maps/stone_ring.kvq. The font example is the exception to the source tree: its
    // file must be installed on the machine that runs the test.
    for (const std::string &path : c.paths) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

TEST(KorvaneUsage, EveryArgumentThatBeginsWithNoOptionIsReportedBeforeTheUsageText) {
  const KorvaneResult run = runKorvane({"--bogus", "-x"}, freshFolder("bogus"), dummyVideo);
  EXPECT_EQ(run.status, 2);
  // One line for each bad argument, in the order given, so checking does not stop at the first.
  // The newline that opens the block is printed once, not before every line.
  const std::string expectedStart = "\nInvalid argument: --bogus\nInvalid argument: -x\n";
  ASSERT_EQ(run.out.rfind(expectedStart, 0), 0u) << run.out.substr(0, 200);
  // The assertion above makes this cut valid: what remains must be a complete usage text,
  // beginning with its own blank line.
  expectUsageText(run.out.substr(expectedStart.size()));
}

TEST(KorvaneUsage, AStrictPrefixOfAnOptionIsInvalidAndALongerArgumentCountsAsTheOption) {
  // "--hel" is the start of "--help" but does not contain it whole, so it is refused. "--versionx"
  // below does begin with the whole of "--version" and runs as that option, ending with 0 instead
  // of 2.
  const KorvaneResult prefix = runKorvane({"--hel"}, freshFolder("prefix"), dummyVideo);
  EXPECT_EQ(prefix.status, 2);
  EXPECT_EQ(prefix.out.rfind("\nInvalid argument: --hel\n\nkorvane, usage\n\n", 0), 0u);

  const KorvaneResult longer = runKorvane({"--versionx"}, freshFolder("longer"));
  EXPECT_EQ(longer.status, 0);
  // regex_match has to cover the entire output, so one additional line before or after the header
  // fails the test.
  EXPECT_TRUE(std::regex_match(longer.out, versionHeader)) << longer.out;
}

TEST(KorvaneInformation, VersionPrintsTheHeaderAndTouchesNoFile) {
  const std::string folder = freshFolder("version");
  const KorvaneResult run = runKorvane({"--version"}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_match(run.out, versionHeader)) << run.out;
  // KorvaneProcess uses the same folder as working directory and as HOME, so a single look covers
  // both.
  EXPECT_TRUE(isEmptyFolder(folder)) << "neither the working folder nor HOME gains a file";
}

TEST(KorvaneInformation, LibraryModesEndBeforeTheSettingsReport) {
  // The settings report is requested as well, in a folder without a settings file. The exact
  // comparison of the output below shows that it was not printed.
  const KorvaneResult lua = runKorvane({"--lua-info", "--show-ini-settings"}, freshFolder("lua"));
  EXPECT_EQ(lua.status, 0);
  // LUA_RELEASE is taken from the Lua header this test is compiled with, so the program has to be
  // built against the same release.
  EXPECT_EQ(lua.out, std::string("LUA version: ") + LUA_RELEASE + "\n");

  const KorvaneResult libraries =
      runKorvane({"--sdl-info", "--xerces-info", "--curl-info"}, freshFolder("libs"), dummyVideo);
  EXPECT_EQ(libraries.status, 0);
  // The expected order is SDL, CURL, XERCES although the arguments name XERCES before CURL: the
  // program's order counts, not the command line's. The protocol list is optional, and its
  // continuation lines are indented by 11 blanks, the width of "protocols: ".
  const std::regex expected(
      "SDL compile-time version [0-9]+\\.[0-9]+\\.[0-9]+\nSDL runtime version "
      "[0-9]+\\.[0-9]+\\.[0-9]+\nCURL version: [0-9][^\n]* SSL enabled: [01]\n"
      "(protocols: [^\n]*\n( {11}[^\n]*\n)*)?XERCES version: 3\\.[0-9]+\\.[0-9]+\n");
  EXPECT_TRUE(std::regex_match(libraries.out, expected)) << libraries.out;
}

TEST(KorvaneStart, WithoutADisplayAWindowedStartFailsWithStatus3) {
  // The settings are supplied so that the start gets as far as SDL; a missing settings file would
  // end it with status 1. With no environment given, KorvaneProcess removes the display variables
  // and SDL_VIDEODRIVER, even when the test itself runs under a display.
  const KorvaneResult run = runKorvane({}, folderWithSettings("nodisplay"));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err.rfind("Couldn't initialize SDL: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "") << "nothing runs after SDL failed";
}

TEST(KorvaneStart, AMissingSettingsFileEndsWithOneLineAndStatus1) {
  const std::string folder = freshFolder("nosettings");
  const std::string empty = freshFolder("nosettings-ini");
  // Without --ini-path the program would fall back on the settings of its own checkout, and
  // nothing would be missing. The folder named here exists but is empty.
  const KorvaneResult run = runKorvane({"--headless-server-mode", "--ini-path=" + empty}, folder);
  EXPECT_EQ(run.status, 1);
  // The whole error output is compared, so any other message fails the test. The folder appears
  // exactly as it was passed, with the trailing slash that freshFolder adds.
  EXPECT_EQ(run.err, "No vrell.ini in [" + empty +
                         "]: start korvane from the folder that holds its data (the repository "
                         "root), or name that folder with --ini-path=<folder> and "
                         "--data-path=<folder>.\n")
      << both(run);
}

// Started from another folder the program takes the settings and data of the checkout it was
// built in: the folder above its build folder.
TEST(KorvaneStart, FromAnotherFolderTheProgramFindsTheDataOfItsOwnCheckout) {
  // A bare folder is used rather than folderWithSettings, which would supply a vrell.ini and a
  // DataPath line and so hide the search for the checkout.
  const std::string folder = freshFolder("elsewhere");
  const KorvaneResult run = runKorvane({"--list-scenarios"}, folder);
  EXPECT_EQ(run.status, 0) << both(run);
  EXPECT_NE(run.out.find("Scenarios found:\n"), std::string::npos) << both(run);
  EXPECT_NE(run.out.find("hold_the_ford"), std::string::npos) << both(run);
  EXPECT_EQ(run.err.find("File NOT FOUND"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "vrell.ini")) << "the checkout's file is read";
}

TEST(KorvaneHeadless, TheOptionListIsReadItemByItemAndVpsLeavesTheConsoleUnread) {
  const std::string folder = folderWithSettings("headless_items");
  KorvaneProcess server({"--headless-server-mode=exit,lan,vps"}, folder);
  ASSERT_TRUE(server.waitForOutput("Headless server is now running...\n")) << server.errorOutput();
  const std::string &out = server.output();
  // The searches see only what waitForOutput has collected, so the three lines must have arrived
  // no later than the one that reports the server running. Their order must follow the list
  // "exit,lan,vps".
  const size_t exitLine = out.find("Forcing quit after game has completed [exit]\n");
  const size_t lanLine = out.find("Forcing local LAN mode [lan]\n");
  const size_t vpsLine = out.find("Disabled reading from console [vps]\n");
  ASSERT_NE(exitLine, std::string::npos) << out;
  ASSERT_NE(lanLine, std::string::npos) << out;
  ASSERT_NE(vpsLine, std::string::npos) << out;
  EXPECT_LT(exitLine, lanLine);
  EXPECT_LT(lanLine, vpsLine);

  // This is a complete line, the same input that ends a server with a console in the next test.
  server.write("quit\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(server.running()) << "without a console the server does not read quit";
  EXPECT_EQ(server.output().find("server command"), std::string::npos);
  // Quit is not read in this mode, so the server is killed. wait() then reaps it and records its
  // status, which tells the destructor that there is nothing left to kill; after a failed
  // assertion above, the destructor does both itself.
  server.signal(SIGKILL);
  server.wait();
}

TEST(KorvaneHeadless, QuitOnTheConsoleEndsTheServerOnlyOnceItsLineIsComplete) {
  const std::string folder = folderWithSettings("headless_quit");
  KorvaneProcess server({"--headless-server-mode"}, folder);
  const std::string running = "Headless server is now running...\n";
  ASSERT_TRUE(server.waitForOutput(running)) << server.errorOutput();

  // No newline yet. The pause gives the server time to act on the bare word, and the newline sent
  // afterwards completes the same line, so the server must have kept or left waiting the first
  // four characters.
  server.write("quit");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(server.running()) << "an unfinished line is never read";
  server.write("\n");
  // wait() also collects the output until the child has ended and the pipes are empty. The checks
  // below need that complete text, the last one above all. A server that ignores the command makes
  // it return -1 after 60 seconds.
  ASSERT_EQ(server.wait(), 0) << server.errorOutput();

  const std::string &out = server.output();
  // Needs no check of its own against npos, since waitForOutput has already found this text.
  const size_t runningAt = out.find(running);
  const size_t commandAt = out.find("server command [quit]\n");
  const std::string quitting = "\nHeadless server is about to quit...\n";
  const size_t quittingAt = out.find(quitting);
  ASSERT_NE(commandAt, std::string::npos) << out;
  ASSERT_NE(quittingAt, std::string::npos) << out;
  EXPECT_LT(runningAt, commandAt);
  EXPECT_LT(commandAt, quittingAt);
  // The farewell was found above, so the output is at least that long and the subtraction cannot
  // wrap.
  EXPECT_EQ(out.substr(out.size() - quitting.size()), quitting) << "nothing after the farewell";
  EXPECT_EQ(readFile(folder + ".korvane/vrell.log").rfind("Log file\n\n", 0), 0u)
      << "the shell names and clears its log in the user-data folder";
}

TEST(KorvaneHeadless, AServerWhoseInputEndsKeepsRunning) {
  KorvaneProcess server({"--headless-server-mode"}, folderWithSettings("headless_eof"));
  ASSERT_TRUE(server.waitForOutput("Headless server is now running...\n"));
  // The child closed its copy of the write end after the fork, so closing this one gives the
  // server a real end of input. Unlike in the vps test, its console is enabled here.
  server.closeInput();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(server.running());
  server.signal(SIGKILL);
  server.wait();
}

}  // namespace
