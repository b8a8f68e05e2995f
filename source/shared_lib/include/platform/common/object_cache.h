// Process-wide values under text keys, one table per value type, so that code in different places
// can share one object without a global variable of its own ("ircClientCache", "pathCache_",
// the folder-tree checksum caches). Callers get the address of the stored value and use it in
// place; the cache guards creating, replacing and removing entries, not the use of a value.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace PlatformCommon {

class ObjectCache {
 public:
  // The address of the value stored under key, a default T (null for pointers, empty for
  // containers) being inserted when the key is missing. With set, first stores a copy of *value
  // under the key, or removes the entry when value is null. The address stays valid until the
  // entry is removed.
  // The key's lock, which getItem takes: held around the use of a stored pointer, it keeps the
  // entry from being replaced or cleared meanwhile.
  static Platform::Mutex *getMutexForItem(const std::string &key) { return keyLock(key); }

  template <typename T>
  static T *getItem(const std::string &key, const T *value = nullptr, bool set = false) {
    try {
      Table<T> &table = tableFor<T>();
      Platform::Mutex *keyMutex = keyLock(key);
      if (set) {
        Platform::ScopedMutexLock keyGuard(keyMutex, KORVANE_MUTEX_OWNER_ID);
        Platform::ScopedMutexLock tableGuard(&table.mutex, KORVANE_MUTEX_OWNER_ID);
        if (value != nullptr) {
          table.values[key] = *value;
        } else {
          table.values.erase(key);
        }
      }
      Platform::ScopedMutexLock keyGuard(keyMutex, KORVANE_MUTEX_OWNER_ID);
      Platform::ScopedMutexLock tableGuard(&table.mutex, KORVANE_MUTEX_OWNER_ID);
      return &table.values[key];
    } catch (const Platform::korvane_runtime_error &) {
      throw;
    } catch (const std::exception &e) {
      throw Platform::korvane_runtime_error(e.what());
    }
  }

 private:
  // Besides the lock of each key, every table has a lock of its own: entries of different keys
  // share the map's structure, which two threads inserting different keys would otherwise race on.
  template <typename T>
  struct Table {
    Platform::Mutex mutex{""};
    std::map<std::string, T> values;  // node-based: addresses survive other insertions
  };

  template <typename T>
  static Table<T> &tableFor() {
    static Table<T> table;
    return table;
  }

  // The key's lock, created on first request and kept for the life of the process.
  static Platform::Mutex *keyLock(const std::string &key);
};

}  // namespace PlatformCommon
}  // namespace Shared
