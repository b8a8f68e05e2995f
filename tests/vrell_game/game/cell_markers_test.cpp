// The cell markers, highlights and unit highlights of a match on a map of the pack: the limit per
// player, notes, which faction may take a marker away, one network highlight per faction, the
// sonar, the ageing, and the records of peers that point outside the factions or the map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/console.h"
#include "game/game.h"
#include "game/marked_cell.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "match_kit/tech_type_builder.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/content_pack.h"
#include "support/fake_endpoint.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "util/checksum.h"
#include "world/map.h"
#include "world/world.h"

using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::Vec2i;
using Vrell::Game::Faction;
using Vrell::Game::MarkedCell;
using Vrell::Game::NetworkManager;
using Vrell::Game::UnMarkedCell;

namespace {

// Stands in for the network connection. What the game sends is noted in order instead of
// transmitted, and records queued through the base class play the part of messages from other
// peers.
class MarkerPeer : public KorvaneTest::FakeEndpoint {
 public:
  // The base receives the address of a member that is constructed after it, so its constructor may
  // keep the pointer but must not lock the mutex yet.
  MarkerPeer() : KorvaneTest::FakeEndpoint(&mutex) {}
  struct Sent {
    std::string kind;
    Vec2i pos;
    int factionIndex;
    std::string note;
    int playerIndex;
  };
  void sendMarkCellMessage(const Vec2i &pos, int factionIndex, const std::string &note,
                           int playerIndex) override {
    sent.push_back({"mark", pos, factionIndex, note, playerIndex});
  }
  void sendUnMarkCellMessage(const Vec2i &pos, int factionIndex) override {
    // Unmark and highlight messages carry neither note nor player, so an empty note and -1 fill
    // those fields.
    sent.push_back({"unmark", pos, factionIndex, "", -1});
  }
  void sendHighlightCellMessage(const Vec2i &pos, int factionIndex) override {
    sent.push_back({"highlight", pos, factionIndex, "", -1});
  }
  Shared::Platform::Mutex mutex;
  std::vector<Sent> sent;
};

// The using declarations make the per-frame network steps callable from the tests, which run them
// one at a time without a game loop.
class MarkerGame : public KorvaneTest::FakeGame {
 public:
  using Game::updateNetworkHighligtedCells;
  using Game::updateNetworkMarkedCells;
  using Game::updateNetworkUnMarkedCells;
};

class CellMarkersTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    // Created before the game, so that the sounds the match plays are recorded for sonars().
    sound = std::make_unique<KorvaneTest::RecordingSoundRenderer>();
    TechTypeBuilder::nameFaction(factionType, "brinefolk", {});
    game = std::make_unique<MarkerGame>();
    Shared::Util::Checksum checksum;
    Vrell::Game::LoadedFileList files;
    const std::string root = KorvaneTest::contentRoot();
    // The day clock's length, which the tileset's loading reads.
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"}});
    game->fakeWorld->loadTileset({root + "tilesets"}, "reedmere", &checksum, files);
    game->fakeWorld->loadTech({root + "techs"}, "tideforge", {"brinefolk"}, &checksum, files);
    game->fakeWorld->loadMap(KorvaneTest::contentRoot() + "maps/stone_ring.kvq", &checksum);
    // Factions 0 and 1 share team 0; faction 2 is of team 1. Start locations are the indices.
    for (int i = 0; i < 3; ++i) {
      factions.push_back(TechTypeBuilder::ownedFaction(i, i < 2 ? 0 : 1));
      TechTypeBuilder::setFactionType(*factions.back(), &factionType);
      TechTypeBuilder::setStartLocationIndex(*factions.back(), i);
      // The world receives plain pointers; the fixture's vector owns the factions and has to
      // outlive their use by the world.
      game->fakeWorld->addFaction(factions.back().get());
    }
    // Faction 0 is the local player, so team 0 is the own team when the sonar is decided.
    game->fakeWorld->setThisFactionIndex(0);
    auto own = std::make_unique<MarkerPeer>();
    // Taken before the move, which leaves the unique_ptr empty. The network manager owns the peer
    // from then on, so this pointer is valid until its end() is called.
    peer = own.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrServer, std::move(own));
  }
  void TearDown() override {
    // The world lets go of the borrowed factions first, then the game goes, and only then the
    // network interface and the sound renderer it worked with.
    game->fakeWorld->clearFactions();
    game.reset();
    NetworkManager::getInstance().end();
    sound.reset();
    KorvaneTest::overrideGameSettings({{"DayTime", ""}});
    KorvaneTest::setPathCache("data", "");
  }
  const Faction *faction(int i) const { return factions[static_cast<std::size_t>(i)].get(); }
  MarkedCell markerOf(int i, const Vec2i &pos, const std::string &note = "n") const {
    // The position is the marker's target on the map. The cell under which the game files it is
    // passed separately to addMarkedCell.
    return MarkedCell(pos, faction(i), note, i);
  }
  int sonars() const {
    int count = 0;
    for (const auto *s : sound->played) {
      // The comparison adds 1 or 0. It is made by pointer, so other sounds played during the match
      // do not count.
      count += s == Vrell::Game::CoreData::getInstance().getMarkerSound();
    }
    return count;
  }
  // Four columns past the map's width but in a valid row, so x alone puts it outside.
  Vec2i offMap() const { return Vec2i(game->getWorld()->getMap()->getW() + 4, 2); }

  std::unique_ptr<KorvaneTest::RecordingSoundRenderer> sound;
  Vrell::Game::FactionType factionType;
  std::vector<std::unique_ptr<Faction>> factions;
  std::unique_ptr<MarkerGame> game;
  MarkerPeer *peer = nullptr;
};

