// The match setup on a real loopback connection: every field of a setup survives both encodings,
// the faction checksums are cut to twenty, and a setup that no peer builds is read whole and
// refused before the receiver's setup changes.
#include "network/network_message_launch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "support/loopback_pair.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using KorvaneTest::LoopbackPair;
using KorvaneTest::receiveBytes;
using KorvaneTest::sendAndReceive;
using KorvaneTest::wireBytesOf;
using namespace Vrell::Game;
using Shared::Util::SystemFlags;

// Apart from the other network test files' ports.
constexpr int firstPort = 61760;

// A setup whose every carried field differs from the defaults.
GameSettings fullSetup() {
  GameSettings settings;
  // Longer than the 255 characters that are carried, so the tests also see the cut.
  settings.setDescription(std::string(300, 'd'));
  settings.setMap("hills");
  settings.setTileset("meadow");
  settings.setTech("kingdoms");
  settings.setScenario("siege");
  settings.setThisFactionIndex(3);
  settings.setFactionCount(6);
  settings.setDefaultUnits(true);
  settings.setDefaultResources(true);
  settings.setDefaultVictoryConditions(true);
  settings.setFogOfWar(false);
  settings.setAllowObservers(true);
  settings.setEnableObserverModeAtEndGame(true);
  settings.setEnableServerControlledAI(true);
  // Above 127: read as a signed byte it would come back as -56.
  settings.setNetworkFramePeriod(200);
  settings.setNetworkPauseGameForLaggedClients(true);
  settings.setPathFinderType(-1);
  // The flags and the three checksums below have their top bit set, which shows whether they stay
  // unsigned on the way.
  settings.setFlagTypes1(0x80000007u);
  settings.setMapCRC(0xF1000001u);
  settings.setTilesetCRC(0xF2000002u);
  settings.setTechCRC(0xF3000003u);
  settings.setAiAcceptSwitchTeamPercentChance(-20);
  settings.setFallbackCpuMultiplier(7);
  settings.setMasterserver_admin(123456789);
  settings.setMasterserver_admin_factionIndex(5);
  settings.setFactionCRCList({{"red", 11}, {"blue", 0xFFFFFFFFu}});
  // The numbers count down while the slot counts up, so swapped or shifted slots show. Slot 0 gets
  // the highest value the receiver accepts: control 11, multiplier index 44, team 8 and start
  // location 7. One more of each is refused in a later test.
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    settings.setFactionTypeName(i, "faction" + std::to_string(i));
    settings.setNetworkPlayerName(i, "player" + std::to_string(i));
    // Too large for 16 bits, so a status stored in a narrower field would be noticed. Slot 4 alone
    // gets a plain 1.
    settings.setNetworkPlayerStatuses(i, i == 4 ? 1 : -70000 - i);
    settings.setNetworkPlayerLanguages(i, "lang" + std::to_string(i));
    settings.setFactionControl(i, static_cast<ControlType>(11 - i));
    settings.setResourceMultiplierIndex(i, 44 - i);
    settings.setTeam(i, 8 - i);
    settings.setStartLocationIndex(i, 7 - i);
    // Longer than its field as well: 59 of the 70 characters arrive. Each slot has its own letter.
    settings.setNetworkPlayerUUID(i, std::string(70, static_cast<char>('a' + i)));
  }
  return settings;
}

using NetworkMessageLaunchTest = KorvaneTest::MessageWireTest;

