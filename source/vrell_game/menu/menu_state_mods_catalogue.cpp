// The mod centre's catalogue: the master server's four lists, the local folders, the records
// with their local checksums and the rows, built once per visit on the catalogue task thread.
#include <curl/curl.h>

#include <cstdio>
#include <exception>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/texture.h"
#include "menu/menu_state_mods.h"
#include "menu/mod_list_line.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/shell_command.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::BaseThread;
using Shared::Util::SystemFlags;

namespace {

// The master server's page that lists the kind.
const char *pageOf(ModKind kind) {
  // Scenarios share the default branch, so every value passed in yields a page name and the
  // function has no failing case.
  switch (kind) {
    case mkTechtree:
      return "showTechsForVrell.php";
    case mkTileset:
      return "showTilesetsForVrell.php";
    case mkMap:
      return "showMapsForVrell.php";
    default:
      return "showScenariosForVrell.php";
  }
}

// The translation with its one "%s" replaced: translations come from files the player may
// change, so they are never used as printf patterns.
std::string withValue(const std::string &pattern, const std::string &value) {
  // Only the first "%s" is replaced. A pattern without one comes back unchanged and the value is
  // dropped, so a translation lacking the placeholder loses the detail but still shows.
  std::string text = pattern;
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

std::string MenuStateMods::withSlash(std::string path) {
  if (!path.empty()) Shared::PlatformCommon::ensureTrailingSlash(path);
  return path;
}

std::vector<std::string> MenuStateMods::folderList(ModKind kind) const {
  // The order of this list carries meaning: the code below takes index 1 as the player's own
  // folder, and the checksum routines walk the list from its end so that this copy wins.
  return Config::getInstance().getPathListForType(members(kind).folderKind);
}

ModState modStateOf(const ModCatalogue &catalogue, const std::vector<std::string> &localNames,
                    const std::string &name) {
  // The local list is asked first, so a name that is not on disk is available whatever its record
  // says. For a local name with a record, crc "123" beside localCrc "123" gives installed, and
  // "123" beside "456" gives conflict.
  bool local = false;
  for (const std::string &each : localNames) {
    if (each == name) {
      local = true;
      break;
    }
  }
  if (!local) return ModState::available;
  auto found = catalogue.find(name);
  if (found == catalogue.end()) return ModState::onlyLocal;
  return found->second.crc == found->second.localCrc ? ModState::installed : ModState::conflict;
}

std::string MenuStateMods::localFolderChecksum(const std::vector<std::string> &folders,
                                               const std::string &name,
                                               const std::map<std::string, bool> &checkedPaths) {
  // Zero doubles as "nothing found yet": the loop goes on to the next folder until a sum is
  // non-zero. An item found nowhere therefore ends as the text for 0, whereas mapChecksumIn
  // returns an empty text for a missing map.
  uint32_t sum = 0;
  // The user's own copy first: that is the one a match would load.
  for (auto folder = folders.rbegin(); folder != folders.rend() && sum == 0; ++folder) {
    // An item that is not there sums to 0; asking would only write a cache entry for it.
    if (!Shared::PlatformCommon::isDirectory(*folder + "/" + name)) continue;
    // The pattern is also the key into checkedPaths, so it must be spelled the same way wherever
    // that map is filled. Only the presence of the key counts; the bool stored under it is not
    // read.
    const std::string pattern = *folder + "/" + name + "/*";
    const bool fresh = checkedPaths.find(pattern) == checkedPaths.end();
    sum = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr,
                                                                           fresh);
  }
  return Shared::Util::formatUInt(sum);
}

std::string MenuStateMods::mapChecksumIn(const std::vector<std::string> &folders,
                                         const std::string &name) {
  // The first existing file from the end of the list decides, whatever its sum is; unlike
  // localFolderChecksum, a sum of 0 does not send the search on to the next folder.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    const std::string file = *folder + "/" + name;
    if (Shared::PlatformCommon::fileExists(file)) {
      Shared::Util::Checksum checksum;
      checksum.addFile(file);
      return Shared::Util::formatUInt(checksum.getSum());
    }
  }
  return "";
}

