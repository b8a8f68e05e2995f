/*
 * Edits one line of input from key events, then sends it as chat or hands it to a callback, and
 * shows chat received from the network on the console. The line is kept as UTF-8 in text, with the
 * byte length of each character in textCharLength; the two must change together, or deleting would
 * cut a character apart. switchOnEdit opens the line, Return sends or delivers it, and Escape
 * drops it. Tab completes the last word from the prefix that was typed, which is remembered apart
 * from the line so that repeated presses can step through the matches.
 */
#include "game/chat_manager.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "game/chat_info.h"
#include "game/console.h"
#include "game/custom_input_callback_interface.h"
#include "game/game_settings.h"
#include "game/logged_rethrow.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/vec.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

const Vec3f white(1.0f, 1.0f, 1.0f);

bool isUtf8Continuation(unsigned char byte) {
  // Bytes after the first in a UTF-8 sequence have the form 10xxxxxx.
  return (byte & 0xC0) == 0x80;
}

// Byte length of each character of a UTF-8 text; a stray continuation byte counts as one.
std::vector<int> utf8CharLengths(const std::string &value) {
  // A character runs up to the next byte that is no continuation, so the lengths add up to the
  // text's size: "aé" gives 1 and 2.
  std::vector<int> lengths;
  for (std::size_t i = 0; i < value.size();) {
    std::size_t end = i + 1;
    while (end < value.size() && isUtf8Continuation(static_cast<unsigned char>(value[end]))) {
      ++end;
    }
    lengths.push_back(static_cast<int>(end - i));
    i = end;
  }
  return lengths;
}

int utf8CharCount(const std::string &value) {
  return static_cast<int>(utf8CharLengths(value).size());
}

// The text's characters as UTF-16 units; a character past the 16-bit range (which the line
// cannot encode) becomes "?".
std::u16string utf8ToUtf16(const std::string &value) {
  std::u16string units;
  for (std::size_t i = 0; i < value.size();) {
    const auto lead = static_cast<unsigned char>(value[i]);
    int length = 1;
    char32_t code = lead;
    if (lead >= 0xF0) {
      length = 4;
      // The sequence's remaining bytes are skipped below without being added to the code, so the
      // whole character yields a single "?".
      code = '?';
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1F;
    }
    std::size_t next = i + 1;
    for (int k = 1; k < length && next < value.size(); ++k, ++next) {
      // Each further byte adds six bits. "é" is C3 A9: the lead leaves 3, and (3 << 6) | 0x29 is
      // 0xE9. The loop also ends with the text, so a sequence cut short is never read past its
      // end.
      if (length < 4) code = (code << 6) | (static_cast<unsigned char>(value[next]) & 0x3F);
    }
    units.push_back(static_cast<char16_t>(code));
    i = next;
  }
  return units;
}

// One to three bytes, enough for every 16-bit value: 0x20AC becomes E2 82 AC.
std::string encodeUtf8(char16_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return bytes;
}

// The part after the last space, or the whole text when it has none: "hi Bo" gives "Bo".
std::string lastWord(const std::string &value) {
  const std::size_t space = value.find_last_of(' ');
  return space == std::string::npos ? value : value.substr(space + 1);
}

const Config &keyConfig() {
  return Config::getInstance({cfgMainKeys, cfgUserKeys},
                             {GameConstants::keysFile, GameConstants::userKeysFile}, {true, false});
}

