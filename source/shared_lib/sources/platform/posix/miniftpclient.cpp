// The download thread's loop, its queues and its one transfer primitive over libcurl.
#include "platform/posix/miniftpclient.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/common/folder_operations.h"
#include "platform/common/path_util.h"
#include "platform/posix/ftp_listing.h"
#include "platform/sdl/ticks.h"
#include "platform/win32/wide_path.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

int64_t FTPClientThread::maxDownloadBytes = int64_t{1} << 30;
long FTPClientThread::lowSpeedSeconds = 30;

namespace {

// A pass sleeps this long, so a request queued while the thread is idle starts soon after.
constexpr int passSleepMillis = 25;

// The host speaks only FTP. A URL source may be a web address or an FTP server, and its
// redirects likewise: "file://" would copy local files into content folders.
const char *const hostProtocols = "ftp";
const char *const urlProtocols = "http,https,ftp";

struct DownloadTarget {
  const std::string *itemName = nullptr;
  std::string fileName;
  FILE *stream = nullptr;
  FTPClientThread *owner = nullptr;
  std::string currentFilename;
  bool isValidXfer = false;
  bool tooLarge = false;
  int64_t bytesWritten = 0;
  FTPClientEventKind downloadType = FTPClientEventKind::Map;
  bool reportProgress = true;
};

std::size_t ftpClientWriteCallback(void *data, std::size_t size, std::size_t count, void *pointer) {
  auto *target = static_cast<DownloadTarget *>(pointer);
  if (target->owner != nullptr && target->owner->getQuitStatus()) {
    if (target->stream != nullptr) {
      std::fclose(target->stream);
      target->stream = nullptr;
    }
    removeFile(target->fileName);
    return 0;
  }
  const std::size_t bytes = size * count;
  if (target->bytesWritten + static_cast<int64_t>(bytes) > FTPClientThread::maxDownloadBytes) {
    target->tooLarge = true;
    return 0;
  }
  if (target->stream == nullptr) {
    target->stream = std::fopen(Shared::Platform::utf8PathToWide(target->fileName).c_str(), "wb");
    if (target->stream == nullptr) return 0;
    target->isValidXfer = true;
  }
  const std::size_t written = std::fwrite(data, 1, bytes, target->stream);
  if (written != bytes) {
    KORVANE_TRACE(SystemFlags::debugNetwork, " short write to [%s]: %zu of %zu bytes\n",
                  target->fileName.c_str(), written, bytes);
  }
  target->bytesWritten += static_cast<int64_t>(written);
  return written;
}

// libcurl calls it about once a second while a transfer is idle, so the quit flag is tested
// first and for every transfer: a stalled transfer must end soon after quit, not after its
// time-out.
int ftpClientProgressCallback(void *pointer, curl_off_t downloadTotal, curl_off_t downloadNow,
                              curl_off_t uploadTotal, curl_off_t uploadNow) {
  auto *target = static_cast<DownloadTarget *>(pointer);
  FTPClientThread *owner = target->owner;
  if (owner == nullptr) return 0;
  if (owner->getQuitStatus()) {
    if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("===> FTP Client thread CANCELLED\n");
    return -1;
  }
  if (!target->reportProgress || owner->getCallBackObject() == nullptr) return 0;
  FTPClientProgress progress;
  progress.downloadTotal = static_cast<double>(downloadTotal);
  progress.downloadNow = static_cast<double>(downloadNow);
  progress.uploadTotal = static_cast<double>(uploadTotal);
  progress.uploadNow = static_cast<double>(uploadNow);
  progress.currentFilename = target->currentFilename;
  progress.downloadType = target->downloadType;
  owner->deliverProgress(target->itemName != nullptr ? *target->itemName : std::string(), progress);
  return 0;
}

// libcurl's verbose trace, without the account password of the PASS command.
int verboseTrace(CURL *, curl_infotype type, char *data, std::size_t size, void *) {
  if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
  std::string text(data, size);
  if (type == CURLINFO_HEADER_OUT && text.compare(0, 5, "PASS ") == 0) text = "PASS ****\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// What every download handle is held to, whatever it fetches: the protocols it may speak, also
// after a redirect, and how many redirects it follows (a redirect loop would otherwise hold the
// one download thread, and every queue behind it, until the transfer's time-out).
void limitDownloadHandle(CURL *handle, const char *protocols) {
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, FTPClientThread::maxRedirects);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, FTPClientThread::transferTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, FTPClientThread::lowSpeedBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, FTPClientThread::lowSpeedSeconds);
}

