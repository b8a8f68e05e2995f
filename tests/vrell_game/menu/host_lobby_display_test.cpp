// The host lobby in the program's window: what each slot row and option draws, what clicks and
// keys pushed through the window's event pump change, and a change of language through the main
// window. Pixels are compared with the background that the lobby's camera shows without it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_join_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "support/child_process.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "vrell_game/menu/menu_screen_support.h"
#include "vrell_game/menu/test_screen.h"

namespace {

using namespace Vrell::Game;

// The block test starts this tool as a separate process, so a real client joins the lobby over the
// loopback network. The path is joined to the build folder at compile time.
const std::string matchTool = KORVANE_BINARY_DIR "/tools/korvane_match_run";

// The share of differing pixels below which two pictures of a region count as the same (the
// background's water and light move a little between frames), and above which a widget counts as
// drawn there.
constexpr double sameShare = 0.15;
// The gap between the two limits is deliberate ground for neither answer: a share of 0.17 counts
// neither as the same picture nor as a drawn widget, so a borderline result fails whichever way
// the test asks.
constexpr double drawnShare = 0.2;

// Two ways of judging pixels live here. drawnShareOf compares with the stored background and so
// needs openLobby to have run, while hiddenChange compares a widget's area with itself and needs
// no background.
class HostLobbyDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  // Tests build paths from this name too: language files and tech trees go under the scratch
  // folder at this name plus "-user". A different name here moves those paths along, because they
  // call this method and do not repeat the text.
  std::string contentRootName() const override { return "host-lobby-window"; }
  void SetUp() override {
    // Fixed values make the expectations independent of the machine's own settings: the title test
    // relies on "Host's game", the tech tree test on starting at tideforge, and the preview tests
    // on both previews being switched on.
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"},
                                       {"SoundVolumeMusic", "80"},
                                       {"InitialTechTree", "Tideforge"},
                                       {"MapPreview", "true"},
                                       {"FactionPreview", "true"}});
    MenuScreenWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    KorvaneTest::useLoopbackHostSettings(port);
  }
  // Runs after a failed assertion as well. The modifier state and the language belong to the whole
  // process, so a test that stopped halfway with Shift held or another language loaded would
  // otherwise change the tests after it.
  void TearDown() override {
    SDL_SetModState(KMOD_NONE);
    Lang::getInstance().loadLanguage("english", false);
    MenuScreenWindowTest::TearDown();
    KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                       {"SoundVolumeMusic", ""},
                                       {"InitialTechTree", ""},
                                       {"MapPreview", ""},
                                       {"FactionPreview", ""},
                                       {"PortServer", ""},
                                       {"PortExternal", ""},
                                       {"ServerAdminPort", ""}});
  }

  // The lobby as the new-game menu (network false) or the LAN menu opens it, faded in, after the
  // background that its camera shows without it.
  MenuStateCustomGame *openLobby(bool network) {
    // A plain screen takes the lobby's place first, so that the background can be recorded without
    // any lobby widgets in it.
    menu->setState(new MenuTest::TestScreen(program, menu, log, "blank", "new-game"));
    // The camera glides to the lobby's place first.
    background = pixels(0, 0, screenW, screenH);
    // Waits until two successive frames differ in less than a thousandth of their pixels. Frames 0
    // to 3 never end the wait, so the fifth comparison is the earliest that can; a picture that is
    // still at the very start is not taken for the end of the glide. After 2000 frames the latest
    // picture is used as it is.
    for (int frame = 0; frame < 2000; ++frame) {
      step();
      std::vector<unsigned char> next = pixels(0, 0, screenW, screenH);
      // The comparison has to come before the move on the next line, which hands the new picture's
      // storage to the background.
      const double change = differingShare(background, next);
      background = std::move(next);
      if (frame > 3 && change < 0.001) break;
    }
    // The last argument decides where leaving the lobby leads; with lpmLanGame that is the join
    // menu, which the failed server start test checks.
    MenuStateCustomGame *lobby =
        open(new MenuStateCustomGame(program, menu, network, network ? lpmLanGame : lpmNewGame));
    // Half-faded widgets would blend with the background and spoil the pixel shares. The check is
    // non-fatal because GoogleTest's fatal assertions can only be used in functions that return
    // void.
    EXPECT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    stepFrames(2);
    return lobby;
  }
  bool showsLobby() const {
    return dynamic_cast<MenuStateCustomGame *>(menu->getState()) != nullptr;
  }

  // The region of the background picture, in virtual pixels (y upwards).
  std::vector<unsigned char> backgroundOf(int x, int y, int w, int h) const {
    // The picture holds three bytes for each pixel, row after row from the bottom. For x 5, y 185
    // and a size of 150 by 150, the first copy starts at byte 3 * (185 * screenW + 5) and each of
    // the 150 rows adds 450 bytes, 67500 in all. The region has to lie inside the window, as
    // nothing clips it here.
    std::vector<unsigned char> out;
    for (int row = y; row < y + h; ++row) {
      const auto from = background.begin() + 3 * (row * screenW + x);
      out.insert(out.end(), from, from + 3 * w);
    }
    return out;
  }
  // How much of the region differs from the background.
  double drawnShareOf(int x, int y, int w, int h) const {
    return differingShare(backgroundOf(x, y, w, h), pixels(x, y, w, h));
  }

  // How much the widget's rectangle changes when the widget is hidden for a frame: 0 for a widget
  // that the lobby does not draw.
  double hiddenChange(GraphicComponent &widget) {
    // Only the visible flag is touched, so a lobby that leaves the widget out for its own reasons
    // gives two nearly equal pictures and a share near 0. The flag ends as true whatever it was
    // before the call.
    const auto shown = pixels(widget.getX(), widget.getY(), widget.getW(), widget.getH());
    widget.setVisible(false);
    stepFrames(2);
    const auto hidden = pixels(widget.getX(), widget.getY(), widget.getW(), widget.getH());
    widget.setVisible(true);
    stepFrames(2);
    return differingShare(shown, hidden);
  }
  // Labels take clicks on their caption only.
  void clickOnCaption(const GraphicLabel &label) {
    // A label's rectangle can be wider than its text, so a click in the middle could miss a short
    // caption. Four pixels in from the left edge, at half height, lands on the text.
    clickAt(label.getX() + 4, label.getY() + label.getH() / 2);
  }

  // A click while Ctrl is held: the window takes the modifiers from the last key event.
  void clickWith(const GraphicComponent &widget, int mod) {
    // The state is set before the key event and a frame is run before the click, so the window has
    // seen the modifier by then. The release below needs its own frame for the same reason:
    // otherwise the next plain click would still count as one with Ctrl.
    if (mod != KMOD_NONE) {
      SDL_SetModState(static_cast<SDLMod>(mod));
      key(SDLK_LCTRL, true);
      step();
    }
    clickOn(widget);
    if (mod != KMOD_NONE) {
      SDL_SetModState(KMOD_NONE);
      key(SDLK_LCTRL, false);
      step();
    }
  }
  // Asks the manager anew on each call, so no test keeps a pointer to a server that has since been
  // replaced.
  static ServerInterface *server() {
    return NetworkManager::getInstance().getServerInterface(false);
  }
  // The entries of a control list stand in the order of the ct constants, so the selected indices
  // can be compared with those constants directly. The count must not exceed the number of slots.
  static std::vector<int> controls(MenuStateCustomGame *lobby, int count) {
    std::vector<int> result;
    for (int i = 0; i < count; ++i)
      result.push_back(lobby->getControlList(i).getSelectedItemIndex());
    return result;
  }

  // GoogleTest builds a new fixture object for each test, so each one moves on by ten ports:
  // 62000, then 62010, then 62020. A test thus does not meet a port that the previous one may
  // still hold. The numbers stay within the valid range up to a portBlock of 353.
  const int port = 62000 + 10 * portBlock++;
  // The last full-window picture before the lobby opened, with three bytes for each pixel and the
  // bottom row first. It stays empty in a test that does not go through openLobby.
  std::vector<unsigned char> background;
  std::vector<std::string> log;
  static inline int portBlock = 0;
};

