// Typed text in the menus' labels: the cursor "_" ends the text of the focused label, and the
// label's list of character lengths says how many bytes each Backspace takes back.
#include <algorithm>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"
#include "platform/sdl/text_encoding.h"
#include "platform/sdl/window.h"

namespace Vrell {
namespace Game {

namespace {

constexpr char cursor = '_';
constexpr int keyBackspace = 8;
constexpr int keyReturn = 13;
constexpr int keyEscape = 27;
// Below it stand the control characters.
constexpr uint16_t firstPrintable = 0x20;

bool endsWithCursor(const std::string &text) {
  return !text.empty() && text.back() == cursor;
}

// Only below 0x10000 arrives from the keyboard's 16-bit character.
std::string encodeUtf8(uint16_t u) {
  std::string bytes;
  if (u < 0x80) {
    bytes += static_cast<char>(u);
  } else if (u < 0x800) {
    bytes += static_cast<char>(0xC0 | (u >> 6));
    bytes += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (u >> 12));
    bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (u & 0x3F));
  }
  return bytes;
}

void remeasure(GraphicLabel *label) {
  label->setTextCharLength(Shared::Platform::getUtf8CharByteCounts(label->getText()));
}

}  // namespace

void MenuState::switchTextInputLabel(GraphicLabel *newLabel, GraphicLabel **focusedLabel) {
  GraphicLabel *old = *focusedLabel;
  if (newLabel != nullptr && newLabel == old) return;
  if (newLabel != nullptr) {
    std::string text = newLabel->getText();
    if (!endsWithCursor(text)) text += cursor;
    newLabel->setText(text);
    remeasure(newLabel);
  }
  if (old != nullptr && !old->getText().empty()) {
    std::string text = old->getText();
    if (endsWithCursor(text)) text.pop_back();
    old->setText(text);
    remeasure(old);
  }
  // Emptied by its screen while focused or not, a label without the focus is no input field.
  if (old != nullptr) old->setTextEditable(false);
  *focusedLabel = newLabel;
  if (newLabel != nullptr) newLabel->setTextEditable(true);
}

bool MenuState::handleTextInputKeyDown(SDL_KeyboardEvent key, GraphicLabel *focusedLabel) {
  if (focusedLabel == nullptr) return false;
  std::string text = focusedLabel->getText();
  if (!Shared::Platform::isKeyPressed(keyBackspace, key, true) || text.empty()) return false;
  std::vector<int> lengths = focusedLabel->getTextCharLength();
  if (endsWithCursor(text)) {
    const std::size_t before = text.size() - 1;
    if (lengths.size() >= 2 && lengths[lengths.size() - 2] >= 1) {
      // Never more than stands before the cursor, whatever the list says.
      const std::size_t count =
          std::min(static_cast<std::size_t>(lengths[lengths.size() - 2]), before);
      text.erase(before - count, count);
      lengths.pop_back();
      lengths.pop_back();
      lengths.push_back(1);
    }
  } else if (!lengths.empty() && lengths.back() >= 1) {
    const std::size_t count = std::min(static_cast<std::size_t>(lengths.back()), text.size());
    text.erase(text.size() - count);
    lengths.pop_back();
  }
  focusedLabel->setTextCharLength(lengths);
  focusedLabel->setText(text);
  return true;
}

bool MenuState::handleTextInputKeyPress(SDL_KeyboardEvent key, GraphicLabel **focusedLabel) {
  GraphicLabel *label = *focusedLabel;
  if (label == nullptr) return false;
  if (Shared::Platform::isKeyPressed(keyEscape, key, false) ||
      Shared::Platform::isKeyPressed(keyReturn, key, false)) {
    switchTextInputLabel(nullptr, focusedLabel);
    label->clearTextCharLength();
    return true;
  }
  if (!Shared::Platform::isAllowedInputTextEvent(key)) return false;
  std::string text = label->getText();
  // Taken as unsigned, -1 sets no limit.
  const auto limit = static_cast<std::size_t>(static_cast<unsigned int>(label->getMaxInputBytes()));
  if (text.size() >= limit) return false;
  // No character, a control character (Escape held with Ctrl or Alt passes the filter) or half of
  // a surrogate pair: none belongs in a text that peers receive as a player name.
  if (key.keysym.unicode == 0) return false;
  const uint16_t u = Shared::Platform::extractKeyPressedUnicode(key);
  if (u < firstPrintable || (u >= 0xD800 && u <= 0xDFFF)) return false;
  const std::string bytes = encodeUtf8(u);
  std::vector<int> lengths = label->getTextCharLength();
  if (endsWithCursor(text)) {
    text.insert(text.size() - 1, bytes);
    if (!lengths.empty()) lengths.pop_back();
    lengths.push_back(static_cast<int>(bytes.size()));
    lengths.push_back(1);
  } else {
    text += bytes;
    lengths.push_back(static_cast<int>(bytes.size()));
  }
  label->setTextCharLength(lengths);
  label->setText(text);
  return true;
}

}  // namespace Game
}  // namespace Vrell
