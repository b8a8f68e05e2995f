// Hands one unit of work (a world frame) to a set of worker threads at once and lets the master
// wait, with a time limit, until every worker has reported that it finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/mutex.h"
#include "platform/sdl/semaphore.h"

namespace Shared {
namespace Platform {

class MasterSlaveThreadController;

class SlaveThreadControllerInterface {
 public:
  // Null when the worker no longer has a master.
  virtual void setMasterController(MasterSlaveThreadController *master) = 0;
  // Starts one unit of work with that data (the game passes a pointer to the frame number).
  virtual void signalSlave(void *userData) = 0;
  virtual ~SlaveThreadControllerInterface() {}
};

class MasterSlaveThreadController {
 public:
  // Reports that name this value count toward the frame being waited for.
  static constexpr int64_t currentFrame = -1;

  MasterSlaveThreadController();
  explicit MasterSlaveThreadController(
      const std::vector<SlaveThreadControllerInterface *> &slaveThreadList);
  ~MasterSlaveThreadController();
  MasterSlaveThreadController(const MasterSlaveThreadController &) = delete;
  MasterSlaveThreadController &operator=(const MasterSlaveThreadController &) = delete;

  // Null entries are skipped.
  void setSlaves(const std::vector<SlaveThreadControllerInterface *> &slaveThreadList);
  // Unless clearListOnly, every worker is first given a null master.
  void clearSlaves(bool clearListOnly = false);

  // Starts a new frame on every worker; reports and completion signals left over from an earlier
  // frame that timed out are dropped.
  void signalSlaves(void *userData);
  // True when every worker reported for the frame; false when the time ran out (the workers keep
  // running and the next signalSlaves starts afresh).
  bool waitTillSlavesComplete(int waitMilliseconds);

  // The frame that signalSlaves started last; a worker's report carries it.
  int64_t getFrameTag();
  // A report for an earlier frame than the current one is ignored.
  void decrementSlaveRunningCount(int64_t frameTag = currentFrame);

 private:
  Mutex *mutex;
  Semaphore *slaveTriggerSem;
  std::vector<SlaveThreadControllerInterface *> slaveThreadList;
  // Workers that have not yet reported for the current frame, plus 1.
  int32_t slaveTriggerCounter;
  int64_t frameTag = 0;
};

// Held by a worker around one unit of work: leaving the scope reports the frame that was current
// when it was armed.
class ScopedSlaveCompletion {
 public:
  ScopedSlaveCompletion(MasterSlaveThreadController *master, int waitMilliseconds,
                        const std::string &ownerId = "");
  ~ScopedSlaveCompletion();
  ScopedSlaveCompletion(const ScopedSlaveCompletion &) = delete;
  ScopedSlaveCompletion &operator=(const ScopedSlaveCompletion &) = delete;

 private:
  MasterSlaveThreadController *master;
  // Carried but not used.
  int waitMilliseconds;
  std::string ownerId;
  int64_t frameTag;
};

}  // namespace Platform
}  // namespace Shared
