// The widgets, placed in virtual-screen pixels (1000 x 750, origin bottom left): the base that
// every widget shares and the kinds the renderer draws. A widget holds only its state and
// geometry; the renderer draws it. Widgets are used on the main thread only.
#pragma once

#include <string>
#include <vector>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Font2D;
class Font3D;
class Texture;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class GraphicComponent {
 public:
  // Takes the normal menu fonts of the core data (none while they are not loaded).
  GraphicComponent(const std::string &containerName = "", const std::string &instanceName = "");
  virtual ~GraphicComponent() = default;

  virtual void init(int x, int y, int w, int h);

  virtual int getX() const { return x; }
  virtual int getY() const { return y; }
  virtual int getW() const { return w; }
  virtual int getH() const { return h; }
  virtual const std::string &getText() const { return text; }
  virtual Shared::Graphics::Font2D *getFont() const { return font; }
  virtual Shared::Graphics::Font3D *getFont3D() const { return font3D; }
  virtual bool getEnabled() const { return enabled; }
  virtual bool getEditable() const { return editable; }
  virtual bool getVisible() const { return visible; }

  void setX(int value) { x = value; }
  void setY(int value) { y = value; }
  void setW(int value) { w = value; }
  void setH(int value) { h = value; }
  virtual void setText(const std::string &value) { text = value; }
  virtual void setFont(Shared::Graphics::Font2D *value) { font = value; }
  virtual void setFont3D(Shared::Graphics::Font3D *value) { font3D = value; }
  // Takes the normal menu fonts of the core data again, after it loaded new ones.
  virtual void reloadFonts();
  const std::string &getContainerName() const { return containerName; }
  const std::string &getInstanceName() const { return instanceName; }
  void setVisible(bool value) { visible = value; }
  void setEnabled(bool value) { enabled = value; }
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
  // The two animation values set directly (a test's chosen frame).
  static void setAnimation(float animValue, float fadeValue) {
    anim = animValue;
    fade = fadeValue;
  }

 protected:
  std::string containerName;
  std::string instanceName;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string text;
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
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
  void setLighted(bool value) { lighted = value; }
  bool getUseCustomTexture() const { return useCustomTexture; }
  void setUseCustomTexture(bool value) { useCustomTexture = value; }
  Shared::Graphics::Texture *getCustomTexture() const { return customTexture; }
  void setCustomTexture(Shared::Graphics::Texture *value) { customTexture = value; }

 private:
  bool lighted = false;
  bool useCustomTexture = false;
  Shared::Graphics::Texture *customTexture = nullptr;
};

class GraphicCheckBox : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  bool getValue() const { return value; }
  void setValue(bool checked) { value = checked; }
  bool getLighted() const { return lighted; }
  void setLighted(bool value) { lighted = value; }

 private:
  bool value = false;
  bool lighted = false;
};

class GraphicLine : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  bool getHorizontal() const { return horizontal; }
  void setHorizontal(bool value) { horizontal = value; }

 private:
  bool horizontal = true;
};

class GraphicScrollBar : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  bool getHorizontal() const { return horizontal; }
  void setHorizontal(bool value) { horizontal = value; }
  bool getLighted() const { return lighted; }
  void setLighted(bool value) { lighted = value; }
  // The slider's span along the bar; on a vertical bar both are measured down from its top edge.
  int getVisibleCompPosStart() const { return visibleCompPosStart; }
  int getVisibleCompPosEnd() const { return visibleCompPosEnd; }
  void setVisibleCompPos(int start, int end) {
    visibleCompPosStart = start;
    visibleCompPosEnd = end;
  }

 private:
  bool horizontal = false;
  bool lighted = false;
  int visibleCompPosStart = 0;
  int visibleCompPosEnd = 0;
};

class GraphicLabel : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  void init(int x, int y, int w = 0, int h = 0, bool centered = false,
            const Shared::Graphics::Vec3f &textColor = Shared::Graphics::Vec3f(1, 1, 1),
            bool wordWrap = false);

  bool getCentered() const { return centered; }
  void setCentered(bool value) { centered = value; }
  const Shared::Graphics::Vec3f &getTextColor() const { return textColor; }
  void setTextColor(const Shared::Graphics::Vec3f &value) { textColor = value; }
  bool getWordWrap() const { return wordWrap; }
  void setWordWrap(bool value) { wordWrap = value; }
  // Centring inside the box of the 3D text; each follows getCentered until set.
  bool getCenteredW() const { return centeredW < 0 ? centered : centeredW != 0; }
  void setCenteredW(bool value) { centeredW = value ? 1 : 0; }
  bool getCenteredH() const { return centeredH < 0 ? centered : centeredH != 0; }
  void setCenteredH(bool value) { centeredH = value ? 1 : 0; }
  bool getEditModeEnabled() const { return editModeEnabled; }
  void setEditModeEnabled(bool value) { editModeEnabled = value; }
  // In letters and in virtual pixels; -1 for none.
  int getMaxEditWidth() const { return maxEditWidth; }
  void setMaxEditWidth(int value) { maxEditWidth = value; }
  int getMaxEditRenderWidth() const { return maxEditRenderWidth; }
  void setMaxEditRenderWidth(int value) { maxEditRenderWidth = value; }
  bool getIsPassword() const { return isPassword; }
  void setIsPassword(bool value) { isPassword = value; }

 private:
  bool centered = false;
  Shared::Graphics::Vec3f textColor{1, 1, 1};
  bool wordWrap = false;
  int centeredW = -1;
  int centeredH = -1;
  bool editModeEnabled = false;
  int maxEditWidth = -1;
  int maxEditRenderWidth = -1;
  bool isPassword = false;
};

class GraphicListBox : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  GraphicButton &getButton1() { return graphButton1; }
  GraphicButton &getButton2() { return graphButton2; }
  const GraphicButton &getButton1() const { return graphButton1; }
  const GraphicButton &getButton2() const { return graphButton2; }
  const Shared::Graphics::Vec3f &getTextColor() const { return textColor; }
  void setTextColor(const Shared::Graphics::Vec3f &value) { textColor = value; }
  bool getLighted() const { return lighted; }
  void setLighted(bool value) { lighted = value; }

 private:
  GraphicButton graphButton1;
  GraphicButton graphButton2;
  Shared::Graphics::Vec3f textColor{1, 1, 1};
  bool lighted = false;
};

class PopupMenu : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  const std::string &getHeader() const { return header; }
  void setHeader(const std::string &value) { header = value; }
  std::vector<GraphicButton> &getMenuItems() { return buttons; }
  const std::vector<GraphicButton> &getMenuItems() const { return buttons; }

 private:
  std::string header;
  std::vector<GraphicButton> buttons;
};

}  // namespace Game
}  // namespace Vrell
