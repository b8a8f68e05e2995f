// The host lobby: the eight slots of a match (controller, faction, team, resource multiplier;
// slot i is start location i of the map), the map with its player-count filter, the tileset,
// the tech tree, the options, and the previews of the host's faction and of the map. The lobby
// is the host of the match's server: network slots take joining players, Play launches the
// match for all of them, and Return goes back to the screen that opened it.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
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
#include "platform/common/simple_threads.h"

namespace Shared {
namespace Graphics {
class Texture2D;
class VideoPlayer;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class ConnectionSlot;
class GameSettings;
class ServerInterface;
class SwitchSetupRequest;

// The screen that opened the lobby, and where Return leads. The values travel in start modes.
enum LobbyParentMenu : int32_t { lpmNewGame = 0, lpmMasterServer = 1, lpmLanGame = 2 };

class MenuStateCustomGame : public MenuState,
                            public Shared::PlatformCommon::SimpleTaskCallbackInterface,
                            private LobbyWidgets,
                            private LobbyChecksumCache {
 public:
  static constexpr int slotCount = LobbyWidgets::slotCount;
  // The map filter: "-" (every map) and one entry per player count 1 to 8.
  static constexpr int mapFilterCount = slotCount + 1;
  // The observer team is the item after the eight playing teams.
  static constexpr int observerTeamIndex = 8;
  static constexpr const char *randomFaction = "*Random*";
  static constexpr const char *observerFaction = LobbyWidgets::observerFaction;
  // The name and net status of a network slot that no player holds.
  static constexpr const char *unassignedName = "???";

  // The callers' former spelling of the parent menus.
  using ParentMenuOption = LobbyParentMenu;
  static constexpr LobbyParentMenu pNewGame = lpmNewGame;
  static constexpr LobbyParentMenu pMasterServer = lpmMasterServer;
  static constexpr LobbyParentMenu pLanGame = lpmLanGame;

  // The lobby's arguments: whether its open slots take network players, the screen to go back
  // to, an automatic start (with given settings, or the last ones), the headless server, and a
  // scenario to load at once.
  MenuStateCustomGame(Program *program, MainMenu *mainMenu, bool openNetworkSlots = false,
                      LobbyParentMenu parentMenu = lpmNewGame, bool autostart = false,
                      GameSettings *settings = nullptr, bool headlessServerMode = false,
                      std::string autoloadScenarioName = "");
  ~MenuStateCustomGame() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;
  bool isHeadlessMenu() override { return headless; }
  bool isTextInputActive() override;
  void reloadUI() override;
  bool isVideoPlaying() override;

  // --- The lobby task: master-server publishing, settings pushes and pings ---

  // One run of the lobby task, every 200 ms on the lobby's task thread.
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;
  void setupTask(Shared::PlatformCommon::BaseThread *callingThread) override;
  void shutdownTask(Shared::PlatformCommon::BaseThread *callingThread) override;
  // The task thread's own HTTP handle, kept in its user-data slot. The release touches nothing
  // but the thread, so that a thread that outlives the lobby can still run it.
  static void setupTaskStatic(Shared::PlatformCommon::BaseThread *callingThread);
  static void shutdownTaskStatic(Shared::PlatformCommon::BaseThread *callingThread);
  // Rebuilds the fields of the next publish request from the widgets; main thread.
  void publishToMasterserver();
  // Keeps the record that the update assembled last, which the task's next settings push hands
  // to the server: the task never reads the widgets itself.
  void storeSettingsForPush(const GameSettings &record);
  // Flags the update raises for the task; both taken by the task.
  void setRepublishPending(bool value);
  void setBroadcastSettingsPending(bool value);
  // The lobby lock (null without a task thread) and what the task leaves for the update.
  Shared::Platform::Mutex *getLobbyMutex();
  Shared::PlatformCommon::SimpleTaskThread *getTaskThread() { return publishToMasterserverThread; }
  std::map<std::string, std::string> getPublishInfo();
  bool isRepublishPending();
  bool isMasterServerErrorPending();
  std::string getMasterServerErrorText();
  std::time_t getMasterServerFirstErrorTime();
  int getLastAppliedSettingsUpdateCount();
  GraphicCheckBox &getPublishServerBox() { return checkBoxPublishServer; }

  // The default match set-up, below the user's data or the data folder.
  static constexpr const char *defaultGameSetupFile = "data/defaultGameSetup.kvg";

  // Stops what the lobby runs and frees its previews; safe to call more than once.
  void cleanup();

  // --- Game-settings files: the last match's settings and the default set-ups ---

  static constexpr const char *defaultNetworkGameSetupFile = "data/defaultNetworkGameSetup.kvg";
  static constexpr const char *lastGameSettingsFile = "lastCustomGameSettings.kvg";
  // The name to read a set-up file by: under the user data, beside the working folder or in the
  // data folder; "" when it is nowhere.
  static std::string findGameSetupFile(const std::string &fileName);
  void saveGameSettingsToFile(const std::string &fileName);
  // The file's record, applied to the widgets; a file refused shows its error and gives the
  // widgets' record, as does a file that is not there.
  GameSettings loadGameSettingsFromFile(const std::string &fileName);
  // Applies the file and hands its record to the server; a record naming no map is the widgets'.
  void loadGameSettings(const std::string &fileName);
  void RestoreLastGameSettings();
  bool isServerInitFailed() const { return serverInitFailed; }
  bool isOwningNetworkServer() const { return ownsNetworkServer; }
  const GraphicLabel &getLocalIPLabel() const { return labelLocalIP; }

  // --- Content lists ---

  // Fills the map lists and the map list box for the scenario ("" for none); the index in
  // mapFiles of the map the setting InitialMap names, else 0.
  int setupMapList(const std::string &scenario);
  // The map header into info; shows the slot rows up to its player count. With loadMapPreview
  // the whole map goes to the preview as well.
  void loadMapInfo(const std::string &file, Shared::Map::MapInfo *info, bool loadMapPreview);
  // The raw name of the map selected under the selected filter.
  std::string getCurrentMapFile() const;
  void setupTilesetList(const std::string &scenario);
  // The index of the tech tree the setting InitialTechTree names, else 0.
  int setupTechList(const std::string &scenario);
  // The factions of the selected tech tree into every slot's list.
  void reloadFactions(bool keepSelection, const std::string &scenario);
  void readScenarioInfo(const std::string &file, ScenarioInfo *info);

  // --- Previews ---

  // Chooses the host faction's video or picture for the settings the lobby shows.
  void refreshFactionPreview(const GameSettings *record);
  void loadFactionTexture(const std::string &path);
  void cleanupMapPreviewTexture();

  // --- Helpers ---

  // With toggle, a box already shown is closed instead.
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  // -1: the first human slot.
  std::string getHumanPlayerName(int index = -1);
  // 1 choosing settings, 2 be right back, 3 ready.
  int getNetworkPlayerStatus() const;

  // The map names as stored in settings, and their display forms in the list, in one order.
  const std::vector<std::string> &getMapFiles() const { return mapFiles; }
  const GraphicListBox &getMapList() const { return listBoxMap; }
  // Selects the map by its stored name among those listed; false when it is not listed.
  bool selectMap(const std::string &mapName);
  // The Play Now button: PlayNow with the last settings saved.
  void launchGame();

  // --- The update cycle and the launch ---

  // Saves the last settings (saveGame), resolves random factions and refuses the start while a
  // player sits in an unassigned slot, a client lacks the host's content or (not headless) no
  // human plays; otherwise the match becomes the program's state and this lobby is gone.
  void PlayNow(bool saveGame);

  // --- Slots and their controllers ---

  // What slot i's multiplier list shows and allows for its controller.
  void syncResourceMultiplier(int slot);
  void syncAllResourceMultipliers();
  // Outside a headless server one human slot within the map; slots beyond the map closed unless
  // they hold network players.
  void updateControlers();
  // Carries out the clients' slot-switch requests of the slots first to end - 1; restricted
  // passes leave requests of closed slots in the table.
  void switchSetupForSlots(SwitchSetupRequest **requests, ServerInterface *server, int first,
                           int end, bool restricted);
  // Whether the lobby offers slots to network players at present.
  bool hasNetworkGameSettings() const;
  // Just before a launch: network slots without a handshaked client close.
  void closeUnusedSlots();
  // The server's connection slots follow the slots' controllers.
  void updateNetworkSlots();

  // --- The match settings record ---

  // The record of what the widgets show; closeVacantSlots for the record a match launches with.
  void loadGameSettings(GameSettings *gameSettings, bool closeVacantSlots = false);
  // Puts a record back into every widget.
  void setupUIFromGameSettings(GameSettings *gameSettings);
  // Hands the lobby's own record to the server, which then counts it as taken over: only an
  // administrator's newer record is put back into the widgets.
  void handSettingsToServer(ServerInterface *server, GameSettings *gameSettings);

  // --- Scenario mode ---

  // Applies the ticked scenario to the widgets, or the plain lists when the box is unticked;
  // a failure is shown in the message box.
  void processScenario();
  // The widgets a scenario fixes are editable exactly while no scenario is ticked.
  void SetupUIForScenarios();
  // The fog list's items.
  static constexpr int fogEnabled = 0;
  static constexpr int fogExplored = 1;
  static constexpr int fogDisabled = 2;
  static bool isCpuControl(int control) { return control >= ctCpuEasy && control <= ctCpuMega; }
  // The fog list's item for a scenario's fog: "Disabled" for fog off and not explored, else
  // "Explored" when explored, else "Enabled".
  static int scenarioFogIndex(const ScenarioInfo &info);
  GraphicCheckBox &getScenarioBox() { return checkBoxScenario; }
  GraphicListBox &getScenarioList() { return listBoxScenario; }
  GraphicListBox &getFogOfWarList() { return listBoxFogOfWar; }
  GraphicCheckBox &getSwitchTeamModeBox() { return checkBoxEnableSwitchTeamMode; }
  GraphicListBox &getAISwitchTeamAcceptPercentList() { return listBoxAISwitchTeamAcceptPercent; }
  GraphicListBox &getFallbackCpuMultiplierList() { return listBoxFallbackCpuMultiplier; }
  GraphicCheckBox &getAllowInGameJoinPlayerBox() { return checkBoxAllowInGameJoinPlayer; }
  GraphicCheckBox &getNetworkPauseBox() { return checkBoxNetworkPauseGameForLaggedClients; }
  GraphicLabel &getMapInfoLabel() { return labelMapInfo; }
  bool isSettingsChangePending() const { return settingsChangePending; }

  // --- What the screen shows, for its callers and tests ---

  const std::array<std::vector<std::string>, mapFilterCount> &getPlayerSortedMaps() const {
    return playerSortedMaps;
  }
  const std::vector<std::string> &getTechTreeFiles() const { return techTreeFiles; }
  const std::vector<std::string> &getTilesetFiles() const { return tilesetFiles; }
  const std::vector<std::string> &getFactionFiles() const { return factionFiles; }
  const std::vector<std::string> &getScenarioFiles() const { return scenarioFiles; }
  const Shared::Map::MapInfo &getMapInfo() const { return mapInfo; }
  const Shared::Map::MapPreview &getMapPreview() const { return mapPreview; }
  bool isGeneralErrorPending() const { return generalErrorPending; }
  const std::string &getGeneralErrorText() const { return generalErrorText; }
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  GraphicListBox &getMapFilterList() { return listBoxMapFilter; }
  GraphicListBox &getMapListBox() { return listBoxMap; }
  GraphicListBox &getTechTreeList() { return listBoxTechTree; }
  GraphicListBox &getTilesetList() { return listBoxTileset; }
  GraphicListBox &getPlayerStatusList() { return listBoxPlayerStatus; }
  GraphicCheckBox &getAllowObserversBox() { return checkBoxAllowObservers; }
  GraphicListBox &getFactionList(int slot) { return listBoxFactions[slotAt(slot)]; }
  GraphicListBox &getTeamList(int slot) { return listBoxTeams[slotAt(slot)]; }
  GraphicListBox &getControlList(int slot) { return listBoxControls[slotAt(slot)]; }
  GraphicListBox &getMultiplierList(int slot) { return listBoxRMultiplier[slotAt(slot)]; }
  GraphicButton &getBlockButton(int slot) { return buttonBlockPlayers[slotAt(slot)]; }
  GraphicLabel &getPlayerLabel(int slot) { return labelPlayers[slotAt(slot)]; }
  GraphicLabel &getPlayerNameLabel(int slot) { return labelPlayerNames[slotAt(slot)]; }
  GraphicLabel &getNetStatusLabel(int slot) { return labelNetStatus[slotAt(slot)]; }
  GraphicLabel &getGameNameLabel() { return labelGameName; }
  // The label that has the keyboard (null: none); an edited label ends in the "_" cursor.
  void setActiveInputLabel(GraphicLabel *label);
  GraphicLabel *getActiveInputLabel() const { return activeInputLabel; }
  // Moves the map filter by step until it reaches a group that holds maps, wrapping at both ends,
  // and lists that group's maps.
  void stepMapFilterGroup(int step);
  // The flags a click or a key raises for the update cycle and the lobby task.
  bool isPublishDelayActive() const { return publishDelayActive; }
  std::time_t getLastSettingsChangeTime() const { return lastSettingsChangeTime; }
  void clearChangeFlags();
  // The team a slot returns to when it leaves the observer faction; -1 for none.
  int getRememberedTeamIndex(int slot) const;
  bool isShowingFullConsole() const { return showFullConsole; }
  ChatManager &getChatManager() { return chatManager; }
  GraphicButton &getClearBlockedPlayersButton() { return buttonClearBlockedPlayers; }
  GraphicButton &getReturnButton() { return buttonReturn; }
  GraphicButton &getPlayNowButton() { return buttonPlayNow; }
  GraphicCheckBox &getAdvancedBox() { return checkBoxAdvanced; }
  GraphicLabel &getPlayerStatusLabel(int slot) { return labelPlayerStatus[slotAt(slot)]; }
  const GraphicLabel &getLocalGameVersionLabel() const { return labelLocalGameVersion; }
  // Where render put the name column last; 0 while the captions leave it where it stands.
  int getNameColumnX() const { return nameColumnX; }
  // The faction the update cycle last took for the host's slot.
  void setFactionPreviewFaction(const std::string &faction) { factionPreviewFaction = faction; }
  const std::string &getFactionPreviewVideoFile() const { return factionPreviewVideoFile; }
  const Shared::Graphics::Texture2D *getFactionTexture() const { return factionTexture; }
  const Shared::Graphics::VideoPlayer *getFactionVideo() const { return factionVideo.get(); }
  bool isFactionVideoMutedMusic() const { return factionVideoMutedMusic; }
  const Shared::Graphics::Texture2D *getMapPreviewTexture() const { return mapPreviewTexture; }
  // The rendering's texture of the map preview, which the lobby then owns.
  void setMapPreviewTexture(Shared::Graphics::Texture2D *texture);

 private:
  static std::size_t slotAt(int slot);
  // The captions of the language, the translated lists' items and the version and address lines,
  // as construction and a change of language set them.
  void setCaptions();
  std::string localAddressText() const;
  void returnToParentMenu();
  // Drawing: the lobby's widgets below the message box, and one slot row.
  void renderFrame();
  void renderSlotRow(int slot);
  int measureNameColumn() const;
  // Input: the follow-ups of a changed widget, a slot's click, its controller, and blocking.
  void markChanged();
  void markChangedDelayed();
  bool clickOptions(int x, int y, int oldFilter, const std::string &startText);
  bool clickSlot(int slot, int x, int y, const std::string &startText);
  std::string tickedScenario() const;
  void changeController(int slot, int x, int y, int oldControl);
  void blockPlayer(ConnectionSlot *connection);
  void clickPlayerStatus(int x, int y);
  // The factions of the tech tree in the first tech-tree folder that has any.
  std::vector<std::string> findFactions(const std::string &scenarioFolder) const;
  // Slots: a client's faction, team and name into the row; nameAlways for a move, else the name
  // only when the request says it carries one.
  void applySwitchRequest(const SwitchSetupRequest &request, int row, ConnectionSlot *connection,
                          bool nameAlways);
  // The lobby task's start (the last step of construction) and stop (the first of cleanup).
  void startLobbyTask();
  void stopLobbyTask();

  // 1. Construction arguments kept.
  LobbyParentMenu parentMenu;
  bool headless;
  bool autoStartRequested;
  GameSettings *autoStartSettings;  // not owned
  std::string scenarioToAutoload;

  // 2. Commands. The widgets both lobbies show are LobbyWidgets'; below are the host's own.
  GraphicButton buttonReturn;
  GraphicButton buttonClearBlockedPlayers;

  // 3. The match.
  GraphicLabel labelMapFilter;
  GraphicListBox listBoxMapFilter;
  GraphicLabel labelPublishServer;
  GraphicCheckBox checkBoxPublishServer;
  GraphicLabel labelGameNameLabel;
  GraphicLabel labelGameName;
  GraphicLabel labelAdvanced;
  GraphicCheckBox checkBoxAdvanced;
  GraphicLabel labelNetworkPauseGameForLaggedClients;
  GraphicCheckBox checkBoxNetworkPauseGameForLaggedClients;
  GraphicLabel labelAllowInGameJoinPlayer;
  GraphicCheckBox checkBoxAllowInGameJoinPlayer;
  GraphicLabel labelLocalGameVersion;
  GraphicLabel labelLocalIP;
  GraphicLabel labelRMultiplier;

  // 4. The slots.
  std::array<GraphicButton, slotCount> buttonBlockPlayers;

  // 5. Content: raw names, in the order of the lists' display forms.
  std::vector<std::string> mapFiles;
  std::array<std::vector<std::string>, mapFilterCount> playerSortedMaps;
  std::array<std::vector<std::string>, mapFilterCount> formattedPlayerSortedMaps;
  std::vector<std::string> techTreeFiles;
  std::vector<std::string> tilesetFiles;
  std::vector<std::string> factionFiles;
  std::vector<std::string> scenarioFiles;
  std::vector<std::string> scenarioFolders;
  Shared::Map::MapInfo mapInfo;
  ScenarioInfo scenarioInfo;

  // 6. Previews.
  Shared::Map::MapPreview mapPreview;
  Shared::Graphics::Texture2D *mapPreviewTexture = nullptr;  // owned
  bool mapPreviewEnabled = true;
  bool factionPreviewEnabled = true;
  std::string factionPreviewTechTree;
  std::string factionPreviewFaction;
  std::string factionPreviewVideoFile;
  Shared::Graphics::Texture2D *factionTexture = nullptr;  // the renderer's cache owns it
  std::unique_ptr<Shared::Graphics::VideoPlayer> factionVideo;
  bool factionVideoMutedMusic = false;

  // 7. The network server and publishing. Time stamps are whole seconds, 0 for never.
  Shared::PlatformCommon::SimpleTaskThread *publishToMasterserverThread = nullptr;
  std::map<std::string, std::string> publishInfo;
  bool republishPending = false;
  bool broadcastSettingsPending = false;
  bool settingsChangePending = false;
  bool publishDelayActive = false;
  std::time_t lastSettingsChangeTime = 0;
  std::time_t lastPublishTime = 0;
  std::time_t lastPingTime = 0;
  std::time_t publishDelayStart = 0;
  std::time_t masterServerFirstErrorTime = 0;
  bool masterServerErrorPending = false;
  std::string masterServerErrorText;
  int connectionSoundCount = 0;
  int lastAppliedSettingsUpdateCount = 0;
  bool upnpDiscoveryStarted = false;
  bool serverInitFailed = false;
  bool ownsNetworkServer = true;
  std::map<int, int> rememberedTeamIndex;
  // The lobby task's: the record of storeSettingsForPush, under the lobby lock.
  std::unique_ptr<GameSettings> settingsForPush;

  // 8. Interface state.
  GraphicLabel *activeInputLabel = nullptr;  // not owned
  ChatManager chatManager;
  bool showFullConsole = false;
  int nameColumnX = 0;
  bool generalErrorPending = false;
  std::string generalErrorText;
  std::string defaultPlayerName;
};

}  // namespace Game
}  // namespace Vrell
