// The host lobby's model over a data root of its own: the map list with its player-count filter,
// the tileset, tech-tree and faction lists, the map summary, the faction and map previews, and
// the helpers the rest of the lobby calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "menu/menu_state_custom_game.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/fake_renderer.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/watched_port.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::LobbyContent;
using testing::HasSubstr;
using testing::StartsWith;

// The display forms of the maps the fixture writes, in the order of their raw names.
const std::vector<std::string> allMapsShown{"Duel Strait", "Eight Isles", "Split Estuary",
                                            "Three Fords"};

// Fixture in which each test runs on a lobby content folder written for it and a headless menu.
// SetUp stops short of opening a lobby, because many tests first add maps, move folders or
// override settings that the lobby reads while it opens; they call open() when that is done.
class HostLobbyModelTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    content = KorvaneTest::writeLobbyContent(KorvaneTest::testScratchFolder("lobby"));
    KorvaneTest::useLobbyContent(content);
  }
  void TearDown() override {
    // The lobby goes first, while the content and the menu it was built on are still in place.
    lobby.reset();
    KorvaneTest::restoreLobbyContent();
    // Setting overrides outlive the fixture object, so the names a test chose are blanked here;
    // otherwise the next lobby would open on them.
    KorvaneTest::overrideGameSettings(
        {{"InitialMap", ""}, {"InitialTechTree", ""}, {"FactionPreview", ""}});
    // The switch is static. Resetting it here rather than at the end of the test that sets it also
    // covers a test left early by a failed ASSERT.
    Shared::Graphics::VideoPlayer::setDisabled(false);
    KorvaneTest::closeHeadlessMenu();
  }
  // Builds a fresh lobby and returns a reference that holds until the next open() or TearDown. The
  // old lobby is destroyed before the new one is constructed; assigning alone would leave both
  // alive for a moment. If the constructor throws, the pointer stays empty.
  MenuStateCustomGame &open() {
    lobby.reset();
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr);
    return *lobby;
  }
  // The text of the error that the call raises; "" when it raises none.
  template <typename F>
  static std::string errorOf(F call) {
    // Only std::exception and its descendants are turned into text; anything else thrown passes
    // through and fails the test.
    try {
      call();
    } catch (const std::exception &e) {
      return e.what();
    }
    return "";
  }

  // Passed to openHeadlessMenu in SetUp and declared ahead of the lobby, so it is destroyed after
  // it.
  KorvaneTest::SilentRenderer renderer;
  LobbyContent content;
  std::unique_ptr<MenuStateCustomGame> lobby;
};

TEST_F(HostLobbyModelTest, TheMapFilterSortsThePlayableMapsByPlayerCount) {
  MenuStateCustomGame &host = open();
  EXPECT_EQ(host.getMapFiles(), LobbyContent::mapNames()) << "the 0- and 9-player maps are out";
  EXPECT_EQ(host.getMapList().getItems(), allMapsShown);
  // Pairs a filter entry with the raw map names it should leave, in list order. No map in the
  // content has five players or one, so those two filters give empty lists.
  struct Case {
    std::string filter;
    std::vector<std::string> maps;
  };
  const Case cases[] = {
      {Lang::getInstance().get("All"), LobbyContent::mapNames()},
      {"2", {"duel_strait"}},
      {"3", {"three_fords"}},
      {"4", {"split_estuary"}},
      {"8", {"eight_isles"}},
      {"5", {}},
      {"1", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filter);
    host.getMapFilterList().setSelectedItem(c.filter);
    // The position of the filter entry doubles as the index into the sorted maps, so the filter's
    // items and those groups must keep the same order.
    const int filter = host.getMapFilterList().getSelectedItemIndex();
    EXPECT_EQ(host.getPlayerSortedMaps()[static_cast<std::size_t>(filter)], c.maps);
    host.getMapListBox().setSelectedItemIndex(0);
    // Index 0 is already past the end of an empty list, so the lookup throws instead of returning
    // a blank name.
    if (c.maps.empty()) {
      EXPECT_THROW(host.getCurrentMapFile(), std::out_of_range);
    } else {
      EXPECT_EQ(host.getCurrentMapFile(), c.maps[0]);
      // The size is the first index past the end: 1 for the filter "2" with its single map, 4 for
      // the unfiltered list.
      host.getMapListBox().setSelectedItemIndex(static_cast<int>(c.maps.size()));
      EXPECT_THROW(host.getCurrentMapFile(), std::out_of_range);
    }
  }
}

