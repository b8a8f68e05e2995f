// A host whose match screens a client's orders on loopback: a scripted client sends, as its own,
// orders for units that are not its, records the shared state refuses, and its own orders; the
// host runs only the client's own and sends the list it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "network/connection_slot.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "support/fake_slot_server.h"
#include "support/network_namespace.h"
#include "support/wire_client.h"
#include "vrell_game/network/loopback_host_support.h"

namespace {

using namespace CommanderTest;

constexpr int hostPort = 62710;
// Where a record keeps the sender's faction and the ordered unit's faction.
constexpr std::size_t fromFactionOffset = 19;
constexpr std::size_t unitFactionOffset = 22;

NetworkCommand withByte(NetworkCommand record, std::size_t offset, int value) {
  const auto byte = static_cast<int8_t>(value);
  std::memcpy(reinterpret_cast<unsigned char *>(&record) + offset, &byte, 1);
  return record;
}

class CommanderHostTest : public LoopbackHostFixture {
 protected:
  // Faction 0 is the host's, 1 the client's (slot 1), 2 a computer player that the host runs.
  void host() {
    flatWorld(16, 16, 3, [](GameSettings &settings) {
      settings.setFactionControl(1, ctNetwork);
      settings.setFactionControl(2, ctCpu);
      settings.setEnableServerControlledAI(true);
      settings.setFlagTypes1(0);
    });
    hostWithIntroducedClient(hostPort);
    if (HasFatalFailure()) return;
    // The client has loaded the match: the host's wait for its players ends at once.
    NetworkMessageReady loaded(0);
    const unsigned long waiting = server->getSlot(1)->holdSocket()->getDataToRead(true);
    client->send(loaded);
    KorvaneTest::awaitSlotBytes(*server, 1, waiting + loaded.getDataSize());
    server->waitUntilReady(nullptr);
  }
  // A record as the client's world makes it.
  NetworkCommand fromClient(NetworkCommand record) const {
    return withByte(record, fromFactionOffset, 1);
  }
  // The world's updates to the frame, the commander's turn after each.
  void stepTo(int frame) {
    while (world->getFrameCount() < frame) {
      server->update();
      world->update();
      commander->updateNetwork(game());
    }
  }
};

TEST_F(CommanderHostTest, OnlyTheClientsOwnOrdersRunAndTheClientGetsTheListThatRan) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  Unit *hostUnit = placed(0, "tinker", Vec2i(3, 3));
  Unit *computerUnit = placed(2, "tinker", Vec2i(5, 5));
  Unit *ownUnit = placed(1, "delver", Vec2i(7, 7));
  Unit *ownYard = placed(1, "forge_hall", Vec2i(10, 10));
  // The client's world made this unit before the host's does.
  const int laterId = ownYard->getId() + 1;
  const int move = ownUnit->getType()->getFirstCommandTypeOfClass(ccMove)->getId();
  const int build = ownUnit->getType()->getFirstCommandTypeOfClass(ccBuild)->getId();
  const int hostMove = hostUnit->getType()->getFirstCommandTypeOfClass(ccMove)->getId();
  const int forgeHall = ownYard->getType()->getId();

  const std::vector<NetworkCommand> sent = {
      fromClient(NetworkCommand(world, nctGiveCommand, hostUnit->getId(), hostMove, Vec2i(1, 1))),
      fromClient(
          NetworkCommand(world, nctGiveCommand, computerUnit->getId(), hostMove, Vec2i(1, 1))),
      withByte(
          fromClient(NetworkCommand(world, nctGiveCommand, ownUnit->getId(), move, Vec2i(1, 1))),
          unitFactionOffset, 2),
      withByte(
          fromClient(NetworkCommand(nullptr, nctGiveCommand, ownUnit->getId(), 99, Vec2i(1, 1))),
          unitFactionOffset, 1),
      fromClient(NetworkCommand(world, 11, ownUnit->getId(), move)),
      // Facings 0 to 3 only: the first one past them would throw on every peer.
      fromClient(NetworkCommand(world, nctGiveCommand, ownUnit->getId(), build, Vec2i(2, 2),
                                forgeHall, -1, 4)),
      fromClient(NetworkCommand(world, nctGiveCommand, ownUnit->getId(), build, Vec2i(2, 2),
                                forgeHall, -1, 7)),
      fromClient(NetworkCommand(world, nctSetMeetingPoint, ownYard->getId(), -1, Vec2i(500, 3))),
      fromClient(NetworkCommand(world, nctSwitchTeam, 1, 9)),
      fromClient(NetworkCommand(world, nctSwitchTeam, 1, 0)),
      fromClient(NetworkCommand(world, nctSwitchTeamVote, 1, 0, Vec2i(0, 0), 1)),
      fromClient(NetworkCommand(world, nctGiveCommand, ownUnit->getId(), move, Vec2i(9, 9))),
      withByte(fromClient(NetworkCommand(nullptr, nctGiveCommand, laterId, move, Vec2i(4, 4))),
               unitFactionOffset, 1),
      // A build with nothing to place would throw on every peer.
      fromClient(
          NetworkCommand(world, nctGiveCommand, ownUnit->getId(), build, Vec2i(2, 2), 999, -1, 0)),
  };
  NetworkMessageCommandList list(20);
  for (const NetworkCommand &record : sent) ASSERT_TRUE(list.addCommand(&record));
  client->send(list);
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server->update();
    return server->getSlot(1)->getCurrentFrameCount() == 20;
  }));
  stepTo(10);
  Unit *later = placed(1, "delver", Vec2i(12, 3));
  ASSERT_EQ(later->getId(), laterId);
  stepTo(20);

  EXPECT_EQ(hostUnit->getCurrentCommand(), nullptr);
  EXPECT_EQ(computerUnit->getCurrentCommand(), nullptr);
  ASSERT_NE(ownUnit->getCurrentCommand(), nullptr);
  EXPECT_EQ(ownUnit->getCurrentCommand()->getPos(), Vec2i(9, 9));
  ASSERT_NE(later->getCurrentCommand(), nullptr);
  EXPECT_EQ(later->getCurrentCommand()->getPos(), Vec2i(4, 4));
  EXPECT_NE(ownYard->getMeetingPos(), Vec2i(500, 3));
  for (int i = 0; i < world->getFactionCount(); ++i) {
    EXPECT_EQ(world->getFaction(i)->getTeam(), i);
  }

  // The list the host ran reaches the client: the shared-state refusals are in it (every peer
  // drops them alike), the host's refusals are not.
  NetworkMessageCommandList received;
  bool got = false;
  for (int attempt = 0; attempt < 30 && !got; ++attempt) {
    ASSERT_TRUE(client->receive(received, nmtCommandList));
    got = received.getFrameCount() == 20;
  }
  ASSERT_TRUE(got);
  std::vector<std::vector<int>> ran;
  for (int i = 0; i < received.getCommandCount(); ++i) {
    ran.push_back(fieldsOf(*received.getCommand(i)));
  }
  std::vector<std::vector<int>> expected;
  for (std::size_t i : {8u, 9u, 10u, 11u, 12u}) expected.push_back(fieldsOf(sent[i]));
  std::sort(ran.begin(), ran.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ran, expected);

  // The host drops the player whose record names its slot.
  NetworkCommand drop(world, nctDisconnectNetworkPlayer, 1, 1);
  commander->giveNetworkCommand(&drop);
  EXPECT_TRUE(client->closedByHost());
}

}  // namespace
