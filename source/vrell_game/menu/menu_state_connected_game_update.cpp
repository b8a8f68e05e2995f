// The client lobby's per-update step: it keeps the connection alive, compares the local content
// with the host's and tells the players of a mismatch, applies the host's new settings, fetches
// the saved match of a running game and hands over to the match when the host launches it.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "main/program.h"
#include "menu/lobby_content_checksums.h"
#include "menu/lobby_lists.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/path_util.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Util::SystemFlags;

// Handed to both lastGenerated() and folderTree(), so the age read from the cache belongs to the
// same checksum that is then fetched.
constexpr const char *contentFilter = ".xml";

// The checksum cache files carry the real time they were written, whatever clock the lobby reads.
double cacheAgeSeconds(std::time_t generated) {
  // Gives positive seconds for a time in the past: a cache written 60 seconds ago yields 60.0,
  // which the callers compare with their limits.
  return std::difftime(std::time(nullptr), generated);
}

using FactionCRC = GameSettings::FactionCRC;

// Searches by exact name from the front, so the first of two equal names wins. The pointer refers
// into the list itself and holds only while that list is neither changed nor destroyed; a name
// that is not listed gives null.
const FactionCRC *findFaction(const std::vector<FactionCRC> &list, const std::string &name) {
  const auto entry = std::find_if(list.begin(), list.end(),
                                  [&name](const FactionCRC &item) { return item.first == name; });
  return entry != list.end() ? &*entry : nullptr;
}

// The text a language has for the key, or the fallback when it has none.
std::string translated(const std::string &key, const std::string &language,
                       const std::string &fallback) {
  // Asks first whether the language has the key, so a language file without these report texts
  // still yields a readable line.
  Lang &lang = Lang::getInstance();
  return lang.hasString(key, language) ? lang.get(key, language) : fallback;
}

}  // namespace

