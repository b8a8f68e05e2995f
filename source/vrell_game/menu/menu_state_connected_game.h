// The client lobby: what a player sees after joining a host, until the match starts or the
// player leaves. It mirrors the host's match settings (eight slot rows, the content and the
// options), compares the local content with the host's and runs two workers of its own: the
// mod-list task and, when file transfers are enabled, the download thread. Both call back into the
// screen on their own threads; the destructor detaches them before anything else goes.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "game/chat_manager.h"
#include "game/scenario.h"
#include "map/map_preview.h"
#include "menu/lobby_content_checksums.h"
#include "menu/lobby_widgets.h"
#include "menu/main_menu.h"
#include "menu/mod_info.h"
#include "platform/common/simple_threads.h"
#include "platform/posix/miniftpclient.h"

namespace Shared {
namespace Graphics {
class Texture2D;
class VideoPlayer;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class ClientInterface;
class GameSettings;

class MenuStateConnectedGame : public MenuState,
                               public Shared::PlatformCommon::FTPClientCallbackInterface,
                               public Shared::PlatformCommon::SimpleTaskCallbackInterface,
                               public LobbyWidgets,
                               public LobbyChecksumCache {
 public:
  static constexpr int slotCount = LobbyWidgets::slotCount;
  // Player-count buckets 0..8 of the map lists; bucket 0 holds every map.
  static constexpr int mapPlayerBuckets = slotCount + 1;
  static constexpr const char *randomFaction = "*Random*";
  static constexpr const char *observerFaction = LobbyWidgets::observerFaction;
  static constexpr const char *unassignedName = "???";
  // The same missing content is asked about again only after this long.
  static constexpr double downloadQuestionSeconds = 7.0;
  // Notices to the other players are cut to this buffer, its terminator included.
  static constexpr std::size_t noticeBufferSize = 8096;
  // The mod-list task runs this often.
  static constexpr int modListMilliseconds = 200;
  // Downloads show one progress bar per item, this far apart, below the cancel button.
  static constexpr int progressBarStep = 20;
  static constexpr int progressBarWidth = 300;
  // What the open download question is about.
  // mdkInstalledFile: the host's copy of an installed content file differs; the question is
  // whether to replace it.
  enum MissingDataKind : int32_t {
    mdkNone = 0,
    mdkMap = 1,
    mdkTileset = 2,
    mdkTechtree = 3,
    mdkInstalledFile = 4
  };

  // The lobby pings the host this often; a host whose last ping is this old, tested once at
  // least this many pings went out, is given up.
  static constexpr double pingIntervalSeconds = 5.0;
  static constexpr double hostSilenceSeconds = 15.0;
  static constexpr int pingsBeforeSilenceTest = 3;
  static_assert(pingIntervalSeconds * pingsBeforeSilenceTest >= hostSilenceSeconds,
                "the host has had its chance to ping before its silence is judged");
  // A cached checksum older than these is counted again: a mismatched tech tree's, a faction's.
  static constexpr double techCacheSeconds = 3600.0;
  static constexpr double factionCacheSeconds = 86400.0;
  // The mismatched-factions report starts a new chat line past this many characters, and for a
  // changed faction once the line holds this many.
  static constexpr std::size_t factionReportLength = 110;
  static constexpr std::size_t changedFactionReportLength = 10;
  // The faction report lines for one language: the settings' faction checksums against the own.
  std::vector<std::string> factionReport(const GameSettings *settings, const std::string &language);

  // Whole seconds; tests step it. nullptr restores the system's.
  using TimeSource = std::time_t (*)();
  static void setTimeSource(TimeSource source);

  // returnMenu: 0 when the join menu made the screen, 1 the internet server list. Requires the
  // network manager in the client role.
  MenuStateConnectedGame(Program *program, MainMenu *mainMenu, int32_t returnMenu = 0);
  ~MenuStateConnectedGame() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  bool isTextInputActive() override;
  void reloadUI() override;
  bool isVideoPlaying() override;

  void FTPClient_CallbackEvent(std::string itemName,
                               Shared::PlatformCommon::FTPClientEventKind kind,
                               Shared::PlatformCommon::FTPClientResult result,
                               void *userData) override;
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;

  // --- Host settings and content lists ---

  // Mirrors the host's settings onto the widgets; with errorOnIndexMismatch a slot index that
  // its list lacks is an error, without it the list keeps its selection.
  void setupUIFromGameSettings(GameSettings *gameSettings, bool errorOnIndexMismatch);
  int setupTechList(const std::string &scenario);
  void setupTilesetList(const std::string &scenario);
  int setupMapList(const std::string &scenario);
  bool loadMapInfo(const std::string &file, Shared::Map::MapInfo *info, bool loadMapPreview);
  bool loadFactions(const GameSettings *gameSettings, bool errorOnNoFactions);
  void reloadFactions(bool keepExistingSelectedItem, const std::string &scenario);
  bool hasNetworkGameSettings();

  // --- Helpers the lobby's operations share ---

  bool isHeadlessAdmin();
  std::string getHumanPlayerName();
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void disconnectFromServer();
  void returnToJoinMenu();
  void cleanupMapPreviewTexture();

  // --- Administering a headless host, and the faction preview ---

  // The settings go to the host this long after the last administrator change.
  static constexpr double settingsSendDelaySeconds = 4.0;
  static constexpr const char *lastHeadlessSettingsFile = "lastHeadlessGameSettings.kvg";
  void mouseClickAdmin(int x, int y, int button, const std::string &advanceToItemStartingWith);
  void updateResourceMultiplier(int row);
  void loadGameSettings(GameSettings *gameSettings);
  void broadcastGameSettingsToHeadlessServer(bool forceNow);
  void PlayNow(bool saveSettings);
  void RestoreLastGameSettings();
  void playFactionPreview(GameSettings *gameSettings);
  void loadFactionTexture(const std::string &filePath);

  // The fields below are the lobby's data model; its operations (menu_state_connected_game_*.cpp)
  // and its tests use them directly.

  int32_t returnMenu;
  bool leavingScreen = false;
  std::string configuredPlayerName;
  bool factionPreviewEnabled = true;
  bool mapPreviewEnabled = true;
  GraphicLabel *activeEditLabel = nullptr;  // not owned
  std::time_t labelFlashTimer = 0;          // whole seconds
  Shared::Map::MapInfo mapInfo;
  Shared::Map::MapPreview mapPreview;
  Shared::Graphics::Texture2D *mapPreviewTexture = nullptr;  // owned
  bool dataSynchReportPending = false;
  int32_t lastConnectedPlayerCount = 0;
  ChatManager chatManager;
  bool showFullConsole = false;
  std::string currentFactionName;
  std::string currentMapFile;
  bool settingsReceivedFromHost = false;
  bool initialSettingsReceived = false;
  std::time_t lastPingTime = 0;
  int32_t pingCount = 0;
  // nameChangedFlag: the player's name changed and goes with the next switch-setup request.
  static constexpr uint8_t nameChangedFlag = 0x10;
  uint8_t switchSetupRequestFlags = nameChangedFlag;
  std::string factionPreviewTechName;
  std::string factionPreviewFactionName;
  std::string factionPreviewLogoFile;
  Shared::Graphics::Texture2D *factionPreviewTexture = nullptr;  // the renderer's cache owns it
  std::unique_ptr<Shared::Graphics::VideoPlayer> factionPreviewVideo;
  bool factionVideoMutedMusic = false;
  std::string lastReportedMissingMap;
  std::string lastReportedMissingTechtree;
  std::string lastReportedMissingTileset;
  std::vector<std::string> mapFiles;
  std::vector<std::string> techTreeFiles;
  std::vector<std::string> tilesetFiles;
  std::vector<std::string> factionFiles;
  std::array<std::vector<std::string>, mapPlayerBuckets> playerSortedMaps;
  std::array<std::vector<std::string>, mapPlayerBuckets> formattedPlayerSortedMaps;
  std::vector<std::string> formattedMapFiles;
  std::unique_ptr<Shared::PlatformCommon::FTPClientThread> ftpClientThread;
  int32_t missingDataKind = mdkNone;
  Shared::PlatformCommon::SimpleTaskThread *modListThread = nullptr;  // owned unless abandoned
  std::vector<std::string> modTilesetLines;
  std::vector<std::string> modTechtreeLines;
  std::vector<std::string> modMapLines;
  std::map<std::string, ModInfo> modTilesetInfo;
  std::map<std::string, ModInfo> modTechtreeInfo;
  std::map<std::string, ModInfo> modMapInfo;
  std::string missingMapName;
  std::string missingTilesetName;
  std::string missingTechtreeName;
  bool missingMapDownloadInProgress = false;
  bool missingTilesetDownloadInProgress = false;
  bool missingTechtreeDownloadInProgress = false;
  std::time_t missingMapLastPrompted = 0;
  std::time_t missingTilesetLastPrompted = 0;
  std::time_t missingTechtreeLastPrompted = 0;
  std::string inProgressSavedGameFile;
  bool savedGameDownloadInProgress = false;
  bool savedGameReadyToJoin = false;
  // Item name to (percent, current file); only under the download thread's progress lock.
  std::map<std::string, std::pair<int, std::string>> downloadProgress;
  std::vector<std::string> networkScenarioNames;
  ScenarioInfo scenarioInfo;
  std::vector<std::string> scenarioDirs;
  bool settingsBroadcastPending = false;
  std::time_t settingsBroadcastTime = 0;
  int32_t lastGameSettingsReceivedCount = 0;
  int32_t playerStatusDefaultX = 530;

  // Widgets, each registered under its own name in "ClientConnectedGame": those of LobbyWidgets
  // and the client's own below.
  GraphicMessageBox ftpMessageBox;
  GraphicLabel labelInfo;
  GraphicLabel labelStatus;
  GraphicLabel labelDataSynchInfo;
  GraphicButton buttonCancelDownloads;
  std::array<GraphicButton, slotCount> grabSlotButton;
  GraphicButton buttonDisconnect;

  // Downloads, mod lists, keys, leaving: the workers post their effects, the update applies them.
  void keyPress(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;
  void showFTPMessageBox(const std::string &text, const std::string &header, bool toggle);
  int32_t getNetworkPlayerStatus();
  std::string getCurrentMapFile();
  std::string refreshTilesetModInfo(const std::string &line);
  std::string refreshTechModInfo(const std::string &line);
  std::string refreshMapModInfo(const std::string &line);
  static std::string getMapCRC(const std::string &mapName);
  // On the main thread: what the workers posted, in the order they posted it.
  void applyWorkerEffects();
  static int downloadPercent(const Shared::PlatformCommon::FTPClientProgress &progress);
  // The screen the lobby last switched to on leaving: "join menu" or "server list".
  static inline std::string lastReturnScreen;
  Shared::Platform::Mutex workerEffectsMutex{"MenuStateConnectedGame::workerEffects"};
  // Guards downloadProgress; the rendering takes it briefly, never the download thread's own
  // lock, which is held while an event (a checksum included) is delivered.
  Shared::Platform::Mutex downloadProgressMutex{"MenuStateConnectedGame::downloadProgress"};
  std::vector<std::function<void()>> workerEffects;  // under workerEffectsMutex
  // The settings' content names as the main thread last saw them, for the download thread;
  // under workerEffectsMutex.
  struct ComparedContent {
    std::string map, tileset, tech, scenario;
  } comparedContent;

 private:
  // Administering a headless host.
  void markSettingsChanged();
  void reportMissingContent(const GameSettings *settings, const std::string &key,
                            const std::string &fallback, const std::string &shown);
  void postWorkerEffect(std::function<void()> effect);
  // Where a running match's save is fetched to and unpacked, under the names below.
  static std::string savedGameFolder();
  static constexpr const char *savedServerArchive = "korvane-saved-server.zip";
  static constexpr const char *savedClientArchive = "korvane-saved-client.zip";
  static constexpr const char *savedClientGame = "korvane-saved-client.xml";
  void snapshotComparedContent();
  void completeDownload(const std::string &itemName,
                        Shared::PlatformCommon::FTPClientEventKind kind,
                        const Shared::PlatformCommon::FTPClientResult &result);
  void sendFailureNotices(const GameSettings *settings, const char *key, const char *fallback,
                          const std::string &itemName, bool hostNotAccepting);
  // A notice to every language whose format also takes numbers ("%d").
  void sendCountedNotice(const std::string &key, const std::string &fallback,
                         const std::vector<std::string> &texts, const std::vector<int> &numbers);
  static std::string cutNotice(std::string text);
  // One mod-list line into an entry, its local checksum included; false for a line to skip.
  static bool parseModLine(const std::string &line, int kind, ModInfo &info);
  std::string refreshModInfo(const std::string &line, int kind,
                             std::map<std::string, ModInfo> &catalogue);
  void toggleMenuMusic();
  void requestDownload(int kind, bool fromModCentre);
  // True when it closed the connection (the saved match of a running game was being fetched).
  bool cancelDownloads();
  void startDownloadThread();
  void stopDownloadThread();
  // The message-box toggle: a shown box is hidden, else it shows the text (toggle false: always).
  static void toggleMessageBox(GraphicMessageBox &box, const std::string &text,
                               const std::string &header, bool toggle);
  // The chat line takes keys once the client is connected and past its introduction.
  bool chatReachable();
  static std::time_t now();
  void setCaptionsAndItems();
  void buildFtpMessageBox();
  void stopWorkers();
  void renderFrame();
  void renderSlotRow(int i, int nameColumnX);
  void renderDownloads();
  // The widgets of a slot row that show and hide with the map's player count.
  std::vector<GraphicComponent *> slotRowWidgets(int row);
  // Index selection of a slot list: see setupUIFromGameSettings.
  static void selectIndex(GraphicListBox &listBox, int index, bool errorOnIndexMismatch);
  // The lobby notices: one text per player language of the settings, to everyone.
  void sendNoticeToEveryLanguage(const GameSettings *settings, const std::string &key,
                                 const std::string &fallback,
                                 const std::vector<std::string> &texts);
  void reportMissing(const std::string &name, std::string &lastReported, const std::string &key,
                     const std::string &fallback);
  void askDownloadQuestion(int kind, const std::string &name);
  void askReplaceQuestion(ClientInterface *client);
  // Tileset and tech tree of the settings: shown, or shown as missing.
  void showContent(int kind, const std::string &name, const std::string &scenario);
  GameSettings *currentClientSettings();
  ClientInterface *clientInterface(bool throwErrorOnNull = false);

  // The update cycle and the clicks.
  void applyAdminRights(ClientInterface *client);
  void keepConnectionAlive(ClientInterface *client);
  void checkOwnContent(ClientInterface *client, GameSettings *settings);
  void reportHostSynchCheck(ClientInterface *client, std::string &status);
  // The key in each player language of the settings, followed by suffix; shown here only in the
  // player's own language.
  void sendToEveryLanguage(ClientInterface *client, const GameSettings *settings,
                           const std::string &key, const std::string &suffix);
  void clickOwnSlot(ClientInterface *client, int x, int y, const std::string &prefix);
  // Marks the client's settings as applied, so that the widgets keep the player's choice until
  // the host's next broadcast, and sends the request with the name, status and pending flags.
  void sendChangeRequest(ClientInterface *client, const std::string &faction, int currentSlot,
                         int requestedSlot, int team);
};

}  // namespace Game
}  // namespace Vrell
