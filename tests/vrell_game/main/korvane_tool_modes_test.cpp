// The checksum and listing modes and the settings report of the built program, on a fixture data
// folder given with "--data-path" and the user-data folder under the test's HOME. None of them
// may need a display: every run has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/folder_tree_checksum.h"
#include "support/map_file_writer.h"
#include "support/test_support.h"
#include "util/checksum.h"
#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

// Bytes of the archives beside the content folders.
constexpr std::size_t oneMebibyte = 1048576;

// Ends in its own newline, so expected texts can be joined to it directly; a listing prints it
// once above the names and once below them.
const std::string listRule = "===========================================\n";

// The content of the fixture data folder, relative to it.
void writeDataFolder(const std::string &data) {
  // The language files the start-up loads before these modes run.
  std::filesystem::create_directories(data);
  // The link sits at content/data, so the parent folder has to be there first. The call throws if
  // something of that name already exists.
  std::filesystem::create_directory_symlink(std::string(KORVANE_SOURCE_DIR) + "/data",
                                            data + "data");
  // alpha.xml and the two faction files all end in ".xml", the suffix the checksums filter by;
  // readme.txt lies beside them and must not change the sum.
  writeFile(data + "techs/alpha/alpha.xml", "<tech-tree>\n  <attack-types/>\n</tech-tree>\n");
  writeFile(data + "techs/alpha/readme.txt", "not counted");
  writeFile(data + "techs/alpha/factions/north/north.xml", "<faction/>");
  writeFile(data + "techs/alpha/factions/south/south.xml", "<faction> </faction>");
  // Half a mebibyte, 524288 bytes, which the listing shows as "[download archive 0.50MB]" behind
  // the folder of the same name.
  writeFile(data + "techs/alpha.7z", std::string(oneMebibyte / 2, 'z'));
  // A tech tree with its XML file but without a factions folder: the listing leaves the name out
  // and still counts it in the total.
  writeFile(data + "techs/bare/bare.xml", "<tech-tree/>");
  // Names that sort differently under C and German collation: case and "_".
  for (const char *name : {"B.xml", "a.xml", "_c.xml", "a_b.xml", "ab.xml", "Ab.xml"}) {
    // Each file holds its own name, so no two contents are equal and a different reading order has
    // a chance to show in the sum.
    writeFile(data + "techs/mixed/" + name, std::string("<unit name=\"") + name + "\"/>");
  }
  writeFile(data + "tilesets/forest/forest.xml", "<tileset/>");
  writeFile(data + "tilesets/forest.7z", std::string(oneMebibyte, 'f'));
  // Shares its beginning with "forest", which tells an exact filter from a wildcard one: "forest"
  // must list one tileset, "forest*x" both.
  writeFile(data + "tilesets/forest_night/forest_night.xml", "<tileset night=\"1\"/>");
  writeFile(data + "tilesets/dunes/dunes.xml", "<tileset sand=\"1\"/>");
  // The folder holds no XML at all, so the checksum mode reports it as not found while the listing
  // still adds it to the total.
  writeFile(data + "tilesets/hollow/notes.txt", "a folder without its XML file");
  writeFile(data + "scenarios/first/first.xml", "<scenario/>");
  writeFile(data + "scenarios/second/second.xml", "<scenario two=\"2\"/>");
  writeFile(data + "tutorials/basics/basics.xml", "<tutorial/>");
  // Beyond the 32-bit range of sizes; sparse, so it costs no disk space.
  writeFile(data + "tutorials/basics.7z", "");
  // 3 * 1024 * 1048576 is 3221225472 bytes, above the signed 32-bit maximum of 2147483647; the
  // listing must show it as 3072.00MB and not as a negative or wrapped size.
  std::filesystem::resize_file(data + "tutorials/basics.7z", 3 * 1024 * oneMebibyte);
}

// A run folder with the shipped settings, the fixture data folder inside it and a tech tree of
// the same name in the user-data folder too.
struct ToolFolder {
  // The initialisers of data and user read folder, which works because folder is declared first.
  // The paths are joined without a separator, so folder has to end in a slash.
  explicit ToolFolder(const std::string &name)
      : folder(folderWithSettings(name)), data(folder + "content/"), user(folder + ".korvane/") {
    writeDataFolder(data);
    // A third faction of alpha that lies in the user-data folder alone. It makes the sum over both
    // folders differ from the sum over the data folder, and it makes the plain listing name alpha
    // twice.
    writeFile(user + "techs/alpha/factions/west/west.xml", "<faction west=\"1\"/>");
  }

