/*
 * Computes checksums of tech folders on background threads, with one class playing two roles. An
 * object without worker techs is the controller: it lists the tech folders, cuts the list into
 * consecutive shares, starts a delayed worker for each share and waits for them. An object with
 * worker techs walks its share, computing the checksum of each tech and then of its factions. The
 * values appear here only in traces; nothing is returned to the controller. A quit request reaches
 * the workers through the controller, which owns them.
 */
#include "platform/common/file_crc_pre_cache_thread.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/common/file_search.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/path_util.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "util/checksum.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::Chrono;
using Shared::Platform::sleep;
using Shared::Platform::wallClockSeconds;
using Shared::Util::Checksum;
using Shared::Util::SystemFlags;

namespace {

// The trees are spread over at most this many workers (MAX_FileCRCPreCacheThread_WORKER_THREADS
// in the traces), so that start-up keeps most of the machine.
constexpr int kMaxWorkerThreads = 3;
// Before each worker starts, the controller waits this long (wall-clock seconds), polling for
// quit every kSpawnPollMilliseconds, so that the checksum work does not compete with loading.
constexpr int64_t kSpawnDelaySeconds = 15;
constexpr int kSpawnPollMilliseconds = 25;
// Pauses of the controller's waiting loop, in milliseconds.
constexpr int kWorkerPollMilliseconds = 10;
constexpr int kWorkerDeleteDelayMilliseconds = 10;
const char *const kXmlFilter = ".xml";

bool traceEnabled() {
  return SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
}

// Standard output in verbose mode, and the debugSystem log when it is enabled.
template <typename... Args>
void traceBoth(const char *format, Args... args) {
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf(format, args...);
  if (traceEnabled()) SystemFlags::handleDebug(SystemFlags::debugSystem, format, args...);
}

// A macro, so that the traces name the catching site.
#define KORVANE_LOG_PART_ERROR(text)                                       \
  do {                                                                     \
    const char *const partError = (text);                                  \
    if (partError != nullptr) {                                            \
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", partError);  \
      KORVANE_TRACE(SystemFlags::debugSystem, " error [%s]\n", partError); \
    } else {                                                               \
      KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");          \
      KORVANE_TRACE(SystemFlags::debugSystem, " unknown error\n");         \
    }                                                                      \
  } while (false)

}  // namespace

// Both path lists start empty, so execute() takes the controller role; without setTechDataPaths it
// finds no techs and ends early.
FileCRCPreCacheThread::FileCRCPreCacheThread() : processTechCB(nullptr) {
  setUniqueID("FileCRCPreCacheThread");
}

// Copies both lists. The role follows from workerThreadTechPaths: if it is empty, the object acts
// as a controller and not as a worker.
FileCRCPreCacheThread::FileCRCPreCacheThread(const std::vector<std::string> &techDataPaths,
                                             const std::vector<std::string> &workerThreadTechPaths,
                                             FileCRCPreCacheThreadCallbackInterface *processTechCB)
    : techDataPaths(techDataPaths),
      workerThreadTechPaths(workerThreadTechPaths),
      processTechCB(processTechCB) {
  setUniqueID("FileCRCPreCacheThread");
}

FileCRCPreCacheThread::~FileCRCPreCacheThread() {
  // The body reads the lists and owns the workers: it ends first, passing quit on to them.
  stopBeforeDestruction();
  // Every remaining worker is told to quit before the first one is destroyed, so they can wind
  // down side by side while clear() goes through them. Slots already emptied by waitForWorkers are
  // null.
  for (std::unique_ptr<FileCRCPreCacheThread> &worker : preCacheWorkerThreadList) {
    if (worker) worker->signalQuit();
  }
  preCacheWorkerThreadList.clear();
}

bool FileCRCPreCacheThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

// runController reads this list on the thread's own time and nothing here locks it, so set it
// before the thread starts.
void FileCRCPreCacheThread::setTechDataPaths(const std::vector<std::string> &techDataPaths) {
  this->techDataPaths = techDataPaths;
}

void FileCRCPreCacheThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  // Quit may be requested before the body gets to run; no folder is scanned then.
  if (getQuitStatus()) {
    markForCleanupIfRequested();
    setRunningStatus(false);
    return;
  }
  const bool threadControllerMode = workerThreadTechPaths.empty();
  traceBoth("FILE CRC PreCache thread is running threadControllerMode = %d\n",
            threadControllerMode);

  if (threadControllerMode) {
    runController();
  } else {
    runWorker();
  }

  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " FILE CRC PreCache thread is exiting...\n");
  }
  setRunningStatus(false);
  markForCleanupIfRequested();
}

