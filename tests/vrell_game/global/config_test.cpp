/*
 * Checks the layered settings store against real files in a scratch folder: lookups go through
 * temporary overrides, then the user file, then the main file, and saving writes just one of the
 * two files. Most tests build their own store from a pair of types, a pair of paths and a pair of
 * flags, change it through the setters, and compare getters, saved bytes or error texts. The
 * application path, the path cache and the log settings belong to the whole process, so tests that
 * set them put them back before later ones run. The registry fixture's stores outlive its tests
 * and are registered in a fixed order, game settings before key bindings.
 */
#include "global/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "support/test_support.h"
#include "util/properties.h"
#include "util/system_flags.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::Properties;
using Shared::Util::SystemFlags;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using Vrell::Game::Config;

namespace fs = std::filesystem;

namespace {

// The text that save puts ahead of the entries, blank line included. Some tests compare whole
// saved files, so the header has to match to the byte.
const char *const saveHeader = "; === propertyMap File === \n\n";

// The result ends in a slash, so callers append a file name directly. An existing folder is kept
// along with its contents, which is why each test passes a name of its own.
std::string folder(const std::string &name) {
  const std::string dir = KorvaneTest::scratchDir() + name + "/";
  fs::create_directories(dir);
  return dir;
}

// Tests work on a copy because save rewrites its file; the fixture itself must stay as it is for
// the tests that later compare against it.
std::string copyFixture(const std::string &name, const std::string &dir) {
  return KorvaneTest::writeFile(dir + name,
                                KorvaneTest::readFile(KorvaneTest::fixturePath("config/" + name)));
}

using KorvaneTest::setPathCache;

// A store over the two fixture files of a fresh folder. Type 7 is no default type: the paths
// stay exactly as given.
struct FixturePair {
  explicit FixturePair(const std::string &name)
      : dir(folder(name)),
        mainPath(copyFixture("vrell.ini", dir)),
        userPath(copyFixture("vrelluser.ini", dir)) {}
  // Each call reads the files as they are on disk at that moment and starts without overrides.
  Config open() const { return Config({7, 8}, {mainPath, userPath}, {true, false}); }
  // Members are initialized in the order of declaration, not of the initializer list. dir has to
  // stay first, since both paths are built from it.
  std::string dir;
  std::string mainPath;
  std::string userPath;
};

TEST(ConfigLayerTest, OverridesThenUserThenMain) {
  const FixturePair files("layers");
  Config config = files.open();
  EXPECT_TRUE(config.isMainFileLoaded());
  EXPECT_TRUE(config.isUserFileInUse());
  // The user's "Foo=" is empty and counts as absent; so does a value equal to "~~NOT FOUND~~".
  EXPECT_EQ(config.getInt("Foo", "1"), 5);
  EXPECT_EQ(config.getString("Marker"), "main");
  EXPECT_EQ(config.getString("Bar"), "user");
  EXPECT_EQ(config.getString(std::string("MainOnly")), "m");
  EXPECT_TRUE(config.getBool("UserOnly"));
  EXPECT_FLOAT_EQ(config.getFloat("Ratio"), 0.25f);
  // HOME has to be set in the environment: getenv returns null otherwise, and a std::string must
  // not be built from null.
  EXPECT_EQ(config.getString("Home"), std::string(std::getenv("HOME")) + "/games");
  EXPECT_EQ(config.getString("Missing", "d"), "d");

  // The third argument sends the value to the override layer, above both files. Foo is 5 from the
  // main file, and 7 as long as the override stands.
  config.setInt("Foo", 7, true);
  config.setString("Bar", "", true);
  EXPECT_EQ(config.getInt("Foo", "1"), 7);
  EXPECT_EQ(config.getString("Bar"), "user") << "an empty override counts as absent";
}

TEST(ConfigLayerTest, KeysMissingEverywhereNameTheMainFile) {
  const FixturePair files("missing");
  const Config config = files.open();
  try {
    config.getString("Missing");
    // By default FAIL records the failure and returns from the test without throwing, so the
    // handler below sees just the store's own errors.
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(
        e.what(),
        ("Value not found in propertyMap: Missing, loaded from: " + files.mainPath).c_str());
  }
  try {
    // A typed getter wraps the lookup error: its own line with key and file comes first, then the
    // inner message in brackets. Only the beginning is compared.
    config.getInt("Missing");
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_THAT(e.what(), testing::StartsWith("Error accessing value: Missing in: " +
                                              files.mainPath + "\n[Value not found"));
  }
  // The layer that answered names its own file.
  try {
    // Bar holds the text "user" in the user file, so the key is found but cannot be read as a
    // number. The error then names the user file and not the main one.
    config.getInt("Bar");
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_THAT(e.what(), testing::StartsWith("Error accessing value: Bar in: " + files.userPath));
  }
}

TEST(ConfigSaveTest, WritesTheUserLayerOnlyAndNeverTheOverrides) {
  const FixturePair files("save");
  const std::string mainBefore = KorvaneTest::readFile(files.mainPath);
  Config config = files.open();
  // Foo is the first key in the user file that sorts after Added, and it also sorts after Flag.
  // Both new lines therefore land just above Foo=, although Bar, which sorts before Flag, stands
  // further down.
  config.setString("Added", "$HOME/x");
  config.setBool("Flag", true);
  // An override: it must be missing from the saved text below, yet still be readable after the
  // reload at the end.
  config.setInt("Temp", 3, true);
  ASSERT_TRUE(config.save());

  // The user file's own lines stay in their order; the new keys go before the first key after
  // them.
  EXPECT_EQ(KorvaneTest::readFile(files.userPath),
            std::string(saveHeader) +
                "# The user layer over vrell.ini\nAdded=$HOME/x\nFlag=1\nFoo=\nBar=user\n"
                "Marker=~~NOT FOUND~~\nUserOnly=1\n");
  EXPECT_EQ(KorvaneTest::readFile(files.mainPath), mainBefore);

  // A path given to save becomes the layer's file for later saves; reload returns to the files
  // chosen at construction and keeps the overrides.
  const std::string elsewhere = files.dir + "elsewhere.ini";
  ASSERT_TRUE(config.save(elsewhere));
  EXPECT_EQ(config.getFilePath(true), elsewhere);
  // Changes the user layer in memory only. The reload reads the files again, so this value is
  // lost, while Added survives because the first save wrote it to the original user file.
  config.setString("OnlyInMemory", "1");
  config.reload();
  EXPECT_EQ(config.getFilePath(true), files.userPath);
  EXPECT_EQ(config.getString("OnlyInMemory", "gone"), "gone");
  // The file holds the literal text $HOME/x, as the saved bytes above show; the variable is
  // replaced when the value is read back, so saving does not freeze one machine's home folder into
  // the file.
  EXPECT_EQ(config.getString("Added"), std::string(std::getenv("HOME")) + "/x");
  EXPECT_EQ(config.getInt("Temp"), 3);
}

TEST(ConfigSaveTest, WithoutAUserFileTheMainLayerIsSaved) {
  const std::string dir = folder("mainonly");
  const std::string mainPath = copyFixture("vrell.ini", dir);
  // An empty user name: no user file at all.
  Config config({7, 8}, {mainPath, ""}, {true, false});
  EXPECT_FALSE(config.isUserFileInUse());
  // With no user layer, a plain set goes to the main layer, and save then rewrites the main file.
  config.setString("Bar", "changed");
  ASSERT_TRUE(config.save());
  // The newline before Bar makes this match a whole line; a longer key that merely ends in Bar
  // would not pass.
  EXPECT_THAT(KorvaneTest::readFile(mainPath), HasSubstr("\nBar=changed\n"));
  EXPECT_THAT(KorvaneTest::readFile(mainPath), testing::StartsWith(saveHeader));
}

TEST(ConfigFileTest, MissingUserFileIsCreatedEmptyWithItsFolders) {
  const std::string dir = folder("create");
  const std::string mainPath = copyFixture("vrell.ini", dir);
  const std::string userPath = dir + "deeper/still/vrelluser.ini";
  // The second flag is false, so the absent user file is no error; construction creates it
  // together with both missing folders.
  Config config({7, 8}, {mainPath, userPath}, {true, false});
  ASSERT_TRUE(fs::is_regular_file(userPath));
  EXPECT_EQ(fs::file_size(userPath), 0u);
  EXPECT_TRUE(config.isUserFileInUse());
  // An empty user file hides nothing, so the main value still shows through.
  EXPECT_EQ(config.getString("Bar"), "main");

  config.setString("Bar", "mine");
  ASSERT_TRUE(config.save());
  // Only the changed key reaches the user file. The main file's entries are not copied into it, so
  // later changes to the main file still take effect.
  EXPECT_EQ(KorvaneTest::readFile(userPath), std::string(saveHeader) + "Bar=mine\n");
  EXPECT_EQ(KorvaneTest::readFile(mainPath),
            KorvaneTest::readFile(KorvaneTest::fixturePath("config/vrell.ini")));
}

TEST(ConfigFileTest, AUserFileThatCannotBeCreatedStaysTheFileChangesGoTo) {
  const std::string dir = folder("blocked");
  const std::string mainPath = copyFixture("vrell.ini", dir);
  const std::string mainBefore = KorvaneTest::readFile(mainPath);
  // A regular file in place of a folder makes creation fail for any account, whereas denied
  // permissions would not stop a root user.
  KorvaneTest::writeFile(dir + "blocker", "a file where a folder should be");
  const std::string errorLog = dir + "error.log";
  auto &error = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  error.enabled = true;
  error.logFileName = errorLog;

  Config config({7, 8}, {mainPath, dir + "blocker/vrelluser.ini"}, {true, false});
  // The user layer counts as in use although its file does not exist. If it did not, the set below
  // would go to the main layer and the save would overwrite the main file.
  EXPECT_TRUE(config.isUserFileInUse());
  config.setString("Bar", "set");
  EXPECT_EQ(config.getString("Bar"), "set");
  std::string failure;
  // The empty path stands for the layer's own file; the second argument receives the system's
  // reason for the failure.
  EXPECT_FALSE(config.save("", &failure));
  // Has to come before the log is read back, because closing is what flushes it.
  SystemFlags::Close();
  EXPECT_EQ(failure, "Not a directory") << "why the user file's folder cannot be made";
  EXPECT_THAT(KorvaneTest::readFile(errorLog),
              HasSubstr("Error [Cannot create the user settings file [" + dir +
                        "blocker/vrelluser.ini]: Not a directory]"));
  EXPECT_EQ(KorvaneTest::readFile(mainPath), mainBefore)
      << "the user's change never lands in the shipped main file";
}

TEST(ConfigFileTest, MainFileThatMustExist) {
  const std::string dir = folder("nomain");
  Properties::setApplicationPath("");
  try {
    // The constructor itself throws, so the unnamed object is enough.
    Config({7, 8}, {dir + "vrell.ini", ""}, {true, false});
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("File NOT FOUND, can't open file: [" + dir + "vrell.ini]"));
  }
  // With the first flag false a missing main file is accepted. The store is then empty, and a
  // lookup with a default returns that default.
  const Config optional({7, 8}, {dir + "vrell.ini", ""}, {false, false});
  EXPECT_FALSE(optional.isMainFileLoaded());
  EXPECT_EQ(optional.getString("Foo", "d"), "d");
}

