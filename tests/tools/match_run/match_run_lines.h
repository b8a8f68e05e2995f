// The lines of the match tool's output that its tests compare.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace KorvaneTest {

inline std::vector<std::string> linesStartingWith(const std::string &out,
                                                  const std::string &start) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// "frame F world W" of each printed line: the computer players run on the host alone.
inline std::vector<std::string> worldLines(const std::string &out) {
  std::vector<std::string> lines;
  for (const std::string &line : linesStartingWith(out, "frame ")) {
    lines.push_back(line.substr(0, line.find(" ai ")));
  }
  return lines;
}

// A client started before the host listens would find nobody: waits up to 30 seconds for the
// host's word that it listens.
inline void awaitHostListening(const ChildProcess &host) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (host.errors().find("hosting on port") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline void expectNoSanitizerReport(const std::string &errors) {
  for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr(report)));
  }
}

}  // namespace KorvaneTest