TEST_F(HostLobbyDisplayTest, EachSlotRowDrawsWhatItsControllerShows) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(false);
  // Rows go down by 27 from 560, so slot 0 lies at 560 and slot 3 at 479. The caption and the
  // control list of a row share the same height.
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_EQ(lobby->getControlList(i).getY(), 560 - 27 * i) << "slot " << i;
    EXPECT_EQ(lobby->getPlayerLabel(i).getY(), 560 - 27 * i) << "slot " << i;
  }
  // The test needs a human, a computer and a closed slot side by side, hence a map for at least
  // three players. Up to four clicks on the next-map arrow look for one, and the assertion below
  // stops the test if none turned up.
  for (int tries = 0; tries < 4 && lobby->getMapInfo().players < 3; ++tries) {
    clickOn(lobby->getMapListBox().getButton2());
  }
  ASSERT_GE(lobby->getMapInfo().players, 3);
  ASSERT_EQ(controls(lobby, 3), (std::vector<int>{ctHuman, ctCpu, ctClosed}));
  stepFrames(2);

  // The closed slot: caption, name and controller; nothing in the columns after them.
  EXPECT_GT(hiddenChange(lobby->getPlayerLabel(2)), sameShare) << "a line of text";
  EXPECT_GT(hiddenChange(lobby->getControlList(2)), drawnShare);
  for (GraphicComponent *column : {static_cast<GraphicComponent *>(&lobby->getMultiplierList(2)),
                                   static_cast<GraphicComponent *>(&lobby->getFactionList(2)),
                                   static_cast<GraphicComponent *>(&lobby->getTeamList(2))}) {
    EXPECT_LT(hiddenChange(*column), sameShare) << column->getInstanceName();
  }
  // The computer slot: its multiplier, faction and team too.
  for (GraphicComponent *column : {static_cast<GraphicComponent *>(&lobby->getMultiplierList(1)),
                                   static_cast<GraphicComponent *>(&lobby->getFactionList(1)),
                                   static_cast<GraphicComponent *>(&lobby->getTeamList(1))}) {
    EXPECT_GT(hiddenChange(*column), drawnShare) << column->getInstanceName();
  }
}

