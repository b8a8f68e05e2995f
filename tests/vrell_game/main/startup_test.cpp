// The start-up steps between the settings and the shell: the ports option, the system locale,
// the user-data folders and the player id.
#include "main/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "global/config.h"
#include "platform/common/object_cache.h"
#include "platform/posix/socket.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

using namespace Vrell::Game;

namespace {

// Calls the start-up functions directly and checks what they leave behind in the settings, on
// standard output, in the socket layer's static fields and on disk. Arguments turns a list of
// options into the argc and argv pair that the option readers take. The socket fields and the
// locale variables belong to the whole process, so the tests that change them also put them back
// or unset them.
struct Arguments {
  explicit Arguments(std::vector<std::string> options) : texts(std::move(options)) {
    // The program name goes in front before the pointers are taken: an insert moves the strings,
    // and pointers collected earlier would dangle. For the same reason texts must stay unchanged
    // once the constructor is done.
    texts.insert(texts.begin(), "korvane");
    for (std::string &text : texts) pointers.push_back(text.data());
  }
  int argc() const { return static_cast<int>(pointers.size()); }
  char **argv() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char *> pointers;
};

TEST(UsePortsOption, SetsTheHostedGamesPortsForThisRunOnly) {
  Config &config = KorvaneTest::registeredGameSettings();
  {
    Arguments arguments({"--use-ports=6000,7000"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(applyPortsOption(config, arguments.argc(), arguments.argv()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Forcing internal port# 6000, external port# 7000\n");
    EXPECT_EQ(config.getInt("PortServer"), 6000);
    EXPECT_EQ(config.getInt("PortExternal"), 7000);
    // The FTP port follows from the internal port: 6000 + 1 = 6001.
    EXPECT_EQ(config.getInt("FTPServerPort"), 6001);
    // "unset" is the fallback handed to getString, so reading it back shows that two ports leave
    // the status port without a value.
    EXPECT_EQ(config.getString("ServerAdminPort", "unset"), "unset");
    EXPECT_EQ(config.getUserEntries().size(), 0u) << "temporary: nothing reaches the user file";
  }
  {
    Arguments arguments({"--use-ports=6000,7000,7100"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(applyPortsOption(config, arguments.argc(), arguments.argv()), 0);
    // Only the added status line is looked for here; the exact text for two ports is compared
    // above.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Forcing status port# 7100\n"),
              std::string::npos);
    EXPECT_EQ(config.getInt("ServerAdminPort"), 7100);
  }
  // An option without "=" gets the "missing ports" text and an empty value. With "=", the message
  // repeats the whole option and the part after the sign: "6000," is refused because no second
  // number follows the comma.
  struct Bad {
    const char *argument;
    const char *message;
  };
  const Bad bad[] = {
      {"--use-ports",
       "\nInvalid missing ports specified on commandline [--use-ports] value []\n\n"},
      {"--use-ports=6000",
       "\nInvalid ports specified on commandline [--use-ports=6000] value [6000]\n\n"},
      {"--use-ports=6000,",
       "\nInvalid ports specified on commandline [--use-ports=6000,] value [6000,]\n\n"},
  };
  for (const Bad &b : bad) {
    Arguments arguments({b.argument});
    testing::internal::CaptureStdout();
    EXPECT_EQ(applyPortsOption(config, arguments.argc(), arguments.argv()), 1) << b.argument;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), b.message);
  }
  // 6000 comes from the accepted options above, so a refused one that still wrote its first number
  // or cleared the setting would show only if the value differed.
  EXPECT_EQ(config.getInt("PortServer"), 6000) << "a bad value changes nothing";
}

TEST(ProcessSettings, SocketSettingsReachTheSocketLayerWithTheirWarnings) {
  using Shared::Platform::Socket;
  Config &config = KorvaneTest::registeredGameSettings();
  int64_t fadeMillis = 0;
  Arguments none({});
  testing::internal::CaptureStdout();
  applyProcessSettings(config, none.argc(), none.argv(), fadeMillis);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Socket::broadcastPort, 61357);
  EXPECT_FALSE(Socket::disableNagle);
  // -1 stands for a size nobody has set. The 0 set further down is a real choice: it is passed on
  // and gets its warning.
  EXPECT_EQ(Socket::defaultSendBufferSize, -1);
  EXPECT_EQ(Socket::defaultReceiveBufferSize, -1);

  config.setInt("BroadcastPort", 61999, true);
  config.setBool("DisableNagle", true, true);
  config.setInt("DefaultSocketSendBufferSize", 0, true);
  config.setInt("DefaultSocketReceiveBufferSize", 65536, true);
  testing::internal::CaptureStdout();
  applyProcessSettings(config, none.argc(), none.argv(), fadeMillis);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*WARNING users wants to disable the socket nagle algorithm.\n"
            "*WARNING users wants to set default socket send buffer size to: 0\n"
            "*WARNING users wants to set default socket receive buffer size to: 65536\n");
  EXPECT_EQ(Socket::broadcastPort, 61999);
  EXPECT_TRUE(Socket::disableNagle);
  EXPECT_EQ(Socket::defaultSendBufferSize, 0);
  EXPECT_EQ(Socket::defaultReceiveBufferSize, 65536);
  // These are static fields, so a later test in the same process would start with the changed
  // values if they were not put back to the defaults checked at the top.
  Socket::broadcastPort = 61357;
  Socket::disableNagle = false;
  Socket::defaultSendBufferSize = -1;
  Socket::defaultReceiveBufferSize = -1;
}

TEST(SystemLocale, TheFirstSetVariableGivesItsTwoLettersAndTheCLocaleGivesNothing) {
  struct Case {
    const char *all;
    const char *messages;
    const char *lang;
    const char *expected;
  };
  // The variables count in the order LC_ALL, LC_MESSAGES, LANG, and an empty one is passed over:
  // in the second row LC_ALL is "", so "fr_FR.UTF-8" decides and gives "fr". "x" is too short for
  // a language code and gives nothing.
  const Case cases[] = {
      {"de_DE.UTF-8", "fr_FR", "es_ES", "de"},
      {"", "fr_FR.UTF-8", "es_ES", "fr"},
      {nullptr, nullptr, "pt_BR", "pt"},
      {nullptr, nullptr, "C", ""},
      {nullptr, nullptr, "POSIX", ""},
      {nullptr, nullptr, "C.UTF-8", ""},
      {nullptr, nullptr, "x", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char *values[] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; ++i) {
      // A null entry removes the variable, which differs from setting it to an empty text.
      // Removing it also clears the value of the previous case.
      if (values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], values[i], 1);
      }
    }
    EXPECT_EQ(systemLocaleLanguage(), c.expected) << (c.lang != nullptr ? c.lang : "(unset)");
  }
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
}

