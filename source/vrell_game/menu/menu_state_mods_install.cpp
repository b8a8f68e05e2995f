// The mod centre's clicks (leaving, the message box's answers, install, remove, selection) and
// the download thread's events: progress, extraction lines and the end of each download.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "global/core_data.h"
#include "global/lang.h"
#include "main/program.h"
#include "menu/menu_state_mods.h"
#include "menu/menu_state_root.h"
#include "platform/common/folder_operations.h"
#include "platform/common/folder_tree_checksum.h"
#include "sound/sound_renderer.h"
#include "util/checksum.h"
#include "util/conversion.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::FTPClientEventKind;
using Shared::PlatformCommon::FTPClientResultKind;

namespace {

// Used for both the one-button and the two-button setup, so the box keeps its width when a notice
// follows a question.
constexpr int messageBoxWidth = 450;

// The keys of one kind's notices and questions, and its purposes.
struct KindTexts {
  // These are language keys, not shown text: formatMessage looks them up at each use. textsOf
  // fills the struct by position, so a reordered or added field must be matched in all four of its
  // tables.
  const char *selectToInstall, *alreadyInstalled, *selectToRemove, *removeConfirm, *cannotRemove;
  const char *downloadSuccess, *downloadFail;
  // A number from 1 to 4, different for each kind, by which answerMessageBox finds the kind again.
  // A fifth remove purpose would collide with the replace purposes, which start at 5.
  int removePurpose;
};

// The tables are static, so the returned reference stays valid after the call. A kind that is not
// a map, tileset or tech tree gets the scenario texts, mkNone included, so callers must sort that
// one out first.
const KindTexts &textsOf(ModKind kind) {
  static const KindTexts map{"ModSelectMapToInstall",
                             "ModMapAlreadyInstalled",
                             "ModSelectMapToRemove",
                             "ModRemoveMapConfirm",
                             "ModCannotRemoveMapNotInstalled",
                             "ModDownloadMapSuccess",
                             "ModDownloadMapFail",
                             1};
  static const KindTexts tileset{"ModSelectTilesetToInstall",
                                 "ModTilesetAlreadyInstalled",
                                 "ModSelectTilesetToRemove",
                                 "ModRemoveTilesetConfirm",
                                 "ModCannotRemoveTilesetNotInstalled",
                                 "ModDownloadTilesetSuccess",
                                 "ModDownloadTilesetFail",
                                 2};
  static const KindTexts tech{"ModSelectTechToInstall",
                              "ModTechAlreadyInstalled",
                              "ModSelectTechToRemove",
                              "ModRemoveTechConfirm",
                              "ModCannotRemoveTechNotInstalled",
                              "ModDownloadTechSuccess",
                              "ModDownloadTechFail",
                              3};
  static const KindTexts scenario{"ModSelectScenarioToInstall",
                                  "ModScenarioAlreadyInstalled",
                                  "ModSelectScenarioToRemove",
                                  "ModRemoveScenarioConfirm",
                                  "ModCannotRemoveScenarioNotInstalled",
                                  "ModDownloadScenarioSuccess",
                                  "ModDownloadScenarioFail",
                                  4};
  switch (kind) {
    case mkMap:
      return map;
    case mkTileset:
      return tileset;
    case mkTechtree:
      return tech;
    default:
      return scenario;
  }
}

// Replace purposes (5 to 8) follow the remove purposes (1 to 4) of the same kind.
constexpr int replaceOffset = 4;

// Gives mkNone for events that do not end a mod download. The callback relies on this to drop them
// before it picks texts, as textsOf would treat them as scenarios.
ModKind kindOfEvent(FTPClientEventKind kind) {
  switch (kind) {
    case FTPClientEventKind::Map:
      return mkMap;
    case FTPClientEventKind::Tileset:
      return mkTileset;
    case FTPClientEventKind::Techtree:
      return mkTechtree;
    case FTPClientEventKind::Scenario:
      return mkScenario;
    default:
      return mkNone;
  }
}

}  // namespace

