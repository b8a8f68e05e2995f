// The content checks: the checksum messages' pieces and bytes (always raw), the host's message
// built from content on disk, the mismatch report, the per-file kinds, and hostile checksum
// messages that name another folder or count too many files.
#include "network/network_message_synch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "support/game_settings_fixture.h"
#include "support/loopback_pair.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/checksum.h"
#include "util/conversion.h"

namespace {

using KorvaneTest::LoopbackPair;
using KorvaneTest::receiveBytes;
using KorvaneTest::sendAndReceive;
using KorvaneTest::wireBytesOf;
using namespace Vrell::Game;

// Apart from the other network test files' ports.
constexpr int firstPort = 61780;

// Entry i is named "file" plus i and carries checksum 1000 + i, so a test can tell from a decoded
// entry alone whether names and checksums still belong together: entry 1 is "file1" with 1001.
NetworkFileChecksumList numberedFiles(int count) {
  NetworkFileChecksumList files;
  for (int i = 0; i < count; ++i) files.emplace_back("file" + std::to_string(i), 1000u + i);
  return files;
}

// The sizes of the pieces a message is written in.
std::vector<std::size_t> pieceSizes(const NetworkMessageSynchFileList &message) {
  // encode() hands its output to the callback piece by piece, so recording the size of each call
  // shows how the message is divided, which the joined bytes alone can't show.
  std::vector<std::size_t> sizes;
  message.encode([&](const void *, std::size_t size) { sizes.push_back(size); });
  return sizes;
}

// Joins the pieces of encode() in call order into one buffer. The tests compare it with what
// crosses the wire, and patch it at fixed offsets to build malformed messages.
std::vector<unsigned char> encoded(const NetworkMessageSynchFileList &message) {
  std::vector<unsigned char> bytes;
  message.encode([&](const void *data, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    bytes.insert(bytes.end(), p, p + size);
  });
  return bytes;
}

// Feeds the files into one running checksum in the order given. With a single path the result is
// that file's own checksum, which is how the per-file entries and the map are checked.
uint32_t fileSum(const std::vector<std::string> &paths) {
  Shared::Util::Checksum checksum;
  for (const std::string &path : paths) checksum.addFile(path);
  return checksum.getSum();
}

class NetworkMessageSynchTest : public KorvaneTest::MessageWireTest {
 protected:
  // The base set-up runs first and the user data root is overridden after it, so that content
  // lookups go to the scratch folder that the tests write into and TearDown removes.
  void SetUp() override {
    MessageWireTest::SetUp();
    KorvaneTest::overrideGameSettings({{"UserData_Root", userData.c_str()}});
  }
  // The content written here would otherwise stay visible to the host tests of the same program.
  void TearDown() override { std::filesystem::remove_all(userData); }
  // The trailing slash matters: the tests append relative paths such as "tilesets/..." directly to
  // this string.
  const std::string userData = KorvaneTest::scratchDir() + "synch-user/";
};

TEST_F(NetworkMessageSynchTest, AListGoesInPacketsOf25NamesBeforeTheirChecksums) {
  NetworkFileChecksumList files = numberedFiles(26);
  // The last of the 26 names is longer than its 255-byte field, so it also shows the cut: 254
  // characters and a terminator are what goes out.
  files[25].first = std::string(300, 'z');
  const NetworkMessageSynchNetworkGameDataStatus status(1, 2, 3, files);
  // The header is 17 bytes: a type byte and four 32-bit numbers. The first packet has 25 names of
  // 255 bytes (6375) and 25 checksums of 4 bytes (100); the 26th file then forms a packet of its
  // own, 255 + 4.
  EXPECT_EQ(pieceSizes(status), (std::vector<std::size_t>{17, 6375, 100, 255, 4}));
  const std::vector<unsigned char> bytes = encoded(status);
  ASSERT_EQ(bytes.size(), 17u + 6375 + 100 + 255 + 4);
  EXPECT_EQ(bytes[0], nmtSynchNetworkGameDataStatus);
  // The three checksums and the file count, 32 bits each and little-endian, directly behind the
  // type byte.
  const unsigned char header[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 26, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + 1, header, sizeof(header)), 0);
  // The second name starts one whole field (255 bytes) behind the first. Building the string from
  // a bare pointer also relies on the name being terminated inside its field.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()) + 17 + 255), "file1");
  // The first packet's checksums, little-endian: 1000 = 0x3E8.
  EXPECT_EQ(bytes[17 + 6375], 0xE8);
  EXPECT_EQ(bytes[17 + 6375 + 1], 0x03);
  // The second packet begins at 17 + 6375 + 100 = 6492, and its only name is its first 255 bytes.
  const std::size_t lastName = 17 + 6375 + 100;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()) + lastName),
            std::string(254, 'z'));

  const NetworkMessageSynchNetworkGameDataStatus empty(1, 2, 3, {});
  // An empty list sends the header alone, with no empty packet behind it.
  EXPECT_EQ(pieceSizes(empty), std::vector<std::size_t>{17});
  const NetworkMessageSynchNetworkGameDataStatus capped(0, 0, 0, numberedFiles(3000));
  EXPECT_EQ(capped.getTechCRCFileCount(), 1500u);
  // 3000 files are cut to 1500, which makes 60 packets of 25. Each is written as two pieces, names
  // and checksums, so with the header there are 121 pieces.
  EXPECT_EQ(pieceSizes(capped).size(), 1u + 2 * 60);
}

