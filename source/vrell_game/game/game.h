// The program state of a running match: it owns every object of the match (the world, the
// computer players, the interface, the camera, the console, the scripts) for its length and
// passes match time in its update. The map, units and factions reach it through the renderer's
// current game. Main thread only.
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

#include "ai/ai_interface.h"
#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "game/custom_input_callback_interface.h"
#include "game/game_3d_pass.h"
#include "game/game_camera.h"
#include "game/game_settings.h"
#include "game/marked_cell.h"
#include "graphics/vec.h"
#include "gui/gui.h"
#include "main/program_state.h"
#include "network/network_command.h"
#include "network/network_interface.h"
#include "network/network_role.h"
#include "platform/common/file_crc_pre_cache_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "util/checksum.h"

namespace Shared {
namespace Graphics {
class ParticleSystem;
class Texture2D;
class VideoPlayer;
}  // namespace Graphics
namespace Sound {
class StrSound;
}
namespace Xml {
class XmlNode;
class XmlTree;
}  // namespace Xml
}  // namespace Shared

namespace Vrell {
namespace Game {

class ChatManager;
class ClientInterface;
class ConnectionSlot;
class GameHudState;
class GameNetworkInterface;
class Commander;
class Logger;
class Console;
class Faction;
class ScriptManager;
class Selection;
class ServerInterface;
class Stats;
class Unit;
class World;

// A unit that a scenario script asked to be ringed: a radius or thickness of 0 or less, and a
// colour whose red (or alpha) is negative, mean the renderer's default.
struct UnitHighlightInfo {
  float radius = 0.0f;
  float thickness = 0.0f;
  Shared::Graphics::Vec4f color{-1.0f, -1.0f, -1.0f, -1.0f};
};

class Game : public ProgramState,
             public Shared::PlatformCommon::FileCRCPreCacheThreadCallbackInterface,
             public CustomInputCallbackInterface {
 public:
  friend class MatchHudState;
  // Keyframe slots of the client's lag measurements: a window of 30 keyframes.
  static constexpr int lagSlotCount = 30;
  // How long a world frame waits for the computer players before the match cannot go on.
  static constexpr int aiWaitMilliseconds = 20000;
  // Each wait on the thread manager lasts at most this long before the limit is looked at again.
  static constexpr int aiWaitSliceMilliseconds = 10;
  // A client this many frames behind the host in a slot counts as behind; it catches up to it.
  static constexpr int lagFramesTolerated = 5;
  // Error texts are cut to this many characters before they are logged.
  static constexpr std::size_t maxErrorTextLength = 8096;

  // The match being played; none outside a match.
  static Game *activeGame;
  // Settings "GameStartStopFadeSoundMilliseconds" and "GameStatsDumpIntervalSeconds", re-read by
  // every reset with the current value as default.
  static int fadeMusicMilliseconds;
  static int gameStatsDumpIntervalSeconds;

  // A constructor that fails part-way leaves the rates, the active match and the units' match
  // as they were.
  Game(Program *program, const GameSettings &gameSettings, bool masterserverMode = false);
  ~Game() override;

  // The member reset shared by the constructor and the full scenario restart.
  void resetToDefaults();

  // Program-state operations.
  void update() override;
  void updateCamera() override;
  void tick() override;
  void init() override { init(false); }
  void load() override { load(loadAll); }
  void render() override;
  void mouseDownLeft(int x, int y) override;
  void mouseUpLeft(int x, int y) override;
  void mouseUpCenter(int x, int y) override;
  void mouseDownRight(int x, int y) override;
  void mouseDoubleClickLeft(int x, int y) override;
  void eventMouseWheel(int x, int y, int zDelta) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  // Ends the scroll of a pointer at the window's edge; the camera keys go on moving.
  void mouseLeave() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  bool isTextInputActive() override;
  bool isQuitRequested() override { return quitRequested; }
  Stats quitAndCollectStats() override;
  // A white line without sound from nobody, keeping the other lines.
  void consoleAddLine(std::string line) override;

  // The faction pictures of a tech tree, read ahead for the lobbies: each faction's preview
  // image, else its loading-screen image. Nothing with "FactionPreview" off.
  std::vector<Shared::Graphics::Texture *> prepareFactionPreviewTextures(
      const std::string &techName) override;

  // The images that belong to what is started, searched in the scenario's folder, then in the
  // local faction's, then in the tech tree's. Other screens call these with patterns of their
  // own. A logger given is told the state and subtitle and loads the chosen file as its
  // background; loadingImageUsed turns true once a file was taken. The image layer's and the XML
  // layer's errors (an unknown image format, a broken link file) reach the caller.
  static std::string findLoadingLogoFile(const GameSettings *settings, Logger *logger,
                                         const std::string &filePattern);
  // Returns the scenario's folder, also when nothing was found in it.
  static std::string extractScenarioLogoFile(const GameSettings *settings, std::string &result,
                                             bool &loadingImageUsed, Logger *logger,
                                             const std::string &filePattern);
  static std::string extractFactionLogoFile(bool &loadingImageUsed, const std::string &factionName,
                                            const std::string &scenarioDir,
                                            const std::string &techName, Logger *logger,
                                            const std::string &filePattern);
  static std::string extractTechLogoFile(const std::string &scenarioDir,
                                         const std::string &techName, bool &loadingImageUsed,
                                         Logger *logger, const std::string &filePattern);
  // The folder of the scenario file scenarioDir names ("scenarios/x/x.xml" gives
  // "scenarios/x/"): the ".xml" and then as many characters as the scenario's name has are cut.
  static std::string scenarioFolderOf(const std::string &scenarioDir,
                                      const std::string &scenarioName);
  // The local player's faction HUD image into the interface; without a human slot the texture
  // stays as it is.
  void loadHudTexture(const GameSettings *settings);
  // The note of a cell marker typed on the chat line; the cell markers fill it.
  void processInputText(const std::string &text, bool cancelled) override;

  // The bits of load's loadTypes. A scenario restart passes everything but the tech tree.
  static constexpr int loadLoadingImage = 1;
  static constexpr int loadTileset = 2;
  static constexpr int loadTechTree = 4;
  static constexpr int loadMap = 8;
  static constexpr int loadScenario = 16;
  static constexpr int loadAll = 31;
  // The match's content behind the loading screen, in the order tileset, tech tree (only the
  // setup's faction types), map, scenario, every file entering the match's checksum. From here on
  // the network layer's errors reach the match's error box. Catches nothing: a loader's error
  // leaves at once.
  virtual void load(int loadTypes);
  // Turns the loaded content into a running match: factions and units, interface, camera,
  // computer players, weather, renderer, the peers' readiness, sound; gameStarted comes last.
  virtual void init(bool initForPreviewOnly);
  // What init places the camera's default height at for the map: cameraHeight when positive and
  // above the camera's default, else the map's highest point + 13 when that is above it.
  static float defaultCameraHeight(float calculatedDefault, int cameraHeight, float maxMapHeight);

  // Drawing. renderWorker draws the overlay in place of the match while there is one, else
  // the 3D pass, the 2D pass and the buffer swap; saving calls the two passes for its picture.
  void renderWorker();
  void render3d();
  void render2d();
  // The debug display's text, with one text per faction index in factionTexts; headless
  // leaves out what only a display has.
  std::string buildDebugStatistics(std::map<int, std::string> &factionTexts) const;
  // The time of day into the statistics; once a wall second the unit counts and frames.
  void updateWorldStatistics();

  // The game menu, rebuilt in full, or with checkOnly only when the administrator's entries
  // or the players still joining have changed.
  virtual void setupPopupMenus(bool checkOnly);
  // The smallest team number 0 to 7 no faction has, -1 when all are taken.
  int getFirstUnusedTeamNumber() const;
  // Whether this peer may pause, save and disconnect players: the host, or the client whose
  // session key the match names.
  bool isMasterserverAdmin() const;
  // Opens the box with the text, or with toggle closes it when it is open.
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  // The camera rides behind the one selected unit; with any other selection none is followed.
  void followSelectedUnit();
  // Cell markers. A player has at most five on the map; startMarkCell says so on the console
  // instead of starting. Adding prepares the note (backslash-n and backslash-t become a line
  // break and a tab), stores the marker by surface cell and sends it; removing takes only the
  // given faction's marker and sends the removal.
  void startMarkCell();
  void addMarkedCell(const Shared::Graphics::Vec2i &surfacePos, MarkedCell cell);
  void removeMarkedCell(const Shared::Graphics::Vec2i &surfacePos, const Faction *faction);
  // A highlight replaces the one of its network faction; the sonar plays for the own team or
  // a highlight of no faction.
  void addHighlightedCell(MarkedCell cell);
  void highlightCell(const Shared::Graphics::Vec2i &pos, const MarkedCell &cell);
  // The match saved from its menu; the saved games fill it.
  virtual void saveGameFromMenu();

  // Time and speed.
  // World updates to run in this program update.
  int getUpdateLoops();
  // Whether world time stands still: in a network match only while paused; alone, also while
  // the game menu, its team-switch menu or the key-setup screen is open.
  bool isPausedForUpdate();
  // One step faster (up to the setting "FastSpeedLoops") or slower (down to "Slow"), told on
  // the console.
  void incSpeed();
  void decSpeed();
  int getSpeed() const { return speed; }
  void setSpeed(int value) { speed = value; }

  // The network client's lag correction for the current world frame: catch up or wait by whole
  // world updates once enough keyframe slots agree.
  void correctClientLag(ClientInterface *client);
  // The camera rides behind followedUnit; back to the game camera once the unit died.
  void followUnitWithCamera();

  World *getWorld() const { return world.get(); }
  ScriptManager *getScriptManager() const { return scriptManager.get(); }
  const GameSettings *getGameSettings() const { return &gameSettings; }
  GameSettings *getGameSettings() { return &gameSettings; }
  Console *getConsole() const { return console.get(); }
  ChatManager *getChatManager() const { return chatManager.get(); }
  // The local player's selection.
  Selection *getSelection() const;
  Stats *getStats() const;
  // The local player's faction.
  int getThisFactionIndex() const;
  bool isMasterserverMode() const { return masterserverMode; }
  // No living unit of the faction counts for victory: units whose type says so, or, where the
  // type is silent, buildings.
  bool isFactionDefeated(const Faction *faction) const;
  bool isFactionDefeated(int factionIndex) const;
  // Once a side has won or every player has lost.
  bool getGameOver() const { return gameOver; }
  void setGameOver(bool value) { gameOver = value; }
  // What the 2D pass reads of the match beyond its world; never null.
  const GameHudState *getHudState() const;
  void setHudState(const GameHudState *value) { hudState = value; }

  // The computer player of each faction index, null where this machine runs none.
  std::vector<std::unique_ptr<AiInterface>> &getAiInterfaces() { return aiInterfaces; }
  Shared::Platform::MasterSlaveThreadController *getMasterController() { return &masterController; }

  // The first occurrence of the unit leaves the local player's selection; nothing when the unit
  // is not selected. Destroyed units call it while the match runs.
  void removeUnitFromSelection(const Unit *unit);

  // The 3D pass as the match draws it now; it points to the match's list of highlights.
  Game3dPass get3dPass() const;
  // What the 3D pass of the renderer reads of the match.
  Gui *getGui() { return gui.get(); }
  const Gui *getGui() const { return gui.get(); }
  GameCamera *getGameCamera() { return gameCamera.get(); }
  const GameCamera *getGameCamera() const { return gameCamera.get(); }
  // The team-colour markers: bit 1 rings, bit 2 plates; 0 to 3, advanced by the key bound to
  // "ExtraTeamColorMarker" and back to 0 after 3.
  int getTeamColorMarkerMode() const { return renderExtraTeamColor; }
  void advanceTeamColorMarkerMode() { cycleRenderExtraTeamColor(); }
  void cycleRenderExtraTeamColor() { renderExtraTeamColor = (renderExtraTeamColor + 1) % 4; }
  // By unit id.
  const std::map<int, UnitHighlightInfo> &getUnitHighlightList() const { return unitHighlightList; }
  void addUnitHighlight(int unitId, float radius, float thickness,
                        const Shared::Graphics::Vec4f &color);
  void removeUnitHighlight(int unitId);
  // Frames rendered in the current second, counted by the render step.
  int getRenderFps() const { return renderFps; }
  void setRenderFps(int value) { renderFps = value; }

  // Rate statistics.
  int getUpdateFps() const { return updateFps; }
  int getLastUpdateFps() const { return lastUpdateFps; }
  int getAvgUpdateFps() const { return avgUpdateFps; }
  int getLastRenderFps() const { return lastRenderFps; }
  int getAvgRenderFps() const { return avgRenderFps; }
  uint64_t getTickCount() const { return tickCount; }
  int getFramesRendered() const { return framesRendered; }
  void setFramesRendered(int value) { framesRendered = value; }
  int getMouse2d() const { return mouse2d; }

  // The script performance timer: averages of the rates while it runs, (-1, -1) before a tick.
  void startPerformanceTimer();
  void endPerformanceTimer() { captureAvgTestStatus = false; }
  Shared::Graphics::Vec2i getPerformanceTimerResults() const {
    return Shared::Graphics::Vec2i(updateFpsAvgTest, renderFpsAvgTest);
  }

  // Kept for the replay file while the setting "SaveCommandsForReplay" is on.
  void addNetworkCommandToReplayList(const NetworkCommand *networkCommand, int worldFrame);
  const std::vector<std::pair<int, NetworkCommand>> &getRecordedNetworkCommands() const {
    return recordedNetworkCommands;
  }

  // The camera keys still held after one of them was released take the camera on; left and
  // up win over their opposites.
  void restoreCameraMoveX();
  void restoreCameraMoveZ();
  void setCameraKeysDown(bool left, bool right, bool up, bool down) {
    cameraLeftKeyDown = left;
    cameraRightKeyDown = right;
    cameraUpKeyDown = up;
    cameraDownKeyDown = down;
  }

  // Match flags that input, rendering and the network housekeeping switch.
  bool getPaused() const { return paused; }
  // Paused for a player who joins the running match.
  bool getPausedForJoinGame() const { return pausedForJoinGame; }
  bool getQuitAfterError() const { return quitAfterError; }
  void setQuitAfterError(bool value) { quitAfterError = value; }
  bool getGameStarted() const { return gameStarted; }
  void setGameStarted(bool value) { gameStarted = value; }
  void setResumedAsClient(bool value) { resumedAsClient = value; }
  Unit *getFollowedUnit() const { return followedUnit; }
  void setFollowedUnit(Unit *unit) { followedUnit = unit; }
  bool getPlayingStaticVideo() const { return playingStaticVideo; }
  const Shared::Graphics::VideoPlayer *getVideoPlayer() const { return videoPlayer.get(); }
  void setPlayingStaticVideo(bool value) { playingStaticVideo = value; }
  float getScrollSpeed() const { return scrollSpeed; }
  bool getPhotoModeEnabled() const { return photoModeEnabled; }
  bool getVisibleHUD() const { return visibleHUD; }
  bool getTimeDisplay() const { return timeDisplay; }
  bool getWithRainEffect() const { return withRainEffect; }
  std::vector<int> getClientFramesBehind() const {
    return std::vector<int>(clientFramesBehind, clientFramesBehind + lagSlotCount);
  }
  std::vector<int> getClientFramesWaited() const {
    return std::vector<int>(clientFramesWaited, clientFramesWaited + lagSlotCount);
  }
  int getClientSpeedUpFrames() const { return clientSpeedUpFrames; }
  int getClientSlowDownFrames() const { return clientSlowDownFrames; }

  GraphicMessageBox *getConfirmMessageBox() { return &confirmMessageBox; }
  GraphicMessageBox *getErrorMessageBox() { return &errorMessageBox; }
  GraphicMessageBox *getSwitchTeamConfirmMessageBox() { return &switchTeamConfirmMessageBox; }
  GraphicMessageBox *getDisconnectPlayerConfirmMessageBox() {
    return &disconnectPlayerConfirmMessageBox;
  }
  int getDisconnectPlayerIndex() const { return disconnectPlayerIndex; }
  const std::map<int, int> &getSwitchTeamIndexMap() const { return switchTeamIndexMap; }
  const std::map<int, int> &getDisconnectPlayerIndexMap() const { return disconnectPlayerIndexMap; }
  int getPopupMenuIndex(const std::string &key) const;
  bool getRenderNetworkStatus() const { return renderNetworkStatus; }
  bool getShowFullConsole() const { return showFullConsole; }
  bool getHighlightKeyDown() const { return highlightKeyDown; }
  bool getCameraDragged() const { return cameraDragged; }
  bool getLeftPressOnMap() const { return leftPressOnMap; }
  bool getMarkCellMode() const { return markCellMode; }
  bool getUnmarkCellMode() const { return unmarkCellMode; }
  const Shared::Graphics::Vec2i &getMouseCellPos() const { return mouseCellPos; }
  const Shared::Graphics::Vec2i &getLastMousePos() const { return lastMousePos; }
  const std::vector<MarkedCell> &getHighlightedCells() const { return cellHighlights; }
  const std::map<Shared::Graphics::Vec2i, MarkedCell> &getCellMarkers() const {
    return cellMarkers;
  }
  bool getCameraKeyDown(int index) const;
  // A match resumed from the node; null, a new one.
  void setLoadedFromSave(const Shared::Xml::XmlNode *node) {
    loadGameNode = node;
    resumedFromSave = node != nullptr;
  }
  PopupMenu *getPopupMenu() { return &popupMenu; }
  PopupMenu *getPopupMenuSwitchTeams() { return &popupMenuSwitchTeams; }
  PopupMenu *getPopupMenuDisconnectPlayer() { return &popupMenuDisconnectPlayer; }
  // A menu screen shown over the match (the key set-up); it takes the update, camera and input
  // calls while it exists.
  ProgramState *getInGameMenuState() const { return inGameMenuState.get(); }
  void setInGameMenuState(std::unique_ptr<ProgramState> value) {
    inGameMenuState = std::move(value);
  }

  // Every error met during a match reaches the player here: in the running match's error box
  // under "Error detected", a new error replacing the one shown; headless also on the error
  // output. Without a match only the trace is written.
  static void ErrorDisplayMessage(const char *msg, bool exitApp);
  // Without toggle the box always shows the new texts; with toggle an open box closes instead.
  void showErrorMessageBox(const std::string &text, const std::string &header, bool toggle);
  Shared::Graphics::Texture2D *getMarkCellTexture() const { return markCellTexture; }
  Shared::Graphics::Texture2D *getUnmarkCellTexture() const { return unmarkCellTexture; }
  Shared::Graphics::Texture2D *getHighlightCellTexture() const { return highlightCellTexture; }
  const Shared::Util::Checksum &getChecksum() const { return checksum; }
  Shared::Graphics::ParticleSystem *getWeatherParticleSystem() const {
    return weatherParticleSystem;
  }

  // What scenario scripts drive through the world. The match's interface and player fill them
  // in; until then a match has no interface to drive: the selection takes nothing, markers,
  // video and saving do nothing.
  virtual bool addUnitToSelection(Unit *unit);
  virtual void addUnitToGroupSelection(Unit *unit, int groupIndex);
  virtual void removeUnitFromGroupSelection(int unitId, int groupIndex);
  virtual void recallGroupSelection(int groupIndex);
  // Markers by surface cell; a null faction removes the marker of nobody.
  virtual void addCellMarker(const Shared::Graphics::Vec2i &surfacePos, const MarkedCell &cell);
  virtual void showMarker(const Shared::Graphics::Vec2i &surfacePos, const MarkedCell &cell);
  virtual void removeCellMarker(const Shared::Graphics::Vec2i &surfacePos, const Faction *faction);
  virtual void setPaused(bool pause, bool forceAllowPauseStateChange, bool clearCaches,
                         bool joinNetworkGame);
  virtual void playStaticVideo(const std::string &file);
  virtual void playStreamingVideo(const std::string &file);
  virtual void stopStreamingVideo(const std::string &file);
  virtual void stopAllVideo();
  // The whole match saved as name in folder (below the user's writable data), with the replay
  // companion when "SaveCommandsForReplay" is on and, unless headless, a screenshot beside it.
  // The names "korvane-saved_%s.xml" and "korvane-auto-saved_%s.xml" take the local time.
  // Returns the saved game's path; a file that cannot be written throws.
  virtual std::string saveGame(const std::string &name, const std::string &folder = "saved/");
  // Reads a saved game (or, when "SaveCommandsForReplay" is on and the companion exists, its
  // replay), builds a new match from it and makes that the program's state. joinSettings: the
  // host's setup for a player who joins a running match, else none. A file that cannot be
  // read, is damaged or comes from an incompatible version throws before any match exists and
  // leaves the program's state as it was.
  static void loadGame(const std::string &name, Program *program, bool masterserverMode,
                       const GameSettings *joinSettings = nullptr);
  // What loadGame builds, without switching the program's state: the normal resume, or with
  // replay the match restarted from the setup of name + ".replay" with its commands queued.
  // withNetworkRestart: the network manager becomes a publishing host first.
  static std::unique_ptr<Game> newGameFromSave(const std::string &name, Program *program,
                                               bool masterserverMode,
                                               const GameSettings *joinSettings, bool replay,
                                               bool withNetworkRestart);
  // A joining client's view of the host's saved game: the human slots become network slots and
  // the slot whose start location is playerIndex becomes this peer's faction, in the settings
  // and in the saved nodes; the minimap's explored-fog images go.
  static void rewriteSavedGameForJoin(Shared::Xml::XmlNode *gameNode, GameSettings &settings,
                                      int playerIndex);
  // The saved-game name with its "%s" filled from the local time, other names as they are.
  static std::string savedGameFileName(const std::string &name, const std::tm &localTime);
  // The local time of saved-game names and stamps; tests put a fixed one in place.
  static std::function<std::tm()> localClock;
  // The world frame at which the replay file this match plays was written; -1 for none.
  int getLastWorldFrameCount() const { return lastWorldFrameCount; }
  // Called after every world update that stepped the world; tools read each frame through it.
  void setWorldUpdateObserver(std::function<void(Game &)> observer) {
    worldUpdateObserver = std::move(observer);
  }
  // Orders of the computer players and the scripts' morphs.
  Commander *getCommander() const { return commander.get(); }

  // On the host, at most once in disconnectCheckSeconds: each network faction whose slot lost its
  // client is handed to a computer player run here (an observer's only gets the notice), and
  // every player is told in their language. Each faction is handled once until its slot is taken
  // again.
  virtual void ReplaceDisconnectedNetworkPlayersWithAI(bool isNetworkGame, NetworkRole role);
  static constexpr int64_t disconnectCheckSeconds = 5;
  // On the host, the slot requests of slots first up to end (exclusive) applied to both copies of
  // the match setup, the server's and this match's; with onlyUnassigned only those for an
  // unassigned slot or a network slot past the map's players, the others kept for later. True
  // when a slot changed, so that the caller broadcasts the setup again.
  bool switchSetupForSlots(ServerInterface *serverInterface, int startIndex, int endIndex,
                           bool onlyUnassigned);
  // Where the host packs the running match for a player who joins it: "temp/" under the logs
  // folder, else under the setting "UserData_Root".
  static std::string joinSaveZipFile();
  // The bit of a slot request's flags that asks for the player's name in the slot.
  static constexpr int switchFlagPlayerName = 16;

  // Leaving the match with a copy of its statistics. The debug dump, the automatic test's save
  // and the end of the network role happen at the first call of a match only.
  virtual Stats quitGame();
  // Ends the program's current match (when it is one) and hands it with the statistics to the
  // battle-end screen, which owns it from then on.
  static void exitGameState(Program *program, Stats &endStats);
  // What exitGameState does before the battle-end screen: the winners decided on leaving, the
  // teardown, and on a headless host or under "AutoTest" the statistics block on standard
  // output. game may be null (a state that is no match).
  static void leaveMatch(Game *game, Stats &endStats);
  // Tears the match down; the world, the computer players and the rest stay until the match is
  // destroyed. Nothing is saved or drawn after it.
  void endGame();
  bool getGameEnded() const { return gameEnded; }
  // Names the winners when a watching peer leaves an undecided match.
  void decideWinnersOnExit();
  // The end-of-match texts in the match's main box under "BattleOver".
  void showWinMessageBox();
  void showLoseMessageBox();
  // Pauses go through the commander; a resume too in a network match. Only the administrator
  // may ask.
  virtual void requestPause(bool pause);

 protected:
  // The later work of the match, called from update and tick in their places.

  // The cell markers of the peers, taken in once per update; the highlights also age here.
  virtual void updateNetworkMarkedCells();
  virtual void updateNetworkUnMarkedCells();
  virtual void updateNetworkHighligtedCells();
  // Players joining the running match and slot switches, on the host; true ends the update,
  // once the join pause was asked for.
  virtual bool updateHostJoinsAndSwitches();
  // The automatic test's turn; true when it ended the match.
  virtual bool runAutoTest();
  // A scenario that a script queued, taken from the world's queue, which is cleared first. An
  // error after the scenario was found leaves the match started and one frame further for the
  // update's error guard.
  virtual void restartQueuedScenario();
  // The once-a-second victory checks: with the default victory conditions over the defeat
  // test, else following the script's verdict.
  virtual void checkStandardVictory();
  virtual void checkScriptedVictory();
  // The progress screen of a replay that plays out; drawn only with a window.
  virtual void renderReplayProgress(int played, int total);
  // The computer player of a faction: init passes start location -1 (it draws one), a takeover
  // of a disconnected player the faction's own.
  virtual std::unique_ptr<AiInterface> newAiInterface(int factionIndex, int teamIndex,
                                                      int startLocationIndex);
  // The scenario file that load reads: the setup's scenarioDir when it lies in a configured
  // scenario or tutorial folder, else the scenario looked up there by name; "" without one.
  std::string resolveScenarioFile() const;

  // What update reads of the network; the test's network stands in through the network manager.
  GameNetworkInterface *gameNetworkInterface() const;
  // The local player's faction; none on a headless host or when the index names no faction.
  const Faction *localFaction() const;
  int markerCountOf(int playerIndex) const;
  bool acceptReceivedCell(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                          const char *kind) const;

 private:
  void runUpdateSteps();
  // One world update; worldHeld: an error or a lost connection holds the world.
  void runWorldUpdate(bool worldHeld, bool isNetworkGame, NetworkRole role);
  void handOffFrameToComputerPlayers(bool isNetworkGame, NetworkRole role);
  // The factions whose computer player runs here this frame, in index order.
  std::vector<int> computerPlayerFactions(bool isNetworkGame, NetworkRole role) const;
  void showTeamSwitchVote();
  // Input.
  bool inputBlocked() const;
  // location: the handler's "In [file::function Line: n]"; extra follows the error's text.
  void handleInputError(const std::exception &e, const std::string &location,
                        const std::string &extra = "");
  void handleSelectionError(const std::exception &e, const std::string &location);
  bool minimapCell(int x, int y, Shared::Graphics::Vec2i &cell) const;
  void pingCell(const Shared::Graphics::Vec2i &targetPos);
  void markCell(const Shared::Graphics::Vec2i &targetPos,
                const Shared::Graphics::Vec2i &surfacePos);
  void unmarkCell(const Shared::Graphics::Vec2i &surfacePos);
  bool keyMatches(const char *binding, const SDL_KeyboardEvent &key, bool modifiersAllowed) const;
  void runKeyBinding(const SDL_KeyboardEvent &key);
  void toggleMusic();
  // Menus.
  void onGameMenuItem(int index);
  void showSwitchTeamsMenu();
  void onSwitchTeamsItem(int index);
  void showDisconnectPlayerMenu();
  void onDisconnectPlayerItem(int index);
  void openKeySetup();
  bool playerJoiningOnHost() const;
  bool waitingForJoiningPlayers();
  void handleUpdateError(const std::exception &e);
  // Logs an error's text, tells it to every player and leaves the network game.
  void reportErrorToPlayers(const std::string &text);
  void clearPopupMenuIndexes();
  void reportSpeed();
  void restoreProcessState();
  // Victory.
  bool localPlayerOnlyWatches() const;
  bool skipsFactionAsWatcher(int factionIndex) const;
  // Marks every faction of the last surviving team victorious; false while two teams survive.
  bool decideForWatchers();
  void enterEndView(bool localPlayerLost);
  void zoomOutOverLonelyObserver();
  // Joining the running match, on the host.
  bool takeJoinedSlotsFromComputer(ServerInterface *server);
  void rebuildComputerPlayerWorkers();
  void sendJoinSave(ServerInterface *server);
  void dropJoinerWithoutSave(ConnectionSlot *slot, const std::string &zipFile);
  void resumeWhenJoinersLeft(ServerInterface *server);
  // Drops every newcomer that has had its save longer than the setting InGameJoinLoadMaxSeconds
  // (default 60) without reporting it loaded: the match stands still for all until it does.
  void dropJoinersStillLoading(ServerInterface *server);
  // Scenario restart.
  void restartScenarioInFull(const GameSettings &setup);
  void restartScenarioKeepingFactions(const GameSettings &setup);

 protected:
  // Held through pointers so that tests can put recording ones in their place.
  std::unique_ptr<World> world;
  std::vector<std::unique_ptr<AiInterface>> aiInterfaces;
  std::unique_ptr<Gui> gui;
  std::unique_ptr<GameCamera> gameCamera;
  std::unique_ptr<Commander> commander;
  std::unique_ptr<Console> console;
  std::unique_ptr<ChatManager> chatManager;
  std::unique_ptr<ScriptManager> scriptManager;
  // None in a match, whose selection is the interface's; a test's own otherwise.
  std::unique_ptr<Selection> selection;
  Shared::Util::Checksum checksum;
  int mouse2d = 0;  // 0 to 99
  Shared::Graphics::Vec2i mouseCellPos;
  int updateFps = 0;
  int lastUpdateFps = 0;
  int avgUpdateFps = -1;
  int clientSpeedUpFrames = 0;
  int clientSlowDownFrames = 0;
  int clientFramesBehind[lagSlotCount];  // world frames; -1 not measured
  int clientFramesWaited[lagSlotCount];  // world frames; -1 not measured
  int framesRendered = 0;
  int renderFps = 0;
  int lastRenderFps = -1;
  int avgRenderFps = -1;
  int renderFpsTotal = 0;
  uint64_t tickCount = 0;  // seconds
  bool paused = false;
  bool joinPauseCommandSent = false;
  bool joinResumeCommandSent = false;
  bool pauseChangePending = false;
  bool pausedForJoinGame = false;
  bool wasPausedWhenJoinBegan = false;
  bool gameOver = false;
  bool renderNetworkStatus = false;
  bool showFullConsole = false;
  bool highlightKeyDown = false;
  // Down since its last key-down, so that the key's repeats do not save again.
  bool saveKeyHeld = false;
  bool leftPressOnMap = false;
  bool cameraDragged = false;
  float scrollSpeed = 1.5f;
  bool cameraLeftKeyDown = false;
  bool cameraRightKeyDown = false;
  bool cameraUpKeyDown = false;
  bool cameraDownKeyDown = false;
  int speed = 1;  // 0 "Slow", 1 "Normal", n "x" n
  GraphicMessageBox confirmMessageBox;
  GraphicMessageBox errorMessageBox;
  Shared::Graphics::ParticleSystem *weatherParticleSystem = nullptr;
  GameSettings gameSettings;
  Shared::Graphics::Vec2i lastMousePos;
  int64_t lastRenderLog2d = 0;  // seconds
  NetworkInterface::DisplayMessageFunction previousDisplayMessageHook;
  // Whether load put ErrorDisplayMessage in place of previousDisplayMessageHook, which may be
  // none.
  bool displayMessageHookInstalled = false;
  bool isFirstRender = true;
  bool quitRequested = false;
  // The local player left through "Exit the game?" before the match was decided.
  bool localPlayerLeft = false;
  bool quitAfterError = false;
  // quitGame's side effects ran; endGame ran.
  bool quitGameDone = false;
  bool gameEnded = false;
  int original_updateFps = 0;
  int original_cameraFps = 0;
  bool captureAvgTestStatus = false;
  int updateFpsAvgTest = -1;
  int renderFpsAvgTest = -1;
  int renderExtraTeamColor = 0;  // 0 to 3
  bool photoModeEnabled = false;
  bool visibleHUD = true;
  bool timeDisplay = true;
  bool withRainEffect = true;
  bool gameStarted = false;
  int64_t lastMaxUnitCalcTime = 0;
  PopupMenu popupMenu;
  PopupMenu popupMenuSwitchTeams;
  PopupMenu popupMenuDisconnectPlayer;
  std::map<int, int> switchTeamIndexMap;
  GraphicMessageBox switchTeamConfirmMessageBox;
  std::map<int, int> disconnectPlayerIndexMap;
  int disconnectPlayerIndex = -1;
  GraphicMessageBox disconnectPlayerConfirmMessageBox;
  // Positions of the game menu's items, -1 when absent.
  int exitGamePopupMenuIndex = -1;
  int joinTeamPopupMenuIndex = -1;
  int pauseGamePopupMenuIndex = -1;
  int saveGamePopupMenuIndex = -1;
  int loadGamePopupMenuIndex = -1;
  int keyboardSetupPopupMenuIndex = -1;
  int disconnectPlayerPopupMenuIndex = -1;
  std::unique_ptr<ProgramState> inGameMenuState;
  bool markCellMode = false;
  Shared::Graphics::Vec2i pendingMarkerSurfacePos;
  MarkedCell pendingMarker{Shared::Graphics::Vec2i(), -1, "", -1};
  bool markerNoteInputActive = false;
  Shared::Graphics::Texture2D *markCellTexture = nullptr;
  bool unmarkCellMode = false;
  Shared::Graphics::Texture2D *unmarkCellTexture = nullptr;
  std::map<Shared::Graphics::Vec2i, MarkedCell> cellMarkers;
  Shared::Graphics::Texture2D *highlightCellTexture = nullptr;
  std::vector<MarkedCell> cellHighlights;
  bool masterserverMode;
  Shared::Sound::StrSound *activeAmbientSound = nullptr;
  int64_t lastNetworkPlayerConnectionCheck = 0;  // seconds
  int64_t lastMasterServerGameStatsDump = 0;     // seconds
  // The saved game's node for the resuming start only; init clears it, so that no later scenario
  // restores from it. resumedFromSave keeps for the first frame that the match was resumed.
  const Shared::Xml::XmlNode *loadGameNode = nullptr;
  bool resumedFromSave = false;
  // The saved game being resumed; loadGameNode points into it for the match start.
  std::unique_ptr<Shared::Xml::XmlTree> loadedSaveTree;
  std::function<void(Game &)> worldUpdateObserver;
  int lastWorldFrameCount = -1;
  std::vector<std::pair<int, NetworkCommand>> recordedNetworkCommands;
  std::unique_ptr<Shared::Graphics::VideoPlayer> videoPlayer;
  bool playingStaticVideo = false;
  Unit *followedUnit = nullptr;
  std::map<int, UnitHighlightInfo> unitHighlightList;
  Shared::Platform::MasterSlaveThreadController masterController;
  bool joinInProgressLoad = false;
  // Per faction: the joined player's status record is on its way to the peers.
  std::array<bool, GameSettings::maxSlots> joinStatusCommandSent{};
  // Per faction: a player joining the running match holds the join pause until it has loaded.
  std::array<bool, GameSettings::maxSlots> joinAwaitingResume{};
  // Per faction: when the newcomer was told that its save is ready, in wall-clock seconds; 0
  // while none loads.
  std::array<int64_t, GameSettings::maxSlots> joinLoadingSince{};
  bool resumedAsClient = false;
  // Not owned; null reads as a match without interface, console or markers.
  const GameHudState *hudState = nullptr;
  // What the match itself shows through the 2D pass; hudState points here unless a test put
  // its own in place.
  std::unique_ptr<GameHudState> matchHudState;
};

}  // namespace Game
}  // namespace Vrell
