/*
 * Keeps the contents of the command panel in fixed arrays and converts between cell numbers and
 * panel pixels. A rebuild starts with clear() and then sets cells one by one; portraits set in
 * rising order make the upper grid grow and its images shrink to fit the panel width. The lower
 * grid has a fixed layout, and its hit test depends on the images already set, because a cell
 * without one cannot be hit. The cell accessors check their index and throw before they touch an
 * array.
 */
#include "gui/display.h"

#include "facilities/game_util.h"
#include "platform/common/korvane_runtime_error.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

namespace {

void checkIndex(int index, int count, const char *what) {
  if (index < 0 || index >= count) {
    throw Shared::Platform::korvane_runtime_error(std::string(what) +
                                                  " index out of range: " + std::to_string(index));
  }
}

}  // namespace

// clear() is needed even after the member initialisers: they leave downLighted false, while an
// empty cell counts as lit.
Display::Display() {
  using Shared::Graphics::Vec4f;
  colors = {
      Vec4f(1.0f, 1.0f, 1.0f, 0.0f), Vec4f(1.0f, 0.5f, 0.5f, 0.0f), Vec4f(0.5f, 0.5f, 1.0f, 0.0f),
      Vec4f(0.5f, 1.0f, 0.5f, 0.0f), Vec4f(0.0f, 0.0f, 0.0f, 1.0f), Vec4f(0.0f, 0.0f, 1.0f, 1.0f),
      Vec4f(1.0f, 0.0f, 0.0f, 1.0f), Vec4f(0.0f, 1.0f, 0.0f, 1.0f), Vec4f(1.0f, 1.0f, 1.0f, 1.0f)};
  clear();
}

void Display::setTitle(const std::string &value) {
  title = formatNameForDisplay(value);
}

void Display::setText(const std::string &value) {
  text = formatNameForDisplay(value);
}

void Display::setInfoText(const std::string &value) {
  infoText = formatNameForDisplay(value);
}

void Display::clear() {
  title.clear();
  text.clear();
  upImages.fill(nullptr);
  downImages.fill(nullptr);
  downLighted.fill(true);
  commandTypes.fill(nullptr);
  commandClasses.fill(ccNone);
  progressBar = invalidPos;
  downSelectedPos = invalidPos;
  // The side count, the image size and maxUpIndex belong together. With maxUpIndex left at 20,
  // filling cells 0 to 20 again would not pass the growth test in setUpImage, and the grid would
  // stay 4 x 4.
  upCellSideCount = defaultUpCellSideCount;
  upImageSize = defaultUpImageSize;
  maxUpIndex = 0;
}

const Shared::Graphics::Texture2D *Display::getUpImage(int index) const {
  checkIndex(index, upCellCount, "Display up cell");
  return upImages[index];
}

void Display::setUpImage(int index, const Shared::Graphics::Texture2D *image) {
  if (index >= upCellCount) {
    throw Shared::Platform::korvane_runtime_error("i>=upCellCount in Display::setUpImage");
  }
  checkIndex(index, upCellCount, "Display up cell");
  upImages[index] = image;
  // Only a new highest index can grow the grid, by one step per call, so cells are to be set in
  // rising order. Index 16 needs 17 cells, more than 4 x 4, and gives 5 per side at 128 / 5 = 25
  // pixels; index 25 then gives 6 per side at 21.
  if (index > maxUpIndex) {
    maxUpIndex = index;
    if (index + 1 > upCellSideCount * upCellSideCount) {
      ++upCellSideCount;
      upImageSize = panelWidth / upCellSideCount;
    }
  }
}

const Shared::Graphics::Texture2D *Display::getDownImage(int index) const {
  checkIndex(index, downCellCount, "Display down cell");
  return downImages[index];
}

void Display::setDownImage(int index, const Shared::Graphics::Texture2D *image) {
  checkIndex(index, downCellCount, "Display down cell");
  downImages[index] = image;
}

bool Display::getDownLighted(int index) const {
  checkIndex(index, downCellCount, "Display down cell");
  return downLighted[index];
}

void Display::setDownLighted(int index, bool value) {
  checkIndex(index, downCellCount, "Display down cell");
  downLighted[index] = value;
}

const CommandType *Display::getCommandType(int index) const {
  checkIndex(index, downCellCount, "Display down cell");
  return commandTypes[index];
}

void Display::setCommandType(int index, const CommandType *value) {
  checkIndex(index, downCellCount, "Display down cell");
  commandTypes[index] = value;
}

CommandClass Display::getCommandClass(int index) const {
  checkIndex(index, downCellCount, "Display down cell");
  return commandClasses[index];
}

void Display::setCommandClass(int index, CommandClass value) {
  checkIndex(index, downCellCount, "Display down cell");
  commandClasses[index] = value;
}

// Rows are counted upward from the bottom of the grid, while cell numbers run downward from its
// top, hence the subtraction. The point (40, 170) is in row 0, column 1 and gives 1 - 0 + 12 = 13;
// (40, 280) is in row 3 and gives 1 - 12 + 12 = 1.
int Display::computeDownIndex(int x, int y) const {
  if (y < downGridBottom || y > downGridTop) return invalidPos;
  const int rowsPerGrid = downCellCount / downCellsPerRow;
  // The top edge counts as the bottom row, as the modulo gives it.
  const int row = ((y - downGridBottom) / downCellSize) % rowsPerGrid;
  const int index = x / downCellSize - downCellsPerRow * row + (downCellCount - downCellsPerRow);
  if (index < 0 || index >= downCellCount || downImages[index] == nullptr) return invalidPos;
  return index;
}

int Display::computeDownX(int index) {
  return (index % downCellsPerRow) * downCellSize;
}

int Display::computeDownY(int index) {
  // Row 0 of the grid's top lies at 8 cells above the panel's bottom.
  return (8 - index / downCellsPerRow) * downCellSize;
}

int Display::computeUpX(int index) const {
  return (index % upCellSideCount) * upImageSize;
}

// Gives the lower edge of the image: with 4 per side, index 5 is in the second row from the top,
// at 480 - 2 * 32 = 416.
int Display::computeUpY(int index) const {
  return panelHeight - (index / upCellSideCount + 1) * upImageSize;
}

// The check sits here because setCurrentColor stores its index unchecked.
Shared::Graphics::Vec4f Display::getColor() const {
  if (currentColor < 0 || currentColor >= colorCount) {
    throw Shared::Platform::korvane_runtime_error("currentColor >= colorCount");
  }
  return colors[currentColor];
}

void Display::setColor(int index, const Shared::Graphics::Vec4f &value) {
  checkIndex(index, colorCount, "Display colour");
  colors[index] = value;
}

void Display::switchColor() {
  currentColor = (currentColor + 1) % colorCount;
}

void Display::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *node = rootNode->addChild("Display");
  node->addAttribute("title", title);
  node->addAttribute("text", text);
  node->addAttribute("infoText", infoText);
  node->addAttribute("progressBar", std::to_string(progressBar));
  node->addAttribute("downSelectedPos", std::to_string(downSelectedPos));
  node->addAttribute("currentColor", std::to_string(currentColor));
}

// Assigns the strings directly, as the saved ones already went through the setters' formatting.
void Display::loadGame(const Shared::Xml::XmlNode *rootNode) {
  const Shared::Xml::XmlNode *node = rootNode->getChild("Display");
  title = node->getAttribute("title")->getValue();
  text = node->getAttribute("text")->getValue();
  infoText = node->getAttribute("infoText")->getValue();
  progressBar = node->getAttribute("progressBar")->getIntValue();
}

}  // namespace Game
}  // namespace Vrell