// The client pointer is fetched again after the steps that can end the connection:
// keepConnectionAlive() may close it, and so may the messages that updateLobby() handles.
// Everything after the status line runs inside the try block, where a standard exception ends this
// update with a message box and leaves the lobby open.
void MenuStateConnectedGame::update() {
  // What the workers posted since the last update lands before anything reads the lobby.
  applyWorkerEffects();
  Lang &lang = Lang::getInstance();
  ClientInterface *client = clientInterface();
  std::string infoText = lang.get("WaitingHost");
  // Chosen here but shown further down, once the introduction with the host is done and only when
  // the label holds another text.
  if (client != nullptr && client->getJoinedGameInProgress()) infoText = lang.get("KVGameStatus2");

  if (client != nullptr && client->isConnected()) {
    broadcastGameSettingsToHeadlessServer(false);
    applyAdminRights(client);
    // May close the connection after a long silence, which is why the pointer and the connection
    // are tested again right below.
    keepConnectionAlive(client);
  }

  client = clientInterface();
  if (client == nullptr || !client->isConnected()) {
    if (client != nullptr && client->isConnected()) client->close();
    returnToJoinMenu();
    // The rest of the step reads the client's settings without a null test, so it must not be
    // reached without a connection.
    return;
  }

  buttonDisconnect.setText(lang.get("Disconnect"));
  GameSettings *settings = client->getGameSettings();
  std::string status = lang.get("ConnectedToServer");
  if (!client->getConnectedServerName().empty()) status += " " + client->getConnectedServerName();
  // With downloads allowed, the status line tells what is still awaited and no mismatch goes to
  // the chat. Otherwise the comparison and its chat reports run, either here or from the host's
  // own check.
  if (NetworkInterface::getAllowDownloadDataSynch()) {
    if (NetworkInterface::getAllowGameDataSynchCheck()) {
      // The names are appended one by one: with map and tech tree outstanding the line ends in "
      // -waiting to synch: map techtree".
      if (!client->getDataSynchCheckOk()) {
        status += " -waiting to synch:";
        if (!client->getDataSynchCheckOkMap()) status += " map";
        if (!client->getDataSynchCheckOkTileset()) status += " tile";
        if (!client->getDataSynchCheckOkTech()) status += " techtree";
      } else {
        status += " - data synch is ok";
      }
    }
    labelStatus.setText(status);
  } else {
    status += ", " + client->getVersionString();
    // The local comparison stands in when the host's check is switched off. It waits until the
    // record names a map, a tileset and a tech tree, because checkOwnContent() compares all three
    // together.
    if (!NetworkInterface::getAllowGameDataSynchCheck() && !settings->getMap().empty() &&
        !settings->getTileset().empty() && !settings->getTech().empty()) {
      checkOwnContent(client, settings);
    }
    // Appends its findings to the status text, so it has to run before the label is set.
    if (NetworkInterface::getAllowGameDataSynchCheck()) reportHostSynchCheck(client, status);
    labelStatus.setText(status);
  }

  try {
    // The count differs from the remembered one once per new record, so the widgets are not
    // rebuilt from the same settings on every update.
    if (client->getGameSettingsReceived() &&
        client->getGameSettingsReceivedCount() != lastGameSettingsReceivedCount) {
      // An administrator's change not yet sent goes out before the host's record replaces it.
      broadcastGameSettingsToHeadlessServer(settingsBroadcastPending);
      // Stored before the widgets are filled: if that throws, the next update does not try the
      // same record again and raise the same message box.
      lastGameSettingsReceivedCount = client->getGameSettingsReceivedCount();
      setupUIFromGameSettings(client->getGameSettings(),
                              !NetworkInterface::getAllowGameDataSynchCheck());
    }

    // Joining a running match takes several updates. The first one that finds all conditions met
    // asks for the saved game, later ones pass through here without effect, and the one that finds
    // savedGameReadyToJoin set loads the match.
    if (client->getJoinedGameInProgress() && client->getJoinedGameInProgressLaunched() &&
        client->getInGameJoinReadyReceived() && ftpClientThread != nullptr) {
      if (savedGameReadyToJoin) {
        // A copy is completed for the match, so the record held by the client is not the one
        // passed to loadGameSettings().
        GameSettings joinSettings = *client->getGameSettings();
        loadGameSettings(&joinSettings);
        // The match takes the connection over: the lobby's end must not close it.
        leavingScreen = true;
        try {
          Game::loadGame(savedGameFolder() + savedClientGame, program, false, &joinSettings);
        } catch (...) {
          // The match did not start, so the lobby still answers for the connection and must close
          // it when it ends.
          leavingScreen = false;
          throw;
        }
        return;
      }
      // An empty name means that nothing was requested yet. It is filled after the request is
      // queued, so the saved game is asked for once, not on every update.
      if (inProgressSavedGameFile.empty()) {
        savedGameDownloadInProgress = true;
        {
          // Entered before the request is queued: a fetch that ends at once must find it.
          Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "update");
          downloadProgress[savedServerArchive] = {0, ""};
        }
        ftpClientThread->queueTempFileDownload(
            Shared::PlatformCommon::FTPClientRequest(savedClientArchive, savedServerArchive));
        inProgressSavedGameFile = savedServerArchive;
      }
    }

    client = clientInterface();
    if (client != nullptr && client->isConnected()) {
      // Handles what the host has sent, which can change the settings, start the launch or end the
      // connection; the code below therefore tests the client anew.
      client->updateLobby();
      askReplaceQuestion(client);
    }

    client = clientInterface();
    if (client != nullptr && client->isConnected()) {
      // A changed player name waits in the flags until the first settings have arrived and the
      // introduction is done; a change made earlier is held back, not lost.
      if (initialSettingsReceived && client->getIntroDone() &&
          (switchSetupRequestFlags & nameChangedFlag) != 0) {
        client->sendSwitchSetupRequest(
            "", static_cast<int8_t>(client->getHumanPlayerIndex()), -1, -1, getHumanPlayerName(),
            static_cast<int8_t>(getNetworkPlayerStatus()),
            static_cast<int8_t>(switchSetupRequestFlags), lang.getLanguage());
        // Cleared after sending, so one change makes one request. Were the call to throw, the
        // flags would stay set for the next update.
        switchSetupRequestFlags = 0;
      }
      if (client->getIntroDone() && labelInfo.getText() != infoText) labelInfo.setText(infoText);

      if (client->getLaunchGame()) {
        // The workers end before the match is built, so none of them still works for the lobby
        // while the screen is being replaced.
        stopWorkers();
        // The match takes the connection over: the lobby's end must not close it.
        leavingScreen = true;
        // The pointer is read from the lobby before the switch, and the step returns right after
        // it: no member is used once the match has become the program's state.
        Program *owner = program;
        Game *game = new Game(owner, *client->getGameSettings(), false);
        owner->setState(game, true);
        return;
      }
    }

    // The chat and the arrivals still follow when this update's messages ended the connection;
    // the next update leaves.
    if (client != nullptr) {
      chatManager.updateNetwork();
      console.update();

      // Counts the network slots that carry a real name. An open slot has an empty name or the
      // placeholder for an unassigned one and does not count.
      int named = 0;
      const GameSettings *current = client->getGameSettings();
      for (uint32_t slot = 0; slot < static_cast<uint32_t>(slotCount); ++slot) {
        const std::string name = current->getNetworkPlayerName(slot);
        if (current->getFactionControl(slot) == ctNetwork && !name.empty() &&
            name != unassignedName) {
          ++named;
        }
      }
      // The sound marks a rise only. From 2 to 3 players it plays; from 3 to 2 the new number is
      // just stored. If one player leaves and another arrives between two updates, the number is
      // equal and nothing is heard.
      if (named > lastConnectedPlayerCount) {
        SoundRenderer::getInstance().playFx(CoreData::getInstance().getAttentionSound());
        // The faction preview silenced the music for its clip and gives it back itself.
        if (!factionVideoMutedMusic) {
          // The setting is a percentage and the stream takes a fraction: 80 becomes 0.8.
          CoreData::getInstance().getMenuMusic()->setVolume(
              static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f);
        }
      }
      lastConnectedPlayerCount = named;
    }
  } catch (const std::exception &e) {
    const std::string text = lobbyErrorText(
        KORVANE_SOURCE_FILE, "Vrell::Game::MenuStateConnectedGame::update", __LINE__, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_BARE_LOCATION_ARGS, e.what());
    showMessageBox(text, "Error", false);
  }
}