TEST_F(NetworkMessageSynchTest, BothChecksumKindsLookAlikeAndCrossInBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort);
  ASSERT_NE(pair.accepted, nullptr);
  GameSettings settings;
  // None of these names exists on disk, so the host's message carries no files and its checksum of
  // the map is 0, yet the names themselves must still cross.
  settings.setMap("no-such-map");
  settings.setTileset("no-such-tileset");
  settings.setTech("no-such-tech");
  NetworkMessageSynchNetworkGameData host(&settings);
  NetworkMessageSynchNetworkGameDataStatus status(7, 8, 9, numberedFiles(60));
  const std::vector<unsigned char> hostRaw = wireBytesOf(host, false, pair);
  const std::vector<unsigned char> statusRaw = wireBytesOf(status, false, pair);
  // The host's header alone: a type byte, three names of 255 bytes, three checksums and the count,
  // 1 + 765 + 12 + 4 = 782.
  EXPECT_EQ(hostRaw.size(), 782u);
  EXPECT_EQ(statusRaw, encoded(status));
  // The encoding setting must make no difference to these two kinds: with packing on, the bytes
  // are compared with those captured while it was off.
  for (const bool packed : {false, true}) {
    EXPECT_EQ(wireBytesOf(host, packed, pair), hostRaw);
    EXPECT_EQ(wireBytesOf(status, packed, pair), statusRaw);
    NetworkMessageSynchNetworkGameData gotHost;
    ASSERT_TRUE(sendAndReceive(host, gotHost, packed, pair));
    EXPECT_EQ(gotHost.getMap(), "no-such-map");
    EXPECT_EQ(gotHost.getTileset(), "no-such-tileset");
    EXPECT_EQ(gotHost.getTech(), "no-such-tech");
    EXPECT_EQ(gotHost.getMapCRC(), 0u) << "no map file";
    EXPECT_EQ(gotHost.getTechCRCFileCount(), 0u);
    NetworkMessageSynchNetworkGameDataStatus gotStatus;
    ASSERT_TRUE(sendAndReceive(status, gotStatus, packed, pair));
    EXPECT_EQ(gotStatus.getMapCRC(), 7u);
    EXPECT_EQ(gotStatus.getTilesetCRC(), 8u);
    EXPECT_EQ(gotStatus.getTechCRC(), 9u);
    // 60 files need packets of 25, 25 and 10, so this also covers joining several packets, the
    // last one partly filled, back into one list in the original order.
    EXPECT_EQ(gotStatus.getFileList(), numberedFiles(60));
  }
  EXPECT_THROW(NetworkMessageSynchNetworkGameData(nullptr), std::exception);
}

