// The start-up of the built program with a fresh HOME and the shipped settings pair: the player
// id, the user-data folders, the language, the value options and the checksum pre-cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

// The pattern takes only a version 1 UUID in lower case: the third group starts with 1 and the
// fourth with 8, 9, a or b. An id of another version or in capitals does not match, and playerIdIn
// then gives "". Group 1 holds the id without its key and line end.
const std::regex playerIdLine(
    "PlayerId=([0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\n");

// The locale variables as a user's session sets them: only LANG, the others removed.
KorvaneProcess::Environment withLang(const char *lang) {
  // LC_ALL and LC_MESSAGES rank above LANG, so a value inherited from the shell that runs the
  // tests would hide the language given here.
  return {{"LANG", lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
}

// Starts the headless server, waits until it runs and ends it from its console; the status.
int startAndQuit(const std::string &folder, std::vector<std::string> arguments = {},
                 KorvaneProcess::Environment environment = withLang("C"),
                 std::string *output = nullptr) {
  // The mode goes first and the caller's options follow it. The vector is a copy, so the caller's
  // own list does not change.
  arguments.insert(arguments.begin(), "--headless-server-mode");
  KorvaneProcess server(arguments, folder, environment);
  const bool running = server.waitForOutput("Headless server is now running...\n");
  // The check does not stop the function, so the process is still waited for and its status
  // returned. Only a server that reported running is sent "quit".
  EXPECT_TRUE(running) << server.output() << server.errorOutput();
  if (running) server.write("quit\n");
  const int status = server.wait();
  // The output is taken after the wait, so it also holds what the server printed while it shut
  // down. It replaces the caller's string, which lets a test reuse one variable for several
  // starts.
  if (output != nullptr) *output = server.output();
  return status;
}

// The result is "" when the file holds no id of the expected form, so a caller has to check the id
// before comparing two of them.
std::string playerIdIn(const std::string &userFile) {
  std::smatch match;
  const std::string text = readFile(userFile);
  return std::regex_search(text, match, playerIdLine) ? match[1].str() : "";
}

TEST(KorvaneStartup, TheFirstStartSavesAPlayerIdTheNextKeepsItAndTempIsEmptiedEachTime) {
  const std::string folder = folderWithSettings("identity");
  const std::string userData = folder + ".korvane/";
  ASSERT_EQ(startAndQuit(folder), 0);
  const std::string id = playerIdIn(userData + "vrelluser.ini");
  // A UUID has 32 hex digits and 4 hyphens, 36 characters in all. Without this check two starts
  // that both saved no id would compare as equal further down.
  ASSERT_EQ(id.size(), 36u) << readFile(userData + "vrelluser.ini");
  for (const char *sub : {"cache", "saved", "screens", "temp"}) {
    EXPECT_TRUE(std::filesystem::is_directory(userData + sub)) << sub;
  }
  EXPECT_TRUE(std::filesystem::is_empty(userData + "temp"));

  // One file lies in a subfolder and the other has a name starting with a dot, so the next start
  // has to empty "temp" recursively and include hidden entries.
  writeFile(userData + "temp/left/over.txt", "x");
  writeFile(userData + "temp/.partial", "x");
  ASSERT_EQ(startAndQuit(folder), 0);
  EXPECT_EQ(playerIdIn(userData + "vrelluser.ini"), id);
  EXPECT_TRUE(std::filesystem::is_empty(userData + "temp"));
}

TEST(KorvaneStartup, WithoutAUserDataRootNothingIsMadeOrWipedWhereTheProgramStarted) {
  const std::string folder = freshFolder("noroot");
  const std::string source = KORVANE_SOURCE_DIR;
  std::string settings = readFile(source + "/vrell.ini");
  // The match begins at the line break before the key and stops short of the one after the value.
  // Putting "\n" back keeps the neighbouring lines apart.
  settings = std::regex_replace(settings, std::regex("\nUserData_Root=[^\n]*"), "\n");
  writeFile(folder + "vrell.ini", settings + "\nDataPath=" + source + "\n");
  std::filesystem::copy_file(source + "/vrellkeys.ini", folder + "vrellkeys.ini");
  // With no root, a relative "temp/" would mean this folder, and a start empties the "temp" of its
  // user data. This file would be lost if the program did so here.
  writeFile(folder + "temp/mine.txt", "mine");

  std::string out;
  ASSERT_EQ(startAndQuit(folder, {}, withLang("C"), &out), 0);
  EXPECT_NE(out.find("WARNING: no user-data folder is set"), std::string::npos) << out;
  EXPECT_EQ(readFile(folder + "temp/mine.txt"), "mine");
  // "temp" is left out of the list because the test itself made it.
  for (const char *sub : {"cache", "saved", "screens"}) {
    EXPECT_FALSE(std::filesystem::exists(folder + sub)) << sub;
  }
}

TEST(KorvaneStartup, TheSystemLanguageIsTakenOnTheFirstStartOnlyAndTheCLocaleGivesNone) {
  const std::string folder = folderWithSettings("locale");
  const std::string userData = folder + ".korvane/";
  std::string out;
  ASSERT_EQ(startAndQuit(folder, {}, withLang("de_DE.UTF-8"), &out), 0);
  EXPECT_NE(out.find("Auto setting language [de]\n"), std::string::npos) << out;
  EXPECT_NE(readFile(userData + "vrell.log").find("Lade Kerndaten"), std::string::npos)
      << "German is loaded before the core data";
  // The pattern needs the key at the start of a line and accepts the value spelled either as 0 or
  // as false.
  EXPECT_TRUE(std::regex_search(readFile(userData + "vrelluser.ini"),
                                std::regex("\nAutoLocaleLanguageDetect=(0|false)\n")));

  // The folder and the locale are the same as before, so what the first start saved is what makes
  // the difference.
  ASSERT_EQ(startAndQuit(folder, {}, withLang("de_DE.UTF-8"), &out), 0);
  EXPECT_EQ(out.find("Auto setting language"), std::string::npos) << "only the first start";
  EXPECT_NE(readFile(userData + "vrell.log").find("Loading core data"), std::string::npos)
      << "the setting Lang (english) holds from then on";

  // A new folder is needed: in the first one detection is already switched off, and the missing
  // message would prove nothing about the C locale.
  const std::string plain = folderWithSettings("locale_c");
  ASSERT_EQ(startAndQuit(plain, {}, withLang("C"), &out), 0);
  EXPECT_EQ(out.find("Auto setting language"), std::string::npos);
  // The switch is not saved when no language was taken, unlike after the German start above.
  EXPECT_EQ(readFile(plain + ".korvane/vrelluser.ini").find("AutoLocaleLanguageDetect"),
            std::string::npos);

  // A system language without a language file keeps the configured one.
  const std::string unknown = folderWithSettings("locale_xx");
  ASSERT_EQ(startAndQuit(unknown, {}, withLang("xx_XX.UTF-8"), &out), 0);
  EXPECT_EQ(out.find("Auto setting language"), std::string::npos);
  EXPECT_NE(readFile(unknown + ".korvane/vrell.log").find("Loading core data"), std::string::npos);

  // The option wins over the locale and the setting.
  const std::string forced = folderWithSettings("locale_forced");
  // The option is given "deutsch", not a locale code such as "de", and LANG is C, so the German
  // log line can only come from the option.
  ASSERT_EQ(startAndQuit(forced, {"--use-language=deutsch"}, withLang("C"), &out), 0);
  EXPECT_NE(out.find("Forcing language [deutsch]\n"), std::string::npos);
  EXPECT_NE(readFile(forced + ".korvane/vrell.log").find("Lade Kerndaten"), std::string::npos);
}

TEST(KorvaneStartup, BadOptionValuesPrintTheirMessageAndEndWithStatus1) {
  struct Case {
    const char *argument;
    const char *expectedOut;  // a part of standard output
    // Searching for "" succeeds at position 0, so a case with "" here passes whatever the run
    // printed.
    const char *expectedErr;  // a part of standard error, or ""
  };
  const Case cases[] = {
      {"--use-ports=6000",
       "\nInvalid ports specified on commandline [--use-ports=6000] value [6000]\n\n", ""},
      {"--resolution=1024",
       "Forcing resolution [1024]\n\nInvalid missing resolution settings specified on "
       "commandline [--resolution=1024] value [1024]\n\n",
       ""},
      {"--use-language",
       "\nInvalid missing language specified on commandline [--use-language] value []\n\n", ""},
      {"--load-mod",
       "\nInvalid mod pathname specified on commandline [--load-mod] mod []\n\n\nkorvane, usage\n",
       ""},
      {"--font-basesize=",
       "\nInvalid missing font base size specified on commandline [--font-basesize=] value []\n\n",
       ""},
      {"--data-path=", "\nInvalid path specified on commandline [--data-path=] value []\n\n", ""},
      {"--colorbits=abc", "Forcing colorbits [abc]\n",
       "Error converting from string to int, found: [abc]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    const KorvaneResult run =
        runKorvane({"--headless-server-mode", c.argument}, folderWithSettings("values"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find(c.expectedOut), std::string::npos) << run.out;
    // The top-level handler reports on the console: a headless server has no box.
    EXPECT_NE((run.out + run.err).find(c.expectedErr), std::string::npos) << run.out << run.err;
    // A bad value has to end the program before the server is up, not after it has begun to run.
    EXPECT_EQ(run.out.find("Headless server is now running"), std::string::npos);
  }
}

TEST(KorvaneStartup, ASettingsFileWithoutLangOrCheckGlCapsIsReportedWithStatus1) {
  for (const char *key : {"Lang", "CheckGlCaps"}) {
    SCOPED_TRACE(key);
    const std::string folder = folderWithSettings(std::string("missing_") + key);
    // The line break before the key and the "=" after it tie the match to the whole name. For
    // "Lang", a longer key such as AutoLocaleLanguageDetect stays in the file.
    const std::string settings = std::regex_replace(
        readFile(folder + "vrell.ini"), std::regex(std::string("\n") + key + "=[^\n]*"), "\n");
    writeFile(folder + "vrell.ini", settings);
    const KorvaneResult run = runKorvane({"--headless-server-mode"}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE((run.out + run.err).find(key), std::string::npos) << run.out << run.err;
    // The missing key has to be named in the error log of the user-data folder as well as on the
    // console.
    EXPECT_NE(readFile(folder + ".korvane/error.log").find(key), std::string::npos);
  }
}

TEST(KorvaneStartup, TheChecksumPreCacheRunsOverTheTechTreeFoldersAndIsGoneAfterShutdown) {
  const std::string folder = folderWithSettings("precache", "PreCacheCRCThread=true\n");
  // This tree lies in the user-data folder, not under the data root, so the pre-cache has to look
  // in both places to reach it.
  writeFile(folder + ".korvane/techs/testpack/testpack.xml", "<tech-tree/>\n");
  KorvaneProcess server({"--headless-server-mode", "--verbose"}, folder, withLang("C"));
  // The game's own trees under the data root are counted too; the pack's own tree goes first,
  // testpack sorts first among the rest.
  ASSERT_TRUE(server.waitForOutput("Spawning CRC thread for Tech [tideforge] [1 of "))
      << server.output();
  ASSERT_TRUE(server.waitForOutput("Spawning CRC thread for Tech [testpack] [2 of "))
      << server.output();
  // The server is told to quit only after both trees were announced, so the checksum thread has
  // certainly started by the time the shutdown has to stop it.
  server.write("quit\n");
  ASSERT_EQ(server.wait(), 0) << server.errorOutput();
  const std::string &out = server.output();
  EXPECT_NE(out.find("precache thread enabled = 1\n"), std::string::npos);
  EXPECT_NE(out.find("C - shutting down crc threads\n"), std::string::npos)
      << "the thread stopped and was deleted";
}

}  // namespace
