#include "platform/common/fault_handlers.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace Shared {
namespace Platform {

namespace {

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int faultSignalCount = sizeof(faultSignals) / sizeof(faultSignals[0]);

// The report builds texts, walks the stack and writes files: far more than the few pages a
// signal usually gets, and more again under the sanitizers' larger frames.
constexpr size_t alternateStackBytes = size_t{1} << 20;

// The x86-64 page-fault error code's bit for a write access.
constexpr greg_t pageFaultWriteBit = 2;

std::atomic<FaultFilter> faultFilter{nullptr};
std::terminate_handler previousTerminate = nullptr;
bool terminateInstalled = false;
// The actions the signals had before ours, given back by uninstallFaultHandlers.
struct sigaction previousActions[faultSignalCount];
bool signalsInstalled = false;

void setDefaultAction(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// Keeps the frames from the one at `from` on (the faulting instruction); when it is not among
// them, from the caller of the capturing function on.
void captureFrames(CrashContext &context, uintptr_t from) {
  void *frames[maxCrashFrames];
  const int count = backtrace(frames, maxCrashFrames);
  int first = count > 1 ? 1 : 0;
  if (from != 0) {
    for (int i = 0; i < count; ++i) {
      if (reinterpret_cast<uintptr_t>(frames[i]) == from) {
        first = i;
        break;
      }
    }
  }
  context.frameCount = 0;
  for (int i = first; i < count; ++i) context.frames[context.frameCount++] = frames[i];
}

void onFaultSignal(int signalNumber, siginfo_t *info, void *rawContext) {
  // The arriving signal is already reset; the others follow, so that a fault while the report
  // is made ends the process instead of reporting again.
  for (const int other : faultSignals) setDefaultAction(other);

  CrashContext context;
  context.kind = CrashContext::Kind::signal;
  context.signalNumber = signalNumber;
  if (info != nullptr) context.accessedAddress = reinterpret_cast<uintptr_t>(info->si_addr);
#if defined(__x86_64__)
  if (rawContext != nullptr) {
    const auto *registers = static_cast<const ucontext_t *>(rawContext);
    context.instructionAddress = static_cast<uintptr_t>(registers->uc_mcontext.gregs[REG_RIP]);
    context.writeAccess = (registers->uc_mcontext.gregs[REG_ERR] & pageFaultWriteBit) != 0;
  }
#else
  (void)rawContext;
#endif
  captureFrames(context, context.instructionAddress);

  if (FaultFilter filter = faultFilter.load()) filter(context);
  // A filter that returns leaves the fault to the default action.
  raise(signalNumber);
}

std::string demangledTypeName(const std::type_info &type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

[[noreturn]] void onTerminate() {
  CrashContext context;
  const std::exception_ptr current = std::current_exception();
  if (current) {
    context.kind = CrashContext::Kind::uncaughtException;
    try {
      std::rethrow_exception(current);
    } catch (const std::exception &e) {
      context.knownType = true;
      context.exceptionType = demangledTypeName(typeid(e));
      context.exceptionText = e.what();
    } catch (...) {
      context.knownType = false;
    }
  }
  captureFrames(context, 0);

  if (FaultFilter filter = faultFilter.load()) filter(context);
  setDefaultAction(SIGABRT);
  std::abort();
}

void installAlternateStack() {
  static bool installed = false;
  if (installed) return;
  const long page = sysconf(_SC_PAGESIZE);
  const size_t guard = page > 0 ? static_cast<size_t>(page) : 4096;
  void *memory = mmap(nullptr, alternateStackBytes + guard, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  // The lowest page stays unmapped for access: a report that overruns the stack faults there
  // instead of writing over other memory.
  mprotect(memory, guard, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char *>(memory) + guard;
  stack.ss_size = alternateStackBytes;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) == 0) installed = true;
}

}  // namespace

void installFaultHandlers(FaultFilter filter, bool installSignals) {
  faultFilter.store(filter);
  if (!terminateInstalled) {
    previousTerminate = std::set_terminate(onTerminate);
    terminateInstalled = true;
  }
  if (!installSignals) return;

  // The first backtrace loads the unwinder, which allocates: done here, never in a handler.
  void *warmUp[2];
  backtrace(warmUp, 2);
  installAlternateStack();
  for (int i = 0; i < faultSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(faultSignals[i], &action, signalsInstalled ? nullptr : &previousActions[i]);
  }
  signalsInstalled = true;
}

void uninstallFaultHandlers() {
  if (signalsInstalled) {
    for (int i = 0; i < faultSignalCount; ++i)
      sigaction(faultSignals[i], &previousActions[i], nullptr);
    signalsInstalled = false;
  }
  if (terminateInstalled) {
    std::set_terminate(previousTerminate);
    terminateInstalled = false;
  }
  faultFilter.store(nullptr);
}

void restoreDefaultSignalAction(int signalNumber) {
  setDefaultAction(signalNumber);
}

}  // namespace Platform
}  // namespace Shared
