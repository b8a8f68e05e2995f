// The one-line text entry with which players talk: the UTF-8 line being typed (deleted by whole
// characters), name completion with Tab, sending to all or to the own team, and the received
// lines shown in the console. The same line serves as a text prompt whose text goes to a
// callback. Main thread only.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Shared {
namespace Graphics {
class Font2D;
class Font3D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class Console;
class CustomInputCallbackInterface;

class ChatManager {
 public:
  // A chat line's limit, in bytes.
  static constexpr int defaultMaxTextLength = 64;

  // Takes the console fonts of the core data.
  ChatManager();

  // Binds the chat line to a console and the local team; in a menu the line stays open after
  // sending. The override, when not empty, is the own name for showing and for the highlight.
  void init(Console *consoleValue, int thisTeamIndexValue, bool inMenuValue = false,
            const std::string &manualPlayerNameOverride = "");
  Console *getConsole() const { return console; }
  int getThisTeamIndex() const { return thisTeamIndex; }

  // Shows the lines the network received for this team and language.
  void updateNetwork();
  // A typed character, taken while the line is open and below its limit; one character may
  // pass the limit by up to two bytes.
  void keyPress(SDL_KeyboardEvent key);
  // Team-mode key, Return (open, send or hand a prompt its text, close), Tab (name
  // completion), Backspace (one character).
  void keyDown(SDL_KeyboardEvent key);
  // Escape closes the line on its release, cancelling a prompt.
  void keyUp(SDL_KeyboardEvent key);
  // Opens the line, as a prompt whose text goes to callback when one is given; a maximum of 0
  // or less takes the chat line's limit.
  void switchOnEdit(CustomInputCallbackInterface *callback = nullptr, int maxCustomInputLength = 0);

  // Raw text appended while the line is open and the result stays below the limit.
  void addText(const std::string &value);
  // UTF-16 units appended in UTF-8 up to a terminating zero; validation drops what may not be
  // typed and line feeds.
  void appendText(const std::u16string &chars, bool validateChars = true,
                  bool updateAutoCompleteBuffer = true);
  // Removes whole characters from the end.
  void deleteText(int charCount, bool updateAutoCompleteBuffer = true);
  void updateAutoCompleteBuffer();

  // Disabling also leaves team mode.
  void setDisableTeamMode(bool value);
  bool getDisableTeamMode() const { return disableTeamMode; }
  void setAutoCompleteTextList(const std::vector<std::string> &value) {
    autoCompleteTextList = value;
  }

  bool getEditEnabled() const { return editEnabled; }
  void setEditEnabled(bool value) { editEnabled = value; }
  bool getTeamMode() const { return teamMode; }
  void setTeamMode(bool value) { teamMode = value; }
  bool getInMenu() const { return inMenu; }
  void setInMenu(bool value) { inMenu = value; }
  // Set while a prompt is open (the note of a map marker).
  bool getCustomInput() const { return customInput; }
  void setCustomInput(bool value) { customInput = value; }
  const std::string &getText() const { return text; }
  // Replaces the line, its characters' lengths taken from its UTF-8.
  void setText(const std::string &value);
  // Byte length of each character of the text, in order.
  const std::vector<int> &getTextCharLength() const { return textCharLength; }
  int getXPos() const { return xPos; }
  int getYPos() const { return yPos; }
  void setPosition(int x, int y) {
    xPos = x;
    yPos = y;
  }
  Shared::Graphics::Font2D *getFont() const { return font; }
  Shared::Graphics::Font3D *getFont3D() const { return font3D; }
  void setFonts(Shared::Graphics::Font2D *font2D, Shared::Graphics::Font3D *font3DValue) {
    font = font2D;
    font3D = font3DValue;
  }

 private:
  int limitInForce() const { return customCB != nullptr ? maxCustomTextLength : maxTextLength; }
  void keyDownUnchecked(const SDL_KeyboardEvent &key);
  void returnPressed();
  void completeName();
  void clearText();
  void updateNetworkUnchecked();

  bool editEnabled = false;
  bool teamMode = false;
  bool disableTeamMode = false;
  Console *console = nullptr;  // not owned
  std::string text;
  std::vector<int> textCharLength;  // bytes
  int thisTeamIndex = -1;
  bool inMenu = false;
  std::string manualPlayerNameOverride;
  int xPos = 300;                            // virtual pixels
  int yPos = 150;                            // virtual pixels
  int maxTextLength = defaultMaxTextLength;  // bytes
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
  std::string lastAutoCompleteSearchText;
  std::vector<std::string> autoCompleteTextList;
  CustomInputCallbackInterface *customCB = nullptr;  // not owned
  bool customInput = false;
  int maxCustomTextLength = defaultMaxTextLength;  // bytes
};

}  // namespace Game
}  // namespace Vrell
