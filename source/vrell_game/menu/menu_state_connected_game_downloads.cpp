// The client lobby's side of its two workers: the download thread's events and the mod-list
// fetch. Both run off the main thread; they do their slow work (checksums, folder listings,
// HTTP, unpacking) where they are and hand every change of the lobby to the main thread, which
// applies the changes at the start of its update in the order they were posted.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "game/scenario.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "menu/content_download_thread.h"
#include "menu/menu_state_connected_game.h"
#include "menu/mod_list_line.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/compression_tool.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"
#include "util/checksum.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::PlatformCommon::FTPClientEventKind;
using Shared::PlatformCommon::FTPClientProgress;
using Shared::PlatformCommon::FTPClientResult;
using Shared::PlatformCommon::FTPClientResultKind;
using Shared::Util::SystemFlags;

// Colour of the console lines written by the workers' effects.
const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);

// Gives an empty text when the library reports no version, so the failure notices can be built all
// the same.
std::string curlVersionText() {
  const curl_version_info_data *info = curl_version_info(CURLVERSION_FOURTH);
  return info != nullptr && info->version != nullptr ? info->version : "";
}

// Language keys with their English fallbacks. A failure text has three places, for player, item
// and CURL version; a success text has two, for player and item.
struct KindTexts {
  const char *failKey;
  const char *failFallback;
  const char *successKey;
  const char *successFallback;
};

// The default serves the saved game, which arrives as TempFile; completeDownload is called with no
// kinds beyond that and the three named here.
KindTexts kindTexts(FTPClientEventKind kind) {
  switch (kind) {
    case FTPClientEventKind::Map:
      return {"DataMissingMapFailDownload",
              "Player: %s FAILED to download the map: [%s] using CURL version [%s]",
              "DataMissingMapSuccessDownload", "Player: %s SUCCESSFULLY downloaded the map: %s"};
    case FTPClientEventKind::Tileset:
      return {"DataMissingTilesetFailDownload",
              "Player: %s FAILED to download the tileset: [%s] using CURL version [%s]",
              "DataMissingTilesetSuccessDownload",
              "Player: %s SUCCESSFULLY downloaded the tileset: %s"};
    case FTPClientEventKind::Techtree:
      return {"DataMissingTechtreeFailDownload",
              "Player: %s FAILED to download the techtree: [%s] using CURL version [%s]",
              "DataMissingTechtreeSuccessDownload",
              "Player: %s SUCCESSFULLY downloaded the techtree: %s"};
    default:
      return {"JoinPlayerToCurrentGameFailDownload",
              "Player: %s FAILED to download the saved game: [%s] using CURL version [%s]",
              "JoinPlayerToCurrentGameSuccessDownload",
              "Player: %s SUCCESSFULLY downloaded the saved game: %s"};
  }
}

}  // namespace

// May be called from any thread. The effect runs later, when the caller's locals are gone, so it
// must capture what it needs by value.
void MenuStateConnectedGame::postWorkerEffect(std::function<void()> effect) {
  Shared::Platform::ScopedMutexLock lock(&workerEffectsMutex, "postWorkerEffect");
  workerEffects.push_back(std::move(effect));
}

// Prefers the logs path and falls back to the user data root. If both are empty the result is the
// relative folder "temp/". It ends with a slash in each case, so file names can be appended
// directly.
std::string MenuStateConnectedGame::savedGameFolder() {
  std::string folder = getReadWriteDataPath(GameConstants::logsPathKey);
  if (folder.empty()) {
    folder = Config::getInstance().getString("UserData_Root", "");
    if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  }
  return folder + "temp/";
}

// Copies the names of the content now in the settings to where the download thread can read them
// under the mutex, so that it need not touch the client's settings. Without settings all four
// names become empty, and an empty name matches no download.
void MenuStateConnectedGame::snapshotComparedContent() {
  const GameSettings *settings = currentClientSettings();
  ComparedContent names;
  if (settings != nullptr) {
    // The order must match the members of ComparedContent, since the values are assigned by
    // position.
    names = {settings->getMap(), settings->getTileset(), settings->getTech(),
             settings->getScenario()};
  }
  Shared::Platform::ScopedMutexLock lock(&workerEffectsMutex, "snapshotComparedContent");
  comparedContent = std::move(names);
}