TEST_F(HostLobbyModelTest, AScenarioJoinsItsOwnMapsWithoutDuplicatesAndFiltersToItsMap) {
  const std::string scenarioFolder = content.dataRoot + "scenarios/harbour_watch/";
  // Four players, the same as split_estuary, so that the filter set for the scenario has a second
  // map to show besides the scenario's own.
  KorvaneTest::writeModelMap(scenarioFolder + "harbour_isle.kvq", 4);
  MenuStateCustomGame &host = open();
  EXPECT_EQ(host.getScenarioFiles(), std::vector<std::string>{"harbour_watch"})
      << "the scenario without a network slot is not offered";

  // Naming a scenario merges its folder's maps into the sorted list, which puts harbour_isle
  // between eight_isles and split_estuary.
  host.setupMapList("harbour_watch");
  EXPECT_EQ(host.getMapFiles(),
            (std::vector<std::string>{"duel_strait", "eight_isles", "harbour_isle", "split_estuary",
                                      "three_fords"}));
  // The filter moves to the player count of the scenario's map, and the shown list is narrowed
  // with it: two entries out of five.
  EXPECT_EQ(host.getMapFilterList().getSelectedItem(), "4");
  EXPECT_EQ(host.getMapList().getItems(),
            (std::vector<std::string>{"Harbour Isle", "Split Estuary"}));
}

TEST_F(HostLobbyModelTest, InitialMapAndTechTreeNameTheDisplayFormAndTheLastMatchWins) {
  // A second map that shows as "Three Fords", sorted first by its upper-case letter.
  KorvaneTest::writeModelMap(content.userDataRoot + "maps/Three_Fords.kvq", 3);
  // Settings are matched against the display form. "split_estuary" therefore finds nothing and
  // falls back to index 0, while "Split Estuary" gives 3. "Three Fords" fits the entries at 0 and
  // 4, and the later one is taken.
  struct Case {
    const char *initialMap;
    int mapIndex;
    const char *initialTechTree;
    int techIndex;
  };
  // Raw names: Three_Fords, duel_strait, eight_isles, split_estuary, three_fords; tarnholm,
  // tideforge.
  const Case cases[] = {
      {"Split Estuary", 3, "Tideforge", 1},
      {"split_estuary", 0, "tideforge", 0},
      {"Three Fords", 4, "Nowhere", 0},
      {"Nowhere", 0, "Tarnholm", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.initialMap);
    // Must come before open(), since the constructor is what turns these settings into a
    // selection.
    KorvaneTest::overrideGameSettings(
        {{"InitialMap", c.initialMap}, {"InitialTechTree", c.initialTechTree}});
    MenuStateCustomGame &host = open();
    // Opening selects what the setups return.
    EXPECT_EQ(host.getMapList().getSelectedItemIndex(), c.mapIndex);
    EXPECT_EQ(host.getTechTreeList().getSelectedItemIndex(), c.techIndex);
    // Called again directly, the setups must return the index that opening selected.
    EXPECT_EQ(host.setupMapList(""), c.mapIndex);
    EXPECT_EQ(host.setupTechList(""), c.techIndex);
  }
}

