// The chat thread's event handlers on hostile server traffic: any handler, any origin or none,
// any parameter count (with missing parameters behind the given ones) and any texts, on a session
// that is not connected, so that whatever the handlers send goes nowhere.
#include <libircclient.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/ircclient.h"
#include "platform/sdl/wall_clock.h"
#include "util/system_flags.h"

namespace {

using Shared::PlatformCommon::IRCThread;

// More than any server sends; the handlers must stop at the first missing one.
constexpr unsigned int maxParams = 20;

struct Target {
  irc_callbacks_t callbacks{};
  irc_session_t *session = nullptr;
  IRCThread *thread = nullptr;
};

Target &target() {
  static Target instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The verbose prints are the paths where peer text meets a format; their output goes nowhere.
  std::freopen("/dev/null", "w", stdout);
  Target &t = target();
  t.session = irc_create_session(&t.callbacks);
  t.thread = new IRCThread({"127.0.0.1", "KV_fuzz_1", "#korvane", "fuzz", "identify x"}, nullptr);
  irc_set_ctx(t.session, t.thread);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 5) return 0;
  Target &t = target();
  const uint8_t handler = data[0] % 9;
  const unsigned int numeric = (data[1] << 8 | data[4]) % 1000;
  const unsigned int count = data[2] % (maxParams + 1);
  const uint8_t flags = data[3];
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = (flags & 1) != 0;
  t.thread->setHasJoinedChannel((flags & 2) != 0);
  t.thread->setLeaveRequested((flags & 4) != 0);
  t.thread->setLastNickListUpdate((flags & 8) != 0 ? 0 : Shared::Platform::wallClockSeconds());
  if ((flags & 16) != 0) t.thread->setNickList({});

  // After five bytes of choices: texts split at zero bytes; the first is the origin when flags ask
  // for one.
  std::vector<std::string> texts;
  std::string current;
  for (std::size_t i = 5; i < size; ++i) {
    if (data[i] == 0) {
      texts.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  texts.push_back(current);
  const bool hasOrigin = (data[1] & 1) != 0;
  const char *origin = hasOrigin ? texts[0].c_str() : nullptr;
  std::vector<const char *> params(maxParams + 1, nullptr);
  for (std::size_t i = hasOrigin ? 1 : 0, p = 0; i < texts.size() && p < maxParams; ++i, ++p) {
    params[p] = texts[i].c_str();
  }

  switch (handler) {
    case 0:
      IRCThread::logIrcEvent(t.session, "NICK", origin, params.data(), count);
      break;
    case 1:
      IRCThread::onConnect(t.session, "CONNECT", origin, params.data(), count);
      break;
    case 2:
      IRCThread::onJoin(t.session, "JOIN", origin, params.data(), count);
      break;
    case 3:
      IRCThread::onPart(t.session, "PART", origin, params.data(), count);
      break;
    case 4:
      IRCThread::event_channel(t.session, "CHANNEL", origin, params.data(), count);
      break;
    case 5:
      IRCThread::onPrivateMessage(t.session, "PRIVMSG", origin, params.data(), count);
      break;
    case 6:
      IRCThread::onNotice(t.session, "NOTICE", origin, params.data(), count);
      break;
    case 7:
      IRCThread::onNumeric(t.session, 353, origin, params.data(), count);
      break;
    default:
      IRCThread::onNumeric(t.session, numeric, origin, params.data(), count);
      break;
  }
  // The list grows with every names reply and join; keep one input's cost bounded.
  if (t.thread->getNickList().size() > 10000) t.thread->setNickList({});
  return 0;
}
