#include "main/process_cleanup.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/process_state.h"
#include "graphics/file_reader.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "platform/common/base_thread.h"
#include "platform/common/file_crc_pre_cache_thread.h"
#include "platform/common/object_cache.h"
#include "platform/common/video_mode.h"
#include "platform/posix/ircclient.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/thread.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;
using Shared::Platform::Thread;
using Shared::Platform::wallClockSeconds;
using Shared::PlatformCommon::BaseThread;
using Shared::Util::SystemFlags;

namespace {

// The checksum thread gets a minute to stop; the other workers ten seconds, listed once a second
// from the second second on so that a hang shows on the console.
constexpr int64_t crcThreadStopLimitSeconds = 60;
constexpr int64_t threadStopLimitSeconds = 10;
constexpr int64_t threadListFirstReportSecond = 1;
// Between two looks at a thread's state; far below the limits above.
constexpr int pollPauseMillis = 10;

void verboseLine(const char *text) {
  if (RuntimeFlags::verbose) std::printf("%s", text);
}

int64_t secondsSince(int64_t start) {
  return wallClockSeconds() - start;
}

template <typename T>
void releaseReaderLists() {
  for (auto &entry : Shared::FileReader<T>::getReadersByExtension()) entry.second.reset();
}

// Under the key's lock: the chat thread deletes itself when its connection ends, and its
// destructor clears the entry under the same lock, so the pointer stays good while it is used.
void disconnectCachedChatClient() {
  using Shared::PlatformCommon::IRCThread;
  using Shared::PlatformCommon::ObjectCache;
  Shared::Platform::ScopedMutexLock keyLock(
      ObjectCache::getMutexForItem(GameConstants::ircClientCacheKey), KORVANE_MUTEX_OWNER_ID);
  IRCThread *chat = *ObjectCache::getItem<IRCThread *>(GameConstants::ircClientCacheKey);
  if (chat == nullptr) return;
  verboseLine("#2 IRCCLient Cache SHUTDOWN\n");
  chat->disconnect();
  chat->signalQuit();
  IRCThread *const none = nullptr;
  ObjectCache::getItem<IRCThread *>(GameConstants::ircClientCacheKey, &none, true);
  Shared::Platform::sleep(0);
}

}  // namespace

void cleanupCRCThread() {
  if (crcPreCacheThread == nullptr) {
    KORVANE_TRACE(SystemFlags::debugSystem, " no checksum pre-cache thread\n");
    return;
  }
  verboseLine("START - shutting down crc threads\n");
  const int64_t start = wallClockSeconds();
  crcPreCacheThread->signalQuit();
  while (!crcPreCacheThread->canShutdown(false) &&
         secondsSince(start) <= crcThreadStopLimitSeconds) {
    Shared::Platform::sleep(pollPauseMillis);
  }

  if (secondsSince(start) <= crcThreadStopLimitSeconds) {
    verboseLine("B - shutting down crc threads\n");
    while (!crcPreCacheThread->shutdownAndWait() &&
           secondsSince(start) <= crcThreadStopLimitSeconds) {
      Shared::Platform::sleep(pollPauseMillis);
    }
    if (!crcPreCacheThread->getRunningStatus()) {
      delete crcPreCacheThread;
      verboseLine("C - shutting down crc threads\n");
    }
    // A thread still running is left to itself: deleting it would pull its members away.
  } else {
    verboseLine("D - shutting down crc threads\n");
    if (crcPreCacheThread->canShutdown(false)) {
      delete crcPreCacheThread;
      std::printf("E - shutting down crc threads\n");
    }
    verboseLine("F - shutting down crc threads\n");
  }
  crcPreCacheThread = nullptr;
}

void cleanupProcessObjects() {
  if (!RuntimeFlags::headless) {
    Shared::PlatformCommon::showCursor(true);
    Shared::PlatformCommon::restoreDisplayOnExit(true);
  }

  verboseLine("#1 IRCCLient Cache SHUTDOWN\n");
  disconnectCachedChatClient();
  verboseLine("#4 IRCCLient Cache SHUTDOWN\n");

  cleanupCRCThread();

  if (!Renderer::isEnded()) {
    Renderer::getInstance().end();
    CoreData::getInstance().cleanup();
    CoreData::getInstance().forgetFonts();
  }

  SystemFlags::Close();
  SystemFlags::SHUTDOWN_PROGRAM_MODE = true;

  Thread::shutdownThreads();
  if (RuntimeFlags::verbose) {
    std::printf("start running threads = %zu\n", Thread::getThreadList().size());
  }

  const int64_t start = wallClockSeconds();
  int64_t lastReportedSecond = -1;
  for (;;) {
    const std::vector<Thread *> threads = Thread::getThreadList();
    const int64_t elapsed = secondsSince(start);
    if (threads.empty() || elapsed > threadStopLimitSeconds) break;
    if (elapsed > threadListFirstReportSecond && elapsed != lastReportedSecond) {
      std::printf("Waiting for the following threads to exit [%zu]:\n", threads.size());
      for (std::size_t index = 0; index < threads.size(); ++index) {
        BaseThread *worker = dynamic_cast<BaseThread *>(threads[index]);
        const std::string name = worker != nullptr ? worker->getUniqueID() : std::string("<na>");
        std::printf("Thread index: %d ptr [%p] isBaseThread: %d, Name: [%s]\n",
                    static_cast<int>(index), static_cast<void *>(worker), worker != nullptr ? 1 : 0,
                    name.c_str());
      }
      std::fflush(stdout);
      lastReportedSecond = elapsed;
    }
    Shared::Platform::sleep(pollPauseMillis);
  }

  if (RuntimeFlags::verbose) {
    std::printf("end running threads = %zu\n", Thread::getThreadList().size());
  }
  Thread::shutdownThreads();

  using Shared::PlatformCommon::ObjectCache;
  ObjectCache::getItem<PlayerTextureCache>(GameConstants::playerTextureCacheKey)->clear();
  ObjectCache::getItem<FactionPreviewTextureCache>(GameConstants::factionPreviewTextureCacheKey)
      ->clear();

  releaseReaderLists<Shared::Graphics::Pixmap2D>();
  releaseReaderLists<Shared::Graphics::Pixmap3D>();

  Shared::Xml::XmlIo::getInstance().cleanup();
  SystemFlags::globalCleanupHTTP();
  // The object cache's key locks stay: they live for the whole process, so a thread left behind
  // above can never lock one that is gone.
}

}  // namespace Game
}  // namespace Vrell
