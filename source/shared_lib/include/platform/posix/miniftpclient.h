// The player's download thread: fetches the maps, tilesets, tech trees, scenarios and files that
// a lobby or the mod centre lacks, from the lobby host's file service or from a given address,
// unpacks archives through the configured extraction tool and reports progress and results to
// one callback object.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/common/shell_command.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace PlatformCommon {

enum class FTPClientEventKind {
  Map = 0,
  Tileset = 1,
  Techtree = 2,
  Scenario = 3,
  File = 4,
  TempFile = 5,
  DownloadProgress = 6,
  ExtractProgress = 7,
};

// 3 is not used.
enum class FTPClientResultKind {
  Success = 0,
  PartialFail = 1,
  Fail = 2,
  HostNotAccepting = 4,
};

// The kind and, on failure, libcurl's text or "failed to extract archive!".
typedef std::pair<FTPClientResultKind, std::string> FTPClientResult;
// (item name, source): an empty source fetches from the lobby host.
typedef std::pair<std::string, std::string> FTPClientRequest;

struct FTPClientProgress {
  double downloadTotal = 0;
  double downloadNow = 0;
  double uploadTotal = 0;
  double uploadNow = 0;
  std::string currentFilename;
  FTPClientEventKind downloadType = FTPClientEventKind::Map;
};

class FTPClientCallbackInterface {
 public:
  virtual ~FTPClientCallbackInterface() {}
  // On the download thread, with the thread's callback lock held. userData: a FTPClientProgress
  // for DownloadProgress, an output line (zero-terminated) or null for ExtractProgress, else null.
  virtual void FTPClient_CallbackEvent(std::string itemName, FTPClientEventKind kind,
                                       FTPClientResult result, void *userData) = 0;
};

class FTPClientThread : public BaseThread, public ShellCommandOutputCallbackInterface {
 public:
  // The folder pairs hold the installed data folder first and the user's own second; only the
  // second receives downloads. The owner starts the thread.
  FTPClientThread(int port, std::string serverUrl, std::pair<std::string, std::string> mapsPath,
                  std::pair<std::string, std::string> tilesetsPath,
                  std::pair<std::string, std::string> techtreesPath,
                  std::pair<std::string, std::string> scenariosPath,
                  FTPClientCallbackInterface *callbackObject, std::string fileArchiveExtension,
                  std::string fileArchiveExtractCommand,
                  std::string fileArchiveExtractCommandParameters,
                  int fileArchiveExtractCommandSuccessResult, std::string tempFilesPath);
  ~FTPClientThread() override;

  void execute() override;
  void signalQuit() override;
  bool shutdownAndWait() override;

  // Each appends the request to its queue unless an equal one is waiting there; never blocks on
  // a transfer.
  void queueMapDownload(const FTPClientRequest &request);
  void queueTilesetDownload(const FTPClientRequest &request);
  void queueTechtreeDownload(const FTPClientRequest &request);
  void queueScenarioDownload(const FTPClientRequest &request);
  // Item: the full local path; source: its URL.
  void queueFileDownload(const FTPClientRequest &request);
  // Item: the local file name in the temporary folder; source: the file on the host's "temp"
  // account.
  void queueTempFileDownload(const FTPClientRequest &request);

  // Every event is delivered under the callback lock, so setting null returns only after an
  // event in delivery has returned: a menu does so before it goes.
  void setCallBackObject(FTPClientCallbackInterface *object);
  FTPClientCallbackInterface *getCallBackObject();
  // The lock (recursive) under which events are delivered; a lobby guards its progress map with
  // it, so that the map and the events that fill it are never seen half-way.
  Shared::Platform::Mutex *getProgressMutex() { return &callbackMutex; }

  // One transfer of remotePath (or the request's source URL) to destFileSaveAs, creating its
  // folder. With wantDirListOnly, asks for a name listing and fills it with the names read
  // back from the file, which stays for the caller to remove.
  FTPClientResult getFileFromServer(FTPClientEventKind downloadType,
                                    const FTPClientRequest &request, const std::string &remotePath,
                                    const std::string &destFileSaveAs, const std::string &ftpUser,
                                    const std::string &ftpUserPassword,
                                    std::vector<std::string> *wantDirListOnly = nullptr);

  // For the transfer's progress callback: a DownloadProgress event of the item.
  void deliverProgress(const std::string &itemName, FTPClientProgress &progress);

  void *getShellCommandUserData(const std::string &command) override;
  void onShellCommandOutput(const std::string &command, const std::string &outputLine,
                            void *userData) override;

  // Every transfer has this long at most (seconds).
  static constexpr long transferTimeoutSeconds = 600;
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds ends: a host that drips
  // bytes would hold the one download thread, and every queue behind it, for the whole timeout.
  // Tests shorten the time.
  static constexpr long lowSpeedBytesPerSecond = 1024;
  static long lowSpeedSeconds;
  // As the engine's other HTTP requests: a longer chain of redirects is a loop.
  static constexpr long maxRedirects = 20;
  // A download that grows past this many bytes stops as failed: content is far smaller, and a
  // host that streams without end would fill the player's disk. Tests lower it.
  static int64_t maxDownloadBytes;
  // An archive listing more entries than this is refused before anything of it is written.
  static int64_t maxArchiveEntries;

