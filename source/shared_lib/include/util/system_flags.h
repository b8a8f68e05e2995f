// The engine's categorised debug log. Every subsystem traces through handleDebug, which costs one
// flag test when its debug type is off. Each type writes to a log file of its own (types may
// share a file) or to standard output.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

// libcurl's handle, declared as libcurl itself declares it, so that a file that logs does not
// compile libcurl's headers.
typedef void CURL;

namespace Shared {
namespace Platform {
class Mutex;
}
namespace PlatformCommon {
class LogFileThread;
}

namespace Util {

class SystemFlagsType;

class SystemFlags {
 public:
  enum DebugType {
    debugSystem = 0,
    debugNetwork = 1,
    debugPerformance = 2,
    debugWorldSynch = 3,
    debugUnitCommands = 4,
    debugPathFinder = 5,
    debugLUA = 6,
    debugSound = 7,
    debugError = 8,
  };
  static constexpr int debugTypeCount = 9;
  // One record per debug type, indexed by the type: a trace's flag test is an index, no search.
  using DebugTypeTable = std::array<SystemFlagsType, debugTypeCount>;

  // The process-wide instance's destructor closes every log at exit.
  ~SystemFlags();

  static void init(bool quietConsole);
  static void Close();

  static SystemFlagsType &getDebugTypeSettings(DebugType type);
  // Whether a debug type is on: the one test a disabled trace costs.
  static inline bool isEnabled(DebugType type);

  static void handleDebug(DebugType type, const char *format, ...)
      __attribute__((format(printf, 2, 3)));
  // Writes one finished entry; time is seconds since the epoch (the queuing time when the
  // log-writer thread writes it).
  static void logDebugEntry(DebugType type, const std::string &text, time_t time);

  static bool isLogThreadRunning();
  static std::size_t getQueuedLogEntryCount();

  // The lock file guarding the log files against a second running instance.
  static int getLockFileIndex() { return lockFileIndex; }
  static const std::string &getLockFileName() { return lockFileName; }

  static bool VERBOSE_MODE_ENABLED;
  static bool SHUTDOWN_PROGRAM_MODE;
  // Read by every tracing thread, cleared by Close while they may still trace.
  static std::atomic<bool> threadedLoggingEnabled;

  // HTTP client. Threads that fetch make their own handle with initHTTP and release it with
  // cleanupHTTP; the others pass none and share curl_handle. Transfer errors are never thrown.
  static CURL *initHTTP();
  // A time-out below 0 uses DEFAULT_HTTP_TIMEOUT. The whole transfer may take at most
  // httpOverallLimitFactor times the time-out (DEFAULT_HTTP_TIMEOUT when the argument is 0 or
  // less), and its reply at most MAX_HTTP_REPLY_BYTES; only http and https are spoken, redirects
  // included. On a transfer error the reply is the library's error text (or, for a reply past
  // the size limit, one that says so) and curlResult (libcurl's CURLcode, as a number) is non-zero.
  // An HTTP error status is not a transfer error: its page is the reply, so callers that must tell
  // a 404 page from a reply ask for the status code too.
  // A request that carries the caller's credentials (set on the handle) speaks https alone,
  // redirects included, and is never traced by libcurl, whose trace shows the request headers.
  enum class HttpPrivacy { open, credentials };
  static std::string getHTTP(const std::string &URL, CURL *handle = nullptr, int timeOut = -1,
                             int *curlResult = nullptr, long *httpStatusCode = nullptr,
                             HttpPrivacy privacy = HttpPrivacy::open);
  static std::string escapeURL(const std::string &URL, CURL *handle = nullptr);
  static void cleanupHTTP(CURL **handle, bool globalCleanup = false);
  static void globalCleanupHTTP();

  static CURL *curl_handle;
  // Connect time-out in seconds of requests that name none; the entry routine replaces it with
  // the setting "DEFAULT_HTTP_TIMEOUT".
  static int DEFAULT_HTTP_TIMEOUT;
  // Replies come from servers the player does not control; none of the game's lists, pages or
  // downloads fetched this way comes near this size (bytes).
  static int64_t MAX_HTTP_REPLY_BYTES;
  // A server that trickles a byte now and then passes every stall check; this bounds the whole
  // transfer instead, in multiples of the connect time-out.
  static constexpr int httpOverallLimitFactor = 10;

 private:
  static SystemFlagsType *setupRequiredMembers();
  static void openLogStream(SystemFlagsType &record);
  static std::string lockedLogPath(const std::string &logFileName);

  // Created by the first init (or trace) and filled before other threads start; atomic because a
  // trace on another thread may still find it missing and create it through the locked init.
  static std::atomic<DebugTypeTable *> debugTypeTable;
  static std::atomic<Shared::PlatformCommon::LogFileThread *> threadLogger;
  // A log writer that did not stop within Close's limit: the log files stay open until it has.
  static Shared::PlatformCommon::LogFileThread *abandonedThreadLogger;
  static bool quietConsole;
  static int lockFile;
  static int lockFileIndex;
  static std::string lockFileName;
};

// The settings and output state of one debug type.
class SystemFlagsType {
 public:
  explicit SystemFlagsType(SystemFlags::DebugType debugType = SystemFlags::debugSystem);
  // A copy shares the stream and its mutex but never owns them, so that only the record that
  // opened a stream closes it.
  SystemFlagsType(const SystemFlagsType &other);
  SystemFlagsType &operator=(const SystemFlagsType &other);
  ~SystemFlagsType();

  void closeLogStream();

  SystemFlags::DebugType debugType;
  // Switched by the main thread while the log writer and other threads already test it.
  std::atomic<bool> enabled{false};
  std::ofstream *fileStream = nullptr;
  std::string logFileName;
  bool fileStreamOwner = false;
  Shared::Platform::Mutex *mutex = nullptr;
};

inline bool SystemFlags::isEnabled(DebugType type) {
  const DebugTypeTable *table = debugTypeTable.load(std::memory_order_acquire);
  if (table != nullptr && static_cast<unsigned>(type) < static_cast<unsigned>(debugTypeCount))
      [[likely]] {
    return (*table)[type].enabled.load(std::memory_order_relaxed);
  }
  // No table yet (or any more): the full lookup creates it, or answers while shutting down.
  return getDebugTypeSettings(type).enabled.load(std::memory_order_relaxed);
}

}  // namespace Util
}  // namespace Shared
