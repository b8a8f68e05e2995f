#include "platform/common/object_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Shared::PlatformCommon::ObjectCache;

struct FakeThread {
  int id = 0;
};

TEST(ObjectCache, MissingKeyReadsAsDefaultAndStoredValueIsShared) {
  FakeThread **first = ObjectCache::getItem<FakeThread *>("ircClientCache");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, nullptr);

  FakeThread thread{7};
  FakeThread *stored = &thread;
  FakeThread **afterSet = ObjectCache::getItem<FakeThread *>("ircClientCache", &stored, true);
  EXPECT_EQ(*afterSet, &thread);
  // Every later caller gets the same place holding the same pointer.
  EXPECT_EQ(ObjectCache::getItem<FakeThread *>("ircClientCache"), afterSet);
  EXPECT_EQ(*ObjectCache::getItem<FakeThread *>("ircClientCache"), &thread);

  // Set with no value removes the entry; the next plain call starts from a fresh default.
  ObjectCache::getItem<FakeThread *>("ircClientCache", nullptr, true);
  EXPECT_EQ(*ObjectCache::getItem<FakeThread *>("ircClientCache"), nullptr);
}

TEST(ObjectCache, ValuesAreChangedInPlaceAndKeptPerKeyAndPerType) {
  using PathCache = std::map<std::string, std::string>;
  PathCache *paths = ObjectCache::getItem<PathCache>("pathCache_");
  EXPECT_TRUE(paths->empty());
  (*paths)["data"] = "/usr/share/korvane/";
  EXPECT_EQ(ObjectCache::getItem<PathCache>("pathCache_")->at("data"), "/usr/share/korvane/");

  // Another key and another value type under the same key are separate entries.
  EXPECT_TRUE(ObjectCache::getItem<PathCache>("otherCache")->empty());
  EXPECT_EQ(*ObjectCache::getItem<int>("pathCache_"), 0);

  // Addresses survive the insertion of many other keys.
  for (int i = 0; i < 200; ++i) ObjectCache::getItem<PathCache>("filler" + std::to_string(i));
  EXPECT_EQ(ObjectCache::getItem<PathCache>("pathCache_"), paths);
  ObjectCache::getItem<PathCache>("pathCache_", nullptr, true);
}

TEST(ObjectCache, ThreadsAskingForTheSameKeyShareOneEntry) {
  constexpr int kThreads = 8;
  constexpr int kKeysPerThread = 50;
  std::vector<int *> shared(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &shared]() {
      // New keys of their own race on the tables while all threads ask for one common key.
      for (int k = 0; k < kKeysPerThread; ++k) {
        *ObjectCache::getItem<int>("thread" + std::to_string(t) + "_" + std::to_string(k)) = k;
      }
      shared[t] = ObjectCache::getItem<int>("CRC_Cache_FileTree1");
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(shared[t], shared[0]);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(*ObjectCache::getItem<int>("thread" + std::to_string(t) + "_9"), 9);
}

}  // namespace
