// The host lobby's per-frame step: it follows the connected players, keeps the slot and publish
// controls in step with them and raises the flags that the lobby task carries out.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "game/scenario.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/sdl/wall_clock.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Graphics::Vec3f;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// Both limits count bytes and cut the end of the text: the first bounds a slot's network status,
// the second the error text kept by update().
constexpr std::size_t maxNetStatusLength = 8095;
constexpr std::size_t maxErrorTextLength = 8095;
// These four lengths are in seconds and are compared with secondsSince().
constexpr double settingsPushDelay = 4.0;
constexpr double broadcastInterval = 4.0;
constexpr double republishInterval = 6.0;
constexpr double publishDelayLength = 5.0;
// The list position the fallback multiplier returns to when no network slot is open and joining in
// game is off. It must stay a valid index if that list's items change.
constexpr int multiplierOneIndex = 5;

// On the wall-clock seam, as the lobby's task: both read the stamps the other writes.
double secondsSince(std::time_t stamp) {
  // The result turns negative if the wall clock is set back, and the waits that test it then last
  // longer.
  return static_cast<double>(Shared::Platform::wallClockSeconds() - stamp);
}

// The player statuses a slot's label shows; an unknown value leaves the label empty.
void showPlayerStatus(GraphicLabel &label, int status, bool unknownAsSetup) {
  Lang &lang = Lang::getInstance();
  switch (status) {
    case 2:
      label.setText(lang.get("PlayerStatusBeRightBack"));
      label.setTextColor(Vec3f(1.0f, 0.8f, 0.0f));
      return;
    case 3:
      label.setText(lang.get("PlayerStatusReady"));
      label.setTextColor(Vec3f(0.0f, 1.0f, 0.0f));
      return;
    case 1:
      break;
    // Status 4 reads as closed for a human slot, but as setup for a connected network slot, whose
    // caller passes unknownAsSetup as true. This branch and the empty one below leave the label's
    // colour as it was.
    case 4:
      if (!unknownAsSetup) {
        label.setText(lang.get("Closed"));
        return;
      }
      break;
    default:
      if (!unknownAsSetup) {
        label.setText("");
        return;
      }
      break;
  }
  label.setText(lang.get("PlayerStatusSetup"));
  label.setTextColor(Vec3f(1.0f, 0.0f, 0.0f));
}

void sendToAll(ServerInterface *server, const std::string &text) {
  server->sendTextMessage(text, -1, true, "");
}

}  // namespace

