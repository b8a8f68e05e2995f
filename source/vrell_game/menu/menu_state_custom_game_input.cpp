// The host lobby's mouse and keys. Handlers change widgets and raise the flags that the update
// cycle and the lobby task turn into settings pushes and master-server requests; they send
// nothing to the clients themselves, except the notice of a blocked player.
#include <SDL/SDL.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "menu/lobby_lists.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::Window;
using Shared::Util::SystemFlags;

// Colour of the console lines that the keyboard shortcuts print.
const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);
// A text message goes out in one buffer of this size.
constexpr std::size_t maxMessageLength = 8095;
// The player statuses that the host may choose for itself.
constexpr int statusSetup = 1;
// Together with the values on either side, these are the cases that clickPlayerStatus matches
// against getNetworkPlayerStatus; another status falls to its default case.
constexpr int statusBeRightBack = 2;
constexpr int statusReady = 3;

// The name is an entry of the menu key configuration, such as "ToggleMusic", so shortcuts follow
// the configured keys and no key code appears in the handlers.
bool isBinding(const char *name, const SDL_KeyboardEvent &key) {
  return Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey(name), key, true);
}

void playSound(Shared::Sound::StaticSound *sound) {
  SoundRenderer::getInstance().playFx(sound);
}

// The text is the translators': its "%s" is replaced here, never handed to a format.
std::string blockedNotice(const std::string &address, const std::string &language) {
  Lang &lang = Lang::getInstance();
  std::string text = "The server has temporarily blocked IP Address [%s] from this game.";
  if (lang.hasString("BlockPlayerServerMsg", language)) {
    text = lang.get("BlockPlayerServerMsg", language);
  }
  // Only the first "%s" is replaced, two characters for the whole address. A translation without
  // the marker goes out without an address.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, address);
  // The cut comes after the replacement because the address can make the text longer.
  if (text.size() > maxMessageLength) text.resize(maxMessageLength);
  return text;
}

}  // namespace

// Passes the address of the member, so the shared helper can replace the pointer itself. A null
// label ends text input.
void MenuStateCustomGame::setActiveInputLabel(GraphicLabel *label) {
  switchTextInputLabel(label, &activeInputLabel);
}

// The result -1 means that no team is remembered, either because the slot has no entry or because
// clickSlot stored -1 for an observer.
int MenuStateCustomGame::getRememberedTeamIndex(int slot) const {
  const auto found = rememberedTeamIndex.find(slot);
  return found == rememberedTeamIndex.end() ? -1 : found->second;
}

// Takes the lobby lock itself, unlike markChanged and markChangedDelayed, which rely on the caller
// holding it. The flags drop together under one lock, so another holder of it never sees half of
// them cleared.
void MenuStateCustomGame::clearChangeFlags() {
  Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  republishPending = false;
  settingsChangePending = false;
  publishDelayActive = false;
}

// Call with the lobby lock held. The two flags are independent: a published lobby asks for a
// republish, and a lobby with network settings asks for a push. Each call stamps the time anew, so
// a run of clicks leaves the time of the last one.
void MenuStateCustomGame::markChanged() {
  if (checkBoxPublishServer.getValue()) republishPending = true;
  if (hasNetworkGameSettings()) {
    settingsChangePending = true;
    lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
  }
}

// The variant for the map and tileset lists, again with the lobby lock held. It starts a delay
// instead of raising settingsChangePending, and a further click restarts that delay. The republish
// flag is not delayed.
void MenuStateCustomGame::markChangedDelayed() {
  if (checkBoxPublishServer.getValue()) republishPending = true;
  if (hasNetworkGameSettings()) {
    publishDelayActive = true;
    publishDelayStart = Shared::Platform::wallClockSeconds();
  }
}

// Empty means that no scenario applies: the box is off, or the list's index has no entry in
// scenarioFiles. Callers hand the result straight to reloadFactions.
std::string MenuStateCustomGame::tickedScenario() const {
  if (!checkBoxScenario.getValue()) return "";
  const int index = listBoxScenario.getSelectedItemIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= scenarioFiles.size()) return "";
  return scenarioFiles[static_cast<std::size_t>(index)];
}

