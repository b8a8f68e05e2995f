// The match's popup menus: which entries the game menu has for which player, when it is built
// again, the team switch and the disconnection of a network player, each chosen by a click on
// its item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "match_kit/tech_type_builder.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_endpoint.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "world/world.h"

namespace {

using Vrell::Game::Faction;
using Vrell::Game::GameSettings;
using Vrell::Game::NetworkManager;
using Vrell::Game::PopupMenu;
using Strings = std::vector<std::string>;

// What the menus hand to the commander.
class MenuCommander : public Vrell::Game::Commander {
 public:
  using Commander::Commander;
  // Each override writes a line to orders and does not call the base, so no real command is
  // issued. A test can then compare the text, such as "switch 0 to 2": the faction's index, then
  // the team.
  void trySwitchTeam(const Faction *faction, int teamIndex) override {
    orders.push_back("switch " + std::to_string(faction->getIndex()) + " to " +
                     std::to_string(teamIndex));
  }
  void tryDisconnectNetworkPlayer(const Faction *faction, int playerIndex) override {
    orders.push_back("disconnect " + std::to_string(playerIndex) + " by " +
                     std::to_string(faction->getIndex()));
  }
  // The vote is read during the call and not kept. A refused vote of faction 0 on the request of
  // faction 1 becomes "vote of 0 for 1 voted no".
  void trySwitchTeamVote(Faction *faction, const Vrell::Game::SwitchTeamVote *vote) override {
    orders.push_back("vote of " + std::to_string(faction->getIndex()) + " for " +
                     std::to_string(vote->factionIndex) + (vote->voted ? " voted" : "") +
                     (vote->allowSwitchTeam ? " yes" : " no"));
  }
  void tryPauseGame(bool, bool) override { orders.push_back("pause"); }
  void tryResumeGame(bool, bool) override { orders.push_back("resume"); }
  // In the order given and not emptied between clicks, so tests compare the match's whole history.
  Strings orders;
};

// The host's side of the match without clients; it keeps the texts it sends.
class NoticePeer : public KorvaneTest::FakeEndpoint {
 public:
  // The base is constructed before the mutex member, so at this point it can keep the address but
  // must not lock it.
  NoticePeer() : KorvaneTest::FakeEndpoint(&mutex) {}
  void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                       const std::string &language) override {
    // Joins the arguments as "text | team | language", with " echo" after the team when the sender
    // is to see the text too, as in "... | -1 echo | english".
    sent.push_back(text + " | " + std::to_string(teamIndex) + (echoLocal ? " echo" : "") + " | " +
                   language);
  }
  Shared::Platform::Mutex mutex;
  Strings sent;
};

class MenuGame : public KorvaneTest::FakeGame {
 public:
  // Swaps the commander for the recording one and keeps a plain pointer to it, taken before the
  // move empties own. The last two lines give the state of a match that has started and drawn a
  // frame, with no load or rendering.
  explicit MenuGame(const GameSettings &settings) : FakeGame(settings) {
    auto own = std::make_unique<MenuCommander>(world.get());
    menuCommander = own.get();
    commander = std::move(own);
    gameStarted = true;
    framesRendered = 1;
  }
  void setHeadless(bool value) { masterserverMode = value; }
  // Not owned; it is valid as long as commander is not replaced.
  MenuCommander *menuCommander;
};

// One player of a test match. newGame copies the fields into the settings and also into a Faction,
// since both describe the player and must agree.
struct Slot {
  const char *name;
  int team;
  Vrell::Game::ControlType control;
  bool observer = false;
  int status = 0;
};

class GameMenusTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::registeredKeyBindings();
    // A fixed window of 1000 by 750 lets tests use literal points such as (500, 400).
    KorvaneTest::overrideWindowSettings("1000", "750");
    Vrell::Game::Metrics::reload(1000, 750);
    // The NetworkManager is a singleton, so a host or client role left by another test would
    // change which entries the menus get.
    NetworkManager::getInstance().end();
    KorvaneTest::TechTypeBuilder::nameFaction(factionType, "brinefolk", {});
  }
  void TearDown() override {
    // The world holds plain pointers to factions the fixture owns, so it lets go of them before
    // the game is destroyed.
    if (game != nullptr) game->fakeWorld->clearFactions();
    game.reset();
    NetworkManager::getInstance().end();
  }

  // The local player is the first slot.
  MenuGame &newGame(const std::vector<Slot> &slots, uint32_t flagTypes1 = 0) {
    GameSettings settings;
    settings.setFactionCount(static_cast<int>(slots.size()));
    settings.setFlagTypes1(flagTypes1);
    for (uint32_t i = 0; i < slots.size(); ++i) {
      settings.setNetworkPlayerName(i, slots[i].name);
      settings.setFactionControl(i, slots[i].control);
      settings.setTeam(i, slots[i].team);
      // Start locations are 10 above the slot index, so an expected value shows which of the two
      // numbers was used: slot 1 gives 11, slot 7 gives 17.
      settings.setStartLocationIndex(i, static_cast<int>(i) + 10);
      settings.setNetworkPlayerStatuses(i, slots[i].status);
    }
    // Same order as in TearDown: the old world forgets its factions, the new game replaces the old
    // one, and then the factions are freed. References to the previous match end here.
    if (game != nullptr) game->fakeWorld->clearFactions();
    game = std::make_unique<MenuGame>(settings);
    factions.clear();
    for (uint32_t i = 0; i < slots.size(); ++i) {
      factions.push_back(
          KorvaneTest::TechTypeBuilder::ownedFaction(static_cast<int>(i), slots[i].team));
      KorvaneTest::TechTypeBuilder::setControlType(*factions.back(), slots[i].control);
      KorvaneTest::TechTypeBuilder::setFactionType(*factions.back(), &factionType);
      KorvaneTest::TechTypeBuilder::setStartLocationIndex(*factions.back(),
                                                          static_cast<int>(i) + 10);
      if (slots[i].observer) factions.back()->setOverridePersonalityType(1);
      game->fakeWorld->addFaction(factions.back().get());
    }
    game->fakeWorld->setThisFactionIndex(0);
    return *game;
  }
  // The manager owns the peer; the returned reference holds until end() or the next interface is
  // adopted. Call it before setupPopupMenus, because the entries depend on the role at the time
  // the menu is built.
  NoticePeer &becomeHost() {
    auto own = std::make_unique<NoticePeer>();
    NoticePeer *peer = own.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrServer, std::move(own));
    return *peer;
  }
  static Strings captions(const PopupMenu &menu) {
    Strings out;
    for (const auto &button : menu.getMenuItems()) out.push_back(button.getText());
    return out;
  }
  // Expected captions go through Lang like the menu's own, so the tests do not depend on the texts
  // of one language.
  static Strings translated(const Strings &keys) {
    Strings out;
    for (const std::string &key : keys) out.push_back(Vrell::Game::Lang::getInstance().get(key));
    return out;
  }
  // A left click in the middle of the menu's item.
  void click(PopupMenu &menu, int item) {
    // at() also catches a missing entry: getPopupMenuIndex gives -1 for it, which the cast turns
    // into a huge index, so the test fails with an exception and does not click elsewhere.
    const auto &button = menu.getMenuItems().at(static_cast<std::size_t>(item));
    // The click goes through the game and not straight to the menu, so the game's choice of who
    // receives it is tested too.
    game->mouseDownLeft(button.getX() + button.getW() / 2, button.getY() + button.getH() / 2);
  }
  // Opens the menu directly, because setupPopupMenus leaves it hidden and a hidden menu takes no
  // click.
  void openGameMenu() {
    game->getPopupMenu()->setEnabled(true);
    game->getPopupMenu()->setVisible(true);
  }

  // Declared before factions, which point to it: members are destroyed in reverse order, so it
  // outlives them.
  Vrell::Game::FactionType factionType;
  std::unique_ptr<MenuGame> game;
  std::vector<std::unique_ptr<Faction>> factions;
};

const Slot human{"Ada", 0, Vrell::Game::ctHuman};
// Differs from network in its control type alone, so swapping the two shows what that type does to
// the menu.
const Slot computer{"Bo", 1, Vrell::Game::ctCpu};
const Slot network{"Bo", 1, Vrell::Game::ctNetwork};