TEST_F(NetworkMessageSynchTest, TheHostsMessageHoldsTheChecksumsOfItsContentOnDisk) {
  const std::string scenarioFolder = userData + "scenarios/siege/";
  std::vector<std::string> tilesetFiles, techFiles;
  tilesetFiles.push_back(KorvaneTest::writeFile(userData + "tilesets/synch-ts/synch-ts.xml",
                                                "<tileset><a/></tileset>"));
  tilesetFiles.push_back(
      KorvaneTest::writeFile(userData + "tilesets/synch-ts/sub/b.xml", "<b value=\"1\"/>"));
  // Lies in the tileset's folder but is left out of tilesetFiles, so the expected checksum matches
  // only if the host ignores files of this kind.
  KorvaneTest::writeFile(userData + "tilesets/synch-ts/not-counted.txt", "x");
  for (int i = 0; i < 3000; ++i) {
    // Counting from 10000 gives every name the same length, so alphabetical and numerical order
    // agree. There are twice as many files as the message can list, which separates the checksum
    // over the whole folder from the capped list.
    techFiles.push_back(
        KorvaneTest::writeFile(userData + "techs/synch-tech/f" + std::to_string(10000 + i) + ".xml",
                               "<f n=\"" + std::to_string(i) + "\"/>"));
  }
  // The explicit length of 11 keeps the zero byte and the "x" behind it; without it the string
  // would end after "map bytes".
  const std::string mapFile =
      KorvaneTest::writeFile(scenarioFolder + "synch-map.kvq", std::string("map bytes\0x", 11));

  GameSettings settings;
  settings.setMap("synch-map");
  settings.setTileset("synch-ts");
  settings.setTech("synch-tech");
  settings.setScenario("siege");
  settings.setScenarioDir(scenarioFolder + "siege.xml");
  const NetworkMessageSynchNetworkGameData host(&settings);
  EXPECT_EQ(host.getMessageType(), nmtSynchNetworkGameData);
  EXPECT_EQ(host.getTilesetCRC(), fileSum(tilesetFiles));
  EXPECT_EQ(host.getTechCRC(), fileSum(techFiles)) << "every file, listed or not";
  EXPECT_EQ(host.getMapCRC(), fileSum({mapFile})) << "found in the scenario's folder";
  ASSERT_EQ(host.getTechCRCFileCount(), 1500u);
  EXPECT_EQ(pieceSizes(host).size(), 1u + 2 * 60);
  std::set<std::string> names;
  // The test doesn't fix which 1500 of the 3000 files are listed. It asks that each name is one of
  // those written here, and the size of the set of names shows that none is listed twice.
  const std::set<std::string> generated(techFiles.begin(), techFiles.end());
  for (int i = 0; i < 1500; ++i) {
    const std::string &name = host.getTechCRCFileList(i);
    EXPECT_TRUE(generated.count(name)) << name;
    names.insert(name);
    // Recomputing a checksum reads the file again, so a sample of six entries (0, 250, up to 1250)
    // is compared.
    if (i % 250 == 0) {
      EXPECT_EQ(host.getTechCRCFileCRCList(i), fileSum({name})) << name;
    }
  }
  EXPECT_EQ(names.size(), 1500u);

  // The folder is returned with its trailing slash, ready for a file name to be appended; an empty
  // scenario path gives an empty folder.
  EXPECT_EQ(NetworkMessageSynchNetworkGameData::scenarioFolderOf("/s/siege/siege.xml", "siege"),
            "/s/siege/");
  EXPECT_EQ(NetworkMessageSynchNetworkGameData::scenarioFolderOf("", "siege"), "");
  // A copy that differs in the scenario alone, so the map checksum dropping to 0 can come only
  // from the missing scenario folder.
  GameSettings noScenario = settings;
  noScenario.setScenario("");
  noScenario.setScenarioDir("");
  EXPECT_EQ(NetworkMessageSynchNetworkGameData(&noScenario).getMapCRC(), 0u)
      << "the map lies only in the scenario's folder";
}

