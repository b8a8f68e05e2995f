// A modal box with a header, a text and one button, centred on the virtual screen. The shell
// shows its messages in one; the renderer draws it while it is visible.
#pragma once

#include <string>

#include "facilities/graphic_component.h"

namespace Vrell {
namespace Game {

class GraphicMessageBox : public GraphicComponent {
 public:
  static constexpr int defaultWidth = 350;   // virtual pixels
  static constexpr int defaultHeight = 240;  // virtual pixels

  GraphicMessageBox(const std::string &containerName = "", const std::string &instanceName = "");

  // Rebuilds the box with one button of that text; a width or height below 1 takes the default.
  // The box is centred on the virtual screen and its button centred near its bottom edge.
  void init(const std::string &buttonText, int width = -1, int height = -1);

  const std::string &getHeader() const { return header; }
  void setHeader(const std::string &value) { header = value; }

  // Breaks the text to the box's width when drawn.
  bool getAutoWordWrap() const { return autoWordWrap; }
  void setAutoWordWrap(bool value) { autoWordWrap = value; }

  int getButtonCount() const { return 1; }
  const GraphicButton &getButton(int index) const;

  // Lights the button under the point; whether the point is over a button.
  bool mouseMove(int pointX, int pointY) override;
  // Whether a button was hit; its index goes to clickedButton.
  bool mouseClick(int pointX, int pointY, int &clickedButton);

 private:
  using GraphicComponent::init;
  using GraphicComponent::mouseClick;

  std::string header;
  bool autoWordWrap = true;
  GraphicButton button;
};

}  // namespace Game
}  // namespace Vrell