// Sends the full setup through the socket and rebuilds it into fresh settings, whose text form is
// then compared with the source's. A field that is added to the message but left out of either
// direction shows up here, provided fullSetup sets it and toString prints it.
TEST_F(NetworkMessageLaunchTest, EveryCarriedFieldOfASetupSurvivesBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const GameSettings source = fullSetup();
  // What arrives equals the source but for the texts longer than their fields: the description and
  // the UUIDs.
  GameSettings expected = source;
  expected.setDescription(std::string(255, 'd'));
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    expected.setNetworkPlayerUUID(i, std::string(59, static_cast<char>('a' + i)));
  }
  LoopbackPair pair(firstPort);
  ASSERT_NE(pair.accepted, nullptr);
  for (const bool packed : {false, true}) {
    NetworkMessageLaunch sent(&source, nmtBroadCastSetup);
    NetworkMessageLaunch received;
    // An empty message has no kind yet. The type comes from the wire, which is how one class
    // receives both launches and setups.
    EXPECT_EQ(static_cast<uint8_t>(received.getMessageType()), 255);
    ASSERT_TRUE(sendAndReceive(sent, received, packed, pair));
    EXPECT_EQ(received.getMessageType(), nmtBroadCastSetup);
    GameSettings rebuilt;
    ASSERT_TRUE(received.buildGameSettings(&rebuilt));
    EXPECT_EQ(rebuilt.toString(), expected.toString()) << (packed ? "packed" : "raw");
    EXPECT_EQ(rebuilt.getNetworkFramePeriod(), 200);
    EXPECT_EQ(rebuilt.getPathFinderType(), -1);
    EXPECT_EQ(rebuilt.getFallbackCpuMultiplier(), 7);
    EXPECT_EQ(rebuilt.getMasterserver_admin(), 123456789);
  }
}

// No socket is needed here: the message is built from settings and turned back into settings
// directly. Of 25 checksums f0 to f24, only f0 to f19 come back, in their order.
TEST_F(NetworkMessageLaunchTest, TwentyFactionChecksumsAreCarriedAndAnEmptyListStaysEmpty) {
  std::vector<GameSettings::FactionCRC> many;
  for (int i = 0; i < 25; ++i) many.emplace_back("f" + std::to_string(i), 100 + i);
  const std::vector<GameSettings::FactionCRC> first20(many.begin(), many.begin() + 20);
  struct Case {
    std::vector<GameSettings::FactionCRC> sent, arrived;
  };
  for (const Case &c : {Case{many, first20}, Case{{}, {}}}) {
    GameSettings settings;
    settings.setFactionCRCList(c.sent);
    const NetworkMessageLaunch message(&settings, nmtLaunch);
    GameSettings rebuilt;
    // The old entry must be gone in both cases. With an empty list sent, this proves that the
    // receiver's list is replaced and not just left alone.
    rebuilt.setFactionCRCList({{"stale", 1}});
    ASSERT_TRUE(message.buildGameSettings(&rebuilt));
    EXPECT_EQ(rebuilt.getFactionCRCList(), c.arrived);
  }
  const NetworkMessageLaunch empty;
  // Copies: the record's fields are unaligned.
  EXPECT_EQ(int{empty.getRecord().fallbackCpuMultiplier}, 10);
  EXPECT_EQ(int32_t{empty.getRecord().masterserver_admin}, -1);
  EXPECT_EQ(int32_t{empty.getRecord().masterserver_admin_factionIndex}, -1);
  EXPECT_EQ(int{empty.getRecord().aiAcceptSwitchTeamPercentChance}, 0);
}

