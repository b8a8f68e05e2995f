#include "platform/sdl/master_slave_thread_controller.h"

#include <cstdio>

namespace Shared {
namespace Platform {

namespace {
constexpr const char *controllerOwnerId = __FILE__ "_MasterSlaveThreadController";
}  // namespace

MasterSlaveThreadController::MasterSlaveThreadController()
    : MasterSlaveThreadController(std::vector<SlaveThreadControllerInterface *>()) {}

MasterSlaveThreadController::MasterSlaveThreadController(
    const std::vector<SlaveThreadControllerInterface *> &slaveThreadList)
    : mutex(new Mutex(controllerOwnerId)),
      slaveTriggerSem(new Semaphore(0)),
      slaveTriggerCounter(static_cast<int32_t>(slaveThreadList.size()) + 1) {
  setSlaves(slaveThreadList);
}

MasterSlaveThreadController::~MasterSlaveThreadController() {
  clearSlaves(false);
  delete slaveTriggerSem;
  delete mutex;
}

void MasterSlaveThreadController::setSlaves(
    const std::vector<SlaveThreadControllerInterface *> &slaveThreadList) {
  // A computer player without a worker thread hands in none: it runs inline.
  const std::vector<SlaveThreadControllerInterface *> given = slaveThreadList;
  this->slaveThreadList.clear();
  for (SlaveThreadControllerInterface *slave : given) {
    if (slave == nullptr) continue;
    this->slaveThreadList.push_back(slave);
    slave->setMasterController(this);
  }
}

void MasterSlaveThreadController::clearSlaves(bool clearListOnly) {
  if (!clearListOnly) {
    for (SlaveThreadControllerInterface *slave : slaveThreadList) {
      slave->setMasterController(nullptr);
    }
  }
  slaveThreadList.clear();
}

void MasterSlaveThreadController::signalSlaves(void *userData) {
  {
    // Under the lock: a late report of the previous frame may be arriving right now.
    ScopedMutexLock lock(mutex, KORVANE_MUTEX_OWNER_ID);
    ++frameTag;
    slaveTriggerCounter = static_cast<int32_t>(slaveThreadList.size()) + 1;
    while (slaveTriggerSem->tryDecrement()) {
    }
  }
  // Outside the lock: a worker may finish before the next one is signalled.
  for (SlaveThreadControllerInterface *slave : slaveThreadList) slave->signalSlave(userData);
}

bool MasterSlaveThreadController::waitTillSlavesComplete(int waitMilliseconds) {
  if (slaveThreadList.empty()) return true;
  return slaveTriggerSem->waitTillSignalled(waitMilliseconds) == 0;
}

int64_t MasterSlaveThreadController::getFrameTag() {
  ScopedMutexLock lock(mutex, KORVANE_MUTEX_OWNER_ID);
  return frameTag;
}

void MasterSlaveThreadController::decrementSlaveRunningCount(int64_t reportedFrame) {
  ScopedMutexLock lock(mutex, KORVANE_MUTEX_OWNER_ID);
  if (reportedFrame != currentFrame && reportedFrame != frameTag) return;
  --slaveTriggerCounter;
  // Signalled under the lock, so that signalSlaves either sees this signal and drops it or
  // starts its frame after it.
  if (slaveTriggerCounter <= 1) slaveTriggerSem->signal();
}

ScopedSlaveCompletion::ScopedSlaveCompletion(MasterSlaveThreadController *master,
                                             int waitMilliseconds, const std::string &ownerId)
    : master(master),
      waitMilliseconds(waitMilliseconds),
      ownerId(ownerId),
      frameTag(master != nullptr ? master->getFrameTag()
                                 : MasterSlaveThreadController::currentFrame) {}

ScopedSlaveCompletion::~ScopedSlaveCompletion() {
  if (master == nullptr) return;
  try {
    master->decrementSlaveRunningCount(frameTag);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

}  // namespace Platform
}  // namespace Shared