// Called on every update with a connection, so a gain or loss of the administrator role shows at
// once. For anyone else the shared settings are locked here, while the rows of the slots are left
// as other code set them.
void MenuStateConnectedGame::applyAdminRights(ClientInterface *client) {
  const bool admin = isHeadlessAdmin();
  for (GraphicListBox *list : {&listBoxMap, &listBoxTechTree, &listBoxTileset, &listBoxFogOfWar,
                               &listBoxAISwitchTeamAcceptPercent, &listBoxFallbackCpuMultiplier}) {
    list->setEditable(admin);
  }
  checkBoxEnableSwitchTeamMode.setEditable(admin);
  checkBoxAllowObservers.setEditable(admin);
  buttonRestoreLastSettings.setVisible(admin);
  // Without administrator rights the button still appears when the match is already running, since
  // a late player needs it to enter.
  buttonPlayNow.setVisible(admin || client->getJoinedGameInProgress());
  if (!admin) return;
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    for (GraphicListBox *list :
         {&listBoxControls[s], &listBoxRMultiplier[s], &listBoxFactions[s], &listBoxTeams[s]}) {
      list->setEditable(true);
    }
  }
}

// Does nothing until pingIntervalSeconds have passed since the last ping. Then it sends one and
// judges the host's silence; closing the connection here is what makes update() go back to the
// join menu.
void MenuStateConnectedGame::keepConnectionAlive(ClientInterface *client) {
  const std::time_t current = now();
  if (std::difftime(current, lastPingTime) < pingIntervalSeconds) return;
  lastPingTime = current;
  client->sendPingMessage(static_cast<int32_t>(pingIntervalSeconds), current);
  // Evaluated twice, before and after the waiting messages are read, so it is a function and not a
  // stored result.
  const auto silent = [&] {
    return client->isConnected() && pingCount >= pingsBeforeSilenceTest &&
           client->getLastPingLag() >= hostSilenceSeconds;
  };
  if (silent()) {
    // Whatever the host sent meanwhile may hold a newer ping.
    client->updateLobby();
    // A player who waits to enter a running match is never cut off for silence.
    if (silent() && !client->getJoinedGameInProgress()) {
      bool downloading = false;
      {
        // The lock covers only the look at the table. The farewell messages below send and sleep,
        // and holding it that long would block a download that reports its progress.
        Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, "keepConnectionAlive");
        downloading = !downloadProgress.empty();
      }
      // A running download keeps the host busy; silence then is no reason to give up.
      if (!downloading) {
        Lang &lang = Lang::getInstance();
        // Each language in use gets its own line, with a short pause after it before the
        // connection is closed.
        for (const std::string &language :
             client->getGameSettings()->getUniqueNetworkPlayerLanguages()) {
          client->sendTextMessage(lang.get("ConnectionTimedOut", language), -1, false, language);
          Shared::Platform::sleep(1);
        }
        client->close();
      }
    }
  }
  // Raised after the test, so the ping just sent does not yet count towards the pings that must
  // precede a verdict of silence.
  ++pingCount;
}