std::string MenuStateMods::localMapChecksum(const std::string &name) const {
  return mapChecksumIn(Config::getInstance().getPathListForType(dfMaps), name);
}

Shared::Map::MapInfo MenuStateMods::loadMapInfo(const std::string &file) {
  try {
    Lang &lang = Lang::getInstance();
    Shared::Map::MapPreview::loadMapInfo(file, &mapInfo, lang.get("MaxPlayers"), lang.get("Size"),
                                         true);
  } catch (const std::exception &e) {
    // rfind with position 0 tests only the start of the text, so an error that already has this
    // prefix passes through unchanged instead of being wrapped twice. Other errors gain the file
    // name below.
    const std::string reason = e.what();
    // The reader's own error already names the file.
    if (reason.rfind("Error loading map file: [", 0) == 0) throw;
    throw korvane_runtime_error("Error loading map file: [" + file + "] msg: " + reason);
  }
  return mapInfo;
}

std::string MenuStateMods::parseLine(ModKind kind, const std::string &line, ModCatalogue &catalogue,
                                     const std::map<std::string, bool> &checkedPaths,
                                     const std::vector<std::string> &folders) {
  // A line that does not parse leaves the catalogue untouched and yields the empty text, which
  // buildRows takes as "no row for this line".
  std::optional<ModInfo> parsed = parseCatalogueLine(kind, line);
  if (!parsed) return "";
  ModInfo &record = *parsed;
  record.localCrc = kind == mkMap ? mapChecksumIn(folders, record.name)
                                  : localFolderChecksum(folders, record.name, checkedPaths);
  // Copied before the record is moved into the map, because the return value would otherwise be
  // read from a moved-from string. A name that is already in the catalogue has its record
  // overwritten.
  const std::string name = record.name;
  catalogue[name] = std::move(record);
  return name;
}

// This and the three wrappers below write straight into the screen's own catalogues and read the
// folder list for each line. buildRows and the refresh thread call parseLine directly, with one
// folder list for the whole batch.
std::string MenuStateMods::parseTechtreeLine(const std::string &line) {
  return parseLine(mkTechtree, line, techCatalogue, checkedCrcPaths, folderList(mkTechtree));
}
std::string MenuStateMods::parseTilesetLine(const std::string &line) {
  return parseLine(mkTileset, line, tilesetCatalogue, checkedCrcPaths, folderList(mkTileset));
}
std::string MenuStateMods::parseMapLine(const std::string &line) {
  return parseLine(mkMap, line, mapCatalogue, checkedCrcPaths, folderList(mkMap));
}
std::string MenuStateMods::parseScenarioLine(const std::string &line) {
  return parseLine(mkScenario, line, scenarioCatalogue, checkedCrcPaths, folderList(mkScenario));
}

void MenuStateMods::scanLocal(ModKind kind, std::vector<std::string> &localNames,
                              std::vector<std::string> &userNames) const {
  const std::vector<std::string> folders = folderList(kind);
  localNames.clear();
  userNames.clear();
  if (kind == mkMap) {
    localNames = Shared::Map::MapPreview::findAllValidMaps(folders, "", false, false);
    // During a refresh this exception is caught in the worker, which then delivers no result, so
    // the map names and records shown before stay in place.
    if (localNames.empty()) throw korvane_runtime_error("No maps were found!");
    if (folders.size() > 1) {
      userNames = Shared::Map::MapPreview::findAllValidMaps(folders, "", true, false);
    }
    return;
  }
  Shared::PlatformCommon::findDirsInPathList(folders, localNames);
  // userNames comes from the second folder alone, while localNames covers all folders. With a
  // single folder configured, userNames stays empty and buildRows adds no local-only rows.
  if (folders.size() > 1) Shared::PlatformCommon::findDirs(withSlash(folders[1]), userNames);
}

