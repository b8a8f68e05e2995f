/*
 * Runs one chat connection over libircclient on a thread of its own: execute creates the session
 * and connects, then a select loop processes it, and the library's callbacks run inside that
 * processing. Other threads reach the session through methods that take mutexIRCSession, which the
 * loop gives up while it waits in select. Once the server has welcomed the client, its bytes pass
 * through lineFilter and the channel is joined; messages and name requests are sent only after the
 * first join event has set joinedChannel. Names replies build the nick list, and chat lines go to
 * the callback object. Quitting queues a QUIT first and then ends the loop after one last pass.
 */
#include "platform/posix/ircclient.h"

#include <libirc_rfcnumeric.h>
#include <libircclient.h>
#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>

#include "platform/common/object_cache.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::wallClockSeconds;
using Shared::Util::SystemFlags;

namespace {

// The one formatting step of the free-form chat prints.
constexpr std::size_t ircPrintBufferSize = 8096;
// The parameters of one event as logIrcEvent shows them.
constexpr std::size_t maxJoinedParamsLength = 511;
// The select error that means "try again" on the Windows sockets of the original design.
constexpr int selectWouldBlock = 10035;
const char *const namesReplyLabel = "LIBIRC_RFC_RPL_NAMREPLY";
// onNotice compares this as a prefix, so text that follows it does not matter.
const char *const nickServAccepted = "Password accepted - you are now recognized";

// Created on first use, so it does not depend on the order in which static objects are built.
// While the name is empty, the destructor leaves the object cache alone.
std::string &globalCacheContainerName() {
  static std::string name;
  return name;
}

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

// Text from IRC peers only ever fills a "%s": it never becomes a format itself.
__attribute__((format(printf, 1, 2))) void ircPrint(const char *format, ...) {
  if (!verbose()) return;
  char text[ircPrintBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::printf("===> IRC: %s\n", text);
}

// Passing a null pointer to "%s" is undefined, and events can come without an origin.
const char *orNull(const char *text) {
  return text != nullptr ? text : "NULL";
}

}  // namespace

void IRCThread::setGlobalCacheContainerName(const std::string &name) {
  globalCacheContainerName() = name;
}

std::string IRCThread::getGlobalCacheContainerName() {
  return globalCacheContainerName();
}

// argv holds the server, the nick, the channel and, when given, the user name. Starting the
// refresh time at the present puts the first periodic nick list request a full interval away.
IRCThread::IRCThread(const std::vector<std::string> &argv, IRCCallbackInterface *callbackObj)
    : argv(argv), lastNickListUpdate(wallClockSeconds()), callbackObj(callbackObj) {
  setUniqueID("IRCThread");
}

IRCThread::~IRCThread() {
  if (verbose()) std::printf("In ~IRCThread() ...\n");
  const std::string key = getGlobalCacheContainerName();
  if (!key.empty()) {
    // Under the key's lock: a shutdown that holds the cached pointer finishes with it first. A
    // thread that was replaced in the cache (the player's name changed) ends after its successor
    // is stored, and must not forget that one.
    ScopedMutexLock keyLock(ObjectCache::getMutexForItem(key), KORVANE_MUTEX_OWNER_ID);
    // The cache holds a pointer to the thread, so getItem yields the place of that pointer, which
    // can be cleared here.
    IRCThread **cached = ObjectCache::getItem<IRCThread *>(key);
    if (*cached == this) *cached = nullptr;
  }
  // The callback goes first, so that its receiver hears nothing more while the thread is being
  // stopped. The session is destroyed last, because the event loop uses it until the thread has
  // ended.
  setCallbackObject(nullptr);
  stopBeforeDestruction();
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  if (ircSession != nullptr) {
    irc_destroy_session(ircSession);
    ircSession = nullptr;
  }
}

// Replaces each character that is not allowed with '-', so the length stays the same. The range
// from 'A' to '{' covers both letter cases and the signs between and just after them; '|' lies
// outside it, so "Max Power|1" becomes "Max-Power-1".
void IRCThread::sanitizeNick(std::string &nick) {
  for (char &c : nick) {
    const bool allowed = c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= '{') || c == '}';
    if (!allowed) c = '-';
  }
}

