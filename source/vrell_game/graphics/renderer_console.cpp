// The text parts of the in-game interface: console lines, the chat input line, the clock and the
// debug titles over units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "game/chat_manager.h"
#include "game/console.h"
#include "game/game.h"
#include "game/game_hud_state.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "global/process_state.h"
#include "graphics/flat_draw_calls.h"
#include "graphics/font.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "gui/gui.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "type_instances/unit.h"
#include "util/format.h"
#include "world/time_flow.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font2D;
using Shared::Graphics::Font3D;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;

namespace {

// The name that lines of the system carry, shown by its translation with the 3D fonts.
constexpr const char *systemUserName = "???";
const Vec4f highlightColor(1.0f, 0.5f, 0.5f, 0.0f);
const Vec4f chatHintColor(0.5f, 0.5f, 0.5f, 0.5f);
// The clock stands at the top left, under the resource bar; its text is cut at 199 bytes.
constexpr int clockX = 10;
// Subtracted from the virtual height, as y grows upwards: with a height of 768 the clock stands at
// 608.
constexpr int clockDrop = 160;
// Counts the closing zero of a C string, hence the 199 bytes. The limit holds for the game time
// and the local time separately, so both together can be longer.
constexpr std::size_t clockPartSize = 200;
// Titles stand a little right of and above the unit's screen point.
constexpr int titleOffset = 5;

// The colour of the player's texture; white when the player has none.
Vec3f playerColor(int playerIndex) {
  // The texture's first pixel stands for the whole texture. A player absent from the cache, a null
  // texture and a pixmap without pixels all end in the white fallback, so the caller gets a usable
  // colour in each case.
  const PlayerTextureCache *cache =
      Shared::PlatformCommon::ObjectCache::getItem<PlayerTextureCache>(
          GameConstants::playerTextureCacheKey);
  const auto found = cache->find(playerIndex);
  if (found == cache->end() || found->second == nullptr ||
      found->second->getPixmap()->getPixels() == nullptr) {
    return Vec3f(1.0f, 1.0f, 1.0f);
  }
  return found->second->getPixmap()->getPixel3f(0, 0);
}

// Gives "Bo: ", or "Bo (Team): " for a team line when the translation is "Team". The closing space
// is part of the prefix, so it is measured too when the line's text is moved to the right.
std::string prefixOf(const std::string &name, const ConsoleLine &line) {
  std::string prefix = name;
  if (line.teamOnly) prefix += " (" + Lang::getInstance().get("Team") + ")";
  return prefix + ": ";
}

}  // namespace

// Draws nothing when there are no flat draw calls, and that test comes first, so a null console
// throws only when drawing is possible. Blending is switched on for the lines and put back by the
// closing popAttrib.
void Renderer::renderConsole(const Console *console, bool showFullConsole, bool showMenuConsole,
                             int overrideMaxConsoleLines) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  if (console == nullptr) throw Shared::Platform::korvane_runtime_error("console == NULL");
  gl->pushAttrib(GL_ENABLE_BIT);
  gl->enable(GL_BLEND);
  const auto draw = [&](int index, const ConsoleLine &line) {
    if (renderText3DEnabled) {
      renderConsoleLine3D(index, console->getXPos(), console->getYPos(), console->getLineHeight(),
                          console->getFont3D(), console->getStringToHighlight(), &line);
    } else {
      renderConsoleLine(index, console->getXPos(), console->getYPos(), console->getLineHeight(),
                        console->getFont(), console->getStringToHighlight(), &line);
    }
  };
  // The full and the menu console read the stored lines, the normal one reads the console's
  // current lines. The full console wins when both flags are set, and it has no limit.
  if (showFullConsole || showMenuConsole) {
    int count = console->getStoredLineCount();
    if (!showFullConsole) {
      // A negative override means that maxConsoleLines applies, while 0 is a real limit that draws
      // nothing. With 40 stored lines, maxConsoleLines at 10 and an override of -1, ten lines are
      // drawn.
      const int limit = overrideMaxConsoleLines >= 0 ? overrideMaxConsoleLines : maxConsoleLines;
      count = std::min(count, limit);
    }
    for (int i = 0; i < count; ++i) draw(i, console->getStoredLineItem(i));
  } else {
    for (int i = 0; i < console->getLineCount(); ++i) draw(i, console->getLineItem(i));
  }
  gl->popAttrib();
}

