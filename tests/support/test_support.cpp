/*
 * Gives tests their scratch folder, small file helpers, captured logs and error texts, a watch on
 * allocation sizes and the two ends of a simple HTTP exchange. The helpers that run an action take
 * it as a function, set up what they observe, call it and return what they saw as a plain value.
 * The scratch folder has to be set before the log and locale helpers are used, since they build
 * their paths from it. Log capture changes process-wide settings, whereas the allocation watch is
 * kept per thread.
 */
#include "support/test_support.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "platform/common/platform_exception_handler.h"
#include "util/system_flags.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_TEST_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_TEST_ALLOCATION_HOOKS 1
#endif
#endif
#if !defined(KORVANE_TEST_ALLOCATION_HOOKS) && !defined(__SANITIZE_THREAD__)
// Without the address sanitizer the test programs watch allocations through malloc of their own
// over the C library's (the thread sanitizer keeps malloc for itself).
#define KORVANE_TEST_MALLOC_WATCH 1
#endif
#ifdef KORVANE_TEST_ALLOCATION_HOOKS
// The sanitizer runtime's hook registry (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

namespace KorvaneTest {

namespace {
std::string &scratch() {
  static std::string dir;
  return dir;
}
}  // namespace

// The folder has to end with a slash, because callers append file names to it directly.
void setScratchDir(const std::string &dir) {
  scratch() = dir;
}

const std::string &scratchDir() {
  return scratch();
}

std::string fixturePath(const std::string &relative) {
  return std::string(KORVANE_FIXTURES_DIR) + "/" + relative;
}

std::vector<std::string> tableLines(const std::string &path) {
  std::istringstream text(readFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    // Only a # in the first column marks a comment; an indented one is kept as data. A missing
    // file gives no lines, since readFile returns an empty string for it.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

namespace {

std::string elementName(const std::string &element) {
  // The search starts after the opening bracket, and the count leaves that bracket out: for a
  // four-letter name the delimiter is at 5 and 4 characters are taken. The element must not be
  // empty.
  return element.substr(1, element.find_first_of(" />", 1) - 1);
}

}  // namespace

std::vector<std::string> withElementEdits(const std::vector<std::string> &elements,
                                          const std::vector<std::string> &edits) {
  std::vector<std::string> result = elements;
  for (const std::string &edit : edits) {
    const bool removal = edit[0] == '-';
    const std::string name = removal ? edit.substr(1) : elementName(edit);
    bool found = false;
    for (std::string &element : result) {
      if (!element.empty() && elementName(element) == name) {
        // A removed element leaves an empty string, so the others keep their positions. Later
        // edits skip that slot, so adding the same name again appends it at the end.
        element = removal ? "" : edit;
        found = true;
      }
    }
    if (!found && !removal) result.push_back(edit);
  }
  return result;
}

std::string germanLocaleFolder() {
  const std::string folder = scratchDir() + "locales";
  std::filesystem::create_directories(folder);
  const std::string build =
      "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  // An empty result means that localedef is absent or failed, so the caller can tell that there is
  // no locale to test with.
  return std::system(build.c_str()) == 0 ? folder : "";
}

std::string writeFile(const std::string &path, const std::string &content) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The stream closes on return, so the caller can open the path at once.
  out << content;
  return path;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that can't be opened reads as empty, so the result doesn't tell a missing file from an
  // empty one.
  s << in.rdbuf();
  return s.str();
}

namespace {
std::string logWhile(Shared::Util::SystemFlags::DebugType type,
                     const std::function<void()> &action) {
  using Shared::Util::SystemFlags;
  const std::string path = scratchDir() + "log-while-" + std::to_string(type) + ".log";
  // Captures of the same type share one path, so an earlier file is removed to keep its lines out
  // of this result.
  std::remove(path.c_str());
  auto &log = SystemFlags::getDebugTypeSettings(type);
  log.enabled = true;
  log.logFileName = path;
  action();
  // Closing the log releases the settings records: the next use makes them anew.
  SystemFlags::Close();
  auto &closed = SystemFlags::getDebugTypeSettings(type);
  closed.enabled = false;
  closed.logFileName = "";
  return readFile(path);
}
}  // namespace

std::string debugLogWhile(Shared::Util::SystemFlags::DebugType type,
                          const std::function<void()> &action) {
  return logWhile(type, action);
}

std::string errorLogWhile(const std::function<void()> &action) {
  return logWhile(Shared::Util::SystemFlags::debugError, action);
}

std::string errorOf(const std::function<void()> &action) {
  try {
    // Only this type is caught; other exceptions pass through to the test.
    action();
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    return e.what();
  }
  return "(no error)";
}

std::string errorMessageOf(const std::function<void()> &action) {
  const std::string text = errorOf(action);
  // Without the heading, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(Shared::Platform::stackTraceHeading));
}

std::string scriptErrorText(const std::string &error) {
  const std::string argumentPrefix = "Lua error: ";
  // The prefix is cut only at the very start, then the text ends at the Lua stack or the stack
  // trace, whichever comes first.
  std::string text = error.compare(0, argumentPrefix.size(), argumentPrefix) == 0
                         ? error.substr(argumentPrefix.size())
                         : error;
  text = text.substr(0, text.find("\n\nLua Stack:"));
  return text.substr(0, text.find(Shared::Platform::stackTraceHeading));
}

void setPathCache(const std::string &key, const std::string &value) {
  auto *cache = Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_");
  // An empty value removes the key instead of storing an empty path, which lets a test undo its
  // own entry.
  if (value.empty()) {
    cache->erase(key);
  } else {
    (*cache)[key] = value;
  }
}

namespace {
#if defined(KORVANE_TEST_ALLOCATION_HOOKS) || defined(KORVANE_TEST_MALLOC_WATCH)
// Per thread, so allocations of other threads don't count. Both start from constants, so the hook
// can read them inside malloc without running an initialiser.
thread_local bool watchingAllocations = false;
thread_local long long largestAllocation = 0;

// Runs inside the allocator, so it must not allocate itself. It keeps the largest single request,
// not a total: 100, 4000 and 50 bytes leave 4000.
void onMalloc(const volatile void *, std::size_t size) {
  if (watchingAllocations && static_cast<long long>(size) > largestAllocation) {
    largestAllocation = static_cast<long long>(size);
  }
}
#endif
#ifdef KORVANE_TEST_ALLOCATION_HOOKS
void onFree(const volatile void *) {}
#endif
}  // namespace

#ifdef KORVANE_TEST_MALLOC_WATCH
extern "C" {
// The C library's own entry points. Forwarding to them keeps the blocks valid for its free, which
// isn't replaced here.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);

void *malloc(std::size_t size) noexcept {
  onMalloc(nullptr, size);
  return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size) noexcept {
  onMalloc(nullptr, count * size);
  return __libc_calloc(count, size);
}
void *realloc(void *block, std::size_t size) noexcept {
  // The whole new size counts, not the growth: going from 1000 to 5000 bytes records 5000.
  onMalloc(nullptr, size);
  return __libc_realloc(block, size);
}
}
#endif

long long largestAllocationOf(const std::function<void()> &action) {
#if defined(KORVANE_TEST_ALLOCATION_HOOKS) || defined(KORVANE_TEST_MALLOC_WATCH)
#ifdef KORVANE_TEST_ALLOCATION_HOOKS
  // Being static, the hooks are registered once per process, however many measurements follow. -1
  // tells the caller that nothing was measured.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  if (!installed) return -1;
#endif
  largestAllocation = 0;
  watchingAllocations = true;
  // The destructor ends the watch even when the action throws, so later allocations of this thread
  // aren't recorded.
  struct StopWatching {
    ~StopWatching() { watchingAllocations = false; }
  } stop;
  action();
  return largestAllocation;
#else
  action();
  return -1;
#endif
}

std::string readHttpRequestHead(int client, int waitMillis) {
  std::string request;
  char block[1024];
  // The whole text is searched each time because the blank line may arrive split over two reads.
  // Bytes of a body that came with the head stay in the result.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting{client, POLLIN, 0};
    // The limit applies to each wait, not to the whole request. On a timeout, an error or a closed
    // connection, what has arrived so far is returned.
    if (poll(&waiting, 1, waitMillis) <= 0) break;
    const ssize_t got = recv(client, block, sizeof block, 0);
    if (got <= 0) break;
    request.append(block, static_cast<std::size_t>(got));
  }
  return request;
}

std::string httpResponse(const std::string &status, const std::string &body,
                         const std::string &headers) {
  // Each line in headers has to bring its own line break, since the blank line that ends the head
  // follows directly. A body of abc gives a Content-Length of 3.
  return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

}  // namespace KorvaneTest