// Besides comparing the two kinds, this fixes the sizes and several raw offsets, so an inserted,
// resized or moved field fails here even when both directions of the code agree with each other.
TEST_F(NetworkMessageLaunchTest, LaunchAndSetupShareTheLayoutAndDifferInTheTypeByteOnly) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const GameSettings source = fullSetup();
  LoopbackPair pair(firstPort + 1);
  ASSERT_NE(pair.accepted, nullptr);
  NetworkMessageLaunch launch(&source, nmtLaunch);
  NetworkMessageLaunch setup(&source, nmtBroadCastSetup);
  for (const bool packed : {false, true}) {
    std::vector<unsigned char> launchBytes = wireBytesOf(launch, packed, pair);
    std::vector<unsigned char> setupBytes = wireBytesOf(setup, packed, pair);
    ASSERT_EQ(launchBytes.size(), packed ? 4052u : 3995u);
    ASSERT_EQ(setupBytes.size(), launchBytes.size());
    EXPECT_EQ(launchBytes[0], nmtLaunch);
    EXPECT_EQ(setupBytes[0], nmtBroadCastSetup);
    // Once the type bytes match, the remaining bytes must be the same, because both messages carry
    // the same source.
    setupBytes[0] = nmtLaunch;
    EXPECT_EQ(setupBytes, launchBytes);
    if (!packed) {
      // The expected bytes follow from fullSetup: control 11 - 0 for slot 0, period 200 and path
      // finder -1, which is 0xFF as a byte. The UUIDs begin at 3515 with 60 bytes each, and 3515 +
      // 8 x 60 = 3995 is the end of the raw record.
      EXPECT_EQ(launchBytes[3201], 11) << "slot 0's control";
      EXPECT_EQ(launchBytes[3242], 200) << "the frame period, unsigned";
      EXPECT_EQ(launchBytes[3244], 0xFF) << "path finder -1";
      EXPECT_EQ(std::string(launchBytes.begin() + 3515, launchBytes.begin() + 3515 + 59),
                std::string(59, 'a'));
      EXPECT_EQ(launchBytes[3515 + 59], 0);
    }
  }
}

// The sender builds and sends a bad setup without complaint; the check is made by receive(). It
// has to read the whole message before it refuses, or the next message on the connection would
// start in the middle of this one. After a refusal buildGameSettings() must fail too and change
// nothing.
TEST_F(NetworkMessageLaunchTest, ASetupNoPeerBuildsIsReadWholeAndRefusedBeforeAnythingIsWritten) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The field text is looked up in the log and must match the name and value exactly as the
  // receiver writes them.
  struct Case {
    const char *field;
    std::function<void(GameSettings &)> spoil;
  };
  // The numbers lie just outside their ranges, for example start location 8 where 7 is the last.
  // The frame period is carried as one byte, so 256 arrives as 0 and is logged as 0. The names are
  // refused for a slash, a backslash or a "..".
  const Case cases[] = {
      {"factionCount = 9", [](GameSettings &s) { s.setFactionCount(9); }},
      {"factionCount = -1", [](GameSettings &s) { s.setFactionCount(-1); }},
      {"thisFactionIndex = 8", [](GameSettings &s) { s.setThisFactionIndex(8); }},
      {"thisFactionIndex = -2", [](GameSettings &s) { s.setThisFactionIndex(-2); }},
      {"masterserver_admin_factionIndex = 8",
       [](GameSettings &s) { s.setMasterserver_admin_factionIndex(8); }},
      {"startLocationIndex[2] = 8", [](GameSettings &s) { s.setStartLocationIndex(2, 8); }},
      {"startLocationIndex[0] = -1", [](GameSettings &s) { s.setStartLocationIndex(0, -1); }},
      {"teams[1] = 9", [](GameSettings &s) { s.setTeam(1, 9); }},
      {"factionControls[7] = 12",
       [](GameSettings &s) { s.setFactionControl(7, static_cast<ControlType>(12)); }},
      {"resourceMultiplierIndex[4] = 45",
       [](GameSettings &s) { s.setResourceMultiplierIndex(4, 45); }},
      {"networkFramePeriod = 0", [](GameSettings &s) { s.setNetworkFramePeriod(256); }},
      {"map = ../x", [](GameSettings &s) { s.setMap("../x"); }},
      {"tileset = a/b", [](GameSettings &s) { s.setTileset("a/b"); }},
      {"tech = ..", [](GameSettings &s) { s.setTech(".."); }},
      {"scenario = x\\y", [](GameSettings &s) { s.setScenario("x\\y"); }},
      {"factionTypeNames[3] = ../f", [](GameSettings &s) { s.setFactionTypeName(3, "../f"); }},
  };
  const GameSettings good = fullSetup();
  LoopbackPair pair(firstPort + 2);
  ASSERT_NE(pair.accepted, nullptr);
  for (const Case &c : cases) {
    for (const bool packed : {false, true}) {
      // Every run starts from a fresh copy of the good setup, so exactly one field is wrong and
      // the refusal can't come from an earlier case.
      GameSettings bad = good;
      c.spoil(bad);
      NetworkMessageLaunch refused(&bad, nmtLaunch);
      NetworkMessageLaunch valid(&good, nmtLaunch);
      std::vector<unsigned char> bytes = wireBytesOf(refused, packed, pair);
      const std::vector<unsigned char> next = wireBytesOf(valid, packed, pair);
      // The valid message goes right behind the bad one in the same stream. It can only be read if
      // the refused one was consumed to its last byte.
      bytes.insert(bytes.end(), next.begin(), next.end());

      NetworkMessageLaunch received;
      // Starts as true, so the false expected below has to come from the receiver.
      bool result = true;
      const std::string log = KorvaneTest::debugLogWhile(
          SystemFlags::debugNetwork, [&] { result = receiveBytes(received, bytes, packed, pair); });
      EXPECT_FALSE(result) << c.field;
      EXPECT_NE(log.find(c.field), std::string::npos) << c.field << "\n" << log;
      // The text form is taken before and after the refused build; equal texts mean that no field
      // it shows was written.
      GameSettings untouched;
      untouched.setDescription("mine");
      const std::string before = untouched.toString();
      EXPECT_FALSE(received.buildGameSettings(&untouched)) << c.field;
      EXPECT_EQ(untouched.toString(), before) << c.field;

      NetworkMessageLaunch following;
      // Reads what is left in the socket from the bytes sent above. The encoding has to match the
      // one they were made in.
      KorvaneTest::inEncoding(packed, [&] {
        EXPECT_TRUE(following.receive(pair.accepted.get())) << "after " << c.field;
      });
      GameSettings rebuilt;
      EXPECT_TRUE(following.buildGameSettings(&rebuilt)) << c.field;
      EXPECT_EQ(rebuilt.getMap(), "hills");
      // Nothing may remain: the two messages together account for every byte sent.
      EXPECT_FALSE(pair.accepted->hasDataToRead());
    }
  }
}