// Gets the bare nick from an event origin or a names entry: "@ann" and "ann!user" both give "ann".
// A nick too long for the buffer is cut, and a null origin gives empty text.
std::string IRCThread::extractRealNick(const char *origin) {
  if (origin == nullptr) return std::string();
  if (*origin == '@') ++origin;
  char realNick[maxNickLength] = {};
  irc_target_get_nick(origin, realNick, sizeof realNick);
  return realNick;
}

// The context is the object that execute stored with irc_set_ctx. Callbacks are static functions
// and find their thread this way, giving up when it is null.
IRCThread *IRCThread::threadOf(irc_session_t *session) {
  return session != nullptr ? static_cast<IRCThread *>(irc_get_ctx(session)) : nullptr;
}

// The caller must hold mutexIRCSession, since the session can be replaced or destroyed under that
// lock.
bool IRCThread::hasSessionWithContext() {
  return ircSession != nullptr && irc_get_ctx(ircSession) != nullptr;
}

std::string IRCThread::getChannel() {
  // Set by the thread when it starts.
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  return channel;
}

std::string IRCThread::getCurrentNick() {
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  // The nick is empty until execute has created the session; before that the requested one from
  // argv is reported.
  if (!nick.empty()) return nick;
  return argv.size() > 1 ? argv[1] : std::string();
}

std::string IRCThread::getOwnerPlayerName() {
  ScopedMutexLock lock(&mutexOwnerPlayerName, KORVANE_MUTEX_OWNER_ID);
  return ownerPlayerName;
}

void IRCThread::setOwnerPlayerName(const std::string &name) {
  ScopedMutexLock lock(&mutexOwnerPlayerName, KORVANE_MUTEX_OWNER_ID);
  ownerPlayerName = name;
}

// Events are delivered with this mutex held, so once another thread's call with null returns, no
// delivery is still running and none will follow.
void IRCThread::setCallbackObject(IRCCallbackInterface *cb) {
  ScopedMutexLock lock(&mutexIRCCB, KORVANE_MUTEX_OWNER_ID);
  callbackObj = cb;
}

// Without the lock the caller has to hold mutexIRCCB itself if the pointer must not change
// meanwhile.
IRCCallbackInterface *IRCThread::getCallbackObject(bool lock) {
  if (!lock) return callbackObj;
  ScopedMutexLock guard(&mutexIRCCB, KORVANE_MUTEX_OWNER_ID);
  return callbackObj;
}

bool IRCThread::getNickListComplete() {
  ScopedMutexLock lock(&mutexNickListComplete, KORVANE_MUTEX_OWNER_ID);
  return nickListComplete;
}

void IRCThread::setNickListComplete(bool value) {
  ScopedMutexLock lock(&mutexNickListComplete, KORVANE_MUTEX_OWNER_ID);
  nickListComplete = value;
}

// Returns a copy, so the caller can walk through it while the event loop changes the list.
std::vector<std::string> IRCThread::getNickList() {
  ScopedMutexLock lock(&mutexNickList, KORVANE_MUTEX_OWNER_ID);
  return nickList;
}

void IRCThread::setNickList(const std::vector<std::string> &list) {
  ScopedMutexLock lock(&mutexNickList, KORVANE_MUTEX_OWNER_ID);
  nickList = list;
}