// The highest folder along path that does not exist yet, or "" when the whole path exists.
std::string firstMissingFolder(const std::string &folder) {
  std::string missing;
  std::string path = folder;
  while (!path.empty() && !isDirectory(path)) {
    missing = path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    path = getDirectoryFromPath(path);
  }
  return missing;
}

}  // namespace

FTPClientThread::FTPClientThread(
    int port, std::string serverUrl, std::pair<std::string, std::string> mapsPath,
    std::pair<std::string, std::string> tilesetsPath,
    std::pair<std::string, std::string> techtreesPath,
    std::pair<std::string, std::string> scenariosPath, FTPClientCallbackInterface *callbackObject,
    std::string fileArchiveExtension, std::string fileArchiveExtractCommand,
    std::string fileArchiveExtractCommandParameters, int fileArchiveExtractCommandSuccessResult,
    std::string tempFilesPath)
    : port(port),
      serverUrl(std::move(serverUrl)),
      callbackObject(callbackObject),
      mapsPath(std::move(mapsPath)),
      tilesetsPath(std::move(tilesetsPath)),
      techtreesPath(std::move(techtreesPath)),
      scenariosPath(std::move(scenariosPath)),
      tempFilesPath(std::move(tempFilesPath)),
      fileArchiveExtension(std::move(fileArchiveExtension)),
      fileArchiveExtractCommand(std::move(fileArchiveExtractCommand)),
      fileArchiveExtractCommandParameters(std::move(fileArchiveExtractCommandParameters)),
      fileArchiveExtractCommandSuccessResult(fileArchiveExtractCommandSuccessResult) {
  setUniqueID("FTPClientThread");
  KORVANE_TRACE_NO_COLON(SystemFlags::debugNetwork, " Using FTP port #: %d, serverUrl [%s]\n",
                         this->port, this->serverUrl.c_str());
}

FTPClientThread::~FTPClientThread() {
  // The body reads the queues and folders until it has left its loop.
  stopBeforeDestruction();
}

void FTPClientThread::signalQuit() {
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("===> FTP Client: signalQuit\n");
  BaseThread::signalQuit();
}

bool FTPClientThread::shutdownAndWait() {
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("===> FTP Client: shutdownAndWait\n");
  signalQuit();
  return BaseThread::shutdownAndWait();
}

void FTPClientThread::queueRequest(Mutex &mutex, std::vector<FTPClientRequest> &queue,
                                   const FTPClientRequest &request) {
  ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
  for (const FTPClientRequest &queued : queue)
    if (queued == request) return;
  queue.push_back(request);
}

void FTPClientThread::queueMapDownload(const FTPClientRequest &request) {
  queueRequest(mapRequestsMutex, mapRequests, request);
}
void FTPClientThread::queueTilesetDownload(const FTPClientRequest &request) {
  queueRequest(tilesetRequestsMutex, tilesetRequests, request);
}
void FTPClientThread::queueTechtreeDownload(const FTPClientRequest &request) {
  queueRequest(techtreeRequestsMutex, techtreeRequests, request);
}
void FTPClientThread::queueScenarioDownload(const FTPClientRequest &request) {
  queueRequest(scenarioRequestsMutex, scenarioRequests, request);
}
void FTPClientThread::queueFileDownload(const FTPClientRequest &request) {
  queueRequest(fileRequestsMutex, fileRequests, request);
}
void FTPClientThread::queueTempFileDownload(const FTPClientRequest &request) {
  queueRequest(tempFileRequestsMutex, tempFileRequests, request);
}

