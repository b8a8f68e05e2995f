// One chat line received from the network, waiting for the match to show it.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

struct ChatInfo {
  ChatInfo() = default;
  ChatInfo(const std::string &text, int teamIndex, int playerIndex,
           const std::string &targetLanguage)
      : text(text),
        teamIndex(teamIndex),
        playerIndex(playerIndex),
        targetLanguage(targetLanguage) {}

  std::string text;
  // -1: to everybody.
  int teamIndex = -1;
  int playerIndex = -1;
  // Empty: for every language.
  std::string targetLanguage;
};

}  // namespace Game
}  // namespace Vrell