// The layout shared by the 2D and 3D fonts. The draw object supplies the two things that differ:
// how text is drawn, and by how much a prefix of that font moves the text after it. A null line
// draws nothing.
template <typename Font, typename Draw>
void Renderer::renderConsoleLineWith(int xPosition, int yPosition, Font *font,
                                     const std::string &stringToHighlight,
                                     const ConsoleLine *lineInfo, bool showSystemUser, Draw draw) {
  if (lineInfo == nullptr) return;
  const ConsoleLine &line = *lineInfo;
  const int y = yPosition;
  const Gui *gui = getGame() != nullptr ? getGame()->getGui() : nullptr;
  // During a match the display's colour replaces the line's own. Without a gui the line's colour
  // is used with an alpha of 0.
  const Vec4f base = gui != nullptr ? gui->getDisplay()->getColor()
                                    : Vec4f(line.color.x, line.color.y, line.color.z, 0.0f);
  Vec4f textColor = base;
  int textX = xPosition;
  // A negative index marks a line without a player: its name, if it has one, is drawn in the base
  // colour. An empty name leaves out the prefix, and the text then starts at xPosition.
  if (line.playerIndex < 0) {
    if (!line.playerName.empty()) {
      const std::string prefix = prefixOf(line.playerName, line);
      draw(prefix, font, base, xPosition, y);
      textX = draw.advance(prefix, font, xPosition);
    }
  } else {
    const Vec3f p = playerColor(line.playerIndex);
    // Only red, green and blue come from the player's texture; the alpha is that of the base
    // colour, so name and text agree in it.
    const Vec4f player(p.x, p.y, p.z, base.w);
    const GameSettings *settings = NetworkManager::getInstance().getGameSettings();
    if (settings != nullptr) {
      std::string name = settings->getNetworkPlayerName(static_cast<uint32_t>(line.playerIndex));
      // A name stored in the line wins over the one the settings now hold for that player index.
      // The settings' name is used only when the line has none.
      if (name != line.playerName && !line.playerName.empty()) name = line.playerName;
      // This must come after the name is settled, since it compares the final name, and before the
      // prefix is built, so that the translated name is the one measured.
      if (showSystemUser && name == systemUserName) name = Lang::getInstance().get("SystemUser");
      const std::string prefix = prefixOf(name, line);
      draw(prefix, font, player, xPosition, y);
      textX = draw.advance(prefix, font, xPosition);
    } else {
      // Without game settings there is no name to show, so the player is recognised by colour: the
      // whole text takes it and no prefix is drawn.
      textColor = player;
    }
  }
  // Tested last, so the highlight overrides the player's colour. It searches the text alone, with
  // upper and lower case distinct, and an already drawn prefix keeps its colour. The empty test is
  // needed because an empty string is found in every text.
  if (!stringToHighlight.empty() && line.text.find(stringToHighlight) != std::string::npos) {
    textColor = highlightColor;
  }
  draw(line.text, font, textColor, textX, y);
}

namespace {

// The text routine of a family and how far a prefix moves the line's text.
struct ConsoleDraw3D {
  Renderer &renderer;
  void operator()(const std::string &text, Font3D *font, const Vec4f &color, int x, int y) const {
    renderer.renderTextShadow3D(text, font, color, x, y, false);
  }
  // The 3D font's width is added to x as it is, and the sum is then cut to a whole number.
  int advance(const std::string &prefix, Font3D *font, int x) const {
    return static_cast<int>(x + font->getMetrics()->getTextWidth(prefix));
  }
};

struct ConsoleDraw2D {
  Renderer &renderer;
  void operator()(const std::string &text, Font2D *font, const Vec4f &color, int x, int y) const {
    renderer.renderTextShadow(text, font, color, x, y, false);
  }
  // The 2D font's width goes through toVirtualX before it is added, because x is in virtual units.
  // Leaving this out would misplace the text wherever the two scales differ.
  int advance(const std::string &prefix, Font2D *font, int x) const {
    return x + Metrics::getInstance().toVirtualX(
                   static_cast<int>(font->getMetrics()->getTextWidth(prefix)));
  }
};

}  // namespace

