// The console's lines with their name prefixes and colours, the chat line, the clock's text and
// the unit titles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "flat_recorder.h"
#include "game/chat_manager.h"
#include "game/console.h"
#include "game/game_hud_state.h"
#include "game/game_settings.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "gui/gui.h"
#include "network/network_manager.h"
#include "platform/common/object_cache.h"
#include "renderer_test_support.h"
#include "support/content_pack.h"
#include "support/game_context_fakes.h"
#include "support/network_with_settings.h"
#include "support/test_support.h"
#include "type_instances/unit.h"

using FlatTest::DrawnText;
using FlatTest::FlatFixture;
using KorvaneTest::NetworkWithSettings;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Vrell::Game::ConsoleLine;
using Vrell::Game::Renderer;

namespace {

// The tests here compare the result as a whole with EXPECT_EQ, so the trace has to be taken off
// and the message alone left, such as "console == NULL".
std::string errorText(const std::function<void()> &action) {
  return RendererTest::withoutTrace(KorvaneTest::errorOf(action));
}

// Joins a console, a fake game and one player's colour to the recorder that FlatFixture supplies.
// The tests call the renderer, then read the recorded texts with their positions and colours.
// Three colour sources are kept distinct, so a wrong choice shows: green for player 2,
// displayColor for the display, and (0.9, 0.8, 0.7) for the line itself.
class ConsoleFixture : public FlatFixture {
 protected:
  void SetUp() override {
    FlatFixture::SetUp();
    // The flag belongs to the class and not to one renderer, so a value set by another test would
    // still hold here.
    Renderer::renderText3DEnabled = false;
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    playerTexture.getPixmap()->init(1, 1, 3);
    playerTexture.getPixmap()->setPixel(0, 0, Vec3f(0.0f, 1.0f, 0.0f));
    // Only index 2 has a texture, which is why the player lines below use player 2. The map holds
    // the address of a fixture member, so TearDown has to replace the cached map before that
    // member is gone.
    Vrell::Game::PlayerTextureCache textures{{2, &playerTexture}};
    Shared::PlatformCommon::ObjectCache::getItem<Vrell::Game::PlayerTextureCache>(
        Vrell::Game::GameConstants::playerTextureCacheKey, &textures, true);
    game.getGui()->getDisplay()->setColor(0, displayColor);
    console.setFonts(&coreData.console, &coreData.console3D);
    console.setPosition(20, 30, 20);
  }
  void TearDown() override {
    // An empty map takes the place of the one pointing at playerTexture, so that later tests
    // cannot reach a destroyed texture through the cache.
    Vrell::Game::PlayerTextureCache none;
    Shared::PlatformCommon::ObjectCache::getItem<Vrell::Game::PlayerTextureCache>(
        Vrell::Game::GameConstants::playerTextureCacheKey, &none, true);
    KorvaneTest::setPathCache("data", "");
    FlatFixture::TearDown();
  }
  // The defaults give a line without any sender: index -1, no name, not for the team.
  static ConsoleLine line(const std::string &text, int player = -1, const std::string &name = "",
                          bool team = false) {
    ConsoleLine l;
    l.text = text;
    l.playerIndex = player;
    l.playerName = name;
    l.color = Vec3f(0.9f, 0.8f, 0.7f);
    l.teamOnly = team;
    return l;
  }
  // The texts drawn in colour (the black shadows left out).
  std::vector<DrawnText> coloured() const {
    std::vector<DrawnText> out;
    for (const DrawnText &t : renderer.recorder.texts) {
      // Only exact opaque black counts as a shadow. No colour expected in these tests has that
      // value, so no wanted text is dropped.
      if (t.color != Vec4f(0, 0, 0, 1)) out.push_back(t);
    }
    return out;
  }

