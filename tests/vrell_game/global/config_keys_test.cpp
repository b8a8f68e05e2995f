#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "global/config.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using testing::HasSubstr;
using Vrell::Game::Config;

namespace {

struct KeyCase {
  const char *text;
  int code;
};

TEST(KeyBindingTest, TextsToSdlKeyCodesInOrder) {
  const KeyCase cases[] = {
      // Numbers first: a lone digit is its value, not the digit key.
      {"27", 27},
      {"-1", -1},
      {"5", 5},
      {"0", 0},
      // The empty text is the number 0, a code that matches no key.
      {"", 0},
      {"vkLeft", 276},
      {"vkRight", 275},
      {"vkUp", 273},
      {"vkDown", 274},
      {"vkAdd", 43},
      {"vkSubtract", 45},
      {"vkEscape", 27},
      {"vkF1", 282},
      {"vkF2", 283},
      {"vkF3", 284},
      {"vkF4", 285},
      {"vkF5", 286},
      {"vkF6", 287},
      {"vkF7", 288},
      {"vkF8", 289},
      {"vkF9", 290},
      {"vkF10", 291},
      {"vkF11", 292},
      {"vkF12", 293},
      {"vkPrint", 316},
      {"vkPause", 19},
      {"'a'", 97},
      {"'5'", 53},
      {"'''", 39},
      {"up", 273},
      {"escape", 27},
      {"space", 32},
      {"f1", 282},
      {"[0]", 256},
      {"a", 97},
      // Names are case-sensitive: "Up" is no name, so its first character counts.
      {"Up", 'U'},
      // Four characters: no name matches, the apostrophe counts.
      {"'ab'", 39},
      // Bytes above 127 are negative: UTF-8 "ä" and Latin-1 "ä" between apostrophes.
      {"\xC3\xA4", -61},
      {"'\xE4'", -28},
  };
  for (const KeyCase &c : cases) {
    EXPECT_EQ(Config::translateStringToSDLKey(c.text), c.code) << "[" << c.text << "]";
  }
}

TEST(KeyBindingTest, UnknownVkNamesThrow) {
  for (const char *text : {"vkleft", "vk", "vkF13"}) {
    try {
      Config::translateStringToSDLKey(text);
      FAIL() << text;
    } catch (const korvane_runtime_error &e) {
      EXPECT_THAT(e.what(), HasSubstr(std::string("Unsupported key translation [") + text + "]"));
    }
  }
}

TEST(KeyBindingTest, TextsThatOnlyBeginLikeANumberAreReadWithoutTheNumericStep) {
  // Numeric in the loose sense (a digit or '-' first, anything after) but no number: they used
  // to throw on every lookup; now they go on to the name and character steps.
  const KeyCase cases[] = {
      {"1a", '1'}, {"1 ", '1'}, {"--", '-'}, {"1up", '1'}, {"-x", '-'}, {"12345678901", '1'},
  };
  for (const KeyCase &c : cases) {
    EXPECT_EQ(Config::translateStringToSDLKey(c.text), c.code) << "[" << c.text << "]";
  }
}

TEST(KeyBindingTest, BindingsThatAreNoNumberAreLoggedOnceAtLoad) {
  KorvaneTest::registeredGameSettings();  // the key-binding store follows its user-data folder
  const std::string dir = KorvaneTest::scratchDir() + "badkeys/";
  const std::string mainPath =
      KorvaneTest::writeFile(dir + "vrellkeys.ini", "Digit=1a\nBlank=1 \nGood=27\nChar=x\n");
  const std::string userName = "badkeys-user.ini";
  const std::string userPath = KorvaneTest::scratchDir() + "registry/user/" + userName;
  KorvaneTest::writeFile(userPath, "Dash=--\n");
  const std::string errorLog = dir + "error.log";
  auto &error = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  error.enabled = true;
  error.logFileName = errorLog;

  Config keys({Vrell::Game::cfgMainKeys, Vrell::Game::cfgUserKeys}, {mainPath, userName},
              {true, false});
  ASSERT_EQ(keys.getFilePath(true), userPath);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(keys.getSDLKey("Digit"), 49);
    EXPECT_EQ(keys.getSDLKey("Blank"), 49);
    EXPECT_EQ(keys.getSDLKey("Dash"), 45);
    EXPECT_EQ(keys.getSDLKey("Good"), 27);
  }
  SystemFlags::Close();  // flushes the log and forgets its settings

  const std::string logged = KorvaneTest::readFile(errorLog);
  const std::string expected[] = {
      "key binding Digit=1a in [" + mainPath + "] is no number",
      "key binding Blank=1  in [" + mainPath + "] is no number",
      "key binding Dash=-- in [" + userPath + "] is no number",
  };
  for (const std::string &line : expected) {
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_EQ(logged.find(line), logged.rfind(line)) << "logged more than once: " << line;
  }
  EXPECT_EQ(logged.find("Good="), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Char="), std::string::npos) << logged;
}

TEST(KeyBindingTest, UserFileOverMainFileWithoutOverrides) {
  const std::string dir = KorvaneTest::scratchDir() + "keys/";
  const std::string mainPath =
      KorvaneTest::writeFile(dir + "vrellkeys.ini", "A=vkF5\nB=b\nC=q\nD=\n");
  const std::string userPath =
      KorvaneTest::writeFile(dir + "vrelluserkeys.ini", "A=\nB=vkEscape\n");
  Config keys({7, 8}, {mainPath, userPath}, {true, false});
  ASSERT_TRUE(keys.isUserFileInUse());
  EXPECT_EQ(keys.getSDLKey("A"), 286) << "an empty user value leaves the main one";
  EXPECT_EQ(keys.getSDLKey("B"), 27);
  EXPECT_EQ(keys.getSDLKey("D"), 0) << "bound to nothing";
  keys.setString("C", "x", true);
  EXPECT_EQ(keys.getSDLKey("C"), 'q') << "overrides are not consulted";
  try {
    keys.getSDLKey("Z");
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("Value not found in propertyMap: Z, loaded from: " + mainPath));
  }

  // Without a user file in use only the main file counts.
  Config mainOnly({7, 8}, {mainPath, ""}, {true, false});
  ASSERT_FALSE(mainOnly.isUserFileInUse());
  EXPECT_EQ(mainOnly.getSDLKey("B"), 'b');
}

TEST(KeyBindingTest, ShippedBindingFileLoads) {
  const Config keys({7, 8}, {std::string(KORVANE_SOURCE_DIR) + "/vrellkeys.ini", ""},
                    {true, false});
  EXPECT_TRUE(keys.isMainFileLoaded());
}

}  // namespace
