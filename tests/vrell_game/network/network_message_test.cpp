// Messages over a real loopback connection: a fixed-size record in both encodings with its texts
// terminated by the receiver, the command list whole and in order, and the failures of a message
// that stops short or cannot leave: a throw while the connection is open, false once it closed.
#include "network/network_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "global/process_state.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "support/game_settings_fixture.h"
#include "support/loopback_pair.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using KorvaneTest::awaitBytes;
using KorvaneTest::inEncoding;
using KorvaneTest::LoopbackPair;
using namespace Vrell::Game;
using Shared::Platform::Socket;
using Shared::Util::SystemFlags;

// A kind laid out like the handshake (297 bytes raw, 301 packed), made the way every fixed-size
// kind is: its record, its format and the base's record steps.
using HandshakeShapedRecord = NetworkMessageIntroRecord;
static_assert(sizeof(HandshakeShapedRecord) == 297);

class HandshakeShapedMessage : public NetworkMessage {
 public:
  HandshakeShapedRecord data = {};

  bool receive(Socket *socket) override { return receiveRecord(socket, &data); }
  void send(Socket *socket) override { sendRecord(socket, &data); }
  std::size_t getDataSize() const override { return sizeof(data); }
  const char *getPackedMessageFormat() const override { return NetworkFormat::intro; }
  std::size_t getPackedSize() const override { return packedSizeOfFormat(NetworkFormat::intro); }
  bool unpackMessage(const unsigned char *buf) override { return unpackRecordMessage(buf, &data); }
  std::unique_ptr<unsigned char[]> packMessage() override { return packRecordMessage(&data); }

  // The base's byte steps, as a kind calls them.
  bool receiveBytes(Socket *socket, void *bytes, std::size_t size, bool untilAll) {
    return NetworkMessage::receive(socket, bytes, size, untilAll);
  }
};

// Each test its own port, should the tests of this program share one namespace.
constexpr int firstPort = 61700;

std::string networkLogWhile(const std::function<void()> &action) {
  return KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, action);
}

class NetworkMessageTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::overrideGameSettings({{"DebugNetworkPackets", "false"}});
  }
};

TEST_F(NetworkMessageTest, AFixedRecordCrossesInBothEncodingsWithItsTextsEndedInsideTheirFields) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool packed : {false, true}) {
    LoopbackPair pair(firstPort + packed);
    ASSERT_NE(pair.accepted, nullptr);
    HandshakeShapedMessage sent;
    sent.data.messageType = nmtIntro;
    sent.data.sessionId = -77;
    // A text that fills its whole field, as a careless or hostile peer sends it.
    std::memset(sent.data.versionString, 'v', sizeof(sent.data.versionString));
    std::strcpy(sent.data.name, "host");
    sent.data.playerIndex = -300;
    sent.data.externalIp = 0xC0A80001u;
    std::strcpy(sent.data.playerUUID, "uuid");
    HandshakeShapedMessage received;
    inEncoding(packed, [&] {
      sent.send(&pair.client);
      awaitBytes(*pair.accepted, packed ? 301 : 297);
      EXPECT_EQ(pair.accepted->getDataToRead(true), packed ? 301u : 297u);
      EXPECT_TRUE(received.receive(pair.accepted.get()));
    });
    EXPECT_EQ(received.data.messageType, nmtIntro);
    EXPECT_EQ(int32_t{received.data.sessionId}, -77);
    EXPECT_EQ(int16_t{received.data.playerIndex}, -300);
    EXPECT_EQ(uint32_t{received.data.externalIp}, 0xC0A80001u);
    EXPECT_EQ(getTextField(received.data.versionString), std::string(127, 'v'));
    EXPECT_EQ(getTextField(received.data.name), "host");
    EXPECT_EQ(getTextField(received.data.playerUUID), "uuid");
    EXPECT_FALSE(pair.accepted->hasDataToRead()) << "exactly the message's bytes";
    // The sender's record is unchanged by the send.
    EXPECT_EQ(int32_t{sent.data.sessionId}, -77);
  }
}

