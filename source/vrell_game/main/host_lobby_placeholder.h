// What the shell shows where the host lobby belongs: the lobby, with its slots and settings,
// comes with the menus. This screen keeps the lobby's place so that a headless server starts and
// runs its loop and console. It holds the host's network role for as long as it is shown, with
// no slots open, so that a headless host answers its status port; it hosts no game and says so
// once.
#pragma once

#include "main/program_state.h"

namespace Vrell {
namespace Game {

class HostLobbyPlaceholder : public ProgramState {
 public:
  HostLobbyPlaceholder(Program *program, bool openNetworkSlots, bool headless)
      : ProgramState(program), openNetworkSlots(openNetworkSlots), headless(headless) {}
  // Ends the host's network role.
  ~HostLobbyPlaceholder() override;

  // Takes the host's network role; throws when the host has no content to offer.
  void init() override;

  bool getOpenNetworkSlots() const { return openNetworkSlots; }
  bool getHeadless() const { return headless; }

 private:
  bool openNetworkSlots;
  bool headless;
  bool hostsNetworkRole = false;
};

}  // namespace Game
}  // namespace Vrell