void MenuStateConnectedGame::applyWorkerEffects() {
  snapshotComparedContent();
  std::vector<std::function<void()>> effects;
  {
    Shared::Platform::ScopedMutexLock lock(&workerEffectsMutex, "applyWorkerEffects");
    // The queue is taken over under the lock and run after it is released. A worker can post
    // meanwhile, and so can an effect itself; what they add waits for the next call.
    effects.swap(workerEffects);
  }
  for (const std::function<void()> &effect : effects) effect();
}

int MenuStateConnectedGame::downloadPercent(const FTPClientProgress &progress) {
  // An unknown or empty total counts as 0 percent, which also avoids dividing by zero.
  if (progress.downloadTotal <= 0) return 0;
  return static_cast<int>(progress.downloadNow / progress.downloadTotal * 100.0);
}

// Called by the download thread. What userData points to depends on the kind: a progress record
// for DownloadProgress, a line of text or null for ExtractProgress. The lobby's widgets and
// messages are reached through posted effects.
void MenuStateConnectedGame::FTPClient_CallbackEvent(std::string itemName, FTPClientEventKind kind,
                                                     FTPClientResult result, void *userData) {
  switch (kind) {
    case FTPClientEventKind::DownloadProgress: {
      if (userData == nullptr) return;
      const FTPClientProgress &progress = *static_cast<const FTPClientProgress *>(userData);
      const int percent = downloadPercent(progress);
      // Stands for no earlier progress if the item has no entry.
      std::pair<int, std::string> last(0, "");
      {
        Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "FTPClient_CallbackEvent");
        auto entry = downloadProgress.find(itemName);
        // A saved game's entry may be kept under one of the two archive names instead of the
        // item's own, so these are tried next.
        if (entry == downloadProgress.end()) entry = downloadProgress.find(savedServerArchive);
        if (entry == downloadProgress.end()) entry = downloadProgress.find(savedClientArchive);
        if (entry != downloadProgress.end()) {
          last = entry->second;
          entry->second = {percent, progress.currentFilename};
        }
      }
      // Sends a notice when a quarter is crossed, by whole-number division: from 20 to 30 percent
      // goes from 0 to 1 and sends, from 30 to 49 stays at 1 and doesn't.
      if (!itemName.empty() && last.first / 25 < percent / 25) {
        postWorkerEffect([this, itemName, percent] {
          sendCountedNotice("FileDownloadProgress",
                            "Player: %s download progress for [%s] is %d %%", {itemName},
                            {percent});
        });
      }
      return;
    }
    case FTPClientEventKind::ExtractProgress:
      if (userData != nullptr) {
        // Copied into a string now, because the effect runs after this call has returned and the
        // caller's buffer may be gone.
        const std::string line = static_cast<const char *>(userData);
        postWorkerEffect([this, line] { console.addLine(line, false, "", white, false); });
      } else {
        postWorkerEffect([this, itemName] {
          sendNoticeToEveryLanguage(currentClientSettings(), "DataMissingExtractDownload",
                                    "Please wait, player: %s is extracting: %s",
                                    {getHumanPlayerName(), itemName});
        });
      }
      return;
    case FTPClientEventKind::Map:
    case FTPClientEventKind::Tileset:
    case FTPClientEventKind::Techtree:
    case FTPClientEventKind::TempFile:
      // Successes and failures both go this way; completeDownload tells them apart by the result.
      completeDownload(itemName, kind, result);
      return;
    default:
      return;  // the lobby never asks for scenarios or plain files
  }
}

