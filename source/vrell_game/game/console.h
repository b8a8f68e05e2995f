// The short scrolling message lines of a screen: game events, chat, translated status texts,
// script texts and computer players' log echoes. The visible lines fade one by one after the
// settings' time-out; a longer history stays for the full console. The console only stores: the
// renderer draws it and its owner advances its clock once per program update. Main thread only:
// it has no lock, so lines from other threads must be handed over to the main thread first.
#pragma once

#include <string>
#include <vector>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Font2D;
class Font3D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

struct ConsoleLine {
  std::string text;
  // The console's clock when the line came, in seconds.
  float time = 0.0f;
  // The player (start-location index) who wrote the line, -1 for none.
  int playerIndex = -1;
  std::string playerName;
  Shared::Graphics::Vec3f color{1.0f, 1.0f, 1.0f};
  bool teamOnly = false;
};

class Console {
 public:
  // ConsoleMaxLines, ConsoleMaxLinesStored and ConsoleTimeout have no default: a settings file
  // without one of them fails here with the settings store's error. Lines start at (20, 20), one
  // console font size and 2 virtual pixels apart, in the console fonts of the core data.
  Console();
  virtual ~Console() = default;

  // Index 0 of both lists is the newest line; each list drops its oldest line when it grows past
  // its limit. A line of a player (playerIndex >= 0) carries the name of that player's slot in
  // the game network interface's settings; without an interface the add fails. clearOtherLines
  // empties both lists first. Every failure inside an add is logged and raised as
  // korvane_runtime_error.
  virtual void addLine(const std::string &text, bool playSound, int playerIndex,
                       const Shared::Graphics::Vec3f &color, bool teamOnly, bool clearOtherLines);
  // The scripts' colours carry an alpha, which a line does not keep.
  virtual void addLine(const std::string &text, bool playSound, int playerIndex,
                       const Shared::Graphics::Vec4f &color, bool teamOnly, bool clearOtherLines);
  // A line under a name of the caller's, which always enters the history.
  void addLine(const std::string &text, bool playSound, const std::string &playerName,
               const Shared::Graphics::Vec3f &color, bool teamOnly);
  // The one white line left, visible and (unless only player lines are stored) in the history.
  void replaceLines(const std::string &text);

  // A white line with the translation of the key (a missing one shows as "???key???"), followed
  // by suffix as it stands; with clearOtherLines it replaces all other lines.
  virtual void addStdMessage(const std::string &key, bool clearOtherLines);
  virtual void addStdMessage(const std::string &key, const std::string &suffix,
                             bool clearOtherLines);
  // The reports of the world and the interface keep the other lines.
  virtual void addStdMessage(const std::string &key) { addStdMessage(key, false); }
  virtual void addStdMessage(const std::string &key, const std::string &suffix) {
    addStdMessage(key, suffix, false);
  }
  // Without it a literal suffix would take the flag's overload.
  void addStdMessage(const std::string &key, const char *suffix) {
    addStdMessage(key, std::string(suffix));
  }
  // The same with the running scenario's translation of the key.
  virtual void addStdScenarioMessage(const std::string &key, bool clearOtherLines);

  // Advances the clock by one program update and lets at most the oldest visible line go, once
  // it has been shown for longer than the time-out: a burst of lines fades one per update.
  void update();
  float getClock() const { return clock; }
  // After the core data's fonts were loaded again.
  void resetFonts();
  void clearStoredLines() { storedLines.clear(); }

  int getLineCount() const { return static_cast<int>(lines.size()); }
  int getStoredLineCount() const { return static_cast<int>(storedLines.size()); }
  // An index outside the list throws korvane_runtime_error "i >= Lines.size()" or
  // "i >= storedLines.size()".
  ConsoleLine getLine(int index) const { return getLineItem(index); }
  ConsoleLine getStoredLine(int index) const { return getStoredLineItem(index); }
  const ConsoleLine &getLineItem(int index) const;
  const ConsoleLine &getStoredLineItem(int index) const;
  // A line taken as it stands, as the oldest of its list and past the limits: for a console
  // filled to be drawn.
  void addLineItem(const ConsoleLine &line) { lines.push_back(line); }
  void addStoredLineItem(const ConsoleLine &line) { storedLines.push_back(line); }

  int getXPos() const { return xPos; }
  int getYPos() const { return yPos; }
  int getLineHeight() const { return lineHeight; }
  void setPosition(int x, int y, int height) {
    xPos = x;
    yPos = y;
    lineHeight = height;
  }
  // True from construction: lines without a player stay out of the history.
  bool getStoreOnlyPlayerLines() const { return storeOnlyPlayerLines; }
  void setStoreOnlyPlayerLines(bool value) { storeOnlyPlayerLines = value; }
  Shared::Graphics::Font2D *getFont() const { return font; }
  Shared::Graphics::Font3D *getFont3D() const { return font3D; }
  void setFonts(Shared::Graphics::Font2D *font2D, Shared::Graphics::Font3D *font3DValue) {
    font = font2D;
    font3D = font3DValue;
  }
  // The text that the line renderer highlights; "" unless the owner sets one.
  std::string getHighlightText() const { return highlightText; }
  const std::string &getStringToHighlight() const { return highlightText; }
  void setStringToHighlight(const std::string &value) { highlightText = value; }

 private:
  void addLineTo(const ConsoleLine &line, bool store);
  void addStatusLine(const std::string &text, bool clearOtherLines);

  float clock = 0.0f;  // seconds
  std::vector<ConsoleLine> lines;
  std::vector<ConsoleLine> storedLines;
  std::string highlightText;
  int maxLines;
  int maxStoredLines;
  float timeout;   // whole seconds
  int xPos = 20;   // virtual pixels
  int yPos = 20;   // virtual pixels
  int lineHeight;  // virtual pixels: the console font's base size and 2 between lines
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
  bool storeOnlyPlayerLines = true;
};

}  // namespace Game
}  // namespace Vrell