TEST_F(HostLobbyModelTest, EmptyFoldersFailInTheScreensWrappedForm) {
  struct Case {
    const char *folder;
    const char *operation;
    const char *message;
  };
  const Case cases[] = {
      {"maps", "setupMapList", "No maps were found!"},
      {"tilesets", "setupTilesetList", "No tile-sets were found!"},
      {"techs", "setupTechList", "No tech-trees were found!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    // Opened while the folders are still there, because the constructor needs them too.
    MenuStateCustomGame &host = open();
    // Both roots are searched, so the folder has to vanish from each. The name "moved" is reused
    // on every pass, which works only because the folders are moved back at the end of the loop
    // body.
    std::filesystem::rename(content.dataRoot + c.folder, content.dataRoot + "moved");
    std::filesystem::rename(content.userDataRoot + c.folder, content.userDataRoot + "moved");
    const std::string error = errorOf([&] {
      // Wrapping one side in std::string makes this compare characters; two char pointers would be
      // compared by address.
      if (c.folder == std::string("maps")) host.setupMapList("");
      if (c.folder == std::string("tilesets")) host.setupTilesetList("");
      if (c.folder == std::string("techs")) host.setupTechList("");
    });
    // The space after the operation closes the name, so a longer function name that merely begins
    // the same would not match.
    EXPECT_THAT(error,
                StartsWith(std::string("In [menu_state_custom_game.cpp::") + c.operation + " "));
    EXPECT_THAT(error, HasSubstr(std::string("\nError detected:\n") + c.message + "\n"));
    // Opening the lobby fails the same way.
    EXPECT_THAT(errorOf([&] { open(); }), HasSubstr(c.message));
    // The checks above are EXPECTs, which do not leave the loop, so the folders return even after
    // a mismatch and the next pass can open its lobby.
    std::filesystem::rename(content.dataRoot + "moved", content.dataRoot + c.folder);
    std::filesystem::rename(content.userDataRoot + "moved", content.userDataRoot + c.folder);
  }
}

TEST_F(HostLobbyModelTest, AnUnreadableMapNamesItsFileAndTheReason) {
  MenuStateCustomGame &host = open();
  Shared::Map::MapInfo info;
  const std::string missing = content.dataRoot + "maps/absent.kvq";
  EXPECT_THAT(errorOf([&] { host.loadMapInfo(missing, &info, false); }),
              StartsWith("Error loading map file: [" + missing + "] msg: "));
  const std::string cut = content.dataRoot + "maps/cut.kvq";
  // A valid map cut to its first 600 bytes: unlike the absent file it is there to be opened, but
  // its data ends early.
  KorvaneTest::writeFile(
      cut, KorvaneTest::readFile(content.dataRoot + "maps/duel_strait.kvq").substr(0, 600));
  const std::string error = errorOf([&] { host.loadMapInfo(cut, &info, true); });
  EXPECT_THAT(error, StartsWith("Error loading map file: [" + cut + "] msg: "));
  // The prefix check alone would also accept a message with nothing after "msg: "; the length
  // shows that at least one character of reason follows.
  EXPECT_GT(error.size(), ("Error loading map file: [" + cut + "] msg: ").size())
      << "the reason follows";
}

TEST_F(HostLobbyModelTest, TheMapSummaryShowsTheRowsOfItsPlayersAndARejectedHeaderChangesNothing) {
  MenuStateCustomGame &host = open();
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    // Multiplier lists are shown on even slots and block buttons on odd ones. With this mixed
    // pattern, code that switched all of them on or all of them off would be noticed.
    host.getMultiplierList(i).setVisible(i % 2 == 0);
    host.getBlockButton(i).setVisible(i % 2 == 1);
  }
  // Reads which slots are shown, taking the player label as the measure and requiring the slot's
  // other widgets to agree with it. The checks are EXPECTs because ASSERT can only be used in a
  // function returning void, and this one returns the rows.
  const auto rowsShown = [&host] {
    std::vector<bool> shown;
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      const bool row = host.getPlayerLabel(i).getVisible();
      EXPECT_EQ(host.getPlayerNameLabel(i).getVisible(), row);
      EXPECT_EQ(host.getControlList(i).getVisible(), row);
      EXPECT_EQ(host.getFactionList(i).getVisible(), row);
      EXPECT_EQ(host.getTeamList(i).getVisible(), row);
      EXPECT_EQ(host.getNetStatusLabel(i).getVisible(), row);
      EXPECT_EQ(host.getMultiplierList(i).getVisible(), i % 2 == 0) << "left alone";
      EXPECT_EQ(host.getBlockButton(i).getVisible(), i % 2 == 1) << "left alone";
      shown.push_back(row);
    }
    return shown;
  };
  Shared::Map::MapInfo info;
  // The eight-player map comes first so that every row is visible; the four-player map after it
  // then has to hide slots 4 to 7, not just show 0 to 3.
  host.loadMapInfo(content.userDataRoot + "maps/eight_isles.kvq", &info, true);
  EXPECT_EQ(info.players, 8);
  EXPECT_EQ(rowsShown(), std::vector<bool>(8, true));
  const std::string split = content.dataRoot + "maps/split_estuary.kvq";
  host.loadMapInfo(split, &info, true);
  EXPECT_EQ(info.players, 4);
  EXPECT_EQ(info.description, "Max players: 4\nSize: 32 x 32");
  const std::vector<bool> fourRows{true, true, true, true, false, false, false, false};
  EXPECT_EQ(rowsShown(), fourRows);
  EXPECT_EQ(host.getMapPreview().getLoadedFilePath(), split);

  // Player counts of 0 and 9 lie outside the eight slots. Such a map raises no error: the rows and
  // the preview stay those of split_estuary, loaded before.
  for (const char *rejected : {"no_players", "nine_players"}) {
    SCOPED_TRACE(rejected);
    host.loadMapInfo(content.dataRoot + "maps/" + rejected + ".kvq", &info, true);
    EXPECT_EQ(rowsShown(), fourRows);
    EXPECT_EQ(host.getMapPreview().getLoadedFilePath(), split);
  }
}

