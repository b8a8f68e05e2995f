#include "platform/common/object_cache.h"

namespace Shared {
namespace PlatformCommon {

namespace {

struct KeyLocks {
  // Guards the table itself: two threads asking for new keys at once would race on the map.
  Platform::Mutex mutex{""};
  std::map<std::string, std::unique_ptr<Platform::Mutex>> locks;
};

KeyLocks &keyLocks() {
  static KeyLocks table;
  return table;
}

}  // namespace

Platform::Mutex *ObjectCache::keyLock(const std::string &key) {
  KeyLocks &table = keyLocks();
  Platform::ScopedMutexLock guard(&table.mutex, KORVANE_MUTEX_OWNER_ID);
  std::unique_ptr<Platform::Mutex> &lock = table.locks[key];
  if (!lock) lock = std::make_unique<Platform::Mutex>("");
  return lock.get();
}

}  // namespace PlatformCommon
}  // namespace Shared