TEST_F(GameMenusTest, TheGameMenuHoldsTheEntriesOfThePlayersRole) {
  const uint32_t teamSwitching = GameSettings::ft1AllowTeamSwitching;
  // Pins the flag's number, so that a renumbering is noticed here.
  EXPECT_EQ(teamSwitching, 2u);
  struct Case {
    const char *what;
    std::vector<Slot> slots;
    uint32_t flags;
    bool host;
    Strings keys;
  } cases[] = {
      {"alone", {human, computer}, 0, false, {"ExitGame?", "Keyboardsetup", "Cancel"}},
      {"alone, team switching",
       {human, computer},
       teamSwitching,
       false,
       {"ExitGame?", "JoinOtherTeam", "Keyboardsetup", "Cancel"}},
      {"an observer",
       {{"Ada", 8, Vrell::Game::ctHuman, true}, computer},
       teamSwitching,
       false,
       {"ExitGame?", "Keyboardsetup", "Cancel"}},
      {"host of a network match",
       {human, network},
       0,
       true,
       {"ExitGame?", "PauseResumeGame", "DisconnectNetorkPlayer", "Keyboardsetup", "Cancel"}},
      {"host of a local match",
       {human, computer},
       0,
       true,
       {"ExitGame?", "PauseResumeGame", "SaveGame", "Keyboardsetup", "Cancel"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the host role of the previous case before the next menu is built.
    NetworkManager::getInstance().end();
    MenuGame &match = newGame(c.slots, c.flags);
    if (c.host) becomeHost();
    match.setupPopupMenus(false);
    EXPECT_EQ(captions(*match.getPopupMenu()), translated(c.keys));
    // Checks the position of each entry but the last, "Cancel". Written as i + 1 < size, the bound
    // also holds for an empty list, where size - 1 would wrap around. For "alone" it checks
    // "ExitGame?" at 0 and "Keyboardsetup" at 1.
    for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) {
      EXPECT_EQ(match.getPopupMenuIndex(c.keys[i]), static_cast<int>(i)) << c.keys[i];
    }
    // The optional entries must give -1 wherever a case does not list them; "LoadGame" is in none
    // of the cases.
    for (const char *absent :
         {"JoinOtherTeam", "PauseResumeGame", "SaveGame", "DisconnectNetorkPlayer", "LoadGame"}) {
      if (std::find(c.keys.begin(), c.keys.end(), absent) == c.keys.end()) {
        EXPECT_EQ(match.getPopupMenuIndex(absent), -1) << absent;
      }
    }
    EXPECT_FALSE(match.getPopupMenu()->getVisible());
  }
}

TEST_F(GameMenusTest, TheCheckOnlyRebuildWaitsForAClientMadeAdministrator) {
  MenuGame &match = newGame({human, network});
  match.setupPopupMenus(false);
  // An open menu serves as the probe: a rebuild hides it, so if it is still visible after
  // setupPopupMenus(true), nothing was rebuilt.
  openGameMenu();
  match.setupPopupMenus(true);
  EXPECT_TRUE(match.getPopupMenu()->getVisible()) << "nothing changed: the open menu stays";

  auto own = std::make_unique<Vrell::Game::ClientInterface>();
  Vrell::Game::ClientInterface *client = own.get();
  NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrClient, std::move(own));
  match.setupPopupMenus(true);
  EXPECT_TRUE(match.getPopupMenu()->getVisible()) << "the client is no administrator yet";

  // The new administrator is set in a copy given to the client, while the match's own settings
  // stay as they were. The checks below show that the rebuild carries the key and the player index
  // over to the match.
  GameSettings hostSays = *match.getGameSettings();
  hostSays.setMasterserver_admin(client->getSessionKey());
  client->setGameSettings(&hostSays);
  match.setupPopupMenus(true);
  EXPECT_FALSE(match.getPopupMenu()->getVisible()) << "rebuilt, which closes it";
  EXPECT_EQ(match.getGameSettings()->getMasterserver_admin(), client->getSessionKey());
  EXPECT_EQ(match.getGameSettings()->getMasterserver_admin_factionIndex(),
            client->getHumanPlayerIndex());
  EXPECT_EQ(captions(*match.getPopupMenu()),
            translated({"ExitGame?", "PauseResumeGame", "DisconnectNetorkPlayer", "Keyboardsetup",
                        "Cancel"}));

  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("PauseResumeGame"));
  // The match is not paused, so the one entry for both actions orders a pause.
  EXPECT_EQ(match.menuCommander->orders, Strings{"pause"});
}

