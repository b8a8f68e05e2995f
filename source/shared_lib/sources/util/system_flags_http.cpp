// The HTTP client of SystemFlags: a blocking GET into a text, over libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Util {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;

CURL *SystemFlags::curl_handle = nullptr;
int SystemFlags::DEFAULT_HTTP_TIMEOUT = 10;
int64_t SystemFlags::MAX_HTTP_REPLY_BYTES = int64_t{64} << 20;

namespace {

const char *const userAgent = "korvane-agent/1.0";
// The master server and the mod centre redirect a few times at most; a longer chain is a loop.
constexpr long maxRedirects = 20;
constexpr std::size_t errorBufferSize = 256;
// A time-out of 0 leaves the connect time-out to libcurl, whose own default is 300 seconds; the
// stall limit then uses the same figure.
constexpr long libraryDefaultTimeoutSeconds = 300;

// Every URL the game fetches is a web address; other schemes would let a reply or a redirect
// read local files (file://) or write chosen bytes to any local port (gopher://, telnet://).
const char *const allowedProtocols = "http,https";
// Credentials travel only where nobody on the way can read them.
const char *const privateProtocols = "https";

bool globalInitDone = false;

// Guards the global initialisation flag: worker threads make their own handles.
Mutex &globalInitMutex() {
  static Mutex *mutex = new Mutex();
  return *mutex;
}

bool systemTraceOn() {
  return SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
}

struct ReplyBuffer {
  std::string bytes;
  std::size_t limit = 0;
  bool tooLarge = false;
};

// libcurl hands the body over in blocks. Returning less than the block fails the transfer with
// libcurl's write error, which is what a reply that cannot (or may not) be stored must do.
std::size_t appendToReply(char *data, std::size_t size, std::size_t count, void *buffer) {
  auto *reply = static_cast<ReplyBuffer *>(buffer);
  const std::size_t bytes = size * count;
  if (bytes > reply->limit - reply->bytes.size()) {
    reply->tooLarge = true;
    return 0;
  }
  try {
    reply->bytes.append(data, bytes);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return bytes;
}

}  // namespace

CURL *SystemFlags::initHTTP() {
  // Asked before the lock: the first trace may create the log, and with it the shared handle.
  const bool trace = systemTraceOn();
  {
    ScopedMutexLock lock(&globalInitMutex(), KORVANE_MUTEX_OWNER_ID);
    if (!globalInitDone) {
      if (trace) {
        handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " calling curl_global_init\n",
                    KORVANE_LOCATION_ARGS);
      }
      if (VERBOSE_MODE_ENABLED) {
        std::printf(KORVANE_LOCATION_NO_COLON_FORMAT " calling curl_global_init\n",
                    KORVANE_LOCATION_ARGS);
      }
      const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
      globalInitDone = true;
      if (trace) {
        handleDebug(debugSystem,
                    KORVANE_LOCATION_NO_COLON_FORMAT
                    " curl_global_init called and returned: result %d [%s]\n",
                    KORVANE_LOCATION_ARGS, result, curl_easy_strerror(result));
      }
      if (VERBOSE_MODE_ENABLED) {
        std::printf(KORVANE_LOCATION_NO_COLON_FORMAT
                    " curl_global_init called and returned: result %d [%s]\n",
                    KORVANE_LOCATION_ARGS, result, curl_easy_strerror(result));
      }
    }
  }

  if (trace) {
    handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " calling curl_easy_init\n",
                KORVANE_LOCATION_ARGS);
  }
  if (VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_NO_COLON_FORMAT " calling curl_easy_init\n",
                KORVANE_LOCATION_ARGS);
  }
  CURL *handle = curl_easy_init();
  if (handle == nullptr) {
    if (trace) {
      handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " ERROR handle = NULL\n",
                  KORVANE_LOCATION_ARGS);
    }
    if (VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_NO_COLON_FORMAT " ERROR handle = NULL\n", KORVANE_LOCATION_ARGS);
    }
    return nullptr;
  }
  // Signals would reach threads that know nothing of libcurl (name look-up time-outs use them).
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  if (trace) {
    handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " handle = %p\n",
                KORVANE_LOCATION_ARGS, static_cast<void *>(handle));
  }
  if (VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_NO_COLON_FORMAT " handle = %p\n", KORVANE_LOCATION_ARGS,
                static_cast<void *>(handle));
  }
  return handle;
}

