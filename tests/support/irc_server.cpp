/*
 * Runs a packaged IRC server as a child process for as long as a RealIrcServer object lives. The
 * constructor chooses the server by the kind of user it runs as, writes its configuration, starts
 * it with its output going to a log file, and polls the port until a connection succeeds or time
 * runs out. The destructor ends the child and reaps it.
 */
#include "support/irc_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace KorvaneTest {

namespace {

// Real root, not root inside a user namespace of the test's own.
bool isRealRoot() {
  if (geteuid() != 0) return false;
  // The initial user namespace maps the whole id range, "0 0 4294967295", while one opened by an
  // ordinary user typically maps a single id, such as "0 1000 1".
  const std::string map = readFile("/proc/self/uid_map");
  return map.find("4294967295") != std::string::npos;
}

}  // namespace

RealIrcServer::RealIrcServer() {
  const std::string folder = scratchDir() + "ircd/";
  mkdir(folder.c_str(), 0777);
  std::vector<std::string> command;
  if (isRealRoot()) {
    const std::string config = writeFile(folder + "ngircd.conf",
                                         "[Global]\n"
                                         "Name = irc.korvane.test\n"
                                         "Info = Korvane test server\n"
                                         "Listen = 127.0.0.1\n"
                                         "Ports = 6667\n"
                                         "[Limits]\n"
                                         "MaxConnectionsIP = 0\n"
                                         "MaxNickLength = 31\n"
                                         "[Options]\n"
                                         "PAM = no\n"
                                         "Ident = no\n"
                                         "DNS = no\n");
    // The -n keeps ngircd in the foreground, as --nofork does for inspircd: the server has to stay
    // the forked process, or the stored pid would not be the one to signal.
    command = {"/usr/sbin/ngircd", "-n", "-f", config};
  } else {
    const std::string config =
        writeFile(folder + "inspircd.conf",
                  "<server name=\"irc.korvane.test\" description=\"Korvane test server\" "
                  "network=\"KorvaneTest\">\n"
                  "<admin name=\"Korvane\" nick=\"korvane\" email=\"korvane@korvane.test\">\n"
                  "<bind address=\"127.0.0.1\" port=\"6667\" type=\"clients\">\n"
                  "<connect allow=\"*\" commandrate=\"100000\" fakelag=\"off\" timeout=\"60\" "
                  "localmax=\"100\" globalmax=\"100\">\n"
                  "<path configdir=\"" +
                      folder + "\" datadir=\"" + folder + "\" logdir=\"" + folder +
                      "\" runtimedir=\"" + folder +
                      "\" moduledir=\"/usr/lib/inspircd/modules\">\n"
                      "<pid file=\"" +
                      folder + "inspircd.pid\">\n");
    command = {"/usr/sbin/inspircd", "--runasroot", "--nofork", "--config=" + config};
  }
  logPath = folder + "server.log";
  pid = fork();
  if (pid == 0) {
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    std::vector<char *> argv;
    for (std::string &part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails, for instance because the package is not installed. _exit
    // skips the exit handlers and stdio buffers copied from the test program.
    _exit(127);
  }
  ready = eventually([] {
    // Each attempt takes a new socket, as the state of one whose connect failed is unspecified.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = ircTestAddress();
    const bool up =
        connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(probe);
    return up;
  });
}
RealIrcServer::~RealIrcServer() {
  // A failed fork leaves -1 here, and kill with -1 would signal every process it may reach.
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace KorvaneTest
