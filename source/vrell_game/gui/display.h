// The command panel of the in-game interface: what it shows (title, texts, a progress bar, the
// portraits of the selection and the command buttons with the command type or class behind
// each), the cell of the order being placed and its cycle of colours. It holds state and
// geometry only; the GUI fills it and the renderer draws it. Points are virtual pixels relative
// to the panel's lower-left corner. Main thread only.
#pragma once

#include <array>
#include <string>

#include "graphics/vec.h"
#include "types/command_type.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}  // namespace Xml
}  // namespace Shared

namespace Vrell {
namespace Game {

class Display {
 public:
  static constexpr int upCellCount = 36;  // portraits of the selection, at most 6 x 6
  static constexpr int downCellCount = 16;
  static constexpr int downCellsPerRow = 4;
  static constexpr int downCellSize = 32;  // virtual pixels
  // The down grid's rows lie from y 160 (row 0 from the bottom) to 288.
  static constexpr int downGridBottom = 160;
  static constexpr int downGridTop = 288;
  static constexpr int colorCount = 9;
  static constexpr int invalidPos = -1;
  // The panel is 128 wide and 480 high (the metrics' display rectangle).
  static constexpr int panelWidth = 128;
  static constexpr int panelHeight = 480;
  // The panel starts with 4 portraits per side of 32 virtual pixels.
  static constexpr int defaultUpCellSideCount = 4;
  static constexpr int defaultUpImageSize = 32;
  static_assert(downGridTop - downGridBottom == downCellSize * downCellCount / downCellsPerRow);
  static_assert(defaultUpCellSideCount * defaultUpImageSize == panelWidth);

  Display();

  // Texts are stored in display form ("_" a blank, each word capitalised).
  const std::string &getTitle() const { return title; }
  void setTitle(const std::string &value);
  const std::string &getText() const { return text; }
  void setText(const std::string &value);
  const std::string &getInfoText() const { return infoText; }
  void setInfoText(const std::string &value);
  // Percent, or -1 for none.
  int getProgressBar() const { return progressBar; }
  void setProgressBar(int value) { progressBar = value; }

  // Everything but the info text and the current colour back to empty.
  void clear();

  // Null for an empty cell. Up cells are 0 to 35, down cells 0 to 15; another index throws
  // korvane_runtime_error.
  const Shared::Graphics::Texture2D *getUpImage(int index) const;
  // Grows the grid to 5 x 5 and 6 x 6 as cells past 16 and 25 are set.
  void setUpImage(int index, const Shared::Graphics::Texture2D *image);
  const Shared::Graphics::Texture2D *getDownImage(int index) const;
  void setDownImage(int index, const Shared::Graphics::Texture2D *image);
  bool getDownLighted(int index) const;
  void setDownLighted(int index, bool value);
  const CommandType *getCommandType(int index) const;
  void setCommandType(int index, const CommandType *value);
  CommandClass getCommandClass(int index) const;
  void setCommandClass(int index, CommandClass value);
  int getDownSelectedPos() const { return downSelectedPos; }
  void setDownSelectedPos(int value) { downSelectedPos = value; }
  int getUpCellSideCount() const { return upCellSideCount; }
  int getUpImageSize() const { return upImageSize; }

  // The down cell at the point, -1 outside the grid or over a cell without image.
  int computeDownIndex(int x, int y) const;
  static int computeDownX(int index);
  static int computeDownY(int index);
  int computeUpX(int index) const;
  int computeUpY(int index) const;

  // The current colour of the cycle; throws "currentColor >= colorCount" for an index outside it.
  Shared::Graphics::Vec4f getColor() const;
  int getCurrentColor() const { return currentColor; }
  void setCurrentColor(int index) { currentColor = index; }
  void switchColor();
  // Replaces a colour of the cycle (index 0 to 8).
  void setColor(int index, const Shared::Graphics::Vec4f &value);

  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // The texts and the progress bar; the cells come back with the GUI's next computeDisplay.
  void loadGame(const Shared::Xml::XmlNode *rootNode);

 private:
  std::string title;
  std::string text;
  std::string infoText;
  std::array<const Shared::Graphics::Texture2D *, upCellCount> upImages{};
  std::array<const Shared::Graphics::Texture2D *, downCellCount> downImages{};
  std::array<bool, downCellCount> downLighted{};
  std::array<const CommandType *, downCellCount> commandTypes{};
  std::array<CommandClass, downCellCount> commandClasses{};
  int progressBar = invalidPos;
  int downSelectedPos = invalidPos;
  std::array<Shared::Graphics::Vec4f, colorCount> colors;
  int currentColor = 0;
  int upCellSideCount = defaultUpCellSideCount;
  int upImageSize = defaultUpImageSize;
  int maxUpIndex = 0;
};

}  // namespace Game
}  // namespace Vrell
