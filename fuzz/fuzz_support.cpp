/*
 * Gives a fuzz target its process-wide setup and turns a broken expectation into a crash. The
 * scratch folder is made on the first call that needs its path, and later calls share it. The two
 * setup functions change global state, so they belong before the first input is read.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "world_run/world_run_match.h"

namespace KorvaneFuzz {

namespace {

std::string makeScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("korvane fuzz: cannot make a scratch folder");
    std::abort();
  }
  return pattern + "/";
}

}  // namespace

std::string repositoryRoot() {
  return KORVANE_SOURCE_DIR "/";
}

const std::string &scratchFolder() {
  // Never destroyed: the removal at exit runs after the statics have gone.
  static const std::string *folder = [] {
    auto *made = new std::string(makeScratchFolder());
    std::atexit([] {
      std::error_code ignored;
      // The error_code overload reports failure without throwing; an exception leaving an exit
      // handler would terminate the process.
      std::filesystem::remove_all(*folder, ignored);
    });
    return made;
  }();
  return *folder;
}

std::string writeInput(const std::string &name, const uint8_t *data, std::size_t size) {
  const std::string path = scratchFolder() + name;
  // Truncating keeps a short input from ending in the tail of a longer earlier one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!out) finding("cannot write the input to " + path);
  return path;
}

void useFileReaders() {
  Shared::Platform::disableBacktrace = true;
  Shared::Platform::RuntimeFlags::headless = false;
}

void useHeadlessGameSettings() {
  Shared::Platform::disableBacktrace = true;
  KorvaneWorldRun::useRunSettings(scratchFolder(), repositoryRoot());
}

void finding(const std::string &message) {
  std::fprintf(stderr, "korvane fuzz: %s\n", message.c_str());
  // abort skips the atexit handlers, so the scratch folder stays on disk after a finding.
  std::abort();
}

KorvaneWorldRun::WorldRunOptions packMatchOptions(const std::string &orders) {
  KorvaneWorldRun::WorldRunOptions options;
  options.dataFolder = repositoryRoot();
  options.techTree = "tideforge";
  options.tileset = "reedmere";
  options.map = "drill_square";
  options.factions = {"brinefolk", "emberkin"};
  options.handOff = Vrell::Game::FactionHandOff::inlineWalk;
  // Any text but "skirmish" gives 4, a misspelt one too.
  options.unitsPerFaction = orders == "skirmish" ? 0 : 4;
  options.orders = orders;
  return options;
}

}  // namespace KorvaneFuzz