TEST(ConfigFileTest, DefaultFilesAreFoundInTheProgramFolderAndFollowUserDataRoot) {
  const std::string program = folder("program");
  const std::string userRoot = KorvaneTest::scratchDir() + "userdata/root";
  KorvaneTest::writeFile(program + "vrell.ini", "UserData_Root=" + userRoot + "\nFoo=5\n");
  // The path names the program file, and its last part is dropped to get the folder. No such file
  // is created here, so only the text of the path matters.
  Properties::setApplicationPath(program + "korvane");

  // Types 0 and 1 are default types, so bare file names are resolved through the program folder
  // and UserData_Root, unlike the 7 and 8 used elsewhere.
  Config config({0, 1}, {"vrell.ini", "vrelluser.ini"}, {true, false});
  EXPECT_EQ(config.getFilePath(false), program + "vrell.ini");
  // The root was written without a slash at its end; the store adds one before the file name.
  EXPECT_EQ(config.getFilePath(true), userRoot + "/vrelluser.ini");
  EXPECT_TRUE(fs::is_regular_file(userRoot + "/vrelluser.ini"));

  // A "windows_" file of the program folder comes first; the user file then sits beside it
  // unless the main file names a user-data folder.
  KorvaneTest::writeFile(program + "windows_vrell.ini", "Foo=6\n");
  Config platform({0, 1}, {"vrell.ini", "vrelluser.ini"}, {true, false});
  EXPECT_EQ(platform.getFilePath(false), program + "windows_vrell.ini");
  EXPECT_EQ(platform.getFilePath(true), program + "vrelluser.ini");
  EXPECT_EQ(platform.getInt("Foo"), 6);
  // If this file stayed, it would go on winning over vrell.ini and the next case would never read
  // UserOverrideFile.
  fs::remove(program + "windows_vrell.ini");

  // "UserOverrideFile" names the folder when "UserData_Root" is absent.
  KorvaneTest::writeFile(program + "vrell.ini", "UserOverrideFile=" + program + "over/\n");
  Config over({0, 1}, {"vrell.ini", "vrelluser.ini"}, {true, false});
  EXPECT_EQ(over.getFilePath(true), program + "over/vrelluser.ini");

  // A settings folder in the path cache takes the names and skips the program folder.
  const std::string ini = folder("ini");
  KorvaneTest::writeFile(ini + "vrell.ini", "Foo=8\n");
  // The trailing slash is cut off to show that the store adds the separator itself.
  setPathCache("ini", ini.substr(0, ini.size() - 1));
  Config cached({0, 1}, {"vrell.ini", "vrelluser.ini"}, {true, false});
  // The paths are fixed during construction, so the cache can be cleared before they are checked.
  setPathCache("ini", "");
  EXPECT_EQ(cached.getFilePath(false), ini + "vrell.ini");
  EXPECT_EQ(cached.getFilePath(true), ini + "vrelluser.ini");
  EXPECT_EQ(cached.getInt("Foo"), 8);
  Properties::setApplicationPath("");
}