// Finishes one download in three steps: it removes the progress entry, does the file work on this
// thread, and posts one effect that changes the lobby. No lock is held during the file work, so
// the main thread isn't kept waiting by it.
void MenuStateConnectedGame::completeDownload(const std::string &itemName, FTPClientEventKind kind,
                                              const FTPClientResult &result) {
  {
    Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "completeDownload");
    // Looks under the same names as the progress event and stops at the first one erased, so at
    // most one entry goes.
    if (kind == FTPClientEventKind::TempFile) {
      for (const std::string &name :
           {itemName, std::string(savedServerArchive), std::string(savedClientArchive)}) {
        if (downloadProgress.erase(name) > 0) break;
      }
    } else {
      downloadProgress.erase(itemName);
    }
  }
  const KindTexts texts = kindTexts(kind);
  // Kept apart from the result because unpacking can still turn a finished transfer into a failure
  // with a text of its own.
  bool succeeded = result.first == FTPClientResultKind::Success;
  std::string failureText = result.second;
  ComparedContent compared;
  {
    Shared::Platform::ScopedMutexLock lock(&workerEffectsMutex, "completeDownload");
    // Copied under the lock, as the main thread replaces these names during its update.
    compared = comparedContent;
  }

  // The slow part, here on the download thread: the new item's checksum and the fresh lists.
  bool haveChecksum = false;
  // Means something only together with haveChecksum, since 0 alone doesn't tell whether a sum was
  // made.
  uint32_t checksum = 0;
  std::vector<std::string> freshList;
  if (succeeded && kind == FTPClientEventKind::Map) {
    const std::string file = Map::getMapPath(itemName, "", false);
    if (compared.map == itemName && !itemName.empty() && !file.empty()) {
      // Drops cached sums first, so that the new file is read and not answered with a sum from
      // before the download.
      Shared::Util::Checksum::clearFileCache();
      Shared::Util::Checksum sum;
      sum.addFile(file);
      checksum = sum.getSum();
      haveChecksum = true;
    }
  } else if (succeeded &&
             (kind == FTPClientEventKind::Tileset || kind == FTPClientEventKind::Techtree)) {
    const DataFolderKind folderKind = kind == FTPClientEventKind::Tileset ? dfTilesets : dfTechs;
    const std::vector<std::string> folders = Config::getInstance().getPathListForType(folderKind);
    const std::string search = "/" + itemName + "/*";
    {
      Shared::Util::Checksum::clearFileCache();
      // The folder sums cached for this item go as well, in both forms, even if the settings name
      // other content and no sum is made now.
      Shared::PlatformCommon::clearFolderTreeContentsCheckSum(folders, search, ".xml");
      Shared::PlatformCommon::clearFolderTreeContentsCheckSumList(folders, search, ".xml");
      const std::string &named =
          kind == FTPClientEventKind::Tileset ? compared.tileset : compared.tech;
      // The sum is worth its time if the lobby's settings use this item; otherwise haveChecksum
      // stays false and the stored value isn't touched.
      if (named == itemName && !itemName.empty()) {
        checksum = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
            folders, search, ".xml", nullptr, true);
        haveChecksum = true;
      }
    }
    // The scenario's own folder joins the search, so content that comes with the scenario stays in
    // the fresh list.
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioDirs, compared.scenario);
    Shared::PlatformCommon::findDirsInPathList(
        Config::getInstance().getPathListForType(folderKind, scenarioDir), freshList);
  } else if (succeeded && kind == FTPClientEventKind::TempFile && itemName == savedClientArchive) {
    // The match loads from the unpacked file: a copy left by an earlier join must not pass for it.
    const std::string folder = savedGameFolder();
    // The result is ignored, because there is often no earlier copy to remove.
    std::remove((folder + savedClientGame).c_str());
    if (!Shared::PlatformCommon::extractFileFromZip(folder + savedClientArchive,
                                                    folder + savedClientGame)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               KORVANE_LOCATION_NO_COLON_FORMAT " Unpacking [%s] failed\n",
                               KORVANE_BARE_LOCATION_ARGS, (folder + savedClientArchive).c_str());
      // From here the effect treats the download as failed: notices go out and
      // savedGameReadyToJoin isn't set.
      succeeded = false;
      failureText = "failed to extract archive!";
    }
  }

  // Takes copies of the locals, since this function has returned by the time the main thread runs
  // it.
  postWorkerEffect([=, this] {
    switch (kind) {
      case FTPClientEventKind::Map:
        // The flag is cleared before the outcome is looked at, so a failed download doesn't stay
        // marked as running.
        missingMapDownloadInProgress = false;
        break;
      case FTPClientEventKind::Tileset:
        missingTilesetDownloadInProgress = false;
        break;
      case FTPClientEventKind::Techtree:
        missingTechtreeDownloadInProgress = false;
        break;
      default:
        savedGameDownloadInProgress = false;
        break;
    }
    // Fetched when the effect runs, not when the download ended; the settings may have changed in
    // between.
    GameSettings *current = currentClientSettings();
    if (!succeeded) {
      sendFailureNotices(current, texts.failKey, texts.failFallback, itemName,
                         result.first == FTPClientResultKind::HostNotAccepting);
      console.addLine(failureText, true, -1, white, false, false);
      return;
    }
    if (kind == FTPClientEventKind::Map) {
      // The stored sum belongs to the name beside it. If the lobby has checked another map since,
      // the late result is dropped.
      if (haveChecksum && lastCheckedCRCMapName == itemName) lastCheckedCRCMapValue = checksum;
      sendNoticeToEveryLanguage(current, texts.successKey, texts.successFallback,
                                {getHumanPlayerName(), itemName});
      return;
    }
    if (kind == FTPClientEventKind::TempFile) {
      sendNoticeToEveryLanguage(current, texts.successKey, texts.successFallback,
                                {getHumanPlayerName(), itemName});
      // Set after unpacking has succeeded, as the failure branch above returns earlier.
      savedGameReadyToJoin = true;
      return;
    }
    sendNoticeToEveryLanguage(current, texts.successKey, texts.successFallback,
                              {getHumanPlayerName(), itemName});
    std::vector<std::string> shown;
    // Built in the order of freshList, because loadGameSettings uses the list box's index to pick
    // the file name.
    for (const std::string &name : freshList) shown.push_back(formatNameForDisplay(name));
    if (kind == FTPClientEventKind::Tileset) {
      if (haveChecksum && lastCheckedCRCTilesetName == itemName) {
        lastCheckedCRCTilesetValue = checksum;
      }
      // File names and shown names are replaced together; changing one alone would make an index
      // point at the wrong tileset.
      tilesetFiles = freshList;
      listBoxTileset.setItems(shown);
    } else {
      if (haveChecksum && lastCheckedCRCTechtreeName == itemName) {
        lastCheckedCRCTechtreeValue = checksum;
      }
      techTreeFiles = freshList;
      listBoxTechTree.setItems(shown);
    }
  });
}