// Moves on from the group the list box shows, in the direction of step, until a group with maps is
// found. With step 1, and groups 3 and 4 empty, a start at 3 ends at 5. A group that has maps is
// kept as it is.
void MenuStateCustomGame::stepMapFilterGroup(int step) {
  int index = listBoxMapFilter.getSelectedItemIndex();
  if (index < 0 || index >= mapFilterCount) index = 0;
  // Nine steps visit every group once; with no map anywhere the lobby settles on every map.
  for (int steps = 0;
       steps < mapFilterCount && formattedPlayerSortedMaps[static_cast<std::size_t>(index)].empty();
       ++steps) {
    index += step;
    // The index wraps at both ends: with nine groups, a step of 1 from 8 gives 0 and a step of -1
    // from 0 gives 8.
    if (index > mapFilterCount - 1) index = 0;
    if (index < 0) index = mapFilterCount - 1;
  }
  if (formattedPlayerSortedMaps[static_cast<std::size_t>(index)].empty()) index = 0;
  listBoxMapFilter.setSelectedItemIndex(index);
  // The map list now holds other maps, so the caller must load the map information again
  // afterwards.
  listBoxMap.setItems(formattedPlayerSortedMaps[static_cast<std::size_t>(index)]);
}

// Offers the click to one consumer after another: the message box if it is open, otherwise the
// text field, the return and play buttons, and then the options and slots. The network player
// status comes last, after either path, unless a return ended the handler.
void MenuStateCustomGame::mouseClick(int x, int y, int /*button*/) {
  if (isHeadlessMenu()) return;
  try {
    CoreData &coreData = CoreData::getInstance();
    // Read before a widget sees the click. The filter list changes its own index when clicked, and
    // the direction of the step is the new index minus this one.
    const int oldFilter = listBoxMapFilter.getSelectedItemIndex();
    if (mainMessageBox.getEnabled()) {
      int button = 0;
      if (mainMessageBox.mouseClick(x, y, button)) {
        playSound(coreData.getClickSoundA());
        // Only button 0 closes the box; another button just makes the click sound.
        if (button == 0) mainMessageBox.setEnabled(false);
      }
    } else {
      // With Shift held, the last key pressed travels along as a one-character text to the longer
      // lists (maps, tilesets, tech trees, factions). Without Shift, or with no key, the text
      // stays empty.
      std::string startText;
      if (Window::isKeyStateModPressed(Shared::Platform::keyModShift)) {
        const char last = static_cast<char>(Window::extractLastKeyPressed() & 0xFF);
        if (last != '\0') startText.assign(1, last);
      }
      // A click outside the field being edited ends the editing first. The same click can then
      // still start editing another label further down.
      if (activeInputLabel != nullptr && !activeInputLabel->mouseClick(x, y)) {
        setActiveInputLabel(nullptr);
      }
      // After a failed server start, a click anywhere outside the message box leaves the menu. The
      // return keeps the rest of the handler from working on a lobby that is being left.
      if (buttonReturn.mouseClick(x, y) || serverInitFailed) {
        playSound(coreData.getClickSoundA());
        returnToParentMenu();
        return;
      }
      // Starting the match also ends the handler, so the same click cannot change a setting after
      // PlayNow has run.
      if (buttonPlayNow.mouseClick(x, y) && buttonPlayNow.getEnabled()) {
        PlayNow(true);
        return;
      }
      clickOptions(x, y, oldFilter, startText);
    }
    clickPlayerStatus(x, y);
  } catch (const std::exception &e) {
    // What the click changed before the error stays; the update shows the error.
    const std::string text = lobbyErrorText(
        KORVANE_SOURCE_FILE, "Vrell::Game::MenuStateCustomGame::mouseClick", __LINE__, e.what());
    // The text goes in as an argument and not as the format, so a percent sign in an error message
    // is printed as it is.
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    generalErrorPending = true;
    generalErrorText = text;
  }
}