TEST_F(NetworkMessageTest, AMessageThatStopsShortThrowsWhileOpenAndIsFalseOnceClosed) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::vector<char> part(100, 1);
  {
    LoopbackPair pair(firstPort + 2);
    ASSERT_NE(pair.accepted, nullptr);
    ASSERT_EQ(pair.client.send(part.data(), 100), 100);
    awaitBytes(*pair.accepted, 100);
    HandshakeShapedMessage message;
    char buffer[297];
    EXPECT_EQ(KorvaneTest::errorMessageOf(
                  [&] { message.receiveBytes(pair.accepted.get(), buffer, 297, false); }),
              "Error receiving NetworkMessage, dataReceived = 100, dataSize = 297");
  }
  LoopbackPair pair(firstPort + 3);
  ASSERT_NE(pair.accepted, nullptr);
  ASSERT_EQ(pair.client.send(part.data(), 100), 100);
  pair.client.disconnectSocket();
  HandshakeShapedMessage message;
  bool result = true;
  const std::string log = networkLogWhile([&] { result = message.receive(pair.accepted.get()); });
  EXPECT_FALSE(result);
  EXPECT_NE(log.find("WARNING, dataReceived = 100 dataSize = 297"), std::string::npos) << log;
  EXPECT_NE(log.find("socket has been disconnected"), std::string::npos) << log;
  // Without a socket there is nothing to read.
  EXPECT_FALSE(message.receive(nullptr));
}

TEST_F(NetworkMessageTest, APackedTextOfALengthNoSenderWritesFailsAsAShortMessage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 4);
  ASSERT_NE(pair.accepted, nullptr);
  HandshakeShapedMessage sent;
  std::unique_ptr<unsigned char[]> bytes = sent.packMessage();
  // The version text's length, behind the type byte and the session, claims 300 bytes.
  bytes[5] = 0x01;
  bytes[6] = 0x2C;
  ASSERT_EQ(pair.client.send(bytes.get(), 301), 301);
  awaitBytes(*pair.accepted, 301);
  HandshakeShapedMessage received;
  inEncoding(true, [&] {
    EXPECT_EQ(KorvaneTest::errorMessageOf([&] { received.receive(pair.accepted.get()); }),
              "Error receiving NetworkMessage, dataReceived = 5, dataSize = 301");
  });
  EXPECT_EQ(received.data.versionString[0], 0);
}

TEST_F(NetworkMessageTest, ACommandListArrivesWholeAndInOrderInBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const NetworkCommand records[] = {
      NetworkCommand(nullptr, nctGiveCommand, 11, 2, Shared::Graphics::Vec2i(3, 4), -1, 17),
      NetworkCommand(nullptr, nctSetMeetingPoint, 12, -1, Shared::Graphics::Vec2i(9, 9)),
      NetworkCommand(nullptr, nctSwitchTeam, 1, 0)};
  for (const bool packed : {false, true}) {
    LoopbackPair pair(firstPort + 5 + packed);
    ASSERT_NE(pair.accepted, nullptr);
    NetworkMessageCommandList sent(40);
    for (const NetworkCommand &record : records) sent.addCommand(&record);
    NetworkMessageCommandList empty(41);
    NetworkMessageCommandList received;
    NetworkMessageCommandList receivedEmpty;
    inEncoding(packed, [&] {
      sent.send(&pair.client);
      empty.send(&pair.client);
      awaitBytes(*pair.accepted, 110);
      EXPECT_EQ(pair.accepted->getDataToRead(true), 110u);
      EXPECT_TRUE(received.receive(pair.accepted.get()));
      EXPECT_TRUE(receivedEmpty.receive(pair.accepted.get()));
    });
    EXPECT_EQ(received.getFrameCount(), 40);
    ASSERT_EQ(received.getCommandCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::memcmp(received.getCommand(i), &records[i], sizeof(NetworkCommand)), 0) << i;
    }
    EXPECT_EQ(receivedEmpty.getFrameCount(), 41);
    EXPECT_EQ(receivedEmpty.getCommandCount(), 0);
  }
}