  // Runs the program in this folder with the fixture data path put before the given arguments. A
  // non-empty environment replaces the default as a whole, so a caller that passes one has to set
  // the locale variables itself.
  KorvaneResult run(std::vector<std::string> arguments,
                    KorvaneProcess::Environment environment = {}) const {
    arguments.insert(arguments.begin(), "--data-path=" + data);
    // LC_ALL is set to empty because a non-empty value would override LANG; with it empty, LANG
    // decides.
    if (environment.empty()) environment = {{"LANG", "C"}, {"LC_ALL", ""}};
    return runKorvane(arguments, folder, environment);
  }

  // The sum the engine gives for a content item over the data and user-data folders of a kind.
  uint32_t contentSum(const std::string &kind, const std::string &name) const {
    // Both roots go into one call, so files of the same item in the data and the user-data folder
    // end up in a single sum. For alpha that takes in north, south and west.
    return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
        {data + kind, user + kind}, "/" + name + "/*", ".xml", nullptr, true);
  }

  // Must stay the first member: the other two are built from it, and members are initialised in
  // the order of their declaration.
  std::string folder;
  std::string data;
  std::string user;
};

// The expected sums are computed in the test process before the program runs, so the test compares
// the printed numbers with the library's result and holds no fixed numbers of its own.
TEST(KorvaneToolModes, ChecksumModesPrintTheEngineSumsOrSayWhatIsMissing) {
  const ToolFolder tools("checksums");
  struct Case {
    std::string argument;
    std::string expectedOut;
    int status;
  };
  const uint32_t alpha = tools.contentSum("techs", "alpha");
  const uint32_t forest = tools.contentSum("tilesets", "forest");
  const uint32_t first = tools.contentSum("scenarios", "first");
  // The path mode sums one folder and knows nothing of the user-data folder, so its expected value
  // leaves out the west faction.
  const uint32_t alphaFolder = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      tools.data + "techs/alpha", ".xml", nullptr, true);
  // An item without XML files is reported as not found, so a sum of 0 here would mean that the
  // fixture was not read, and the cases below would prove nothing.
  ASSERT_NE(alpha, 0u);
  ASSERT_NE(alpha, alphaFolder) << "the user-data folder's faction counts";
  const std::string alphaPath = tools.data + "techs/alpha";
  // Exit codes differ by mode: a missing value gives 0 for tech tree, tileset and scenario, but 1
  // for the path mode. The path mode takes two values, the folder and, after a second "=", the
  // filter, so leaving out both prints two messages and leaving out the filter prints one.
  const Case cases[] = {
      {"--show-techtree-crc=alpha",
       "CRC value for techtree [alpha] is [" + std::to_string(alpha) + "]\n", 0},
      {"--show-techtree-crc=nothere", "Techtree [nothere] was NOT FOUND\n", 1},
      {"--show-techtree-crc",
       "\nInvalid missing techtree specified on commandline [--show-techtree-crc] value []\n\n", 0},
      {"--show-tileset-crc=forest",
       "CRC value for tileset [forest] is [" + std::to_string(forest) + "]\n", 0},
      // A folder without any XML file sums to nothing.
      {"--show-tileset-crc=hollow", "Tileset [hollow] was NOT FOUND\n", 1},
      {"--show-tileset-crc=",
       "\nInvalid missing tileset specified on commandline [--show-tileset-crc=] value []\n\n", 0},
      {"--show-scenario-crc=first",
       "CRC value for scenario [first] is [" + std::to_string(first) + "]\n", 0},
      {"--show-scenario-crc=last", "Scenario [last] was NOT FOUND\n", 1},
      {"--show-scenario-crc",
       "\nInvalid missing scenario specified on commandline [--show-scenario-crc] value []\n\n", 0},
      {"--show-path-crc=" + alphaPath + "=.xml",
       "CRC value for path [" + alphaPath + "] filter [.xml] is [" + std::to_string(alphaFolder) +
           "]\n",
       0},
      {"--show-path-crc",
       "\nInvalid missing path and filter specified on commandline [--show-path-crc] value []\n\n"
       "\nInvalid missing filter specified on commandline [--show-path-crc] value []\n\n",
       1},
      {"--show-path-crc=" + alphaPath,
       "\nInvalid missing filter specified on commandline [--show-path-crc=" + alphaPath +
           "] value [" + alphaPath + "]\n\n",
       1},
  };
  for (const Case &c : cases) {
    const KorvaneResult result = tools.run({c.argument});
    EXPECT_EQ(result.status, c.status) << c.argument << "\n" << both(result);
    // A search instead of an equality, since the program may print other lines around the expected
    // ones.
    EXPECT_NE(result.out.find(c.expectedOut), std::string::npos) << c.argument << "\n"
                                                                 << both(result);
    // The mode must end the program by itself and not go on into a headless server.
    EXPECT_EQ(result.out.find("Headless server"), std::string::npos) << c.argument;
  }

  // An empty folder piece ends silently.
  const KorvaneResult silent = tools.run({"--show-path-crc==.xml"});
  // In "--show-path-crc==.xml" the first "=" ends the option and the second one starts the filter,
  // so the folder between them is empty. The exit code is then the sole sign of failure: neither a
  // sum nor a message is printed.
  EXPECT_EQ(silent.status, 1) << both(silent);
  EXPECT_EQ(silent.out.find("CRC value"), std::string::npos) << both(silent);
  EXPECT_EQ(silent.out.find("Invalid missing"), std::string::npos) << both(silent);
}