// Sends the failure text once per language in use among the network players, not once per player.
void MenuStateConnectedGame::sendFailureNotices(const GameSettings *settings, const char *key,
                                                const char *fallback, const std::string &itemName,
                                                bool hostNotAccepting) {
  ClientInterface *client = clientInterface();
  // Without a connection or settings there is nobody to tell.
  if (client == nullptr || settings == nullptr) {
    Shared::Platform::sleep(1);
    return;
  }
  Lang &lang = Lang::getInstance();
  const std::string curl = curlVersionText();
  for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
    const bool local = lang.isCurrentLanguage(language);
    // A language that lacks the key gets the English fallback, which must take the same three
    // values in the same order.
    const std::string format = lang.hasString(key, language) ? lang.get(key, language) : fallback;
    client->sendTextMessage(
        cutNotice(formatTranslation(format, {getHumanPlayerName(), itemName, curl})), -1, local,
        language);
    // A second message in the same language gives the reason when the host refused the data
    // connection.
    if (hostNotAccepting) {
      client->sendTextMessage(lang.hasString("HostNotAcceptingDataConnections", language)
                                  ? lang.get("HostNotAcceptingDataConnections", language)
                                  : "*Warning* the host is not accepting data connections.",
                              -1, local, language);
    }
  }
  Shared::Platform::sleep(1);
}