// One chain in which the first widget that accepts the click ends the search, so the order
// decides. It returns true when an option took the click and false when the click went on to the
// slot rows, even if a slot used it. The server may be null here, and each use checks for that.
bool MenuStateCustomGame::clickOptions(int x, int y, int oldFilter, const std::string &startText) {
  using Shared::Platform::ScopedMutexLock;
  CoreData &coreData = CoreData::getInstance();
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  // Tested ahead of the advanced widgets' own mouseClick, so while the box is off they never
  // receive the click and cannot change unseen.
  const bool advanced = checkBoxAdvanced.getValue();

  if (buttonRestoreLastSettings.mouseClick(x, y) && buttonRestoreLastSettings.getEnabled()) {
    playSound(coreData.getClickSoundB());
    // Called without the lobby lock, since loadGameSettings takes it itself once the widgets are
    // set.
    RestoreLastGameSettings();
  } else if (listBoxMap.mouseClick(x, y, startText)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    // The map information comes first because what follows depends on it: the label shows its
    // description, and its player count sets how many slot rows take clicks.
    loadMapInfo(Map::getMapPath(getCurrentMapFile(), "", false), &mapInfo, true);
    labelMapInfo.setText(mapInfo.description);
    updateControlers();
    updateNetworkSlots();
    markChangedDelayed();
  } else if (advanced && listBoxFogOfWar.mouseClick(x, y)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    cleanupMapPreviewTexture();
    markChanged();
  } else if (advanced && checkBoxAllowObservers.mouseClick(x, y)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    // These are the two halves of markChanged with the reload between them, so the change time is
    // stamped after the factions have been reloaded.
    if (checkBoxPublishServer.getValue()) republishPending = true;
    reloadFactions(true, tickedScenario());
    if (hasNetworkGameSettings()) {
      settingsChangePending = true;
      lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
    }
  } else if (checkBoxAllowInGameJoinPlayer.mouseClick(x, y)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    markChanged();
    // The server is told at once, besides the settings push that markChanged asks for.
    if (server != nullptr) server->setInGameJoinAllowed(checkBoxAllowInGameJoinPlayer.getValue());
  } else if ((advanced && checkBoxEnableSwitchTeamMode.mouseClick(x, y)) ||
             (advanced && listBoxAISwitchTeamAcceptPercent.getEnabled() &&
              listBoxAISwitchTeamAcceptPercent.mouseClick(x, y)) ||
             (advanced && listBoxFallbackCpuMultiplier.getEditable() &&
              listBoxFallbackCpuMultiplier.mouseClick(x, y))) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    markChanged();
  } else if (checkBoxAdvanced.mouseClick(x, y)) {
    // The box shows or hides the advanced options by itself.
  } else if (listBoxTileset.mouseClick(x, y, startText)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    markChangedDelayed();
  } else if (listBoxMapFilter.mouseClick(x, y)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    // Going from filter 2 to filter 3 gives a step of 1, so an empty group 3 is passed over in the
    // direction of the click.
    stepMapFilterGroup(listBoxMapFilter.getSelectedItemIndex() - oldFilter);
    loadMapInfo(Map::getMapPath(getCurrentMapFile(), "", true), &mapInfo, true);
    labelMapInfo.setText(mapInfo.description);
    updateControlers();
    updateNetworkSlots();
    markChanged();
  } else if (listBoxTechTree.mouseClick(x, y, startText)) {
    // With at most one tech tree the click cannot have chosen another, and reloadFactions then
    // gets true, as it does for the observers box.
    reloadFactions(listBoxTechTree.getItemCount() <= 1, tickedScenario());
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    markChanged();
  } else if (checkBoxPublishServer.getEditable() && checkBoxPublishServer.mouseClick(x, y)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    // Raised whatever the box now says, whereas markChanged raises it only while the box is
    // ticked. Unticking must be noticed too.
    republishPending = true;
    playSound(coreData.getClickSoundC());
    if (server != nullptr) server->setFtpServerInternetEnabled(checkBoxPublishServer.getValue());
  } else if (checkBoxPublishServer.getEditable() && labelGameName.mouseClick(x, y)) {
    // The game's title can be edited only while the publish box itself may be changed.
    setActiveInputLabel(&labelGameName);
  } else if (advanced && checkBoxNetworkPauseGameForLaggedClients.mouseClick(x, y)) {
    ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    markChanged();
    playSound(coreData.getClickSoundC());
  } else if (listBoxScenario.mouseClick(x, y) || checkBoxScenario.mouseClick(x, y)) {
    processScenario();
  } else {
    // A map for four players gives rows 0 to 3. The slots beyond the map's player count take no
    // clicks, and the lobby's own slot count is the upper limit.
    const int rows = std::min(mapInfo.players, static_cast<int>(slotCount));
    for (int i = 0; i < rows; ++i) {
      // Only a click that starts editing a name stops the loop; after other clicks the remaining
      // rows are asked as well.
      if (clickSlot(i, x, y, startText)) break;
    }
    return false;
  }
  return true;
}

