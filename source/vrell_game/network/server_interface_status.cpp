// What the host tells about its slots: the status report of a headless host, served on its
// status port and kept in its log file, and the status lines shown in the match.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "network/server_interface.h"
#include "platform/win32/wide_path.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *reportRule = "=========================================\n";
constexpr const char *slotRule = "------------------------------\n";

// Returns an empty text when the time cannot be expressed as a calendar date. localtime_r fills
// the caller's own struct, so threads formatting times at once do not overwrite each other's
// result.
std::string localTimeText(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  std::tm local{};
  char text[32] = {};
  if (localtime_r(&when, &local) == nullptr) return "";
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Whole days are left out: an operator reads the hours of a match, not its days.
std::string durationText(int64_t seconds) {
  // A clock that was set back would give a negative duration, which is shown as zero. For 93784
  // seconds, 26 hours are reduced to 2, and the text reads "2 hours 3 minutes 4 seconds."
  seconds = std::max<int64_t>(seconds, 0);
  return std::to_string(seconds / 3600 % 24) + " hours " + std::to_string(seconds / 60 % 60) +
         " minutes " + std::to_string(seconds % 60) + " seconds.";
}

// Mode "wb" empties the file first, so it holds the latest report rather than a history, and line
// ends are written unchanged.
void writeWhole(const std::string &path, const std::string &text) {
  std::FILE *file = std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), "wb");
  // The report is written again at the next interval; the status port serves it meanwhile.
  if (file == nullptr) {
    KORVANE_TRACE(SystemFlags::debugNetwork, " cannot write the status report to [%s]\n",
                  path.c_str());
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace

// Prefers the logs path and falls back to the configured user data root. Callers append a file
// name directly, hence the added slash. If both are empty the result is empty, and the file name
// is then relative to the working directory.
std::string ServerInterface::writableDataFolder() {
  std::string folder = getReadWriteDataPath("logs");
  if (folder.empty()) {
    folder = Config::getInstance().getString("UserData_Root", "");
    if (!folder.empty() && folder.back() != '/') folder += '/';
  }
  return folder;
}

std::string ServerInterface::getHeadlessLogPath() {
  return writableDataFolder() + Config::getInstance().getString("HeadlessLogFile", "headless.log");
}

// Returns the text in either case; textOnly merely skips the log file. Slots are locked one after
// another, so the report is not a snapshot of a single moment.
std::string ServerInterface::buildStatusReport(bool textOnly) {
  const std::string logPath = getHeadlessLogPath();
  std::string report =
      std::string(reportRule) + "Headless Server Current Game information:\n" + reportRule;
  // The slots' clock, which stamped connectedTime.
  const int64_t now = ConnectionSlot::currentTime();
  int slotCount = 0;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot == nullptr) continue;
    ++slotCount;
    // Read once, so that the printed flag and the choice to go on with the client's details cannot
    // disagree.
    const bool connected = slot->isConnected();
    report += "Network connection for index: " + std::to_string(i) + "\n" + slotRule;
    report += std::string("Connected: ") + (connected ? "1" : "0") + "\n";
    report += std::string("Handshake received: ") + (slot->getGotIntro() ? "1" : "0") + "\n";
    // A slot without a client still counts in the total but shows just its two flags.
    if (!connected) continue;
    const int64_t connectedAt = slot->getConnectedTime();
    report += "Connected at: " + localTimeText(connectedAt) + "\n";
    report += "Connection duration: " + durationText(now - connectedAt) + "\n";
    report += "Player Index: " + std::to_string(slot->getHumanPlayerIndex()) + "\n";
    report += "IP Address: " + slot->getIpAddress() + "\n";
    report += "Player name: " + slot->getName() + "\n";
    report += "Player uuid: " + slot->getPlayerUUID() + "\n";
    report += "Language: " + slot->getNetworkPlayerLanguage() + "\n";
    report += "Game Version: " + slot->getVersionString() + "\n";
    report += "Session id: " + std::to_string(slot->getSessionKey()) + "\n";
    report += "Socket id: " + std::to_string(slot->getSocketId()) + "\n";
  }
  report += "Total Slot Count: " + std::to_string(slotCount) + "\n" + reportRule;
  // Written after the last slot lock is released, so a slow disk does not hold up the slot
  // threads.
  if (!textOnly) writeWhole(logPath, report);
  return report;
}

// Gives one line per slot position, so line order matches slot index. An empty position shows the
// translated "NotConnected" text, while a slot that exists without a connected client shows its
// index alone.
std::string ServerInterface::getNetworkStatus() {
  // The slots' clock, which stamped lastReceiveCommandListTime.
  const int64_t now = ConnectionSlot::currentTime();
  std::string status;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    status += std::to_string(i) + ": ";
    if (slot == nullptr) {
      status += Lang::getInstance().get("NotConnected");
    } else if (slot->isConnected()) {
      // Seconds since the last command list, converted to double because the %.2f below requires
      // one: a list stamped 1000 and read at 1003 shows as [3.00].
      const double sinceLastList = static_cast<double>(now - slot->getLastReceiveCommandListTime());
      status +=
          slot->getName() + " [" + slot->getPlayerUUID() + "] " +
          Shared::Util::formatText(", lag = %d [%.2f]", slot->getCurrentLagCount(), sinceLastList);
    }
    status += "\n";
  }
  return status;
}

}  // namespace Game
}  // namespace Vrell