TEST(UserDataFolders, CacheAndSavedAreMadeAndTempIsEmptiedWhateverItHolds) {
  Config &config = KorvaneTest::registeredGameSettings();
  const std::string root = KorvaneTest::scratchDir() + "userdata";
  config.setString("UserData_Root", root, true);
  KorvaneTest::writeFile(root + "/temp/old/file", "x");
  KorvaneTest::writeFile(root + "/temp/.hidden", "x");
  KorvaneTest::writeFile(root + "/saved/game.xml", "kept");
  const std::string outside = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "outside", "x");
  std::filesystem::create_symlink(outside, root + "/temp/link");

  // The returned path ends in a slash although the setting has none, so callers can append a name
  // directly.
  EXPECT_EQ(setupUserDataFolders(config), root + "/");
  EXPECT_TRUE(std::filesystem::is_directory(root + "/cache"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/temp"));
  // is_empty also counts hidden files and links, so one check covers the nested folder, the dot
  // file and the symlink made above.
  EXPECT_TRUE(std::filesystem::is_empty(root + "/temp"));
  EXPECT_EQ(KorvaneTest::readFile(root + "/saved/game.xml"), "kept");
  EXPECT_EQ(KorvaneTest::readFile(outside), "x") << "a link is removed, never followed";
  config.setString("UserData_Root", "", true);
}

TEST(PlayerIdentity, AnEmptyPlayerIdGetsANewIdentifierThatIsSavedAndThenKept) {
  Config &config = KorvaneTest::registeredGameSettings();
  config.setString("PlayerId", "");
  ensurePlayerId(config);
  const std::string id = config.getString("PlayerId");
  // The third group starts with 1 for the version, and the fourth with 8, 9, a or b, the four hex
  // digits whose top bits are binary 10.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  // The test itself never saves, so the line can only be in the user file if ensurePlayerId wrote
  // it.
  const std::string saved = KorvaneTest::readFile(config.getFilePath(true));
  EXPECT_NE(saved.find("PlayerId=" + id), std::string::npos) << saved;
  ensurePlayerId(config);
  EXPECT_EQ(config.getString("PlayerId"), id);
}

}  // namespace