std::string SystemFlags::getHTTP(const std::string &URL, CURL *handle, int timeOut, int *curlResult,
                                 long *httpStatusCode, HttpPrivacy privacy) {
  const bool private_ = privacy == HttpPrivacy::credentials;
  if (handle == nullptr) handle = curl_handle;
  if (httpStatusCode != nullptr) *httpStatusCode = 0;

  ReplyBuffer buffer;
  buffer.limit = static_cast<std::size_t>(std::max<int64_t>(0, MAX_HTTP_REPLY_BYTES));
  char errorBuffer[errorBufferSize] = {};
  const long connectTimeout = timeOut >= 0 ? timeOut : DEFAULT_HTTP_TIMEOUT;
  const long limitBase = timeOut > 0                ? timeOut
                         : DEFAULT_HTTP_TIMEOUT > 0 ? DEFAULT_HTTP_TIMEOUT
                                                    : libraryDefaultTimeoutSeconds;
  CURLcode result = CURLE_BAD_FUNCTION_ARGUMENT;
  if (handle != nullptr) {
    curl_easy_setopt(handle, CURLOPT_URL, URL.c_str());
    const char *protocols = private_ ? privateProtocols : allowedProtocols;
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendToReply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(handle, CURLOPT_VERBOSE,
                     !private_ && getDebugTypeSettings(debugNetwork).enabled ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    // A connect time-out alone lets a server that accepts and then never answers block the
    // caller for ever; a transfer that moves no byte for as long is ended the same way.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     connectTimeout > 0 ? connectTimeout : libraryDefaultTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, limitBase * httpOverallLimitFactor);

    result = curl_easy_perform(handle);

    if (httpStatusCode != nullptr)
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, httpStatusCode);
    // The buffer lives on this stack frame; libcurl must not keep writing into it.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  }

  if (VERBOSE_MODE_ENABLED) {
    std::printf("CURL result = %d\n", result);
    std::printf("CURL errbuf [%s]\n", errorBuffer);
  }
  if (systemTraceOn()) {
    handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " return code [%d] [%s]\n",
                KORVANE_LOCATION_ARGS, result, errorBuffer);
  }

  // Callers read the reply as a text.
  std::string reply = std::move(buffer.bytes);
  const std::size_t end = reply.find('\0');
  if (end != std::string::npos) reply.resize(end);
  if (curlResult != nullptr) *curlResult = result;
  if (result != CURLE_OK && buffer.tooLarge) {
    reply = "Reply refused: larger than " + std::to_string(buffer.limit) + " bytes";
  } else if (result != CURLE_OK) {
    // Some failures leave the buffer empty; an empty reply must not pass for an empty page.
    reply = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(result);
  }

  if (systemTraceOn()) {
    handleDebug(debugSystem, KORVANE_LOCATION_NO_COLON_FORMAT " serverResponse [%s]\n",
                KORVANE_LOCATION_ARGS, reply.c_str());
  }
  return reply;
}

std::string SystemFlags::escapeURL(const std::string &URL, CURL *handle) {
  if (handle == nullptr) handle = curl_handle;
  char *escaped = curl_easy_escape(handle, URL.c_str(), 0);
  if (escaped == nullptr) return URL;
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

void SystemFlags::cleanupHTTP(CURL **handle, bool globalCleanup) {
  if (handle == nullptr || *handle == nullptr) return;
  curl_easy_cleanup(*handle);
  *handle = nullptr;
  if (globalCleanup) globalCleanupHTTP();
}

void SystemFlags::globalCleanupHTTP() {
  if (curl_handle != nullptr) {
    curl_easy_cleanup(curl_handle);
    curl_handle = nullptr;
  }
  ScopedMutexLock lock(&globalInitMutex(), KORVANE_MUTEX_OWNER_ID);
  if (globalInitDone) {
    curl_global_cleanup();
    globalInitDone = false;
  }
}

}  // namespace Util
}  // namespace Shared