TEST_F(HostLobbyModelTest, SlotsTakeTheFactionsInTurnAndObserversGoWhenNoLongerAllowed) {
  // Given in display form, as the lobby matches this setting against the names it shows.
  KorvaneTest::overrideGameSettings({{"InitialTechTree", "Tideforge"}});
  MenuStateCustomGame &host = open();
  const std::vector<std::string> factions{"brinefolk", "emberkin", "reefguard", "*Random*"};
  EXPECT_EQ(host.getFactionFiles(), factions);
  EXPECT_EQ(host.getFactionList(0).getItems(),
            (std::vector<std::string>{"Brinefolk", "Emberkin", "Reefguard", "*Random*"}));
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    // The list has four entries with *Random* last, so slot 3 starts on *Random*, slot 4 begins
    // again with Brinefolk and slot 7 ends on *Random*. Teams do not wrap: slot 7 is in team 8.
    EXPECT_EQ(host.getFactionList(i).getSelectedItemIndex(), i % 4) << "slot " << i;
    EXPECT_EQ(host.getTeamList(i).getSelectedItem(), std::to_string(i + 1));
  }

  host.getAllowObserversBox().setValue(true);
  // The faction list is checked only after this call, which rebuilds it from the observer box;
  // *Observer* is added after *Random*.
  host.reloadFactions(true, "");
  std::vector<std::string> withObserver = factions;
  withObserver.push_back("*Observer*");
  EXPECT_EQ(host.getFactionFiles(), withObserver);
  for (int slot : {2, 5}) {
    host.getFactionList(slot).setSelectedItem("*Observer*");
    // A team other than the slot's starting one, so that the reset to "1" further down can be
    // seen.
    host.getTeamList(slot).setSelectedItem("9");
  }
  // Slot 1 starts on Emberkin. Moving it to Reefguard lets the last checks tell a kept choice from
  // factions dealt out anew.
  host.getFactionList(1).setSelectedItem("Reefguard");

  host.getAllowObserversBox().setValue(false);
  host.reloadFactions(true, "");
  EXPECT_EQ(host.getFactionFiles(), factions);
  for (int slot : {2, 5}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(host.getFactionList(slot).getSelectedItem(), "*Observer*");
    // A slot that loses its observer goes to team "1", not back to its starting team, which would
    // be 3 for slot 2 and 6 for slot 5.
    EXPECT_EQ(host.getTeamList(slot).getSelectedItem(), "1");
  }
  EXPECT_EQ(host.getFactionList(1).getSelectedItem(), "Reefguard") << "kept";
  EXPECT_EQ(host.getTeamList(1).getSelectedItem(), "2");
}