TEST_F(NetworkMessageTest, AListWhoseRecordsNeverComeLeavesNoPartialList) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool packed : {false, true}) {
    LoopbackPair pair(firstPort + 7 + packed);
    ASSERT_NE(pair.accepted, nullptr);
    NetworkMessageCommandList twoRecords(40);
    const NetworkCommand record(nullptr, nctCancelCommand, 5);
    twoRecords.addCommand(&record);
    twoRecords.addCommand(&record);
    unsigned char header[NetworkMessageCommandList::headerSize];
    twoRecords.encodeHeader(header, packed);
    // The header and half of the first record, then the peer is gone.
    std::vector<unsigned char> bytes(header, header + sizeof(header));
    bytes.resize(bytes.size() + 16, 0);
    ASSERT_EQ(pair.client.send(bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    pair.client.disconnectSocket();
    NetworkMessageCommandList received;
    inEncoding(packed, [&] { EXPECT_FALSE(received.receive(pair.accepted.get())); });
    EXPECT_EQ(received.getCommandCount(), 0);
  }
  // A header that never arrives whole is reported to the error log as well.
  LoopbackPair pair(firstPort + 9);
  ASSERT_NE(pair.accepted, nullptr);
  ASSERT_EQ(pair.client.send("\5\0", 2), 2);
  pair.client.disconnectSocket();
  NetworkMessageCommandList received;
  bool result = true;
  const std::string errors =
      KorvaneTest::errorLogWhile([&] { result = received.receive(pair.accepted.get()); });
  EXPECT_FALSE(result);
  EXPECT_NE(errors.find("ERROR header not received as expected"), std::string::npos) << errors;
}

// A peer that has gone makes the socket layer close the connection during the send; the list
// is then logged as lost and nothing is thrown, for the caller notices the closed connection.
TEST_F(NetworkMessageTest, AListSentToAPeerThatHasGoneIsLoggedNotThrown) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 10);
  ASSERT_NE(pair.accepted, nullptr);
  pair.accepted->disconnectSocket();
  NetworkMessageCommandList list(1);
  const NetworkCommand record(nullptr, nctCancelCommand, 5);
  while (list.addCommand(&record)) {
  }
  std::string error;
  const std::string log = networkLogWhile(
      [&] { error = KorvaneTest::errorMessageOf([&] { list.send(&pair.client); }); });
  EXPECT_EQ(error, "(no error)");
  EXPECT_FALSE(pair.client.isSocketValid());
  EXPECT_NE(log.find("socket has been disconnected"), std::string::npos) << log;
  // Without a socket nothing is sent.
  list.send(nullptr);
}

// A peer that stays connected but reads only a trickle: every blocking write gives up with part of
// the records sent once its send timeout passes, the socket layer stops retrying at its deadline
// with the connection still open, and the list throws the short send.
TEST_F(NetworkMessageTest, AListThatCannotLeaveWhileTheConnectionStaysOpenThrows) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 11);
  ASSERT_NE(pair.accepted, nullptr);
  const int small = 4096;
  const timeval sendTimeout{1, 600000};
  pair.client.setBlock(true);
  const int client = pair.client.getSocketId();
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)), 0);
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout)), 0);
  const int peer = pair.accepted->getSocketId();
  ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // About 20 KB a second, far short of the 2 MB of records within the layer's retries.
    char buffer[1024];
    while (!stop.load()) {
      (void)::recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  NetworkMessageCommandList list(1);
  const NetworkCommand record(nullptr, nctCancelCommand, 5);
  while (list.addCommand(&record)) {
  }
  const std::string error = KorvaneTest::errorMessageOf([&] { list.send(&pair.client); });
  stop = true;
  trickle.join();
  int sent = -1;
  int size = -1;
  ASSERT_EQ(
      std::sscanf(error.c_str(), "Error sending NetworkMessage, sendResult = %d, dataSize = %d",
                  &sent, &size),
      2)
      << error;
  EXPECT_EQ(size, 32 * 65535) << "the records' write, after the header's";
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, size);
  EXPECT_TRUE(pair.client.isSocketValid());
}

TEST_F(NetworkMessageTest, ThePacketDumpShowsEveryByteOnlyWhenAskedFor) {
  const unsigned char bytes[12] = {5, 0, 0, 40, 0x80, 0xFF, 7, 8, 9, 10, 11, 127};
  testing::internal::CaptureStdout();
  NetworkMessage::dumpPacket("\nOUTGOING PACKET:\n", bytes, sizeof(bytes));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  KorvaneTest::overrideGameSettings({{"DebugNetworkPackets", "true"}});
  testing::internal::CaptureStdout();
  NetworkMessage::dumpPacket("\nOUTGOING PACKET:\n", bytes, sizeof(bytes));
  std::fflush(stdout);
  const std::string dump = testing::internal::GetCapturedStdout();
  KorvaneTest::overrideGameSettings({{"DebugNetworkPackets", "false"}});
  EXPECT_EQ(dump,
            "\nOUTGOING PACKET:\n"
            "0[5][5] \n"
            "1[0][0] 2[0][0] 3[28][40] 4[FFFFFF80][-128] 5[FFFFFFFF][-1] 6[7][7] 7[8][8] 8[9][9] "
            "9[A][10] 10[B][11] \n"
            "11[7F][127] "
            "\n== END ==\n");
}

}  // namespace
