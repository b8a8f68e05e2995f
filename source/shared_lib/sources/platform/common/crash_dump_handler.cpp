/*
 * Writes a plain-text crash report and keeps one process-wide pointer to the handler constructed
 * last. The target path is composed ahead of time into a fixed character buffer, so writing the
 * report needs only plain system calls and a stack buffer. A CrashContext filled in by the caller
 * goes through writeMinidump to writeReport, and the outcome is then passed to the optional
 * callback, whose answer becomes the result.
 */
#include "platform/common/crash_dump_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace Shared {
namespace Platform {

namespace {

// Not owned: the constructor stores the handler here and its destructor takes it out again.
std::atomic<CrashDumpHandler *> installedDumpHandler{nullptr};

// A line of the report is built in a fixed buffer: nothing here may allocate.
class ReportLine {
 public:
  void add(const char *text) {
    while (*text != '\0' && length + 1 < sizeof(buffer)) buffer[length++] = *text++;
    buffer[length] = '\0';
  }
  // For text that may lack a terminator: it stops at count or at the first zero byte, whichever
  // comes first.
  void add(const char *text, size_t count) {
    for (size_t i = 0; i < count && text[i] != '\0' && length + 1 < sizeof(buffer); ++i) {
      buffer[length++] = text[i];
    }
    buffer[length] = '\0';
  }
  // Digits come out lowest first and are then copied backwards: 305 is stored as 5, 0, 3 and added
  // as "305". The do-while makes 0 give one digit, and 24 places hold the 20 digits of the largest
  // 64-bit value.
  void addNumber(uintmax_t value) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0 && length + 1 < sizeof(buffer)) buffer[length++] = digits[--count];
    buffer[length] = '\0';
  }
  void writeTo(int fd) {
    const char *text = buffer;
    size_t left = length;
    while (left > 0) {
      // write may take only part of the text, so the loop goes on from where it stopped.
      const ssize_t written = ::write(fd, text, left);
      if (written <= 0) break;
      text += written;
      left -= static_cast<size_t>(written);
    }
    length = 0;
    buffer[0] = '\0';
  }

 private:
  // Holds 1023 characters and the terminator; text that does not fit is dropped.
  char buffer[1024] = {};
  size_t length = 0;
};

const char *signalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// Copies text into the buffer, cut to its size and always terminated.
void copyPath(char *target, size_t size, const std::string &text) {
  // size must be at least 1. With size 8, a text of 10 characters is cut to 7 and the terminator
  // goes to index 7.
  const size_t count = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(target, text.data(), count);
  target[count] = '\0';
}

}  // namespace

CrashDumpHandler::CrashDumpHandler(const std::string &dumpPath, const std::string &minidumpId,
                                   MinidumpCallback callback, void *callbackContext)
    : minidumpId(minidumpId), callback(callback), callbackContext(callbackContext) {
  // Builds the file path from minidumpId, which the initializer list has already set.
  setDumpPath(dumpPath);
  // The first backtrace loads the unwinder, which allocates: done here, never in a handler.
  void *warmUp[2];
  backtrace(warmUp, 2);
  // Published last, when the path and the unwinder are ready; it replaces any handler installed
  // before.
  installedDumpHandler.store(this);
}

CrashDumpHandler::~CrashDumpHandler() {
  CrashDumpHandler *self = this;
  // Clears the pointer only if it still names this handler, so a handler constructed later stays
  // installed. A failed exchange overwrites its first argument, hence the local copy of this.
  installedDumpHandler.compare_exchange_strong(self, nullptr);
}

// Fills the buffer not in use and then switches the index to it: with currentPath 0, slot 1 is
// written and 1 stored. Storing the index first would let writeMinidump open a half-copied path.
void CrashDumpHandler::setDumpPath(const std::string &newPath) {
  dumpPath = newPath;
  const int next = 1 - currentPath.load();
  copyPath(filePaths[next], maxDumpPathLength, getDumpFilePath());
  currentPath.store(next);
}

// With the id "a", both "." and an empty path give "a.dmp", while "dumps" and "dumps/" both give
// "dumps/a.dmp".
std::string CrashDumpHandler::getDumpFilePath() const {
  std::string folder = dumpPath;
  if (folder == ".") folder.clear();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + minidumpId + ".dmp";
}

bool CrashDumpHandler::writeMinidump(CrashContext &context) {
  const bool succeeded = writeReport(filePaths[currentPath.load()], context);
  // Set whatever the result was, while dumpOnDisk changes only after a success.
  context.dumpWritten = true;
  if (succeeded) dumpOnDisk.store(true);
  if (callback == nullptr) return succeeded;
  return callback(dumpPath.c_str(), minidumpId.c_str(), callbackContext, &context, succeeded);
}

CrashDumpHandler *CrashDumpHandler::getInstalled() {
  return installedDumpHandler.load();
}

bool CrashDumpHandler::writeReport(const char *path, const CrashContext &context) {
  if (path == nullptr || path[0] == '\0') return false;
  // Replaces an earlier report at the same path; a new file is readable and writable by its owner
  // alone.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;

  ReportLine line;
  line.add("Korvane crash report\n");
  line.writeTo(fd);
  if (context.kind == CrashContext::Kind::signal) {
    line.add("Signal: ");
    line.addNumber(static_cast<uintmax_t>(context.signalNumber));
    line.add(" (");
    line.add(signalName(context.signalNumber));
    line.add(")\nInstruction address: ");
    line.addNumber(context.instructionAddress);
    line.add("\nAccessed address: ");
    line.addNumber(context.accessedAddress);
    line.add(context.writeAccess ? "\nAccess: write\n" : "\nAccess: read\n");
  } else if (context.kind == CrashContext::Kind::uncaughtException) {
    line.add("Uncaught exception: ");
    if (context.knownType) {
      line.add(context.exceptionType.c_str());
      line.add("\nText: ");
      line.add(context.exceptionText.data(), context.exceptionText.size());
    } else {
      line.add("of unknown type");
    }
    line.add("\n");
  } else {
    line.add("Fault: unknown type\n");
  }
  line.add("Stack:\n");
  // The buffered text must reach the file first, because backtrace_symbols_fd writes straight to
  // the descriptor, without malloc.
  line.writeTo(fd);
  if (context.frameCount > 0) backtrace_symbols_fd(context.frames, context.frameCount, fd);
  return ::close(fd) == 0;
}

}  // namespace Platform
}  // namespace Shared