TEST_F(HostLobbyModelTest, ATechTreeWithoutFactionsOffersOnlyRandomAndSaysWhy) {
  // The tree has a definition but no factions, and is written before open() so that the lobby
  // lists it.
  KorvaneTest::writeFile(content.userDataRoot + "techs/bare_tree/bare_tree.xml", "<tech-tree/>");
  MenuStateCustomGame &host = open();
  host.getTechTreeList().setSelectedItem("Bare Tree");
  host.reloadFactions(false, "");
  EXPECT_EQ(host.getFactionFiles(), std::vector<std::string>{"*Random*"});
  EXPECT_EQ(host.getFactionList(7).getItems(), std::vector<std::string>{"*Random*"});
  // The problem is left pending as a general error rather than thrown, so the lobby stays usable
  // with *Random* in its slots, the last one included.
  EXPECT_TRUE(host.isGeneralErrorPending());
  EXPECT_EQ(host.getGeneralErrorText(), "[#2] There are no factions for the tech tree [bare_tree]");
}

// The record the lobby shows: the host in slot 0 with the faction on the tideforge tree.
GameSettings hostRecord(const std::string &techTree, const std::string &faction) {
  // Takes raw names, not display forms. This faction index and the single faction entry are both
  // 0, so the preview finds its folder through that entry.
  GameSettings record;
  record.setTech(techTree);
  record.setFactionCount(1);
  record.setFactionControl(0, ctHuman);
  record.setFactionTypeName(0, faction);
  record.setThisFactionIndex(0);
  return record;
}

TEST_F(HostLobbyModelTest, TheFactionPreviewChoosesVideoOrPictureAndRestoresTheMusic) {
  KorvaneTest::ContentPackGraphics graphics;
  // Without a video back end the choice falls through to the picture, which shows it was made.
  Shared::Graphics::VideoPlayer::setDisabled(true);
  MenuStateCustomGame &host = open();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  const float configured =
      static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f;
  // With a configured volume of zero, muted and restored music would be equal and the volume
  // checks below would prove nothing.
  ASSERT_GT(configured, 0.0f);
  const std::string tech = content.dataRoot + "techs/tideforge/";
  const std::string brinefolkPicture =
      content.factionFolder("tideforge", "brinefolk") + "preview_screen.png";
  // The faction shown and the one in the record differ for *Random* and *Observer*: these choose
  // no video, yet the picture still comes from the record's faction. Brinefolk has a picture of
  // its own; the others fall back to the tech tree's loading screen.
  struct Case {
    const char *shown;
    // The faction of the record's host slot, whose folder the pictures come from.
    const char *recordFaction;
    bool video;
    std::string picture;
  };
  const Case cases[] = {
      {"brinefolk", "brinefolk", true, brinefolkPicture},
      {"*Random*", "brinefolk", false, brinefolkPicture},
      {"emberkin", "emberkin", true, tech + "loading_screen.png"},
      {"*Observer*", "emberkin", false, tech + "loading_screen.png"},
      {"brinefolk", "brinefolk", true, brinefolkPicture},
      {"reefguard", "reefguard", false, tech + "loading_screen.png"},
  };
  // All cases run on one lobby and their order matters. Each faction with a video mutes the music,
  // and the entry after it either restores the volume, as *Random*, *Observer* and reefguard do,
  // or mutes it again.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    const GameSettings record = hostRecord("tideforge", c.recordFaction);
    host.setFactionPreviewFaction(c.shown);
    host.refreshFactionPreview(&record);
    EXPECT_EQ(host.isFactionVideoMutedMusic(), c.video);
    // Compared exactly, so the restored volume must be the configured percentage over 100, such as
    // 0.5 for a setting of 50.
    EXPECT_EQ(music->getVolume(), c.video ? 0.0f : configured);
    EXPECT_EQ(host.getFactionVideo(), nullptr);
    EXPECT_EQ(host.getFactionPreviewVideoFile(), c.picture);
    // An ASSERT, because the next check dereferences the texture.
    ASSERT_NE(host.getFactionTexture(), nullptr);
    EXPECT_EQ(KorvaneTest::normalisedPath(host.getFactionTexture()->getPath()),
              KorvaneTest::normalisedPath(c.picture));
  }
}