// Map files of every kind the map search meets; "shoal" is in both folders and has both
// extensions.
struct MapFolder : ToolFolder {
  // One map object is changed step by step and written after each change, so a file also carries
  // the changes made before it. Moving a write changes what its file holds.
  explicit MapFolder(const std::string &name) : ToolFolder(name) {
    std::filesystem::create_directories(data + "maps");
    std::filesystem::create_directories(user + "maps");
    RawMapFile map = RawMapFile::flat(4, 4, 10.0f);
    map.write(data + "maps/shoal.kvq");
    // The changed height gives shoal.vxb another content than shoal.kvq, so a checksum shows which
    // of the two was read. The user-data copy of shoal.kvq is written after it and has the changed
    // height too.
    map.heights[0] = 20.0f;
    map.write(data + "maps/shoal.vxb");
    map.write(user + "maps/shoal.kvq");
    // An older version number, in the user-data folder alone: the listing must accept the version
    // and search that folder too.
    map.version = 1;
    map.write(user + "maps/sandbar.vxb");
    map.version = 2;
    // 8 factions is still listed and 9 below is not, which pins the upper limit; 0 is left out as
    // well.
    map.maxFactions = 8;
    map.write(data + "maps/strait.kvq");
    map.maxFactions = 9;
    map.write(data + "maps/crowded.kvq");
    map.maxFactions = 0;
    map.write(data + "maps/empty.kvq");
    // Sets the count back from 0, so that the faction count of the map before is not what keeps
    // short.kvq out of the listing.
    map.maxFactions = 1;
    map.write(data + "maps/short.kvq", 100);
  }
};

// Of the eight files written, crowded, empty and short are refused and the two shoal.kvq count as
// one name, which leaves the four names of the full listing, in sorted order.
TEST(KorvaneToolModes, MapListingNamesEachValidMapFile) {
  const MapFolder maps("map_list");
  const std::string header = "Maps found:\n" + listRule;
  struct Case {
    std::string argument;
    std::string expectedOut;
  };
  // The filter is held against the file name with its extension: "shoal.vxb" finds one map, while
  // "shoal" finds none. An empty result still prints header and footer and exits with 0.
  const Case cases[] = {
      {"--list-maps",
       header + "sandbar.vxb\nshoal.kvq\nshoal.vxb\nstrait.kvq\n" + listRule + "Total: 4\n"},
      {"--list-maps=s*", "Using filter for maps list [s*]\n" + header +
                             "sandbar.vxb\nshoal.kvq\nshoal.vxb\nstrait.kvq\n" + listRule +
                             "Total: 4\n"},
      {"--list-maps=st*",
       "Using filter for maps list [st*]\n" + header + "strait.kvq\n" + listRule + "Total: 1\n"},
      {"--list-maps=shoal.vxb", "Using filter for maps list [shoal.vxb]\n" + header +
                                    "shoal.vxb\n" + listRule + "Total: 1\n"},
      {"--list-maps=shoal",
       "Using filter for maps list [shoal]\n" + header + listRule + "Total: 0\n"},
      {"--list-maps=crowded",
       "Using filter for maps list [crowded]\n" + header + listRule + "Total: 0\n"},
  };
  for (const Case &c : cases) {
    const KorvaneResult result = maps.run({c.argument});
    EXPECT_EQ(result.status, 0) << c.argument << "\n" << both(result);
    // Header, names and total are looked for as one piece, so an extra or a repeated name between
    // them fails the case.
    EXPECT_NE(result.out.find(c.expectedOut), std::string::npos) << c.argument << "\n"
                                                                 << both(result);
  }

  // The project's own maps.
  const KorvaneResult shipped =
      runKorvane({"--list-maps"}, folderWithSettings("map_list_shipped"), {{"LANG", "C"}});
  // This run gets no "--data-path", so it lists the maps found through the shipped settings. A map
  // added to or removed from the project has to be changed in this list too.
  EXPECT_EQ(shipped.status, 0) << both(shipped);
  EXPECT_NE(shipped.out.find(
                header + "drill_square.kvq\neight_shoals.kvq\nsplit_estuary.kvq\nstone_ring.kvq\n" +
                listRule + "Total: 4\n"),
            std::string::npos)
      << both(shipped);
}

