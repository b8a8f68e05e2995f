// The crash-dump handler: the process's one writer of ".dmp" reports, in the shape of the crash
// reporter the Windows build uses. It keeps the dump folder and the dump's name, writes a report
// of a fault (the signal or exception, the addresses and the stack) with async-signal-safe calls
// only, and then calls its completion callback with the folder, the name and whether the write
// succeeded.
#pragma once

#include <atomic>
#include <string>

#include "platform/common/platform_exception_handler.h"

namespace Shared {
namespace Platform {

class CrashDumpHandler {
 public:
  // The callback runs after each write, on the faulting thread; its result is the write's.
  using MinidumpCallback = bool (*)(const char *dumpPath, const char *minidumpId, void *context,
                                    const CrashContext *crash, bool succeeded);

  // The longest dump path kept (folder, "/", name and ".dmp"); a longer one is cut there.
  static constexpr size_t maxDumpPathLength = 4096;

  // Becomes the installed handler (replacing any other); minidumpId is the file name without
  // ".dmp".
  CrashDumpHandler(const std::string &dumpPath, const std::string &minidumpId,
                   MinidumpCallback callback, void *callbackContext);
  // Stops being the installed handler.
  ~CrashDumpHandler();
  CrashDumpHandler(const CrashDumpHandler &) = delete;
  CrashDumpHandler &operator=(const CrashDumpHandler &) = delete;

  // Later dumps go into this folder ("" and "." are the working folder).
  void setDumpPath(const std::string &dumpPath);
  const std::string &getDumpPath() const { return dumpPath; }
  const std::string &getMinidumpId() const { return minidumpId; }
  // The file a dump is written to.
  std::string getDumpFilePath() const;

  // Writes the dump of the fault, marks it written and calls the callback. Safe in a signal
  // handler up to the callback.
  bool writeMinidump(CrashContext &context);
  // Whether a dump of this process was written whole, so that a report may name it.
  bool hasWrittenDump() const { return dumpOnDisk.load(); }

  static CrashDumpHandler *getInstalled();

  // The report itself, written to path with async-signal-safe calls only; false when the file
  // could not be written.
  static bool writeReport(const char *path, const CrashContext &context);

 private:
  std::string dumpPath;
  std::string minidumpId;
  MinidumpCallback callback;
  void *callbackContext;
  // The full file path in two buffers: the one in use stays intact while the other is rewritten,
  // so a fault during setDumpPath still finds a whole path.
  char filePaths[2][maxDumpPathLength] = {};
  std::atomic<int> currentPath{0};
  std::atomic<bool> dumpOnDisk{false};
};

}  // namespace Platform
}  // namespace Shared
