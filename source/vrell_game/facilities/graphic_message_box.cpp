#include "facilities/graphic_message_box.h"

#include "global/metrics.h"
#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

namespace {
// The button, in virtual pixels: wide enough for a short caption, and its bottom edge this far
// above the box's so that it never touches the frame.
constexpr int buttonWidth = 100;
constexpr int buttonHeight = 30;
constexpr int buttonMargin = 20;
static_assert(buttonWidth + 2 * buttonMargin <= GraphicMessageBox::defaultWidth &&
                  buttonHeight + 2 * buttonMargin <= GraphicMessageBox::defaultHeight,
              "the button fits the default box");
}  // namespace

GraphicMessageBox::GraphicMessageBox(const std::string &containerName,
                                     const std::string &instanceName)
    : GraphicComponent(containerName, instanceName),
      button(containerName, instanceName + "_button1") {}

void GraphicMessageBox::init(const std::string &buttonText, int width, int height) {
  const Metrics &metrics = Metrics::getInstance();
  const int boxWidth = width > 0 ? width : defaultWidth;
  const int boxHeight = height > 0 ? height : defaultHeight;
  GraphicComponent::init((metrics.getVirtualWidth() - boxWidth) / 2,
                         (metrics.getVirtualHeight() - boxHeight) / 2, boxWidth, boxHeight);
  button.init(x + (w - buttonWidth) / 2, y + buttonMargin, buttonWidth, buttonHeight);
  button.setText(buttonText);
}

const GraphicButton &GraphicMessageBox::getButton(int index) const {
  if (index != 0) {
    throw Shared::Platform::korvane_runtime_error("Message box button index out of range: " +
                                                  std::to_string(index));
  }
  return button;
}

bool GraphicMessageBox::mouseMove(int pointX, int pointY) {
  if (!visible) return false;
  return button.mouseMove(pointX, pointY);
}

bool GraphicMessageBox::mouseClick(int pointX, int pointY, int &clickedButton) {
  if (!visible || !enabled || !button.mouseClick(pointX, pointY)) return false;
  clickedButton = 0;
  return true;
}

}  // namespace Game
}  // namespace Vrell
