#include "util/system_flags.h"

#include <SDL/SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <stdexcept>

#include "platform/common/path_util.h"
#include "platform/common/simple_threads.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/wall_clock.h"
#include "platform/win32/wide_path.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Util {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;

bool SystemFlags::VERBOSE_MODE_ENABLED = false;
bool SystemFlags::SHUTDOWN_PROGRAM_MODE = false;
std::atomic<bool> SystemFlags::threadedLoggingEnabled{false};
std::atomic<SystemFlags::DebugTypeTable *> SystemFlags::debugTypeTable{nullptr};
std::atomic<Shared::PlatformCommon::LogFileThread *> SystemFlags::threadLogger{nullptr};
Shared::PlatformCommon::LogFileThread *SystemFlags::abandonedThreadLogger = nullptr;
bool SystemFlags::quietConsole = false;
int SystemFlags::lockFile = -1;
int SystemFlags::lockFileIndex = -1;
std::string SystemFlags::lockFileName;

namespace {

// Instance numbers tried after "debug.lck" itself; one past the last means none could be locked.
constexpr int maxLockFileIndex = 100;

// How long Close lets the log writer flush its queue, in wall-clock seconds.
constexpr int64_t logWriterFlushLimitSeconds = 15;

// Serialises the lazy opening of log streams and of the lock file: with threaded logging off,
// two threads may write a type's first entry at the same moment.
// Kept for the life of the process: traces may come from other objects' destructors at exit.
Mutex &openingMutex() {
  static Mutex *mutex = new Mutex();
  return *mutex;
}

// Serialises init: a trace on a worker thread may create the table, the log writer and the HTTP
// handle while another thread does the same.
Mutex &initMutex() {
  static Mutex *mutex = new Mutex();
  return *mutex;
}

// Held by a tracer from reading threadLogger until its entry is queued, and by Close while it
// takes the pointer away: Close deletes the writer next, and a tracer that had already read the
// pointer would otherwise queue into a deleted object.
Mutex &loggerUseMutex() {
  static Mutex *mutex = new Mutex();
  return *mutex;
}

// Answers traces that arrive after the log has been closed at shutdown. Never destroyed: threads
// may still trace while the process exits (and a thread that never ends must not leave a
// per-thread copy behind).
SystemFlagsType &shutdownFallbackRecord() {
  static SystemFlagsType *record = new SystemFlagsType(SystemFlags::debugSystem);
  return *record;
}

// Closes every log at process exit.
SystemFlags systemFlagsAtExit;

}  // namespace

SystemFlagsType::SystemFlagsType(SystemFlags::DebugType debugType) : debugType(debugType) {}

SystemFlagsType::SystemFlagsType(const SystemFlagsType &other)
    : debugType(other.debugType),
      enabled(other.enabled.load()),
      fileStream(other.fileStream),
      logFileName(other.logFileName),
      fileStreamOwner(false),
      mutex(other.mutex) {}

SystemFlagsType &SystemFlagsType::operator=(const SystemFlagsType &other) {
  if (this != &other) {
    closeLogStream();
    debugType = other.debugType;
    enabled = other.enabled.load();
    fileStream = other.fileStream;
    logFileName = other.logFileName;
    fileStreamOwner = false;
    mutex = other.mutex;
  }
  return *this;
}

SystemFlagsType::~SystemFlagsType() {
  closeLogStream();
}

void SystemFlagsType::closeLogStream() {
  if (fileStreamOwner) {
    if (fileStream != nullptr && fileStream->is_open()) fileStream->close();
    delete fileStream;
    delete mutex;
  }
  fileStream = nullptr;
  mutex = nullptr;
  fileStreamOwner = false;
}

SystemFlags::~SystemFlags() {
  Close();
  globalCleanupHTTP();
}

