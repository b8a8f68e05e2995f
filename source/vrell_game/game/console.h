// The console's lines as the renderer reads them: the current lines and the stored history, in
// the console's order, with the position, line height and fonts that they are drawn with. It
// holds and hands out its lines; when lines arrive and leave is the match's business. Main
// thread only.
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
  float time = 0.0f;
  // The player who wrote the line, -1 for none.
  int playerIndex = -1;
  std::string playerName;
  Shared::Graphics::Vec3f color{1.0f, 1.0f, 1.0f};
  bool teamOnly = false;
};

class Console {
 public:
  // Lines start at (20, 20), 20 virtual pixels apart, in the console fonts of the core data.
  Console();
  virtual ~Console() = default;

  // A line with the translation of the language key, as the world's handlers report; the lines
  // are dropped until the match's console takes them.
  virtual void addStdMessage(const std::string &key);
  // The same line followed by a text as it is.
  virtual void addStdMessage(const std::string &key, const std::string &text);
  // Lines of scenario scripts, dropped as addStdMessage's until the match's console takes them:
  // the scenario's translation of the key, and a text as it is (colour with alpha, the player
  // who wrote it or -1, a team line or not).
  virtual void addStdScenarioMessage(const std::string &key, bool clearOtherLines);
  virtual void addLine(const std::string &line, bool playSound, int playerIndex,
                       const Shared::Graphics::Vec4f &color, bool teamMode, bool clearOtherLines);

  // Once per program update: the console's clock.
  virtual void update() {}

  int getLineCount() const { return static_cast<int>(lines.size()); }
  int getStoredLineCount() const { return static_cast<int>(storedLines.size()); }
  // An index outside the list throws korvane_runtime_error.
  const ConsoleLine &getLineItem(int index) const;
  const ConsoleLine &getStoredLineItem(int index) const;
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
  Shared::Graphics::Font2D *getFont() const { return font; }
  Shared::Graphics::Font3D *getFont3D() const { return font3D; }
  void setFonts(Shared::Graphics::Font2D *font2D, Shared::Graphics::Font3D *font3DValue) {
    font = font2D;
    font3D = font3DValue;
  }
  const std::string &getStringToHighlight() const { return highlightText; }
  void setStringToHighlight(const std::string &value) { highlightText = value; }

 private:
  std::vector<ConsoleLine> lines;
  std::vector<ConsoleLine> storedLines;
  int xPos = 20;        // virtual pixels
  int yPos = 20;        // virtual pixels
  int lineHeight = 20;  // virtual pixels: the console font's base size 18 and 2 between lines
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
  std::string highlightText;
};

}  // namespace Game
}  // namespace Vrell
