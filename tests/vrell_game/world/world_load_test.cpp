// A world filled from the game's own pack, headless as a server loads it: the loaders in the
// match's order with the running checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "platform/sdl/runtime_flags.h"
#include "support/test_support.h"
#include "util/checksum.h"
#include "world/world.h"

using namespace Vrell::Game;
using KorvaneTest::contentRoot;
using KorvaneTest::errorMessageOf;
using Shared::Util::Checksum;

namespace {

class WorldLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ContentTest::enterContentRoot("world-load");
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
  }
  void TearDown() override {
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    ContentTest::leaveContentRoot();
  }

  bool wasHeadless = false;
};

TEST_F(WorldLoadTest, TheTilesetLoadsByNameFromTheFirstFolderThatHoldsItOrFromItsFolder) {
  const std::vector<std::string> pathList = {contentRoot() + "maps", contentRoot() + "tilesets"};
  {
    World world;
    Checksum checksum;
    LoadedFileList files;
    Checksum own = world.loadTileset(pathList, "reedmere", &checksum, files);
    EXPECT_EQ(world.getTileset()->getName(), "reedmere");
    EXPECT_EQ(checksum.getFileCount(), 1u);
    EXPECT_EQ(own.getFileCount(), 1u);
    EXPECT_EQ(own.getSum(), checksum.getSum());
    EXPECT_FALSE(files.empty());
  }
  {
    World world;
    Checksum checksum;
    LoadedFileList files;
    world.loadTileset(contentRoot() + "tilesets/reedmere", &checksum, files);
    EXPECT_EQ(world.getTileset()->getName(), "reedmere");
    EXPECT_EQ(checksum.getFileCount(), 1u);
  }
  World world;
  Checksum checksum;
  LoadedFileList files;
  EXPECT_EQ(errorMessageOf([&] { world.loadTileset(pathList, "fenland", &checksum, files); }),
            "Error could not find tileset [fenland]\n");
  EXPECT_EQ(checksum.getFileCount(), 0u);
}

}  // namespace
