// Runs the program's entry chain in a child process of the test (the test program started afresh), in a folder of its own with HOME
// there, and records the start-up steps in the order the main routine reaches them. The main
// loop is asked to end as soon as it is reached.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "global/process_state.h"
#include "graphics/video_player.h"
#include "main/process_entry.h"
#include "main/program.h"
#include "main/vrell_main.h"
#include "platform/posix/ircclient.h"
#include "support/test_support.h"
#include "vrell_game/main/child_run.h"

namespace KorvaneTest {

inline std::string &startupStepFile() {
  static std::string path;
  return path;
}

inline std::string &chatCacheKeyFile() {
  static std::string path;
  return path;
}

// Whether the record ends with a line telling if the widget registered as the main loop starts
// is still registered after the routine returned.
inline bool &reportRegistryAfterShutdown() {
  static bool report = false;
  return report;
}

inline void recordWhetherProbeIsRegistered() {
  const bool registered =
      Vrell::Game::GraphicComponent::getGraphicComponent("StartupOrder", "probe") != nullptr;
  if (FILE *file = std::fopen(startupStepFile().c_str(), "a")) {
    std::fputs(registered ? "probe registered\n" : "probe not registered\n", file);
    std::fclose(file);
  }
}

// After the step at which video playback was first found switched off, the line "video playback
// off" follows. The chat client's cache key is kept as the main routine's first step finds it.
inline void recordStartupStep(const char *step) {
  static bool videoOffRecorded = false;
  static bool chatCacheKeyRecorded = false;
  if (!chatCacheKeyRecorded) {
    writeFile(chatCacheKeyFile(), Shared::PlatformCommon::IRCThread::getGlobalCacheContainerName());
    chatCacheKeyRecorded = true;
  }
  if (FILE *file = std::fopen(startupStepFile().c_str(), "a")) {
    std::fprintf(file, "%s\n", step);
    if (!videoOffRecorded && !Shared::Graphics::VideoPlayer::isBackendAvailable()) {
      std::fprintf(file, "video playback off\n");
      videoOffRecorded = true;
    }
    std::fclose(file);
  }
  if (std::string(step) == Vrell::Game::startupStepMainLoop &&
      Vrell::Game::mainProgram != nullptr) {
    Vrell::Game::mainProgram->setQuitRequested(true);
    if (reportRegistryAfterShutdown()) {
      static Vrell::Game::GraphicComponent probe("StartupOrder", "probe");
      recordWhetherProbeIsRegistered();
    }
  }
}

struct StartupRecord {
  int status = -1;
  std::vector<std::string> steps;
  // The chat client's object-cache key at the first step.
  std::string chatCacheKey;
};

inline StartupRecord recordStartup(const std::vector<std::string> &options,
                                   const std::string &folder, bool reportRegistry = false) {
  startupStepFile() = folder + "steps.txt";
  chatCacheKeyFile() = folder + "chat_cache_key.txt";
  reportRegistryAfterShutdown() = reportRegistry;
  // The test program started afresh: a fork of this one would hand the main routine the settings
  // and other process-wide objects that earlier tests of the process made.
  const ChildResult child = runInChild([&] {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("HOME", folder.c_str(), 1);
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    std::vector<std::string> texts = {KORVANE_BINARY_DIR "/korvane"};
    texts.insert(texts.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (std::string &text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());
    Vrell::Game::startupStepObserver = &recordStartupStep;
    int status = Vrell::Game::mainSetup(argc, argv.data());
    if (status == 0) status = Vrell::Game::vrellMainSEHWrapper(argc, argv.data());
    if (reportRegistry) recordWhetherProbeIsRegistered();
    std::fflush(nullptr);
    _exit(status);
  });
  StartupRecord record;
  record.status = child.status;
  std::istringstream lines(readFile(startupStepFile()));
  for (std::string line; std::getline(lines, line);) record.steps.push_back(line);
  record.chatCacheKey = readFile(chatCacheKeyFile());
  return record;
}

}  // namespace KorvaneTest