void FTPClientThread::setCallBackObject(FTPClientCallbackInterface *object) {
  ScopedMutexLock lock(&callbackMutex, KORVANE_MUTEX_OWNER_ID);
  callbackObject = object;
}

FTPClientCallbackInterface *FTPClientThread::getCallBackObject() {
  ScopedMutexLock lock(&callbackMutex, KORVANE_MUTEX_OWNER_ID);
  return callbackObject;
}

void FTPClientThread::deliverEvent(const std::string &itemName, FTPClientEventKind kind,
                                   const FTPClientResult &result, void *userData) {
  ScopedMutexLock lock(&callbackMutex, KORVANE_MUTEX_OWNER_ID);
  if (callbackObject != nullptr)
    callbackObject->FTPClient_CallbackEvent(itemName, kind, result, userData);
}

void FTPClientThread::deliverProgress(const std::string &itemName, FTPClientProgress &progress) {
  deliverEvent(itemName, FTPClientEventKind::DownloadProgress,
               FTPClientResult(FTPClientResultKind::Success, ""), &progress);
}

void FTPClientThread::serveNext(Mutex &mutex, std::vector<FTPClientRequest> &queue,
                                void (FTPClientThread::*serve)(const FTPClientRequest &)) {
  FTPClientRequest request;
  {
    ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
    if (queue.empty()) return;
    request = queue.front();
    queue.erase(queue.begin());
  }
  (this->*serve)(request);
}

void FTPClientThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  if (getQuitStatus()) {
    setRunningStatus(false);
    markForCleanupIfRequested();
    return;
  }
  try {
    while (!getQuitStatus()) {
      serveNext(mapRequestsMutex, mapRequests, &FTPClientThread::handleMapRequest);
      if (getQuitStatus()) {
        if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("===> FTP Client exiting!\n");
        break;
      }
      serveNext(tilesetRequestsMutex, tilesetRequests, &FTPClientThread::handleTilesetRequest);
      serveNext(techtreeRequestsMutex, techtreeRequests, &FTPClientThread::handleTechtreeRequest);
      serveNext(scenarioRequestsMutex, scenarioRequests, &FTPClientThread::handleScenarioRequest);
      serveNext(fileRequestsMutex, fileRequests, &FTPClientThread::handleFileRequest);
      serveNext(tempFileRequestsMutex, tempFileRequests, &FTPClientThread::handleTempFileRequest);
      if (!getQuitStatus()) Shared::Platform::sleep(passSleepMillis);
    }
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  } catch (...) {
    KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");
  }
  KORVANE_TRACE(SystemFlags::debugNetwork, " FTP Client thread is exiting\n");
  setRunningStatus(false);
  markForCleanupIfRequested();
}

std::string FTPClientThread::hostUrl(const std::string &user, const std::string &password,
                                     const std::string &remotePath) const {
  // The account and password are escaped too, '/' included: the password is a setting and may
  // hold ':', '@' or '/'.
  const auto userInfo = [](const std::string &text) {
    std::string escaped = escapeFtpUrlPath(text);
    replaceAll(escaped, "/", "%2F");
    return escaped;
  };
  return "ftp://" + userInfo(user) + ":" + userInfo(password) + "@" + serverUrl + ":" +
         std::to_string(port) + "/" + escapeFtpUrlPath(remotePath);
}

FTPClientResult FTPClientThread::getFileFromServer(
    FTPClientEventKind downloadType, const FTPClientRequest &request, const std::string &remotePath,
    const std::string &destFileSaveAs, const std::string &ftpUser,
    const std::string &ftpUserPassword, std::vector<std::string> *wantDirListOnly) {
  return transfer(downloadType, request, remotePath, destFileSaveAs, ftpUser, ftpUserPassword,
                  wantDirListOnly, TransferOptions());
}

