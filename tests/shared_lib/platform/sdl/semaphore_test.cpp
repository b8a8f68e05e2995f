/*
 * Checks a counting semaphore, a trigger that is waited on together with a mutex, and a
 * reader-writer lock. In the trigger tests the signaller takes the mutex, sets a flag and signals,
 * while the waiter holds the same mutex and loops on the flag. The wait has to give the mutex up
 * for the signaller to get in, and the waiter holds it again on return.
 */
#include "platform/sdl/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sdl/mutex.h"
#include "platform/sdl/reader_writer_lock.h"
#include "platform/sdl/trigger.h"
#include "shared_lib/platform/thread_test_support.h"

namespace {

using Shared::Platform::Mutex;
using Shared::Platform::ReaderWriterLock;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::Semaphore;
using Shared::Platform::Trigger;

TEST(Semaphore, ResetRaisesTheCountButNeverLowersIt) {
  struct Case {
    unsigned initial, target, expected;
  };
  // From 1 to 3 the count is raised by two; from 5 a target of 3 changes nothing, so 5 is
  // expected.
  for (const Case &c : {Case{1, 3, 3}, Case{5, 3, 5}, Case{0, 0, 0}, Case{3, 3, 3}}) {
    Semaphore semaphore(c.initial);
    semaphore.resetSemValue(c.target);
    EXPECT_EQ(semaphore.getSemValue(), c.expected) << c.initial << " -> " << c.target;
  }
}

TEST(Semaphore, WaitDecrementsOrTimesOut) {
  Semaphore semaphore(0);
  // A result of 1 means that the time ran out, 0 that the count was taken.
  EXPECT_EQ(semaphore.waitTillSignalled(0), 1);
  EXPECT_FALSE(semaphore.tryDecrement());
  semaphore.signal();
  semaphore.signal();
  EXPECT_TRUE(semaphore.tryDecrement());
  EXPECT_EQ(semaphore.waitTillSignalled(0), 0);
  EXPECT_EQ(semaphore.getSemValue(), 0u);

  std::thread poster([&] { semaphore.signal(); });
  // The poster may run late, so this wait uses -1; with a timeout of 0 it could return 1 before
  // the signal.
  EXPECT_EQ(semaphore.waitTillSignalled(-1), 0);
  poster.join();
}

TEST(Trigger, WakesAWaiterThatHoldsTheMutex) {
  Mutex mutex;
  Trigger trigger;
  bool ready = false;
  {
    ScopedMutexLock lock(&mutex);
    EXPECT_EQ(trigger.waitTillSignalled(&mutex, 0), 1);
  }
  std::thread signaller([&] {
    ScopedMutexLock lock(&mutex);
    ready = true;
    trigger.signal(true);
  });
  {
    // The flag is read under the mutex. If the signaller has already finished, the loop is
    // skipped, so a signal sent before the wait does no harm.
    ScopedMutexLock lock(&mutex);
    while (!ready) trigger.waitTillSignalled(&mutex, 1000);
    EXPECT_TRUE(ready);
  }
  signaller.join();
  EXPECT_THROW(trigger.waitTillSignalled(nullptr, 0), std::exception);
}

// The wait lets go of every take of the holder, so a signaller can get in, and gives them back.
TEST(Trigger, AWaiterHoldingTheMutexTwiceLetsTheSignallerIn) {
  Mutex mutex;
  Trigger trigger;
  bool ready = false;
  ScopedMutexLock outer(&mutex);
  ScopedMutexLock inner(&mutex);
  std::thread signaller([&] {
    ScopedMutexLock lock(&mutex);
    ready = true;
    trigger.signal(true);
  });
  while (!ready) trigger.waitTillSignalled(&mutex, 1000);
  EXPECT_EQ(mutex.getRefCount(), 2);
  inner.release();
  outer.release();
  signaller.join();
  EXPECT_EQ(mutex.getRefCount(), 0);
}

TEST(ReaderWriterLock, WriterExcludesReaders) {
  ReaderWriterLock lock(2);
  lock.lockRead();
  lock.lockRead();
  std::atomic<bool> written{false};
  std::thread writer([&] {
    lock.lockWrite();
    written = true;
    lock.unlockWrite();
  });
  // Gives the writer time to reach lockWrite(); checked at once, written could be false merely
  // because the thread had not started.
  SDL_Delay(50);
  EXPECT_FALSE(written.load());
  lock.unlockRead();
  lock.unlockRead();
  writer.join();
  EXPECT_TRUE(written.load());
  // Back at the initial 2: the readers and the writer have returned what they took.
  EXPECT_EQ(lock.getSemValue(), 2u);
}

}  // namespace