// Variant for texts that also hold numbers. The player's name goes in front of the given texts:
// for "Player: %s download progress for [%s] is %d %%" the caller passes the item and, say, 50,
// and the name fills the first place.
void MenuStateConnectedGame::sendCountedNotice(const std::string &key, const std::string &fallback,
                                               const std::vector<std::string> &texts,
                                               const std::vector<int> &numbers) {
  ClientInterface *client = clientInterface();
  GameSettings *settings = currentClientSettings();
  if (client != nullptr && settings != nullptr) {
    Lang &lang = Lang::getInstance();
    std::vector<std::string> withName{getHumanPlayerName()};
    withName.insert(withName.end(), texts.begin(), texts.end());
    for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
      const std::string format = lang.hasString(key, language) ? lang.get(key, language) : fallback;
      client->sendTextMessage(cutNotice(formatTranslation(format, withName, numbers)), -1,
                              lang.isCurrentLanguage(language), language);
    }
  }
  Shared::Platform::sleep(1);
}

// Leaves at most noticeBufferSize - 1 bytes, which keeps one for a closing null. A text of exactly
// noticeBufferSize bytes already loses its last one.
std::string MenuStateConnectedGame::cutNotice(std::string text) {
  if (text.size() >= noticeBufferSize) text.resize(noticeBufferSize - 1);
  return text;
}

// --- The download question's answer and the cancel button ---

void MenuStateConnectedGame::requestDownload(int kind, bool fromModCentre) {
  // The thread is absent when transfers are switched off in the configuration; the request is then
  // dropped without a notice.
  if (ftpClientThread == nullptr) return;
  // The pointers start out on the map's set and are moved for a tileset or tech tree, so the steps
  // below are written once. An unknown kind leaves before anything is changed.
  const std::string *name = &missingMapName;
  const std::map<std::string, ModInfo> *catalogue = &modMapInfo;
  bool *inProgress = &missingMapDownloadInProgress;
  const char *key = "DataMissingMapNowDownloading";
  const char *fallback = "Player: %s is attempting to download the map: %s";
  if (kind == mdkTileset) {
    name = &missingTilesetName;
    catalogue = &modTilesetInfo;
    inProgress = &missingTilesetDownloadInProgress;
    key = "DataMissingTilesetNowDownloading";
    fallback = "Player: %s is attempting to download the tileset: %s";
  } else if (kind == mdkTechtree) {
    name = &missingTechtreeName;
    catalogue = &modTechtreeInfo;
    inProgress = &missingTechtreeDownloadInProgress;
    key = "DataMissingTechtreeNowDownloading";
    fallback = "Player: %s is attempting to download the techtree: %s";
  } else if (kind != mdkMap) {
    return;
  }
  std::string source;
  if (fromModCentre) {
    // Checked before the flag is set: an item the mod lists don't know returns without being
    // marked as in progress.
    const auto entry = catalogue->find(*name);
    if (entry == catalogue->end()) return;
    source = entry->second.url;
  }
  *inProgress = true;
  sendNoticeToEveryLanguage(currentClientSettings(), key, fallback, {getHumanPlayerName(), *name});
  {
    // Written before the request is queued: a download that ends at once would otherwise
    // leave a bar behind that nothing removes.
    Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "requestDownload");
    downloadProgress[*name] = {0, ""};
  }
  // The source is the address from the mod list, or empty when the item wasn't asked for from
  // there.
  const Shared::PlatformCommon::FTPClientRequest request(*name, source);
  if (kind == mdkMap) {
    ftpClientThread->queueMapDownload(request);
  } else if (kind == mdkTileset) {
    ftpClientThread->queueTilesetDownload(request);
  } else {
    ftpClientThread->queueTechtreeDownload(request);
  }
}