void MenuStateMods::scanLocalTechtrees() {
  scanLocal(mkTechtree, techLocalNames, techUserNames);
}
void MenuStateMods::scanLocalTilesets() {
  scanLocal(mkTileset, tilesetLocalNames, tilesetUserNames);
}
void MenuStateMods::scanLocalMaps() {
  scanLocal(mkMap, mapLocalNames, mapUserNames);
}
void MenuStateMods::scanLocalScenarios() {
  scanLocal(mkScenario, scenarioLocalNames, scenarioUserNames);
}

void MenuStateMods::refreshTechtreeRecords() {
  startRefresh(mkTechtree);
}
void MenuStateMods::refreshTilesetRecords() {
  startRefresh(mkTileset);
}
void MenuStateMods::refreshMapRecords() {
  startRefresh(mkMap);
}
void MenuStateMods::refreshScenarioRecords() {
  startRefresh(mkScenario);
}

bool MenuStateMods::refreshPending() const {
  {
    // The two locks are taken one after the other, never nested. The checks follow the way the
    // work travels: first a download event that asks for a refresh, then the queue, the running
    // thread and the finished result.
    ScopedMutexLock lock(&downloadEventsMutex, KORVANE_MUTEX_OWNER_ID);
    for (const PendingDownloadEvent &event : pendingDownloadEvents)
      if (event.refresh) return true;
  }
  ScopedMutexLock lock(&refreshMutex, KORVANE_MUTEX_OWNER_ID);
  return refreshRunning || !finishedRefreshes.empty() || !queuedRefreshes.empty();
}

void MenuStateMods::startRefresh(ModKind kind) {
  ScopedMutexLock lock(&refreshMutex, KORVANE_MUTEX_OWNER_ID);
  // The task writes the reply lines until it hands its lists over.
  if (refreshRunning || !listsHandedOver.load(std::memory_order_acquire)) {
    queuedRefreshes.push_back(kind);
    return;
  }
  // Joining while holding refreshMutex cannot deadlock: the worker clears refreshRunning as its
  // last step under this same lock, so once the flag reads false here the worker needs the lock no
  // more. The join is required because assigning to a joinable std::thread terminates the program.
  if (refreshThread.joinable()) refreshThread.join();
  // Set before the thread exists, so that refreshPending reports the work from this moment and a
  // second call queues its kind instead of starting another thread.
  refreshRunning = true;
  // The stored reply lines no longer change once the lists are published; the checked paths
  // are taken as they stand now.
  refreshThread = std::thread([this, kind, checkedPaths = checkedCrcPaths] {
    RefreshResult result;
    result.kind = kind;
    std::string failure;
    // An exception leaving a std::thread function ends the program, so failures are turned into
    // text here and logged below.
    try {
      scanLocal(kind, result.localNames, result.userNames);
      const std::vector<std::string> folders = folderList(kind);
      for (const std::string &line : *members(kind).lines) {
        parseLine(kind, line, result.catalogue, checkedPaths, folders);
      }
    } catch (const std::exception &e) {
      failure = e.what();
    }
    ScopedMutexLock done(&refreshMutex, KORVANE_MUTEX_OWNER_ID);
    // A refresh that failed part-way is dropped whole; the half-filled result never reaches the
    // screen.
    if (failure.empty()) {
      finishedRefreshes.push_back(std::move(result));
    } else {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n",
                               KORVANE_BARE_LOCATION_ARGS, failure.c_str());
    }
    // Cleared for success and failure alike, under the same lock that covers the push of the
    // result. Thus refreshPending sees either a running thread or a finished result, with no gap
    // between them.
    refreshRunning = false;
  });
}