// The same square of the window is photographed after each step. The map and the fog setting are
// changed by real clicks, so the preview has to be rebuilt by the lobby's own handlers.
TEST_F(HostLobbyDisplayTest, TheMapPreviewShowsTheReadMapAndTheWholeMapWithoutFog) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(false);
  ASSERT_NE(lobby->getMapPreviewTexture(), nullptr);
  EXPECT_GT(drawnShareOf(5, 185, 150, 150), drawnShare);
  const auto first = pixels(5, 185, 150, 150);
  clickOn(lobby->getMapListBox().getButton2());
  stepFrames(2);
  ASSERT_NE(lobby->getMapPreviewTexture(), nullptr) << "made again for the next map";
  EXPECT_GT(differingShare(first, pixels(5, 185, 150, 150)), drawnShare);

  // The advanced options are opened before the fog list is used, and the reference picture is
  // taken afterwards, so that opening them cannot be mistaken for an effect of the fog.
  clickOn(lobby->getAdvancedBox());
  ASSERT_TRUE(lobby->getAdvancedBox().getValue());
  stepFrames(2);
  const auto fogged = pixels(5, 185, 150, 150);
  GraphicListBox &fog = lobby->getFogOfWarList();
  clickOn(fog.getButton2());
  ASSERT_EQ(fog.getSelectedItemIndex(), MenuStateCustomGame::fogExplored);
  stepFrames(2);
  // The explored setting leaves the preview as it was under full fog; only the step to the
  // disabled setting below may change it. There, one differing pixel is enough, since the added
  // marks can be small.
  EXPECT_LT(differingShare(fogged, pixels(5, 185, 150, 150)), sameShare);
  clickOn(fog.getButton2());
  ASSERT_EQ(fog.getSelectedItemIndex(), MenuStateCustomGame::fogDisabled);
  stepFrames(2);
  EXPECT_GT(differingShare(fogged, pixels(5, 185, 150, 150)), 0.0)
      << "the objects and resources of the whole map";
}

TEST_F(HostLobbyDisplayTest, TheMessageBoxLeavesOnlyItselfAndReturn) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  // The picture is not there as soon as the lobby opens, so frames are run until it is. Taking the
  // reference too early would compare an empty corner with an empty corner.
  ASSERT_TRUE(stepUntil([&] { return lobby->getFactionTexture() != nullptr; }, 10000))
      << "the host's faction has a preview picture";
  stepFrames(2);
  const auto faction = pixels(800, 600, 200, 150);
  // Shows that the button is drawn before the box comes up. Without this, its absence under the
  // box would prove nothing.
  EXPECT_GT(hiddenChange(lobby->getPlayNowButton()), drawnShare);

  lobby->showMessageBox("A notice", "Note", false);
  stepFrames(2);
  EXPECT_GT(differingShare(faction, pixels(800, 600, 200, 150)), drawnShare)
      << "the faction picture goes";
  EXPECT_GT(hiddenChange(lobby->getReturnButton()), drawnShare);
  EXPECT_LT(hiddenChange(lobby->getPlayNowButton()), sameShare);
  EXPECT_LT(hiddenChange(lobby->getPlayerLabel(0)), sameShare);
  EXPECT_LT(hiddenChange(lobby->getControlList(0)), sameShare);
}

TEST_F(HostLobbyDisplayTest, TheChatLineShowsOnlyWithNetworkSlotsAndWithoutTheBox) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  // Up in the sky, above the slot table, where nothing moves behind it (the tests' scene has no
  // rain).
  lobby->getChatManager().setPosition(300, 625);
  // Takes a new picture at each call, so the same expression gives the state before and after a
  // change.
  const auto chatLine = [&] { return pixels(300, 620, 180, 20); };
  // The hint is drawn dim.
  constexpr double hintShare = 0.1;
  // Starts at slot 1 to leave the host's slot alone. Setting an index runs no click handler, so
  // updateNetworkSlots is called to make the lobby act on the new controls before frames are
  // drawn.
  const auto setSlots = [&](int control) {
    for (int i = 1; i < MenuStateCustomGame::slotCount; ++i) {
      lobby->getControlList(i).setSelectedItemIndex(control);
    }
    lobby->updateNetworkSlots();
    stepFrames(2);
  };
  stepFrames(2);
  const auto withChat = chatLine();
  // Without a network slot there is nobody to chat with.
  setSlots(ctCpu);
  const auto alone = chatLine();
  EXPECT_GT(differingShare(withChat, alone), hintShare) << "the hint to press Enter";
  setSlots(ctNetwork);
  // Fatal on purpose: if the hint stayed away here, the comparison under the box would find two
  // equal pictures for the wrong reason.
  ASSERT_GT(differingShare(alone, chatLine()), hintShare) << "it comes back";

  // Under the box the lobby looks the same with network slots as without.
  lobby->showMessageBox("A notice", "Note", false);
  stepFrames(2);
  const auto boxed = chatLine();
  setSlots(ctCpu);
  // The limit is exactly 0 and not sameShare, which the dim hint could slip under. It can be that
  // strict because nothing moves behind this spot.
  EXPECT_EQ(differingShare(boxed, chatLine()), 0.0);
}

