// How far each client's world trails the host's, and what the host does about it.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>

#include "global/lang.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// Shared by every host of the process: a nested or concurrent measurement returns at once rather
// than send the same texts twice.
std::atomic<bool> lagCheckInProgress{false};

int64_t nowSeconds() {
  return ConnectionSlot::currentTime();
}

class LagCheckInProgress {
 public:
  LagCheckInProgress() { lagCheckInProgress = true; }
  ~LagCheckInProgress() { lagCheckInProgress = false; }
  LagCheckInProgress(const LagCheckInProgress &) = delete;
  LagCheckInProgress &operator=(const LagCheckInProgress &) = delete;
};

// A translated template is only used when its conversions are exactly one text and four
// doubles, as the built-in ones; any other would read arguments that are not there.
bool takesNameAndFourDoubles(const std::string &format) {
  static constexpr char expected[] = {'s', 'f', 'f', 'f', 'f'};
  // printf would stop at an inner terminator, possibly right after a '%'.
  if (format.find('\0') != std::string::npos) return false;
  std::size_t found = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    }
    if (i >= format.size() || found >= sizeof(expected)) return false;
    const char conversion = format[i];
    const bool isDouble = std::strchr("fFeEgG", conversion) != nullptr;
    if (expected[found] == 's' ? conversion != 's' : !isDouble) return false;
    ++found;
  }
  return found == sizeof(expected);
}

}  // namespace

void ServerInterface::checkForLaggingClients(std::vector<std::string> &errors) {
  if (!gameInitiated) return;
  bool checkRan = false;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    try {
      ConnectionSlot *slot = connectionSlots[i].get();
      if (slot == nullptr || !slot->isConnected() || slot->getSkipLagCheck() ||
          nowSeconds() - lastLagCheckAt < lagCheckPeriodSeconds) {
        continue;
      }
      checkRan = true;
      clientLagCheck(slot, false);
    } catch (const std::exception &e) {
      SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                               KORVANE_LOCATION_ARGS, e.what());
      KORVANE_TRACE(SystemFlags::debugNetwork, " error detected [%s]\n", e.what());
      errors.push_back(e.what());
    }
  }
  if (checkRan) lastLagCheckAt = nowSeconds();
}

std::pair<bool, bool> ServerInterface::clientLagCheck(ConnectionSlot *connectionSlot,
                                                      bool skipNetworkBroadCast) {
  if (lagCheckInProgress) return {false, false};
  if (connectionSlot != nullptr &&
      (connectionSlot->getSkipLagCheck() || !connectionSlot->getGotIntro())) {
    return {false, false};
  }
  LagCheckInProgress inProgress;
  try {
    if (gameStartedAt <= 0 || nowSeconds() - gameStartedAt < lagCheckStartSeconds ||
        connectionSlot == nullptr || !connectionSlot->isConnected()) {
      return {false, false};
    }
    const double clientLag =
        static_cast<double>(currentFrameCount) - connectionSlot->getCurrentFrameCount();
    const int framePeriod = gameSettings.getNetworkFramePeriod();
    const double clientLagCount = framePeriod > 0 ? clientLag / framePeriod : 0.0;
    connectionSlot->setCurrentLagCount(static_cast<int>(clientLagCount));
    const double clientLagTime =
        static_cast<double>(nowSeconds() - connectionSlot->getLastReceiveCommandListTime());
    if (currentFrameCount > 0) {
      KORVANE_TRACE(SystemFlags::debugNetwork,
                    " playerIndex = %d, clientLag = %f, clientLagCount = %f, "
                    "this->getCurrentFrameCount() = %d, connectionSlot->getCurrentFrameCount() = "
                    "%d, clientLagTime = %f\n",
                    connectionSlot->getHumanPlayerIndex(), clientLag, clientLagCount,
                    currentFrameCount.load(), connectionSlot->getCurrentFrameCount(),
                    clientLagTime);
    }

    auto over = [](double value, double limit) { return limit > 0 && value > limit; };
    const bool exceeded = over(clientLagCount, maxFrameCountLagAllowed) ||
                          over(clientLagTime, maxClientLagTimeAllowed) ||
                          over(clientLagCount, maxFrameCountLagAllowedEver) ||
                          over(clientLagTime, maxClientLagTimeAllowedEver);

    // Every player reads the text in its own language; the host shows only its own.
    auto tellEveryLanguage = [&](const char *key, const char *builtIn) {
      Lang &lang = Lang::getInstance();
      const bool translated = lang.hasString(key);
      for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
        std::string format = builtIn;
        if (translated) {
          const std::string translation = lang.get(key, language);
          if (takesNameAndFourDoubles(translation)) format = translation;
        }
        char text[lagTextBufferSize];
        std::snprintf(text, sizeof(text), format.c_str(), connectionSlot->getName().c_str(),
                      maxFrameCountLagAllowed, maxClientLagTimeAllowed, clientLagCount,
                      clientLagTime);
        if (!skipNetworkBroadCast) {
          sendTextMessage(text, -1, lang.isCurrentLanguage(language), language,
                          connectionSlot->getHumanPlayerIndex());
        }
      }
    };

    if (exceeded) {
      auto within = [](double value, double limit) { return limit <= 0 || value <= limit; };
      const bool pause = gameSettings.getNetworkPauseGameForLaggedClients() &&
                         within(clientLagCount, maxFrameCountLagAllowedEver) &&
                         within(clientLagTime, maxClientLagTimeAllowedEver);
      if (pause) {
        tellEveryLanguage("ClientLagPausing",
                          "PAUSING GAME TEMPORARILY for %s, exceeded max allowed LAG count of %f "
                          "[time = %f], clientLag = %f [%f], waiting for client to catch up...");
      } else {
        tellEveryLanguage("ClientLagDropping",
                          "DROPPING %s, exceeded max allowed LAG count of %f [time = %f], "
                          "clientLag = %f [%f], disconnecting client.");
        connectionSlot->close();
      }
      return {true, false};
    }

    auto warnOver = [](double value, double limit) {
      return warnFrameCountLagPercent > 0 && limit > 0 && value > warnFrameCountLagPercent * limit;
    };
    const bool warned = warnOver(clientLagCount, maxFrameCountLagAllowed) ||
                        warnOver(clientLagTime, maxClientLagTimeAllowed);
    if (warned) {
      if (!connectionSlot->getLagWarningSent()) {
        connectionSlot->setLagWarningSent(true);
        tellEveryLanguage("ClientLagWarning",
                          "LAG WARNING for %s, may exceed max allowed LAG count of %f [time = %f], "
                          "clientLag = %f [%f], WARNING...");
      }
      return {false, true};
    }
    if (connectionSlot->getLagWarningSent()) connectionSlot->setLagWarningSent(false);
    return {false, false};
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    KORVANE_TRACE(SystemFlags::debugNetwork, " ERROR [%s]\n", e.what());
    throw Shared::Platform::korvane_runtime_error(e.what());
  }
}

}  // namespace Game
}  // namespace Vrell