// Stops the thread, clears the download state and starts a new thread. Returns true if the
// connection was closed instead, because a saved game was on its way; no new thread is started
// then.
bool MenuStateConnectedGame::cancelDownloads() {
  stopDownloadThread();
  // What the stopped thread posted lands before the state is cleared, never on the fresh one.
  applyWorkerEffects();
  {
    Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "cancelDownloads");
    // Comes after the thread has been detached, so no progress event of the old downloads can
    // touch the entries any more.
    downloadProgress.clear();
  }
  missingMapDownloadInProgress = missingTilesetDownloadInProgress =
      missingTechtreeDownloadInProgress = false;
  // These names also serve requestDownload, which reads the item to fetch from them.
  missingMapName.clear();
  missingTilesetName.clear();
  missingTechtreeName.clear();
  missingMapLastPrompted = missingTilesetLastPrompted = missingTechtreeLastPrompted = 0;
  ClientInterface *client = clientInterface();
  // The flag is read after the posted effects have run. A saved game that finished just before the
  // cancel has cleared it, and the connection stays.
  if (savedGameDownloadInProgress && client != nullptr) {
    client->close();
    return true;
  }
  inProgressSavedGameFile.clear();
  savedGameDownloadInProgress = false;
  startDownloadThread();
  sendNoticeToEveryLanguage(currentClientSettings(), "CancelDownloadsMsg",
                            "Player: %s cancelled all file downloads.", {getHumanPlayerName()});
  return false;
}

// Expects that no thread is held: cancelDownloads stops the old one first.
void MenuStateConnectedGame::startDownloadThread() {
  // Taken before the thread exists, so its first finished download already finds names to compare
  // with.
  snapshotComparedContent();
  const Config &config = Config::getInstance();
  // With transfers switched off ftpClientThread stays null, which requestDownload and
  // stopDownloadThread both test for.
  if (!config.getBool("EnableFTPXfer", "true")) return;
  ClientInterface *client = clientInterface(true);
  const std::string tempFolder = savedGameFolder();
  if (Shared::Platform::RuntimeFlags::verbose)
    std::printf("Temp files path [%s]\n", tempFolder.c_str());
  const int ftpPort = client->getServerFTPPort();
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           KORVANE_LOCATION_NO_COLON_FORMAT " Using FTP port #: %d\n",
                           KORVANE_BARE_LOCATION_ARGS, ftpPort);
  // The lobby passes itself as the receiver of events, so it must detach itself through
  // stopDownloadThread before it goes away.
  ftpClientThread =
      makeContentDownloadThread(ftpPort, client->getServerIpAddress(), this, tempFolder);
  ftpClientThread->start();
}

// Leaves ftpClientThread null on either way out, whether the thread ended or had to be left
// running.
void MenuStateConnectedGame::stopDownloadThread() {
  if (ftpClientThread == nullptr) return;
  // Detached first: the call returns only once an event in delivery has returned.
  ftpClientThread->setCallBackObject(nullptr);
  // Asks the thread to end; the wait itself happens in shutdownAndWait below.
  ftpClientThread->signalQuit();
  Shared::Platform::sleep(0);
  // The object is freed here if the thread may be shut down and has in fact ended.
  if (ftpClientThread->canShutdown(true) && ftpClientThread->shutdownAndWait()) {
    ftpClientThread.reset();
    return;
  }
  const std::string text = Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT
                                                    " Error cannot shutdown ftpClientThread\n",
                                                    KORVANE_BARE_LOCATION_ARGS);
  if (Shared::Platform::RuntimeFlags::verbose) std::printf("%s", text.c_str());
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
  // A thread still running keeps its object: abandoned, not freed under it.
  static_cast<void>(ftpClientThread.release());
}

// --- The mod lists ---