void FileCRCPreCacheThread::runController() {
  const bool verbose = SystemFlags::VERBOSE_MODE_ENABLED;
  if (verbose) {
    std::printf("********************** CRC Controller thread START **********************\n");
  }
  Chrono elapsed(true);

  std::vector<std::string> techPaths;
  try {
    // Done before any worker exists, so it cannot discard what the workers compute.
    Checksum::clearFileCache();
    // A data path without subfolders is no error, and a tech present in several data paths is
    // listed once. The result is sorted by name.
    findDirsInPathList(techDataPaths, techPaths, false, false);
  } catch (const std::exception &e) {
    KORVANE_LOG_PART_ERROR(e.what());
    return;
  } catch (...) {
    KORVANE_LOG_PART_ERROR(nullptr);
    return;
  }
  if (techPaths.empty()) return;

  auto defaultPack = std::find(techPaths.begin(), techPaths.end(), defaultTechPack);
  if (!defaultTechPack.empty() && defaultPack != techPaths.end()) {
    // Moves the default pack to the front and keeps the order of the others: a, b, c, d with c as
    // default becomes c, a, b, d. The first worker therefore begins with it.
    std::rotate(techPaths.begin(), defaultPack, defaultPack + 1);
    if (verbose) {
      std::printf(KORVANE_LOCATION_FORMAT
                  " Found %s techtree and placing it at the TOP of the list\n",
                  KORVANE_LOCATION_ARGS, defaultTechPack.c_str());
    }
  }

  // Rounded up, so that three shares cover every tech: 7 techs give (7 + 2) / 3 = 3 and shares of
  // 3, 3 and 1.
  const std::size_t techsPerWorker = (techPaths.size() + kMaxWorkerThreads - 1) / kMaxWorkerThreads;
  try {
    std::size_t consumerIndex = 0;
    for (int workerIdx = 0; workerIdx < kMaxWorkerThreads; ++workerIdx) {
      if (getQuitStatus()) break;
      // The cap keeps the last share inside the list: with 7 techs and index 6 it is min(3, 1) =
      // 1. A share is never empty, because the loop ends once the index reaches the list's size;
      // an empty one would turn the worker into another controller.
      const std::size_t currentWorkerMax =
          std::min(techsPerWorker, techPaths.size() - consumerIndex);
      std::vector<std::string> workerTechs(techPaths.begin() + consumerIndex,
                                           techPaths.begin() + consumerIndex + currentWorkerMax);
      if (verbose) {
        for (std::size_t i = 0; i < workerTechs.size(); ++i) {
          std::printf(KORVANE_LOCATION_FORMAT " Spawning CRC thread for Tech [%s] [%d of %d]\n",
                      KORVANE_LOCATION_ARGS, workerTechs[i].c_str(),
                      static_cast<int>(consumerIndex + i + 1), static_cast<int>(techPaths.size()));
        }
      }

      // The wait comes before every worker, the first included, so a third worker starts at least
      // 45 seconds after the controller began.
      const int64_t waitStart = wallClockSeconds();
      while (!getQuitStatus() && wallClockSeconds() - waitStart <= kSpawnDelaySeconds) {
        sleep(kSpawnPollMilliseconds);
      }
      // The wait also ends on quit, and then no further worker may be started.
      if (getQuitStatus()) break;

      static const std::string workerId = KORVANE_SITE_TAG;
      preCacheWorkerThreadList.push_back(
          std::make_unique<FileCRCPreCacheThread>(techDataPaths, workerTechs, processTechCB));
      // Replaces the constructor's id before the thread starts; all workers share this one.
      preCacheWorkerThreadList.back()->setUniqueID(workerId);
      preCacheWorkerThreadList.back()->start();
      if (verbose) {
        std::printf(KORVANE_LOCATION_FORMAT
                    " Spawning CRC thread, preCacheWorkerThreadList.size() = %d\n",
                    KORVANE_LOCATION_ARGS, static_cast<int>(preCacheWorkerThreadList.size()));
      }

      consumerIndex += currentWorkerMax;
      // Rounding up can use up the list early: 4 techs make shares of 2 and 2, and no third worker
      // is started.
      if (consumerIndex >= techPaths.size()) break;
    }
  } catch (const std::exception &e) {
    // Execution goes on to waitForWorkers, so workers started before the failure are still waited
    // for.
    KORVANE_LOG_PART_ERROR(e.what());
  } catch (...) {
    KORVANE_LOG_PART_ERROR(nullptr);
  }

  sleep(0);
  if (verbose) {
    std::printf(
        KORVANE_LOCATION_FORMAT
        " Waiting for Spawned CRC threads to complete, preCacheWorkerThreadList.size() = %d\n",
        KORVANE_LOCATION_ARGS, static_cast<int>(preCacheWorkerThreadList.size()));
  }
  waitForWorkers();

  if (verbose) {
    std::printf(
        "********************** CRC Controller thread took %.2f seconds END "
        "**********************\n",
        static_cast<double>(elapsed.getMillis()) / 1000.0);
  }
}

