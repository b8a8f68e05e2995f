// A modal box with a header, a text and a row of buttons, centred on the virtual screen. The
// shell shows its messages in one; the renderer draws it while it is visible.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facilities/graphic_component.h"

namespace Vrell {
namespace Game {

class GraphicMessageBox : public GraphicComponent {
 public:
  static constexpr int defaultWidth = 350;   // virtual pixels
  static constexpr int defaultHeight = 240;  // virtual pixels

  GraphicMessageBox(const std::string &containerName = "", const std::string &objName = "");
  using GraphicComponent::init;

  // Takes the menu fonts and centres the box on the virtual screen; a negative width or height
  // takes the default.
  void setSizeAndCenter(int width, int height);
  // Rebuilds the box with one button, or with two in that order.
  void init(const std::string &buttonText, int width = -1, int height = -1);
  void init(const std::string &button1Text, const std::string &button2Text, int width = -1,
            int height = -1);
  // Appends a button, 90 x 22 unless given, and centres the row again.
  void addButton(const std::string &buttonText, int width = -1, int height = -1);
  void removeButtons();
  // Centres the row of buttons 5 apart, 25 above the box's bottom edge.
  void alignButtons();

  void setX(int value) override;
  void setY(int value) override;

  const std::string &getHeader() const { return header; }
  void setHeader(const std::string &value) { header = value; }

  // Breaks the text to the box's width when drawn.
  bool getAutoWordWrap() const { return autoWordWrap; }
  void setAutoWordWrap(bool value) { autoWordWrap = value; }

  int getButtonCount() const { return static_cast<int>(buttons.size()); }
  // Throws for an index without a button.
  const GraphicButton &getButton(int index) const;
  GraphicButton &getButton(int index) {
    return const_cast<GraphicButton &>(std::as_const(*this).getButton(index));
  }

  // Both ask the buttons in order and stop at the first that answers.
  bool mouseMove(int pointX, int pointY) override;
  bool mouseClick(int pointX, int pointY) override;
  // The same, giving the index of the button clicked.
  bool mouseClick(int pointX, int pointY, int &clickedButton);

 private:
  std::vector<std::unique_ptr<GraphicButton>> buttons;
  std::string header;
  bool autoWordWrap = true;
};

}  // namespace Game
}  // namespace Vrell