// Holds the lobby lock for the whole row, including the calls to changeController and blockPlayer,
// which therefore do not take it. The result is true only when a player name became the active
// text field.
bool MenuStateCustomGame::clickSlot(int i, int x, int y, const std::string &startText) {
  Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  const std::size_t s = static_cast<std::size_t>(i);
  CoreData &coreData = CoreData::getInstance();
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  ConnectionSlot *connection = server != nullptr ? server->getSlot(i) : nullptr;
  const bool connected = connection != nullptr && connection->isConnected();

  if (listBoxRMultiplier[s].mouseClick(x, y)) return false;
  // Kept from before the click, because the list box has already moved on when changeController
  // runs.
  const int oldControl = listBoxControls[s].getSelectedItemIndex();
  // A connected client's slot is the client's: a click cannot take it away.
  if ((oldControl != ctNetwork || !connected) && listBoxControls[s].mouseClick(x, y)) {
    changeController(i, x, y, oldControl);
    return false;
  }
  if (buttonClearBlockedPlayers.mouseClick(x, y)) {
    playSound(coreData.getClickSoundB());
    if (server != nullptr) server->getServerSocket()->clearBlockedAddresses();
    return false;
  }
  if (buttonBlockPlayers[s].mouseClick(x, y)) {
    playSound(coreData.getClickSoundB());
    if (connected) blockPlayer(connection);
    return false;
  }
  const std::string observer = formatNameForDisplay(observerFaction);
  // Reads the selection anew at each call, so after a click on the faction list it judges the new
  // faction. An index outside factionFiles counts as not an observer.
  const auto factionIsObserver = [&] {
    const int faction = listBoxFactions[s].getSelectedItemIndex();
    return faction >= 0 && static_cast<std::size_t>(faction) < factionFiles.size() &&
           factionFiles[static_cast<std::size_t>(faction)] == observer;
  };
  if (listBoxFactions[s].mouseClick(x, y, startText)) {
    // A computer cannot only watch.
    if (factionIsObserver() && isCpuControl(listBoxControls[s].getSelectedItemIndex())) {
      // The computer falls back to the first faction of the list.
      listBoxFactions[s].setSelectedItemIndex(0);
    }
    markChanged();
    return false;
  }
  if (listBoxTeams[s].mouseClick(x, y)) {
    // The player's own choice of team is stored per slot for getRememberedTeamIndex. The observer
    // team is not stored as a choice, and a click on the team list of an observer resets the
    // memory to -1.
    if (!factionIsObserver()) {
      const int team = listBoxTeams[s].getSelectedItemIndex();
      if (team != observerTeamIndex) rememberedTeamIndex[i] = team;
    } else {
      rememberedTeamIndex[i] = -1;
    }
    markChanged();
    return false;
  }
  // Only the name of a human slot can be edited here; on other slots a click on the label has no
  // effect.
  if (labelPlayerNames[s].mouseClick(x, y) &&
      listBoxControls[s].getSelectedItemIndex() == ctHuman) {
    setActiveInputLabel(&labelPlayerNames[s]);
    return true;
  }
  return false;
}

