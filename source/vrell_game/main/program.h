// The shell: it owns the current screen (program state) and runs one frame of it per call of
// loop: one render, camera updates at GameConstants::cameraFps, world updates at
// GameConstants::updateFps each followed by the network manager's update, and the tick once a
// second, each timer catching up at most 10 steps per frame. Every change of screen goes through
// setState, which turns an error raised while a screen loads into a message over it with a way
// back. The shell also owns its message box, which every screen draws over itself, and the task
// thread that keeps the sound streams fed. Main thread only.
#pragma once

#include <SDL/SDL.h>

#include <exception>
#include <memory>
#include <string>

#include "facilities/graphic_message_box.h"
#include "platform/common/simple_threads.h"
#include "platform/sdl/interval_timer.h"
#include "platform/sdl/window.h"

namespace Shared {
namespace Platform {
class IpAddress;
class WindowGl;
}  // namespace Platform
}  // namespace Shared

namespace Vrell {
namespace Game {

class Game;
class GameSettings;
class ProgramState;

class Program {
 public:
  // Each timer runs at most this many steps in one frame; a larger backlog carries over to the
  // following frames, so a slow frame never freezes the screen while the world catches up.
  static constexpr int maxTimerStepsPerFrame = 10;
  // How often the sound task refreshes the streams, in milliseconds.
  static constexpr int soundTaskIntervalMs = 25;
  // Switching errors in a row after which a headless server stops restarting its first screen.
  static constexpr int maxFailedFirstScreenRestarts = 10;

  Program();
  // Deletes the current state, ends the renderer and the core data, stops the sound task.
  virtual ~Program();
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;

  // Opens the window (settings "ScreenWidth", "ScreenHeight", "Windowed", "ColorBits",
  // "DepthBits", "StencilBits" and the OpenGL switches), arms the timers, names and clears the
  // log file "vrell.log", loads the core data, starts the renderer and, with initSound, the sound
  // renderer and its task thread.
  void init(Shared::Platform::WindowGl *window, bool initSound = true,
            bool toggleFullScreen = false);
  // The normal start: init, then the intro.
  void initNormal(Shared::Platform::WindowGl *window);
  // init, then the main menu with the host lobby.
  void startHostLobby(Shared::Platform::WindowGl *window, bool autostart, bool openNetworkSlots,
                      bool headless);
  // init, then the host lobby that starts a match with these settings (kept for the lobby) at
  // its first update.
  void startHostLobbyWithSettings(Shared::Platform::WindowGl *window, const GameSettings &settings);

  // init, then the main menu with the join menu, which joins the host at its first update.
  void startJoinGame(Shared::Platform::WindowGl *window,
                     const Shared::Platform::IpAddress &serverIp, int port);
  // init, then the join menu searching the LAN; it joins the first host heard.
  void startJoinFirstLanHost(Shared::Platform::WindowGl *window);

  // init, then the main menu with the scenario screen, which starts the scenario at its first
  // update: scenarioName is a folder name or the display form of a listed name.
  void startScenario(Shared::Platform::WindowGl *window, const std::string &scenarioName);

  // init, then the saved game resumed as the current state: fileName, else the setting
  // "LastSavedGame", else "korvane-saved.xml" in the user's writable data folder. A file that
  // cannot be loaded throws and leaves no state.
  void startSavedGame(Shared::Platform::WindowGl *window, bool masterserverMode,
                      const std::string &fileName);

  // One frame.
  void loop();

  // Makes state current and takes it over. With cleanupOldState the previous state is deleted
  // first (unless it is state itself); without it the caller has handed the previous state over
  // (the new state owns it). Never lets an error escape: a failed switch leaves the new state
  // current behind the message box, and closing the box returns to a safe screen.
  void setState(ProgramState *state, bool cleanupOldState = true);
  ProgramState *getState() { return programState; }

  // Shows the text in the message box (a second call replaces the text). Headless it goes to
  // standard output, and after a switching error the first screen starts again on the next frame.
  void showMessage(const char *msg);
  bool isMessageShowing() const { return msgBox.getVisible(); }
  GraphicMessageBox &getMsgBox() { return msgBox; }
  const GraphicMessageBox &getMsgBox() const { return msgBox; }

  // Escape, or Return without Alt, closes a visible message box; the key goes on to the state in
  // every case.
  void keyDown(SDL_KeyboardEvent key);
  void keyUp(SDL_KeyboardEvent key);
  void keyPress(SDL_KeyboardEvent key);
  // Positions are virtual-screen pixels.
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState);
  // Whether the click closed the message box: it then belongs to the box, not to the screen.
  bool messageBoxClick(int x, int y);
  // After a switching error: the failed screen goes and a new first screen comes.
  void returnAfterSystemError();
  void renderMessageBoxAndPopup();

  // Ends the program: the window's event pump returns false from the next frame on.
  void exit();

  void stopSoundThread();
  void restartSoundThread();
  // With takeOwnership the caller owns the thread from then on.
  virtual Shared::PlatformCommon::SimpleTaskThread *getSoundThread(bool takeOwnership);

  // The main routine's loop runs only while this is false.
  void setQuitRequested(bool value) { quitRequested = value; }
  bool isQuitRequested() const { return quitRequested; }
  // The process exit status the shell asks for: 1 once a headless server gave up restarting its
  // first screen, else 0.
  int getExitStatus() const { return exitStatus; }

  virtual void consoleAddLine(std::string line);
  virtual void reloadUI();

  Shared::Platform::WindowGl *getWindow() { return window; }

 protected:
  // The screen a failed switch falls back to: headless the host lobby, else the intro.
  virtual ProgramState *newFirstScreen();

 private:
  // A match that failed to load or start goes before it becomes the state; the error is shown
  // over the menu.
  void discardFailedMatch(Game *failedMatch, bool stateTaken, bool cleanupOldState,
                          const std::exception &error);
  void applyDisplaySettings();
  void armTimers();
  void startSoundThread(const std::string &uniqueId);
  void restartFirstScreen();
  void loopWorker();

  std::unique_ptr<Shared::PlatformCommon::SimpleTaskThread> soundThreadManager;
  ProgramState *programState = nullptr;
  Shared::Platform::IntervalTimer fpsTimer;
  Shared::Platform::IntervalTimer updateTimer;
  Shared::Platform::IntervalTimer updateCameraTimer;
  Shared::Platform::WindowGl *window = nullptr;
  GraphicMessageBox msgBox;
  // The visible message reports an error that setState caught.
  bool messageBoxIsSystemError = false;
  bool quitRequested = false;
  // Headless: a switching error restarts the first screen on the next frame, never inside the
  // switch that failed.
  bool firstScreenRestartPending = false;
  int failedFirstScreenRestarts = 0;
  int exitStatus = 0;
  // The settings a start mode hands to the host lobby.
  std::unique_ptr<GameSettings> startSettings;
};

}  // namespace Game
}  // namespace Vrell