TEST_F(CellMarkersTest, APlayerPlacesFiveMarkersAndThenGetsTheLimitLine) {
  // The key has half the target's coordinates: the marker for map position (2 * i, 2) is filed
  // under cell (i, 1).
  for (int i = 0; i < 5; ++i) game->addMarkedCell(Vec2i(i, 1), markerOf(0, Vec2i(2 * i, 2)));
  game->addMarkedCell(Vec2i(7, 7), markerOf(1, Vec2i(14, 14)));
  game->startMarkCell();
  EXPECT_FALSE(game->getMarkCellMode());
  EXPECT_EQ(game->getConsole()->getLine(0).text, "Markers at most: 5");

  // Five markers remain, four of player 0 and one of player 1. A limit on the total would still
  // refuse; counting by player allows the fifth.
  game->removeMarkedCell(Vec2i(0, 1), faction(0));
  game->startMarkCell();
  EXPECT_TRUE(game->getMarkCellMode()) << "another player's marker does not count";
}

TEST_F(CellMarkersTest, ANoteIsDecodedLocallyAndInTheMessageAndACancelledNoteAddsNothing) {
  // The second argument marks the input as cancelled, so neither a local marker nor a message may
  // come of it.
  game->processInputText("never", true);
  EXPECT_TRUE(game->getCellMarkers().empty());
  EXPECT_TRUE(peer->sent.empty());

  // The note holds a backslash and a letter, as typed by a player. It has to be decoded before
  // both storing and sending, or the peers would show other text than the local game.
  game->addMarkedCell(Vec2i(3, 4), markerOf(0, Vec2i(6, 8), "gold\\nhere\\tnow"));
  EXPECT_EQ(game->getCellMarkers().at(Vec2i(3, 4)).note, "gold\nhere\tnow");
  ASSERT_EQ(peer->sent.size(), 1u);
  EXPECT_EQ(peer->sent[0].kind, "mark");
  // The message carries the map position (6, 8), not the cell key (3, 4).
  EXPECT_EQ(peer->sent[0].pos, Vec2i(6, 8));
  EXPECT_EQ(peer->sent[0].factionIndex, 0);
  EXPECT_EQ(peer->sent[0].note, "gold\nhere\tnow");
  EXPECT_EQ(peer->sent[0].playerIndex, 0);
}