void MenuStateConnectedGame::simpleTask(Shared::PlatformCommon::BaseThread *callingThread) {
  static const std::string ownerId =
      Shared::Util::formatText("%s_%d", KORVANE_SOURCE_FILE, __LINE__);
  // This mutex is held until the task returns. The quit request is tested once more after locking,
  // as it may have come during the wait.
  Shared::Platform::Mutex *ownerValid = callingThread->getMutexThreadOwnerValid();
  if (ownerValid == nullptr || callingThread->getQuitStatus()) return;
  Shared::Platform::ScopedMutexLock ownerLock(ownerValid, ownerId.c_str());
  if (callingThread->getQuitStatus()) return;

  std::string techsText, tilesetsText, mapsText, scenariosText;
  Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();
  std::vector<std::string> consoleLines;
  bool masterServerMissing = false;
  const std::string base = config.getString("Masterserver", "");
  // Without a master server the four texts stay empty, the loops below find nothing to add, and
  // the effect says in the console that the setting is missing.
  if (!base.empty()) {
    // One handle serves all four requests and has to be given back on each way out of this block.
    CURL *handle = SystemFlags::initHTTP();
    const std::string versionParam = config.getString("phpVersionParam", "?version=0.1");
    const std::string gameParam =
        "&vrellVersion=" + SystemFlags::escapeURL(getGameVersion(), handle);
    const std::string uuidParam =
        "&uuid=" + SystemFlags::escapeURL(config.getString("PlayerId", ""), handle);
    // The order counts: the first request carries the player's id and decides whether the others
    // are tried.
    const struct {
      const char *page;
      std::string *text;
    } requests[] = {{"showTechsForVrell.php", &techsText},
                    {"showTilesetsForVrell.php", &tilesetsText},
                    {"showMapsForVrell.php", &mapsText},
                    {"showScenariosForVrell.php", &scenariosText}};
    for (int i = 0; i < 4; ++i) {
      // Reset for each request, so an earlier error isn't reported twice.
      int curlResult = CURLE_OK;
      *requests[i].text = SystemFlags::getHTTP(
          base + requests[i].page + versionParam + gameParam + (i == 0 ? uuidParam : ""), handle,
          -1, &curlResult);
      if (curlResult != CURLE_OK) {
        const std::string error =
            formatTranslation(lang.get("ModErrorGettingServerData"),
                              {curl_easy_strerror(static_cast<CURLcode>(curlResult))});
        // Counted from 1: a failure of the tileset request reads "#2" and the error. The line is
        // collected here because the console belongs to the main thread.
        consoleLines.push_back(cutNotice("#" + std::to_string(i + 1) + " " + error));
      }
      // After the fourth request this test is skipped, so the handle is cleaned up by the call
      // after the loop; the quit request is seen again in the line loop.
      if (i < 3 && callingThread->getQuitStatus()) {
        SystemFlags::cleanupHTTP(&handle);
        return;
      }
      // If the server can't be found or reached at the first request, the other three would fail
      // the same way, each after its own wait.
      if (i == 0 &&
          (curlResult == CURLE_COULDNT_RESOLVE_HOST || curlResult == CURLE_COULDNT_CONNECT)) {
        break;
      }
    }
    SystemFlags::cleanupHTTP(&handle);
  } else {
    masterServerMissing = true;
  }

  // The catalogues are built here, checksums and all, and handed over whole.
  std::vector<std::string> tilesetLines, techLines, mapLines;
  std::map<std::string, ModInfo> tilesets, techs, maps;
  // Ties each text to the line list and catalogue it fills, so one loop handles all three. The
  // scenario text is fetched but has no entry here.
  const struct {
    const std::string *text;
    std::vector<std::string> *lines;
    std::map<std::string, ModInfo> *catalogue;
    int kind;
  } lists[] = {{&tilesetsText, &tilesetLines, &tilesets, mdkTileset},
               {&techsText, &techLines, &techs, mdkTechtree},
               {&mapsText, &mapLines, &maps, mdkMap}};
  for (const auto &list : lists) {
    Shared::PlatformCommon::splitByDelimiter(*list.text, *list.lines, "\n");
    for (const std::string &line : *list.lines) {
      // Asked for each line, since a line can cost a checksum over a whole folder. Leaving here
      // posts nothing, so the lobby doesn't get half a catalogue.
      if (callingThread->getQuitStatus()) return;
      ModInfo info;
      // Lines that don't parse are skipped. If a name occurs twice, the later line wins.
      if (parseModLine(line, list.kind, info)) (*list.catalogue)[info.name] = info;
    }
  }
  // Everything is captured by copy, as the locals of this thread are gone when the main thread
  // runs the effect.
  postWorkerEffect([this, consoleLines, masterServerMissing, tilesetLines, techLines, mapLines,
                    tilesets, techs, maps] {
    for (const std::string &line : consoleLines)
      console.addLine(line, true, -1, white, false, false);
    if (masterServerMissing) {
      console.addLine(Lang::getInstance().get("MasterServerMissing"), true, -1, white, false,
                      false);
    }
    // The raw lines are replaced, while the catalogues below are merged: entries already there
    // under other names stay.
    modTilesetLines = tilesetLines;
    modTechtreeLines = techLines;
    modMapLines = mapLines;
    for (const auto &[name, info] : tilesets) modTilesetInfo[name] = info;
    for (const auto &[name, info] : techs) modTechtreeInfo[name] = info;
    for (const auto &[name, info] : maps) modMapInfo[name] = info;
  });
  // The fetch is done once, so the thread is asked to end instead of calling the task again.
  callingThread->signalQuit();
}