// Runs after the clicked list box has changed; oldControl is what it showed before. With Ctrl held
// the new control is applied to every slot of the map, for example 0 to 3 with four players,
// otherwise to the clicked slot alone. The caller holds the lobby lock.
void MenuStateCustomGame::changeController(int i, int x, int y, int oldControl) {
  const bool wholeMap = Window::isKeyStateModPressed(Shared::Platform::keyModCtrl);
  const int first = wholeMap ? 0 : i;
  const int last = wholeMap ? std::min(mapInfo.players, static_cast<int>(slotCount)) - 1 : i;
  for (int j = first; j <= last; ++j) {
    GraphicListBox &controls = listBoxControls[static_cast<std::size_t>(j)];
    if (j != i) {
      controls.setSelectedItemIndex(
          listBoxControls[static_cast<std::size_t>(i)].getSelectedItemIndex());
    }
    // A click never stops on a network slot without a player: it steps once more. Another slot
    // of the range is not under the point and keeps it.
    if (controls.getSelectedItemIndex() == ctNetworkUnassigned &&
        oldControl != ctNetworkUnassigned) {
      controls.mouseClick(x, y);
    }

    // Counted afresh for each slot of the range, since the previous turn may have closed a slot or
    // made one human. The count covers all slots, not just those the map uses.
    int firstHuman = -1;
    int lastHuman = -1;
    int humans = 0;
    for (int k = 0; k < slotCount; ++k) {
      if (listBoxControls[static_cast<std::size_t>(k)].getSelectedItemIndex() != ctHuman) continue;
      if (firstHuman < 0) firstHuman = k;
      lastHuman = k;
      ++humans;
    }
    if (humans == 0) {
      // The host never clicks itself out of its own match.
      controls.setSelectedItemIndex(ctHuman);
    } else if (humans >= 2) {
      // The host moves, with its name, to the slot that became human.
      const int closed = firstHuman == j ? lastHuman : firstHuman;
      const int kept = closed == firstHuman ? lastHuman : firstHuman;
      GraphicLabel &closedName = labelPlayerNames[static_cast<std::size_t>(closed)];
      // Editing must end before the slot closes, or the keys would go on changing the name of a
      // slot without a human.
      if (activeInputLabel == &closedName) setActiveInputLabel(nullptr);
      listBoxControls[static_cast<std::size_t>(closed)].setSelectedItemIndex(ctClosed);
      labelPlayerNames[static_cast<std::size_t>(kept)].setText(getHumanPlayerName(closed));
    }
    updateNetworkSlots();
    markChanged();
    syncResourceMultiplier(j);
  }
}

// The order matters: the address is read while the socket is held, then it is blocked, then the
// players are told, and the connection closes last. By the time the player is dropped, the address
// is already on the list.
void MenuStateCustomGame::blockPlayer(ConnectionSlot *connection) {
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  if (server == nullptr) return;
  // The shared pointer keeps the socket alive while its address is read, even if the slot lets go
  // of it meanwhile. Without a socket there is no address to block.
  const std::shared_ptr<Shared::Platform::Socket> socket = connection->holdSocket();
  if (socket == nullptr) return;
  const std::string address = socket->getPeerAddress();
  server->getServerSocket()->addIPAddressToBlockedList(address);
  // One message per distinct language among the network players, each with its own translation.
  for (const std::string &language : server->getGameSettings()->getUniqueNetworkPlayerLanguages()) {
    server->sendTextMessage(blockedNotice(address, language), -1, true, language);
  }
  // The notice leaves before the connection does.
  Shared::Platform::sleep(1);
  connection->close();
}

void MenuStateCustomGame::clickPlayerStatus(int x, int y) {
  // Outside a network game the list box is not even offered the click, so its status cannot
  // change.
  if (!hasNetworkGameSettings() || !listBoxPlayerStatus.mouseClick(x, y)) return;
  playSound(CoreData::getInstance().getClickSoundC());
  // Read after the click, so colour and light follow the new status: red and lit for setup, yellow
  // and lit for be right back, green and unlit for ready.
  switch (getNetworkPlayerStatus()) {
    case statusSetup:
      listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));
      listBoxPlayerStatus.setLighted(true);
      break;
    case statusBeRightBack:
      listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(1.0f, 1.0f, 0.0f));
      listBoxPlayerStatus.setLighted(true);
      break;
    case statusReady:
      listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
      listBoxPlayerStatus.setLighted(false);
      break;
    default:
      break;
  }
  Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  markChanged();
}