TEST_F(GameMenusTest, TheSwitchTeamMenuListsOtherTeamsAndANewOneWhileATeamIsFree) {
  const Slot observer{"Oz", 8, Vrell::Game::ctHuman, true};
  // Teams are 0, 1, 1, 0 and 8 for the observer. The local player is on team 0, so Di, on the same
  // team, is left out of the list, and so is the observer.
  MenuGame &match = newGame(
      {human, computer, {"Cy", 1, Vrell::Game::ctCpu}, {"Di", 0, Vrell::Game::ctCpu}, observer},
      GameSettings::ft1AllowTeamSwitching);
  match.setupPopupMenus(false);
  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("JoinOtherTeam"));
  PopupMenu *teams = match.getPopupMenuSwitchTeams();
  ASSERT_TRUE(teams->getVisible() && teams->getEnabled());
  Vrell::Game::Lang &lang = Vrell::Game::Lang::getInstance();
  // The number shown here is the slot index counted from 0, so Bo is #1; the disconnect menu
  // counts from 1 and calls the same slot #2.
  EXPECT_EQ(captions(*teams),
            (Strings{"Join player #1 - Bo on Team: 1", "Join player #2 - Cy on Team: 1",
                     lang.get("CreateNewTeam"), lang.get("Cancel")}));
  // Maps the item to its team: items 0 and 1 lead to team 1, -100 marks the new team and -1 marks
  // cancel. The keys must follow the order of the captions above.
  EXPECT_EQ(match.getSwitchTeamIndexMap(),
            (std::map<int, int>{{0, 1}, {1, 1}, {2, -100}, {3, -1}}));
  EXPECT_EQ(match.getFirstUnusedTeamNumber(), 2) << "the observers' team is no team here";

  // Item 2 is the new team. The order must carry the free team number 2, not the marker -100.
  click(*teams, 2);
  EXPECT_FALSE(teams->getVisible());
  click(*match.getPopupMenu(), 0);  // closed: takes no click
  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("JoinOtherTeam"));
  click(*teams, 0);
  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("JoinOtherTeam"));
  click(*teams, 3);
  EXPECT_EQ(match.menuCommander->orders, (Strings{"switch 0 to 2", "switch 0 to 1"}))
      << "cancel orders nothing";

  std::vector<Slot> eight;
  // Teams 0 to 7 are all taken, so no number is free and the new-team entry has to disappear.
  for (int team = 0; team < 8; ++team) eight.push_back({"P", team, Vrell::Game::ctCpu});
  eight[0].control = Vrell::Game::ctHuman;
  // Destroys the first match, so match and teams must not be used from here on.
  MenuGame &full = newGame(eight, GameSettings::ft1AllowTeamSwitching);
  full.setupPopupMenus(false);
  openGameMenu();
  click(*full.getPopupMenu(), full.getPopupMenuIndex("JoinOtherTeam"));
  EXPECT_EQ(captions(*full.getPopupMenuSwitchTeams()).size(), 8u)
      << "seven players and cancel, no new team";
  EXPECT_EQ(full.getFirstUnusedTeamNumber(), -1);
}