void Renderer::renderConsoleLine3D(int lineIndex, int xPosition, int yPosition, int lineHeight,
                                   Font3D *font, const std::string &stringToHighlight,
                                   const ConsoleLine *lineInfo) {
  if (flatCalls() == nullptr) return;
  if (font == nullptr) throw Shared::Platform::korvane_runtime_error("font == NULL (3)");
  renderConsoleLineWith(xPosition, lineIndex * lineHeight + yPosition, font, stringToHighlight,
                        lineInfo, true, ConsoleDraw3D{*this});
}

// Works like the 3D version, but passes false for the system user, so the untranslated name is
// shown with 2D fonts.
void Renderer::renderConsoleLine(int lineIndex, int xPosition, int yPosition, int lineHeight,
                                 Font2D *font, const std::string &stringToHighlight,
                                 const ConsoleLine *lineInfo) {
  if (flatCalls() == nullptr) return;
  if (font == nullptr) throw Shared::Platform::korvane_runtime_error("font == NULL (4)");
  renderConsoleLineWith(xPosition, lineIndex * lineHeight + yPosition, font, stringToHighlight,
                        lineInfo, false, ConsoleDraw2D{*this});
}

// Shows either the line being typed or, in a menu only, the hint on how to start. When editing is
// off during a match nothing is drawn.
void Renderer::renderChatManager(const ChatManager *chatManager) {
  if (flatCalls() == nullptr || chatManager == nullptr) return;
  Lang &lang = Lang::getInstance();
  const int x = chatManager->getXPos();
  const int y = chatManager->getYPos();
  std::string text;
  Vec4f color;
  if (chatManager->getEditEnabled()) {
    // The order decides which label wins: custom input hides the other three, and the menu hides
    // team mode. "All" is left for a match with team mode off.
    const char *key = chatManager->getCustomInput() ? "CellHint"
                      : chatManager->getInMenu()    ? "Chat"
                      : chatManager->getTeamMode()  ? "Team"
                                                    : "All";
    // The underscore stands for the text cursor at the end of the input.
    text = lang.get(key) + ": " + chatManager->getText() + "_";
    const Gui *gui = getGame() != nullptr ? getGame()->getGui() : nullptr;
    color = gui != nullptr ? gui->getDisplay()->getColor() : Vec4f(1.0f, 1.0f, 1.0f, 0.0f);
  } else if (chatManager->getInMenu()) {
    text = ">> " + lang.get("PressEnterToChat") + " <<";
    color = chatHintColor;
  } else {
    return;
  }
  if (renderText3DEnabled) {
    renderTextShadow3D(text, chatManager->getFont3D(), color, x, y, false);
  } else {
    renderTextShadow(text, chatManager->getFont(), color, x, y, false);
  }
}

// Depends only on its arguments and the language, so the caller decides about worlds and settings.
// With both parts off, or with just the local part on and a null localTime, the result is empty.
std::string Renderer::clockText(float timeOfDay, bool gameClock, bool localClock,
                                const std::tm *localTime) {
  std::string text;
  Lang &lang = Lang::getInstance();
  if (gameClock) {
    const int hours = static_cast<int>(timeOfDay);
    // The fraction of the hour is turned into minutes and cut, not rounded: 13.5 leaves 0.5, times
    // 100 is 50, times 0.6 is 30, shown as 13:30.
    const int minutes = static_cast<int>((timeOfDay - static_cast<float>(hours)) * 100 * 0.6);
    text = Shared::Util::formatText("%s %.2d:%.2d", lang.get("GameTime").c_str(), hours, minutes)
               .substr(0, clockPartSize - 1);
  }
  if (localClock && localTime != nullptr) {
    char wall[clockPartSize] = {};
    std::strftime(wall, sizeof(wall), "%H:%M", localTime);
    // The separating space is added only when the game time stands before it, so a local time
    // alone starts without one.
    if (!text.empty()) text += " ";
    text += Shared::Util::formatText("%s %s", lang.get("LocalTime").c_str(), wall)
                .substr(0, clockPartSize - 1);
  }
  return text;
}