// The word's candidates among words that start with prefix (without case): the first after
// the current match, else the first before it; the completion is the rest after the prefix.
std::string chooseCompletion(const std::vector<std::string> &words, const std::string &prefix,
                             const std::string &currentWord, int &currentMatch) {
  // Cycles through the matches. With Anna, Andy and Anton, prefix "an" and current word "Andy",
  // the current match is 1, the candidates are 0 and 2, and the result is "ton". From "Anton" no
  // later candidate is left, so it wraps to Anna and gives "na". An empty result means that there
  // is nothing to complete.
  const std::string lowerPrefix = Shared::Util::toLowerCase(prefix);
  const std::string lowerCurrent = Shared::Util::toLowerCase(currentWord);
  currentMatch = -1;
  std::vector<int> candidates;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string &word = words[i];
    // A word no longer than the prefix has no rest to add.
    if (word.size() <= prefix.size()) continue;
    const std::string lowerWord = Shared::Util::toLowerCase(word);
    if (lowerWord.compare(0, lowerPrefix.size(), lowerPrefix) != 0) continue;
    if (lowerWord == lowerCurrent) {
      currentMatch = static_cast<int>(i);
    } else {
      candidates.push_back(static_cast<int>(i));
    }
  }
  if (candidates.empty()) return "";
  // This is the wrap-around choice, kept when no candidate follows the current match. Without a
  // current match the index is -1, so the loop picks the same first candidate.
  int chosen = candidates.front();
  for (int candidate : candidates) {
    if (candidate > currentMatch) {
      chosen = candidate;
      break;
    }
  }
  return words[static_cast<std::size_t>(chosen)].substr(prefix.size());
}

}  // namespace

ChatManager::ChatManager()
    : font(CoreData::getInstance().getConsoleFont()),
      font3D(CoreData::getInstance().getConsoleFont3D()) {}

void ChatManager::init(Console *consoleValue, int thisTeamIndexValue, bool inMenuValue,
                       const std::string &manualPlayerNameOverrideValue) {
  console = consoleValue;
  thisTeamIndex = thisTeamIndexValue;
  inMenu = inMenuValue;
  manualPlayerNameOverride = manualPlayerNameOverrideValue;
  disableTeamMode = false;
  // A change of language loads the core data's fonts anew and frees the old ones.
  CoreData &coreData = CoreData::getInstance();
  font = coreData.getConsoleFont();
  font3D = coreData.getConsoleFont3D();
}

void ChatManager::setDisableTeamMode(bool value) {
  disableTeamMode = value;
  // The mode key is ignored while team mode is disabled, so a mode left on could not be switched
  // off by the player.
  if (value) teamMode = false;
}

void ChatManager::setText(const std::string &value) {
  text = value;
  // Measured anew for the whole value, so that Backspace works on a text set from outside as on a
  // typed one.
  textCharLength = utf8CharLengths(value);
}

void ChatManager::clearText() {
  text.clear();
  textCharLength.clear();
}

// Starts with an empty line. Without a callback the line is ordinary chat; with one, Return and
// Escape report to it. A length of zero or less takes the usual maximum.
void ChatManager::switchOnEdit(CustomInputCallbackInterface *callback, int maxCustomInputLength) {
  editEnabled = true;
  clearText();
  customCB = callback;
  customInput = callback != nullptr;
  maxCustomTextLength = maxCustomInputLength > 0 ? maxCustomInputLength : maxTextLength;
}

void ChatManager::keyPress(SDL_KeyboardEvent key) {
  // The limit is compared with bytes, not characters, so "é" uses two of them.
  if (!editEnabled || static_cast<int>(text.size()) >= limitInForce()) return;
  if (!Shared::Platform::isAllowedInputTextEvent(key)) return;
  const char16_t c = Shared::Platform::extractKeyPressedUnicode(key);
  // The key filter above already judged the press; a character beyond Latin-1 must not meet it
  // again as a key code.
  appendText(std::u16string(1, c), c < 0x100, true);
}

void ChatManager::addText(const std::string &value) {
  // A text that does not fit is refused whole, never shortened.
  if (!editEnabled || static_cast<int>(text.size() + value.size()) >= limitInForce()) return;
  text += value;
  // Each character's length goes with it, so that deleting never cuts a sequence.
  const std::vector<int> lengths = utf8CharLengths(value);
  textCharLength.insert(textCharLength.end(), lengths.begin(), lengths.end());
}

void ChatManager::appendText(const std::u16string &chars, bool validateChars,
                             bool updateAutoComplete) {
  for (char16_t c : chars) {
    if (c == 0) break;
    if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("appendText key [%d]\n\n", c);
    // A refused character is skipped and the rest still goes in, while a zero above ends the
    // input. Completions come without validation, as their characters are not key presses.
    if (validateChars &&
        (!Shared::Platform::isAllowedInputTextKey(static_cast<uint16_t>(c)) || c == u'\n')) {
      continue;
    }
    const std::string bytes = encodeUtf8(c);
    text += bytes;
    textCharLength.push_back(static_cast<int>(bytes.size()));
    if (updateAutoComplete) updateAutoCompleteBuffer();
  }
}

