// The program's entry point.
#include <cstdio>

#include "main/process_entry.h"

int main(int argc, char **argv) {
  // Line by line, so that a server's status lines reach a pipe or a log as they happen.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int status = Vrell::Game::mainSetup(argc, argv);
  if (status != 0) return status;
  return Vrell::Game::runWithCrashDumps(argc, argv);
}
