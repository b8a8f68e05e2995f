/*
 * Lays out a box in virtual pixels and passes pointer events to its buttons. Both text-taking init
 * overloads set size and position first, then drop the old buttons and add the new ones, and each
 * addition centres the row again from the box's x, y and w. Buttons store absolute positions, so
 * whatever moves the box afterwards must call alignButtons, as setX and setY do.
 */
#include "facilities/graphic_message_box.h"

#include "global/metrics.h"
#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

namespace {
// In virtual pixels: a button wide enough for a short caption, the gap between two, and the
// row's bottom edge above the box's so that it never touches the frame.
constexpr int buttonWidth = 90;
constexpr int buttonHeight = 22;
constexpr int buttonGap = 5;
constexpr int buttonRowFoot = 25;
// Two buttons take 2 * 90 + 5 = 185 of the 350 width, and the row reaches 22 + 25 = 47 of the 240
// height.
static_assert(2 * buttonWidth + buttonGap <= GraphicMessageBox::defaultWidth &&
                  buttonHeight + buttonRowFoot <= GraphicMessageBox::defaultHeight,
              "two buttons fit the default box");
}  // namespace

GraphicMessageBox::GraphicMessageBox(const std::string &containerName, const std::string &objName)
    : GraphicComponent(containerName, objName) {}

void GraphicMessageBox::setSizeAndCenter(int width, int height) {
  GraphicComponent::reloadFonts();
  w = width < 0 ? defaultWidth : width;
  h = height < 0 ? defaultHeight : height;
  const Metrics &metrics = Metrics::getInstance();
  // x and y are assigned directly, so buttons already in the box stay where they were until the
  // next alignButtons.
  x = (metrics.getVirtualWidth() - w) / 2;
  y = (metrics.getVirtualHeight() - h) / 2;
}

void GraphicMessageBox::init(const std::string &buttonText, int width, int height) {
  setSizeAndCenter(width, height);
  removeButtons();
  addButton(buttonText);
}

void GraphicMessageBox::init(const std::string &button1Text, const std::string &button2Text,
                             int width, int height) {
  setSizeAndCenter(width, height);
  removeButtons();
  addButton(button1Text);
  addButton(button2Text);
}

void GraphicMessageBox::addButton(const std::string &buttonText, int width, int height) {
  auto button = std::make_unique<GraphicButton>();
  // The position 0, 0 is a placeholder that alignButtons replaces below.
  button->init(0, 0, buttonWidth, buttonHeight);
  button->setText(buttonText);
  if (width != -1) button->setW(width);
  if (height != -1) button->setH(height);
  buttons.push_back(std::move(button));
  alignButtons();
}

void GraphicMessageBox::removeButtons() {
  while (!buttons.empty()) buttons.pop_back();
}

void GraphicMessageBox::alignButtons() {
  if (buttons.empty()) return;
  int widths = 0;
  for (const auto &button : buttons) widths += button->getW();
  const int count = static_cast<int>(buttons.size());
  // The row is all widths plus one gap fewer than there are buttons. Two buttons in a 350 box: 180
  // + 10 - 5 = 185, half is 92, so the first starts at x + 175 - 92 = x + 83 and the second at x +
  // 178.
  int nextX = w / 2 + x - (widths + buttonGap * count - buttonGap) / 2;
  for (const auto &button : buttons) {
    button->setY(y + buttonRowFoot);
    button->setX(nextX);
    nextX += button->getW() + buttonGap;
  }
}

void GraphicMessageBox::setX(int value) {
  x = value;
  alignButtons();
}

void GraphicMessageBox::setY(int value) {
  y = value;
  alignButtons();
}

const GraphicButton &GraphicMessageBox::getButton(int index) const {
  // Checked while still signed, since a negative index would turn into a huge one in the cast
  // below. The non-const overload relies on this check too.
  if (index < 0 || index >= getButtonCount()) {
    throw Shared::Platform::korvane_runtime_error("Message box button index out of range: " +
                                                  std::to_string(index));
  }
  return *buttons[static_cast<std::size_t>(index)];
}

bool GraphicMessageBox::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  for (const auto &button : buttons) {
    if (button->mouseMove(pointX, pointY)) return true;
  }
  return false;
}

bool GraphicMessageBox::mouseClick(int pointX, int pointY) {
  int clickedButton = 0;
  return mouseClick(pointX, pointY, clickedButton);
}

// clickedButton is written only when a button takes the click; on false it keeps the caller's
// value.
bool GraphicMessageBox::mouseClick(int pointX, int pointY, int &clickedButton) {
  if (!getVisible()) return false;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i]->mouseClick(pointX, pointY)) {
      clickedButton = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

}  // namespace Game
}  // namespace Vrell