// The text comes from the key in the receivers' language, while the suffix, such as an item's
// name, is the same for all. With two languages among the players, two messages go out, each
// marked with its language.
void MenuStateConnectedGame::sendToEveryLanguage(ClientInterface *client,
                                                 const GameSettings *settings,
                                                 const std::string &key,
                                                 const std::string &suffix) {
  Lang &lang = Lang::getInstance();
  for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
    client->sendTextMessage(lang.get(key, language) + suffix, -1, lang.isCurrentLanguage(language),
                            language);
  }
}

// Works in two stages. First each checksum is brought up to date, but only if its name differs
// from the one last checked, as counting a folder tree is slow. Then the stored sums are compared
// with the host's on every call, so a changed host sum is noticed without a recount.
void MenuStateConnectedGame::checkOwnContent(ClientInterface *client, GameSettings *settings) {
  Lang &lang = Lang::getInstance();
  Config &config = Config::getInstance();
  LobbyContentChecksums &checksums = LobbyContentChecksums::current();
  const std::string missing = lang.get("DataMissing");
  // False when nothing is selected or the list shows the entry for missing data; such an item is
  // left out of the title and of the chat.
  const auto shownItem = [&missing](GraphicListBox &list, std::string &item) {
    if (list.getSelectedItemIndex() < 0) return false;
    item = list.getSelectedItem();
    return item != missing;
  };
  {
    // The download thread computes checksums of its own while it delivers an event.
    Shared::Platform::Mutex *callbackLock =
        ftpClientThread != nullptr ? ftpClientThread->getProgressMutex() : nullptr;
    // Stays empty without a download thread. The block around it releases the lock before any chat
    // message is sent.
    std::unique_ptr<Shared::Platform::ScopedMutexLock> lock;
    if (callbackLock != nullptr) {
      lock = std::make_unique<Shared::Platform::ScopedMutexLock>(callbackLock, "checkOwnContent");
    }

    // A name that is no plain folder name would search outside the content folders: it has no
    // checksum, which never counts as a mismatch.
    const std::string &tileset = settings->getTileset();
    if (tileset != lastCheckedCRCTilesetName) {
      lastCheckedCRCTilesetValue =
          Shared::Util::isPlainFolderName(tileset)
              ? contentTreeChecksum(config.getPathListForType(dfTilesets), "/" + tileset + "/*")
              : 0;
      // Set after the value, so a name counts as checked only when its checksum has been stored.
      lastCheckedCRCTilesetName = tileset;
    }

    const std::string tech = settings->getTech();
    if (tech != lastCheckedCRCTechtreeName) {
      const std::vector<std::string> folders = config.getPathListForType(dfTechs);
      const bool usableTech = Shared::Util::isPlainFolderName(tech);
      const std::string techPattern = "/" + tech + "/*";
      uint32_t techSum = usableTech ? contentTreeChecksum(folders, techPattern) : 0;
      std::string shown;
      // The second count is spared when the first sum agrees, is unknown, or belongs to a tech
      // tree that this player does not have on show.
      if (techSum != 0 && techSum != settings->getTechCRC() && shownItem(listBoxTechTree, shown)) {
        // A stale cache may still hold the tree before an update: count it again.
        const std::time_t generated = checksums.lastGenerated(folders, techPattern, contentFilter);
        // A time of 0 or less means that no cache time is known. Such a sum is counted again, like
        // one that is techCacheSeconds old or older.
        if (generated <= 0 || cacheAgeSeconds(generated) >= techCacheSeconds) {
          techSum = checksums.folderTree(folders, techPattern, contentFilter, true);
        }
      }
      lastCheckedCRCTechtreeValue = techSum;
      lastCheckedCRCTechtreeName = tech;
      loadFactions(settings, false);
      factionCRCList.clear();
      // An unknown sum passes as a match here, so the cached faction sums may still be used.
      const bool techMatches = techSum == 0 || techSum == settings->getTechCRC();
      for (const std::string &faction : factionFiles) {
        // The random and observer entries stand in the faction list but have no folder. They are
        // tested in both spellings, raw and as displayed.
        if (faction == randomFaction || faction == observerFaction ||
            faction == formatNameForDisplay(randomFaction) ||
            faction == formatNameForDisplay(observerFaction) || faction == missing) {
          continue;
        }
        if (!usableTech || !Shared::Util::isPlainFolderName(faction)) {
          // The faction stays in the list with 0, so that factionReport() finds it and does not
          // call it missing.
          factionCRCList.emplace_back(faction, 0);
          continue;
        }
        const std::string pattern = "/" + tech + "/factions/" + faction + "/*";
        const std::time_t generated = checksums.lastGenerated(folders, pattern, contentFilter);
        // A cached sum is good enough only when its time is known, it is young and the whole tree
        // agrees with the host. In all other cases the last argument forces a new count.
        const bool fresh =
            generated > 0 && cacheAgeSeconds(generated) < factionCacheSeconds && techMatches;
        uint32_t sum = checksums.folderTree(folders, pattern, contentFilter, !fresh);
        if (sum == 0) sum = checksums.folderTree(folders, pattern, contentFilter, true);
        if (sum == 0) {
          factionCRCList.emplace_back(faction, 0);
          continue;
        }
        // A difference from the host is confirmed by counting the files once more before it is
        // recorded, since the sum above may have come from the cache.
        const FactionCRC *host = findFaction(settings->getFactionCRCList(), faction);
        if (host != nullptr && host->second != sum) {
          sum = checksums.folderTree(folders, pattern, contentFilter, true);
        }
        factionCRCList.emplace_back(faction, sum);
      }
    }

    const std::string &map = settings->getMap();
    if (map != lastCheckedCRCMapName) {
      const std::string file =
          Shared::Util::isPlainFolderName(map) ? Map::getMapPath(map, "", false) : std::string();
      lastCheckedCRCMapValue = file.empty() ? 0 : checksums.file(file);
      lastCheckedCRCMapName = map;
    }
  }

  // An own sum of 0 means unknown and never differs: own 0 against host 123 is no mismatch, own
  // 123 against host 0 is one.
  const auto mismatched = [](uint32_t own, uint32_t host) { return own != 0 && own != host; };
  const bool mapOff = mismatched(lastCheckedCRCMapValue, settings->getMapCRC());
  const bool tilesetOff = mismatched(lastCheckedCRCTilesetValue, settings->getTilesetCRC());
  const bool techOff = mismatched(lastCheckedCRCTechtreeValue, settings->getTechCRC());
  // The pending report is kept here, so a mismatch that turns up later is still announced.
  if (!mapOff && !tilesetOff && !techOff) {
    labelDataSynchInfo.setText("");
    return;
  }

  std::string title = lang.get("DataNotSynchedTitle");
  // Ties each kind of content to its list, its caption, its message and the last announcement made
  // for it, so that one loop serves all three.
  const struct {
    bool off;
    GraphicListBox *list;
    const char *caption;
    const char *key;
    std::string *last;
  } kinds[] = {
      {mapOff, &listBoxMap, "Map", "DataNotSynchedMap", &lastMapSynchError},
      {tilesetOff, &listBoxTileset, "Tileset", "DataNotSynchedTileset", &lastTilesetSynchError},
      {techOff, &listBoxTechTree, "TechTree", "DataNotSynchedTechtree", &lastTechtreeSynchError}};
  for (const auto &kind : kinds) {
    std::string item;
    if (!kind.off || !shownItem(*kind.list, item)) continue;
    title += " " + lang.get(kind.caption);
    // The title names the mismatch on every call; the chat lines go out only while a report is
    // due.
    if (!dataSynchReportPending) continue;
    const std::string announcement = lang.get(kind.key) + " " + item;
    // The same text as last time is not repeated, even when a new report has become due.
    if (announcement == *kind.last) continue;
    *kind.last = announcement;
    sendToEveryLanguage(client, settings, kind.key, " " + item);
    if (kind.list == &listBoxTechTree) {
      for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
        for (const std::string &message : factionReport(settings, language)) {
          client->sendTextMessage(message, -1, lang.isCurrentLanguage(language), language);
        }
      }
    }
  }
  dataSynchReportPending = false;
  labelDataSynchInfo.setText(title);
}

