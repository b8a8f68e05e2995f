// Where the download thread looks for each kind of content on the lobby host, how it fetches
// it (one file, one archive, or a folder tree through name listings) and how archives unpack.
#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/common/folder_operations.h"
#include "platform/common/path_util.h"
#include "platform/posix/ftp_listing.h"
#include "platform/posix/miniftpclient.h"
#include "platform/posix/miniftpserver.h"
#include "platform/win32/wide_path.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;
namespace fs = std::filesystem;

namespace {

// The order matters: handleMapRequest tries the first extension before the second on each account,
// and downloadMap leaves a name alone that already ends in one of them.
const char *const mapExtensions[] = {".kvq", ".vxb"};
// Names in a tileset's listing that are known to be folders, so getFolderContents lists them at
// once instead of first trying to fetch them as files.
const char *const tilesetSubfolders[] = {"models", "textures", "sounds"};
// Also serves as a marker: handleTechtreeRequest compares a result's text with it to tell a failed
// unpacking from a failed download. Another failure must not use the same text.
const char *const extractFailedText = "failed to extract archive!";

FTPClientResult failed(const std::string &text = "") {
  return FTPClientResult(FTPClientResultKind::Fail, text);
}

// Takes its argument by value, so the caller's path keeps its form and only the returned copy ends
// in a slash.
std::string withSlash(std::string folder) {
  ensureTrailingSlash(folder);
  return folder;
}

// What a transfer's result says when the host has no file of that name.
const std::string &fileNotFoundText() {
  // getFolderContents compares this with a result's text to guess that a listed name is a folder,
  // so the text a transfer reports must stay curl's own.
  static const std::string text = curl_easy_strerror(CURLE_REMOTE_FILE_NOT_FOUND);
  return text;
}

bool isTilesetSubfolder(const std::string &name) {
  return std::find(std::begin(tilesetSubfolders), std::end(tilesetSubfolders), name) !=
         std::end(tilesetSubfolders);
}

// Unlike removeFolder, takes entries whose names begin with '.' too: a host's listing may name
// such files. Links are removed, never followed.
void removeWholeTree(const std::string &path) {
  std::error_code error;
  fs::remove_all(fs::path(Shared::Platform::utf8PathToWide(path)), error);
}

// Every entry below folder is a plain file or folder lying inside it; a link, device, pipe or
// socket refuses the whole archive.
bool stagedEntriesAreSafe(const fs::path &folder) {
  // The walk does not descend into linked folders, and lstat looks at a link itself rather than
  // its target, so a link is refused as neither file nor folder.
  std::error_code error;
  const std::string root = resolvedPath(folder.string());
  for (fs::recursive_directory_iterator entry(folder, fs::directory_options::none, error), end;
       !error && entry != end; entry.increment(error)) {
    struct stat info {};
    if (::lstat(entry->path().c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return false;
    if (!liesInFolder(entry->path().string(), root)) return false;
  }
  // A folder that cannot be read ends the loop early with error set; entries that were not looked
  // at therefore count as a refusal, not as a pass.
  return !error;
}

// Moves from into to, merging folders and replacing files (and links, which are replaced and
// never written through), as an extraction over the folder would have.
bool moveInto(const fs::path &from, const fs::path &to) {
  // symlink_status does not follow links: a dangling link at the target still counts as existing,
  // and a link to a folder does not count as a folder, so it is replaced instead of merged into.
  std::error_code error;
  const fs::file_status target = fs::symlink_status(to, error);
  const bool exists = fs::exists(target);
  if (fs::is_directory(fs::symlink_status(from, error))) {
    if (exists && fs::is_directory(target)) {
      // Listed first: the loop moves entries out of the folder it would otherwise be reading.
      std::vector<fs::path> children;
      for (const fs::directory_entry &child : fs::directory_iterator(from, error))
        children.push_back(child.path());
      if (error) return false;
      for (const fs::path &child : children)
        if (!moveInto(child, to / child.filename())) return false;
      // The merged source folder itself stays behind, emptied of its children; unpackArchive
      // clears it away with the staging folder.
      return true;
    }
    // A file or link stands where a folder has to go, and rename cannot put a folder over it, so
    // it is removed first. If the removal fails, the rename fails too and reports it.
    if (exists) fs::remove(to, error);
    fs::rename(from, to, error);
    return !error;
  }
  // A file never replaces a folder, since that would throw away everything inside it.
  if (exists && fs::is_directory(target)) return false;
  // Rename swaps out an existing file or link in one step, and a link's target stays untouched.
  fs::rename(from, to, error);
  return !error;
}

}  // namespace

// Runs the configured command with no arguments added here and compares its outcome with the
// success code. The request handlers ask this before they fetch something that needs unpacking.
bool FTPClientThread::extractorInstalled() {
  // An empty command would run an empty shell line, which always succeeds.
  return !fileArchiveExtractCommand.empty() &&
         runShellCommand(fileArchiveExtractCommand, fileArchiveExtractCommandSuccessResult,
                         nullptr);
}

// The configured extension carries its dot and the one taken from the path does not, hence the
// added ".". With ".7z" configured, "pack.7z" gives "7z" and matches. An empty setting means that
// nothing is an archive.
bool FTPClientThread::isArchiveFile(const std::string &path) const {
  const std::string extension = getFileExtension(path);
  return !fileArchiveExtension.empty() && "." + extension == fileArchiveExtension;
}

// Goes from staging to content in a fixed order: extract, check the kind of each entry, check the
// names at the top, move. Nothing reaches outputFolder before all checks have passed. notify marks
// the archive of an item (tileset, tech tree, scenario): it turns on the events, the rule on the
// item's own folder and the removal of the archive. On success the download's own result is handed
// back unchanged.
FTPClientResult FTPClientThread::unpackArchive(const std::string &itemName,
                                               const std::string &outputFolder,
                                               const std::string &archive, bool notify,
                                               const FTPClientResult &downloaded) {
  // Archives come from strangers: they unpack into an empty folder of their own, which is
  // checked before anything of it moves into the content folder.
  std::string stagingTemplate =
      Shared::Platform::utf8PathToWide(withSlash(outputFolder) + ".unpack-XXXXXX");
  // mkdtemp writes the chosen name over the XXXXXX, so the path may be taken from stagingTemplate
  // only after this call. The folder lies inside outputFolder, which lets moveInto work with plain
  // renames instead of copies.
  if (::mkdtemp(stagingTemplate.data()) == nullptr) {
    std::printf("Cannot make a folder to unpack [%s] in [%s]\n", archive.c_str(),
                outputFolder.c_str());
    return failed(extractFailedText);
  }
  const fs::path staging(stagingTemplate);
  if (notify) {
    ScopedMutexLock lock(&callbackMutex, KORVANE_MUTEX_OWNER_ID);
    // Written under callbackMutex, the same lock under which callbackObject is read and called.
    extractingItemName = itemName;
    if (callbackObject != nullptr) {
      callbackObject->FTPClient_CallbackEvent(
          itemName, FTPClientEventKind::ExtractProgress,
          FTPClientResult(FTPClientResultKind::Success, "extracting"), nullptr);
    }
  }
  // Each later step runs only while refusal is empty, so the first reason found is the one
  // reported.
  std::string refusal = extractInto(itemName, staging, archive, notify);
  if (refusal.empty() && !stagedEntriesAreSafe(staging))
    refusal = "an entry is neither a plain file nor a folder";
  std::error_code error;
  std::vector<fs::path> entries;
  if (refusal.empty()) {
    // The entries are collected before any of them moves, because the loop must not read a folder
    // while it is being emptied.
    for (const fs::directory_entry &entry : fs::directory_iterator(staging, error))
      entries.push_back(entry.path());
    if (error) refusal = "cannot read the unpacked entries";
  }
  // An item's archive holds the item's own folder and nothing beside it: anything else would
  // land among the player's other content.
  for (std::size_t i = 0; notify && refusal.empty() && i < entries.size(); ++i) {
    // For an item "forest", a single folder "forest" passes. A "readme.txt" beside it, or a plain
    // file named "forest", refuses the archive. Without notify this loop does not run, and the top
    // entries may have other names.
    if (entries[i].filename() != fs::path(Shared::Platform::utf8PathToWide(itemName)) ||
        !fs::is_directory(fs::symlink_status(entries[i], error)))
      refusal = "entry [" + entries[i].filename().string() + "] is not the item's own folder";
  }
  // An archive without entries passes the loop above untouched, so it needs a test of its own.
  if (notify && refusal.empty() && entries.empty()) refusal = "the item's own folder is missing";
  bool ok = refusal.empty();
  if (!ok) {
    std::printf("Archive [%s] from %s refused: %s\n", archive.c_str(), serverUrl.c_str(),
                refusal.c_str());
    SystemFlags::handleDebug(SystemFlags::debugError, "Archive [%s] from %s refused: %s\n",
                             archive.c_str(), serverUrl.c_str(), refusal.c_str());
  }
  if (ok) {
    const fs::path destination(Shared::Platform::utf8PathToWide(outputFolder));
    // Stops at the first entry that cannot be moved; ok then turns the whole result into a
    // failure.
    for (std::size_t i = 0; ok && i < entries.size(); ++i)
      ok = moveInto(entries[i], destination / entries[i].filename());
  }
  // Runs after success and after refusal alike, so that no staging folder is left among the
  // content.
  removeWholeTree(staging.string());
  // Unpacked, the archive of an item is nothing but a second copy in the content folder.
  if (ok && notify) removeFile(archive);
  return ok ? downloaded : failed(extractFailedText);
}

// Maps.

FTPClientResult FTPClientThread::downloadMap(const FTPClientRequest &request,
                                             const std::string &user, const std::string &password,
                                             const std::string &extension) {
  // A request with a URL in its second part keeps its name as given, because the URL already
  // settles which file is meant. Without one, "river" with ".kvq" asks for "river.kvq", and the
  // local file in the maps folder gets that same name.
  std::string name = request.first;
  if (request.second.empty() && !endsWith(name, mapExtensions[0]) &&
      !endsWith(name, mapExtensions[1])) {
    name += extension;
  }
  TransferOptions options;
  options.createFolder = false;
  options.reportProgress = false;
  options.partialWhenDataArrived = false;
  return transfer(FTPClientEventKind::Map, request, name, withSlash(mapsPath.second) + name, user,
                  password, nullptr, options);
}

// One event goes out for each request, whatever happened: a refused name, a failed search and a
// success all end in the same deliverEvent call.
void FTPClientThread::handleMapRequest(const FTPClientRequest &request) {
  FTPClientResult result = failed();
  if (!isPlainRemoteName(request.first)) {
    // Stays as (Fail, "").
  } else if (!request.second.empty()) {
    result = downloadMap(request, "", "", "");
  } else {
    const std::string password = FTPServerThread::getAccountPassword();
    // Custom maps come before the stock ones. For "river" the order is river.kvq and river.vxb on
    // maps_custom, then the same two on maps.
    const std::pair<const char *, const char *> tries[] = {{"maps_custom", mapExtensions[0]},
                                                           {"maps_custom", mapExtensions[1]},
                                                           {"maps", mapExtensions[0]},
                                                           {"maps", mapExtensions[1]}};
    for (const auto &attempt : tries) {
      result = downloadMap(request, attempt.first, password, attempt.second);
      // Only Fail leads to the next try; every other outcome ends the search, and so does a
      // request to quit.
      if (result.first != FTPClientResultKind::Fail || getQuitStatus()) break;
    }
  }
  deliverEvent(request.first, FTPClientEventKind::Map, result, nullptr);
}

// Tilesets.

FTPClientResult FTPClientThread::getTilesetFromServer(const FTPClientRequest &request,
                                                      const std::string &subfolder,
                                                      const std::string &user,
                                                      const std::string &password, bool findArchive,
                                                      std::vector<std::string> &fetchedSubfolders) {
  // An archive is looked for only at the top of a tileset. A call with a subfolder comes from a
  // folder walk under way and goes on with that walk.
  if (subfolder.empty() && findArchive) {
    const std::string tilesetsFolder = withSlash(tilesetsPath.second);
    const std::string archiveName = request.first + fileArchiveExtension;
    FTPClientResult result = getFileFromServer(FTPClientEventKind::Tileset, request, archiveName,
                                               tilesetsFolder + archiveName, user, password);
    if (result.first == FTPClientResultKind::Success)
      result =
          unpackArchive(request.first, tilesetsFolder, tilesetsFolder + archiveName, true, result);
    return result;
  }
  return getFolderContents(request, subfolder, user, password, findArchive, fetchedSubfolders);
}

// Fetches the name list of one remote folder, then each name in it, and calls itself through
// getTilesetFromServer for folders. fetchedSubfolders is shared by all levels of one walk and
// keeps a folder from being fetched twice.
FTPClientResult FTPClientThread::getFolderContents(const FTPClientRequest &request,
                                                   const std::string &subfolder,
                                                   const std::string &user,
                                                   const std::string &password, bool findArchive,
                                                   std::vector<std::string> &fetchedSubfolders) {
  const std::string tilesetFolder = withSlash(tilesetsPath.second) + request.first + "/";
  // For the tileset "forest" and the subfolder "models" the remote path is "forest/models/", the
  // files go to "forest/models/" under the tilesets folder, and the listing is kept meanwhile as
  // "forest/models.tmp", beside the folder rather than in it.
  const std::string remotePath =
      subfolder.empty() ? request.first + "/" : request.first + "/" + subfolder + "/";
  const std::string destFolder =
      subfolder.empty() ? tilesetFolder : tilesetFolder + subfolder + "/";
  const std::string listingFile = subfolder.empty()
                                      ? withSlash(tilesetsPath.second) + request.first + ".tmp"
                                      : tilesetFolder + subfolder + ".tmp";

  std::vector<std::string> names;
  FTPClientResult result = getFileFromServer(FTPClientEventKind::Tileset, request, remotePath,
                                             listingFile, user, password, &names);
  if (result.first == FTPClientResultKind::Success) {
    // The names have been read into memory by now, so the listing file goes before the first real
    // file arrives.
    removeFile(listingFile);
    for (const std::string &name : names) {
      // Listed names come from the host and become parts of local paths, so one that is not a
      // plain name is skipped without failing the tileset.
      if (!isPlainRemoteName(name)) continue;
      if (isTilesetSubfolder(name)) {
        // Each subfolder once: a listing may name one inside another, or itself.
        if (std::find(fetchedSubfolders.begin(), fetchedSubfolders.end(), name) !=
            fetchedSubfolders.end()) {
          continue;
        }
        // Recorded before the call, not after it, so that the deeper levels already see the folder
        // as taken. The name is passed without the current subfolder, which means it is fetched
        // from the top of the tileset.
        fetchedSubfolders.push_back(name);
        result =
            getTilesetFromServer(request, name, user, password, findArchive, fetchedSubfolders);
      } else {
        // First tried as a file. If "units" listed in "models" is reported as not found, nested
        // becomes "models/units" and the walk tries it as a folder, whose result then replaces the
        // failed one.
        result = getFileFromServer(FTPClientEventKind::Tileset, request, remotePath + name,
                                   destFolder + name, user, password);
        // A name list tells no folder from a file: a name that is no file to fetch may be a
        // folder of the tileset, which comes in place.
        const std::string nested = subfolder.empty() ? name : subfolder + "/" + name;
        // Only the not-found text leads to a folder try. A lost connection or a full disk stays a
        // failure and ends the loop below.
        if (result.first == FTPClientResultKind::Fail && result.second == fileNotFoundText() &&
            std::find(fetchedSubfolders.begin(), fetchedSubfolders.end(), nested) ==
                fetchedSubfolders.end()) {
          fetchedSubfolders.push_back(nested);
          result =
              getTilesetFromServer(request, nested, user, password, findArchive, fetchedSubfolders);
        }
      }
      // One missing piece ends the walk, and each level above sees the same result and stops as
      // well.
      if (result.first != FTPClientResultKind::Success) break;
      if (getQuitStatus()) {
        // A quit turns even a good last transfer into a failure, because the tileset is
        // incomplete.
        result = failed();
        break;
      }
    }
  }
  if (result.first != FTPClientResultKind::Success && !findArchive) {
    // tilesetFolder is the top of the tileset at every depth, so a failure in one subfolder
    // discards all that was fetched and leaves no half tileset behind.
    removeWholeTree(tilesetFolder);
    removeFile(listingFile);
  }
  return result;
}

void FTPClientThread::handleTilesetRequest(const FTPClientRequest &request) {
  FTPClientResult result = failed();
  if (isPlainRemoteName(request.first)) {
    // Asked once for each request, since the check runs a program.
    const bool findArchive = extractorInstalled();
    std::vector<std::string> fetched;
    if (!request.second.empty()) {
      result = getTilesetFromServer(request, "", "", "", findArchive, fetched);
    } else {
      const std::string password = FTPServerThread::getAccountPassword();
      // With an extractor, each account is searched for the archive and then folder by folder, the
      // custom account first. Without one, entries 0 and 2 already carry false and are the folder
      // walks, so entries 1 and 3 would repeat them and are skipped.
      const std::pair<const char *, bool> tries[] = {{"tilesets_custom", findArchive},
                                                     {"tilesets_custom", false},
                                                     {"tilesets", findArchive},
                                                     {"tilesets", false}};
      for (std::size_t i = 0; i < std::size(tries); ++i) {
        // The folder-by-folder tries follow only an archive search.
        if (i % 2 == 1 && !findArchive) continue;
        if (i > 0 && (result.first != FTPClientResultKind::Fail || getQuitStatus())) break;
        // Folders noted during an earlier try must not count as fetched for this one, or the walk
        // would leave them out.
        fetched.clear();
        result =
            getTilesetFromServer(request, "", tries[i].first, password, tries[i].second, fetched);
      }
    }
  }
  deliverEvent(request.first, FTPClientEventKind::Tileset, result, nullptr);
}

// Tech trees and scenarios: only ever archives.

FTPClientResult FTPClientThread::downloadArchive(FTPClientEventKind kind,
                                                 const FTPClientRequest &request,
                                                 const std::string &folder, const std::string &user,
                                                 const std::string &password) {
  const std::string archiveName = request.first + fileArchiveExtension;
  FTPClientResult result = getFileFromServer(kind, request, archiveName,
                                             withSlash(folder) + archiveName, user, password);
  if (result.first == FTPClientResultKind::Success)
    result = unpackArchive(request.first, withSlash(folder), withSlash(folder) + archiveName, true,
                           result);
  return result;
}

FTPClientResult FTPClientThread::downloadTechtree(const FTPClientRequest &request,
                                                  const std::string &user,
                                                  const std::string &password) {
  return downloadArchive(FTPClientEventKind::Techtree, request, techtreesPath.second, user,
                         password);
}

void FTPClientThread::handleTechtreeRequest(const FTPClientRequest &request) {
  FTPClientResult result = failed();
  // Without an extractor there is nothing to try, as no folder walk exists for this kind; the
  // request fails before any transfer.
  if (isPlainRemoteName(request.first) && extractorInstalled()) {
    if (!request.second.empty()) {
      result = downloadTechtree(request, "", "");
    } else {
      const std::string password = FTPServerThread::getAccountPassword();
      result = downloadTechtree(request, "techtrees_custom", password);
      // An archive that was found but did not unpack ends the search: the next account's
      // missing file would take the archive away and hide why it failed.
      if (result.first == FTPClientResultKind::Fail && result.second != extractFailedText &&
          !getQuitStatus())
        result = downloadTechtree(request, "techtrees", password);
    }
  }
  deliverEvent(request.first, FTPClientEventKind::Techtree, result, nullptr);
}

// Empty account data: unlike tech trees and tilesets, a scenario gets one attempt and no search
// over accounts.
FTPClientResult FTPClientThread::downloadScenario(const FTPClientRequest &request) {
  return downloadArchive(FTPClientEventKind::Scenario, request, scenariosPath.second, "", "");
}

void FTPClientThread::handleScenarioRequest(const FTPClientRequest &request) {
  FTPClientResult result = failed();
  if (isPlainRemoteName(request.first) && extractorInstalled()) result = downloadScenario(request);
  deliverEvent(request.first, FTPClientEventKind::Scenario, result, nullptr);
}

// Plain and temporary files.

FTPClientResult FTPClientThread::downloadFile(const FTPClientRequest &request) {
  // request.first is the full local path to write, and only its file name is given as the remote
  // name. A finished archive unpacks into the folder it was saved in and, with notify false, is
  // kept.
  FTPClientResult result = getFileFromServer(
      FTPClientEventKind::File, request, getFileNameFromPath(request.first), request.first, "", "");
  if (result.first == FTPClientResultKind::Success && isArchiveFile(request.first))
    result = unpackArchive(request.first, getDirectoryFromPath(request.first), request.first, false,
                           result);
  return result;
}

void FTPClientThread::handleFileRequest(const FTPClientRequest &request) {
  FTPClientResult result = failed();
  // The extractor is needed only if the path names an archive; other files are fetched without
  // running the check.
  if (!isArchiveFile(request.first) || extractorInstalled()) result = downloadFile(request);
  deliverEvent(request.first, FTPClientEventKind::File, result, nullptr);
}

FTPClientResult FTPClientThread::downloadTempFile(const FTPClientRequest &request) {
  // The two parts of the request play different roles here: first is the local name in the temp
  // folder, second the name on the host. Passing request itself on would make second count as a
  // URL.
  const std::string destination = withSlash(tempFilesPath) + request.first;
  // Always the lobby host: the source names the file on its "temp" account, never a URL.
  const FTPClientRequest fromHost(request.first, "");
  FTPClientResult result =
      getFileFromServer(FTPClientEventKind::TempFile, fromHost, request.second, destination, "temp",
                        FTPServerThread::getAccountPassword());
  if (result.first == FTPClientResultKind::Success && isArchiveFile(destination))
    result = unpackArchive(request.first, withSlash(tempFilesPath), destination, false, result);
  return result;
}

void FTPClientThread::handleTempFileRequest(const FTPClientRequest &request) {
  FTPClientResult result = failed();
  // The local name decides whether an extractor is needed, because it is also the name
  // downloadTempFile tests before unpacking.
  if (isPlainRemoteName(request.first) && (!isArchiveFile(request.first) || extractorInstalled()))
    result = downloadTempFile(request);
  deliverEvent(request.first, FTPClientEventKind::TempFile, result, nullptr);
}

}  // namespace PlatformCommon
}  // namespace Shared
