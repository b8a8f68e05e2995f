// The loading log's file: its default place, its heading and the lines appended to it.
#include "facilities/logger.h"

#include <gtest/gtest.h>

#include "platform/common/path_util.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

using Vrell::Game::Logger;

namespace {

TEST(Logger, StartsInTheUserDataFolderClearsToItsHeadingAndAppendsLines) {
  Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
  std::string userData = config.getString("UserData_Root");
  Shared::PlatformCommon::ensureTrailingSlash(userData);
  Logger &logger = Logger::getInstance();
  EXPECT_EQ(logger.getFile(), userData + "log.txt")
      << "without a logs folder the user-data folder holds it";

  const std::string file = KorvaneTest::scratchDir() + "logger/vrell.log";
  KorvaneTest::writeFile(file, "an older run\n");
  logger.setFile(file);
  logger.clear();
  EXPECT_EQ(KorvaneTest::readFile(file), "Log file\n\n");
  logger.add("Loading core data");
  logger.add("Loading map", false, "twin fords");
  EXPECT_EQ(KorvaneTest::readFile(file), "Log file\n\nLoading core data\nLoading map\n");
  EXPECT_EQ(logger.getCurrent(), "Loading map");
  EXPECT_EQ(logger.getStatusText(), "twin fords");
}

TEST(Logger, AFileThatCannotBeWrittenFailsTheClearButNeverALoad) {
  KorvaneTest::registeredGameSettings();
  Logger &logger = Logger::getInstance();
  const std::string file = KorvaneTest::scratchDir() + "no such folder/vrell.log";
  logger.setFile(file);
  EXPECT_EQ(KorvaneTest::errorOf([&] { logger.clear(); }).rfind("Error opening log file" + file, 0),
            0u);
  logger.add("still loading");
  EXPECT_EQ(logger.getCurrent(), "still loading");
}

}  // namespace
