// The chat input line as the renderer reads it: whether the player types, to whom, the text so
// far, where it stands and its fonts. State only. Main thread only.
#pragma once

#include <SDL/SDL.h>

#include <string>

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
  // Takes the console fonts of the core data.
  ChatManager();

  // Binds the chat line to the match's console and the local team; outside a menu the line
  // answers in the match. The match's chat fills in the rest.
  void init(Console *consoleValue, int thisTeamIndexValue, bool inMenuValue = false,
            const std::string &manualPlayerNameOverride = "") {
    console = consoleValue;
    thisTeamIndex = thisTeamIndexValue;
    inMenu = inMenuValue;
    manualPlayerName = manualPlayerNameOverride;
  }
  Console *getConsole() const { return console; }
  int getThisTeamIndex() const { return thisTeamIndex; }

  // Takes over the chat lines the network received; the match's chat fills it.
  void updateNetwork() {}
  // A typed character for the chat line; the match's chat fills it.
  void keyPress(SDL_KeyboardEvent /*key*/) {}
  // Return opens the line and closes it again (handing a prompt's text to its callback); Escape
  // closes it on its release, cancelling a prompt. Sending belongs to the match's chat.
  void keyDown(SDL_KeyboardEvent key);
  void keyUp(SDL_KeyboardEvent key);
  // Opens the line as a prompt whose text goes to callback, at most maxCustomInputLength long.
  void switchOnEdit(CustomInputCallbackInterface *callback, int maxCustomInputLength);

  bool getEditEnabled() const { return editEnabled; }
  void setEditEnabled(bool value) { editEnabled = value; }
  bool getTeamMode() const { return teamMode; }
  void setTeamMode(bool value) { teamMode = value; }
  // Disabling also leaves team mode.
  void setDisableTeamMode(bool value);
  bool getDisableTeamMode() const { return disableTeamMode; }
  bool getInMenu() const { return inMenu; }
  void setInMenu(bool value) { inMenu = value; }
  // Set while the note of a map marker is typed.
  bool getCustomInput() const { return customInput; }
  void setCustomInput(bool value) { customInput = value; }
  const std::string &getText() const { return text; }
  void setText(const std::string &value) { text = value; }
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
  Console *console = nullptr;  // not owned
  int thisTeamIndex = -1;
  std::string manualPlayerName;
  bool editEnabled = false;
  bool teamMode = false;
  bool disableTeamMode = false;
  bool inMenu = false;
  bool customInput = false;
  CustomInputCallbackInterface *customCallback = nullptr;  // not owned
  int maxCustomLength = -1;
  std::string text;
  int xPos = 300;  // virtual pixels
  int yPos = 150;  // virtual pixels
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
};

}  // namespace Game
}  // namespace Vrell