// First walks the host's list for factions that are absent or different here, then the own list
// for those the host lacks. With host factions a and b and own b and c, b being equal, the text
// reads "[2][2] - a (missing), c (extra)." after the header, as long as no length limit splits it.
std::vector<std::string> MenuStateConnectedGame::factionReport(const GameSettings *settings,
                                                               const std::string &language) {
  const std::string header =
      translated("MismatchedFactions", language, "The following factions are mismatched: ");
  const std::vector<FactionCRC> &hostList = settings->getFactionCRCList();
  std::vector<std::string> finished;
  std::string text;
  // A message opens with the header and the two list sizes, own before host; later entries follow
  // after a comma.
  const auto openOrAdd = [&] {
    if (text.empty()) {
      text = header + " [" + std::to_string(factionCRCList.size()) + "][" +
             std::to_string(hostList.size()) + "] - ";
    } else {
      text += ", ";
    }
  };
  // Tested before an entry is added, so a message may pass the limit by its last entry but no
  // entry is cut in two.
  const auto finishBeyond = [&](std::size_t length) {
    if (text.size() > length) {
      finished.push_back(text);
      text.clear();
    }
  };
  for (const FactionCRC &host : hostList) {
    const FactionCRC *own = findFaction(factionCRCList, host.first);
    if (own == nullptr) {
      finishBeyond(factionReportLength);
      openOrAdd();
      text += host.first + " " + translated("MismatchedFactionsMissing", language, "(missing)");
    } else if (own->second != host.second) {
      // Holds 10 or more characters: longer than 9.
      finishBeyond(changedFactionReportLength - 1);
      openOrAdd();
      text += host.first;
    }
  }
  for (const FactionCRC &own : factionCRCList) {
    if (findFaction(hostList, own.first) != nullptr) continue;
    finishBeyond(factionReportLength);
    openOrAdd();
    text += own.first + " " + translated("MismatchedFactionsExtra", language, "(extra)");
  }
  // Nothing to list sends nothing: an empty chat line tells no one anything.
  if (!text.empty()) finished.push_back(text + ".");
  return finished;
}