TEST_F(GameMenusTest, TheDisconnectMenuAsksForConfirmationAndWarnsEachLanguage) {
  // Bo alone may be listed; the other four slots each have one reason to be left out.
  MenuGame &match = newGame({human,
                             network,
                             {"Cy", 2, Vrell::Game::ctNetwork, false, 4},
                             {"Oz", 8, Vrell::Game::ctNetwork, true},
                             {"Di", 3, Vrell::Game::ctCpu}});
  GameSettings *settings = match.getGameSettings();
  // Two players share English, so two notices are expected and not three: one per language.
  settings->setNetworkPlayerLanguages(0, "english");
  settings->setNetworkPlayerLanguages(1, "deutsch");
  settings->setNetworkPlayerLanguages(2, "english");
  NoticePeer &peer = becomeHost();
  match.setupPopupMenus(false);
  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("DisconnectNetorkPlayer"));
  PopupMenu *players = match.getPopupMenuDisconnectPlayer();
  ASSERT_TRUE(players->getVisible());
  EXPECT_EQ(captions(*players),
            (Strings{"Disconnect player #2 - Bo:", Vrell::Game::Lang::getInstance().get("Cancel")}))
      << "not the one the computer took over, nor the observer, the local or a computer player";
  // Item 0 leads to faction index 1, and -1 marks cancel.
  EXPECT_EQ(match.getDisconnectPlayerIndexMap(), (std::map<int, int>{{0, 1}, {1, -1}}));

  click(*players, 0);
  Vrell::Game::GraphicMessageBox *box = match.getDisconnectPlayerConfirmMessageBox();
  ASSERT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getText(), "Confirm disconnection for player #2 - Bo?");
  EXPECT_EQ(match.getDisconnectPlayerIndex(), 11) << "the start location of faction 1";
  const bool englishIsCurrent = Vrell::Game::Lang::getInstance().isCurrentLanguage("english");
  // Just the notice in the language the host itself uses is echoed locally, so the expected text
  // depends on the language in force when the test runs.
  EXPECT_EQ(peer.sent,
            (Strings{std::string("Notice - Admin is warning to disconnect player #2 - Bo! | -1") +
                         (englishIsCurrent ? " echo" : "") + " | english",
                     "Notice - Admin is warning to disconnect player #2 - Bo! | -1 | deutsch"}));
  EXPECT_TRUE(match.menuCommander->orders.empty()) << "only the answer disconnects";

  // Button 0 is "Yes". The order then names the start location 11 and the local faction 0.
  const auto &yes = box->getButton(0);
  match.mouseDownLeft(yes.getX() + yes.getW() / 2, yes.getY() + yes.getH() / 2);
  EXPECT_FALSE(box->getEnabled());
  EXPECT_EQ(match.menuCommander->orders, Strings{"disconnect 11 by 0"});
}

TEST_F(GameMenusTest, TheClickOnAPlayerOpensTheConfirmationWithoutAnsweringIt) {
  // Seven players to disconnect: the lowest of them lies over the box's "Yes".
  std::vector<Slot> slots{human};
  for (int team = 1; team < 8; ++team) slots.push_back({"Pl", team, Vrell::Game::ctNetwork});
  MenuGame &match = newGame(slots);
  becomeHost();
  match.setupPopupMenus(false);
  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("DisconnectNetorkPlayer"));
  PopupMenu *players = match.getPopupMenuDisconnectPlayer();
  // Seven players and cancel; the test stops here if there are fewer, as item 6 is read below.
  ASSERT_EQ(players->getMenuItems().size(), 8u);
  // As wide as a menu font makes these texts, across the middle of the screen.
  for (auto &button : players->getMenuItems()) {
    // From 380 to 620, which is centred on the 1000 wide window, where the box also has its
    // buttons.
    button.setX(380);
    button.setW(240);
  }
  Vrell::Game::GraphicMessageBox *box = match.getDisconnectPlayerConfirmMessageBox();
  // Gives the box its buttons before a player is chosen, so that their place can be compared with
  // the menu item.
  box->init("Yes", "No");
  const auto &item = players->getMenuItems().at(6);
  const auto &yes = box->getButton(0);
  // The shared area starts at the larger left and lower edges and ends at the smaller right and
  // upper ones. One unit inside its start is a point in both rectangles, provided it is below
  // those ends, which the assertion checks.
  const int x = std::max(item.getX(), yes.getX()) + 1;
  const int y = std::max(item.getY(), yes.getY()) + 1;
  ASSERT_TRUE(x < std::min(item.getX() + item.getW(), yes.getX() + yes.getW()) &&
              y < std::min(item.getY() + item.getH(), yes.getY() + yes.getH()))
      << "the item and the button share a point";

  // One press must do one thing. If the box, opened by the menu item, saw the same press too, it
  // would answer "Yes" and disconnect the player unasked.
  match.mouseDownLeft(x, y);
  EXPECT_TRUE(box->getEnabled()) << "asked, not answered";
  EXPECT_EQ(box->getText(), "Confirm disconnection for player #8 - Pl?");
  EXPECT_TRUE(match.menuCommander->orders.empty());
  match.mouseDownLeft(x, y);
  EXPECT_FALSE(box->getEnabled());
  // Item 6 is the seventh network player, slot 7: shown as #8, with start location 17.
  EXPECT_EQ(match.menuCommander->orders, Strings{"disconnect 17 by 0"}) << "the next click answers";
}