// Removes whole characters from the end. For "aé" the lengths are 1 and 2, so one step erases two
// bytes and leaves "a". A count beyond the line's length just empties it.
void ChatManager::deleteText(int charCount, bool updateAutoComplete) {
  if (text.empty()) return;
  for (int i = 0; i < charCount; ++i) {
    if (textCharLength.empty()) continue;
    const std::size_t length =
        std::min(static_cast<std::size_t>(std::max(textCharLength.back(), 0)), text.size());
    text.erase(text.size() - length);
    textCharLength.pop_back();
    if (updateAutoComplete) updateAutoCompleteBuffer();
  }
}

void ChatManager::updateAutoCompleteBuffer() {
  // After a space or on an empty line the last search text is kept, as there is no word to take
  // its place.
  if (text.empty() || text.back() == ' ') return;
  lastAutoCompleteSearchText = lastWord(text);
}

void ChatManager::keyUp(SDL_KeyboardEvent key) {
  try {
    if (!editEnabled || !Shared::Platform::isKeyPressed(SDLK_ESCAPE, key, false)) return;
    clearText();
    editEnabled = false;
    // The callback is detached before it is called, so that it can open a new edit with
    // switchOnEdit without having that undone here. The true tells it that the input was
    // cancelled; Return passes false.
    CustomInputCallbackInterface *callback = customCB;
    customCB = nullptr;
    customInput = false;
    if (callback != nullptr) callback->processInputText(text, true);
  } catch (const std::exception &e) {
    KORVANE_LOG_AND_RETHROW(KORVANE_LOCATION_FORMAT, e);
  }
}

void ChatManager::keyDown(SDL_KeyboardEvent key) {
  try {
    keyDownUnchecked(key);
  } catch (const std::exception &e) {
    KORVANE_LOG_AND_RETHROW(KORVANE_LOCATION_SHORT_FORMAT, e);
  }
}

void ChatManager::keyDownUnchecked(const SDL_KeyboardEvent &key) {
  // Ignored while a line is edited, where the same key may be part of the text.
  if (!editEnabled && !disableTeamMode &&
      Shared::Platform::isKeyPressed(keyConfig().getSDLKey("ChatTeamMode"), key, true)) {
    if (!inMenu) {
      teamMode = !teamMode;
      Lang &lang = Lang::getInstance();
      if (console != nullptr) {
        console->addLine(lang.get("ChatMode") + ": " + lang.get(teamMode ? "Team" : "All"), false,
                         -1, white, false, false);
      }
    }
  }
  if (Shared::Platform::isKeyPressed(SDLK_RETURN, key, false)) {
    // Alt+Return belongs to the window; the check above already refuses Alt.
    returnPressed();
  } else if (Shared::Platform::isKeyPressed(SDLK_TAB, key, false)) {
    // completeName reads the last character, so it needs a line that is not empty.
    if (!text.empty()) completeName();
  } else if (Shared::Platform::isKeyPressed(SDLK_BACKSPACE, key, false)) {
    deleteText(1, true);
  }
}

// Return opens the line when it is closed. When it is open, an empty line just ends the editing, a
// chat line is shown and sent, and a line with a callback goes to that callback, even when empty.
void ChatManager::returnPressed() {
  if (!editEnabled) {
    switchOnEdit(nullptr, 0);
    return;
  }
  // Copied because clearText empties the member before the callback gets the text.
  const std::string typed = text;
  if (typed.empty()) {
    editEnabled = false;
  } else if (customCB == nullptr) {
    GameNetworkInterface *network = NetworkManager::getInstance().getGameNetworkInterface();
    if (console != nullptr) {
      if (!manualPlayerNameOverride.empty()) {
        console->addLine(typed, false, manualPlayerNameOverride, white, teamMode);
      } else {
        console->addLine(typed, false, network->getHumanPlayerIndex(), white, teamMode, false);
      }
    }
    // The leading "*" marks a line typed by a player; updateNetworkUnchecked strips it at the
    // receiver. Team index -1 addresses everybody.
    network->sendTextMessage("*" + typed, teamMode ? thisTeamIndex : -1, false, "");
    // In the menu the line stays open for the next message; in a match it closes unless the
    // setting keeps it active.
    if (!inMenu && !Config::getInstance().getBool("ChatStaysActive", "false")) {
      editEnabled = false;
    }
  }
  clearText();
  if (customCB != nullptr) {
    // All editing state is reset before the call, so a callback that opens another input keeps it.
    CustomInputCallbackInterface *callback = customCB;
    customCB = nullptr;
    customInput = false;
    editEnabled = false;
    callback->processInputText(typed, false);
  }
}

