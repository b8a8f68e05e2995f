// Many readers or one writer, counted on a semaphore of maxReaders units.
#pragma once

#include "platform/sdl/mutex.h"
#include "platform/sdl/semaphore.h"

namespace Shared {
namespace Platform {

class ReaderWriterLock : public Semaphore {
 public:
  explicit ReaderWriterLock(int maxReaders);

  void lockRead();
  void unlockRead();
  // Takes every reader unit, so that a writer excludes readers and other writers.
  void lockWrite();
  void unlockWrite();

 private:
  Mutex writeMutex;
  int maxReaders;
};

}  // namespace Platform
}  // namespace Shared
