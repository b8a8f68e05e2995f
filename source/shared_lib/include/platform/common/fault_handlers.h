// Connects the faults of the process to one filter: the fault signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT), handled on an alternate stack so that a stack overflow is reported too,
// and the terminate handler that a C++ exception nobody caught ends in. Each signal's action is
// reset to the default as it arrives, so a fault while the report is made ends the process.
#pragma once

#include "platform/common/platform_exception_handler.h"

namespace Shared {
namespace Platform {

// Runs on the faulting thread and is not expected to return; if it does, the fault takes the
// signal's default action (for an exception: abort).
using FaultFilter = void (*)(CrashContext &context);

// With installSignals false only the terminate handler is installed.
void installFaultHandlers(FaultFilter filter, bool installSignals = true);
// Back to the default actions and the previous terminate handler.
void uninstallFaultHandlers();

// Gives the signal its default action again, so that raising it is not taken for a fault (the
// error path that aborts on purpose).
void restoreDefaultSignalAction(int signalNumber);

}  // namespace Platform
}  // namespace Shared