// Returns false and leaves info untouched for a line that can't be parsed. On success info also
// gets the checksum of the local copy, to be held against the listed one.
bool MenuStateConnectedGame::parseModLine(const std::string &line, int kind, ModInfo &info) {
  // Any kind other than tileset and map is read as a tech tree.
  const ModKind type = kind == mdkTileset ? mkTileset : kind == mdkMap ? mkMap : mkTechtree;
  std::optional<ModInfo> parsed = parseModListLine(type, line);
  if (!parsed) return false;
  info = std::move(*parsed);
  if (kind == mdkMap) {
    info.localCrc = getMapCRC(info.name);
  } else {
    const std::vector<std::string> folders =
        Config::getInstance().getPathListForType(kind == mdkTileset ? dfTilesets : dfTechs);
    uint32_t sum = 0;
    // The second folder of the path list is tried first, and the first one if there is no second
    // or its sum is 0. A sum of 0 is taken as nothing found, so an item in neither folder ends
    // with the text "0".
    if (folders.size() > 1) {
      sum = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
          folders[1] + "/" + info.name + "/*", ".xml", nullptr, true);
    }
    if (sum == 0 && !folders.empty()) {
      sum = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
          folders[0] + "/" + info.name + "/*", ".xml", nullptr, true);
    }
    info.localCrc = std::to_string(sum);
  }
  return true;
}

std::string MenuStateConnectedGame::refreshTilesetModInfo(const std::string &line) {
  return refreshModInfo(line, mdkTileset, modTilesetInfo);
}

std::string MenuStateConnectedGame::refreshTechModInfo(const std::string &line) {
  return refreshModInfo(line, mdkTechtree, modTechtreeInfo);
}

std::string MenuStateConnectedGame::refreshMapModInfo(const std::string &line) {
  return refreshModInfo(line, mdkMap, modMapInfo);
}

// Parses one line again, including its local checksum, and stores the result under its name,
// replacing an older entry. Returns that name, or an empty text if the line doesn't parse; the
// catalogue is then unchanged.
std::string MenuStateConnectedGame::refreshModInfo(const std::string &line, int kind,
                                                   std::map<std::string, ModInfo> &catalogue) {
  ModInfo info;
  if (!parseModLine(line, kind, info)) return "";
  catalogue[info.name] = info;
  return info.name;
}

// Gives the sum as decimal text. A map found nowhere gives an empty text, unlike tilesets and tech
// trees, which give "0".
std::string MenuStateConnectedGame::getMapCRC(const std::string &mapName) {
  const std::vector<std::string> folders = Config::getInstance().getPathListForType(dfMaps);
  if (folders.empty()) return "";
  std::string file = (folders.size() > 1 ? folders[1] : folders[0]) + "/" + mapName;
  // The same order as for folders: the second path if there is one, then the first.
  if (!Shared::PlatformCommon::fileExists(file)) file = folders[0] + "/" + mapName;
  if (!Shared::PlatformCommon::fileExists(file)) return "";
  Shared::Util::Checksum sum;
  sum.addFile(file);
  return std::to_string(sum.getSum());
}

}  // namespace Game
}  // namespace Vrell