  const Vec4f displayColor{0.3f, 0.6f, 0.9f, 0.0f};
  FlatTest::FlatCoreData coreData;
  Shared::Graphics::Gl::Texture2DGl playerTexture;
  KorvaneTest::FakeGame game;
  Vrell::Game::Console console;
};

// Stored and current lines carry different texts, so each case shows which list was read. The
// override counts only for the menu console: with 3 the full console still shows all five stored
// lines, while the menu console stops after "stored 2". An override of 0 shows nothing.
TEST_F(ConsoleFixture, LineIStandsIHeightsAboveTheFirstAndTheMenuConsoleShowsItsShare) {
  for (int i = 0; i < 5; ++i) console.addStoredLineItem(line("stored " + std::to_string(i)));
  for (int i = 0; i < 2; ++i) console.addLineItem(line("current " + std::to_string(i)));
  struct Case {
    bool full;
    bool menu;
    int override;
    std::vector<std::string> texts;
  } cases[] = {
      {false, false, -1, {"current 0", "current 1"}},
      {true, false, 3, {"stored 0", "stored 1", "stored 2", "stored 3", "stored 4"}},
      {false, true, 3, {"stored 0", "stored 1", "stored 2"}},
      {false, true, 0, {}},
  };
  for (const Case &c : cases) {
    rec().clear();
    renderer.renderConsole(&console, c.full, c.menu, c.override);
    std::vector<std::string> texts;
    const std::vector<DrawnText> drawn = coloured();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const DrawnText &t = drawn[i];
      texts.push_back(t.text);
      // The first text drawn is the lowest in y: "stored 0" stands at 30 and "stored 4" at 30 + 20
      // * 4 = 110.
      EXPECT_EQ(t.y, 30.0f + 20.0f * static_cast<float>(i)) << t.text;
      EXPECT_EQ(t.x, 20.0f);
    }
    EXPECT_EQ(texts, c.texts) << c.full << c.menu << c.override;
  }
  EXPECT_EQ(errorText([&] { renderer.renderConsole(nullptr); }), "console == NULL");
}

