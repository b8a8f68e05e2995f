// The client's receive thread of a running match: it reads the host's messages while the game
// thread renders and simulates, and stores each keyframe's command list for the game thread to
// take. It never closes the connection: on the host's loss, silence or a message it cannot
// handle it tells the player, sets the quit flag and sleeps until it is stopped, and the game
// thread closes.
#pragma once

#include "platform/common/base_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"

namespace Vrell {
namespace Game {

class ClientInterface;

class ClientInterfaceThread : public Shared::PlatformCommon::BaseThread,
                              public Shared::Platform::SlaveThreadControllerInterface {
 public:
  explicit ClientInterfaceThread(ClientInterface *client);
  ~ClientInterfaceThread() override;

  void execute() override;
  // Setting it wakes the thread from its wait on the socket.
  void setQuitStatus(bool quit) override;
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;

  // Not driven by a frame barrier.
  void setMasterController(Shared::Platform::MasterSlaveThreadController *) override {}
  void signalSlave(void *) override {}

 private:
  void runLoop();

  ClientInterface *clientInterface;
};

}  // namespace Game
}  // namespace Vrell
