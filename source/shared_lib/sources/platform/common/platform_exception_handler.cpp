#include "platform/common/platform_exception_handler.h"

#include <SDL/SDL.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/common/crash_dump_handler.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

namespace {

PlatformExceptionHandler *installedHandler = nullptr;

// Frames are walked by glibc's unwinder; per frame we can name the module and the symbol, while
// the argument words, the source file and the line are not known and stay zero or empty.
constexpr int maxFrames = 128;
constexpr size_t lineBufferSize = 8096;

// The plain trace keeps short names; a crash report's symbols may run to 2000 characters.
constexpr size_t traceSymbolLength = 256;
constexpr size_t crashSymbolLength = 2000;

std::string demangle(const char *symbol, size_t maxLength = traceSymbolLength) {
  if (symbol == nullptr) return "";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
  if (status == 0 && name) return std::string(name.get()).substr(0, maxLength);
  return std::string(symbol).substr(0, maxLength);
}

// A demangled symbol's qualified function name: its parameter list gives way to the crash
// report's "()". The demangler's "(anonymous namespace)" becomes "{anonymous}", whose parenthesis
// would read as a parameter list.
std::string functionNameOf(std::string demangled) {
  static const std::string anonymous = "(anonymous namespace)";
  for (std::size_t at = demangled.find(anonymous); at != std::string::npos;
       at = demangled.find(anonymous, at)) {
    demangled.replace(at, anonymous.size(), "{anonymous}");
  }
  const std::string_view name = Shared::Util::qualifiedFunctionName(demangled);
  return name.empty() ? demangled : std::string(name);
}

void writeAll(int fd, const char *text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

std::string PlatformExceptionHandler::getStackTrace() {
  std::string text = stackTraceHeading;
  if (disableBacktrace) return text + "disabled...";

  void *frames[maxFrames];
  const int count = backtrace(frames, maxFrames);
  // Frame 0 is this function itself: the trace starts at its caller.
  for (int i = 1; i < count; ++i) {
    const auto address = reinterpret_cast<unsigned long>(frames[i]);
    Dl_info info{};
    std::string module;
    std::string symbol;
    long offset = 0;
    if (dladdr(frames[i], &info) != 0) {
      if (info.dli_fname != nullptr) {
        const char *slash = std::strrchr(info.dli_fname, '/');
        module = slash != nullptr ? slash + 1 : info.dli_fname;
      }
      symbol = demangle(info.dli_sname);
      if (info.dli_saddr != nullptr) {
        offset = static_cast<long>(address - reinterpret_cast<unsigned long>(info.dli_saddr));
      }
    }
    char line[lineBufferSize];
    std::snprintf(line, sizeof(line), "%08lx %08lx %08lx %08lx %s!%s %s(%lu) %+ld\n", address, 0ul,
                  0ul, 0ul, module.c_str(), symbol.c_str(), "", 0ul, offset);
    text += line;
  }
  return text;
}

std::string PlatformExceptionHandler::formatCrashFrames(const CrashContext &context,
                                                        int skipFrames) {
  std::string text;
  for (int i = skipFrames < 0 ? 0 : skipFrames; i < context.frameCount; ++i) {
    const auto address = reinterpret_cast<uintptr_t>(context.frames[i]);
    text += std::to_string(address);
    text += "|";
    Dl_info info{};
    const bool found = dladdr(context.frames[i], &info) != 0;
    if (found && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
      text += info.dli_fname;
      text += "|";
    } else {
      text += "Unknown module|";
    }
    if (found && info.dli_sname != nullptr) {
      text += functionNameOf(demangle(info.dli_sname, crashSymbolLength));
      text += "()";
    } else {
      text += "Unknown function";
    }
    text += "|\n";
  }
  return text;
}

PlatformExceptionHandler::~PlatformExceptionHandler() {
  // A fault after the handler is gone must not call into it.
  if (installedHandler == this) installedHandler = nullptr;
}

void PlatformExceptionHandler::handle(const CrashContext &) {
  handle();
}

void PlatformExceptionHandler::install(const std::string &dumpFileName) {
  this->dumpFileName = dumpFileName;
  installedHandler = this;
}

PlatformExceptionHandler *PlatformExceptionHandler::getInstalledHandler() {
  return installedHandler;
}

std::string PlatformExceptionHandler::getWrittenDumpFile() const {
  std::string path;
  const CrashDumpHandler *dumps = CrashDumpHandler::getInstalled();
  if (dumps != nullptr && dumps->hasWrittenDump()) {
    path = dumps->getDumpFilePath();
  } else if (dumpFileWritten) {
    path = dumpFileName;
  }
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  return path;
}

int PlatformExceptionHandler::handler(int signalNumber) {
  // Runs from a signal handler: only plain system calls until the report is on disk.
  PlatformExceptionHandler *self = installedHandler;
  if (self != nullptr && !self->dumpFileName.empty()) {
    const int fd = ::open(self->dumpFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      char header[128];
      const int n = std::snprintf(header, sizeof(header), "Korvane crash report\nSignal: %d (%s)\n",
                                  signalNumber, strsignal(signalNumber));
      if (n > 0) writeAll(fd, header, static_cast<size_t>(n));
      const char stackHeader[] = "Stack:\n";
      writeAll(fd, stackHeader, sizeof(stackHeader) - 1);
      void *frames[maxFrames];
      const int count = backtrace(frames, maxFrames);
      backtrace_symbols_fd(frames, count, fd);
      if (::close(fd) == 0) self->dumpFileWritten = true;
    }
  }
  if (self != nullptr) self->handle();
  return 1;
}

int PlatformExceptionHandler::handler(CrashContext &context) {
  PlatformExceptionHandler *self = installedHandler;
  if (!context.dumpWritten) {
    if (CrashDumpHandler *dumps = CrashDumpHandler::getInstalled()) {
      dumps->writeMinidump(context);
    } else if (self != nullptr && !self->dumpFileName.empty()) {
      context.dumpWritten = CrashDumpHandler::writeReport(self->dumpFileName.c_str(), context);
      if (context.dumpWritten) self->dumpFileWritten = true;
    }
  }
  if (self != nullptr) self->handle(context);
  return 1;
}

void PlatformExceptionHandler::reportUnhandledException(const std::exception &e) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(SDL_ENABLE);
  const std::string text = std::string("ERROR(S):\n\n") + e.what();
  std::printf("Error detected with text: %s\n", text.c_str());
  std::fflush(stdout);
  // No system-modal box exists on this platform without a window: the report goes to the
  // error stream, under the box's caption.
  std::fprintf(stderr, "Error: Unhandled Exception\n%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace Platform
}  // namespace Shared
