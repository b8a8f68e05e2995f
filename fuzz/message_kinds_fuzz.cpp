// Every fixed-size message kind received from a hostile peer over a real socket, in either
// encoding: the first byte picks the kind, the second the encoding, the rest is what the peer
// sent. Whatever arrives, every text of the record ends inside its field. A setup is turned into
// match settings: a refused one leaves them untouched, an accepted one builds a setup whose own
// message is accepted again.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "game/game_settings.h"
#include "global/process_state.h"
#include "network/network_message_cell.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"

namespace {

using namespace Vrell::Game;

// The kind with its record in view.
template <typename Kind>
class Opened : public Kind {
 public:
  const void *record() const { return &this->data; }
};

// Every text field of the record holds a zero.
void checkTexts(const char *format, const void *record) {
  const auto *bytes = static_cast<const unsigned char *>(record);
  std::size_t offset = 0;
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    if (letter == 's') {
      if (std::memchr(bytes + offset, 0, maxLength) == nullptr) {
        KorvaneFuzz::finding(std::string("a text runs past its field in ") + format);
      }
      offset += maxLength;
      return;
    }
    offset += formatLetterWidth(letter);
  });
}

// The peer's bytes, then the end of its connection, received by the message.
void receiveFrom(NetworkMessage &message, const uint8_t *data, std::size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) KorvaneFuzz::finding("no socket pair");
  // Far below a socket's buffer: the write never blocks.
  const std::size_t written = size < 32768 ? size : 32768;
  if (written > 0 && ::write(ends[1], data, written) != static_cast<ssize_t>(written)) {
    KorvaneFuzz::finding("the socket pair took less than was written");
  }
  ::shutdown(ends[1], SHUT_WR);
  Shared::Platform::Socket socket(ends[0]);
  try {
    (void)message.receive(&socket);
  } catch (const Shared::Platform::korvane_runtime_error &) {
    // A message that stopped short on a connection still open.
  }
  ::close(ends[1]);
}

template <typename Kind>
void fuzzKind(const uint8_t *data, std::size_t size) {
  Opened<Kind> message;
  receiveFrom(message, data, size);
  checkTexts(message.getPackedMessageFormat(), message.record());
}

void fuzzLaunch(const uint8_t *data, std::size_t size) {
  Opened<NetworkMessageLaunch> message;
  receiveFrom(message, data, size);
  checkTexts(message.getPackedMessageFormat(), message.record());
  GameSettings settings;
  settings.setDescription("before");
  const std::string before = settings.toString();
  const bool refused = !message.findRefusedField().empty();
  if (message.buildGameSettings(&settings) == refused) {
    KorvaneFuzz::finding("buildGameSettings disagrees with the setup's check");
  }
  if (refused) {
    if (settings.toString() != before) KorvaneFuzz::finding("a refused setup changed settings");
    return;
  }
  const NetworkMessageLaunch again(&settings, nmtBroadCastSetup);
  if (!again.findRefusedField().empty()) {
    KorvaneFuzz::finding("an accepted setup builds a message that is refused: " +
                         again.findRefusedField());
  }
}

using KindFuzzer = void (*)(const uint8_t *, std::size_t);
constexpr KindFuzzer kinds[] = {
    fuzzKind<NetworkMessageIntro>,
    fuzzKind<NetworkMessagePing>,
    fuzzKind<NetworkMessageReady>,
    fuzzLaunch,
    fuzzKind<NetworkMessageText>,
    fuzzKind<NetworkMessageQuit>,
    fuzzKind<NetworkMessageSynchNetworkGameDataFileCRCCheck>,
    fuzzKind<NetworkMessageSynchNetworkGameDataFileGet>,
    fuzzKind<SwitchSetupRequest>,
    fuzzKind<PlayerIndexMessage>,
    fuzzKind<NetworkMessageLoadingStatus>,
    fuzzKind<NetworkMessageMarkCell>,
    fuzzKind<NetworkMessageUnMarkCell>,
    fuzzKind<NetworkMessageHighlightCell>,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  ProcessSwitches::useOldProtocol = (data[1] & 1) == 0;
  kinds[data[0] % std::size(kinds)](data + 2, size - 2);
  return 0;
}