TEST(ConfigEntriesTest, MergedPropertiesKeepMainOrderThenUserExtras) {
  const std::string dir = folder("merge");
  KorvaneTest::writeFile(dir + "m.ini", "a=1\nb=2\n");
  KorvaneTest::writeFile(dir + "u.ini", "c=3\na=9\n");
  Config config({7, 8}, {dir + "m.ini", dir + "u.ini"}, {true, false});
  // The override must show up in none of the three lists below.
  config.setInt("temp", 1, true);
  // Key a keeps its first place from the main file but takes the user's 9; c exists only in the
  // user file and follows at the end.
  EXPECT_THAT(config.getMergedProperties(),
              ElementsAre(Pair("a", "9"), Pair("b", "2"), Pair("c", "3")));
  EXPECT_THAT(config.getMainEntries(), ElementsAre(Pair("a", "1"), Pair("b", "2")));
  EXPECT_THAT(config.getUserEntries(), ElementsAre(Pair("c", "3"), Pair("a", "9")));

  config.setUserEntries({{"b", "7"}, {"z", "8"}});
  EXPECT_EQ(config.getString("b"), "7");
  EXPECT_EQ(config.getString("z"), "8");
}

TEST(ConfigPathsTest, PathListPutsScenarioThenDataThenUserDataAndCreatesTheUserFolders) {
  const std::string dir = folder("paths");
  const std::string userRoot = dir + "u";
  KorvaneTest::writeFile(dir + "m.ini", "UserData_Root=" + userRoot + "\n");
  const Config config({7, 8}, {dir + "m.ini", ""}, {true, false});
  setPathCache("data", dir + "d");
  EXPECT_THAT(config.getPathListForType(Vrell::Game::dfMaps, "/s"),
              ElementsAre("/s", dir + "d/maps", userRoot + "/maps"));
  EXPECT_THAT(config.getPathListForType(Vrell::Game::dfTechs),
              ElementsAre(dir + "d/techs", userRoot + "/techs"));
  // Only maps and techs have been asked for so far, yet all five folders exist: one request
  // creates the whole set.
  for (const char *name : {"maps", "scenarios", "techs", "tilesets", "tutorials"}) {
    EXPECT_TRUE(fs::is_directory(userRoot + "/" + name)) << name;
  }
  // Without a data folder the data entry becomes a plain relative name, resolved against the
  // working folder.
  setPathCache("data", "");
  EXPECT_THAT(config.getPathListForType(Vrell::Game::dfTilesets),
              ElementsAre("tilesets", userRoot + "/tilesets"));
  EXPECT_THROW(config.getPathListForType(static_cast<Vrell::Game::DataFolderKind>(5)),
               korvane_runtime_error);
}