void SystemFlags::init(bool quietConsole) {
  ScopedMutexLock lock(&initMutex(), KORVANE_MUTEX_OWNER_ID);
  SystemFlags::quietConsole = quietConsole;
  if (debugTypeTable == nullptr) {
    if (VERBOSE_MODE_ENABLED) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
    if (threadLogger == nullptr && SHUTDOWN_PROGRAM_MODE) {
      if (VERBOSE_MODE_ENABLED) {
        std::printf(KORVANE_LOCATION_FORMAT
                    " ERROR threadLogger == NULL && SystemFlags::SHUTDOWN_PROGRAM_MODE == true\n",
                    KORVANE_LOCATION_ARGS);
      }
      return;
    }
    auto *table = new DebugTypeTable();
    for (int type = 0; type < debugTypeCount; ++type) {
      (*table)[type].debugType = static_cast<DebugType>(type);
    }
    debugTypeTable.store(table, std::memory_order_release);
  }
  if (threadLogger.load() == nullptr && !SHUTDOWN_PROGRAM_MODE) {
    auto *logger = new Shared::PlatformCommon::LogFileThread();
    threadLogger = logger;
    try {
      logger->start();
    } catch (...) {
      // Never begun, it would count as running and take entries nobody writes.
      {
        ScopedMutexLock useLock(&loggerUseMutex(), KORVANE_MUTEX_OWNER_ID);
        threadLogger = nullptr;
      }
      logger->setHasBeginExecution(true);
      delete logger;
      throw;
    }
    SDL_Delay(1);
  }
  KORVANE_TRACE(debugSystem, "\n");
  if (curl_handle == nullptr) {
    curl_handle = initHTTP();
    if ((*debugTypeTable.load())[debugSystem].enabled) {
      handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " curl_handle = %p\n",
                  KORVANE_LOCATION_ARGS, static_cast<void *>(curl_handle));
    }
  }
}

SystemFlagsType *SystemFlags::setupRequiredMembers() {
  if (VERBOSE_MODE_ENABLED) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  if (threadLogger != nullptr || !SHUTDOWN_PROGRAM_MODE) {
    init(false);
    return nullptr;
  }
  if (VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT
                " ERROR threadLogger == NULL && SystemFlags::SHUTDOWN_PROGRAM_MODE == true\n",
                KORVANE_LOCATION_ARGS);
  }
  SystemFlagsType &fallback = shutdownFallbackRecord();
  fallback.enabled = VERBOSE_MODE_ENABLED;
  // Written only when a caller named a file in it: threads answered at once then only read it.
  if (!fallback.logFileName.empty()) fallback.logFileName.clear();
  return &fallback;
}

SystemFlagsType &SystemFlags::getDebugTypeSettings(DebugType type) {
  if (debugTypeTable == nullptr) {
    SystemFlagsType *fallback = setupRequiredMembers();
    if (fallback != nullptr) return *fallback;
  }
  if (debugTypeTable == nullptr) {
    throw std::runtime_error("unknown return value for SystemFlagsType!");
  }
  if (static_cast<unsigned>(type) >= static_cast<unsigned>(debugTypeCount)) {
    // Not one of the nine: a record that stays disabled unless its caller switches it on.
    static SystemFlagsType *unknownType = new SystemFlagsType(type);
    return *unknownType;
  }
  return (*debugTypeTable.load())[type];
}

bool SystemFlags::isLogThreadRunning() {
  ScopedMutexLock useLock(&loggerUseMutex(), KORVANE_MUTEX_OWNER_ID);
  Shared::PlatformCommon::LogFileThread *logger = threadLogger.load();
  return logger != nullptr && logger->getRunningStatus();
}

std::size_t SystemFlags::getQueuedLogEntryCount() {
  ScopedMutexLock useLock(&loggerUseMutex(), KORVANE_MUTEX_OWNER_ID);
  Shared::PlatformCommon::LogFileThread *logger = threadLogger.load();
  if (logger == nullptr || !logger->getRunningStatus()) return 0;
  return logger->getLogEntryBufferCount();
}

