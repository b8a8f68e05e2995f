// The settings a headless match start reads, for the benchmarks that load content as the game
// does: a settings file in the benchmark's own folder, and the settings, the language and the
// loading log made before the first load asks for them.
#pragma once

#include <fstream>

#include "bench_support.h"
#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"

namespace KorvaneBench {

inline void useHeadlessGameSettings(const ScratchDir &scratch) {
  std::ofstream(scratch.file("vrell.ini")) << "UserData_Root=" << scratch.file("user/") << "\n"
                                           << headlessRendererSettings << worldSettings;
  Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
  Vrell::Game::Config::getInstance();
  Vrell::Game::Lang::getInstance().get("LogScreenGameUnLoadingMapCells");
  Vrell::Game::Logger::getInstance();
  Shared::Platform::RuntimeFlags::headless = true;
}

}  // namespace KorvaneBench