TEST_F(CellMarkersTest, AMarkerIsReplacedOnItsCellButRemovedOnlyByItsFaction) {
  game->addMarkedCell(Vec2i(3, 4), markerOf(1, Vec2i(6, 8), "theirs"));
  // Both markers use cell (3, 4) but different targets. The cell is the key, so the second
  // replaces the first although another faction placed it.
  game->addMarkedCell(Vec2i(3, 4), markerOf(0, Vec2i(7, 9), "mine"));
  ASSERT_EQ(game->getCellMarkers().size(), 1u);
  EXPECT_EQ(game->getCellMarkers().at(Vec2i(3, 4)).note, "mine");
  // Drops the two mark messages, so the checks below see just what the removals send.
  peer->sent.clear();

  game->removeMarkedCell(Vec2i(3, 4), faction(1));
  EXPECT_EQ(game->getCellMarkers().size(), 1u) << "another faction's marker stays";
  EXPECT_TRUE(peer->sent.empty());
  game->removeMarkedCell(Vec2i(3, 4), faction(0));
  EXPECT_TRUE(game->getCellMarkers().empty());
  ASSERT_EQ(peer->sent.size(), 1u);
  EXPECT_EQ(peer->sent[0].kind, "unmark");
  // The position comes from the stored marker. Doubling the cell (3, 4) would give (6, 8) instead.
  EXPECT_EQ(peer->sent[0].pos, Vec2i(7, 9));
  EXPECT_EQ(peer->sent[0].factionIndex, 0);
}

TEST_F(CellMarkersTest, HighlightsKeepOnePerNetworkFactionAndPlayTheSonarForTheOwnTeam) {
  MarkedCell enemy(Vec2i(2, 2), faction(2), "none", 2);
  // The faction index is what makes this a network highlight, and it decides which earlier one is
  // replaced. Highlights from markerOf leave it unset and therefore pile up.
  enemy.factionIndex = 2;
  game->addHighlightedCell(enemy);
  enemy.targetPos = Vec2i(4, 4);
  // A highlight arriving with no life left gets the default of 200, while a positive count is
  // kept, as the script's 7 in the next test shows.
  enemy.aliveCount = 0;
  game->addHighlightedCell(enemy);
  ASSERT_EQ(game->getHighlightedCells().size(), 1u);
  EXPECT_EQ(game->getHighlightedCells()[0].targetPos, Vec2i(4, 4));
  EXPECT_EQ(game->getHighlightedCells()[0].aliveCount, 200);
  EXPECT_EQ(sonars(), 0) << "another team's ping is silent";

  game->addHighlightedCell(markerOf(1, Vec2i(6, 6)));
  game->addHighlightedCell(markerOf(1, Vec2i(8, 8)));
  MarkedCell nobody(Vec2i(10, 10), nullptr, "none", -1);
  game->addHighlightedCell(nobody);
  // One enemy highlight, two of the teammate and one without a faction make four.
  EXPECT_EQ(game->getHighlightedCells().size(), 4u) << "local pings never replace each other";
  // Two pings from faction 1, which shares team 0, and one from nobody: a highlight without a
  // faction is heard too.
  EXPECT_EQ(sonars(), 3);

  game->fakeWorld->setThisFactionIndex(-1);  // a headless host
  // With no faction of its own the host has no team to compare with. The highlight must still be
  // stored, without a sound and without using -1 as an index.
  EXPECT_NO_THROW(game->addHighlightedCell(nobody));
  EXPECT_EQ(sonars(), 3);
  EXPECT_EQ(game->getHighlightedCells().size(), 5u);
}

TEST_F(CellMarkersTest, AHighlightLivesThrough201UpdatesAndAScriptsFlashCountIsItsLife) {
  game->addHighlightedCell(markerOf(0, Vec2i(2, 2)));
  // Each update takes one from the count of 200. At 0 the highlight is still kept, and the
  // following update removes it.
  for (int i = 0; i < 200; ++i) game->updateNetworkHighligtedCells();
  ASSERT_EQ(game->getHighlightedCells().size(), 1u);
  EXPECT_EQ(game->getHighlightedCells()[0].aliveCount, 0);
  game->updateNetworkHighligtedCells();
  EXPECT_TRUE(game->getHighlightedCells().empty());

  // The last argument is the flash count, stored as the life in place of the default 200.
  game->getWorld()->showMarker(Vec2i(6, 8), 1, "look", 7);
  ASSERT_EQ(game->getHighlightedCells().size(), 1u);
  EXPECT_EQ(game->getHighlightedCells()[0].aliveCount, 7);
  ASSERT_FALSE(peer->sent.empty());
  EXPECT_EQ(peer->sent.back().kind, "highlight");
  EXPECT_EQ(peer->sent.back().factionIndex, 1);
}