// Passing false is for callers that already hold mutexIRCSession, as runEventLoop does.
bool IRCThread::isConnected(bool lock) {
  if (!lock) return ircSession != nullptr && irc_is_connected(ircSession) != 0;
  ScopedMutexLock guard(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  return ircSession != nullptr && irc_is_connected(ircSession) != 0;
}

void IRCThread::SendIRCCmdMessage(const std::string &target, const std::string &msg) {
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  // Before the channel is joined the message is dropped without notice to the caller; it is not
  // kept for later.
  if (ircSession == nullptr || !joinedChannel.load()) return;
  KORVANE_TRACE(SystemFlags::debugNetwork, " sending IRC command to [%s] cmd [%s]\n",
                target.c_str(), msg.c_str());
  const int ret = irc_cmd_msg(ircSession, target.c_str(), msg.c_str());
  KORVANE_TRACE(SystemFlags::debugNetwork, " sending IRC command to [%s] cmd [%s] ret = %d\n",
                target.c_str(), msg.c_str(), ret);
}

// Asks for the channel's names and returns the list as it stands at the end. Waiting is for other
// threads: the reply is handled by the event loop, so a wait on the session's own thread would
// hold up the very answer it needs. Callers inside the loop pass false.
std::vector<std::string> IRCThread::GetIRCConnectedNickList(const std::string &target,
                                                            bool waitForCompletion) {
  // Cleared before the request goes out, so the end of an earlier reply cannot finish this wait.
  setNickListComplete(false);
  bool sent = false;
  {
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    if (ircSession != nullptr && joinedChannel.load()) {
      KORVANE_TRACE(SystemFlags::debugNetwork, " sending IRC nick list command to [%s]\n",
                    target.c_str());
      const int ret = irc_cmd_names(ircSession, target.c_str());
      KORVANE_TRACE(SystemFlags::debugNetwork, " sending IRC nick list command to [%s] ret = %d\n",
                    target.c_str(), ret);
      sent = true;
    }
  }
  // The session lock has been released by now, which the event loop needs in order to receive the
  // reply. When time runs out or the thread is told to quit, the list gathered so far is returned.
  if (sent && waitForCompletion) {
    const int64_t start = wallClockSeconds();
    // Counted in whole seconds with the limit included: from a start of 100 and a limit of 5, the
    // wait goes on through 105.
    while (!getNickListComplete() && !getQuitStatus() &&
           wallClockSeconds() - start <= nickListWaitSeconds) {
      Shared::Platform::sleep(nickListPollMillis);
    }
  }
  return getNickList();
}

// Connects an existing session again; without a session, or while it is connected, nothing
// happens. A failure is only printed, so callers have to look at the session state themselves.
void IRCThread::connectToServer() {
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  if (ircSession == nullptr || irc_is_connected(ircSession)) return;
  // The filter's sockets belong to the earlier connection. onConnect installs a filter only when
  // none is there, so the old one must go first.
  lineFilter.reset();
  if (irc_connect(ircSession, argv[0].c_str(), ircPort, nullptr, nick.c_str(), username.c_str(),
                  realName) != 0) {
    if (verbose()) {
      std::printf("===> IRC Could not connect: %s\n", irc_strerror(irc_errno(ircSession)));
    }
  }
}

void IRCThread::joinChannel() {
  // Withdraws an earlier wish to leave; otherwise onJoin would part from the channel as soon as it
  // was joined.
  leaveRequested.store(false);
  connectToServer();
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  if (!hasSessionWithContext()) return;
  {
    ScopedMutexLock nickLock(&mutexNickList, KORVANE_MUTEX_OWNER_ID);
    // The old names go now, and the flag makes the next names reply start a fresh list.
    nickList.clear();
    namesReplyStartsNewList = true;
  }
  setNickListComplete(false);
  // Marks the next join event as our own, upon which onJoin sets the user mode and requests the
  // names.
  joinedChannel.store(false);
  lastNickListUpdate.store(wallClockSeconds());
  irc_cmd_join(ircSession, channel.c_str(), nullptr);
}

void IRCThread::leaveChannel() {
  // Set before the part command is sent, so a join that is still under way is undone by onJoin
  // when it completes.
  leaveRequested.store(true);
  ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
  if (hasSessionWithContext()) irc_cmd_part(ircSession, channel.c_str());
}

// Drops the connection at once, without the QUIT message that signalQuit sends.
void IRCThread::disconnect() {
  bool hadSession;
  {
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    hadSession = ircSession != nullptr;
  }
  if (!hadSession) return;
  setCallbackObject(nullptr);
  if (verbose()) std::printf("===> IRC: Quitting Channel\n");
  {
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    if (ircSession != nullptr) irc_disconnect(ircSession);
  }
  // The base version is called directly, because the override would try to send a QUIT over the
  // connection just closed.
  BaseThread::signalQuit();
  joinedChannel.store(false);
}

// The order matters: the QUIT is queued before the quit status is set. The event loop makes one
// last pass after seeing that status, and a QUIT queued later could miss it.
void IRCThread::signalQuit() {
  if (verbose()) std::printf("===> IRC: signalQuit [%p]\n", static_cast<void *>(this));
  bool hadSession;
  {
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    hadSession = ircSession != nullptr;
  }
  if (hadSession) {
    // From here on no event reaches the callback object, the ThreadExited at the end of execute
    // included.
    setCallbackObject(nullptr);
    if (verbose()) std::printf("===> IRC: Quitting Channel\n");
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    if (ircSession != nullptr) irc_cmd_quit(ircSession, quitMessage);
    joinedChannel.store(false);
  }
  BaseThread::signalQuit();
}

bool IRCThread::shutdownAndWait() {
  if (verbose()) std::printf("===> IRC: shutdownAndWait [%p]\n", static_cast<void *>(this));
  signalQuit();
  return BaseThread::shutdownAndWait();
}

// Returns early on a quit request, wrong arguments, or a failure to create or connect the session;
// those paths skip setAutoCleanup, so the object remains with its owner. Once the event loop has
// been reached, the end of the function is passed, and so it is after an exception.
void IRCThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  KORVANE_TRACE(SystemFlags::debugNetwork, " argv.size() = %d\n", static_cast<int>(argv.size()));
  if (getQuitStatus()) {
    setRunningStatus(false);
    return;
  }

  try {
    if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork, "IRC thread is running\n");
    }
    {
      ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
      // A session left from an earlier run is destroyed before a new one takes its place.
      if (ircSession != nullptr) irc_destroy_session(ircSession);
      ircSession = nullptr;
    }
    if (argv.size() != expectedArgumentCount) {
      if (verbose()) {
        std::printf("===> IRC Usage: <server> <nick> <channel> : got params [%ld]\n",
                    static_cast<long>(argv.size()));
      }
      setRunningStatus(false);
      return;
    }

    // No handler for channel notices, CTCP requests (the library's built-in replies answer them)
    // or DCC offers (ignored).
    irc_callbacks_t callbacks;
    // Handlers that are not set must be null, since the library skips those; an uninitialised
    // pointer would be called.
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.event_connect = onConnect;
    callbacks.event_join = onJoin;
    callbacks.event_part = onPart;
    callbacks.event_channel = event_channel;
    callbacks.event_privmsg = onPrivateMessage;
    callbacks.event_notice = onNotice;
    callbacks.event_numeric = onNumeric;
    // These events need no handling of their own. They are printed in verbose mode and give the
    // nick list its chance to refresh.
    callbacks.event_nick = logIrcEvent;
    callbacks.event_quit = logIrcEvent;
    callbacks.event_mode = logIrcEvent;
    callbacks.event_umode = logIrcEvent;
    callbacks.event_topic = logIrcEvent;
    callbacks.event_kick = logIrcEvent;
    callbacks.event_invite = logIrcEvent;
    callbacks.event_ctcp_rep = logIrcEvent;
    callbacks.event_ctcp_action = logIrcEvent;
    callbacks.event_unknown = logIrcEvent;

    // The quit status is asked again before each slow stage. Without a session the later steps do
    // nothing, as the event loop does not start once a quit was requested.
    if (!getQuitStatus()) {
      ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
      ircSession = irc_create_session(&callbacks);
      if (ircSession == nullptr) {
        if (verbose()) std::printf("===> IRC Could not create session\n");
        setRunningStatus(false);
        return;
      }
      username = argv.size() >= 4 ? argv[3] : argv[1];
      channel = argv[2];
      nick = argv[1];
      // Must come before connecting, because the callbacks that follow find this object through
      // the context.
      irc_set_ctx(ircSession, this);
    }

    if (!getQuitStatus()) {
      ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
      // A filter from an earlier connection would keep onConnect from installing one on the new
      // socket.
      lineFilter.reset();
      if (irc_connect(ircSession, argv[0].c_str(), ircPort, nullptr, nick.c_str(), username.c_str(),
                      realName) != 0) {
        if (verbose()) {
          std::printf("===> IRC Could not connect: %s\n", irc_strerror(irc_errno(ircSession)));
        }
        setRunningStatus(false);
        return;
      }
    }

    runEventLoopAttempts();
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  } catch (...) {
    KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");
  }

  KORVANE_TRACE(SystemFlags::debugNetwork, " IRC thread is exiting\n");
  // Asked before the end shows: an owner that finds the thread ended can then tell this end,
  // which deletes itself, from an early one, whose object the owner keeps and deletes.
  if (verbose()) std::printf("In IRCThread() calling delete ...\n");
  setAutoCleanup(true);
  setRunningStatus(false);
  {
    // Held during the call, so the callback object cannot be withdrawn by another thread while it
    // is being told.
    ScopedMutexLock lock(&mutexIRCCB, KORVANE_MUTEX_OWNER_ID);
    if (callbackObj != nullptr)
      callbackObj->IRCClient_CallbackEvent(ThreadExited, nullptr, nullptr, 0);
  }
}

