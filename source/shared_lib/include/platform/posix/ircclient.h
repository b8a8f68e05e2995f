// The internet lobby's chat: one IRC connection (libircclient) on a thread of its own, one
// channel, the channel's nick list kept from the server's replies, and chat lines out for the
// owner. Channel messages and the thread's end reach the owner through IRCCallbackInterface, on
// the IRC thread.
//
// Lock order: the connection lock before the nick-list or the callback lock, never the reverse.
// Every library call on the connection is made under the connection lock; the event handlers run
// inside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/posix/irc_line_filter.h"
#include "platform/sdl/mutex.h"

typedef struct irc_session_s irc_session_t;

namespace Shared {
namespace PlatformCommon {

enum IRCEventType {
  // origin: the sender's nick; params [0] the channel, [1] the text; count 2.
  ChatMessage = 0,
  // no origin, no params.
  ThreadExited = 1,
};

class IRCCallbackInterface {
 public:
  virtual void IRCClient_CallbackEvent(IRCEventType evt, const char *origin, const char **params,
                                       unsigned int count) = 0;
  virtual ~IRCCallbackInterface() = default;
};

class IRCThread : public BaseThread {
 public:
  // Connection values that the chat's peers and the lobby rely on.
  static constexpr unsigned short ircPort = 6667;
  static constexpr const char *realName = "korvane";
  static constexpr const char *quitMessage = "KV Bot is closing!";
  static constexpr const char *userModeAfterJoin = "+i";
  // server, nick, channel, user name, the NickServ identify line.
  static constexpr std::size_t expectedArgumentCount = 5;
  // The nick list is asked for again on server traffic at most this often.
  static constexpr int64_t nickListRefreshSeconds = 7;
  // How long a waiting nick-list request waits for the end of the names.
  static constexpr int64_t nickListWaitSeconds = 5;
  static constexpr int nickListPollMillis = 50;
  static constexpr int selectWaitMillis = 250;
  static constexpr int eventLoopAttempts = 7;
  // Libraries' nick extraction writes at most this many characters and a terminating zero.
  static constexpr std::size_t maxNickLength = 128;
  // The people a chat server may list: far above any lobby's channel, and a server that never
  // ends its names replies cannot grow the list past it.
  static constexpr std::size_t maxNickListSize = 1000;

  // The object-cache key under which the owner keeps the thread; the destructor clears the entry.
  static void setGlobalCacheContainerName(const std::string &name);
  static std::string getGlobalCacheContainerName();

  IRCThread(const std::vector<std::string> &argv, IRCCallbackInterface *callbackObj);
  ~IRCThread() override;

  void execute() override;
  void signalQuit() override;
  bool shutdownAndWait() override;

  // One PRIVMSG, only while joined; dropped without a word otherwise.
  void SendIRCCmdMessage(const std::string &target, const std::string &msg);
  std::vector<std::string> GetIRCConnectedNickList(const std::string &target,
                                                   bool waitForCompletion);
  std::vector<std::string> getNickList();
  void setNickList(const std::vector<std::string> &list);

  bool isConnected(bool lock = true);
  void joinChannel();
  void connectToServer();
  void leaveChannel();
  // The process shutdown's way: closes the connection at once, without QUIT.
  void disconnect();

  std::string getChannel();
  // The nick the connection registers with (argv[1]), also before the thread has started.
  std::string getCurrentNick();
  // The full player name the owner made the nick from, so that a later owner can tell whether
  // the connection still speaks for the same player.
  std::string getOwnerPlayerName();
  // True once the thread's own end will delete it. A thread found ended without it ended early
  // (refused, no session), and its owner deletes it.
  bool deletesItselfAtEnd() const { return getAutoCleanup(); }
  void setOwnerPlayerName(const std::string &name);
  void setCallbackObject(IRCCallbackInterface *cb);
  IRCCallbackInterface *getCallbackObject(bool lock = true);
  bool getNickListComplete();
  void setNickListComplete(bool value);
  bool getHasJoinedChannel() const { return joinedChannel.load(); }
  void setHasJoinedChannel(bool value) { joinedChannel.store(value); }
  bool getLeaveRequested() const { return leaveRequested.load(); }
  void setLeaveRequested(bool value) { leaveRequested.store(value); }
  int64_t getLastNickListUpdate() const { return lastNickListUpdate.load(); }
  void setLastNickListUpdate(int64_t seconds) { lastNickListUpdate.store(seconds); }
  Shared::Platform::Mutex *getMutexNickList() { return &mutexNickList; }
  Shared::Platform::Mutex *getMutexIRCCB() { return &mutexIRCCB; }

  // In place: every character but "-", the digits, "A" to "{" and "}" becomes "-".
  static void sanitizeNick(std::string &nick);
  // "@bob!user@host" gives "bob".
  static std::string extractRealNick(const char *origin);

  int runEventLoop();
  // The lines of the server that were too long for the chat and were dropped.
  std::size_t droppedServerLines() const { return lineFilter.droppedLines(); }

  // The library's event handlers. They find their thread as the session's context (none: they do
  // nothing) and run on the IRC thread inside the processing pass.
  static void logIrcEvent(irc_session_t *session, const char *event, const char *origin,
                          const char **params, unsigned int count);
  static void onConnect(irc_session_t *session, const char *event, const char *origin,
                        const char **params, unsigned int count);
  static void onJoin(irc_session_t *session, const char *event, const char *origin,
                     const char **params, unsigned int count);
  static void onPart(irc_session_t *session, const char *event, const char *origin,
                     const char **params, unsigned int count);
  static void event_channel(irc_session_t *session, const char *event, const char *origin,
                            const char **params, unsigned int count);
  static void onPrivateMessage(irc_session_t *session, const char *event, const char *origin,
                               const char **params, unsigned int count);
  static void onNotice(irc_session_t *session, const char *event, const char *origin,
                       const char **params, unsigned int count);
  static void onNumeric(irc_session_t *session, unsigned int event, const char *origin,
                        const char **params, unsigned int count);

 private:
  static IRCThread *threadOf(irc_session_t *session);
  void refreshNickListWhenDue();
  void addNamesReply(const char **params, unsigned int count);
  void addJoinedNick(const char *origin);
  void removeNick(const char *origin);
  void notifyChatMessage(const char *origin, const char **params, unsigned int count);
  void runEventLoopAttempts();
  // Whether a session exists that carries this thread as its context; under the connection lock.
  bool hasSessionWithContext();

  std::vector<std::string> argv;

  Shared::Platform::Mutex mutexIRCSession;
  irc_session_t *ircSession = nullptr;
  // Between the session's socket and the server from the welcome on; used on the IRC thread only.
  IrcLineFilter lineFilter;

  std::string username;
  std::string channel;
  std::string nick;

  std::atomic<bool> joinedChannel{false};

  Shared::Platform::Mutex mutexNickListComplete;
  bool nickListComplete = false;

  Shared::Platform::Mutex mutexNickList;
  std::vector<std::string> nickList;
  // A names reply after the end of the names starts a new list; until then replies add up, since
  // a server splits a large channel's names over several replies. Under mutexNickList.
  bool namesReplyStartsNewList = true;

  std::atomic<int64_t> lastNickListUpdate{0};

  Shared::Platform::Mutex mutexIRCCB;
  IRCCallbackInterface *callbackObj = nullptr;

  std::atomic<bool> leaveRequested{false};

  // A lock of its own: the owner reads the name while it holds locks that a callback takes.
  Shared::Platform::Mutex mutexOwnerPlayerName;
  std::string ownerPlayerName;
};

}  // namespace PlatformCommon
}  // namespace Shared
