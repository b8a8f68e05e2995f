// The server browser's list: the task that fetches it (and the announcement once per opening),
// and the rebuild that turns a reply into rows. No HTTP request runs with a lock held, so the
// screen keeps drawing while the master server takes its time.
#include <curl/curl.h>

#include <exception>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_masterserver.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::PlatformCommon::BaseThread;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *listPage = "showServersForVrell.php";
constexpr const char *announcementPrefix = "Announcement from Masterserver:";
constexpr const char *versionPrefix = "Version info:";
const char *const separatorLine = "---------------------------------------------";
const Vec3f white(1.0f, 1.0f, 1.0f);
const Vec3f yellow(1.0f, 1.0f, 0.0f);
const Vec3f red(1.0f, 0.0f, 0.0f);

bool startsWith(const std::string &text, const char *prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Line breaks after the first character: a text of n lines gets n - 1 empty filler lines, so
// that the console gives it the height it has.
int fillerLinesFor(const std::string &text) {
  int breaks = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\n') ++breaks;
  }
  return breaks > 1 ? breaks - 1 : 0;
}

}  // namespace

void MenuStateMasterserver::addTaskConsoleLine(const std::string &text, bool playSound,
                                               const Vec3f &colour) {
  pendingConsoleLines.push_back({text, playSound, colour});
}

bool MenuStateMasterserver::fetchUnlocked(BaseThread *callingThread, TaskLocks &locks,
                                          const std::string &url, std::string &reply) {
  locks.task.release(true);
  locks.owner.release(true);
  CURL *handle = SystemFlags::initHTTP();
  reply = SystemFlags::getHTTP(url, handle);
  SystemFlags::cleanupHTTP(&handle);
  if (callingThread->getQuitStatus()) return false;
  Shared::Platform::Mutex *ownerValid = callingThread->getMutexThreadOwnerValid();
  if (ownerValid == nullptr) return false;
  locks.owner.setMutexAndLock(ownerValid, KORVANE_MUTEX_OWNER_ID);
  if (!callingThread->getThreadOwnerValid() || callingThread->getQuitStatus()) return false;
  locks.task.relock();
  return true;
}

bool MenuStateMasterserver::showAnnouncement(BaseThread *callingThread, TaskLocks &locks) {
  Config &config = Config::getInstance();
  const auto addNotice = [this](const std::string &text, const Vec3f &colour) {
    addTaskConsoleLine(text, true, colour);
    for (int i = fillerLinesFor(text); i > 0; --i) addTaskConsoleLine("", false, white);
  };

  const std::string announcementUrl = config.getString("AnnouncementURL");
  if (!announcementUrl.empty()) {
    std::string text;
    if (!fetchUnlocked(callingThread, locks, announcementUrl, text)) return false;
    if (startsWith(text, announcementPrefix)) addNotice(text, yellow);
  }
  addTaskConsoleLine(separatorLine, false, white);

  const std::string versionFolder = config.getString("VersionURL");
  if (!versionFolder.empty()) {
    std::string text;
    if (!fetchUnlocked(callingThread, locks, versionFolder + getGameVersion() + ".txt", text)) {
      return false;
    }
    if (startsWith(text, versionPrefix)) addNotice(text, red);
  }
  addTaskConsoleLine(separatorLine, false, white);

  addTaskConsoleLine(Lang::getInstance().get("ToSwitchOffMusicPress") + " - \"" +
                         menuKeyConfig().getString("ToggleMusic") + "\"",
                     false, white);
  announcementShown = true;
  return true;
}

void MenuStateMasterserver::simpleTask(BaseThread *callingThread) {
  if (callingThread == nullptr || callingThread->getQuitStatus()) return;
  // Nothing of the screen is touched before the owner check: a screen that has gone may still be
  // the callback of a run that had already begun.
  TaskLocks locks;
  Shared::Platform::Mutex *ownerValid = callingThread->getMutexThreadOwnerValid();
  if (ownerValid == nullptr) return;
  locks.owner.setMutexAndLock(ownerValid, KORVANE_MUTEX_OWNER_ID);
  if (!callingThread->getThreadOwnerValid() || callingThread->getQuitStatus()) return;
  locks.task.setMutexAndLock(callingThread->getMutexThreadObjectAccessor(), KORVANE_MUTEX_OWNER_ID);
  try {
    if (!listRequestPending || callingThread->getQuitStatus()) return;
    listRequestPending = false;
    if (!announcementShown && !showAnnouncement(callingThread, locks)) return;

    try {
      // Unset is the same as empty: no master server is known, and the player's id goes nowhere.
      const std::string base = Config::getInstance().getString("Masterserver", "");
      if (base.empty()) return;
      CURL *handle = SystemFlags::initHTTP();
      const std::string request =
          base + listPage + "?uuid=" +
          SystemFlags::escapeURL(Config::getInstance().getString("PlayerId", ""), handle);
      SystemFlags::cleanupHTTP(&handle);
      std::string reply;
      if (!fetchUnlocked(callingThread, locks, request, reply)) return;
      listReplyText = reply;
    } catch (const std::exception &e) {
      if (!locks.task.isHolding()) return;
      listReplyText = e.what();
    }
  } catch (const std::exception &e) {
    // A run that lost its locks on the way must not touch the screen.
    if (!locks.task.isHolding()) return;
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_SHORT_FORMAT " Error detected:\n%s\n",
                             KORVANE_BARE_LOCATION_ARGS, e.what());
    taskErrorText = e.what();
  }
}

void MenuStateMasterserver::clearServerRows() {
  while (!serverRows.empty()) {
    delete serverRows.back();
    serverRows.pop_back();
  }
}

void MenuStateMasterserver::rebuildServerLines(const std::string &serverInfo) {
  const std::size_t rowsBefore = serverRows.size();
  clearServerRows();
  const std::string available = Lang::getInstance().get("AvailableServers");
  try {
    if (serverInfo.empty()) return;
    const bool noMasterServer = Config::getInstance().getString("Masterserver", "").empty();
    const ServerListReply read = readServerListReply(serverInfo);
    for (const ServerListReply::Match &match : read.matches) {
      serverRows.push_back(new ServerLine(match.entry, static_cast<int>(match.lineIndex),
                                          serverRowsTop, serverRowHeight, widgetContainer));
    }
    if (!read.error.empty()) {
      labelTitle.setText("*** " + available + " [" + read.error + "]");
    } else if (read.lastLine == ServerListReply::LastLine::tooShort) {
      labelTitle.setText("*** " + available + "[" + std::to_string(read.shortLineFields) + "][" +
                         std::to_string(entryFieldCount) + "] [" + serverInfo + "]");
    } else if (read.lastLine == ServerListReply::LastLine::match) {
      labelTitle.setText(noMasterServer ? "*** " + available : available);
    }
  } catch (const std::exception &e) {
    labelTitle.setText("*** " + available + " [" + e.what() + "]");
  }
  if (serverRows.size() > rowsBefore) newServerSoundPending = true;
}

}  // namespace Game
}  // namespace Vrell
