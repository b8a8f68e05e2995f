// The game's sound renderer, one per process. Silent for now: it has no sound player yet, so it
// plays nothing and every stream refresh does nothing. It already carries the contract the shell
// relies on: init with the main window, the stream refresh (update), the task the sound thread
// runs every 25 ms, and whether that thread is wanted (setting "ThreadedSoundStream").
#pragma once

#include "platform/common/simple_threads.h"

namespace Shared {
namespace Platform {
class Window;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class SoundRenderer : public Shared::PlatformCommon::SimpleTaskCallbackInterface {
 public:
  static SoundRenderer &getInstance();
  // Puts another sound renderer in the place of the game's (a test's recording one); nullptr
  // restores the game's. The caller keeps ownership.
  static void replaceInstance(SoundRenderer *replacement);

  SoundRenderer(const SoundRenderer &) = delete;
  SoundRenderer &operator=(const SoundRenderer &) = delete;
  ~SoundRenderer() override = default;

  // False when the sound system could not start; the program then runs without sound.
  virtual bool init(Shared::Platform::Window *window);
  // Refreshes the streams; called by the sound task, or by the shell when no task runs or the
  // task lags.
  virtual void update();
  // The sound task's body.
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;

  // Whether a task thread is to refresh the streams.
  bool getRunThreadSafe() const { return runThreadSafe; }

 protected:
  // Reads "ThreadedSoundStream" (default true).
  SoundRenderer();

 private:
  bool runThreadSafe = true;
};

}  // namespace Game
}  // namespace Vrell
