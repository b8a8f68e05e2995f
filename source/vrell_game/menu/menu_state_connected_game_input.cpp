// The client lobby's clicks: the dialogs, cancelling downloads and leaving, and, once the host's
// settings have arrived, the player's own slot widgets. The client never changes the match
// settings itself: every choice goes to the host as a change request, and the widgets follow the
// host's next settings broadcast.
#include <string>

#include "game/game_settings.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::Window;

// Guards the conversions to an unsigned array index below: -1, meaning no position, and slotCount
// itself are both refused, so a row that passes can be cast to std::size_t.
bool isSlotRow(int row) {
  return row >= 0 && row < MenuStateConnectedGame::slotCount;
}

}  // namespace

// A requestedSlot of -1 asks for no move, only for new choices in currentSlot. The player's name,
// status, language and pending flag bits are read here, so callers supply just faction, slots and
// team.
void MenuStateConnectedGame::sendChangeRequest(ClientInterface *client, const std::string &faction,
                                               int currentSlot, int requestedSlot, int team) {
  // Lowered before the request goes out, so that this line cannot wipe the mark left by settings
  // that arrive in answer to it.
  client->setGameSettingsReceived(false);
  client->sendSwitchSetupRequest(
      faction, static_cast<int8_t>(currentSlot), static_cast<int8_t>(requestedSlot),
      static_cast<int8_t>(team), getHumanPlayerName(),
      static_cast<int8_t>(getNetworkPlayerStatus()), static_cast<int8_t>(switchSetupRequestFlags),
      Lang::getInstance().getLanguage());
  // The bits gather between requests, for example 0x10 from an edit in keyDown or keyPress.
  // Clearing them after the send keeps the next request from reporting the same change again.
  switchSetupRequestFlags = 0;
}

// The first chain gives the click to at most one of the main box, the download box, the cancel
// button and the leave button. The slot widgets come after it and need received settings and a
// live connection.
void MenuStateConnectedGame::mouseClick(int x, int y, int mouseButton) {
  CoreData &coreData = CoreData::getInstance();
  SoundRenderer &sound = SoundRenderer::getInstance();

  std::string prefix;
  if (!mainMessageBox.getEnabled() && Window::isKeyStateModPressed(Shared::Platform::keyModShift)) {
    // Only the low byte is kept: a key code of 0x161 becomes 0x61, the letter 'a'. With shift up,
    // or no key recorded, the prefix stays empty.
    const char last = static_cast<char>(Window::extractLastKeyPressed() & 0xFF);
    if (last != '\0') prefix.assign(1, last);
  }

  if (mainMessageBox.getEnabled()) {
    int button = 0;
    if (mainMessageBox.mouseClick(x, y, button)) {
      sound.playFx(coreData.getClickSoundA());
      if (button == 0) mainMessageBox.setEnabled(false);
    }
  } else if (ftpMessageBox.getEnabled()) {
    // Starts at -1, which matches none of the choices below, so only an index written by the box
    // counts as an answer.
    int button = -1;
    if (ftpMessageBox.mouseClick(x, y, button)) {
      sound.playFx(coreData.getClickSoundA());
      ftpMessageBox.setEnabled(false);
      // With three buttons, 0 calls requestDownload with true, 1 calls it with false, and 2 only
      // closes the box. With any other count, 0 downloads with false and the rest just close.
      const bool listed = ftpMessageBox.getButtonCount() == 3;
      if (missingDataKind == mdkInstalledFile) {
        // Both answers are passed on here, unlike a declined download, which sends nothing: the
        // first button gives true, any other gives false.
        if (ClientInterface *asking = clientInterface()) asking->answerContentReplace(button == 0);
      } else if (button == 0 || (listed && button == 1)) {
        requestDownload(missingDataKind, listed && button == 0);
      }
    }
  } else if (buttonCancelDownloads.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundA());
    bool downloading = false;
    {
      // The lock covers only the look at the shared progress map. The inner braces release it
      // before cancelDownloads runs, so the mutex is not held across that call.
      Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "mouseClick");
      downloading = !downloadProgress.empty();
    }
    // Cancelling the saved match of a running game leaves it: the next update ends the lobby.
    if (ftpClientThread != nullptr && downloading && cancelDownloads()) return;
  } else if (buttonDisconnect.mouseClick(x, y)) {
    // The goodbye messages go through the network manager's client interface, so they are sent
    // before end() is called on the manager.
    disconnectFromServer();
    NetworkManager::getInstance().end();
    returnToJoinMenu();
    return;
  }

  if (!initialSettingsReceived) return;
  // A click outside the label being edited ends the edit, while one inside it keeps the label
  // active.
  if (activeEditLabel != nullptr && !activeEditLabel->mouseClick(x, y)) {
    switchTextInputLabel(nullptr, &activeEditLabel);
  }
  ClientInterface *client = clientInterface();
  if (client == nullptr || !client->isConnected()) return;

  // A return inside clickOwnSlot leaves only that method, so the status list and the start button
  // below still see the same click.
  clickOwnSlot(client, x, y, prefix);

  if (listBoxPlayerStatus.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundC());
    // Red, yellow and green stand for indices 0, 1 and 2, the same indices getNetworkPlayerStatus
    // turns into 1, 2 and 3. The colour changes at once, even when no request can follow.
    const int status = listBoxPlayerStatus.getSelectedItemIndex();
    if (status == 0) {
      listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));
      listBoxPlayerStatus.setLighted(true);
    } else if (status == 1) {
      listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(1.0f, 1.0f, 0.0f));
      listBoxPlayerStatus.setLighted(true);
    } else if (status == 2) {
      listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
      listBoxPlayerStatus.setLighted(false);
    }
    const int p = client->getHumanPlayerIndex();
    // A client the host has not seated has no row whose choices could go with the request.
    if (client->isConnected() && isSlotRow(p)) {
      const std::size_t s = static_cast<std::size_t>(p);
      // Faction and team are sent as they stand. What is new is the status, which
      // sendChangeRequest reads from the list box itself.
      sendChangeRequest(client, listBoxFactions[s].getSelectedItem(), p, -1,
                        listBoxTeams[s].getSelectedItemIndex());
    }
  }

  if (isHeadlessAdmin()) {
    mouseClickAdmin(x, y, mouseButton, prefix);
  } else if (client->getJoinedGameInProgress() && buttonPlayNow.mouseClick(x, y) &&
             buttonPlayNow.getEnabled()) {
    const GameSettings *settings = client->getGameSettings();
    // 0 is content not found here, the other value a checksum never computed: neither refuses.
    const auto agrees = [](uint32_t own, uint32_t host) {
      return own == 0 || own == 0xFFFFFFFFu || own == host;
    };
    // All three checksums must agree. An own map value of 0 passes, but a tileset value of 5
    // against the host's 7 stops the start and opens the message box.
    if (agrees(lastCheckedCRCMapValue, settings->getMapCRC()) &&
        agrees(lastCheckedCRCTilesetValue, settings->getTilesetCRC()) &&
        agrees(lastCheckedCRCTechtreeValue, settings->getTechCRC())) {
      PlayNow(true);
      return;
    }
    showMessageBox(
        "You cannot start the game because\none or more clients do not have the same game data!",
        "Data Mismatch Error", false);
  }
}