TEST(ConfigPathsTest, VerboseFolderCreationNamesTheOperation) {
  const std::string dir = folder("verbose-paths");
  KorvaneTest::writeFile(dir + "m.ini", "UserData_Root=" + dir + "u\n");
  const Config config({7, 8}, {dir + "m.ini", ""}, {true, false});
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  testing::internal::CaptureStdout();
  config.getPathListForType(Vrell::Game::dfMaps);
  const std::string out = testing::internal::GetCapturedStdout();
  // The flag is global, so it is switched off before the checks and later tests do not print
  // verbose lines.
  SystemFlags::VERBOSE_MODE_ENABLED = false;
  EXPECT_THAT(out, HasSubstr("::getPathListForType Line: "));
  EXPECT_THAT(out, HasSubstr("] creating path [" + dir + "u/tutorials]\n"));
}

// The registered stores live for the whole process, so everything that needs them shares one
// set of files made once.
class ConfigRegistryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    program = folder("registry");
    userRoot = program + "user/";
    KorvaneTest::writeFile(program + "vrell.ini", "UserData_Root=" + userRoot + "\nFoo=5\n");
    KorvaneTest::writeFile(program + "vrellkeys.ini", "Key=a\n");
    Properties::setApplicationPath(program + "korvane");
    // The game store has to be registered first: the key-binding store takes its user-data folder
    // from it.
    Config::getInstance();
    Config::getInstance({Vrell::Game::cfgMainKeys, Vrell::Game::cfgUserKeys},
                        {"vrellkeys.ini", "vrelluserkeys.ini"});
    Properties::setApplicationPath("");
  }
  static std::string program;
  static std::string userRoot;
};
// Static members need a definition outside the class. They are static because SetUpTestSuite runs
// once, before any test object exists.
std::string ConfigRegistryTest::program;
std::string ConfigRegistryTest::userRoot;