TEST_F(HostLobbyDisplayTest, TheClearBlocksButtonShowsOnlyWhileAnAddressIsBlocked) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  GraphicButton &clear = lobby->getClearBlockedPlayersButton();
  EXPECT_EQ(clear.getX(), 427);
  EXPECT_EQ(clear.getY(), 590);
  // hiddenChange sets the visible flag back to true, yet the button still does not appear in the
  // next check of an unblocked lobby, so drawing it depends on the server's list and not on that
  // flag.
  EXPECT_LT(hiddenChange(clear), sameShare);
  ASSERT_NE(server(), nullptr);
  // The address goes straight into the server socket's list, which saves a real client. The lobby
  // has to notice the change by itself within the frames that follow.
  server()->getServerSocket()->addIPAddressToBlockedList("10.1.2.3");
  stepFrames(2);
  EXPECT_GT(hiddenChange(clear), drawnShare);
  server()->getServerSocket()->clearBlockedAddresses();
  stepFrames(2);
  EXPECT_LT(hiddenChange(clear), sameShare);
}

TEST_F(HostLobbyDisplayTest, AWideCaptionMovesEveryNameToItsRightEdge) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(false);
  EXPECT_EQ(lobby->getNameColumnX(), 0) << "the English captions leave the names at 170";
  EXPECT_EQ(lobby->getPlayerNameLabel(3).getX(), 170);

  // The file has to exist before the language is applied, and its name without the extension is
  // the name of the language. The single key it holds is the word that starts each slot caption.
  KorvaneTest::writeFile(
      KorvaneTest::scratchDir() + contentRootName() + "-user/data/lang/widecaption.lng",
      "Player=A remarkably wide caption of a slot\n");
  window->applyLanguageChoice("widecaption");
  ASSERT_EQ(lobby->getPlayerLabel(0).getText(), "A remarkably wide caption of a slot 0");
  stepFrames(2);
  const GraphicLabel &caption = lobby->getPlayerLabel(7);
  // The width has to be measured with the font that the renderer uses in its present mode, because
  // the 2D and 3D fonts may measure the same text differently.
  Shared::Graphics::FontMetrics *metrics = Renderer::renderText3DEnabled
                                               ? caption.getFont3D()->getMetrics()
                                               : caption.getFont()->getMetrics();
  // Captions start at 100, and the names follow two pixels after the text. A width of 300.6 is cut
  // to 300 and gives 402. All rows share this one column, so the caption of slot 7 serves for each
  // of them.
  const int expected =
      100 + static_cast<int>(metrics->getTextWidth(lobby->getPlayerLabel(7).getText())) + 2;
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_EQ(lobby->getPlayerNameLabel(i).getX(), expected) << "slot " << i;
  }
}

// One click of a script: where, with which modifiers, and what must then hold.
struct ScriptedClick {
  const char *what;
  std::function<void()> prepare;
  std::function<const GraphicComponent &()> target;
  int mod;
  std::function<void()> expect;
};

