/*
 * Keeps the console's text as two newest-first lists: the current lines, which expire with time,
 * and a stored history, which is bounded by its length alone. Scripts, chat and status messages
 * all pass through the add methods, which stamp a line with the console's own clock and then trim
 * each list to its limit. The update call advances that clock and drops old lines, so no line
 * expires unless it is called regularly. Errors while adding are logged and thrown on with the
 * place they came from.
 */
#include "game/console.h"

#include <cstddef>
#include <exception>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

const Vec3f white(1.0f, 1.0f, 1.0f);

// A limit from the settings is compared as a count: a negative one never trims.
bool exceeds(const std::vector<ConsoleLine> &list, int limit) {
  return list.size() > static_cast<std::size_t>(limit);
}

// Each insertion adds one line, so removing at most one from the back keeps a list within its
// limit. With a limit of 0 the new line itself goes again and the list stays empty.
void insertNewest(std::vector<ConsoleLine> &list, const ConsoleLine &line, int limit) {
  list.insert(list.begin(), line);
  if (exceeds(list, limit)) list.pop_back();
}

// Index 0 is the newest line. The result refers into the vector, so it holds only until a line is
// added or removed.
const ConsoleLine &lineAt(const std::vector<ConsoleLine> &list, int index, const char *error) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
    throw korvane_runtime_error(error);
  }
  return list[index];
}

void playClick(bool playSound) {
  if (playSound) SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundA());
}

// The text names where the add failed, as the log shows it.
[[noreturn]] void raiseLogged(const std::exception &cause, const char *file, int functionLength,
                              const char *function, int line) {
  const std::string text =
      Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT " error [%s]\n", file, functionLength,
                               function, line, cause.what());
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
  throw korvane_runtime_error(text, Shared::Platform::carriesStackTrace(cause));
}

}  // namespace

// The line height is derived from the font size: the default of 18 gives 18 + 2 = 20.
Console::Console()
    : maxLines(Config::getInstance().getInt("ConsoleMaxLines")),
      maxStoredLines(Config::getInstance().getInt("ConsoleMaxLinesStored")),
      timeout(static_cast<float>(Config::getInstance().getInt("ConsoleTimeout"))),
      lineHeight(Config::getInstance().getInt("FontConsoleBaseSize", "18") + 2),
      font(CoreData::getInstance().getConsoleFont()),
      font3D(CoreData::getInstance().getConsoleFont3D()) {}

void Console::addLine(const std::string &text, bool playSound, int playerIndex, const Vec3f &color,
                      bool teamOnly, bool clearOtherLines) {
  try {
    playClick(playSound);
    ConsoleLine line{text, clock, playerIndex, "", color, teamOnly};
    // The name is looked up before anything is cleared, so a failed lookup leaves both lists as
    // they were. An index of -1 needs no game settings.
    if (playerIndex >= 0) {
      const GameSettings *settings = NetworkManager::getInstance().getGameSettings();
      if (settings == nullptr) throw korvane_runtime_error("gameNetworkInterface==NULL");
      line.playerName = settings->getNetworkPlayerNameByPlayerIndex(playerIndex);
    }
    // Clearing empties the history too, not just the lines on show.
    if (clearOtherLines) {
      lines.clear();
      storedLines.clear();
    }
    addLineTo(line, !storeOnlyPlayerLines || playerIndex != -1);
  } catch (const std::exception &e) {
    raiseLogged(e, KORVANE_LOCATION_ARGS);
  }
}

void Console::addLine(const std::string &text, bool playSound, int playerIndex, const Vec4f &color,
                      bool teamOnly, bool clearOtherLines) {
  addLine(text, playSound, playerIndex, Vec3f(color.x, color.y, color.z), teamOnly,
          clearOtherLines);
}

// The caller supplies the name, so no settings are needed. The line carries index -1 but is stored
// even when storeOnlyPlayerLines is set.
void Console::addLine(const std::string &text, bool playSound, const std::string &playerName,
                      const Vec3f &color, bool teamOnly) {
  try {
    playClick(playSound);
    addLineTo(ConsoleLine{text, clock, -1, playerName, color, teamOnly}, true);
  } catch (const std::exception &e) {
    raiseLogged(e, KORVANE_LOCATION_ARGS);
  }
}

void Console::addLineTo(const ConsoleLine &line, bool store) {
  insertNewest(lines, line, maxLines);
  if (store) insertNewest(storedLines, line, maxStoredLines);
}

void Console::replaceLines(const std::string &text) {
  addLine(text, false, -1, white, false, true);
}

void Console::addStdMessage(const std::string &key, bool clearOtherLines) {
  addStdMessage(key, "", clearOtherLines);
}

void Console::addStdMessage(const std::string &key, const std::string &suffix,
                            bool clearOtherLines) {
  addStatusLine(Lang::getInstance().get(key) + suffix, clearOtherLines);
}

void Console::addStdScenarioMessage(const std::string &key, bool clearOtherLines) {
  addStatusLine(Lang::getInstance().getScenarioString(key), clearOtherLines);
}

void Console::addStatusLine(const std::string &text, bool clearOtherLines) {
  if (clearOtherLines) {
    replaceLines(text);
  } else {
    addLine(text, false, -1, white, false, false);
  }
}

void Console::update() {
  // The step is one update's share of a second: at 40 updates per second the clock gains 0.025.
  clock = static_cast<float>(static_cast<double>(clock) + 1.0 / GameConstants::updateFps);
  // The oldest line is at the back, so one look is enough. At most one line leaves per update:
  // with a timeout of 20, a line stamped 5 goes once the clock passes 25.
  if (!lines.empty() && clock - timeout > lines.back().time) lines.pop_back();
}

void Console::resetFonts() {
  font = CoreData::getInstance().getConsoleFont();
  font3D = CoreData::getInstance().getConsoleFont3D();
}

const ConsoleLine &Console::getLineItem(int index) const {
  return lineAt(lines, index, "i >= Lines.size()");
}

const ConsoleLine &Console::getStoredLineItem(int index) const {
  return lineAt(storedLines, index, "i >= storedLines.size()");
}

}  // namespace Game
}  // namespace Vrell
