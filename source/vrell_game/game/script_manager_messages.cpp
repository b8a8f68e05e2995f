// Scenario messages, the display text and console lines: every text a script names is a key of
// the scenario's translations, but for the format of DisplayFormattedText and the values.
#include "game/script_manager.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

// -1 for both the faction and the team addresses the message to every player.
void ScriptManager::showMessage(const std::string &text, const std::string &header) {
  queueMessage(ScriptManagerMessage(text, header, -1, -1));
}

void ScriptManager::networkShowMessageForFaction(const std::string &text, const std::string &header,
                                                 int factionIndex) {
  queueMessage(ScriptManagerMessage(text, header, factionIndex, -1));
}

void ScriptManager::networkShowMessageForTeam(const std::string &text, const std::string &header,
                                              int teamNumber) {
  // Scripts count teams from 1.
  queueMessage(ScriptManagerMessage(text, header, -1, teamNumber - 1));
}

// Showing the front again after each push makes a first message appear at once, while a later one
// only joins the queue.
void ScriptManager::queueMessage(const ScriptManagerMessage &message) {
  KORVANE_TRACE(SystemFlags::debugLUA, " text [%s] header [%s]\n", message.text.c_str(),
                message.header.c_str());
  messageQueue.push_back(message);
  // The message the player reads stays: a new one waits behind it.
  onMessageBoxOk(false);
}

// Moves the queue on to the next message meant for this player and shows it. Take A for all, B for
// another faction and C for all: with popFront true, A is removed, B is dropped on reaching the
// front and C is shown. With false, A stays. If no message is left, the box is not touched.
void ScriptManager::onMessageBoxOk(bool popFront) {
  KORVANE_TRACE(SystemFlags::debugLUA, " popFront = %d\n", popFront);
  if (messageQueue.empty()) return;
  bool drop = popFront;
  for (;;) {
    if (drop && !messageQueue.empty()) messageQueue.pop_front();
    if (messageQueue.empty()) return;
    // Fetched anew in each round, since pop_front ends the life of the element it refers to.
    const ScriptManagerMessage &front = messageQueue.front();
    if (front.factionIndex < 0 && front.teamIndex < 0) break;
    // Without a world it is unknown which faction and team play here, so an addressed message is
    // dropped; one for all has left the loop before this test.
    if (world != nullptr && (front.factionIndex == world->getThisFactionIndex() ||
                             front.teamIndex == world->getThisTeamIndex())) {
      break;
    }
    // Meant for another player: dropped as it reaches the front.
    drop = true;
  }
  Lang &lang = Lang::getInstance();
  messageBox.setEnabled(true);
  messageBox.setText(
      wrapString(lang.getScenarioString(messageQueue.front().text), messageWrapBytes));
  messageBox.setHeader(lang.getScenarioString(messageQueue.front().header));
}

// Turns the first space after more than limit bytes into a line break, so words stay whole and
// lines may run longer than limit. With limit 3, "ab cd ef gh" becomes "ab cd\nef gh": the space
// at 2 is too early, the one at 5 breaks. Bytes are counted, not characters, and a line break
// already in the text does not restart the count.
std::string ScriptManager::wrapString(const std::string &text, int limit) {
  std::string wrapped;
  wrapped.reserve(text.size());
  int counter = 0;
  for (const char c : text) {
    if (counter > limit && c == ' ') {
      wrapped += '\n';
      counter = 0;
    } else {
      wrapped += c;
    }
    ++counter;
  }
  return wrapped;
}

void ScriptManager::setDisplayText(const std::string &key) {
  KORVANE_TRACE(SystemFlags::debugLUA, " key [%s]\n", key.c_str());
  displayText = wrapString(Lang::getInstance().getScenarioString(key), displayTextWrapBytes);
}

void ScriptManager::addConsoleText(const std::string &key) {
  KORVANE_TRACE(SystemFlags::debugLUA, " key [%s]\n", key.c_str());
  if (world != nullptr) world->addConsoleText(key);
}

std::string ScriptManager::formatValues(const std::string &format,
                                        const std::vector<const char *> &values) {
  KORVANE_TRACE(SystemFlags::debugLUA, "DisplayFormattedText args = %d!\n",
                static_cast<int>(values.size()) + 1);
  // The length of the result is bounded by maxFormattedTextBytes, whatever the script passes as
  // values.
  return formatValueTexts(format, values, maxFormattedTextBytes);
}

void ScriptManager::addConsoleLangText(const std::string &formatKey,
                                       const std::vector<const char *> &values) {
  // The text is translated and complete by now, hence the raw console call below instead of the
  // one that takes a key.
  const std::string text = formatValues(Lang::getInstance().getScenarioString(formatKey), values);
  if (world != nullptr) world->addConsoleRawText(text);
}

void ScriptManager::DisplayFormattedText(const std::string &format,
                                         const std::vector<const char *> &values) {
  displayText = formatValues(format, values);
}

void ScriptManager::DisplayFormattedLangText(const std::string &formatKey,
                                             const std::vector<const char *> &values) {
  displayText = formatValues(Lang::getInstance().getScenarioString(formatKey), values);
}

}  // namespace Game
}  // namespace Vrell