TEST_F(HostLobbyDisplayTest, ClicksChangeTheSlotsAndRaiseOnlyTheirOwnFlags) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  // Four rows are compared below, and each has to belong to a slot of the map.
  ASSERT_GE(lobby->getMapInfo().players, 4);
  ASSERT_EQ(controls(lobby, 4), (std::vector<int>{ctHuman, ctNetwork, ctNetwork, ctNetwork}));
  const auto flags = [&] {
    return std::vector<bool>{lobby->isSettingsChangePending(), lobby->isPublishDelayActive()};
  };
  using Flags = std::vector<bool>;
  // Written by one entry's prepare and read by its expect. Both capture it by reference, so it has
  // to live as long as the script does.
  int multiplier = -1;

  // The entries form a chain and cannot be reordered or dropped singly: the second needs the host
  // moved by the first, and the remembered team in one entry is the expectation of the next.
  const std::vector<ScriptedClick> script{
      {"Network to the right skips NetworkUnassigned and moves the host", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getControlList(1).getButton2(); }, 0,
       [&] {
         // Slot 1 goes from network to human in one click. Since the host can sit in one slot
         // only, slot 0, which the host left, becomes closed, and the name moves along.
         EXPECT_EQ(controls(lobby, 4), (std::vector<int>{ctClosed, ctHuman, ctNetwork, ctNetwork}));
         EXPECT_EQ(lobby->getPlayerNameLabel(1).getText(), "Host");
         EXPECT_EQ(flags(), (Flags{true, false}));
       }},
      {"the last human slot stays human", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getControlList(1).getButton2(); }, 0,
       [&] { EXPECT_EQ(lobby->getControlList(1).getSelectedItemIndex(), ctHuman); }},
      {"an arrow steps its slot", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getControlList(2).getButton1(); }, 0,
       [&] { EXPECT_EQ(lobby->getControlList(2).getSelectedItemIndex(), ctCpuMega); }},
      {"with Ctrl the slots of the map follow in ascending order, keeping one human", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getControlList(3).getButton1(); },
       KMOD_LCTRL,
       [&] {
         // The click takes slot 3 from network to ctCpuMega. Slot 0 follows from closed to the
         // same control, slot 2 has it already, and slot 1 keeps its human.
         EXPECT_EQ(controls(lobby, 4),
                   (std::vector<int>{ctCpuMega, ctHuman, ctCpuMega, ctCpuMega}));
       }},
      {"a multiplier raises no flag",
       [&] {
         // After the Ctrl click none of the first four slots is a network slot, so one is put back
         // before the next click.
         lobby->getControlList(3).setSelectedItemIndex(ctNetwork);
         lobby->updateNetworkSlots();
         multiplier = lobby->getMultiplierList(2).getSelectedItemIndex();
       },
       [&]() -> const GraphicComponent & { return lobby->getMultiplierList(2).getButton2(); }, 0,
       [&] {
         EXPECT_EQ(lobby->getMultiplierList(2).getSelectedItemIndex(), multiplier + 1);
         EXPECT_EQ(flags(), (Flags{false, false}));
       }},
      {"the advanced options open", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getAdvancedBox(); }, 0,
       [&] { EXPECT_TRUE(lobby->getAdvancedBox().getValue()); }},
      {"observers are allowed", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getAllowObserversBox(); }, 0,
       [&] {
         ASSERT_EQ(lobby->getFactionFiles().back(), MenuStateCustomGame::observerFaction);
         GraphicListBox &factions = lobby->getFactionList(2);
         // Stops one entry before the observer, which is the last. With five entries this is index
         // 3; the click steps to 4, the observer, and the lobby turns that into 0. Starting on the
         // last entry would reach 0 by plain wrapping and show nothing.
         factions.setSelectedItemIndex(factions.getItemCount() - 2);
       }},
      {"a computer slot falls back from the observer to the first faction", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getFactionList(2).getButton2(); }, 0,
       [&] {
         EXPECT_EQ(lobby->getFactionList(2).getSelectedItemIndex(), 0);
         EXPECT_EQ(flags(), (Flags{true, false}));
       }},
      {"a team is remembered", [&] { lobby->getTeamList(2).setSelectedItemIndex(3); },
       [&]() -> const GraphicComponent & { return lobby->getTeamList(2).getButton1(); }, 0,
       [&] { EXPECT_EQ(lobby->getRememberedTeamIndex(2), 2); }},
      {"team 9 leaves the remembered team",
       [&] {
         // One step before the observer team, so the click lands exactly on it. The remembered
         // index is still 2 from the entry above, where a left click took 3 down to 2.
         lobby->getTeamList(2).setSelectedItemIndex(MenuStateCustomGame::observerTeamIndex - 1);
       },
       [&]() -> const GraphicComponent & { return lobby->getTeamList(2).getButton2(); }, 0,
       // The settings then take the slot back to that team, since its faction plays.
       [&] { EXPECT_EQ(lobby->getRememberedTeamIndex(2), 2); }},
      {"the fog pushes at once", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getFogOfWarList().getButton2(); }, 0,
       [&] {
         EXPECT_EQ(flags(), (Flags{true, false}));
       }},
      {"the tileset holds the push back", nullptr,
       [&]() -> const GraphicComponent & { return lobby->getTilesetList().getButton2(); }, 0,
       [&] {
         // The two flags exclude each other in these cases: a fog change is pending at once,
         // whereas a tileset change starts the delay and leaves the pending flag down.
         EXPECT_EQ(flags(), (Flags{false, true}));
       }},
      {"the map holds the push back",
       // A slot that every map has keeps the lobby networked.
       [&] {
         lobby->getControlList(0).setSelectedItemIndex(ctNetwork);
         lobby->updateNetworkSlots();
       },
       [&]() -> const GraphicComponent & { return lobby->getMapListBox().getButton2(); }, 0,
       [&] {
         EXPECT_EQ(flags(), (Flags{false, true}));
       }},
  };
  for (const ScriptedClick &click : script) {
    SCOPED_TRACE(click.what);
    if (click.prepare) click.prepare();
    // Comes after prepare, whose call to updateNetworkSlots may raise flags of its own, and before
    // the click, so that expect sees only what the click raised.
    lobby->clearChangeFlags();
    clickWith(click.target(), click.mod);
    click.expect();
    // A fatal assertion inside expect leaves only that lambda. This check ends the script, as the
    // later entries would start from a wrong state.
    if (HasFatalFailure()) return;
  }
}

TEST_F(HostLobbyDisplayTest, WhileTheBoxIsShownOnlyItsButtonAndTheStatusListReact) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  lobby->showMessageBox("A notice", "Note", false);
  step();
  // Without the box this click would step the slot from network to another control, as in the
  // click script; here the index has to stay.
  clickOn(lobby->getControlList(2).getButton1());
  EXPECT_EQ(lobby->getControlList(2).getSelectedItemIndex(), ctNetwork);
  clickOn(lobby->getReturnButton());
  EXPECT_TRUE(showsLobby()) << "Return is drawn but does not react";

  GraphicListBox &status = lobby->getPlayerStatusList();
  // The list has the states 0 to 2, so a right click from 2 wraps to 0, shown in red, and the next
  // one reaches 1, shown in yellow.
  ASSERT_EQ(status.getSelectedItemIndex(), 2);
  lobby->clearChangeFlags();
  clickOn(status.getButton2());
  EXPECT_EQ(status.getSelectedItemIndex(), 0) << "ready wraps round to choosing settings";
  EXPECT_EQ(status.getTextColor(), Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(status.getLighted());
  EXPECT_TRUE(lobby->isSettingsChangePending());
  clickOn(status.getButton2());
  EXPECT_EQ(status.getTextColor(), Shared::Graphics::Vec3f(1.0f, 1.0f, 0.0f));

  // Last in the test, because closing the box ends the state that the clicks above depend on.
  clickOn(lobby->getMessageBox().getButton(0));
  EXPECT_FALSE(lobby->getMessageBox().getEnabled());
}