// With a video back end and no window to draw in, the player is made but plays nothing.
TEST_F(HostLobbyModelTest, AChosenVideoGetsAPlayerOnceAndLosesItToAFactionWithout) {
  KorvaneTest::ContentPackGraphics graphics;
  MenuStateCustomGame &host = open();
  const std::string brinefolk = content.factionFolder("tideforge", "brinefolk");
  const GameSettings brinefolkRecord = hostRecord("tideforge", "brinefolk");
  // Each start the player tries says it cannot play: the named video, then its fallback.
  const auto startsTried = [&host](const GameSettings &record) {
    // Refreshes the preview with standard output captured and counts the refusals printed
    // meanwhile. The count stands for the number of files the player tried to start.
    testing::internal::CaptureStdout();
    host.refreshFactionPreview(&record);
    const std::string out = testing::internal::GetCapturedStdout();
    int count = 0;
    // Searching on from at + 1 steps past the match just counted; from at itself the same match
    // would be found forever.
    for (std::size_t at = out.find("cannot be played"); at != std::string::npos;
         at = out.find("cannot be played", at + 1)) {
      ++count;
    }
    return count;
  };
  host.setFactionPreviewFaction("brinefolk");
  EXPECT_EQ(startsTried(brinefolkRecord), 2) << "intro_tide.ogv, then preview_video.ogv";
  // Kept only to be compared with the pointer after the second refresh; the lobby owns the player
  // and drops it when the choice changes.
  const Shared::Graphics::VideoPlayer *first = host.getFactionVideo();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host.getFactionPreviewVideoFile(), brinefolk + "intro_tide.ogv");
  EXPECT_FALSE(host.isVideoPlaying());
  // The faction and its video are unchanged, so the refresh must neither try a start nor replace
  // the player.
  EXPECT_EQ(startsTried(brinefolkRecord), 0);
  EXPECT_EQ(host.getFactionVideo(), first) << "the same video is not restarted";

  const GameSettings emberkinRecord = hostRecord("tideforge", "emberkin");
  host.setFactionPreviewFaction("emberkin");
  EXPECT_EQ(startsTried(emberkinRecord), 1) << "preview_video.ogv alone, without a fallback";
  ASSERT_NE(host.getFactionVideo(), nullptr);
  EXPECT_EQ(host.getFactionPreviewVideoFile(),
            content.factionFolder("tideforge", "emberkin") + "preview_video.ogv");
  // The music is muted because a video was chosen, whether or not it could be played.
  EXPECT_TRUE(host.isFactionVideoMutedMusic());

  // An entry without a video removes the player, restores the music and replaces the video path
  // with the picture of the record's faction.
  host.setFactionPreviewFaction("*Random*");
  host.refreshFactionPreview(&brinefolkRecord);
  EXPECT_EQ(host.getFactionVideo(), nullptr);
  EXPECT_FALSE(host.isFactionVideoMutedMusic());
  EXPECT_EQ(host.getFactionPreviewVideoFile(), brinefolk + "preview_screen.png");
}

TEST_F(HostLobbyModelTest, FactionPreviewOffLeavesThePictureAlone) {
  KorvaneTest::ContentPackGraphics graphics;
  const std::string picture = content.dataRoot + "techs/tideforge/loading_screen.png";
  for (const char *setting : {"true", "false"}) {
    SCOPED_TRACE(setting);
    // The lobby is opened afresh for each value, after the override, so that both runs start
    // without a texture.
    KorvaneTest::overrideGameSettings({{"FactionPreview", setting}});
    MenuStateCustomGame &host = open();
    host.loadFactionTexture(picture);
    EXPECT_EQ(host.getFactionTexture() != nullptr, setting == std::string("true"));
  }
}