// Fills the placeholders from left to right, one per value. A placeholder is '%' and the character
// after it, whatever that is. With "Remove %s now" and the value "a%b", the '%' at 7 gives way to
// three characters and the search goes on at 10, so the text becomes "Remove a%b now". Values
// without a placeholder are dropped, and a '%' at the very end stays as it is.
std::string MenuStateMods::formatMessage(const std::string &key,
                                         const std::vector<std::string> &values) {
  std::string text = Lang::getInstance().get(key);
  std::size_t from = 0;
  for (const std::string &value : values) {
    const std::size_t at = text.find('%', from);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, value);
    // Inserted text is never searched for placeholders.
    from = at + value.size();
  }
  // The cut comes after the values are filled in, so a long name or error text counts towards the
  // limit too.
  return text.substr(0, maxMessageLength);
}

// Purpose 0 means that the answer has no effect: answerMessageBox just hides the box. Without the
// reset, an Ok could carry out the question asked before it.
void MenuStateMods::showNotice(const std::string &text) {
  Lang &lang = Lang::getInstance();
  mainMessageBoxPurpose = 0;
  mainMessageBox.init(lang.get("Ok"), messageBoxWidth);
  showMessageBox(text, lang.get("Notice"), true);
}

// The purpose is the only thing kept about the question. The item's name is not stored, so
// removeSelected reads the selection again when the answer comes. The header is a language key,
// while the text must already be translated.
void MenuStateMods::showQuestion(int purpose, const std::string &text, const std::string &header) {
  Lang &lang = Lang::getInstance();
  mainMessageBoxPurpose = purpose;
  mainMessageBox.init(lang.get("Yes"), lang.get("No"), messageBoxWidth);
  showMessageBox(text, lang.get(header), true);
}

GraphicButton &MenuStateMods::installButton(ModKind kind) {
  switch (kind) {
    case mkMap:
      return buttonInstallMap;
    case mkTileset:
      return buttonInstallTileset;
    case mkTechtree:
      return buttonInstallTech;
    default:
      return buttonInstallScenario;
  }
}

// The name is the key of the progress bar. The callback gets the same name back as itemName and
// erases the bar by it when the download ends.
void MenuStateMods::queueDownload(ModKind kind, const std::string &name, const std::string &url) {
  // Before the request: a download that fails at once must find its bar to take away.
  setDownloadProgress(name, 0, "");
  const Shared::PlatformCommon::FTPClientRequest request(name, url);
  switch (kind) {
    case mkMap:
      downloadThread->queueMapDownload(request);
      break;
    case mkTileset:
      downloadThread->queueTilesetDownload(request);
      break;
    case mkTechtree:
      downloadThread->queueTechtreeDownload(request);
      break;
    default:
      downloadThread->queueScenarioDownload(request);
      break;
  }
}

void MenuStateMods::refreshRecords(ModKind kind) {
  switch (kind) {
    case mkMap:
      refreshMapRecords();
      break;
    case mkTileset:
      refreshTilesetRecords();
      break;
    case mkTechtree:
      refreshTechtreeRecords();
      break;
    default:
      refreshScenarioRecords();
      break;
  }
}