TEST(KorvaneToolModes, MapChecksumIsTheOneOfTheFileFoundFirst) {
  const MapFolder maps("map_crc");
  Shared::Util::Checksum first;
  first.addFile(maps.data + "maps/shoal.kvq");
  const uint32_t sum = first.getSum();
  Shared::Util::Checksum other;
  other.addFile(maps.data + "maps/shoal.vxb");
  // Without a difference between the two sums the test could not tell which file the program
  // chose.
  ASSERT_NE(sum, other.getSum());

  const KorvaneResult found = maps.run({"--show-map-crc=shoal"});
  EXPECT_EQ(found.status, 0) << both(found);
  // The message names the chosen file, which also separates the data folder's shoal.kvq from the
  // one in the user-data folder.
  EXPECT_NE(found.out.find("CRC value for map [shoal] file [" + maps.data + "maps/shoal.kvq] is [" +
                           std::to_string(sum) + "]\n"),
            std::string::npos)
      << both(found);

  // A map file in a sub-folder of a map folder is no map of the game.
  std::filesystem::create_directories(maps.data + "maps/deep");
  // A copy of a map that is valid elsewhere, so its place in the sub-folder is the one reason to
  // refuse it.
  std::filesystem::copy_file(maps.data + "maps/shoal.kvq", maps.data + "maps/deep/reef.kvq");
  // Several of these names would reach an existing map if they were simply pasted into a path,
  // such as "../maps/shoal"; the mode must take plain names alone.
  for (const std::string name : {"nothere", "../maps/shoal", "..", "maps/shoal", "deep/reef"}) {
    const KorvaneResult missing = maps.run({"--show-map-crc=" + name});
    EXPECT_EQ(missing.status, 1) << name << "\n" << both(missing);
    EXPECT_NE(missing.out.find("Map [" + name + "] was NOT FOUND\n"), std::string::npos)
        << both(missing);
  }
  const KorvaneResult noName = maps.run({"--show-map-crc"});
  // Unlike the tech tree, tileset and scenario modes, the map mode exits with 1 when its value is
  // missing.
  EXPECT_EQ(noName.status, 1) << both(noName);
  EXPECT_NE(noName.out.find(
                "\nInvalid missing map specified on commandline [--show-map-crc] value []\n\n"),
            std::string::npos)
      << both(noName);
}

TEST(KorvaneToolModes, ChecksumsAreTheSameUnderAGermanLocaleAsInTheCLocale) {
  const ToolFolder tools("checksum_locale");
  const std::string locales = germanLocaleFolder();
  const std::string expected = "CRC value for techtree [mixed] is [" +
                               std::to_string(tools.contentSum("techs", "mixed")) + "]\n";
  // Both runs are held against one expected text, so they must agree with each other and with the
  // sum of the test process. The names in "mixed" are chosen so that a locale-dependent sort would
  // reorder them.
  for (const char *lang : {"C", "de_DE.UTF-8"}) {
    // Each run computes the sum itself instead of reading the one the run before cached.
    std::filesystem::remove_all(tools.user + "cache");
    // LOCPATH points the C library to the folder with the German locale, so the test does not
    // depend on the locales installed on the machine.
    const KorvaneResult result = tools.run({"--show-techtree-crc=mixed"},
                                           {{"LANG", lang}, {"LC_ALL", ""}, {"LOCPATH", locales}});
    EXPECT_EQ(result.status, 0) << lang << "\n" << both(result);
    EXPECT_NE(result.out.find(expected), std::string::npos) << lang << "\n" << both(result);
  }
}

