// The worker thread of one computer player: once per world frame the main thread hands it the
// frame index (FrameWorkerThread's hand-off), and it runs the player's step under the interface's
// mutex while the main thread waits. The main thread signals and waits (or the master controller
// does); the worker runs execute. The worker never takes the frame mutex while it holds the
// interface's mutex for longer than a look.
#pragma once

#include "platform/common/frame_worker_thread.h"

namespace Vrell {
namespace Game {

class AiInterface;

class AiInterfaceThread : public Shared::PlatformCommon::FrameWorkerThread {
 public:
  explicit AiInterfaceThread(AiInterface *aiInterface);
  // Stops the body before the members it uses go.
  ~AiInterfaceThread() override;

  // Cuts the link to the interface once a running step is over, then quits.
  void signalQuit() override;

  // Tests: every worker calls the hook as it enters a step, before it takes the interface's
  // mutex, so that a test can hold a worker inside a frame. None by default.
  using FrameEntryHook = void (*)(AiInterface *aiInterface, int frameIndex);
  static void setFrameEntryHook(FrameEntryHook hook);

 protected:
  bool hasOwner() override;
  bool workOnFrame(int frameIndex) override;

 private:
  AiInterface *getAiInterface();

  AiInterface *aiInterface;  // not owned; guarded by the frame mutex, cleared by signalQuit
};

// A computer player's worker gets this long for one frame, in milliseconds; past it the match
// cannot go on.
constexpr int aiWorkerWaitMilliseconds = 20000;

}  // namespace Game
}  // namespace Vrell