// Each case lists the expected texts in drawing order, the prefix before the line's text. Without
// network settings there is no prefix and the text itself takes the player's colour. Without a
// game the line's own colour is used. A name stored in the line goes before the one in the network
// settings.
TEST_F(ConsoleFixture, APlayersLineShowsTheirNameInTheirColourAndTheTextInTheDisplayColour) {
  NetworkWithSettings network;
  network.settings.setNetworkPlayerName(2, "Ada");
  const Vec4f player(0.0f, 1.0f, 0.0f, 0.0f);
  // Measured with the same font and the exact prefix, colon and space included, since the text has
  // to start where the prefix ends.
  const float prefixWidth = coreData.console.getMetrics()->getTextWidth("Ada (Team): ");
  struct Case {
    const char *label;
    ConsoleLine line;
    bool withGame;
    bool withSettings;
    std::vector<std::pair<std::string, Vec4f>> texts;
  } cases[] = {
      {"team line of player 2",
       line("hold the ford", 2, "", true),
       true,
       true,
       {{"Ada (Team): ", player}, {"hold the ford", displayColor}}},
      {"no network interface", line("hello", 2), true, false, {{"hello", player}}},
      {"a named line without player",
       line("joined", -1, "Host"),
       true,
       true,
       {{"Host: ", displayColor}, {"joined", displayColor}}},
      {"without a game", line("lobby", -1), false, true, {{"lobby", Vec4f(0.9f, 0.8f, 0.7f, 0)}}},
      {"the sender's own name wins",
       line("hi", 2, "Bea"),
       true,
       true,
       {{"Bea: ", player}, {"hi", displayColor}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    rec().clear();
    renderer.game = c.withGame ? &game : nullptr;
    network.withSettings = c.withSettings;
    // Line index 1 with height 20 above y 30 gives the 50 expected below.
    renderer.renderConsoleLine(1, 20, 30, 20, &coreData.console, "", &c.line);
    const std::vector<DrawnText> texts = coloured();
    ASSERT_EQ(texts.size(), c.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.texts[i].first);
      // Alpha is left out, as only the red, green and blue parts are meant to match.
      EXPECT_EQ(Vec3f(texts[i].color.x, texts[i].color.y, texts[i].color.z),
                Vec3f(c.texts[i].second.x, c.texts[i].second.y, c.texts[i].second.z));
      EXPECT_EQ(texts[i].y, 50.0f) << "line 1 of height 20 above 30";
    }
    EXPECT_EQ(texts.front().x, 20.0f);
  }
  // The 2D fonts measure in pixels: the text starts the prefix's width later in virtual units.
  rec().clear();
  renderer.game = &game;
  const ConsoleLine team = line("hold the ford", 2, "", true);
  renderer.renderConsoleLine(0, 20, 30, 20, &coreData.console, "", &team);
  // The width is cut to a whole number before it is added to x, so a prefix of 57.8 pixels would
  // put the text at 77.
  EXPECT_EQ(coloured().back().x, static_cast<float>(20 + static_cast<int>(prefixWidth)));
}

TEST_F(ConsoleFixture, TheSystemUserIsTranslatedWithThe3DFontsOnlyAndHighlightsTurnLinesRed) {
  NetworkWithSettings network;
  network.settings.setNetworkPlayerName(2, "???");
  renderer.game = &game;
  const ConsoleLine system = line("server restarts", 2);
  renderer.renderConsoleLine3D(0, 20, 30, 20, &coreData.console3D, "", &system);
  EXPECT_EQ(coloured().front().text, "System: ");
  rec().clear();
  renderer.renderConsoleLine(0, 20, 30, 20, &coreData.console, "", &system);
  EXPECT_EQ(coloured().front().text, "???: ");

  rec().clear();
  // The line has neither player nor name, so no prefix is drawn and the whole output is one text
  // and its shadow.
  const ConsoleLine mention = line("well done Ada", -1);
  renderer.renderConsoleLine(0, 20, 30, 20, &coreData.console, "Ada", &mention);
  EXPECT_EQ(coloured().back().color, Vec4f(1, 0.5f, 0.5f, 1)) << "drawn in its RGB part";
  EXPECT_EQ(rec().texts.size(), 2u) << "the highlight colour is shadowed";

  Shared::Graphics::Font2D *none = nullptr;
  EXPECT_EQ(errorText([&] { renderer.renderConsoleLine(0, 20, 30, 20, none, "", &mention); }),
            "font == NULL (4)");
}

// The rows fix the order of precedence while typing: custom input beats the menu, the menu beats
// the team, and the team beats everyone. The first row sets all four flags and still gets "Marker
// note". The underscore after the text appears only while editing.
TEST_F(ConsoleFixture, TheChatLineNamesItsAudienceWhileTypingAndInvitesInMenus) {
  Vrell::Game::ChatManager chat;
  chat.setFonts(&coreData.console, &coreData.console3D);
  chat.setPosition(300, 150);
  chat.setText("gg");
  struct Case {
    bool editing;
    bool custom;
    bool menu;
    bool team;
    const char *text;
  } cases[] = {
      {true, true, true, true, "Marker note: gg_"},
      {true, false, true, true, "Chat: gg_"},
      {true, false, false, true, "Team: gg_"},
      {true, false, false, false, "All: gg_"},
      {false, false, true, false, ">> Press Enter to chat <<"},
      {false, false, false, false, nullptr},
  };
  renderer.game = &game;
  for (const Case &c : cases) {
    rec().clear();
    chat.setEditEnabled(c.editing);
    chat.setCustomInput(c.custom);
    chat.setInMenu(c.menu);
    chat.setTeamMode(c.team);
    renderer.renderChatManager(&chat);
    const std::vector<DrawnText> texts = coloured();
    if (c.text == nullptr) {
      // Checks all recorded texts and not just the coloured ones, so a stray shadow would fail the
      // test too.
      EXPECT_TRUE(rec().texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u) << c.text;
    EXPECT_EQ(texts[0].text, c.text);
    EXPECT_EQ(std::make_pair(texts[0].x, texts[0].y), std::make_pair(300.0f, 150.0f));
    EXPECT_EQ(rec().texts.size(), c.editing ? 2u : 1u) << "the invitation has no shadow";
  }
}

TEST_F(ConsoleFixture, TheClockShowsGameTimeAndLocalTimeEachWhenAsked) {
  std::tm local{};
  local.tm_hour = 9;
  local.tm_min = 5;
  EXPECT_EQ(Renderer::clockText(13.5f, true, true, &local), "Game time 13:30 Local time 09:05");
  EXPECT_EQ(Renderer::clockText(13.5f, false, true, &local), "Local time 09:05");
  EXPECT_EQ(Renderer::clockText(7.25f, true, false, &local), "Game time 07:15");
  EXPECT_EQ(Renderer::clockText(0.0f, false, false, &local), "");
}

TEST_F(ConsoleFixture, UnitTitlesStandBesideTheUnitsScreenPointAndTheListEmpties) {
  Vrell::Game::Unit scripted;
  scripted.setCurrentUnitTitle("Captain");
  // A negative x shows that its sign is dropped: -300 becomes 300, and the title is drawn 5
  // further on both axes, at (305, 205).
  scripted.setScreenPos(Vec3f(-300.0f, 200.0f, 0.5f));
  Vrell::Game::Unit hidden;
  hidden.setCurrentUnitTitle("Hidden");
  hidden.setVisible(false);
  renderer.addUnitTitle(&scripted);
  renderer.addUnitTitle(&hidden);
  renderer.addUnitTitle(nullptr);
  renderer.renderUnitTitles(&coreData.menuFont, Vec3f(1, 1, 1));
  ASSERT_EQ(rec().texts.size(), 1u);
  EXPECT_EQ(rec().texts[0].text, "Captain");
  EXPECT_EQ(std::make_pair(rec().texts[0].x, rec().texts[0].y), std::make_pair(305.0f, 205.0f));
  rec().clear();
  // The list is shared by the 2D and 3D routines, so the first drawing leaves nothing for the
  // second.
  renderer.renderUnitTitles3D(&coreData.menuFont3D, Vec3f(1, 1, 1));
  EXPECT_TRUE(rec().texts.empty()) << "the list was emptied";
}

}  // namespace