// The status text is extended on every call. The chat hears of each kind only when a report is
// due, the host's result has arrived and the text differs from the last one sent.
void MenuStateConnectedGame::reportHostSynchCheck(ClientInterface *client, std::string &status) {
  if (client->getDataSynchCheckOk()) {
    status += " - data synch is ok";
    return;
  }
  status += " -synch mismatch for:";
  const bool report = dataSynchReportPending && client->getReceivedDataSynchCheck();
  const auto announce = [&](const std::string &text, std::string &last) {
    if (!report || text == last) return false;
    last = text;
    return true;
  };
  if (!client->getDataSynchCheckOkMap()) {
    status += " map";
    const std::string text = "map CRC mismatch, " + listBoxMap.getSelectedItem();
    if (announce(text, lastMapSynchError)) client->sendTextMessage(text, -1, true, "");
  }
  if (!client->getDataSynchCheckOkTileset()) {
    status += " tile";
    const std::string text = "tile CRC mismatch, " + listBoxTileset.getSelectedItem();
    if (announce(text, lastTilesetSynchError)) client->sendTextMessage(text, -1, true, "");
  }
  if (!client->getDataSynchCheckOkTech()) {
    status += " techtree";
    const std::string report = client->getTechMismatchReport();
    // The whole report takes part in the comparison, so changed details are sent again although
    // the first chat line stays the same.
    if (announce("techtree CRC mismatch" + report, lastTechtreeSynchError)) {
      client->sendTextMessage("techtree CRC mismatch", -1, true, "");
      std::vector<std::string> lines;
      Shared::PlatformCommon::splitByDelimiter(report, lines, "\n");
      for (const std::string &line : lines) client->sendTextMessage(line, -1, true, "");
    }
  }
  // Until the result has arrived the report remains due; otherwise the first calls would use it up
  // without sending anything.
  if (client->getReceivedDataSynchCheck()) dataSynchReportPending = false;
}

}  // namespace Game
}  // namespace Vrell
