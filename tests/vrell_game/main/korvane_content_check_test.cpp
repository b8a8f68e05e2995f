// The content check of a normal start, on a data folder of the test's own (the game's core data
// linked in, stand-ins for a tileset and a tech tree) and the user-data folder under the test's
// HOME: user copies of installed tilesets and tech trees get free "_custom" names, invalid maps
// are listed, and a start without maps ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/map_file_writer.h"
#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace fs = std::filesystem;

namespace {

struct ContentFolder {
  explicit ContentFolder(const std::string &name, bool withMaps = true)
      // The user-data root as the program makes it from HOME, which ends in "/" here.
      : folder(folderWithSettings(name)), data(folder + "content/"), user(folder + "/.korvane/") {
    const std::string source = KORVANE_SOURCE_DIR;
    fs::create_directories(data + "maps");
    fs::create_directories(user + "maps");
    fs::create_directory_symlink(source + "/data", data + "data");
    // The check only lists content, so stand-ins serve; the repository's own content is never
    // linked in, where a rename could reach it.
    writeFile(data + "tilesets/reedmere/reedmere.xml", "<tileset/>");
    writeFile(data + "techs/tideforge/tideforge.xml", "<tech-tree/>");
    if (withMaps) fs::copy_file(source + "/maps/stone_ring.kvq", data + "maps/stone_ring.kvq");
  }

  // Starts the headless server, waits until it runs, and ends it through its console.
  KorvaneResult start() const {
    KorvaneProcess server({"--data-path=" + data, "--headless-server-mode"}, folder,
                          {{"LANG", "C"}, {"LC_ALL", ""}});
    if (server.waitForOutput("Headless server is now running...\n")) server.write("quit\n");
    const int status = server.wait();
    return {status, server.output(), server.errorOutput()};
  }

  std::string folder;
  std::string data;
  std::string user;
};

TEST(KorvaneContentCheck, UserCopiesOfInstalledContentTakeTheFirstFreeCustomName) {
  ContentFolder content("duplicates");
  const std::string tilesets = content.user + "tilesets/";
  const std::string techs = content.user + "techs/";
  writeFile(tilesets + "reedmere/reedmere.xml", "<tileset mine=\"1\"/>");
  writeFile(techs + "tideforge/tideforge.xml", "<tech-tree mine=\"1\"/>");
  // An earlier rename took the first name.
  writeFile(techs + "tideforge_custom/tideforge_custom.xml", "<tech-tree earlier=\"1\"/>");

  const KorvaneResult result = content.start();
  ASSERT_EQ(result.status, 0) << both(result);
  EXPECT_NE(
      result.out.find("Message:\nWarning duplicate tilesets were detected and renamed:\n"
                      "tileset [reedmere] in [" +
                      tilesets + "reedmere]\nwas renamed to [" + tilesets +
                      "reedmere_custom]"
                      "Warning duplicate techtrees were detected and renamed:\n"
                      "techtree [tideforge] in [" +
                      techs + "tideforge]\nwas renamed to [" + techs + "tideforge_custom2]\n"),
      std::string::npos)
      << both(result);
  EXPECT_EQ(readFile(tilesets + "reedmere_custom/reedmere_custom.xml"), "<tileset mine=\"1\"/>");
  EXPECT_EQ(readFile(techs + "tideforge_custom2/tideforge_custom2.xml"), "<tech-tree mine=\"1\"/>");
  EXPECT_EQ(readFile(techs + "tideforge_custom/tideforge_custom.xml"),
            "<tech-tree earlier=\"1\"/>");
  EXPECT_FALSE(fs::exists(tilesets + "reedmere"));
  EXPECT_FALSE(fs::exists(techs + "tideforge"));

  // Nothing is ambiguous any more.
  const KorvaneResult again = content.start();
  ASSERT_EQ(again.status, 0) << both(again);
  EXPECT_EQ(again.out.find("Message:\n"), std::string::npos) << both(again);
}

TEST(KorvaneContentCheck, AUserDataFolderThatIsTheDataFolderIsNoSecondCopy) {
  ContentFolder content("same_folder");
  // The user-data folders are the data folders, through a link.
  fs::remove_all(content.user);
  fs::create_directory_symlink(content.data, content.folder + ".korvane");

  const KorvaneResult result = content.start();
  ASSERT_EQ(result.status, 0) << both(result);
  EXPECT_EQ(result.out.find("Message:\n"), std::string::npos) << both(result);
  EXPECT_EQ(readFile(content.data + "tilesets/reedmere/reedmere.xml"), "<tileset/>");
  EXPECT_EQ(readFile(content.data + "techs/tideforge/tideforge.xml"), "<tech-tree/>");
}

TEST(KorvaneContentCheck, ARenameThatFailsIsReportedAndTheStartGoesOn) {
  ContentFolder content("rename_fails");
  const std::string tilesets = content.user + "tilesets/";
  // A name that "_custom" makes too long for the file system.
  const std::string longName(250, 'w');
  writeFile(content.data + "tilesets/" + longName + "/" + longName + ".xml", "<tileset/>");
  writeFile(tilesets + longName + "/" + longName + ".xml", "<tileset mine=\"1\"/>");

  const KorvaneResult result = content.start();
  ASSERT_EQ(result.status, 0) << both(result);
  EXPECT_NE(result.out.find("Warning duplicate tilesets were detected and renamed:\nError [File "
                            "name too long]\nCould not rename [" +
                            tilesets + longName + "] to [" + tilesets + longName + "_custom]!\n"),
            std::string::npos)
      << both(result);
  EXPECT_NE(result.out.find("Headless server is now running"), std::string::npos);
  EXPECT_EQ(readFile(tilesets + longName + "/" + longName + ".xml"), "<tileset mine=\"1\"/>");
}

TEST(KorvaneContentCheck, InvalidMapsAreListedAndAStartWithoutMapsEnds) {
  ContentFolder content("invalid_maps");
  RawMapFile map = RawMapFile::flat(4, 4, 10.0f);
  map.maxFactions = 9;
  const std::string crowded = map.write(content.data + "maps/crowded.kvq");
  const std::string cut = map.write(content.user + "maps/cut.vxb", 100);

  const KorvaneResult warned = content.start();
  ASSERT_EQ(warned.status, 0) << both(warned);
  EXPECT_NE(warned.out.find("Message:\nWarning invalid maps were detected (will be ignored):\n"
                            "map [" +
                            crowded + "]\nmap [" + cut + "]\n\n"),
            std::string::npos)
      << both(warned);
  EXPECT_NE(warned.out.find("Headless server is about to quit"), std::string::npos);

  ContentFolder empty("no_maps", false);
  const KorvaneResult ended = empty.start();
  EXPECT_EQ(ended.status, 1) << both(ended);
  EXPECT_NE(ended.out.find("No maps were found!"), std::string::npos) << both(ended);
  EXPECT_EQ(ended.out.find("Headless server is now running"), std::string::npos) << both(ended);
}

}  // namespace