TEST_F(ConfigRegistryTest, OneStorePerMainTypeWithTheKeyFilesFollowingTheUserData) {
  Config &game = Config::getInstance();
  // Only the first type selects a registered store. Type 0 already exists, so the other type and
  // the two file names are ignored.
  EXPECT_EQ(&Config::getInstance({0, 9}, {"x.ini", "y.ini"}), &game);
  EXPECT_EQ(game.getFilePath(true), userRoot + "vrelluser.ini");
  Config &keys = Config::getInstance({Vrell::Game::cfgMainKeys, Vrell::Game::cfgUserKeys});
  EXPECT_NE(&keys, &game);
  EXPECT_EQ(keys.getFilePath(true), userRoot + "vrelluserkeys.ini");
  EXPECT_TRUE(fs::is_regular_file(userRoot + "vrelluser.ini"));
  EXPECT_TRUE(fs::is_regular_file(userRoot + "vrelluserkeys.ini"));
  EXPECT_EQ(keys.getString("Key"), "a");

  EXPECT_THROW(Config::getInstance({40, 41}, {program + "absent.ini", ""}), korvane_runtime_error);
  EXPECT_THROW(Config::getInstance({40, 41}, {program + "absent.ini", ""}), korvane_runtime_error)
      << "a failed construction registers nothing";
}