TEST_F(GameMenusTest, AClickAMenuTookIsNoClickOnTheMap) {
  MenuGame &match = newGame({human, computer});
  match.setupPopupMenus(false);
  openGameMenu();
  click(*match.getPopupMenu(), match.getPopupMenuIndex("ExitGame?"));
  EXPECT_FALSE(match.getGui()->isSelecting()) << "the item lies over the 3D view";
  EXPECT_TRUE(match.getConfirmMessageBox()->getEnabled());
  // Closes the box the menu entry opened, as it could otherwise take the next press.
  match.getConfirmMessageBox()->setEnabled(false);
  match.mouseDownLeft(500, 400);
  EXPECT_TRUE(match.getGui()->isSelecting()) << "without a menu the press starts a box";
}

TEST_F(GameMenusTest, TheVoteBoxSendsACopyWithTheAnswerAndEndsThePrompt) {
  MenuGame &match = newGame({human, computer}, GameSettings::ft1AllowTeamSwitching);
  Faction *own = factions[0].get();
  Vrell::Game::SwitchTeamVote asked;
  // Faction 1 asks to go from team 1 to team 0, the local player's team.
  asked.factionIndex = 1;
  asked.oldTeam = 1;
  asked.newTeam = 0;
  own->setSwitchTeamVote(asked);
  // Names the request the open box is about, so that the answer can be matched to the stored vote.
  own->setCurrentSwitchTeamVoteFactionIndex(1);
  Vrell::Game::GraphicMessageBox *box = match.getSwitchTeamConfirmMessageBox();
  box->init("Yes", "No");
  box->setEnabled(true);
  // Button 1 is "No".
  const auto &no = box->getButton(1);
  match.mouseDownLeft(no.getX() + no.getW() / 2, no.getY() + no.getH() / 2);
  EXPECT_FALSE(box->getEnabled());
  // The vote handed over is marked as voted, while the stored one below is not, so the answer must
  // be written to a copy.
  EXPECT_EQ(match.menuCommander->orders, Strings{"vote of 0 for 1 voted no"});
  EXPECT_FALSE(own->getSwitchTeamVote(1)->voted) << "the stored vote waits for its record";
  EXPECT_EQ(own->getFirstSwitchTeamVote(), nullptr) << "answered: no second prompt";
}

TEST_F(GameMenusTest, KeysThatNeedRightsOrALocalMatchDoNothingElsewhere) {
  // Zeroes the event first, so that no modifier is set, and then gives the key both as symbol and
  // as character.
  const auto keyEvent = [](SDLKey sym) {
    SDL_KeyboardEvent key{};
    key.keysym.sym = sym;
    key.keysym.unicode = static_cast<Uint16>(sym);
    return key;
  };
  MenuGame &match = newGame({human, network});
  auto own = std::make_unique<Vrell::Game::ClientInterface>();
  // This client has received no settings that name it administrator, so it has no right to pause.
  NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrClient, std::move(own));
  match.keyDown(keyEvent(SDLK_p));
  match.keyDown(keyEvent(SDLK_PLUS));
  EXPECT_TRUE(match.menuCommander->orders.empty()) << "a client without rights does not pause";
  EXPECT_EQ(match.getSpeed(), 1) << "no speed keys in a network game";

  // Ends the client role and keeps the match, so the speed key now works: 1 becomes 2.
  NetworkManager::getInstance().end();
  match.keyDown(keyEvent(SDLK_PLUS));
  EXPECT_EQ(match.getSpeed(), 2);
  match.keyDown(keyEvent(SDLK_p));
  EXPECT_TRUE(match.menuCommander->orders.empty()) << "alone nobody is administrator";

  // A headless server takes no input at all.
  MenuGame &headless = newGame({human, computer});
  // The menu is built before the headless mode is set, so its staying hidden after Escape is due
  // to the mode and not to a missing menu.
  headless.setupPopupMenus(false);
  headless.setHeadless(true);
  headless.keyDown(keyEvent(SDLK_ESCAPE));
  headless.mouseDownLeft(500, 400);
  EXPECT_FALSE(headless.getPopupMenu()->getVisible());
  EXPECT_FALSE(headless.getGui()->isSelecting());
  headless.setHeadless(false);
}

}  // namespace