// A peer may fill a text field to its last byte. The receiver must then treat that byte as the
// end, and not read on into the next field or, for the last UUID, past the record.
TEST_F(NetworkMessageLaunchTest, TextsWithoutATerminatorEndInsideTheirFields) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const GameSettings source = fullSetup();
  NetworkMessageLaunch sent(&source, nmtLaunch);
  LoopbackPair pair(firstPort + 3);
  ASSERT_NE(pair.accepted, nullptr);
  // Only the raw form is changed, since the offsets below belong to its layout. The UUID of slot 7
  // starts at 3515 + 420 = 3935 and fills the last 60 bytes.
  std::vector<unsigned char> bytes = wireBytesOf(sent, false, pair);
  std::memset(bytes.data() + 1, 'd', 256);             // description
  std::memset(bytes.data() + 257, 'm', 60);            // map
  std::memset(bytes.data() + 1921, 'n', 60);           // the first faction checksum's name
  std::memset(bytes.data() + 3515 + 7 * 60, 'u', 60);  // the last UUID, the record's end
  NetworkMessageLaunch received;
  ASSERT_TRUE(receiveBytes(received, bytes, false, pair));
  // Each text comes out one character shorter than its field: 255 of 256 for the description and
  // 59 of 60 for the others.
  EXPECT_EQ(received.getDescription(), std::string(255, 'd'));
  EXPECT_EQ(received.getMap(), std::string(59, 'm'));
  GameSettings rebuilt;
  ASSERT_TRUE(received.buildGameSettings(&rebuilt));
  EXPECT_EQ(rebuilt.getFactionCRCList().at(0).first, std::string(59, 'n'));
  EXPECT_EQ(rebuilt.getNetworkPlayerUUID(7), std::string(59, 'u'));
}

}  // namespace