TEST_F(HostLobbyDisplayTest, TheTitleTakesTheFocusAndOnlyBackspaceSchedulesAPush) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  GraphicLabel &title = lobby->getGameNameLabel();
  ASSERT_TRUE(lobby->getPublishServerBox().getEditable());
  clickOnCaption(title);
  ASSERT_EQ(lobby->getActiveInputLabel(), &title)
      << lobby->getGeneralErrorText() << "|" << lobby->getMessageBox().getEnabled()
      << lobby->getMessageBox().getText() << "|" << title.getX() << "," << title.getY() << ","
      << title.getW() << "," << title.getH() << " " << title.getVisible() << title.getEnabled()
      << title.getEditable();
  // The trailing underscore is the cursor of the label that has the focus. It is part of the text
  // while typing, and the click on another widget below removes it again.
  EXPECT_EQ(title.getText(), "Host's game_");
  lobby->clearChangeFlags();
  type(SDLK_x, 'x');
  EXPECT_EQ(title.getText(), "Host's gamex_");
  EXPECT_FALSE(lobby->isSettingsChangePending());
  // Typing a character changed the title without raising the pending flag. The flags were cleared
  // before that, so the one found here comes from this key.
  press(SDLK_BACKSPACE);
  EXPECT_EQ(title.getText(), "Host's game_");
  EXPECT_TRUE(lobby->isSettingsChangePending());
  clickOn(lobby->getFactionList(0));
  EXPECT_EQ(lobby->getActiveInputLabel(), nullptr)
      << lobby->getMessageBox().getEnabled() << lobby->getMessageBox().getText();
  EXPECT_EQ(title.getText(), "Host's game");
}

TEST_F(HostLobbyDisplayTest, ShiftWithTheLastKeyJumpsTheTechTreeListToItsLetter) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string techs = KorvaneTest::scratchDir() + contentRootName() + "-user/techs/";
  std::filesystem::create_directories(techs);
  for (const char *name : {"aurora", "tamarind", "zephyr"}) {
    // Clears links left by an earlier run, since creating a link over an existing name throws.
    // Removing a link this way does not follow it, so the shared tech tree behind it stays.
    std::filesystem::remove_all(techs + name);
    std::filesystem::create_directory_symlink(KorvaneTest::contentRoot() + "techs/tideforge",
                                              techs + name);
  }
  MenuStateCustomGame *lobby = openLobby(false);
  const auto selected = [&] {
    return lobby->getTechTreeFiles().at(
        static_cast<std::size_t>(lobby->getTechTreeList().getSelectedItemIndex()));
  };
  // The names sort as aurora, tamarind, tideforge, zephyr. From tideforge the jump passes zephyr,
  // wraps to aurora and stops at tamarind, the first that begins with the held letter.
  ASSERT_EQ(selected(), "tideforge");
  type(SDLK_t, 't', KMOD_LSHIFT);
  clickOn(lobby->getTechTreeList().getButton2());
  EXPECT_EQ(selected(), "tamarind") << "past zephyr and aurora to the next t";
  key(SDLK_t, false);
  step();
  clickOn(lobby->getTechTreeList().getButton2());
  EXPECT_EQ(selected(), "tideforge") << "without Shift one step";
  for (const char *name : {"aurora", "tamarind", "zephyr"}) std::filesystem::remove(techs + name);
}

TEST_F(HostLobbyDisplayTest, TheBlockButtonDropsTheClientWithANoticeInItsLanguage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  const std::string folder = KorvaneTest::scratchDir() + "host-lobby-client/";
  std::filesystem::create_directories(folder);
  KorvaneTest::ChildProcess client(matchTool,
                                   {"--data=" + KorvaneTest::contentRoot(),
                                    "--join=127.0.0.1:" + std::to_string(port), "--frames=1"},
                                   folder + "client");
  ASSERT_TRUE(client.started());
  int slot = -1;
  ASSERT_TRUE(stepUntil(
      [&] {
        // Starts at 1 because slot 0 is the host's. A connection counts only once its intro has
        // arrived, so the clicks below do not fall into the middle of the handshake. The index
        // found stays in slot for the rest of the test.
        for (int i = 1; i < MenuStateCustomGame::slotCount && slot < 0; ++i) {
          ConnectionSlot *connection = server()->getSlot(i);
          if (connection != nullptr && connection->isConnected() && connection->getGotIntro()) {
            slot = i;
          }
        }
        return slot > 0;
      },
      30000))
      << client.output() << client.errors();
  stepFrames(5);

  const int before = lobby->getControlList(slot).getSelectedItemIndex();
  clickOn(lobby->getControlList(slot).getButton2());
  EXPECT_EQ(lobby->getControlList(slot).getSelectedItemIndex(), before)
      << "a connected client's slot is not the host's to change";

  clickOn(lobby->getBlockButton(slot));
  EXPECT_TRUE(client.awaitOutput(
      "lobby text: The server has temporarily blocked IP Address [127.0.0.1] from this game.",
      std::chrono::seconds(20)))
      << client.output() << client.errors();
  EXPECT_TRUE(server()->getServerSocket()->hasBlockedAddresses());
  // The disconnection shows up only after further frames of the lobby, so it is waited for and not
  // read at once.
  EXPECT_TRUE(stepUntil([&] { return !server()->getSlot(slot)->isConnected(); }, 10000));
  EXPECT_NE(client.wait(std::chrono::seconds(20)), 0) << "the host closed the lobby";
}

