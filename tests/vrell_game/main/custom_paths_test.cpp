// The path options and the path settings: where each folder is recorded, and how a bad option
// ends the start-up.
#include "main/custom_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "global/config.h"
#include "graphics/font_search.h"
#include "platform/common/object_cache.h"
#include "support/game_settings_fixture.h"

using namespace Vrell::Game;

namespace {

using PathCache = std::map<std::string, std::string>;

// Returns the cached map itself by reference, so clearing it here also clears what
// setupCustomPaths finds, and its entries can be compared without copying them back.
PathCache &pathCache() {
  return *Shared::PlatformCommon::ObjectCache::getItem<PathCache>("pathCache_");
}

// One start-up: the arguments after the program's name, the two path settings, and whether the
// settings store is handed over at all. The two font fields are compared only in rows that expect
// status 0.
struct PathCase {
  const char *name;
  std::vector<std::string> arguments;
  const char *dataPathSetting;
  const char *logPathSetting;
  bool withSettings;
  int status;
  PathCache expected;  // the whole path cache afterwards; "$HOME" stands for the home folder
  const char *fontData;
  const char *fontCustom;
  const char *message;  // printed before the usage text, or "" for nothing printed
};

// Replaces the first "$HOME" only; a text without it comes back unchanged. HOME has to be set in
// the environment when the tag is present, since getenv's result goes straight into the
// replacement.
std::string withHome(std::string text) {
  const std::string tag = "$HOME";
  const std::size_t at = text.find(tag);
  if (at != std::string::npos) text.replace(at, tag.size(), std::getenv("HOME"));
  return text;
}

TEST(SetupCustomPaths, OptionsAndSettingsRecordTheirFoldersAndABadOptionEndsWithStatus1) {
  // The rows compare the whole map, so a stray entry fails too. A successful run without a data
  // path still records "data" as "", as with "--ini-path=/cfg=x", which gives "ini" as "/cfg"
  // beside it. The data folder gains a trailing slash, "/games/x" becoming "/games/x/", while the
  // logs folder keeps its text.
  const PathCase cases[] = {
      {"any letter case, trailing slash added",
       {"--DATA-PATH=/games/x"},
       "",
       "",
       true,
       0,
       {{"data", "/games/x/"}},
       "/games/x/",
       "",
       ""},
      {"= with nothing",
       {"--data-path="},
       "",
       "",
       true,
       1,
       {},
       "",
       "",
       "\nInvalid path specified on commandline [--data-path=] value []\n\n"},
      {"no value",
       {"--data-path"},
       "",
       "",
       false,
       1,
       {},
       "",
       "",
       "\nInvalid path specified on commandline [--data-path] value []\n\n"},
      {"anything after a second = is ignored",
       {"--ini-path=/cfg=x"},
       "",
       "",
       false,
       0,
       {{"ini", "/cfg"}, {"data", ""}},
       "",
       "",
       ""},
      {"$HOME expanded, no slash added to logs",
       {"--log-path=$HOME/logs"},
       "",
       "",
       true,
       0,
       {{"logs", "$HOME/logs"}, {"data", ""}},
       "",
       "",
       ""},
      {"options over settings",
       {"--data-path=/games/x", "--log-path=/l"},
       "D:/content",
       "/var/l",
       true,
       0,
       {{"data", "/games/x/"}, {"logs", "/l"}},
       "/games/x/",
       "",
       ""},
      {"settings where the options are absent",
       {},
       "D:/content",
       "/var/l",
       true,
       0,
       {{"data", "D:/content/"}, {"logs", "/var/l"}},
       "D:/content/",
       "",
       ""},
      {"settings ignored without a settings store",
       {},
       "D:/content",
       "/var/l",
       false,
       0,
       {{"data", ""}},
       "",
       "",
       ""},
      {"nothing: an empty data entry", {}, "", "", true, 0, {{"data", ""}}, "", "", ""},
      {"both font folders",
       {"--font-path=/f", "--data-path=/d"},
       "",
       "",
       true,
       0,
       {{"data", "/d/"}},
       "/d/",
       "/f",
       ""},
      {"a bad option after a good one keeps the good one",
       {"--data-path=/d", "--log-path"},
       "",
       "",
       true,
       1,
       {{"data", "/d/"}},
       "",
       "",
       "\nInvalid path specified on commandline [--log-path] value []\n\n"},
  };
  // All rows share this one store, so each has to write both settings, even when they are empty,
  // or it would see the values of the row before.
  Config &config = KorvaneTest::registeredGameSettings();
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The cache and the two font paths are process-wide; without this reset a folder recorded by
    // an earlier row would pass for a result of this one.
    pathCache().clear();
    Shared::Graphics::fontSearchDataPath = "";
    Shared::Graphics::fontSearchCustomPath = "";
    config.setString("DataPath", c.dataPathSetting, true);
    config.setString("LogPath", c.logPathSetting, true);

    std::vector<std::string> texts = {"korvane"};
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    // The pointers refer into the strings of texts, so they are collected only once that vector is
    // complete; a later insertion could move the strings and leave them dangling.
    std::vector<char *> argv;
    for (std::string &text : texts) argv.push_back(text.data());

    testing::internal::CaptureStdout();
    const int status = setupCustomPaths(static_cast<int>(argv.size()), argv.data(),
                                        c.withSettings ? &config : nullptr);
    // Ends the capture before any expectation runs, so that failure messages reach the real
    // standard output.
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, c.status);
    PathCache expected;
    // Only values are expanded, never keys, so the table can name the home folder without knowing
    // it.
    for (const auto &[key, value] : c.expected) expected[key] = withHome(value);
    EXPECT_EQ(pathCache(), expected);
    if (c.status == 0) {
      EXPECT_EQ(Shared::Graphics::fontSearchDataPath, c.fontData);
      EXPECT_EQ(Shared::Graphics::fontSearchCustomPath, c.fontCustom);
      EXPECT_EQ(out, "") << "nothing printed without the verbose switch";
    } else {
      // rfind with position 0 can match only at the start, so this checks that the error message
      // is the first thing printed. Only the first 200 characters are shown on failure, as the
      // usage text comes after it.
      EXPECT_EQ(out.rfind(c.message, 0), 0u) << out.substr(0, 200);
      EXPECT_NE(out.find("\nkorvane, usage\n"), std::string::npos) << "the usage text follows";
    }
  }
  // Empties the settings and the cache whichever row ran last, so that code using them later does
  // not start from this test's folders.
  config.setString("DataPath", "", true);
  config.setString("LogPath", "", true);
  pathCache().clear();
}

}  // namespace