// Widgets are asked in a fixed order and the first hit ends the handling. The Return button comes
// before the message box, so it also answers while a box is open.
void MenuStateMods::mouseClick(int x, int y, int /*button*/) {
  SoundRenderer &sound = SoundRenderer::getInstance();
  CoreData &coreData = CoreData::getInstance();
  if (buttonReturn.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundA());
    // Counts the bars still in the progress map. A bar is taken away only after its result is
    // queued, so 0 means that no download is left to cancel and the screen can close without
    // asking.
    const std::size_t running = getDownloadProgress().size();
    if (running == 0) {
      cleanUp();
      mainMenu->setState(new MenuStateRoot(program, mainMenu));
      return;
    }
    showQuestion(leaveDespiteDownloads,
                 formatMessage("ModDownloadInProgressCancelQuestion", {std::to_string(running)}),
                 "Question");
    return;
  }
  // An open box takes every click that reaches this point, even one beside its buttons. The
  // selection that a pending question refers to therefore cannot be changed by a click on a row.
  if (mainMessageBox.getVisible()) {
    int clicked = -1;
    if (mainMessageBox.mouseClick(x, y, clicked)) answerMessageBox(clicked);
    return;
  }
  for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
    if (members(kind).scrollBar->mouseClick(x, y)) {
      sound.playFx(coreData.getClickSoundA());
      return;
    }
  }
  struct KindButtons {
    ModKind kind;
    GraphicButton *install, *remove;
  };
  for (const KindButtons &buttons :
       {KindButtons{mkTechtree, &buttonInstallTech, &buttonRemoveTech},
        KindButtons{mkTileset, &buttonInstallTileset, &buttonRemoveTileset},
        KindButtons{mkMap, &buttonInstallMap, &buttonRemoveMap},
        KindButtons{mkScenario, &buttonInstallScenario, &buttonRemoveScenario}}) {
    // Enabled is tested first, so a disabled button does not use up the click. removeSelected
    // disables the install button while a replacement is being fetched.
    if (buttons.install->getEnabled() && buttons.install->mouseClick(x, y)) {
      sound.playFx(coreData.getClickSoundB());
      clickInstall(buttons.kind);
      return;
    }
    if (buttons.remove->getEnabled() && buttons.remove->mouseClick(x, y)) {
      sound.playFx(coreData.getClickSoundB());
      clickRemove(buttons.kind);
      return;
    }
  }
  for (ModKind kind : {mkMap, mkTechtree, mkTileset, mkScenario}) {
    const KindMembers &list = members(kind);
    // The visible range includes its end, so the loop below would run once even with start and end
    // both 0. Empty lists are skipped before that could index into an empty row vector.
    if (list.scrollBar->getElementCount() == 0) continue;
    for (int i = list.scrollBar->getVisibleStart(); i <= list.scrollBar->getVisibleEnd(); ++i) {
      GraphicButton *row = (*list.rows)[static_cast<std::size_t>(i)];
      if (row->getEnabled() && row->mouseClick(x, y)) {
        selectRow(kind, row->getText());
        return;
      }
    }
  }
}

// Answer 0 is the first button, Yes or Ok. Any other answer only closes the box. The purpose
// decides what follows: leaving, removing (1 to 4) or replacing (5 to 8).
void MenuStateMods::answerMessageBox(int clicked) {
  Lang &lang = Lang::getInstance();
  SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundA());
  mainMessageBox.setVisible(false);
  // Puts Yes and No back after a notice has set up a single Ok. clickRemove depends on this, as it
  // shows its question without setting up the buttons itself.
  mainMessageBox.init(lang.get("Yes"), lang.get("No"), messageBoxWidth);
  if (clicked != 0) return;
  const int purpose = mainMessageBoxPurpose;
  if (purpose == leaveDespiteDownloads) {
    mainMessageBoxPurpose = 0;
    // Stopped here, not by the destructor: the main menu keeps a replaced screen alive until the
    // next switch, and its downloads would run on until then.
    cleanUp();
    mainMenu->setState(new MenuStateRoot(program, mainMenu));
    return;
  }
  // Stops the 0 of a notice here, so that Ok does nothing more.
  if (purpose < 1 || purpose > 2 * replaceOffset) return;
  mainMessageBoxPurpose = 0;
  const bool replace = purpose > replaceOffset;
  // Brings both ranges back to the kind's own number. Purpose 6 is above 4, so replace is true and
  // 6 - 4 = 2 selects tilesets; purpose 3 stays 3 and removes a tech tree.
  const int removeValue = replace ? purpose - replaceOffset : purpose;
  for (ModKind kind : {mkMap, mkTileset, mkTechtree, mkScenario}) {
    if (textsOf(kind).removePurpose == removeValue) removeSelected(kind, replace);
  }
}

bool MenuStateMods::localCopyDiffers(ModKind kind, const ModInfo &record,
                                     const std::string &pattern) {
  // Map records already carry the local checksum, so two stored values are compared and no file is
  // read. The other kinds are summed from the .xml files in their folder.
  if (kind == mkMap) return record.crc != record.localCrc;
  const uint32_t remote = Shared::Util::parseUInt(record.crc);
  // A remote sum of 0 gives nothing to compare with and counts as no difference, so the player is
  // told that the item is already installed.
  if (remote == 0) return false;
  // True until clickInstall has noted this path in checkedCrcPaths, which it does after the
  // comparison. Noting it earlier would make the first check look like a repeated one.
  const bool fresh = checkedCrcPaths.find(pattern) == checkedCrcPaths.end();
  // The download thread clears and rebuilds the same checksum caches under this mutex, so this
  // call can wait until a running sum is done.
  ScopedMutexLock lock(&checksumMutex, KORVANE_MUTEX_OWNER_ID);
  return remote != Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(pattern, ".xml",
                                                                                    nullptr, fresh);
}

