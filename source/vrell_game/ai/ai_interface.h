// The computer player of one faction as the match drives it: one world frame at a time, handed
// over and then polled until it is done. The computer player's own engine fills it in place.
#pragma once

namespace Vrell {
namespace Game {

class AiInterface {
 public:
  AiInterface() = default;
  // Stops the computer player's worker thread, when it has one, before it goes.
  virtual ~AiInterface() = default;
  AiInterface(const AiInterface &) = delete;
  AiInterface &operator=(const AiInterface &) = delete;

  // Without a worker thread the computer player's step runs inside this call and the frame is
  // done when it returns.
  virtual void signalWorkerThread(int frameIndex) = 0;
  virtual bool isWorkerThreadSignalCompleted(int frameIndex) = 0;
};

}  // namespace Game
}  // namespace Vrell