TEST_F(HostLobbyDisplayTest, AfterAFailedServerStartTheFirstClickLeadsBack) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // A game port that is no number stops the server; the forwarded port stays a valid one.
  KorvaneTest::overrideGameSettings({{"PortServer", "no port"}, {"PortExternal", "0"}});

  MenuStateCustomGame *lobby = openLobby(true);
  // The server is started while the lobby opens, which is why the unusable port had to be set
  // before openLobby.
  ASSERT_TRUE(lobby->isServerInitFailed());
  // The join menu that the LAN lobby leads back to reads the game port and the last address.
  KorvaneTest::overrideGameSettings({{"PortServer", ""}, {"ServerIp", "127.0.0.1"}});
  ASSERT_TRUE(stepUntil([&] { return lobby->getMessageBox().getEnabled(); }, 5000));
  // This click is taken by the box, although the server start has failed. The next one, at a spot
  // chosen without aiming at any widget, is what leaves the lobby.
  clickOn(lobby->getMessageBox().getButton(0));
  ASSERT_TRUE(showsLobby()) << "that click went to the box";
  EXPECT_FALSE(lobby->getMessageBox().getEnabled());
  clickAt(900, 100);
  // The LAN lobby's parent.
  EXPECT_NE(dynamic_cast<MenuStateJoinGame *>(menu->getState()), nullptr);
  KorvaneTest::overrideGameSettings({{"ServerIp", ""}});
}

TEST_F(HostLobbyDisplayTest, TheHotKeysShowTheConsoleToggleTheMusicAndSaveTheLayout) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(false);
  // Enough history that the full console covers clearly more of the window than the usual few
  // lines.
  for (int i = 0; i < 30; ++i) lobby->consoleAddLine("history line " + std::to_string(i));
  stepFrames(3);
  const auto shown = pixels(0, 0, screenW, screenH);
  type(SDLK_c, 'C', KMOD_LSHIFT);
  EXPECT_FALSE(lobby->isShowingFullConsole()) << "nothing with Shift";
  // Press and release are sent separately because the full console stays only while the key is
  // down; a combined press would be over before a picture could be taken.
  key(SDLK_c, true);
  step();
  EXPECT_TRUE(lobby->isShowingFullConsole());
  stepFrames(2);
  EXPECT_GT(differingShare(shown, pixels(0, 0, screenW, screenH)), 0.01) << "every stored line";
  key(SDLK_c, false);
  step();
  EXPECT_FALSE(lobby->isShowingFullConsole());

  Lang &lang = Lang::getInstance();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  struct Case {
    const char *setting;
    float before;
    float after;
    bool off;
  };
  // Three ways through the toggle: sounding music goes to 0 and reports Off; silent music takes
  // the setting divided by 100, so 80 gives 0.8; with a setting of 0 silent music stays at 0 but
  // is still reported as switched on.
  const Case cases[] = {
      {"80", 0.5f, 0.0f, true}, {"80", 0.0f, 0.8f, false}, {"0", 0.0f, 0.0f, false}};
  for (const Case &c : cases) {
    KorvaneTest::overrideGameSettings({{"SoundVolumeMusic", c.setting}});
    music->setVolume(c.before);
    press(SDLK_m);
    EXPECT_FLOAT_EQ(music->getVolume(), c.after) << c.setting << " " << c.before;
    EXPECT_EQ(MenuTest::lastConsoleLine(lobby),
              lang.get("GameMusic") + (c.off ? " " + lang.get("Off") : ""));
  }

  press(SDLK_F11);
  EXPECT_EQ(MenuTest::lastConsoleLine(lobby),
            lang.get("GUILayoutSaved") + " [" + lang.get("Yes") + "]");
  EXPECT_EQ(MenuTest::stored("CustomGame_buttonReturn_x"), "240");
  // The stored height is that of the row formula, 560 - 81 = 479 for slot 3.
  EXPECT_EQ(MenuTest::stored("CustomGame_listBoxControls3_y"), std::to_string(560 - 27 * 3));
}