void MenuStateMods::applyFinishedRefresh() {
  // Both lists are swapped out under the lock and worked on after its release, since startRefresh
  // takes refreshMutex itself and the worker should not wait while records are copied.
  std::vector<RefreshResult> finished;
  std::vector<ModKind> next;
  {
    ScopedMutexLock lock(&refreshMutex, KORVANE_MUTEX_OWNER_ID);
    finished.swap(finishedRefreshes);
    if (!refreshRunning && listsHandedOver.load(std::memory_order_acquire)) {
      next.swap(queuedRefreshes);
    }
  }
  for (RefreshResult &result : finished) {
    // The name lists are replaced whole, but the catalogue is merged: a record missing from the
    // new result stays, and its address stays valid because std::map does not move its nodes.
    KindMembers &kind = members(result.kind);
    // Assigned in place: selectedModInfo and the rows keep pointing at the same records.
    for (auto &[name, record] : result.catalogue) (*kind.catalogue)[name] = std::move(record);
    *kind.localNames = std::move(result.localNames);
    *kind.userNames = std::move(result.userNames);
  }
  // Only one refresh runs at a time. With tech trees and maps queued, the first call starts the
  // tech trees and the second finds refreshRunning set and puts the maps back in the queue for a
  // later update.
  for (ModKind kind : next) startRefresh(kind);
}

void MenuStateMods::joinRefresh() {
  {
    ScopedMutexLock lock(&refreshMutex, KORVANE_MUTEX_OWNER_ID);
    queuedRefreshes.clear();
  }
  // The lock must be released before this join, because the worker takes refreshMutex to deliver
  // its result and would otherwise wait for the thread that waits for it. The queue is emptied
  // first so that no queued kind is started afterwards.
  if (refreshThread.joinable()) refreshThread.join();
}

void MenuStateMods::queueConsoleLine(const std::string &line) {
  ScopedMutexLock lock(&taskMessagesMutex, KORVANE_MUTEX_OWNER_ID);
  // Runs on the task thread, so the line is only stored here; flushTaskMessages passes it to the
  // console. A line of 9000 bytes keeps its first 8095, a shorter one is kept whole.
  pendingConsoleLines.push_back(line.substr(0, maxMessageLength));
}

bool MenuStateMods::checkArchiveTool() {
  Config &config = Config::getInstance();
  const std::string command = config.getString("FileArchiveExtractCommand", "");
  const int expected = config.getInt("FileArchiveExtractCommandSuccessResult", "0");
  // The shell runs an empty command and reports success: that is no tool at all.
  return !command.empty() && Shared::PlatformCommon::runShellCommand(command, expected, nullptr);
}

bool MenuStateMods::fetchCatalogue(BaseThread *callingThread, std::string replies[4]) {
  Config &config = Config::getInstance();
  const std::string base = config.getString("Masterserver", "");
  // False means only that the task was told to quit. A missing server address or a failed page
  // still returns true with empty replies, so the rows for the player's own items are built
  // without a network.
  if (base.empty()) {
    queueConsoleLine(Lang::getInstance().get("MasterServerMissing"));
    return true;
  }
  CURL *handle = SystemFlags::initHTTP();
  // Releases the handle on every way out, including the early return on quit and an exception. One
  // handle serves all four requests.
  struct Release {
    CURL **handle;
    ~Release() { SystemFlags::cleanupHTTP(handle); }
  } release{&handle};
  // This value comes first after the page name and has to open the query with "?", since the
  // version and player parameters that follow it begin with "&".
  const std::string versionParam = config.getString("phpVersionParam", "?version=0.1");
  const std::string version = "&vrellVersion=" + SystemFlags::escapeURL(getGameVersion(), handle);
  const std::string player =
      "&uuid=" + SystemFlags::escapeURL(config.getString("PlayerId", ""), handle);
  // Reply order: tech trees, tilesets, maps, scenarios.
  const ModKind order[4] = {mkTechtree, mkTileset, mkMap, mkScenario};
  // The index ties each page to its reply: simpleTask reads 0 as tech trees, 1 as tilesets, 2 as
  // maps and 3 as scenarios. Changing the order here means changing it there.
  for (int i = 0; i < 4; ++i) {
    const std::string url =
        base + pageOf(order[i]) + versionParam + version + (order[i] == mkTechtree ? player : "");
    int code = 0;
    replies[i] = SystemFlags::getHTTP(url, handle, -1, &code);
    if (code != 0) {
      // Text received before an error could be a truncated list, so it is discarded. The message
      // counts from 1: a failure of the tileset page is reported as "#2".
      replies[i].clear();
      queueConsoleLine(std::string("#").append(std::to_string(i + 1)) + " " +
                       withValue(Lang::getInstance().get("ModErrorGettingServerData"),
                                 curl_easy_strerror(static_cast<CURLcode>(code))));
      // Without a resolvable or reachable server the other pages cannot come either.
      if (i == 0 && (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT)) break;
    }
    // The last page needs no check here because the caller tests for quitting right after this
    // function returns.
    if (i < 3 && callingThread->getQuitStatus()) return false;
  }
  return true;
}