TEST_F(NetworkMessageSynchTest, TheMismatchReportListsLocalThenRemoteDifferences) {
  const std::string head = "Techtree: [kingdoms] Filecount local: ";
  struct Case {
    NetworkFileChecksumList local, remote;
    std::string report;
  };
  // In order: equal lists, a changed and an extra remote file, names that differ only in case and
  // so count as different files, and an empty list on either side, where one line replaces the
  // per-file lines. A file whose checksum differs is reported twice, once from each side.
  const Case cases[] = {
      {{{"A", 1}, {"B", 2}}, {{"A", 1}, {"B", 2}}, head + "2 remote: 2\n"},
      {{{"A", 1}},
       {{"A", 2}, {"B", 3}},
       head + "1 remote: 2\nlocal file [A] CRC mismatch.\nremote file [A] CRC mismatch.\n"
              "remote file [B] missing locally.\n"},
      {{{"a", 1}, {"C", 4}},
       {{"A", 1}},
       head + "2 remote: 1\nlocal file [a] missing remotely.\nlocal file [C] missing remotely.\n"
              "remote file [A] missing locally.\n"},
      {{}, {{"A", 1}}, head + "0 remote: 1\nLocal player has no files.\n"},
      {{{"A", 1}}, {}, head + "1 remote: 0\nRemote player has no files.\n"},
  };
  for (const Case &c : cases) {
    const NetworkMessageSynchNetworkGameDataStatus status(0, 0, 0, c.remote);
    EXPECT_EQ(status.getTechCRCFileMismatchReport("kingdoms", c.local), c.report);
    NetworkMessageSynchNetworkGameData host;
    std::vector<unsigned char> bytes = encoded(status);
    // The same list in a host's message for "kingdoms".
    std::vector<unsigned char> hostBytes(782, 0);
    // Builds the host's message by hand around the same list: type at 0, tech name at 511, file
    // count at 778 (taken from offset 13 of the status message), then the packets from offset 17
    // onwards. The rest stays zero, which also terminates the name.
    hostBytes[0] = nmtSynchNetworkGameData;
    std::memcpy(hostBytes.data() + 511, "kingdoms", 8);
    std::memcpy(hostBytes.data() + 778, bytes.data() + 13, 4);
    hostBytes.insert(hostBytes.end(), bytes.begin() + 17, bytes.end());
    ASSERT_TRUE(host.decode(hostBytes.data(), hostBytes.size()));
    EXPECT_EQ(host.getTechCRCFileMismatchReport(c.local), c.report);
  }
}

TEST_F(NetworkMessageSynchTest, HostileChecksumMessagesAreRefusedAndTheTooLongOneClosesTheLink) {
  KORVANE_REQUIRE_OWN_NETWORK();
  GameSettings settings;
  settings.setMap("m");
  settings.setTech("t");
  const NetworkMessageSynchNetworkGameData good(&settings);
  const NetworkMessageSynchNetworkGameDataStatus goodStatus(1, 2, 3, numberedFiles(3));
  {
    LoopbackPair pair(firstPort + 1);
    ASSERT_NE(pair.accepted, nullptr);
    // Offsets of the map, tileset and tech names in the host's header, 255 bytes apart. Each is
    // replaced in turn, so a check missing on one of them would show.
    for (const std::size_t field : {1u, 256u, 511u}) {
      std::vector<unsigned char> bytes = encoded(good);
      std::memset(bytes.data() + field, 0, 255);
      std::memcpy(bytes.data() + field, "../x", 4);
      const std::vector<unsigned char> next = encoded(good);
      // A good message follows directly behind the bad one. It can be read only if the refusal has
      // consumed the bad message exactly, leaving the stream at the start of the next.
      bytes.insert(bytes.end(), next.begin(), next.end());
      NetworkMessageSynchNetworkGameData refused;
      const std::string log = KorvaneTest::errorLogWhile(
          [&] { EXPECT_FALSE(receiveBytes(refused, bytes, false, pair)); });
      EXPECT_NE(log.find("= ../x"), std::string::npos) << log;
      NetworkMessageSynchNetworkGameData following;
      EXPECT_TRUE(following.receive(pair.accepted.get())) << "the next message still reads";
      EXPECT_EQ(following.getMap(), "m");
    }
  }
  // Texts that fill their fields end inside them.
  {
    std::vector<unsigned char> bytes = encoded(goodStatus);
    // Overwrites the three names with no terminator anywhere. Unless decoding ends each at 254
    // characters, a name would run on into the next field or the checksums.
    std::memset(bytes.data() + 17, 'n', 3 * 255);
    NetworkMessageSynchNetworkGameDataStatus received;
    ASSERT_TRUE(received.decode(bytes.data(), bytes.size()));
    EXPECT_EQ(received.getTechCRCFileList(2), std::string(254, 'n'));
    std::vector<unsigned char> hostBytes = encoded(good);
    // Fills the map, tileset and tech names in one stroke, offsets 1 to 765, and leaves the
    // checksums and the count behind them alone.
    std::memset(hostBytes.data() + 1, 'a', 3 * 255);
    NetworkMessageSynchNetworkGameData host;
    ASSERT_TRUE(host.decode(hostBytes.data(), hostBytes.size()));
    EXPECT_EQ(host.getTech(), std::string(254, 'a'));
    EXPECT_FALSE(host.decode(hostBytes.data(), hostBytes.size() - 1)) << "a short header";
  }
  for (const bool hostKind : {false, true}) {
    LoopbackPair pair(firstPort + 2 + hostKind);
    ASSERT_NE(pair.accepted, nullptr);
    std::vector<unsigned char> bytes = hostKind ? encoded(good) : encoded(goodStatus);
    const std::size_t countAt = hostKind ? 778 : 13;
    // One more than the 1500 files a message may list, in the byte order used on the wire.
    const uint32_t count = Shared::Util::toCommonEndian(uint32_t{1501});
    bytes.resize(hostKind ? 782 : 17);
    std::memcpy(bytes.data() + countAt, &count, 4);
    // Supplies the whole claimed list, 255 + 4 bytes for each file, so that decode() has to refuse
    // the count itself and not merely a lack of data.
    bytes.resize(bytes.size() + 1501 * 259, 0);
    std::unique_ptr<NetworkMessageSynchFileList> message;
    if (hostKind) {
      message = std::make_unique<NetworkMessageSynchNetworkGameData>();
    } else {
      message = std::make_unique<NetworkMessageSynchNetworkGameDataStatus>();
    }
    EXPECT_FALSE(message->decode(bytes.data(), bytes.size()));
    EXPECT_EQ(message->getTechCRCFileCount(), 0u);
    // The header and the start of a list; the receiver must not wait for the rest.
    const int sent = static_cast<int>(countAt) + 4 + 64;
    // Sends just the header and 64 bytes of the list, 81 or 846 in all, and leaves the connection
    // open. A receiver that trusted the count would wait here for data that never comes.
    ASSERT_EQ(pair.client.send(bytes.data(), sent), sent);
    KorvaneTest::awaitBytes(*pair.accepted, sent);
    EXPECT_FALSE(message->receive(pair.accepted.get()));
    EXPECT_EQ(message->getTechCRCFileCount(), 0u);
    // Unlike a refused name, after which the next message could still be read, a count past the
    // limit ends the connection.
    EXPECT_FALSE(pair.accepted->isSocketValid()) << "the connection is closed";
  }
}