TEST_F(HostLobbyDisplayTest, AHeadlessLobbyIgnoresEveryHandler) {
  KORVANE_REQUIRE_OWN_NETWORK();
  menu->setState(new MenuTest::TestScreen(program, menu, log, "blank", "new-game"));
  // Built directly because openLobby has no way to pass the last argument, which makes the lobby
  // headless. The handlers are then called on the object itself, without the window's event pump,
  // so nothing else can swallow the events.
  auto *lobby = new MenuStateCustomGame(program, menu, false, lpmNewGame, false, nullptr, true);
  menu->setState(lobby);
  step();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  music->setVolume(0.5f);
  // Both keys would otherwise leave a trace: the music key writes a console line, so an unchanged
  // count shows that it did nothing.
  const std::size_t lines = static_cast<std::size_t>(lobby->getConsole()->getLineCount());
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.keysym.sym = SDLK_m;
  event.keysym.unicode = 'm';
  lobby->keyDown(event);
  event.keysym.sym = SDLK_c;
  lobby->keyDown(event);
  lobby->keyPress(event);
  EXPECT_EQ(music->getVolume(), 0.5f);
  EXPECT_FALSE(lobby->isShowingFullConsole());
  EXPECT_EQ(static_cast<std::size_t>(lobby->getConsole()->getLineCount()), lines);
  GraphicButton &leave = lobby->getReturnButton();
  lobby->mouseClick(leave.getX() + 5, leave.getY() + 5, 1);
  const int control = lobby->getControlList(1).getSelectedItemIndex();
  const GraphicButton &arrow = lobby->getControlList(1).getButton2();
  lobby->mouseClick(arrow.getX() + 5, arrow.getY() + 5, 1);
  EXPECT_EQ(lobby->getControlList(1).getSelectedItemIndex(), control);
  EXPECT_TRUE(showsLobby());
}

TEST_F(HostLobbyDisplayTest, AChangeOfLanguageRewritesTheTextsAndKeepsTheChoices) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame *lobby = openLobby(true);
  clickOn(lobby->getControlList(2).getButton1());
  ASSERT_EQ(lobby->getControlList(2).getSelectedItemIndex(), ctCpuMega);
  lobby->getFogOfWarList().setSelectedItemIndex(MenuStateCustomGame::fogDisabled);
  lobby->getPlayerStatusList().setSelectedItemIndex(1);
  clickOnCaption(lobby->getGameNameLabel());
  type(SDLK_x, 'x');
  // Takes the focus from the title, so that the cursor is gone from its text before the languages
  // are compared.
  clickOn(lobby->getFactionList(0));
  ASSERT_EQ(lobby->getGameNameLabel().getText(), "Host's gamex");
  stepFrames(2);
  const auto returnPixels = [&] {
    return pixels(lobby->getReturnButton().getX(), lobby->getReturnButton().getY(),
                  lobby->getReturnButton().getW(), lobby->getReturnButton().getH());
  };
  const auto returnBefore = returnPixels();
  // Measures how much the button's area changes by itself through the moving background. With a
  // drift of 0.03, the new caption has to change more than 0.08 of the pixels.
  stepFrames(2);
  const double drift = differingShare(returnBefore, returnPixels());
  const std::string versionBefore = lobby->getLocalGameVersionLabel().getText();

  window->applyLanguageChoice("deutsch");
  stepFrames(2);
  Lang &lang = Lang::getInstance();
  ASSERT_TRUE(lang.isCurrentLanguage("deutsch"));
  EXPECT_EQ(MenuTest::widget<GraphicLabel>("labelMap", "CustomGame").getText(), "Karte:");
  EXPECT_EQ(lobby->getReturnButton().getText(), "Zurück");
  // The index is kept while the text of the entry is rewritten, so the same choice now reads in
  // the new language.
  EXPECT_EQ(lobby->getControlList(2).getSelectedItem(), lang.get("CpuMega"));
  EXPECT_GT(differingShare(returnBefore, returnPixels()), drift + 0.05) << "its caption";
  EXPECT_EQ(lobby->getLocalGameVersionLabel().getText(), versionBefore);
  // Searching backwards from position 0 can match only at the start, so this checks the translated
  // prefix. The rest depends on the machine's addresses.
  EXPECT_EQ(lobby->getLocalIPLabel().getText().rfind(lang.get("LanIP"), 0), 0u)
      << lobby->getLocalIPLabel().getText();
  const Console *console = lobby->getConsole();
  ASSERT_GE(console->getLineCount(), 2);
  EXPECT_EQ(console->getLine(1).text, lang.get("ToSwitchOffMusicPress") + " - \"m\"");

  // Slot 2 keeps the control clicked before the change and its neighbours keep their defaults, so
  // rewriting the list entries did not reset any of these selections.
  EXPECT_EQ(controls(lobby, 4), (std::vector<int>{ctHuman, ctNetwork, ctCpuMega, ctNetwork}));
  EXPECT_EQ(lobby->getFogOfWarList().getSelectedItem(), "Aus");
  EXPECT_EQ(lobby->getPlayerStatusList().getSelectedItemIndex(), 1);
  EXPECT_EQ(lobby->getGameNameLabel().getText(), "Host's gamex");
}

}  // namespace
