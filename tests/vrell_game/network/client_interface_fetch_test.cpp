// The client fetching a tech tree from the project's host, each in a process and a working folder
// of its own: the host names its files by its own relative paths, and the client writes them below
// its user folder, where its copy of the tree lies, replacing an installed file only as the player
// agrees. The test program is started again in the client's role.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "network/client_interface.h"
#include "network/network_interface.h"
#include "network/server_interface.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/posix/socket.h"
#include "support/client_test.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

extern char **environ;

namespace KorvaneTest {

namespace fs = std::filesystem;
using namespace Vrell::Game;

// Apart from the other network test files' ports.
constexpr int firstPort = 64500;

// Set in the client's process only: the host tree's sum it must reach.
constexpr const char *clientRoleVariable = "KORVANE_FETCH_CLIENT_HOST_SUM";

const std::string techSearch = "/duel/*";
const std::string sameFile = "techs/duel/duel.xml";
const std::string changedFile = "techs/duel/factions/reds/reds.xml";
const std::string missingFile = "techs/duel/factions/blues/blues.xml";
const std::string hostChanged = "<faction name=\"reds\" hp=\"40\"/>";
const std::string hostMissing = "<faction name=\"blues\"/>";

class ClientFetchTest : public ClientTest {
 protected:
  ClientFetchTest() : ClientTest(firstPort) {}

  void SetUp() override {
    ClientTest::SetUp();
    NetworkInterface::setAllowGameDataSynchCheck(true);
    NetworkInterface::setAllowDownloadDataSynch(true);
  }
  void TearDown() override {
    fs::current_path(scratchDir());
    NetworkInterface::setAllowGameDataSynchCheck(false);
    NetworkInterface::setAllowDownloadDataSynch(false);
    ClientTest::TearDown();
  }

  // Works in folder, its content folders given relative to it.
  static void workIn(const std::string &folder) {
    fs::create_directories(folder);
    fs::current_path(folder);
    setPathCache("data", "");
  }
  static uint32_t techTreeSum() {
    return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
        Config::getInstance().getPathListForType(dfTechs), techSearch, ".xml", nullptr);
  }

  // The client's side, in its own process: joins, answers the host's checksums, fetches until
  // its tree has the host's files, and then waits on without asking for more.
  void runClient(uint32_t hostSum) {
    workIn(scratchDir() + "client");
    const std::string user = scratchDir() + "client/user/";
    overrideGameSettings({{"NetPlayerName", "fetcher"},
                          {"PlayerId", "fetcher-uuid"},
                          {"UserData_Root", user.c_str()}});
    ClientInterface client;
    client.connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    const auto fetched = [&] {
      return !client.getFileTransferInProgress() && readFile(user + changedFile) == hostChanged &&
             readFile(user + missingFile) == hostMissing;
    };
    std::vector<std::string> asked;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fetched() && std::chrono::steady_clock::now() < deadline) {
      client.updateLobby();
      // The player agrees to take the host's copy of the installed file.
      if (const std::string question = client.getContentReplaceQuestion(); !question.empty()) {
        asked.push_back(question);
        client.answerContentReplace(true);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fetched()) << "changed: " << readFile(user + changedFile)
                           << "\nmissing: " << readFile(user + missingFile);
    EXPECT_EQ(asked, std::vector<std::string>{user + changedFile});
    // The sum the client worked out for its answer stays cached until the clear.
    EXPECT_NE(techTreeSum(), hostSum);
    Shared::PlatformCommon::clearContentTreeCheckSums(
        Config::getInstance().getPathListForType(dfTechs), techSearch, ".xml");
    EXPECT_EQ(techTreeSum(), hostSum);
    // Past the last index nothing more is asked for.
    for (int i = 0; i < 50; ++i) {
      client.updateLobby();
      EXPECT_FALSE(client.getFileTransferInProgress());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(client.getQuit());
    EXPECT_TRUE(shown.empty()) << shown.front();
    // A client that skipped or stopped early leaves no mark.
    if (!HasFailure()) writeFile(doneMark(), "done");
  }
  static std::string doneMark() { return scratchDir() + "client.done"; }

  // The test program again, on this test, in the client's role and this program's network.
  pid_t startClient(uint32_t hostSum, const std::string &outPath) {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string self = "/proc/self/exe";
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(std::string(clientRoleVariable) + "=" + std::to_string(hostSum));
    std::string folder = scratchDir();
    folder.pop_back();
    environment.push_back("KORVANE_TEST_SCRATCH=" + folder);
    // The mark of a program already started inside its own network: the client stays in ours.
    environment.push_back("KORVANE_TEST_OWN_NETWORK=1");
    std::vector<char *> envp;
    for (std::string &text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<char *> argv = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
  }
};

TEST_F(ClientFetchTest, ATechTreeDifferingInTwoFilesIsFetchedAndMatchesAfterTheClear) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (const char *hostSum = std::getenv(clientRoleVariable)) {
    runClient(static_cast<uint32_t>(std::stoul(hostSum)));
    return;
  }
  // Both have the same map and tileset; the client's tech tree has one file changed and lacks
  // another.
  for (const std::string side : {"host/", "client/"}) {
    fs::create_directories(scratchDir() + side + "maps");
    fs::copy_file(contentRoot() + "maps/drill_square.kvq",
                  scratchDir() + side + "maps/drill_square.kvq");
    writeFile(scratchDir() + side + "tilesets/moss/moss.xml", "<tileset/>");
  }
  writeFile(scratchDir() + "client/user/" + sameFile, "<tech-tree name=\"duel\"/>");
  writeFile(scratchDir() + "client/user/" + changedFile, "<faction name=\"reds\" hp=\"10\"/>");
  workIn(scratchDir() + "host");
  writeFile(sameFile, "<tech-tree name=\"duel\"/>");
  writeFile(changedFile, hostChanged);
  writeFile(missingFile, hostMissing);
  const uint32_t hostSum = techTreeSum();
  ASSERT_NE(hostSum, 0u);

  ServerInterface server(false);
  server.addSlot(0);
  GameSettings settings;
  settings.setMap("drill_square");
  settings.setTileset("moss");
  settings.setTech("duel");
  settings.setFactionCount(2);
  settings.setFactionControl(0, ctHuman);
  settings.setFactionControl(1, ctNetwork);
  server.setGameSettings(&settings, false);

  const std::string outPath = scratchDir() + "client.out";
  const pid_t client = startClient(hostSum, outPath);
  ASSERT_GT(client, 0);
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    server.update();
    ended = waitpid(client, &status, WNOHANG) == client;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    kill(client, SIGKILL);
    waitpid(client, &status, 0);
  }
  ASSERT_TRUE(ended) << readFile(outPath);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(outPath);
  EXPECT_TRUE(fs::exists(doneMark())) << readFile(outPath);
  // The host's own tree is untouched.
  EXPECT_EQ(readFile(changedFile), hostChanged);
}

}  // namespace KorvaneTest