TEST_F(ConfigRegistryTest, ReloadKeepsOverridesOfTheRegisteredStore) {
  Config &game = Config::getInstance();
  // Foo now has three values: override 7, user 6 and main 5. The reload drops the unsaved 6, and
  // emptying the override then uncovers 5.
  game.setInt("Foo", 7, true);
  game.setInt("Foo", 6);
  // Reloading resolves the bare file names again, so the program folder must be known for the
  // length of the call.
  Properties::setApplicationPath(program + "korvane");
  game.reload();
  Properties::setApplicationPath("");
  EXPECT_EQ(game.getInt("Foo"), 7);
  game.setString("Foo", "", true);
  EXPECT_EQ(game.getInt("Foo"), 5) << "the unsaved user change is gone after the reload";
}

TEST_F(ConfigRegistryTest, RelocateFindsTheRelativeFileInTheSearchFolders) {
  const std::string data = folder("relocate-data");
  setPathCache("data", data);
  KorvaneTest::writeFile(userRoot + "techs/tarnholm/x.xml", "user");
  // The text from "techs/" on is looked up in the data folder and then in the user-data folder.
  // Only the user's copy exists at this point.
  EXPECT_EQ(Config::relocateDataFilePath("old/install/techs/tarnholm/x.xml"),
            userRoot + "techs/tarnholm/x.xml");
  KorvaneTest::writeFile(data + "techs/tarnholm/x.xml", "data");
  EXPECT_EQ(Config::relocateDataFilePath("old/install/techs/tarnholm/x.xml"),
            data + "techs/tarnholm/x.xml")
      << "the data folder comes first";
  // "maps/" is tested first, and only the text after it is relative.
  KorvaneTest::writeFile(data + "maps/techs/b", "m");
  // Testing "techs/" first would look for techs/b; this result shows the search went for
  // maps/techs/b.
  EXPECT_EQ(Config::relocateDataFilePath("a/maps/techs/b"), data + "maps/techs/b");
  // A path with a known folder but no matching file comes back unchanged, as does one with no
  // known folder in it.
  EXPECT_EQ(Config::relocateDataFilePath("a/maps/none"), "a/maps/none");
  EXPECT_EQ(Config::relocateDataFilePath("no/marker/here.xml"), "no/marker/here.xml");

  // A stored path may come from a peer: one that climbs out of the content folders comes back
  // empty, so that neither it nor a relocated form of it is opened.
  KorvaneTest::writeFile(data + "escape.xml", "outside the techs folder");
  const std::string error = KorvaneTest::scratchDir() + "relocate-error.log";
  auto &errorLog = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  errorLog.enabled = true;
  errorLog.logFileName = error;
  // The cases cover a climb in the middle, backslashes as separators, a path that ends in the two
  // dots, and a repeated climb.
  for (const char *climbing : {"old/techs/../escape.xml", "old/techs/t/..\\..\\escape.xml",
                               "old/techs/..", "techs/../../../../etc/passwd"}) {
    EXPECT_EQ(Config::relocateDataFilePath(climbing), "") << climbing;
  }
  SystemFlags::Close();  // flushes the log and forgets its settings
  EXPECT_THAT(KorvaneTest::readFile(error),
              HasSubstr("Error [content path [techs/../../../../etc/passwd] leaves its folder"));
  // Only a whole path part of two dots counts as climbing. In "t..x" the dots are part of a name,
  // so the file is still found.
  KorvaneTest::writeFile(data + "techs/t..x/y.xml", "dots inside a name");
  EXPECT_EQ(Config::relocateDataFilePath("old/techs/t..x/y.xml"), data + "techs/t..x/y.xml");
  setPathCache("data", "");
}

TEST(ShippedSettingsTest, TheMainFileNamesAUserDataFolderInTheHomeFolder) {
  Properties shipped;
  shipped.load(std::string(KORVANE_SOURCE_DIR) + "/vrell.ini", true);
  EXPECT_EQ(shipped.getString("UserData_Root"), std::string(std::getenv("HOME")) + "/.korvane/");
  // UserOverrideFile would be a second way to name the user folder; the shipped file relies on
  // UserData_Root alone.
  EXPECT_FALSE(shipped.hasString("UserOverrideFile"));
}

}  // namespace
