// The single background thread that deletes worker threads which finished on their own.
#pragma once

#include <vector>

#include "platform/common/base_thread.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Platform {

class ThreadGarbageCollector : public Shared::PlatformCommon::BaseThread {
 public:
  ThreadGarbageCollector();
  ~ThreadGarbageCollector() override;

  void execute() override;

  // Takes the finished thread off the list of live threads: it needs no quit signal any more,
  // and the list must not point at it while it is being deleted.
  void addThread(Thread *thread);
  // True when at least one thread was deleted.
  bool cleanupPendingThreads();

 private:
  Mutex mutexPendingThreads;
  std::vector<Thread *> pendingThreads;
};

}  // namespace Platform
}  // namespace Shared