TEST(KorvaneToolModes, ListingModesPrintTheirNamesBetweenHeaderAndFooter) {
  const ToolFolder tools("listings");
  struct Case {
    std::vector<std::string> arguments;
    std::string expectedOut;
  };
  const std::string tilesets = "Tilesets found:\n" + listRule;
  const std::string techs = "Techtrees found:\n" + listRule;
  // The total can differ from the number of printed names in both directions. Tilesets count 4 and
  // print 3, as hollow is left out; tech trees count alpha, bare and mixed as 3 and print alpha
  // twice. With "showfactions" the user-data copy of alpha is not printed, so west does not
  // appear. In "forest*x" the text after the star has no effect.
  const Case cases[] = {
      // A tileset without its XML file is counted but not printed.
      {{"--list-tilesets"},
       tilesets + "dunes\nforest [download archive 1.00MB]\nforest_night\n" + listRule +
           "Total: 4\n"},
      {{"--list-tilesets=forest"},
       "Using filter for tilesets list [forest]\n" + tilesets +
           "forest [download archive 1.00MB]\n" + listRule + "Total: 1\n"},
      {{"--list-tilesets=forest*x"},
       "Using filter for tilesets list [forest*x]\n" + tilesets +
           "forest [download archive 1.00MB]\nforest_night\n" + listRule + "Total: 2\n"},
      {{"--list-tilesets=h*"},
       "Using filter for tilesets list [h*]\n" + tilesets + listRule + "Total: 1\n"},
      {{"--list-scenarios"},
       "Scenarios found:\n" + listRule + "first\nsecond\n" + listRule + "Total: 2\n"},
      {{"--list-scenarios=s*"},
       "Using filter for scenarios list [s*]\nScenarios found:\n" + listRule + "second\n" +
           listRule + "Total: 1\n"},
      {{"--list-tutorials=*"},
       "Using filter for tutorials list [*]\nTutorials found:\n" + listRule +
           "basics [download archive 3072.00MB]\n" + listRule + "Total: 1\n"},
      // Present in the data and the user-data folder: listed from each; "bare" has no factions
      // and "mixed" no folders at all, both counted.
      {{"--list-techtrees"},
       techs + "alpha [download archive 0.50MB]\nalpha\n" + listRule + "Total Techtrees: 3\n"},
      {{"--list-techtrees=showfactions"},
       "Using special command for techtree list [showfactions]\n" + techs +
           "alpha [download archive 0.50MB]\n--> Factions:\n--> north\n--> south\n"
           "--> Total Factions: 2\n" +
           listRule + "Total Techtrees: 3\n"},
      // The version header does not end the program before a listing.
      {{"--version", "--list-scenarios=first"},
       "Using filter for scenarios list [first]\nScenarios found:\n" + listRule + "first\n" +
           listRule + "Total: 1\n"},
  };
  for (const Case &c : cases) {
    const KorvaneResult result = tools.run(c.arguments);
    EXPECT_EQ(result.status, 0) << c.arguments.back() << "\n" << both(result);
    EXPECT_NE(result.out.find(c.expectedOut), std::string::npos) << c.arguments.back() << "\n"
                                                                 << both(result);
  }
  const KorvaneResult versioned = tools.run({"--version", "--list-scenarios"});
  // rfind with position 0 can match at the very start alone, so this checks that the output begins
  // with the version header.
  EXPECT_EQ(versioned.out.rfind("korvane ", 0), 0u) << both(versioned);

  const KorvaneResult unknown = tools.run({"--list-techtrees=x"});
  EXPECT_EQ(unknown.status, 1) << both(unknown);
  // The message may go to either stream, so both are searched.
  EXPECT_NE((unknown.out + unknown.err).find("unknown command for techtreelist [x]"),
            std::string::npos)
      << both(unknown);
  // The unknown command must be refused before the listing starts.
  EXPECT_EQ(unknown.out.find("Techtrees found:"), std::string::npos) << both(unknown);
}

TEST(KorvaneToolModes, TheSettingsReportRunsAfterTheSettingsAndNotWithTheVersion) {
  const ToolFolder tools("report");
  const KorvaneResult report = tools.run({"--show-ini-settings=Lang"});
  EXPECT_EQ(report.status, 0) << both(report);
  // The key binding heading follows straight after the Lang line, which shows that the filter let
  // no other property through.
  EXPECT_NE(report.out.find("Filtering properties and only looking for the following:\nLang\n"
                            "\nMain settings report\n====================\n"
                            "Property Name [Lang]\tValue [english]\n"
                            "\n\nMain key binding settings report\n"
                            "====================================\n"),
            std::string::npos)
      << both(report);

  const KorvaneResult versioned = tools.run({"--version", "--show-ini-settings"});
  EXPECT_EQ(versioned.status, 0) << both(versioned);
  EXPECT_EQ(versioned.out.rfind("korvane ", 0), 0u) << both(versioned);
  // With "--version" beside it the report is skipped and the program still ends with 0, in
  // contrast to the listings, which run after the version header.
  EXPECT_EQ(versioned.out.find("Main settings report"), std::string::npos) << both(versioned);
}

}  // namespace