// Collects the settings, the world's time and the wall time, lets clockText build the words, and
// draws them in the font family in use. With both clocks switched off it returns before any of
// that.
void Renderer::renderClock() {
  if (flatCalls() == nullptr) return;
  const Config &config = Config::getInstance();
  const bool gameClock = config.getBool("InGameClock", "true");
  const bool localClock = config.getBool("InGameLocalClock", "true");
  if (!gameClock && !localClock) return;
  const World *world = getGame() != nullptr ? getGame()->getWorld() : nullptr;
  const Gui *gui = getGame() != nullptr ? getGame()->getGui() : nullptr;
  const Vec4f color = gui != nullptr ? gui->getDisplay()->getColor() : Vec4f(1, 1, 1, 0);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills the local structure instead of a buffer shared with the rest of the
  // process.
  localtime_r(&now, &local);
  const float timeOfDay = world != nullptr ? world->getTimeFlow()->getTime() : 0.0f;
  // Without a world the game time is left out, so the 0 that replaces the time of day is never
  // shown.
  const std::string text = clockText(timeOfDay, gameClock && world != nullptr, localClock, &local);
  const int y = Metrics::getInstance().getVirtualHeight() - clockDrop;
  const CoreData &coreData = CoreData::getInstance();
  if (renderText3DEnabled) {
    renderTextShadow3D(text, coreData.getDisplayFontSmall3D(), color, clockX, y, false);
  } else {
    renderTextShadow(text, coreData.getDisplayFontSmall(), color, clockX, y, false);
  }
}

// A title set on the unit replaces the built one completely. The built one joins full name, id and
// position, which tells apart units of the same type.
std::string Renderer::unitTitle(const Unit &unit) {
  if (!unit.getCurrentUnitTitle().empty()) return unit.getCurrentUnitTitle();
  return unit.getFullName() + " - " + std::to_string(unit.getId()) + " [" +
         unit.getPos().toString() + "]";
}

// Uses up screenPositionUnits: the list is emptied after drawing, so it has to be filled again
// before titles can appear once more. Without flat draw calls the list is left as it is.
void Renderer::renderUnitTitles3D(Font3D *font, const Vec3f &color) {
  if (flatCalls() == nullptr) return;
  for (const Unit *unit : screenPositionUnits) {
    if (unit == nullptr || !unit->getVisible()) continue;
    const Vec3f &p = unit->getScreenPos();
    renderText3D(unitTitle(*unit), font, color, static_cast<int>(std::fabs(p.x)) + titleOffset,
                 static_cast<int>(std::fabs(p.y)) + titleOffset, false);
  }
  screenPositionUnits.clear();
}

// Reads and empties the same list as the 3D version, so when both are called in a row only the
// first has titles to draw.
void Renderer::renderUnitTitles(Font2D *font, const Vec3f &color) {
  if (flatCalls() == nullptr) return;
  for (const Unit *unit : screenPositionUnits) {
    if (unit == nullptr || !unit->getVisible()) continue;
    const Vec3f &p = unit->getScreenPos();
    renderText(unitTitle(*unit), font, color, static_cast<int>(std::fabs(p.x)) + titleOffset,
               static_cast<int>(std::fabs(p.y)) + titleOffset, false);
  }
  screenPositionUnits.clear();
}

}  // namespace Game
}  // namespace Vrell
