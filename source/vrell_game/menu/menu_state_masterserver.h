// The server browser: the matches that the master server lists, one row each with a join button,
// refreshed by hand or every few seconds; from here the player joins a listed match, opens a host
// lobby of their own or goes back to the new-game menu. A task thread fetches the list (and, once
// per opening, the announcement and version notice) so that no request runs on the frame loop.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "game/console.h"
#include "menu/main_menu.h"
#include "menu/server_list_reply.h"
#include "platform/common/simple_threads.h"

namespace Vrell {
namespace Game {

class MenuStateMasterserver : public MenuState,
                              public Shared::PlatformCommon::SimpleTaskCallbackInterface {
 public:
  // Layout, in virtual pixels (y upwards).
  static constexpr int visibleServerRowsDefault = 8;
  static constexpr int serverRowsTopDefault = 680;
  static constexpr int serverRowHeightDefault = 25;
  static constexpr int headerY = 703;
  static constexpr int buttonRowY =
      serverRowsTopDefault - visibleServerRowsDefault * serverRowHeightDefault - 30;
  static_assert(buttonRowY == 450, "the button row lies under the eighth row");
  // Left edge of the people list of the lobby chat, beside the list's lower half.
  static constexpr int peopleLeft = 830;
  static constexpr int listTaskPeriodMilliseconds = 100;
  // What listReplyText holds while no reply waits for the rebuild.
  static constexpr const char *noReplyWaiting = "empty";
  static constexpr std::size_t entryFieldCount = serverListFieldCount;
  static constexpr std::size_t maxTitleBytes = maxServerTitleBytes;
  // How long a joining client waits for the host's introduction.
  static constexpr int introWaitSeconds = 8;
  // Lines that the chat console draws at once.
  static constexpr int chatConsoleLines = 21;

  MenuStateMasterserver(Program *program, MainMenu *mainMenu);
  ~MenuStateMasterserver() override;

  void mouseClick(int x, int y, int button) override;
  void mouseUp(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;
  bool isTextInputActive() override;
  void reloadUI() override;

  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;

  // Called with the task lock held; the caller then sets listReplyText back to "empty".
  void rebuildServerLines(const std::string &serverInfo);
  void clearServerRows();
  // True when the client is connected and the host's introduction arrived.
  bool connectToServer(const std::string &ipString, int port);
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void cleanup();

  // For the screen's tests and the benchmark.
  const std::vector<ServerLine *> &getServerRows() const { return serverRows; }
  // The rows that the last update counted for the scroll bar, which drawing follows.
  int getCountedRows() const { return serverScrollBar.getElementCount(); }
  const GraphicLabel &getTitleLabel() const { return labelTitle; }
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  const Console &getChatConsole() const { return ircConsole; }
  int getAutoRefreshSeconds() const { return autoRefreshSeconds; }
  bool isNewServerSoundPending() const { return newServerSoundPending; }
  bool isListRequestPending();
  void setListRequestPending(bool value);
  // The reply waiting for the next update; "empty" for none.
  std::string getListReplyText();
  Shared::PlatformCommon::SimpleTaskThread *getListTaskThread() { return listTaskThread; }

 private:
  // The seam of the lobby chat: until it comes the channel is never joined, so no chat key, chat
  // message or people button does anything.
  bool ircChannelJoined() const { return false; }
  void setCaptions();
  void setTitle();
  // The last visible row's index: the scroll bar's, but never past the rows, which a rebuild may
  // have replaced since the update last counted them.
  int lastVisibleRow() const;
  Shared::Platform::Mutex *taskLock();
  // Lines that the task adds to the chat console, handed to the main thread, which owns it.
  struct PendingConsoleLine {
    std::string text;
    bool playSound;
    Shared::Graphics::Vec3f colour;
  };
  void addTaskConsoleLine(const std::string &text, bool playSound,
                          const Shared::Graphics::Vec3f &colour);
  // The two locks that a task run holds while it touches the screen.
  struct TaskLocks {
    Shared::Platform::ScopedMutexLock owner{nullptr};
    Shared::Platform::ScopedMutexLock task{nullptr};
  };
  // Once per opening: the announcement, the version notice and the music hint. False when the
  // thread was told to quit during a request.
  bool showAnnouncement(Shared::PlatformCommon::BaseThread *callingThread, TaskLocks &locks);
  // An HTTP request with both locks released; false when the run must end without touching the
  // screen again.
  bool fetchUnlocked(Shared::PlatformCommon::BaseThread *callingThread, TaskLocks &locks,
                     const std::string &url, std::string &reply);
  void toggleMusic();

  GraphicMessageBox mainMessageBox;
  GraphicLabel labelTitle;
  GraphicLabel vrellVersionLabel, platformLabel, serverTitleLabel, countryLabel, techLabel,
      mapLabel, activeSlotsLabel, externalConnectPort, statusLabel, selectButton;
  GraphicButton buttonReturn, buttonCreateGame, buttonRefresh;
  GraphicLabel labelAutoRefresh;
  GraphicListBox listBoxAutoRefresh;
  GraphicLabel ircOnlinePeopleLabel, ircOnlinePeopleStatusLabel;
  GraphicScrollBar serverScrollBar;
  GraphicLine lines[3];

  int visibleServerRows = visibleServerRowsDefault;
  int serverRowsTop = serverRowsTopDefault;
  int serverRowHeight = serverRowHeightDefault;
  int autoRefreshSeconds = 10;
  int64_t lastAutoRefreshTime = 0;  // whole seconds of the wall clock

  // Guarded by the task thread's object-access lock.
  bool listRequestPending = false;
  bool announcementShown = false;
  std::string listReplyText = noReplyWaiting;
  std::string taskErrorText;
  std::vector<ServerLine *> serverRows;
  std::vector<PendingConsoleLine> pendingConsoleLines;

  bool newServerSoundPending = false;
  Console ircConsole;
  Shared::PlatformCommon::SimpleTaskThread *listTaskThread = nullptr;
};

}  // namespace Game
}  // namespace Vrell
