// The base of every widget, placed in virtual-screen pixels (1000 x 750, origin bottom left), and
// the push button. Widgets are used on the main thread only.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

class GraphicComponent {
 public:
  GraphicComponent(const std::string &containerName = "", const std::string &instanceName = "");
  virtual ~GraphicComponent() = default;

  virtual void init(int x, int y, int w, int h);

  int getX() const { return x; }
  int getY() const { return y; }
  int getW() const { return w; }
  int getH() const { return h; }
  void setX(int value) { x = value; }
  void setY(int value) { y = value; }
  void setW(int value) { w = value; }
  void setH(int value) { h = value; }

  const std::string &getText() const { return text; }
  virtual void setText(const std::string &value) { text = value; }
  const std::string &getContainerName() const { return containerName; }
  const std::string &getInstanceName() const { return instanceName; }

  bool getVisible() const { return visible; }
  void setVisible(bool value) { visible = value; }
  bool getEnabled() const { return enabled; }
  void setEnabled(bool value) { enabled = value; }
  bool getEditable() const { return editable; }
  void setEditable(bool value) { editable = value; }

  // Whether the point lies on the widget, edges included.
  bool isInside(int pointX, int pointY) const;
  // Whether the point is over a widget that takes the pointer.
  virtual bool mouseMove(int pointX, int pointY);
  // Whether a click at the point reaches the widget: it is visible, enabled, editable and hit.
  virtual bool mouseClick(int pointX, int pointY);

  // The animation step that every widget shares, run once before every state update: the
  // highlight pulse (0 to 1, wrapping) and the fade-in (up to 1).
  static void update();
  static float getAnim() { return anim; }
  static float getFade() { return fade; }
  static void resetFade() { fade = 0.0f; }

 protected:
  std::string containerName;
  std::string instanceName;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string text;
  bool visible = true;
  bool enabled = true;
  bool editable = true;

  static float anim;
  static float fade;
};

class GraphicButton : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  // Also lights the button while the pointer is over it.
  bool mouseMove(int pointX, int pointY) override;
  bool getLighted() const { return lighted; }

 private:
  bool lighted = false;
};

}  // namespace Game
}  // namespace Vrell