// Unlike a click, a movement goes to each widget listed here instead of stopping at the first that
// reacts, and an open message box does not hold it back.
void MenuStateCustomGame::mouseMove(int x, int y,
                                    const Shared::Platform::MouseState * /*mouseState*/) {
  if (isHeadlessMenu()) return;
  if (mainMessageBox.getEnabled()) mainMessageBox.mouseMove(x, y);
  for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
           &buttonReturn, &buttonPlayNow, &buttonRestoreLastSettings, &buttonClearBlockedPlayers}) {
    widget->mouseMove(x, y);
  }
  // Covers all the slots, whatever the map's player count, while clicks reach only the rows of the
  // map.
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
             &listBoxRMultiplier[s], &listBoxControls[s], &buttonBlockPlayers[s],
             &listBoxFactions[s], &listBoxTeams[s]}) {
      widget->mouseMove(x, y);
    }
  }
  listBoxMap.mouseMove(x, y);
  // The same condition as for clicks: advanced widgets do not react while they are switched off.
  if (checkBoxAdvanced.getValue()) {
    for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
             &listBoxFogOfWar, &checkBoxAllowObservers, &checkBoxEnableSwitchTeamMode,
             &listBoxAISwitchTeamAcceptPercent, &listBoxFallbackCpuMultiplier,
             &labelNetworkPauseGameForLaggedClients, &checkBoxNetworkPauseGameForLaggedClients}) {
      widget->mouseMove(x, y);
    }
  }
  for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
           &checkBoxAllowInGameJoinPlayer, &listBoxTileset, &listBoxMapFilter, &listBoxTechTree,
           &checkBoxPublishServer, &checkBoxAdvanced, &checkBoxScenario, &listBoxScenario}) {
    widget->mouseMove(x, y);
  }
}

void MenuStateCustomGame::keyDown(SDL_KeyboardEvent key) {
  if (isHeadlessMenu()) return;
  // While a text field is active it takes every key, and the return below keeps typed letters from
  // reaching the chat or the shortcuts. An edit asks for a settings push but not for a republish.
  if (activeInputLabel != nullptr) {
    if (handleTextInputKeyDown(key, activeInputLabel)) {
      Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
      if (hasNetworkGameSettings()) {
        settingsChangePending = true;
        lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
      }
    }
    return;
  }
  if (hasNetworkGameSettings()) chatManager.keyDown(key);
  // Checked after the chat has seen the key, so a key that opens the chat's input line does not
  // trigger a shortcut as well. Shift blocks the shortcuts because it is also used to pick list
  // entries by letter.
  if (chatManager.getEditEnabled() || Window::isKeyStateModPressed(Shared::Platform::keyModShift)) {
    return;
  }
  Lang &lang = Lang::getInstance();
  if (isBinding("ShowFullConsole", key)) {
    showFullConsole = true;
  } else if (isBinding("ToggleMusic", key)) {
    // The setting is a percentage: 90 becomes a volume of 0.9.
    const float configured =
        static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic", "90")) / 100.0f;
    Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
    // The current volume is the switch's only state: anything above zero is muted, and silence
    // returns to the configured volume.
    if (music->getVolume() > 0.0f) {
      music->setVolume(0.0f);
      console.addLine(lang.get("GameMusic") + " " + lang.get("Off"), false, -1, white, false,
                      false);
    } else {
      music->setVolume(configured);
      console.addLine(lang.get("GameMusic"), false, -1, white, false, false);
    }
  } else if (isBinding("SaveGUILayout", key)) {
    const bool saved = GraphicComponent::saveAllCustomProperties(widgetContainer);
    console.addLine(lang.get("GUILayoutSaved") + " [" + lang.get(saved ? "Yes" : "No") + "]", false,
                    -1, white, false, false);
  }
}

void MenuStateCustomGame::keyPress(SDL_KeyboardEvent key) {
  if (isHeadlessMenu()) return;
  if (activeInputLabel != nullptr) {
    // Noted before the key is handled, because the handler gets the address of activeInputLabel
    // and may change it. A change to the game's title raises no settings push here.
    const bool title = activeInputLabel == &labelGameName;
    if (handleTextInputKeyPress(key, &activeInputLabel) && !title) {
      Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
      if (hasNetworkGameSettings()) {
        settingsChangePending = true;
        lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
      }
    }
    return;
  }
  if (hasNetworkGameSettings()) chatManager.keyPress(key);
}

void MenuStateCustomGame::keyUp(SDL_KeyboardEvent key) {
  if (isHeadlessMenu() || activeInputLabel != nullptr) return;
  // The chat is given the release before the console shortcut is checked. The full console shows
  // only while its key is held: keyDown sets the flag and the release clears it.
  if (hasNetworkGameSettings()) chatManager.keyUp(key);
  if (!chatManager.getEditEnabled() && isBinding("ShowFullConsole", key)) showFullConsole = false;
}

}  // namespace Game
}  // namespace Vrell