 private:
  struct TransferOptions {
    bool createFolder = true;
    // Maps report no progress events; their failures ignore whether data had arrived.
    bool reportProgress = true;
    bool partialWhenDataArrived = true;
  };
  FTPClientResult transfer(FTPClientEventKind downloadType, const FTPClientRequest &request,
                           const std::string &remotePath, const std::string &destFileSaveAs,
                           const std::string &ftpUser, const std::string &ftpUserPassword,
                           std::vector<std::string> *wantDirListOnly,
                           const TransferOptions &options);
  std::string hostUrl(const std::string &user, const std::string &password,
                      const std::string &remotePath) const;

  void serveNext(Shared::Platform::Mutex &mutex, std::vector<FTPClientRequest> &queue,
                 void (FTPClientThread::*serve)(const FTPClientRequest &));
  void queueRequest(Shared::Platform::Mutex &mutex, std::vector<FTPClientRequest> &queue,
                    const FTPClientRequest &request);
  void deliverEvent(const std::string &itemName, FTPClientEventKind kind,
                    const FTPClientResult &result, void *userData);

  // The content rules, one serving routine per queue and one fetch per try.
  void handleMapRequest(const FTPClientRequest &request);
  void handleTilesetRequest(const FTPClientRequest &request);
  void handleTechtreeRequest(const FTPClientRequest &request);
  void handleScenarioRequest(const FTPClientRequest &request);
  void handleFileRequest(const FTPClientRequest &request);
  void handleTempFileRequest(const FTPClientRequest &request);
  FTPClientResult downloadMap(const FTPClientRequest &request, const std::string &user,
                              const std::string &password, const std::string &extension);
  // fetchedSubfolders: the tileset subfolders already fetched in this try, each at most once.
  FTPClientResult getTilesetFromServer(const FTPClientRequest &request,
                                       const std::string &subfolder, const std::string &user,
                                       const std::string &password, bool findArchive,
                                       std::vector<std::string> &fetchedSubfolders);
  FTPClientResult getFolderContents(const FTPClientRequest &request, const std::string &subfolder,
                                    const std::string &user, const std::string &password,
                                    bool findArchive, std::vector<std::string> &fetchedSubfolders);
  FTPClientResult downloadArchive(FTPClientEventKind kind, const FTPClientRequest &request,
                                  const std::string &folder, const std::string &user,
                                  const std::string &password);
  FTPClientResult downloadTechtree(const FTPClientRequest &request, const std::string &user,
                                   const std::string &password);
  FTPClientResult downloadScenario(const FTPClientRequest &request);
  FTPClientResult downloadFile(const FTPClientRequest &request);
  FTPClientResult downloadTempFile(const FTPClientRequest &request);
  bool extractorInstalled();
  bool isArchiveFile(const std::string &path) const;
  // Unpacks archive into outputFolder (through an empty staging folder there). With notify the
  // archive is the item's own: the ExtractProgress notice goes first and each entry's path
  // follows as an event, an archive that holds anything beside the item's folder is refused
  // before anything moves, and the archive is removed once it unpacked.
  FTPClientResult unpackArchive(const std::string &itemName, const std::string &outputFolder,
                                const std::string &archive, bool notify,
                                const FTPClientResult &downloaded);

  // Writes the archive's entries below staging from the tool's output, bounded by its checked
  // listing; empty on success, else why it was refused.
  std::string extractInto(const std::string &itemName, const std::string &staging,
                          const std::string &archive, bool notify);

  int port;
  std::string serverUrl;
  FTPClientCallbackInterface *callbackObject;
  std::pair<std::string, std::string> mapsPath;
  std::pair<std::string, std::string> tilesetsPath;
  std::pair<std::string, std::string> techtreesPath;
  std::pair<std::string, std::string> scenariosPath;
  std::string tempFilesPath;

  Shared::Platform::Mutex mapRequestsMutex;
  std::vector<FTPClientRequest> mapRequests;
  Shared::Platform::Mutex tilesetRequestsMutex;
  std::vector<FTPClientRequest> tilesetRequests;
  Shared::Platform::Mutex techtreeRequestsMutex;
  std::vector<FTPClientRequest> techtreeRequests;
  Shared::Platform::Mutex scenarioRequestsMutex;
  std::vector<FTPClientRequest> scenarioRequests;
  Shared::Platform::Mutex fileRequestsMutex;
  std::vector<FTPClientRequest> fileRequests;
  Shared::Platform::Mutex tempFileRequestsMutex;
  std::vector<FTPClientRequest> tempFileRequests;
  Shared::Platform::Mutex callbackMutex;

  std::string fileArchiveExtension;
  std::string fileArchiveExtractCommand;
  std::string fileArchiveExtractCommandParameters;
  int fileArchiveExtractCommandSuccessResult;
  std::string extractingItemName;
};

}  // namespace PlatformCommon
}  // namespace Shared