FTPClientResult FTPClientThread::transfer(
    FTPClientEventKind downloadType, const FTPClientRequest &request, const std::string &remotePath,
    const std::string &destFileSaveAs, const std::string &ftpUser,
    const std::string &ftpUserPassword, std::vector<std::string> *wantDirListOnly,
    const TransferOptions &options) {
  FTPClientResult result(FTPClientResultKind::Fail, "");
  if (wantDirListOnly != nullptr) wantDirListOnly->clear();

  const std::string destFolder = getDirectoryFromPath(destFileSaveAs);
  std::string createdFolder;
  if (options.createFolder && !destFolder.empty()) {
    createdFolder = firstMissingFolder(destFolder);
    if (!createdFolder.empty()) createDirectoryPaths(destFolder);
  }
  const bool pathCreated = !createdFolder.empty();

  CURL *handle = SystemFlags::initHTTP();
  if (handle == nullptr) return result;

  DownloadTarget target;
  target.itemName = &request.first;
  target.fileName = destFileSaveAs;
  target.owner = this;
  target.downloadType = downloadType;
  target.reportProgress = options.reportProgress;

  const bool fromHost = request.second.empty();
  const std::string url = fromHost ? hostUrl(ftpUser, ftpUserPassword, remotePath) : request.second;
  const char *protocols = fromHost ? hostProtocols : urlProtocols;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  limitDownloadHandle(handle, protocols);
  if (!fromHost) curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_FTP_USE_EPSV, 0L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, ftpClientWriteCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
  if (wantDirListOnly != nullptr) curl_easy_setopt(handle, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ftpClientProgressCallback);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &target);
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, verboseTrace);
  }

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    result.second = curl_easy_strerror(code);
    if (target.tooLarge) {
      result.second = "download larger than " + std::to_string(maxDownloadBytes) + " bytes";
    } else if (code == CURLE_PARTIAL_FILE ||
               (options.partialWhenDataArrived && target.isValidXfer)) {
      result.first = FTPClientResultKind::PartialFail;
    } else if (code == CURLE_COULDNT_CONNECT) {
      result.first = FTPClientResultKind::HostNotAccepting;
    }
    std::printf("FTP download failed: code %d [%s] folder [%s] isValidXfer %d pathCreated %d\n",
                static_cast<int>(code), curl_easy_strerror(code), destFolder.c_str(),
                target.isValidXfer ? 1 : 0, pathCreated ? 1 : 0);
    std::fflush(stdout);
    if (target.stream != nullptr) {
      std::fclose(target.stream);
      target.stream = nullptr;
    }
    if (!destFolder.empty()) {
      if (pathCreated) {
        removeFolder(createdFolder);
      } else {
        removeFile(destFileSaveAs);
      }
    }
  } else {
    result.first = FTPClientResultKind::Success;
    if (target.stream == nullptr && wantDirListOnly == nullptr) {
      // An empty file sends no data; it is content all the same.
      target.stream = std::fopen(Shared::Platform::utf8PathToWide(destFileSaveAs).c_str(), "wb");
    }
    if (wantDirListOnly != nullptr) {
      if (target.stream != nullptr) {
        std::fclose(target.stream);
        target.stream = nullptr;
      }
      FILE *listing = std::fopen(Shared::Platform::utf8PathToWide(destFileSaveAs).c_str(), "rb");
      if (listing != nullptr) {
        readDirectoryListing(listing, *wantDirListOnly);
        std::fclose(listing);
      }
    }
  }

  SystemFlags::cleanupHTTP(&handle);
  if (target.stream != nullptr) std::fclose(target.stream);
  return result;
}

void *FTPClientThread::getShellCommandUserData(const std::string &) {
  return &extractingItemName;
}

void FTPClientThread::onShellCommandOutput(const std::string &, const std::string &outputLine,
                                           void *userData) {
  ScopedMutexLock lock(&callbackMutex, KORVANE_MUTEX_OWNER_ID);
  if (callbackObject == nullptr) return;
  std::string line = outputLine;
  callbackObject->FTPClient_CallbackEvent(
      *static_cast<std::string *>(userData), FTPClientEventKind::ExtractProgress,
      FTPClientResult(FTPClientResultKind::Success, "extracting"), line.data());
}

}  // namespace PlatformCommon
}  // namespace Shared
