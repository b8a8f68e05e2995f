#include "platform/sdl/reader_writer_lock.h"

namespace Shared {
namespace Platform {

ReaderWriterLock::ReaderWriterLock(int maxReaders)
    : Semaphore(static_cast<uint32_t>(maxReaders)), maxReaders(maxReaders) {}

void ReaderWriterLock::lockRead() {
  waitTillSignalled();
}

void ReaderWriterLock::unlockRead() {
  signal();
}

void ReaderWriterLock::lockWrite() {
  // Two writers taking units at the same time would each hold part and wait on the other.
  ScopedMutexLock lock(&writeMutex);
  for (int unit = 0; unit < maxReaders; ++unit) waitTillSignalled();
}

void ReaderWriterLock::unlockWrite() {
  for (int unit = 0; unit < maxReaders; ++unit) signal();
}

}  // namespace Platform
}  // namespace Shared