// Starts the loop again after it ended, up to a fixed number of attempts or until a quit request.
// An attempt does not reconnect: it can go on with a connection that is still up, as after a
// failed select, while on a closed one runEventLoop returns 1 at once.
void IRCThread::runEventLoopAttempts() {
  for (int attempt = 1; attempt <= eventLoopAttempts && !getQuitStatus(); ++attempt) {
    const int result = runEventLoop();
    if (result != 0 && !getQuitStatus()) {
      int error;
      {
        ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
        // Read under the lock because another thread may be changing the session; 0 stands in when
        // there is none.
        error = ircSession != nullptr ? irc_errno(ircSession) : 0;
      }
      for (int copy = 0; copy < (verbose() ? 2 : 1); ++copy) {
        std::printf("===> IRC Could not run the session: %s run_result = %d\n", irc_strerror(error),
                    result);
      }
    }
  }
  if (verbose()) std::printf("===> IRC exiting IRC CLient!\n");
}

// Returns 0 when the connection ended or a quit was carried out, 1 when there was no connection to
// begin with, 2 when select failed and 3 when the library could not process its descriptors.
int IRCThread::runEventLoop() {
  {
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    if (!isConnected(false)) return 1;
  }
  // One more pass after a quit request writes what is queued (the QUIT itself): the library
  // sends only while its descriptors are processed.
  bool lastPass = false;
  while (!lastPass) {
    // Read at the start of the pass: a quit that arrives later in this pass still gets a whole
    // further one.
    lastPass = getQuitStatus();
    fd_set inSet;
    fd_set outSet;
    FD_ZERO(&inSet);
    FD_ZERO(&outSet);
    int maxfd = 0;
    {
      // Held only to collect the descriptors. During select it is free, so other threads can queue
      // commands, which are picked up at the latest after the short select timeout.
      ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
      if (!isConnected(false)) break;
      irc_add_select_descriptors(ircSession, &inSet, &outSet, &maxfd);
      lineFilter.addDescriptors(&inSet, &outSet, &maxfd);
    }
    timeval wait{0, selectWaitMillis * 1000};
    if (select(maxfd + 1, &inSet, &outSet, nullptr, &wait) < 0) {
      // After an error the descriptor sets cannot be relied on, so the pass is abandoned and they
      // are built anew.
      if (errno == EINTR || errno == EAGAIN || errno == selectWouldBlock) continue;
      return 2;
    }
    // Held through the library's processing, in which the callbacks run. Several of them call
    // methods that take this mutex again on the same thread, so it has to allow repeated locking
    // by its owner.
    ScopedMutexLock lock(&mutexIRCSession, KORVANE_MUTEX_OWNER_ID);
    // The filter's own pass first hands the library what the server sent, and after the
    // library's pass sends on what it wrote, the QUIT of a last pass among it.
    lineFilter.process();
    if (irc_process_select_descriptors(ircSession, &inSet, &outSet) != 0) return 3;
    lineFilter.process();
    if (!isConnected(false)) break;
  }
  return 0;
}

