// What the tests of the game's own content share: the settings the loaders read while the
// repository is the data root, a run of a content program into a fresh root, and the comparisons
// of what it writes with the committed files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/pixmap.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace ContentTest {

// The repository as the data root, a user-data folder of the test's own and English texts.
inline void enterContentRoot(const std::string &name) {
  KorvaneTest::registeredGameSettings().setString(
      "UserData_Root", KorvaneTest::scratchDir() + name + "-user/", true);
  Vrell::Game::Logger::getInstance().setFile(KorvaneTest::scratchDir() + name + "-loading-log.txt");
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  Vrell::Game::Lang::getInstance().loadLanguage("english", false);
}

inline void leaveContentRoot() {
  KorvaneTest::setPathCache("data", "");
  KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
}

// Runs the content program with a fresh root of that name and returns the root, ending in "/".
inline std::string runContentProgram(const std::string &program, const std::string &name) {
  const std::string root = KorvaneTest::scratchDir() + name + "/";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string command = "\"" + program + "\" \"" + root + "\" > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return root;
}

// PNG bytes depend on the zlib build: two files agree when their decoded pixels do.
inline void expectSamePixels(const std::string &expected, const std::string &actual) {
  Shared::Graphics::Pixmap2D a;
  Shared::Graphics::Pixmap2D b;
  a.load(expected);
  b.load(actual);
  ASSERT_EQ(a.getW(), b.getW());
  ASSERT_EQ(a.getH(), b.getH());
  ASSERT_EQ(a.getComponents(), b.getComponents());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(a.getPixels()), a.getPixelByteCount()),
            std::string(reinterpret_cast<const char *>(b.getPixels()), b.getPixelByteCount()));
}

// An Ogg file's length in seconds from its last page's granule position.
inline double oggSeconds(const std::string &bytes, double samplesPerSecond) {
  const std::size_t last = bytes.rfind("OggS");
  if (last == std::string::npos || last + 14 > bytes.size()) return 0;
  uint64_t granule = 0;
  for (int i = 7; i >= 0; --i) {
    granule = granule << 8 | static_cast<uint8_t>(bytes[last + 6 + static_cast<std::size_t>(i)]);
  }
  return static_cast<double>(granule) / samplesPerSecond;
}

}  // namespace ContentTest