void SystemFlags::handleDebug(DebugType type, const char *format, ...) {
  if (debugTypeTable == nullptr) {
    if (VERBOSE_MODE_ENABLED) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
    if (threadLogger == nullptr && SHUTDOWN_PROGRAM_MODE && VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT
                  " ERROR threadLogger == NULL && SystemFlags::SHUTDOWN_PROGRAM_MODE == true\n",
                  KORVANE_LOCATION_ARGS);
    }
    init(false);
  }
  SystemFlagsType &record = getDebugTypeSettings(type);
  if (!record.enabled) return;

  char text[messageBufferSize] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);

  // Console types are never queued.
  if (!record.logFileName.empty() && threadedLoggingEnabled) {
    ScopedMutexLock useLock(&loggerUseMutex(), KORVANE_MUTEX_OWNER_ID);
    Shared::PlatformCommon::LogFileThread *logger = threadLogger.load();
    if (logger != nullptr && logger->getRunningStatus() && logger->addLogEntry(type, text)) {
      return;
    }
  }
  logDebugEntry(type, text, std::time(nullptr));
}

std::string SystemFlags::lockedLogPath(const std::string &logFileName) {
  std::string logPath = logFileName;
  if (lockFile == -1 && lockFileIndex == -1) {
    const std::string basePath =
        Shared::PlatformCommon::getDirectoryFromPath(logPath) + "debug.lck";
    for (int index = 0; index <= maxLockFileIndex; ++index) {
      const std::string candidate = index == 0 ? basePath : basePath + std::to_string(index);
      lockFileName = candidate;
      const int fd = ::open(Shared::Platform::utf8PathToWide(candidate).c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFile = fd;
        if (index > 0) lockFileIndex = index;
        break;
      }
      if (fd >= 0) ::close(fd);
    }
    if (lockFile == -1) {
      // Every variant is held by another instance: log anyway, under names nobody else uses.
      lockFileIndex = maxLockFileIndex + 1;
      lockFileName.clear();
    }
    if (lockFileIndex > 0) {
      logPath += std::to_string(lockFileIndex);
      if (!quietConsole && VERBOSE_MODE_ENABLED) {
        std::printf("Opening additional logfile [%s]\n", logPath.c_str());
      }
    }
  } else if (lockFileIndex > 0) {
    logPath += std::to_string(lockFileIndex);
    if (!quietConsole && VERBOSE_MODE_ENABLED) {
      std::printf("Opening additional logfile [%s]\n", logPath.c_str());
    }
  }
  return logPath;
}

void SystemFlags::openLogStream(SystemFlagsType &record) {
  ScopedMutexLock lock(&openingMutex(), KORVANE_MUTEX_OWNER_ID);
  if (record.fileStream != nullptr) return;

  for (SystemFlagsType &other : *debugTypeTable.load()) {
    if (&other != &record && other.logFileName == record.logFileName &&
        other.fileStream != nullptr) {
      record.fileStream = other.fileStream;
      record.mutex = other.mutex;
      record.fileStreamOwner = false;
      break;
    }
  }

  const std::string logPath = lockedLogPath(record.logFileName);
  if (record.fileStream == nullptr) {
    record.fileStream = new std::ofstream(Shared::Platform::utf8PathToWide(logPath),
                                          std::ios::out | std::ios::trunc);
    record.fileStreamOwner = true;
    record.mutex = new Mutex();
  }
  if (!quietConsole && VERBOSE_MODE_ENABLED) {
    std::printf(
        "Opening logfile [%s] type = %d, currentDebugLog.fileStreamOwner = %d, file stream "
        "open = %d\n",
        logPath.c_str(), record.debugType, record.fileStreamOwner, record.fileStream->is_open());
  }
  if (record.fileStream->is_open()) {
    ScopedMutexLock streamLock(record.mutex, KORVANE_MUTEX_OWNER_ID);
    *record.fileStream << "Starting Korvane logging for type: " << record.debugType << "\n";
    record.fileStream->flush();
  }
}