// Driven by incoming events, not by a timer. For an interval of 60 and a last update at 1000, an
// event at 1059 does nothing and one at 1060 sends a request.
void IRCThread::refreshNickListWhenDue() {
  const int64_t now = wallClockSeconds();
  if (now - lastNickListUpdate.load() < nickListRefreshSeconds) return;
  // Stored before the request is sent, so the events that the reply itself causes do not trigger
  // another one.
  lastNickListUpdate.store(now);
  GetIRCConnectedNickList(channel, false);
}

// Serves as handler for the plain events and is called by the other handlers too, which makes it
// the common place for the nick list refresh.
void IRCThread::logIrcEvent(irc_session_t *session, const char *event, const char *origin,
                            const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  std::string joined;
  for (unsigned int i = 0; i < count && params != nullptr && params[i] != nullptr; ++i) {
    if (i > 0) joined += "|";
    joined += params[i];
    // Stops early and then trims, so long events stay bounded: parameters of 300 and 400
    // characters join to 701 and are cut to 511.
    if (joined.size() >= maxJoinedParamsLength) break;
  }
  if (joined.size() > maxJoinedParamsLength) joined.resize(maxJoinedParamsLength);
  ircPrint("Event \"%s\", origin: \"%s\", params: %d [%s]", event != nullptr ? event : "",
           orNull(origin), static_cast<int>(count), joined.c_str());
  thread->refreshNickListWhenDue();
}