TEST_F(NetworkMessageSynchTest, PerFileChecksumsAndFileRequestsCrossInBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 4);
  ASSERT_NE(pair.accepted, nullptr);
  for (const bool packed : {false, true}) {
    NetworkMessageSynchNetworkGameDataFileCRCCheck check(1500, 12, 0xCAFEF00Du,
                                                         "techs/t/" + std::string(300, 'f'));
    // Raw, the record is 13 bytes of type and numbers plus a 256-byte name field, 269. Packed, the
    // name becomes a 2-byte length and 255 bytes, 270, so packing makes it one byte longer.
    EXPECT_EQ(wireBytesOf(check, packed, pair).size(), packed ? 270u : 269u);
    NetworkMessageSynchNetworkGameDataFileCRCCheck gotCheck;
    ASSERT_TRUE(sendAndReceive(check, gotCheck, packed, pair));
    EXPECT_EQ(gotCheck.getMessageType(), nmtSynchNetworkGameDataFileCRCCheck);
    EXPECT_EQ(gotCheck.getTotalFileCount(), 1500u);
    EXPECT_EQ(gotCheck.getFileIndex(), 12u);
    EXPECT_EQ(gotCheck.getFileCRC(), 0xCAFEF00Du);
    // The name is 308 characters long before sending; the field holds 255 and a terminator, and
    // the rest is cut without an error.
    EXPECT_EQ(gotCheck.getFileName(), ("techs/t/" + std::string(300, 'f')).substr(0, 255));

    NetworkMessageSynchNetworkGameDataFileGet get("maps/x.kvq");
    // The size doesn't depend on the name: these 10 characters still take the whole field, 1 + 256
    // bytes raw and 1 + 2 + 255 packed.
    EXPECT_EQ(wireBytesOf(get, packed, pair).size(), packed ? 258u : 257u);
    NetworkMessageSynchNetworkGameDataFileGet gotGet;
    ASSERT_TRUE(sendAndReceive(get, gotGet, packed, pair));
    EXPECT_EQ(gotGet.getMessageType(), nmtSynchNetworkGameDataFileGet);
    EXPECT_EQ(gotGet.getFileName(), "maps/x.kvq");
  }
}

}  // namespace
