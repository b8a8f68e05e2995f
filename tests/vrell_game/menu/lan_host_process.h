// The built program run inside a second network namespace, as a host on another machine of the
// LAN: its output goes to a file, and it dies with the test.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"

namespace KorvaneTest {

// Runs the built program with its HOME and working folder in folder; -1 when it could not start.
inline pid_t spawnKorvane(const ChildNetworkNamespace &child, const std::string &folder,
                          const std::vector<std::string> &arguments,
                          const std::string &outputFile) {
  std::vector<std::string> all{korvaneBinary()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::vector<std::string> environment{"HOME=" + folder, "PATH=/usr/bin:/bin",
                                             "LSAN_OPTIONS=suppressions=" KORVANE_SOURCE_DIR
                                             "/tests/support/lsan.supp"};
  // Built before the fork: the child only execs.
  std::vector<char *> argv;
  for (const std::string &a : all) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  return child.spawn([&] {
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(folder.c_str()) != 0) return 126;
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    return 127;
  });
}

// Whether the file came to hold the text within a minute.
inline bool fileComesToHold(const std::string &file, const std::string &text) {
  for (int i = 0; i < 600; ++i) {
    if (readFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace KorvaneTest
