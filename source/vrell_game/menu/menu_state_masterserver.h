// The server browser: the matches that the master server lists, one row each with a join button,
// refreshed by hand or every few seconds; from here the player joins a listed match, opens a host
// lobby of their own or goes back to the new-game menu. A task thread fetches the list (and, once
// per opening, the announcement and version notice) so that no request runs on the frame loop.
// The lower part carries the internet lobby chat over IRC: one process-wide connection, kept
// across openings of the browser, with the channel's people beside the chat console.
#pragma once

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "game/chat_manager.h"
#include "game/console.h"
#include "menu/main_menu.h"
#include "menu/server_list_reply.h"
#include "platform/common/simple_threads.h"
#include "platform/posix/ircclient.h"
#include "platform/sdl/mutex.h"

namespace Vrell {
namespace Game {

class MenuStateMasterserver : public MenuState,
                              public Shared::PlatformCommon::SimpleTaskCallbackInterface,
                              public Shared::PlatformCommon::IRCCallbackInterface {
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
  // The people list of the lobby chat: 17 buttons of 150 x 20, 22 apart, downwards from y 390.
  static constexpr int visiblePeopleRowsDefault = 17;
  static constexpr int peopleTopDefault = 390;
  static constexpr int peopleRowSpacingDefault = 22;
  static constexpr int peopleButtonWidthDefault = 150;
  static constexpr int peopleButtonHeightDefault = 20;
  static constexpr int peopleScrollBarThickness = 20;
  static_assert(peopleLeft == 1000 - peopleButtonWidthDefault - peopleScrollBarThickness,
                "the people list fills the right edge up to the scroll bar");
  // The chat console's top; its separator lies 10 below and the chat line 20 below.
  static constexpr int chatConsoleY = 60;
  // The nick's player part: the first bytes of the player name, as a server takes short nicks.
  static constexpr std::size_t nickNameBytes = 9;
  // The nick's number lies below this, so that two players of one name rarely meet.
  static constexpr int nickNumberLimit = 999;
  // The longest nick text kept.
  static constexpr std::size_t maxNickTextLength = 79;
  // The longest channel line shown, as the console takes it.
  static constexpr std::size_t maxChatTextBytes = 8095;
  // Where the lobby chat meets when the settings name no channel.
  static constexpr const char *defaultLobbyChannel = "#korvane-lobby";
  // Lets a chat line leave before the screen goes.
  static constexpr int chatLeaveMilliseconds = 30;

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
  // On the IRC thread.
  void IRCClient_CallbackEvent(Shared::PlatformCommon::IRCEventType evt, const char *origin,
                               const char **params, unsigned int count) override;

  // Called with the task lock held; the caller then sets listReplyText back to "empty".
  void rebuildServerLines(const std::string &serverInfo);
  void clearServerRows();
  // True when the client is connected and the host's introduction arrived.
  bool connectToServer(const std::string &ipString, int port);
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void cleanup();
  // Deletes the people buttons, last first; under the IRC lock.
  void clearPeopleButtons();

  // The process-wide lobby channel and IRC server, which a set IRCChannel or IRCServer replaces
  // for the rest of the process.
  static std::string getLobbyChannel();
  static std::string getIrcServer();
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
  // The lobby chat, for its tests; each takes the IRC lock.
  Shared::PlatformCommon::IRCThread *getIrcThread();
  std::string getIrcNick();
  std::vector<std::string> getIrcArguments();
  std::vector<std::string> getShownNickList();
  // Copies of the people buttons' captions and states: the buttons themselves may be rebuilt.
  struct PeopleButtonState {
    std::string nick;
    bool enabled;
    bool customTexture;
    int x, y;
  };
  std::vector<PeopleButtonState> getPeopleButtons();
  bool isIrcChannelJoined() { return ircChannelJoined(); }
  const ChatManager &getChatLine() const { return ircChatManager; }
  const GraphicLabel &getPeopleLabel() const { return ircOnlinePeopleLabel; }
  const GraphicLabel &getPeopleStatusLabel() const { return ircOnlinePeopleStatusLabel; }

 private:
  // The thread is set, its connection up and the channel joined: only then do chat keys, sent
  // lines and the people buttons do anything.
  bool ircChannelJoined();
  // The nick text; binds the chat line to the chat console.
  std::string makeIrcNick();
  void attachIrcThread(const std::string &nick);
  void detachIrcThread();
  void updateIrc();
  void renderIrcLabels();
  // Sends the text to the lobby channel while joined, then lets it leave before the screen goes.
  void sendLeavingMessage(const std::string &text);
  bool clickPeopleButton(int x, int y);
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
  ChatManager ircChatManager;
  Shared::PlatformCommon::SimpleTaskThread *listTaskThread = nullptr;

  // Guards ircThread, ircNick, shownNickList and the people buttons against the IRC thread's
  // callbacks. Nothing that holds it waits for the IRC thread's callback lock.
  Shared::Platform::Mutex ircLock;
  Shared::PlatformCommon::IRCThread *ircThread = nullptr;  // not owned; the cache keeps it
  std::string ircNick;
  std::vector<std::string> ircArguments;
  std::vector<std::string> shownNickList;
  std::vector<GraphicButton *> peopleButtons;  // owned
  // The first and last index of the people buttons that the scroll bar shows (last below first
  // when none); under ircLock.
  std::pair<int, int> visiblePeople() const {
    return {peopleScrollBar.getVisibleStart(),
            std::min(peopleScrollBar.getVisibleEnd(), static_cast<int>(peopleButtons.size()) - 1)};
  }
  GraphicScrollBar peopleScrollBar;
  int visiblePeopleRows = visiblePeopleRowsDefault;
  int peopleTop = peopleTopDefault;
  int peopleRowSpacing = peopleRowSpacingDefault;
  int peopleButtonWidth = peopleButtonWidthDefault;
  int peopleButtonHeight = peopleButtonHeightDefault;
  // Channel lines that the IRC thread hands over. A channel line arrives under the thread's
  // connection lock, which the browser takes while it holds ircLock (to ask whether the channel
  // is joined, to send): the line waits here under a lock that is taken with nothing inside it.
  Shared::Platform::Mutex ircLinesLock;
  std::vector<std::string> pendingIrcLines;
};

}  // namespace Game
}  // namespace Vrell