void SystemFlags::logDebugEntry(DebugType type, const std::string &text, time_t time) {
  if (debugTypeTable == nullptr) {
    if (VERBOSE_MODE_ENABLED) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
    init(false);
  }
  SystemFlagsType &record = getDebugTypeSettings(type);
  if (!record.enabled) return;

  char timeText[100] = {};
  struct tm local {};
  localtime_r(&time, &local);
  std::strftime(timeText, sizeof(timeText), "%Y-%m-%d %H:%M:%S", &local);

  // The stream is looked at under the opening lock: two threads that log their first line at
  // once must not both see it missing, nor one read it half set.
  if (!record.logFileName.empty() && debugTypeTable != nullptr) openLogStream(record);
  if (!record.logFileName.empty() && record.fileStream != nullptr && record.fileStream->is_open()) {
    ScopedMutexLock streamLock(record.mutex, KORVANE_MUTEX_OWNER_ID);
    std::ofstream &out = *record.fileStream;
    if (type == debugWorldSynch || type == debugPathFinder) {
      out << text;
    } else if (type == debugError) {
      out << "[" << timeText << "] *ERROR* " << text;
    } else {
      out << "[" << timeText << "] " << text;
    }
    out.flush();
    return;
  }
  if (type == debugPathFinder) {
    std::printf("%s", text.c_str());
  } else if (type == debugError) {
    std::printf("[%s] *ERROR* %s", timeText, text.c_str());
  } else {
    std::printf("[%s] %s", timeText, text.c_str());
  }
}

void SystemFlags::Close() {
  Shared::PlatformCommon::LogFileThread *logger = threadLogger.load();
  if (logger != nullptr) {
    // New traces are written directly from now on.
    threadedLoggingEnabled = false;
    const int64_t started = Shared::Platform::wallClockSeconds();
    logger->signalQuit();
    while (!logger->canShutdown(false) &&
           Shared::Platform::wallClockSeconds() - started <= logWriterFlushLimitSeconds) {
      SDL_Delay(0);
    }
    {
      ScopedMutexLock useLock(&loggerUseMutex(), KORVANE_MUTEX_OWNER_ID);
      threadLogger = nullptr;
    }
    if (logger->shutdownAndWait()) {
      delete logger;
    } else {
      abandonedThreadLogger = logger;
    }
  }
  if (abandonedThreadLogger != nullptr) {
    if (abandonedThreadLogger->getRunningStatus()) {
      // Closing the files under a writer that is still writing them would crash it; they are
      // flushed after every entry, and the next Close (or the process's end) closes them.
      std::fprintf(stderr,
                   KORVANE_LOCATION_FORMAT " log writer still writing: log files left open\n",
                   KORVANE_LOCATION_ARGS);
      return;
    }
    delete abandonedThreadLogger;
    abandonedThreadLogger = nullptr;
  }

  if (debugTypeTable != nullptr) {
    if (!quietConsole && VERBOSE_MODE_ENABLED) std::printf("START Closing logfiles\n");
    DebugTypeTable *table = debugTypeTable.exchange(nullptr);
    for (SystemFlagsType &entry : *table) entry.closeLogStream();
    delete table;
    if (!quietConsole && VERBOSE_MODE_ENABLED) std::printf("END Closing logfiles\n");
  }
  if (lockFile != -1) {
    // Removed while still locked, so no other instance can lock the name we are about to delete.
    if (!lockFileName.empty()) ::unlink(Shared::Platform::utf8PathToWide(lockFileName).c_str());
    ::close(lockFile);
    lockFile = -1;
    lockFileIndex = -1;
    lockFileName.clear();
  } else {
    lockFileIndex = -1;
    lockFileName.clear();
  }
}

}  // namespace Util
}  // namespace Shared
