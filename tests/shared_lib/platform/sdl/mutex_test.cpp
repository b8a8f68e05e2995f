/*
 * Exercises a recursive mutex and the scoped guard that takes it: how nested takes are counted,
 * how a guard lets go and takes again, and which owner text the mutex shows meanwhile. The checks
 * read the count and the owner back from the mutex itself. Other threads join in twice, once to
 * contend for the lock and once to release what they do not hold. The last tests look at the
 * message written when a held mutex is destroyed and at the owner pointer.
 */
#include "platform/sdl/mutex.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;

namespace {

TEST(Mutex, NullGuardDoesNothing) {
  ScopedMutexLock guard(nullptr, "nowhere");
  EXPECT_FALSE(guard.isHolding());
  guard.release();
  guard.relock();
  EXPECT_FALSE(guard.isHolding());
}

TEST(Mutex, RecursiveTakesAreCounted) {
  Mutex mutex("creator");
  {
    ScopedMutexLock outer(&mutex, "outer");
    {
      ScopedMutexLock inner(&mutex, "inner");
      EXPECT_EQ(mutex.getRefCount(), 2);
      EXPECT_EQ(mutex.getOwnerId(), "inner");
    }
    EXPECT_EQ(mutex.getRefCount(), 1);
  }
  EXPECT_EQ(mutex.getRefCount(), 0);
}

TEST(Mutex, ReleaseKeepAndRelock) {
  Mutex mutex;
  ScopedMutexLock guard(&mutex, "site_7");
  // Passing true keeps the mutex in the guard, so relock() below still has something to take,
  // while the count drops to 0.
  guard.release(true);
  EXPECT_EQ(mutex.getRefCount(), 0);
  // A foreign owner text shows that relock() writes the guard's own "site_7" back instead of
  // leaving what it finds.
  mutex.setOwnerId("somebody else");
  guard.relock();
  EXPECT_EQ(mutex.getRefCount(), 1);
  EXPECT_EQ(mutex.getOwnerId(), "site_7");
}

TEST(Mutex, ReleaseCanDeleteTheMutex) {
  auto *mutex = new Mutex();
  ScopedMutexLock guard(mutex);
  // The second argument makes the guard delete the mutex, so the test must neither read nor delete
  // it after this.
  guard.release(false, true);
  EXPECT_FALSE(guard.isHolding());
  // The guard's destructor must not touch the deleted mutex (the sanitizer would report it).
}

TEST(Mutex, GuardHandedAMutexLaterTakesIt) {
  Mutex first, second;
  ScopedMutexLock guard(nullptr);
  guard.setMutexAndLock(&first, "later");
  EXPECT_EQ(first.getRefCount(), 1);
  EXPECT_EQ(first.getOwnerId(), "later");
  guard.setMutexAndLock(&second, "again");
  EXPECT_EQ(first.getRefCount(), 0) << "a guard handed a new mutex lets go of the old one";
  EXPECT_EQ(second.getRefCount(), 1);
}

TEST(Mutex, ExcludesOtherThreads) {
  Mutex mutex;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
      ++counter;
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  // Three threads of 20000 increments give 60000; counter is a plain long, so two threads inside
  // together could lose updates.
  EXPECT_EQ(counter, 60000);
}

TEST(Mutex, AThreadThatDoesNotHoldItReleasesNothing) {
  Mutex mutex;
  ScopedMutexLock lock(&mutex);
  std::thread other([&] { mutex.v(); });
  other.join();
  EXPECT_EQ(mutex.getRefCount(), 1);
  lock.release();
  EXPECT_EQ(mutex.getRefCount(), 0);
}

TEST(Mutex, DestroyingAHeldMutexIsReportedNotThrown) {
#if defined(__SANITIZE_ADDRESS__)
  // The underlying lock is deliberately left alive: somebody still holds it.
  __lsan_disable();
#endif
  auto *mutex = new Mutex("creator");
  // This take has no matching v(), which gives the "refCount = 1" expected in the message.
  mutex->p();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  testing::internal::CaptureStderr();
  delete mutex;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Shared::Platform::Mutex::~Mutex"), std::string::npos) << err;
  EXPECT_NE(err.find("about to destroy mutex refCount = 1 owner [creator]"), std::string::npos)
      << err;
}

TEST(Mutex, OwnerTextOfALockSiteIsPathUnderscoreLine) {
  // The macro expands on the next line, hence + 1; the two lines must stay next to each other.
  const int line = __LINE__ + 1;
  const char *const id = KORVANE_MUTEX_OWNER_ID;
  // The path is the repository-relative one, whatever folder the build ran in.
  EXPECT_EQ(std::string(id),
            "tests/shared_lib/platform/sdl/mutex_test.cpp_" + std::to_string(line));
  // One static text per site: a guard keeps the pointer, and so does the mutex.
  Mutex mutex;
  ScopedMutexLock lock(&mutex, id);
  EXPECT_EQ(mutex.getOwnerId().data(), id);
  ScopedMutexLock nested(&mutex);
  EXPECT_EQ(mutex.getOwnerId().data(), Shared::Platform::noMutexOwnerId);
}

}  // namespace