// Sends at most one request per click, since each branch that sends one returns straight away.
void MenuStateConnectedGame::clickOwnSlot(ClientInterface *client, int x, int y,
                                          const std::string &prefix) {
  CoreData &coreData = CoreData::getInstance();
  SoundRenderer &sound = SoundRenderer::getInstance();
  const GameSettings *settings = client->getGameSettings();
  // A client in no position (-1) has no own row; the other widgets still take their clicks.
  const int own = settings->getThisFactionIndex();
  if (!isSlotRow(own)) return;
  // The faction index is not the row: a player with faction index 2 and start location 5 owns the
  // widgets in row 5. Both numbers are checked before they are used as an index.
  const int myRow = settings->getStartLocationIndex(static_cast<uint32_t>(own));
  if (!isSlotRow(myRow)) return;
  const std::size_t mine = static_cast<std::size_t>(myRow);

  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    // The row test comes first so that, by short-circuit, the lists of other players' rows are
    // never offered the click here and cannot change their selection.
    if (i == myRow && listBoxFactions[s].getEditable() &&
        listBoxFactions[s].mouseClick(x, y, prefix)) {
      sound.playFx(coreData.getClickSoundA());
      sendChangeRequest(client, listBoxFactions[s].getSelectedItem(), i, -1,
                        listBoxTeams[s].getSelectedItemIndex());
      return;
    }
    if (i == myRow && listBoxTeams[s].getEditable() && listBoxTeams[s].mouseClick(x, y)) {
      sound.playFx(coreData.getClickSoundA());
      sendChangeRequest(client, listBoxFactions[s].getSelectedItem(), i, -1,
                        listBoxTeams[s].getSelectedItemIndex());
      return;
    }

    const int control = listBoxControls[s].getSelectedItemIndex();
    // Vacancy is read from the text on screen: a network slot is free while its status label shows
    // unassignedName. Other code that writes this label therefore decides who can move there.
    const bool freeNetworkSlot =
        control == ctNetwork && labelNetStatus[s].getText() == unassignedName;
    // Before the match starts only a free network slot can be taken. Once it is running, slots
    // whose control is not closed, network or human can be taken too. An occupied network slot is
    // refused in both cases.
    const bool takeable =
        client->getJoinedGameInProgress()
            ? freeNetworkSlot || (control != ctClosed && control != ctNetwork && control != ctHuman)
            : freeNetworkSlot;
    // Rows beyond the map's player count are not offered: with a map for 4 players, only rows 0 to
    // 3 can be taken.
    if (takeable && i < mapInfo.players && grabSlotButton[s].mouseClick(x, y)) {
      sound.playFx(coreData.getClickSoundB());
      // A scenario fixes each slot's faction and team: the player takes those of the slot.
      const std::size_t from = checkBoxScenario.getValue() ? s : mine;
      // A player in row 1 who takes row 3 sends current slot 1 and requested slot 3, with the
      // faction and team of row 1, or of row 3 in a scenario.
      sendChangeRequest(client, listBoxFactions[from].getSelectedItem(), myRow, i,
                        listBoxTeams[from].getSelectedItemIndex());
      // Both rows change hands if the host agrees, so neither keeps a name that may no longer be
      // right.
      labelPlayerNames[mine].setText("");
      labelPlayerNames[s].setText("");
      return;
    }

    // Only the player's own name can be edited, and a label already active is not activated a
    // second time.
    if (labelPlayerNames[s].mouseClick(x, y) && activeEditLabel != &labelPlayerNames[s] &&
        i == client->getHumanPlayerIndex()) {
      switchTextInputLabel(&labelPlayerNames[s], &activeEditLabel);
    }
  }
}

}  // namespace Game
}  // namespace Vrell