// Three outcomes for a selected item: one that is not installed is queued at once, one that
// differs from the catalogue leads to a replace question, and one that matches gives a notice.
void MenuStateMods::clickInstall(ModKind kindId) {
  KindMembers &kind = members(kindId);
  const KindTexts &texts = textsOf(kindId);
  const std::string name = *kind.selectedName;
  if (name.empty()) {
    showNotice(formatMessage(texts.selectToInstall, {}));
    return;
  }
  const bool local =
      std::find(kind.localNames->begin(), kind.localNames->end(), name) != kind.localNames->end();
  auto record = kind.catalogue->find(name);
  if (!local) {
    queueDownload(kindId, name, record != kind.catalogue->end() ? record->second.url : "");
    return;
  }
  // Installed but not in the catalogue: there is no remote checksum to compare and nothing to
  // fetch, so the click has no effect.
  if (record == kind.catalogue->end()) return;
  // The player's own folder holds the copy that downloads replace; without one the installed
  // copy is the only one there is to compare (never a path from the filesystem's root).
  const std::vector<std::string> folders = folderList(kindId);
  if (folders.empty()) return;
  const std::string pattern = folders.back() + "/" + name + "/*";
  if (localCopyDiffers(kindId, record->second, pattern)) {
    // Adds 4 to the kind's remove purpose: for a tileset 2 + 4 = 6, which answerMessageBox turns
    // back into a removal followed by a new download.
    showQuestion(texts.removePurpose + replaceOffset,
                 formatMessage("ModLocalRemoteMismatch", {name}), "Notice");
  } else {
    showNotice(formatMessage(texts.alreadyInstalled, {name}));
  }
  if (kindId != mkMap) checkedCrcPaths[pattern] = true;
}

void MenuStateMods::clickRemove(ModKind kindId) {
  KindMembers &kind = members(kindId);
  const KindTexts &texts = textsOf(kindId);
  const std::string name = *kind.selectedName;
  if (name.empty()) {
    showNotice(formatMessage(texts.selectToRemove, {}));
    return;
  }
  const bool local =
      std::find(kind.localNames->begin(), kind.localNames->end(), name) != kind.localNames->end();
  if (local) {
    // Set directly instead of through showQuestion, so the box keeps the buttons it has. The
    // number is the plain remove purpose, below the replace range.
    mainMessageBoxPurpose = texts.removePurpose;
    showMessageBox(formatMessage(texts.removeConfirm, {name}), Lang::getInstance().get("Question"),
                   true);
  } else {
    showNotice(formatMessage(texts.cannotRemove, {name}));
  }
}

// Deletes the local copy of the selected item, drops the checksums that described it and rebuilds
// the list. With replace the selection is kept and the download is queued last, so that the old
// copy is gone before the new one is requested.
void MenuStateMods::removeSelected(ModKind kindId, bool replace) {
  KindMembers &kind = members(kindId);
  const std::string name = *kind.selectedName;
  const std::vector<std::string> folders = folderList(kindId);
  auto record = kind.catalogue->find(name);
  // Copied out now, because the record refreshes below come before queueDownload and the iterator
  // should not be relied on after them.
  const std::string url = record != kind.catalogue->end() ? record->second.url : "";
  // Only the player's own folder is ever touched; a name from a list never leaves it.
  if (folders.size() >= 2 && !name.empty() && name.find('/') == std::string::npos &&
      name.find("..") == std::string::npos) {
    const std::string target = withSlash(folders[1]) + name;
    // A map is a single file, while the other kinds are whole folders.
    if (kindId == mkMap) {
      Shared::PlatformCommon::removeFile(target);
    } else {
      Shared::PlatformCommon::removeFolder(target);
    }
    // An item outside the catalogue exists only through its local copy, so its row goes with it. A
    // catalogue item keeps its row and can be installed again.
    if (record == kind.catalogue->end()) removeRow(kind, name);
    if (kindId == mkMap) {
      if (!replace) selectedMapName.clear();
      refreshMapRecords();
      {
        ScopedMutexLock lock(&checksumMutex, KORVANE_MUTEX_OWNER_ID);
        Shared::Util::Checksum::clearFileCache();
      }
      if (replace) {
        queueDownload(kindId, name, url);
        // Stays disabled until applyDownloadEvents handles the end of this download, whether it
        // succeeded or failed. This keeps a second click from queueing the same item again.
        installButton(kindId).setEnabled(false);
      }
      return;
    }
    {
      // The block ends the lock before the records are refreshed. localCopyDiffers takes the same
      // mutex, so it should be held no longer than the clearing needs.
      ScopedMutexLock lock(&checksumMutex, KORVANE_MUTEX_OWNER_ID);
      Shared::Util::Checksum::clearFileCache();
      Shared::PlatformCommon::clearFolderTreeContentsCheckSum(folders, "/" + name + "/*", ".xml");
      Shared::PlatformCommon::clearFolderTreeContentsCheckSumList(folders, "/" + name + "/*",
                                                                  ".xml");
    }
    if (!replace) kind.selectedName->clear();
    refreshRecords(kindId);
  }
  if (replace && kindId != mkMap) {
    queueDownload(kindId, name, url);
    installButton(kindId).setEnabled(false);
  }
}