std::string MenuStateMods::countForLocalOnly(ModKind kind, const std::string &name) {
  // Called only for kinds with count labels, so anything but a tech tree is treated as a map. The
  // names come from userNames, which is filled only when a second folder exists, so userFolder is
  // not empty for them.
  const std::vector<std::string> folders = folderList(kind);
  const std::string userFolder = folders.size() > 1 ? withSlash(folders[1]) : "";
  if (kind == mkTechtree) {
    std::vector<std::string> factions;
    Shared::PlatformCommon::findAll(userFolder + name + "/factions/*.", factions, false, false);
    return std::to_string(factions.size());
  }
  return std::to_string(loadMapInfo(userFolder + name).players);
}

void MenuStateMods::addRow(KindMembers &kind, const std::string &name,
                           const std::string &countText) {
  // The unique_ptr owns the button while it is being set up, so an exception there does not leak
  // it. Afterwards the list holds a raw pointer, which has to be deleted explicitly.
  auto row = std::make_unique<GraphicButton>();
  row->init(kind.columnX, rowTopY, rowWidth, rowHeight);
  row->setText(name);
  row->setUseCustomTexture(true);
  row->setCustomTexture(CoreData::getInstance().getCustomTexture());
  kind.rows->push_back(row.release());
  if (kind.countLabels == nullptr) return;
  auto label = std::make_unique<GraphicLabel>();
  // Places the count 10 pixels right of the row: 10 + 200 + 10 = 220 for tech trees and 270 + 200
  // + 10 = 480 for maps. Row and label are added together, so both lists share their indices.
  label->init(kind.columnX + rowWidth + 10, rowTopY, countLabelWidth, 20, false,
              Shared::Graphics::Vec3f(1, 1, 1));
  label->setText(countText);
  kind.countLabels->push_back(label.release());
}

bool MenuStateMods::buildRows(ModKind kindId, const std::string &reply, BaseThread *callingThread) {
  KindMembers &kind = members(kindId);
  auto quitting = [callingThread] {
    return callingThread != nullptr && callingThread->getQuitStatus();
  };
  if (quitting()) return false;
  // The lines are kept as a member because a later refresh parses them again without asking the
  // server. Rows and catalogue are not cleared here, so a second call for the same kind appends to
  // them.
  kind.lines->clear();
  Shared::PlatformCommon::splitByDelimiter(reply, *kind.lines, "\n");
  // Tilesets are the first kind simpleTask builds, so this marks the change from loading to
  // summing for all four kinds.
  if (kindId == mkTileset) catalogueState = csCalculatingChecksums;
  scanLocal(kindId, *kind.localNames, *kind.userNames);
  const std::vector<std::string> folders = folderList(kindId);
  for (const std::string &line : *kind.lines) {
    if (quitting()) return false;
    const std::string name = parseLine(kindId, line, *kind.catalogue, checkedCrcPaths, folders);
    if (!name.empty()) addRow(kind, name, kind.countLabels ? kind.catalogue->at(name).count : "");
  }
  for (const std::string &name : *kind.userNames) {
    if (quitting()) return false;
    // A user item the server also lists got its row in the loop above; without this test it would
    // appear twice.
    if (kind.catalogue->count(name) != 0) continue;
    addRow(kind, name, kind.countLabels ? countForLocalOnly(kindId, name) : "");
  }
  return true;
}