void ChatManager::completeName() {
  const std::string currentWord = text.back() == ' ' ? "" : lastWord(text);
  const std::string prefix = lastAutoCompleteSearchText;
  std::vector<std::string> names;
  const GameSettings *settings =
      NetworkManager::getInstance().getGameNetworkInterface()->getGameSettings();
  for (int i = 0; i < settings->getFactionCount(); ++i) {
    names.push_back(settings->getNetworkPlayerName(static_cast<uint32_t>(i)));
  }
  int currentMatch = -1;
  std::string completion = chooseCompletion(names, prefix, currentWord, currentMatch);
  if (completion.empty()) {
    completion = chooseCompletion(autoCompleteTextList, prefix, currentWord, currentMatch);
  }
  if (completion.empty()) return;
  // The last word is itself one of the matches, so it is replaced whole. With prefix "an" and
  // "Andy" on the line, four characters go and "an" + "ton" comes in. Otherwise only the missing
  // rest is appended.
  if (currentMatch >= 0) {
    deleteText(utf8CharCount(currentWord), false);
    completion = prefix + completion;
  }
  // The search text is not updated here: it must stay the typed prefix, or the next Tab would
  // search for the completed name instead of moving on to the next match.
  appendText(utf8ToUtf16(completion), false, false);
}

void ChatManager::updateNetwork() {
  try {
    updateNetworkUnchecked();
  } catch (const std::exception &e) {
    KORVANE_LOG_AND_RETHROW(KORVANE_LOCATION_SHORT_FORMAT, e);
  }
}

void ChatManager::updateNetworkUnchecked() {
  GameNetworkInterface *network = NetworkManager::getInstance().getGameNetworkInterface();
  if (network->getChatTextList(false).empty()) return;
  const std::vector<ChatInfo> lines = network->getChatTextList(true);
  for (const ChatInfo &info : lines) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             KORVANE_FILE_FUNCTION_FORMAT " got nmtText [%s] for team = %d\n",
                             KORVANE_FILE_FUNCTION_ARGS, info.text.c_str(), info.teamIndex);
    // Lines for another team are dropped; -1 is for everybody and passes.
    if (info.teamIndex != -1 && info.teamIndex != thisTeamIndex) continue;
    if (!info.targetLanguage.empty() &&
        !Lang::getInstance().isCurrentLanguage(info.targetLanguage)) {
      continue;
    }
    const bool teamOnly = info.teamIndex != -1 && info.teamIndex == thisTeamIndex;
    const std::string ownName =
        manualPlayerNameOverride.empty() ? network->getHumanPlayerName() : manualPlayerNameOverride;
    std::string shown = info.text;
    if (!shown.empty() && shown.front() == '*') {
      // Only marked lines are searched for the player's own name, which plays the highlight sound.
      // An empty name is ruled out first, because find would report it in every text.
      if (!ownName.empty() && shown.find(ownName) != std::string::npos) {
        SoundRenderer::getInstance().playFx(CoreData::getInstance().getHighlightSound());
      }
      // Just one "*" goes, so a message typed as "*hi" arrives as "**hi" and is shown as it was
      // typed.
      shown.erase(0, 1);
    }
    if (console != nullptr) console->addLine(shown, true, info.playerIndex, white, teamOnly, false);
  }
}

}  // namespace Game
}  // namespace Vrell