// Runs one lobby step under the lobby mutex: pending errors first, then remote requests, slot
// labels, timers, and last an automatic start. The paths that start a game release the lock, call
// PlayNow and return at once, because the rest of the step relies on the lock. An exception
// becomes a pending error that a later step shows.
void MenuStateCustomGame::update() {
  Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  try {
    if (serverInitFailed) {
      // The flag is cleared before the box is shown, so the error appears once and not on each
      // frame. Without headless the step ends here.
      if (generalErrorPending) {
        generalErrorPending = false;
        showMessageBox(generalErrorText, "Error", false);
      }
      if (!headless) return;
    }
    ServerInterface *server = NetworkManager::getInstance().getServerInterface();
    Lang &lang = Lang::getInstance();

    if (!scenarioToAutoload.empty()) {
      const std::string shown = formatNameForDisplay(scenarioToAutoload);
      listBoxScenario.setSelectedItem(shown, false);
      // The selection is read back to learn whether the list holds the name.
      if (listBoxScenario.getSelectedItem() != shown) {
        showMessageBox("Could not find scenario name: " + shown, "Scenario Missing", false);
        // Forgetting the name lets later steps get past this block; kept, it would raise the same
        // message each frame.
        scenarioToAutoload.clear();
      } else {
        const int index = listBoxScenario.getSelectedItemIndex();
        // The selected index is used for scenarioFiles too, so that vector must keep the list's
        // order. If it is shorter, at() throws and the handler below reports it.
        readScenarioInfo(Scenario::getScenarioPath(
                             scenarioFolders, scenarioFiles.at(static_cast<std::size_t>(index))),
                         &scenarioInfo);
        SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundC());
        lock.release();
        PlayNow(true);
        return;
      }
    }

    if (masterServerErrorPending) {
      const std::string routerTail = "wrong router setup";
      // The size test must come first: for a text shorter than the tail the subtraction would wrap
      // round and compare() would throw.
      if (masterServerErrorText.size() >= routerTail.size() &&
          masterServerErrorText.compare(masterServerErrorText.size() - routerTail.size(),
                                        routerTail.size(), routerTail) == 0) {
        masterServerErrorText = lang.get("WrongRouterSetup");
      }
      const std::string suffix =
          lang.hasString("PublishDisabled") ? lang.get("PublishDisabled") : " (disabling publish)";
      masterServerErrorText += suffix;
      masterServerErrorPending = false;
      showMessageBox(masterServerErrorText, lang.get("ErrorFromMasterserver"), false);
      if (!headless) checkBoxPublishServer.setValue(false);
      server->setFtpServerInternetEnabled(checkBoxPublishServer.getValue());
    } else if (generalErrorPending) {
      generalErrorPending = false;
      showMessageBox(generalErrorText, "Error", false);
    }

    if (headless) {
      const int count = server->getGameSettingsUpdateCount();
      // The counter lets each settings update be applied once. It is noted before the widgets are
      // filled, so an update that throws halfway is not tried again on the next frame.
      if (count > lastAppliedSettingsUpdateCount && server->getGameSettings() != nullptr) {
        lastAppliedSettingsUpdateCount = count;
        setupUIFromGameSettings(server->getGameSettings());
        GameSettings scratch;
        loadGameSettings(&scratch);
      }
      if (server->getLaunchRequestedByClient()) {
        // The request is cleared before the launch, so one request leads to one attempt.
        server->setLaunchRequestedByClient(false);
        lock.release();
        PlayNow(false);
        return;
      }
    }

    // The cut to slotCount keeps the loops below inside the per-slot arrays when a map allows more
    // players than the lobby has slots.
    const int mapPlayers = std::min(static_cast<int>(mapInfo.players), slotCount);
    SwitchSetupRequest **requests = server->getSwitchSetupRequests();
    // Slots the map uses are handled first, then those beyond its player count, with a different
    // last argument.
    switchSetupForSlots(requests, server, 0, mapPlayers, false);
    switchSetupForSlots(requests, server, mapPlayers, slotCount, true);

    // Taken after the switch requests have been worked through. The same record then serves the
    // status labels, the settings push and the faction preview in this step.
    GameSettings record;
    loadGameSettings(&record, false);
    // The task's settings push and periodic broadcast hand this record on.
    storeSettingsForPush(record);

    listBoxAISwitchTeamAcceptPercent.setEnabled(checkBoxEnableSwitchTeamMode.getValue());

    const bool networkSettings = hasNetworkGameSettings();
    const bool downloadSynch = NetworkInterface::getAllowDownloadDataSynch();
    const bool synchCheck = NetworkInterface::getAllowGameDataSynchCheck();
    bool openNetworkSlot = false;
    // Counts the slots that are not closed, since the record's player statuses are indexed without
    // gaps. For human, closed, network, human, the two human slots read statuses 0 and 2.
    int factionCounter = 0;
    int handshakedCount = 0;
    for (int i = 0; i < mapPlayers; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      const int control = listBoxControls[at].getSelectedItemIndex();
      if (networkSettings) {
        if (control == ctClosed) {
          labelPlayerStatus[at].setText("");
        } else if (control == ctHuman) {
          showPlayerStatus(labelPlayerStatus[at],
                           record.getNetworkPlayerStatuses(static_cast<uint32_t>(factionCounter)),
                           false);
          ++factionCounter;
        } else {
          // Cleared for a network slot as well; if a client is connected, the code below fills the
          // label again in the same step.
          labelPlayerStatus[at].setText("");
          ++factionCounter;
        }
      }
      if (control != ctNetwork && control != ctNetworkUnassigned) {
        labelNetStatus[at].setText("");
        continue;
      }
      // Set for a network slot whether or not a client sits in it, so it means that such a slot
      // exists, not that one is free.
      openNetworkSlot = true;
      ConnectionSlot *slot = server->getSlot(i);
      if (slot == nullptr || !slot->isConnected()) {
        // An empty network slot shows the server port; an unassigned one without a client keeps
        // its earlier text.
        if (control == ctNetwork) {
          labelNetStatus[at].setText("--- (" +
                                     Config::getInstance().getString("PortServer", "61357") + ")");
        }
        continue;
      }
      if (networkSettings) {
        showPlayerStatus(labelPlayerStatus[at], slot->getNetworkPlayerStatus(), true);
      }
      slot->setName(labelPlayerNames[at].getText());
      if (slot->getGotIntro()) ++handshakedCount;

      std::string netStatus = slot->getVersionString();
      // With downloads allowed, a mismatch is a wait, as in " -waiting to synch: map tile". With
      // the check alone it is an error that is also told in the chat. In the remaining cases the
      // version stands by itself.
      if (downloadSynch && synchCheck) {
        if (!slot->getDataSynchCheckOk()) {
          netStatus += " -waiting to synch:";
          if (!slot->getDataSynchCheckOkMap()) netStatus += " map";
          if (!slot->getDataSynchCheckOkTileset()) netStatus += " tile";
          if (!slot->getDataSynchCheckOkTech()) netStatus += " techtree";
        } else {
          netStatus += " - data synch is ok";
        }
      } else if (synchCheck && !slot->getDataSynchCheckOk()) {
        netStatus += " -synch mismatch:";
        const bool reported = slot->getReceivedDataSynchCheck();
        // Each distinct mismatch text goes to the chat once.
        const auto announce = [&](const std::string &text, std::string &last) {
          // Nothing is said before the client has reported its check. The last texts belong to the
          // lobby and not to a slot, so two clients with the same map mismatch cause one chat
          // line.
          if (!reported || last == text) return;
          last = text;
          sendToAll(server, text);
        };
        if (!slot->getDataSynchCheckOkMap()) {
          netStatus += " map";
          announce("map CRC mismatch, " + listBoxMap.getSelectedItem(), lastMapSynchError);
        }
        if (!slot->getDataSynchCheckOkTileset()) {
          netStatus += " tile";
          announce("tile CRC mismatch, " + listBoxTileset.getSelectedItem(), lastTilesetSynchError);
        }
        if (!slot->getDataSynchCheckOkTech()) {
          netStatus += " techtree";
          if (reported) {
            const std::string report = slot->getTechMismatchReport();
            // The whole report takes part in the comparison, so a changed report is announced
            // again even though the heading sent to the chat stays the same.
            const std::string text = "techtree CRC mismatch" + report;
            if (lastTechtreeSynchError != text) {
              lastTechtreeSynchError = text;
              sendToAll(server, "techtree CRC mismatch");
              std::size_t start = 0;
              // Sends the report line by line: "a\nb" goes out as "a" and then "b". An empty
              // report, or one ending in a line break, sends one empty line at its end.
              for (;;) {
                const std::size_t end = report.find('\n', start);
                sendToAll(server, report.substr(start, end == std::string::npos ? std::string::npos
                                                                                : end - start));
                if (end == std::string::npos) break;
                start = end + 1;
              }
            }
          }
        }
        // Cleared after the announcements, which used the value read above; another announcement
        // for this slot needs a fresh report.
        slot->setReceivedDataSynchCheck(false);
      }
      if (netStatus.size() > maxNetStatusLength) netStatus.resize(maxNetStatusLength);
      labelNetStatus[at].setText(netStatus);
    }

    // Under a scenario this step leaves the controls' editable state alone.
    if (!checkBoxScenario.getValue()) {
      for (int i = 0; i < slotCount; ++i) {
        GraphicListBox &box = listBoxControls[static_cast<std::size_t>(i)];
        const int control = box.getSelectedItemIndex();
        // The host cannot change a slot beyond the map's players, an unassigned network slot, or
        // one with a client connected.
        bool locked = i >= mapPlayers || control == ctNetworkUnassigned;
        if (!locked && control == ctNetwork) {
          ConnectionSlot *slot = server->getSlot(i);
          locked = slot != nullptr && slot->isConnected();
        }
        box.setEditable(!locked);
        box.setEnabled(!locked);
      }
    }

    // Waiting four seconds after the last change turns a burst of edits into one push; headless
    // does not wait. This must stay ahead of the broadcast below, which renews the same stamp
    // after the same four seconds and could keep a push waiting.
    if (synchCheck && settingsChangePending &&
        (headless || secondsSince(lastSettingsChangeTime) >= settingsPushDelay)) {
      handSettingsToServer(server, &record);
      settingsChangePending = false;
    }

    if (headless || openNetworkSlot || checkBoxAllowInGameJoinPlayer.getValue()) {
      if (headless && !isGameFlagSet(gameFlagLanOnly)) checkBoxPublishServer.setValue(true);
      listBoxFallbackCpuMultiplier.setEditable(true);
      checkBoxPublishServer.setEditable(true);
      // A headless server with no network slot left and nobody connected turns all the map's slots
      // back into network slots, so that players can join again.
      if (headless && !openNetworkSlot) {
        bool anyConnected = false;
        for (int i = 0; i < mapPlayers && !anyConnected; ++i) {
          Shared::Platform::ScopedMutexLock probe(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
          ConnectionSlot *slot = server->getSlot(i);
          anyConnected = slot != nullptr && slot->isConnected();
        }
        if (!anyConnected) {
          for (int i = 0; i < mapPlayers; ++i) {
            GraphicListBox &box = listBoxControls[static_cast<std::size_t>(i)];
            if (box.getSelectedItemIndex() != ctNetwork) box.setSelectedItemIndex(ctNetwork);
          }
          updateNetworkSlots();
        }
      }
    } else {
      // With no network slot and no joining in game, publishing is switched off and locked, and
      // the server's internet FTP setting follows the box.
      checkBoxPublishServer.setValue(false);
      checkBoxPublishServer.setEditable(false);
      listBoxFallbackCpuMultiplier.setEditable(false);
      listBoxFallbackCpuMultiplier.setSelectedItemIndex(multiplierOneIndex);
      server->setFtpServerInternetEnabled(checkBoxPublishServer.getValue());
    }

    if (secondsSince(lastPublishTime) >= republishInterval && checkBoxPublishServer.getValue()) {
      republishPending = true;
      // The stamp is renewed with the request, so this timer asks for publishing at most once in
      // six seconds.
      lastPublishTime = Shared::Platform::wallClockSeconds();
    }
    if (checkBoxPublishServer.getEditable() && checkBoxPublishServer.getValue() &&
        republishPending) {
      publishToMasterserver();
    }

    if (publishDelayActive && (headless || secondsSince(publishDelayStart) >= publishDelayLength)) {
      // The end of the publish delay counts as a settings change made now. A delay begun at second
      // 100 ends at 105, and the push and broadcast that wait on the new stamp follow at 109
      // unless another change intervenes; headless skips the delay.
      settingsChangePending = true;
      lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
      publishDelayActive = false;
    }

    if ((!publishDelayActive || headless) &&
        secondsSince(lastSettingsChangeTime) >= broadcastInterval) {
      broadcastSettingsPending = true;
      lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
    }

    chatManager.updateNetwork();
    console.update();

    // Only a rise in the count plays the sound. The count is stored on every pass, so going from 2
    // to 1 is silent and going back to 2 sounds again.
    if (handshakedCount > connectionSoundCount) {
      SoundRenderer &sound = SoundRenderer::getInstance();
      sound.playFx(CoreData::getInstance().getAttentionSound());
      // The configured volume is a percentage: 60 becomes 0.6.
      CoreData::getInstance().getMenuMusic()->setVolume(
          static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f);
    }
    connectionSoundCount = handshakedCount;

    if (factionPreviewEnabled) {
      const std::string faction =
          record.getFactionTypeName(static_cast<uint32_t>(record.getThisFactionIndex()));
      // The preview is refreshed only when the tech tree or faction differs from the last one
      // shown, not on each frame.
      if (record.getTech() != factionPreviewTechTree || faction != factionPreviewFaction) {
        factionPreviewTechTree = record.getTech();
        factionPreviewFaction = faction;
        refreshFactionPreview(&record);
      }
    }

    if (autoStartRequested) {
      autoStartRequested = false;
      lock.release();
      GameSettings *settings = autoStartSettings;
      // Given settings go to the widgets first and then to the server; without them the last
      // game's settings are restored. PlayNow receives true only in the second case.
      if (settings != nullptr) {
        setupUIFromGameSettings(settings);
        handSettingsToServer(server, settings);
      } else {
        RestoreLastGameSettings();
      }
      PlayNow(settings == nullptr);
      return;
    }
  } catch (const std::exception &e) {
    std::string text = formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n",
                                  KORVANE_LOCATION_ARGS, e.what());
    if (text.size() > maxErrorTextLength) text.resize(maxErrorTextLength);
    // The text is passed as an argument, not as the format, so a percent sign in an exception's
    // message is printed as it stands.
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
    }
    generalErrorPending = true;
    generalErrorText = text;
  }
}

}  // namespace Game
}  // namespace Vrell
