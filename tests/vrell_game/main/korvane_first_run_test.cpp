// What a new user's first runs of korvane meet, without a window: the user's settings file keeps
// its own lines when the program writes it, a read-only home is reported once with the folder and
// the system's reason and the run writes to a folder of its own, and a bad option value ends with
// the error alone, naming no crash dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

// No system language picks a language file here unless a test asks for one.
const KorvaneProcess::Environment plainLocale = {
    {"LANG", "C"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};

TEST(KorvaneFirstRun, TheUserSettingsFileKeepsItsOwnLinesWhenTheProgramWritesIt) {
  const std::string folder = folderWithSettings("user-lines");
  const std::string userFile = folder + ".korvane/vrelluser.ini";
  const std::string mine =
      "; my own settings\n"
      "[Video]\n"
      "this line has no equals sign\n"
      "AutoLocaleLanguageDetect=true\n"
      "\n"
      "# the language I play in\n"
      "Lang=english\n"
      "FirstTime=false\n";
  writeFile(userFile, mine);
  // The German locale has a language file: the first start takes it and turns the detection off,
  // and with no player id yet it makes one; both are saved.
  const KorvaneResult run = runKorvane(
      {"--list-maps"}, folder, {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
  ASSERT_EQ(run.status, 0) << both(run);
  const std::string saved = readFile(userFile);
  const std::regex expected(
      "; === propertyMap File === \n\n"
      "; my own settings\n"
      "\\[Video\\]\n"
      "this line has no equals sign\n"
      "AutoLocaleLanguageDetect=0\n"
      "\n"
      "# the language I play in\n"
      "Lang=english\n"
      "FirstTime=false\n"
      "PlayerId=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\n");
  EXPECT_TRUE(std::regex_match(saved, expected)) << saved;

  const KorvaneResult again = runKorvane({"--list-maps"}, folder, plainLocale);
  ASSERT_EQ(again.status, 0) << both(again);
  EXPECT_EQ(readFile(userFile), saved) << "a saved file reads and saves as it is";
}

TEST(KorvaneFirstRun, AReadOnlyHomeIsReportedWithTheUserFileAndTheSystemsReason) {
  const std::string folder = folderWithSettings("read-only-home");
  const std::string home = folder + "home/";
  std::filesystem::create_directories(home);
  ASSERT_EQ(::chmod(home.c_str(), 0555), 0);
  const std::string shipped = readFile(folder + "vrell.ini");
  KorvaneProcess::Environment environment = plainLocale;
  // The shipped settings put the user's folder at "$HOME/.korvane/".
  environment["HOME"] = folder + "home";
  const BoundByFolderModes bound = boundByFolderModes({"--list-maps"});
  const KorvaneResult run = runKorvane(bound.arguments, folder, environment, bound.program);
  ::chmod(home.c_str(), 0755);
  EXPECT_EQ(run.status, 0) << both(run);
  const std::regex warning("WARNING: The user-data folder \\[" + home +
                           "\\.korvane/\\] cannot be written: Permission denied\\. The settings "
                           "are kept in memory for this run; logs, saved games and screenshots go "
                           "to \\[(/[^\\]]*/korvane-[^\\]/]+/)\\]\\.\n");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.err, found, warning)) << both(run);
  EXPECT_EQ(run.err.find("WARNING", found.position(0) + 1), std::string::npos) << "said once";
  EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << both(run);
  const std::string runFolder = found[1];
  EXPECT_TRUE(std::filesystem::is_directory(runFolder + "saved")) << runFolder;
  std::filesystem::remove_all(runFolder);
  EXPECT_NE(run.out.find("Maps found:"), std::string::npos) << "the listing still runs";
  EXPECT_EQ(readFile(folder + "vrell.ini"), shipped) << "the shipped settings stay as shipped";
}

bool anyDumpFileBelow(const std::string &folder) {
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".dmp") return true;
  }
  return false;
}

TEST(KorvaneFirstRun, ABadOptionValueEndsWithTheErrorAloneAndNoDump) {
  for (const char *argument : {"--fullscreen=maybe", "--set-gamma=banana"}) {
    SCOPED_TRACE(argument);
    const std::string folder = folderWithSettings("bad-value");
    KorvaneProcess::Environment environment = plainLocale;
    environment["SDL_VIDEODRIVER"] = "dummy";
    const KorvaneResult run = runKorvane({argument}, folder, environment);
    EXPECT_EQ(run.status, 1) << both(run);
    EXPECT_NE(run.err.find("#2 An error occurred and Korvane will close.\nError msg = ["),
              std::string::npos)
        << both(run);
    EXPECT_EQ(run.err.find("attaching the generated"), std::string::npos) << run.err;
    EXPECT_FALSE(anyDumpFileBelow(folder)) << "no crash, no dump";
  }
}

}  // namespace