void MenuStateMods::publishCounts() {
  for (ModKind kind : {mkTileset, mkTechtree, mkMap, mkScenario}) {
    // The index requires the four kinds to be numbered 1 to 4. The release store pairs with the
    // acquire load in flushTaskMessages, so whoever sees a count also sees the finished rows
    // behind it.
    publishedCounts[kind - 1].store(static_cast<int>(members(kind).rows->size()),
                                    std::memory_order_release);
  }
}

void MenuStateMods::simpleTask(BaseThread *callingThread) {
  if (callingThread->getQuitStatus()) return;
  Shared::Platform::Mutex *ownerLock = callingThread->getMutexThreadOwnerValid();
  if (ownerLock == nullptr) return;
  ScopedMutexLock lock(ownerLock, KORVANE_MUTEX_OWNER_ID);
  // Both conditions are tested again because they may have changed while this thread waited for
  // the owner's lock, which it then holds until it returns.
  if (callingThread->getQuitStatus() || !callingThread->getThreadOwnerValid()) return;

  // A missing tool only raises a notice; the catalogue is still fetched and listed.
  if (!checkArchiveTool()) {
    ScopedMutexLock messages(&taskMessagesMutex, KORVANE_MUTEX_OWNER_ID);
    pendingArchiveNotice = true;
  }
  catalogueState = csLoadingList;
  std::string replies[4];
  if (!fetchCatalogue(callingThread, replies)) return;
  if (callingThread->getQuitStatus()) return;
  if (!buildRows(mkTileset, replies[1], callingThread)) return;
  if (!buildRows(mkTechtree, replies[0], callingThread)) return;
  if (!buildRows(mkMap, replies[2], callingThread)) return;
  if (!buildRows(mkScenario, replies[3], callingThread)) return;
  if (callingThread->getQuitStatus()) return;
  publishCounts();
  // From here on refreshes may read the reply lines; those queued earlier start with the next
  // applyFinishedRefresh. When the task quits early this is never reached, so the flag stays false
  // and the refreshes stay queued.
  listsHandedOver.store(true, std::memory_order_release);
  catalogueState = csIdle;
  callingThread->signalQuit();
}

void MenuStateMods::flushTaskMessages() {
  std::vector<std::string> lines;
  bool notice = false;
  {
    ScopedMutexLock lock(&taskMessagesMutex, KORVANE_MUTEX_OWNER_ID);
    lines.swap(pendingConsoleLines);
    // Swapping with false also resets the flag, so the notice appears once. The console and
    // message box are used after the lock is released, which keeps the task from waiting on them.
    std::swap(notice, pendingArchiveNotice);
  }
  for (const std::string &line : lines) {
    console.addLine(line, true, -1, Shared::Graphics::Vec3f(1, 1, 1), false, false);
  }
  if (notice) {
    Lang &lang = Lang::getInstance();
    mainMessageBoxPurpose = 0;
    mainMessageBox.init(lang.get("Ok"), 450);
    showMessageBox(lang.get("ModRequires7z"), lang.get("Notice"), true);
  }
  for (ModKind kind : {mkTileset, mkTechtree, mkMap, mkScenario}) {
    const int count = publishedCounts[kind - 1].load(std::memory_order_acquire);
    if (count < 0) continue;
    // Back to -1, so that later updates skip this kind and do not throw the player's scroll
    // position back to the top. A count of 0 is a real result and still sets up the bar.
    publishedCounts[kind - 1].store(-1, std::memory_order_relaxed);
    GraphicScrollBar &bar = *members(kind).scrollBar;
    bar.setElementCount(count);
    bar.setVisibleSize(visibleRows);
    bar.setVisibleStart(0);
    listsShown = true;
  }
}

}  // namespace Game
}  // namespace Vrell