// A video named outside the faction's folder opens nothing, with a video back end at hand.
TEST_F(HostLobbyModelTest, AFactionVideoOutsideItsFolderCountsAsAbsent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int watchedPort = 62987;
  const KorvaneTest::WatchedPort watched(watchedPort);
  // Without a working listener the final check, that nobody connected, would hold for the wrong
  // reason.
  ASSERT_TRUE(watched.isListening());

  // In headless mode no player is made even for a chosen video, so a null player would say nothing
  // about how these values are treated.
  Shared::Platform::RuntimeFlags::headless = false;
  MenuStateCustomGame &host = open();
  const std::string ashen = content.factionFolder("tarnholm", "ashen") + "ashen.xml";
  // Two values with a scheme, the full path of another faction's video, and two relative paths
  // that climb out. In the last, "clips/.." returns to the faction's own folder and the next ".."
  // leaves it.
  const std::string values[] = {
      "http://127.0.0.1:" + std::to_string(watchedPort) + "/x",
      "x://y",
      content.factionFolder("tideforge", "brinefolk") + "intro_tide.ogv",
      "../../../tideforge/factions/brinefolk/intro_tide.ogv",
      "clips/../../emberkin/preview_video.ogv",
  };
  for (const std::string &value : values) {
    SCOPED_TRACE(value);
    // The definition is rewritten on every pass while the lobby stays open, so the refresh has to
    // read the value from the file again.
    KorvaneTest::writeFactionDefinition(ashen, value);
    const GameSettings record = hostRecord("tarnholm", "ashen");
    host.setFactionPreviewFaction("ashen");
    host.refreshFactionPreview(&record);
    EXPECT_EQ(host.getFactionVideo(), nullptr);
    EXPECT_FALSE(host.isFactionVideoMutedMusic());
    // Not even a path is remembered: the result is the same as for a faction that names no video.
    EXPECT_EQ(host.getFactionPreviewVideoFile(), "");
  }
  // Checked after all the values, so it covers each refresh made in the loop.
  EXPECT_FALSE(watched.anyoneConnected());
}

TEST_F(HostLobbyModelTest, HeadlessNoVideoPlayerIsMade) {
  MenuStateCustomGame &host = open();
  const GameSettings record = hostRecord("tideforge", "brinefolk");
  host.setFactionPreviewFaction("brinefolk");
  host.refreshFactionPreview(&record);
  // Choosing and playing are separate steps: the choice mutes the music even where no player can
  // follow.
  EXPECT_TRUE(host.isFactionVideoMutedMusic()) << "a video was chosen";
  EXPECT_EQ(host.getFactionVideo(), nullptr);
  EXPECT_FALSE(host.isVideoPlaying());
  EXPECT_EQ(host.getFactionTexture(), nullptr) << "headless, pictures are not loaded";
}

TEST_F(HostLobbyModelTest, TheMapPreviewTextureGoesOnceAndWithEveryNewMap) {
  MenuStateCustomGame &host = open();
  // The lobby takes the raw pointer over; the test never deletes it.
  host.setMapPreviewTexture(new KorvaneTest::FakeTexture2D());
  host.cleanupMapPreviewTexture();
  EXPECT_EQ(host.getMapPreviewTexture(), nullptr);
  // A second cleanup finds a null pointer and must leave it so.
  host.cleanupMapPreviewTexture();
  EXPECT_EQ(host.getMapPreviewTexture(), nullptr);

  host.setMapPreviewTexture(new KorvaneTest::FakeTexture2D());
  Shared::Map::MapInfo info;
  // The last argument asks for the preview as well as the summary. Only with true is the old
  // texture dropped, even though the map is the same one.
  host.loadMapInfo(content.dataRoot + "maps/duel_strait.kvq", &info, false);
  EXPECT_NE(host.getMapPreviewTexture(), nullptr) << "the summary alone keeps it";
  host.loadMapInfo(content.dataRoot + "maps/duel_strait.kvq", &info, true);
  EXPECT_EQ(host.getMapPreviewTexture(), nullptr);
}