void IRCThread::onConnect(irc_session_t *session, const char *event, const char *origin,
                          const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  logIrcEvent(session, event, origin, params, count);
  // The welcome came through the library's own socket: from here on it reads through the filter.
  if (!thread->lineFilter.installed()) {
    fd_set inSet;
    fd_set outSet;
    FD_ZERO(&inSet);
    FD_ZERO(&outSet);
    // Starts at -1 and is raised by the library to its own descriptor, the only one added here.
    // That is how the socket number is learned; the FD_ISSET check below confirms that it was
    // really added.
    int socket = -1;
    irc_add_select_descriptors(session, &inSet, &outSet, &socket);
    if (socket >= 0 && FD_ISSET(socket, &inSet) && !thread->lineFilter.install(socket)) {
      ircPrint("%s", "Could not filter the server's lines: over-long lines may stop the chat");
    }
  }
  // Sent after the filter is in place, so the replies to the join already pass through it. If the
  // filter could not be installed, the chat goes on without it.
  irc_cmd_join(session, thread->channel.c_str(), nullptr);
}

void IRCThread::addJoinedNick(const char *origin) {
  const std::string realNick = extractRealNick(origin);
  ScopedMutexLock lock(&mutexNickList, KORVANE_MUTEX_OWNER_ID);
  // A nick already present is not added twice, as can happen when a names reply and a join event
  // overlap. A full list ignores newcomers until there is room.
  if (nickList.size() < maxNickListSize &&
      std::find(nickList.begin(), nickList.end(), realNick) == nickList.end()) {
    if (verbose()) {
      std::printf("===> IRC: user joined channel realNick [%s] origin [%s]\n", realNick.c_str(),
                  orNull(origin));
    }
    nickList.push_back(realNick);
  }
}

// The origin must not be null, which onPart checks. A nick that is not in the list changes
// nothing.
void IRCThread::removeNick(const char *origin) {
  const std::string realNick = extractRealNick(origin);
  ScopedMutexLock lock(&mutexNickList, KORVANE_MUTEX_OWNER_ID);
  if (verbose()) {
    std::printf("===> IRC: user left channel realNick [%s] origin [%s]\n", realNick.c_str(),
                origin);
  }
  nickList.erase(std::remove(nickList.begin(), nickList.end(), realNick), nickList.end());
}

void IRCThread::onJoin(irc_session_t *session, const char *event, const char *origin,
                       const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  logIrcEvent(session, event, origin, params, count);
  // The first join event after a join request is taken as this client's own. Later ones are other
  // people, whose nicks are added one by one.
  if (!thread->joinedChannel.load()) {
    irc_cmd_user_mode(session, userModeAfterJoin);
    thread->joinedChannel.store(true);
    // Must not wait for completion: this runs inside the event loop that would have to receive the
    // reply.
    thread->GetIRCConnectedNickList(thread->channel, false);
  } else if (origin != nullptr) {
    thread->addJoinedNick(origin);
  }
  // The wish to leave came while the join was still under way, so it is carried out now.
  if (thread->leaveRequested.load()) thread->leaveChannel();
}

void IRCThread::onPart(irc_session_t *session, const char *event, const char *origin,
                       const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  if (origin != nullptr) thread->removeNick(origin);
  logIrcEvent(session, event, origin, params, count);
}

// The nick passed on is a local string, so the receiver must copy what it wants to keep. The lock
// stays held throughout the call, which lets setCallbackObject wait for a running delivery.
void IRCThread::notifyChatMessage(const char *origin, const char **params, unsigned int count) {
  const std::string realNick = extractRealNick(origin);
  ScopedMutexLock lock(&mutexIRCCB, KORVANE_MUTEX_OWNER_ID);
  if (callbackObj != nullptr) {
    callbackObj->IRCClient_CallbackEvent(ChatMessage, realNick.c_str(), params, count);
  }
}

