// What the shell shows where the host lobby belongs: the lobby, with its slots, settings and
// network service, comes with the menus. This screen keeps the lobby's place so that a headless
// server starts and runs its loop and console; it hosts nothing and says so once.
#pragma once

#include "main/program_state.h"

namespace Vrell {
namespace Game {

class HostLobbyPlaceholder : public ProgramState {
 public:
  HostLobbyPlaceholder(Program *program, bool openNetworkSlots, bool headless)
      : ProgramState(program), openNetworkSlots(openNetworkSlots), headless(headless) {}

  void init() override;

  bool getOpenNetworkSlots() const { return openNetworkSlots; }
  bool getHeadless() const { return headless; }

 private:
  bool openNetworkSlots;
  bool headless;
};

}  // namespace Game
}  // namespace Vrell
