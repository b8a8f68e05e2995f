// The timing lines of a long start-up phase under the setting "ShowPerfStats": collected after
// its major steps and printed at the end only when the phase took 50 ms or more.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "global/config.h"
#include "platform/sdl/chrono.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

class PhaseTiming {
 public:
  // A quicker phase prints none of its lines.
  static constexpr int64_t reportMilliseconds = 50;

  PhaseTiming() : on(Config::getInstance().getBool("ShowPerfStats", "false")) {
    if (on) timer.start();
  }
  // sourceFile: the caller's KORVANE_SOURCE_FILE.
  void add(const char *sourceFile, const char *function, int line) {
    if (!on) return;
    lines.push_back(Shared::Util::formatText("In [%s::%s] Line: %d took msecs: %lld\n", sourceFile,
                                             function, line,
                                             static_cast<long long>(timer.getMillis())));
  }
  void printIfSlow() {
    if (!on || timer.getMillis() < reportMilliseconds) return;
    for (const std::string &text : lines) std::printf("%s", text.c_str());
  }

 private:
  bool on;
  Shared::Platform::Chrono timer;
  std::vector<std::string> lines;
};

#define KORVANE_PHASE_LINE(timing) (timing).add(KORVANE_SOURCE_FILE, __func__, __LINE__)

}  // namespace Game
}  // namespace Vrell