void IRCThread::event_channel(irc_session_t *session, const char *event, const char *origin,
                              const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  if (verbose()) {
    std::printf(KORVANE_LOCATION_LINE_AFTER_FORMAT " count = %u origin = %s\n",
                KORVANE_LOCATION_ARGS, count, orNull(origin));
  }
  // Channel lines are traffic like any other: they keep the nick list fresh.
  logIrcEvent(session, event, origin, params, count);
  // A chat line has exactly two parameters, the channel and the text; anything else is logged
  // above but not delivered.
  if (count != 2 || origin == nullptr || params == nullptr || params[0] == nullptr ||
      params[1] == nullptr) {
    return;
  }
  if (verbose()) {
    std::printf("===> IRC: '%s' said in channel %s: %s\n", origin, params[0], params[1]);
  }
  thread->notifyChatMessage(origin, params, count);
}

// Private messages are only printed in verbose mode and never reach the callback object. Missing
// parameters are shown as empty text.
void IRCThread::onPrivateMessage(irc_session_t *session, const char *event, const char *origin,
                                 const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  logIrcEvent(session, event, origin, params, count);
  const char *target = count > 0 && params != nullptr && params[0] != nullptr ? params[0] : "";
  const char *text = count > 1 && params != nullptr && params[1] != nullptr ? params[1] : "";
  ircPrint("'%s' said me (%s): %s\n", origin != nullptr ? origin : "someone", target, text);
}

void IRCThread::onNotice(irc_session_t *session, const char *event, const char *origin,
                         const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  logIrcEvent(session, event, origin, params, count);
  if (origin == nullptr || count < 2 || params == nullptr || params[1] == nullptr) return;
  ircPrint("NOTICE from '%s': %s", origin, params[1]);
  if (std::strncmp(params[1], nickServAccepted, std::strlen(nickServAccepted)) == 0) {
    ircPrint("%s", "Nickserv authentication succeed.");
  }
}

// In a names reply the first three parameters are our nick, the channel kind and the channel; the
// names follow, separated by spaces. "@ann bob" yields ann and bob.
void IRCThread::addNamesReply(const char **params, unsigned int count) {
  if (verbose()) std::printf("===> IRC: %s count = %u\n", namesReplyLabel, count);
  std::vector<std::string> names;
  for (unsigned int i = 3; i < count && params != nullptr && params[i] != nullptr; ++i) {
    std::istringstream tokens(params[i]);
    for (std::string token; tokens >> token;) {
      std::string realNick = extractRealNick(token.c_str());
      if (verbose()) {
        std::printf("===> IRC: %s user joined channel realNick [%s] tokens[j] [%s]\n",
                    namesReplyLabel, realNick.c_str(), token.c_str());
      }
      names.push_back(std::move(realNick));
    }
  }
  // Taken only now, so that splitting and printing the names does not hold up readers of the list.
  ScopedMutexLock lock(&mutexNickList, KORVANE_MUTEX_OWNER_ID);
  // A large channel is answered with several replies. The first one clears the old list and the
  // rest append, so readers keep seeing the former names until new ones arrive.
  if (namesReplyStartsNewList) {
    nickList.clear();
    namesReplyStartsNewList = false;
  }
  // The min keeps the unsigned subtraction from wrapping. With a limit of 500, 498 nicks held and
  // 5 arriving, room is 2 and the last three are left out.
  const std::size_t room = maxNickListSize - std::min(nickList.size(), maxNickListSize);
  nickList.insert(nickList.end(), names.begin(), names.begin() + std::min(names.size(), room));
}

void IRCThread::onNumeric(irc_session_t *session, unsigned int event, const char *origin,
                          const char **params, unsigned int count) {
  IRCThread *thread = threadOf(session);
  if (thread == nullptr) return;
  if (event == LIBIRC_RFC_RPL_NAMREPLY) {
    thread->addNamesReply(params, count);
  } else if (event == LIBIRC_RFC_RPL_ENDOFNAMES) {
    {
      ScopedMutexLock lock(&thread->mutexNickList, KORVANE_MUTEX_OWNER_ID);
      thread->namesReplyStartsNewList = true;
    }
    // Set after the last names are in the list, so a thread waiting in GetIRCConnectedNickList
    // finds it complete. The flag raised just before makes the next reply begin a new list.
    thread->setNickListComplete(true);
  }
  // Numeric replies carry a number instead of an event name, so its decimal text stands in for the
  // name in the log.
  const std::string code = std::to_string(event);
  logIrcEvent(session, code.c_str(), origin, params, count);
}

}  // namespace PlatformCommon
}  // namespace Shared
