#include "xml/xml_parser.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace Shared {
namespace Xml {

namespace {

// Process-wide lists under text keys, each with a mutex of its own created on the first request
// for the key. Both maps live until the process ends: trees may be destroyed by other static
// objects' destructors at exit.
template <typename T>
class NamedItemRegistry {
 public:
  using List = std::vector<T>;

  // With set, first replaces the key's list by *list, or removes the key when list is null;
  // always returns the key's list, empty when the key is new.
  static List &access(const std::string &key, const List *list = nullptr, bool set = false) {
    Mutex *keyMutex = getMutex(key);
    if (set) {
      ScopedMutexLock guard(keyMutex, KORVANE_MUTEX_OWNER_ID);
      try {
        ScopedMutexLock tableGuard(&state().mutex, KORVANE_MUTEX_OWNER_ID);
        if (list != nullptr) {
          state().lists[key] = *list;
        } else {
          state().lists.erase(key);
        }
      } catch (const korvane_runtime_error &) {
        throw;
      } catch (const std::exception &e) {
        throw korvane_runtime_error(e.what());
      }
    }
    ScopedMutexLock tableGuard(&state().mutex, KORVANE_MUTEX_OWNER_ID);
    return state().lists[key];
  }

  static Mutex *getMutex(const std::string &key) {
    ScopedMutexLock tableGuard(&state().mutex, KORVANE_MUTEX_OWNER_ID);
    std::unique_ptr<Mutex> &mutex = state().mutexes[key];
    if (mutex == nullptr) mutex = std::make_unique<Mutex>("");
    return mutex.get();
  }

 private:
  struct State {
    // Guards the two maps' structure; each list is guarded by its key's mutex.
    Mutex mutex{""};
    std::map<std::string, List> lists;  // node-based: a list's address survives insertions
    std::map<std::string, std::unique_ptr<Mutex>> mutexes;
  };

  static State &state() {
    static State *instance = new State();
    return *instance;
  }
};

const std::string &loadStackKey() {
  static const std::string key =
      std::string("source/shared_lib/sources/xml/xml_parser") + "_loadStackCacheName";
  return key;
}

// A tree on the load stack and the thread that loaded it: a refusal stops one thread's chain of
// inclusions from closing a circle, so trees that other threads load at the same time never
// refuse each other.
struct LoadStackEntry {
  XmlTree *tree;
  uint64_t loadingThread;
};
using LoadStack = NamedItemRegistry<LoadStackEntry>;

// Never reused, unlike a thread id, so that a live tree of a finished thread refuses nobody.
uint64_t currentThreadSerial() {
  static std::atomic<uint64_t> nextSerial{1};
  static thread_local const uint64_t serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

XmlEngineParserType checkedEngineType(int engineType) {
  if (engineType != xmlEngineXerces && engineType != xmlEngineRapidXml) {
    throw korvane_runtime_error("Invalid XML parser engine: " +
                                Shared::Util::formatInt64(engineType));
  }
  return static_cast<XmlEngineParserType>(engineType);
}

std::unique_ptr<XmlNode> loadWithEngine(XmlEngineParserType engineType, const std::string &path,
                                        const TagReplacementMap &tagReplacementMap,
                                        bool noValidation, bool skipStackCheck) {
  if (engineType == xmlEngineXerces) {
    return XmlIo::getInstance().load(path, tagReplacementMap, noValidation);
  }
  return XmlIoRapid::getInstance().load(path, tagReplacementMap, noValidation, skipStackCheck);
}

void saveWithEngine(XmlEngineParserType engineType, const std::string &path,
                    const XmlNode *rootNode) {
  if (engineType == xmlEngineXerces) {
    XmlIo::getInstance().save(path, rootNode);
    return;
  }
  XmlIoRapid::getInstance().save(path, rootNode);
}

}  // namespace

XmlTree::XmlTree(XmlEngineParserType engineType)
    : engineType(checkedEngineType(static_cast<int>(engineType))) {}

XmlTree::XmlTree(int engineType) : engineType(checkedEngineType(engineType)) {}

XmlTree::~XmlTree() {
  clearRootNode();
}

void XmlTree::init(const std::string &rootName) {
  clearRootNode();
  rootNode = std::make_unique<XmlNode>(rootName);
}

void XmlTree::load(const std::string &path, const TagReplacementMap &tagReplacementMap,
                   bool noValidation, bool skipStackCheck) {
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " about to load [%s] skipStackCheck = %d\n",
                KORVANE_LOCATION_ARGS, path.c_str(), skipStackCheck ? 1 : 0);
  }
  this->skipStackCheck = skipStackCheck;
  if (!skipStackCheck) {
    const std::string key = Shared::PlatformCommon::resolvedPath(path);
    Mutex *mutex = LoadStack::getMutex(loadStackKey());
    ScopedMutexLock guard(mutex, KORVANE_MUTEX_OWNER_ID);
    std::vector<LoadStackEntry> &loadStack = LoadStack::access(loadStackKey());
    const uint64_t thread = currentThreadSerial();
    LoadStackEntry *own = nullptr;
    for (LoadStackEntry &entry : loadStack) {
      if (entry.loadingThread == thread && entry.tree->loadKey == key) {
        throw korvane_runtime_error(path + " recursively included");
      }
      if (entry.tree == this) own = &entry;
    }
    loadPath = path;
    loadKey = key;
    // A second load into the same tree moves its entry rather than adding one: an entry left
    // behind would outlive the tree.
    if (own != nullptr) {
      own->loadingThread = thread;
    } else {
      loadStack.push_back({this, thread});
    }
    onLoadStack = true;
  } else if (onLoadStack) {
    const std::string key = Shared::PlatformCommon::resolvedPath(path);
    Mutex *mutex = LoadStack::getMutex(loadStackKey());
    ScopedMutexLock guard(mutex, KORVANE_MUTEX_OWNER_ID);
    loadPath = path;
    loadKey = key;
  } else {
    loadPath = path;
  }

  rootNode = loadWithEngine(engineType, path, tagReplacementMap, noValidation, skipStackCheck);

  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " about to load [%s]\n", KORVANE_LOCATION_ARGS,
                path.c_str());
  }
}

void XmlTree::save(const std::string &path) {
  saveWithEngine(engineType, path, rootNode.get());
}

void XmlTree::clearRootNode() {
  if (onLoadStack) {
    Mutex *mutex = LoadStack::getMutex(loadStackKey());
    ScopedMutexLock guard(mutex, KORVANE_MUTEX_OWNER_ID);
    // Whichever thread clears the tree, its entry goes.
    std::vector<LoadStackEntry> &loadStack = LoadStack::access(loadStackKey());
    for (auto it = loadStack.begin(); it != loadStack.end(); ++it) {
      if (it->tree == this) {
        loadStack.erase(it);
        break;
      }
    }
    onLoadStack = false;
  }
  rootNode.reset();
}

}  // namespace Xml
}  // namespace Shared