// Sweeps the list until a pass finds no running worker. A finished worker is deleted in its slot,
// leaving a null pointer, so the vector does not change while it is being iterated.
void FileCRCPreCacheThread::waitForWorkers() {
  try {
    bool hadRunningWorker = true;
    while (hadRunningWorker) {
      hadRunningWorker = false;
      for (std::unique_ptr<FileCRCPreCacheThread> &worker : preCacheWorkerThreadList) {
        if (!worker) continue;
        if (worker->getRunningStatus()) {
          hadRunningWorker = true;
          // Workers do not see the controller's quit flag, so it is passed on, once for each
          // worker.
          if (getQuitStatus() && !worker->getQuitStatus()) worker->signalQuit();
        } else {
          // A worker clears its running status in execute() before it calls
          // markForCleanupIfRequested(), so its thread may still be busy for a moment when the
          // status reads false.
          sleep(kWorkerDeleteDelayMilliseconds);
          worker.reset();
        }
      }
      if (!hadRunningWorker) break;
      if (getQuitStatus()) {
        for (std::unique_ptr<FileCRCPreCacheThread> &worker : preCacheWorkerThreadList) {
          // Catches a quit request that arrived after the sweep above had passed a worker.
          if (worker && !worker->getQuitStatus()) worker->signalQuit();
        }
      } else {
        sleep(kWorkerPollMilliseconds);
      }
    }
  } catch (const std::exception &e) {
    KORVANE_LOG_PART_ERROR(e.what());
  } catch (...) {
    KORVANE_LOG_PART_ERROR(nullptr);
  }
}

// Quit is checked between techs only: once the checksum of a tech has begun, its factions are
// finished too before the worker stops.
void FileCRCPreCacheThread::runWorker() {
  try {
    for (const std::string &techName : workerThreadTechPaths) {
      if (getQuitStatus()) break;
      if (traceEnabled()) {
        KORVANE_TRACE(SystemFlags::debugSystem, " caching CRC value for Tech [%s]\n",
                      techName.c_str());
      }
      Chrono techTime(true);
      if (getQuitStatus()) break;

      // The pattern has no data path in front; the list of data paths is handed over separately.
      const uint32_t techCRC = getFolderTreeContentsCheckSumRecursively(
          techDataPaths, "/" + techName + "/*", kXmlFilter, nullptr, true);
      if (traceEnabled()) {
        KORVANE_TRACE(SystemFlags::debugSystem,
                      " cached CRC value for Tech [%s] is [%d] took %.3f seconds.\n",
                      techName.c_str(), static_cast<int>(techCRC),
                      static_cast<double>(techTime.getMillis()) / 1000.0);
      }

      std::vector<std::string> factions;
      // Taken by value, because ensureTrailingSlash changes the string.
      for (std::string folder : techDataPaths) {
        ensureTrailingSlash(folder);
        // findAll reads the ending "*." as "*" and clears the list on each call. The factions thus
        // come from the first data path that has any and are not merged across paths.
        findAll(folder + techName + "/factions/*.", factions, false, false);
        if (!factions.empty()) break;
      }
      for (const std::string &faction : factions) {
        // The result is dropped, as the call is made for its caching alone.
        getFolderTreeContentsCheckSumRecursively(techDataPaths,
                                                 "/" + techName + "/factions/" + faction + "/*",
                                                 kXmlFilter, nullptr, true);
      }

      // The time now includes the faction trees, while the value is still that of the tech's own
      // tree.
      if (traceEnabled()) {
        KORVANE_TRACE(SystemFlags::debugSystem,
                      " cached CRC value for Tech [%s] is [%d] took %.3f seconds.\n",
                      techName.c_str(), static_cast<int>(techCRC),
                      static_cast<double>(techTime.getMillis()) / 1000.0);
      }
      if (SystemFlags::VERBOSE_MODE_ENABLED) {
        std::printf(
            "--------------------- CRC worker thread END for tech [%s] "
            "---------------------------\n",
            techName.c_str());
      }
      if (getQuitStatus()) break;
    }
  } catch (const std::exception &e) {
    // The try block encloses the whole loop, so a failure in one tech also skips the techs after
    // it in this worker's share; other workers carry on.
    KORVANE_LOG_PART_ERROR(e.what());
  } catch (...) {
    KORVANE_LOG_PART_ERROR(nullptr);
  }
}

}  // namespace PlatformCommon
}  // namespace Shared
