// The mod centre: the tech trees, tilesets, maps and scenarios that the master server offers,
// beside what lies in the player's folders, each row showing whether the item is installed,
// differs, exists only here or can be fetched; the selected item's description and preview.
// A task thread fetches the catalogue once per visit; a download thread fetches the previews.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "global/config.h"
#include "map/map_preview.h"
#include "menu/main_menu.h"
#include "menu/mod_info.h"
#include "platform/common/simple_threads.h"
#include "platform/posix/miniftpclient.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

enum CatalogueState : int { csIdle = 0, csLoadingList = 1, csCalculatingChecksums = 2 };

// Derived from the catalogue and the local names whenever a row is drawn.
enum class ModState { installed, conflict, onlyLocal, available };

using ModCatalogue = std::map<std::string, ModInfo>;

ModState modStateOf(const ModCatalogue &catalogue, const std::vector<std::string> &localNames,
                    const std::string &name);

class MenuStateMods : public MenuState,
                      public Shared::PlatformCommon::FTPClientCallbackInterface,
                      public Shared::PlatformCommon::SimpleTaskCallbackInterface {
 public:
  // Row geometry, in virtual pixels.
  static constexpr int techColumnX = 10;
  static constexpr int mapColumnX = 270;
  static constexpr int tilesetColumnX = 530;
  static constexpr int scenarioColumnX = 760;
  static constexpr int rowTopY = 700;
  static constexpr int rowStep = 20;
  static constexpr int rowWidth = 200;
  static constexpr int rowHeight = 20;
  static constexpr int countLabelWidth = 5;
  static constexpr int listTopY = 700;
  static constexpr int listLength = 200;
  static constexpr int visibleRows = 10;
  // The console's and the log's longest line.
  static constexpr std::size_t maxMessageLength = 8095;
  // mainMessageBoxPurpose of the question whether to leave while downloads run.
  static constexpr int leaveDespiteDownloads = 9;

  MenuStateMods(Program *program, MainMenu *mainMenu);
  ~MenuStateMods() override;

  void mouseClick(int x, int y, int button) override;
  void mouseUp(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  void FTPClient_CallbackEvent(std::string itemName,
                               Shared::PlatformCommon::FTPClientEventKind kind,
                               Shared::PlatformCommon::FTPClientResult result,
                               void *userData) override;
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;

  void cleanUp();
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void clearRowWidgets();

  std::string previewImageFileFor(const ModInfo *record) const;
  void showCatalogueDescription(const ModInfo *record);
  void showLocalOnlyDescription(const std::string &name);
  void loadMapPreview(const std::string &name);
  void cleanupPreviewTexture();
  void cleanupMapPreviewTexture();

  // Each returns the name, or the empty text for an ignored line.
  std::string parseTechtreeLine(const std::string &line);
  std::string parseTilesetLine(const std::string &line);
  std::string parseMapLine(const std::string &line);
  std::string parseScenarioLine(const std::string &line);
  void scanLocalTechtrees();
  void scanLocalTilesets();
  void scanLocalMaps();
  void scanLocalScenarios();
  // Start a rebuild of the kind's records off the main thread; the next update after it has
  // finished puts the new records in place (existing records are assigned, never erased).
  void refreshTechtreeRecords();
  void refreshTilesetRecords();
  void refreshMapRecords();
  void refreshScenarioRecords();
  // True while a record refresh runs, waits for its update or waits for an ended download's
  // result to start it.
  bool refreshPending() const;

  // The task's step for one kind: the reply split into lines, the local folders scanned, a row
  // per taken line, then one per user item the catalogue lacks. False when callingThread (none:
  // never) was told to quit on the way.
  bool buildRows(ModKind kind, const std::string &reply,
                 Shared::PlatformCommon::BaseThread *callingThread = nullptr);

  std::string localMapChecksum(const std::string &name) const;
  Shared::Map::MapInfo loadMapInfo(const std::string &file);

  // For the screen's tests and the click handler.
  CatalogueState getCatalogueState() const { return catalogueState.load(); }
  // True once an update has handed the task's lists to the screen.
  bool catalogueListed() const { return listsShown; }
  const ModCatalogue &getCatalogue(ModKind kind) const;
  const std::vector<std::string> &getLocalNames(ModKind kind) const;
  const std::vector<std::string> &getUserNames(ModKind kind) const;
  const std::vector<GraphicButton *> &getRowButtons(ModKind kind) const;
  const std::vector<GraphicLabel *> &getCountLabels(ModKind kind) const;
  const GraphicScrollBar &getScrollBar(ModKind kind) const;
  GraphicScrollBar &getScrollBar(ModKind kind);
  const ModInfo *getSelectedModInfo() const { return selectedModInfo; }
  // The click handler sets these; empty for none.
  void setSelectedName(ModKind kind, const std::string &name);
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  const GraphicLabel &getDescriptionLabel() const { return modDescrLabel; }
  const GraphicLabel &getPleaseWaitLabel() const { return pleaseWaitLabel; }
  const GraphicButton &getReturnButton() const { return buttonReturn; }
  const GraphicButton &getLegendButton(ModState state) const;
  const Shared::Graphics::Texture2D *getPreviewImageTexture() const { return previewImageTexture; }
  const Shared::Graphics::Texture2D *getMapPreviewTexture() const { return mapPreviewTexture; }
  bool isMapPreviewShown() const { return showMapPreview; }
  void setDownloadProgress(const std::string &key, int percent, const std::string &text);
  std::map<std::string, std::pair<int, std::string>> getDownloadProgress();
  bool isPreviewImageReady(const std::string &file);

 private:
  // The members of one kind, so that the routines common to the kinds are written once.
  struct KindMembers {
    ModKind kind;
    DataFolderKind folderKind;
    std::vector<std::string> *lines;
    ModCatalogue *catalogue;
    std::vector<std::string> *localNames;
    std::vector<std::string> *userNames;
    std::vector<GraphicButton *> *rows;
    std::vector<GraphicLabel *> *countLabels;  // null for tilesets and scenarios
    GraphicScrollBar *scrollBar;
    std::string *selectedName;
    int columnX;
  };
  // A finished refresh, waiting for the main thread.
  struct RefreshResult {
    ModKind kind = mkNone;
    ModCatalogue catalogue;
    std::vector<std::string> localNames;
    std::vector<std::string> userNames;
  };

  KindMembers &members(ModKind kind);
  const KindMembers &members(ModKind kind) const;
  // The parse and scan rules, writing into the given lists, so that a refresh builds copies.
  // folders: the kind's folder list, read once per batch of lines.
  static std::string parseLine(ModKind kind, const std::string &line, ModCatalogue &catalogue,
                               const std::map<std::string, bool> &checkedPaths,
                               const std::vector<std::string> &folders);
  void scanLocal(ModKind kind, std::vector<std::string> &localNames,
                 std::vector<std::string> &userNames) const;
  std::vector<std::string> folderList(ModKind kind) const;
  // A folder path with one trailing slash; empty stays empty.
  static std::string withSlash(std::string path);
  static std::string localFolderChecksum(const std::vector<std::string> &folders,
                                         const std::string &name,
                                         const std::map<std::string, bool> &checkedPaths);
  static std::string mapChecksumIn(const std::vector<std::string> &folders,
                                   const std::string &name);
  void startRefresh(ModKind kind);
  void applyFinishedRefresh();
  void joinRefresh();

  // The catalogue task's steps; each returns false when the task must stop.
  bool checkArchiveTool();
  bool fetchCatalogue(Shared::PlatformCommon::BaseThread *callingThread, std::string replies[4]);
  void addRow(KindMembers &kind, const std::string &name, const std::string &countText);
  std::string countForLocalOnly(ModKind kind, const std::string &name);
  void queueConsoleLine(const std::string &line);
  void flushTaskMessages();
  void publishCounts();

  void setCaptions();
  void renderRow(const KindMembers &kind, GraphicButton *row);
  void renderDownloadProgress();
  void renderPreviewImage();
  void renderMapPreview();

  GraphicButton buttonReturn;
  GraphicLabel keyTechScrollBarTitle1;
  GraphicLabel keyTechScrollBarTitle2;
  GraphicLabel keyMapScrollBarTitle1;
  GraphicLabel keyMapScrollBarTitle2;
  GraphicLabel keyTilesetScrollBarTitle1;
  GraphicLabel keyScenarioScrollBarTitle1;
  GraphicMessageBox mainMessageBox;
  GraphicLabel modDescrLabel;
  GraphicLabel pleaseWaitLabel;
  GraphicButton buttonInstalled;
  GraphicButton buttonOnlyLocal;
  GraphicButton buttonAvailable;
  GraphicButton buttonConflict;
  GraphicButton buttonInstallTech;
  GraphicButton buttonRemoveTech;
  GraphicButton buttonInstallMap;
  GraphicButton buttonRemoveMap;
  GraphicButton buttonInstallTileset;
  GraphicButton buttonRemoveTileset;
  GraphicButton buttonInstallScenario;
  GraphicButton buttonRemoveScenario;
  GraphicLine lineHorizontal;
  GraphicLine lineVertical;
  GraphicLine lineReturn;
  GraphicLine lineVerticalReturn;
  GraphicScrollBar keyTechScrollBar;
  GraphicScrollBar keyTilesetScrollBar;
  GraphicScrollBar keyMapScrollBar;
  GraphicScrollBar keyScenarioScrollBar;

  std::vector<std::string> techLines, tilesetLines, mapLines, scenarioLines;
  ModCatalogue techCatalogue, tilesetCatalogue, mapCatalogue, scenarioCatalogue;
  std::vector<std::string> techLocalNames, tilesetLocalNames, mapLocalNames, scenarioLocalNames;
  std::vector<std::string> techUserNames, tilesetUserNames, mapUserNames, scenarioUserNames;
  std::vector<GraphicButton *> keyTechButtons, keyTilesetButtons, keyMapButtons, keyScenarioButtons;
  std::vector<GraphicLabel *> techCountLabels, mapCountLabels;
  std::string selectedTechName, selectedTilesetName, selectedMapName, selectedScenarioName;
  KindMembers kinds[4];

  std::atomic<CatalogueState> catalogueState{csIdle};
  CatalogueState shownCatalogueState = csIdle;
  std::map<std::string, bool> checkedCrcPaths;
  int mainMessageBoxPurpose = 0;

  // The task's element counts, published once its lists are complete; -1 until then.
  std::atomic<int> publishedCounts[4] = {-1, -1, -1, -1};
  bool listsShown = false;
  // Set by the task once it writes no list any more.
  std::atomic<bool> listsHandedOver{false};

  // Console lines and the notice of the task, shown by the next update.
  Shared::Platform::Mutex taskMessagesMutex;
  std::vector<std::string> pendingConsoleLines;
  bool pendingArchiveNotice = false;

  Shared::PlatformCommon::SimpleTaskThread *catalogueTask = nullptr;
  Shared::PlatformCommon::FTPClientThread *downloadThread = nullptr;

  // The progress lock: guards downloadProgress and previewImageReady.
  Shared::Platform::Mutex progressMutex;
  std::map<std::string, std::pair<int, std::string>> downloadProgress;
  std::map<std::string, bool> previewImageReady;

  const ModInfo *selectedModInfo = nullptr;
  Shared::Graphics::Texture2D *previewImageTexture = nullptr;
  Shared::Map::MapInfo mapInfo;
  Shared::Map::MapPreview mapPreview;
  Shared::Graphics::Texture2D *mapPreviewTexture = nullptr;
  bool mapPreviewEnabled = true;
  bool showMapPreview = false;
  bool showFullConsole = false;

  // The record refresh in flight (one at a time) and its finished result.
  mutable Shared::Platform::Mutex refreshMutex;
  std::thread refreshThread;
  bool refreshRunning = false;
  std::vector<RefreshResult> finishedRefreshes;
  std::vector<ModKind> queuedRefreshes;

  // Install, removal and the download thread's events.
 public:
  // The translation of key with its placeholders replaced by values in order, cut to the
  // console's longest line.
  static std::string formatMessage(const std::string &key, const std::vector<std::string> &values);
  int getMessageBoxPurpose() const { return mainMessageBoxPurpose; }
  const GraphicButton &getInstallButton(ModKind kind) { return installButton(kind); }

 private:
  // What an event of the download thread changes on the screen, applied by the next update.
  struct PendingDownloadEvent {
    ModKind endedKind = mkNone;  // none: only a console line
    std::string consoleLine;
    bool playSound = true;
    bool refresh = false;
  };
  GraphicButton &installButton(ModKind kind);
  void showNotice(const std::string &text);
  void showQuestion(int purpose, const std::string &text, const std::string &header);
  void answerMessageBox(int clicked);
  void clickInstall(ModKind kind);
  void clickRemove(ModKind kind);
  bool localCopyDiffers(ModKind kind, const ModInfo &record, const std::string &pattern);
  void removeSelected(ModKind kind, bool replace);
  void removeRow(KindMembers &kind, const std::string &name);
  void selectRow(ModKind kind, const std::string &name);
  void queueDownload(ModKind kind, const std::string &name, const std::string &url);
  void refreshRecords(ModKind kind);
  void pushDownloadEvent(PendingDownloadEvent event);
  void applyDownloadEvents();

  // Guards the checksum caches' clearing and summing of installs, removals and downloads: not
  // the progress lock, which drawing takes every frame while a sum may take seconds.
  Shared::Platform::Mutex checksumMutex{KORVANE_MUTEX_OWNER_ID};
  mutable Shared::Platform::Mutex downloadEventsMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<PendingDownloadEvent> pendingDownloadEvents;
};

}  // namespace Game
}  // namespace Vrell
