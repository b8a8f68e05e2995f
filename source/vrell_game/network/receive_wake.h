// A wake-up for a thread that sleeps on a socket: its wait returns at once when another thread
// signals, so that a stop never waits for the socket's next message or the wait's end.
#pragma once

namespace Vrell {
namespace Game {

class ReceiveWake {
 public:
  ReceiveWake();
  ~ReceiveWake();
  ReceiveWake(const ReceiveWake &) = delete;
  ReceiveWake &operator=(const ReceiveWake &) = delete;

  // Wakes the current wait, or the next one when none runs; a signal is kept until a wait
  // consumes it.
  void signal();
  // Waits up to waitMilliseconds for the handle to become readable (data, the peer's close or an
  // error) or for a signal. A negative handle waits for the signal alone. True when the handle
  // is readable.
  bool waitReadable(int handle, int waitMilliseconds);

 private:
  int eventHandle = -1;
};

}  // namespace Game
}  // namespace Vrell