TEST_F(HostLobbyModelTest, TheHumanPlayerNameLosesTheCursorOnlyWhileItsLabelIsEdited) {
  KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"}});
  MenuStateCustomGame &host = open();
  // The lobby's own server put the host in slot 0; the cases look for it in slot 2.
  host.getControlList(0).setSelectedItemIndex(ctClosed);
  host.getControlList(2).setSelectedItemIndex(ctHuman);
  // The cursor is a trailing "_" that is part of the label's text while it is edited. "Ann_B_"
  // thus becomes "Ann_B" when the name label is active, but "Ann_B" stays whole when the title is.
  // A name that is empty or only question marks gives way to the configured "Host".
  struct Case {
    const char *name;
    // -1: no label edited; 0: the name label; 1: the game title.
    int edited;
    // The slot to read, or -1 to look for the human one. 9 lies beyond the eight slots and yields
    // the configured name.
    int index;
    const char *expected;
  };
  const Case cases[] = {
      {"Ann_B", -1, -1, "Ann_B"},
      {"Ann_B", 1, -1, "Ann_B"},
      {"Ann_B_", 0, -1, "Ann_B"},
      {"Ann", 0, -1, "Ann"},
      {"???", -1, -1, "Host"},
      {"", -1, -1, "Host"},
      {"Ann", -1, 2, "Ann"},
      {"Ann", -1, 9, "Host"},
      // An edited label that holds nothing but the cursor is empty too.
      {"_", 0, -1, "Host"},
      {"???_", 0, -1, "Host"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.edited));
    host.getPlayerNameLabel(2).setText(c.name);
    host.setActiveInputLabel(c.edited == 0   ? &host.getPlayerNameLabel(2)
                             : c.edited == 1 ? &host.getGameNameLabel()
                                             : nullptr);
    EXPECT_EQ(host.isTextInputActive(), c.edited >= 0);
    EXPECT_EQ(host.getHumanPlayerName(c.index), c.expected);
  }
  host.setActiveInputLabel(nullptr);
  // Slot 0 was closed above, so with slot 2 given to the computer no human slot is left to find.
  host.getControlList(2).setSelectedItemIndex(ctCpu);
  EXPECT_EQ(host.getHumanPlayerName(), "Host") << "no human slot";
  // TearDown does not blank this setting, so the test clears its own override.
  KorvaneTest::overrideGameSettings({{"NetPlayerName", ""}});
}

TEST_F(HostLobbyModelTest, TheHostsStatusAndTheMessageBox) {
  MenuStateCustomGame &host = open();
  // The status is the list index plus one.
  const int expected[] = {1, 2, 3};
  for (int item = 0; item < 3; ++item) {
    host.getPlayerStatusList().setSelectedItemIndex(item);
    EXPECT_EQ(host.getNetworkPlayerStatus(), expected[item]);
  }
  EXPECT_EQ(host.getPlayerStatusList().getItemCount(), 3);

  EXPECT_FALSE(host.getMessageBox().getEnabled());
  // The last argument is the toggle. With false, the box is shown and its text and header
  // replaced, whether it was open or not.
  host.showMessageBox("first", "Error", false);
  EXPECT_TRUE(host.getMessageBox().getEnabled());
  host.showMessageBox("second", "Note", false);
  EXPECT_TRUE(host.getMessageBox().getEnabled()) << "without toggle it is always shown";
  EXPECT_EQ(host.getMessageBox().getText(), "second");
  EXPECT_EQ(host.getMessageBox().getHeader(), "Note");
  host.showMessageBox("third", "Note", true);
  EXPECT_FALSE(host.getMessageBox().getEnabled()) << "toggle closes a shown box";
  // The previous toggle closed the box, so this one opens it again, with the new text.
  host.showMessageBox("fourth", "Note", true);
  EXPECT_TRUE(host.getMessageBox().getEnabled());
  EXPECT_EQ(host.getMessageBox().getText(), "fourth");
}

}  // namespace