TEST_F(CellMarkersTest, ReceivedRecordsOutsideTheFactionsOrTheMapAreDropped) {
  MarkedCell bad(Vec2i(6, 8), -1, "x", -1);
  // The three factions have the indices 0 to 2, so 3 is the first one outside.
  bad.factionIndex = 3;
  peer->addMarkedCell(bad);
  peer->addMarkedCell(MarkedCell(offMap(), -1, "x", -1));
  peer->addMarkedCell(MarkedCell(Vec2i(-2, 4), -1, "x", -1));
  // Map positions (0, 20) to (10, 20) become cells (0, 10) to (5, 10). The sixth is over player
  // 2's limit, so the limit holds for received markers as well as for the player's own.
  for (int i = 0; i < 6; ++i) peer->addMarkedCell(MarkedCell(Vec2i(2 * i, 20), 2, "p", 2));
  game->updateNetworkMarkedCells();
  EXPECT_EQ(game->getCellMarkers().size(), 5u) << "past five of one player, then the bad ones";
  // The record brought just the index 2; the update looked up the faction for it, which is why the
  // range has to be checked first.
  EXPECT_EQ(game->getCellMarkers().at(Vec2i(0, 10)).faction, faction(2));
  EXPECT_EQ(game->getCellMarkers().count(Vec2i(5, 10)), 0u);

  // Of the three requests, the first names a marker of faction 2 on behalf of faction 1 and the
  // second lies off the map. The third is valid and clears cell (1, 10), so 5 - 1 = 4 remain.
  peer->addUnMarkedCell(UnMarkedCell(Vec2i(0, 20), nullptr, 1));
  peer->addUnMarkedCell(UnMarkedCell(offMap(), nullptr, 2));
  peer->addUnMarkedCell(UnMarkedCell(Vec2i(2, 20), nullptr, 2));
  game->updateNetworkUnMarkedCells();
  EXPECT_EQ(game->getCellMarkers().size(), 4u) << "only faction 2 takes its marker away";
  EXPECT_EQ(game->getCellMarkers().count(Vec2i(1, 10)), 0u);

  MarkedCell hostile(Vec2i(4, 4), -1, "none", -1);
  hostile.factionIndex = 9;
  peer->setHighlightedCell(hostile);
  // A bad index and a bad position come before the valid record, which shows that a dropped record
  // does not stop the ones behind it.
  peer->setHighlightedCell(MarkedCell(offMap(), -1, "none", -1));
  peer->setHighlightedCell(MarkedCell(Vec2i(4, 4), 1, "none", 1));
  game->updateNetworkHighligtedCells();
  ASSERT_EQ(game->getHighlightedCells().size(), 1u);
  EXPECT_EQ(game->getHighlightedCells()[0].faction, faction(1));
  EXPECT_EQ(sonars(), 1);

  // This destroys the peer, so the pointer must not be used from here on. TearDown calls end()
  // again, which therefore has to work without an interface.
  NetworkManager::getInstance().end();
  try {
    game->updateNetworkUnMarkedCells();
    FAIL() << "no interface";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    // The error names the function and the failed condition. Two substrings are checked, so the
    // line number between them may change.
    EXPECT_THAT(e.what(), testing::HasSubstr("In [game_cell_markers.cpp::Vrell::Game::Game::"
                                             "updateNetworkUnMarkedCells"));
    EXPECT_THAT(e.what(), testing::HasSubstr("gameNetworkInterface==NULL"));
  }
}

}  // namespace