// The lists own their rows and labels through raw pointers, so each one is deleted and erased
// together; a pointer left behind would dangle. Only the first row with this text is removed, and
// the loop ends there because the later indices have shifted.
void MenuStateMods::removeRow(KindMembers &kind, const std::string &name) {
  for (std::size_t i = 0; i < kind.rows->size(); ++i) {
    if ((*kind.rows)[i]->getText() != name) continue;
    delete (*kind.rows)[i];
    kind.rows->erase(kind.rows->begin() + static_cast<std::ptrdiff_t>(i));
    // Not every kind has count labels, and there may be fewer labels than rows. The same index is
    // erased from both, so that the labels after it stay beside their rows.
    if (kind.countLabels != nullptr && i < kind.countLabels->size()) {
      delete (*kind.countLabels)[i];
      kind.countLabels->erase(kind.countLabels->begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The scroll bar must learn the new count, since mouseClick indexes the rows by its visible
    // range.
    kind.scrollBar->setElementCount(static_cast<int>(kind.rows->size()));
    return;
  }
}

void MenuStateMods::selectRow(ModKind kindId, const std::string &name) {
  // Clears the selection of all kinds first, so at most one item is selected across the four
  // lists.
  for (KindMembers &kind : kinds) kind.selectedName->clear();
  KindMembers &kind = members(kindId);
  if (!name.empty()) *kind.selectedName = name;
  auto record = kind.catalogue->find(name);
  if (record != kind.catalogue->end()) {
    showCatalogueDescription(&record->second);
  } else {
    showLocalOnlyDescription(name);
  }
  // A preview is loaded only for a map that is installed: one missing from the catalogue is local
  // by nature, and one in the catalogue has a local checksum.
  if (kindId == mkMap && (record == kind.catalogue->end() || !record->second.localCrc.empty())) {
    loadMapPreview(name);
  }
}

// Called for the download thread, so it changes no widget. Results go into a queue or into maps
// guarded by a mutex, and applyDownloadEvents does the screen's part later.
void MenuStateMods::FTPClient_CallbackEvent(std::string itemName, FTPClientEventKind kind,
                                            Shared::PlatformCommon::FTPClientResult result,
                                            void *userData) {
  if (kind == FTPClientEventKind::DownloadProgress) {
    const auto *progress = static_cast<const Shared::PlatformCommon::FTPClientProgress *>(userData);
    if (progress == nullptr) return;
    int percent = 0;
    // With an unknown total of 0 the bar stays at 0 and the division is avoided. Otherwise the
    // fraction is cut to a whole percent: 0.257 gives 25.
    if (progress->downloadTotal > 0) {
      percent = static_cast<int>(progress->downloadNow / progress->downloadTotal * 100.0);
    }
    setDownloadProgress(itemName, percent, progress->currentFilename);
    return;
  }
  if (kind == FTPClientEventKind::ExtractProgress) {
    PendingDownloadEvent event;
    if (userData != nullptr) {
      // Copied into a string of the event's own, because the event is read later, when the
      // caller's buffer may have changed.
      event.consoleLine = static_cast<const char *>(userData);
      // The command's line ends are not part of the line.
      while (!event.consoleLine.empty() &&
             (event.consoleLine.back() == '\n' || event.consoleLine.back() == '\r')) {
        event.consoleLine.pop_back();
      }
      event.consoleLine = event.consoleLine.substr(0, maxMessageLength);
      event.playSound = false;
    } else {
      event.consoleLine = formatMessage("DataMissingExtractDownloadMod", {itemName});
    }
    pushDownloadEvent(std::move(event));
    return;
  }
  // A preview image: drawn once it is on disk; one that failed never becomes ready.
  if (kind == FTPClientEventKind::File) {
    ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
    downloadProgress.erase(itemName);
    if (result.first == FTPClientResultKind::Success) previewImageReady[itemName] = true;
    return;
  }
  const ModKind modKind = kindOfEvent(kind);
  if (modKind == mkNone) return;
  // The bar goes only once the result is queued: a screen without bars and without a pending
  // refresh has then shown every ended download.
  struct EndBar {
    MenuStateMods &screen;
    const std::string &name;
    ~EndBar() {
      ScopedMutexLock lock(&screen.progressMutex, KORVANE_MUTEX_OWNER_ID);
      screen.downloadProgress.erase(name);
    }
  } endBar{*this, itemName};
  const KindTexts &texts = textsOf(modKind);
  PendingDownloadEvent event;
  event.endedKind = modKind;
  if (result.first != FTPClientResultKind::Success) {
    event.consoleLine = formatMessage(
        texts.downloadFail, {itemName, curl_version_info(CURLVERSION_NOW)->version, result.second});
    pushDownloadEvent(std::move(event));
    return;
  }
  event.consoleLine = formatMessage(texts.downloadSuccess, {itemName});
  // Only a successful download changes what is on disk, so a failed one leaves the lists as they
  // are.
  event.refresh = true;
  if (modKind == mkTechtree || modKind == mkScenario) {
    // Summed here, off the main thread, and under a lock of its own: a tech tree's sum takes
    // seconds, and drawing takes the progress lock every frame.
    const std::vector<std::string> folders = folderList(modKind);
    const std::string pattern = "/" + itemName + "/*";
    ScopedMutexLock lock(&checksumMutex, KORVANE_MUTEX_OWNER_ID);
    // The old sums are dropped before the new one is computed, as they describe the files from
    // before the download.
    Shared::Util::Checksum::clearFileCache();
    Shared::PlatformCommon::clearFolderTreeContentsCheckSum(folders, pattern, ".xml");
    Shared::PlatformCommon::clearFolderTreeContentsCheckSumList(folders, pattern, ".xml");
    Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(folders, pattern, ".xml",
                                                                     nullptr, true);
  }
  pushDownloadEvent(std::move(event));
}

// The one place that adds to the queue, so each write happens under its mutex.
void MenuStateMods::pushDownloadEvent(PendingDownloadEvent event) {
  ScopedMutexLock lock(&downloadEventsMutex, KORVANE_MUTEX_OWNER_ID);
  pendingDownloadEvents.push_back(std::move(event));
}

void MenuStateMods::applyDownloadEvents() {
  std::vector<PendingDownloadEvent> events;
  {
    ScopedMutexLock lock(&downloadEventsMutex, KORVANE_MUTEX_OWNER_ID);
    // Swapping takes the whole batch at once and leaves an empty queue. The slow work below then
    // runs without the lock, and the download thread can go on adding events.
    events.swap(pendingDownloadEvents);
  }
  const Shared::Graphics::Vec3f white(1, 1, 1);
  for (const PendingDownloadEvent &event : events) {
    // Extraction lines name no ended kind. They go to the console only and leave selection,
    // buttons and lists alone.
    if (event.endedKind == mkNone) {
      console.addLine(event.consoleLine, event.playSound, -1, white, false, false);
      continue;
    }
    // Done for failures too: the install button must become usable again for another try. The
    // selection is cleared, so the player has to pick a row first.
    members(event.endedKind).selectedName->clear();
    installButton(event.endedKind).setEnabled(true);
    const bool refreshFirst = event.endedKind == mkMap || event.endedKind == mkTileset;
    if (event.refresh && refreshFirst) refreshRecords(event.endedKind);
    console.addLine(event.consoleLine, true, -1, white, false, false);
    if (event.refresh && !refreshFirst) refreshRecords(event.endedKind);
  }
}

}  // namespace Game
}  // namespace Vrell
