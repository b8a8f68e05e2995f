#include "gui/display.h"

#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

namespace {

void checkIndex(int index, int count) {
  if (index < 0 || index >= count) {
    throw Shared::Platform::korvane_runtime_error("Display cell index out of range: " +
                                                  std::to_string(index));
  }
}

}  // namespace

Display::Display() {
  // The panel's texts start white and fully shadowed.
  colors.fill(Shared::Graphics::Vec4f(1.0f, 1.0f, 1.0f, 0.0f));
}

Shared::Graphics::Texture2D *Display::getUpImage(int index) const {
  checkIndex(index, upCellCount);
  return upImages[index];
}

void Display::setUpImage(int index, Shared::Graphics::Texture2D *image) {
  checkIndex(index, upCellCount);
  upImages[index] = image;
}

Shared::Graphics::Texture2D *Display::getDownImage(int index) const {
  checkIndex(index, downCellCount);
  return downImages[index];
}

void Display::setDownImage(int index, Shared::Graphics::Texture2D *image) {
  checkIndex(index, downCellCount);
  downImages[index] = image;
}

bool Display::getDownLighted(int index) const {
  checkIndex(index, downCellCount);
  return downLighted[index];
}

void Display::setDownLighted(int index, bool value) {
  checkIndex(index, downCellCount);
  downLighted[index] = value;
}

Shared::Graphics::Vec4f Display::getColor() const {
  if (currentColor < 0 || currentColor >= colorCount) {
    throw Shared::Platform::korvane_runtime_error("currentColor >= colorCount");
  }
  return colors[currentColor];
}

void Display::setColor(int index, const Shared::Graphics::Vec4f &value) {
  checkIndex(index, colorCount);
  colors[index] = value;
}

}  // namespace Game
}  // namespace Vrell
