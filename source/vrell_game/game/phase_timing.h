// The timing lines of a long start-up phase under the setting "ShowPerfStats": kept after its
// major steps and printed at the end only when the phase took 50 ms or more.
#pragma once

#include <cstdint>

#include "global/config.h"
#include "util/diagnostics.h"

namespace Vrell {
namespace Game {

// A quicker phase prints none of its lines.
constexpr int64_t phaseReportMilliseconds = 50;

inline Shared::Util::ScopeTimer phaseTimer() {
  return Shared::Util::ScopeTimer(Config::getInstance().getBool("ShowPerfStats", "false"), true);
}

// A phase's line names its function without the scopes, as these lines always have.
#define KORVANE_PHASE_LINE(timer) \
  KORVANE_TIMER_KEEP_AT(timer, (timer).millis(), KORVANE_BARE_LOCATION_ARGS, "\n")

}  // namespace Game
}  // namespace Vrell
