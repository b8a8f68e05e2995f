// The widgets, placed in virtual-screen pixels (1000 x 750, origin bottom left): the base that
// every widget shares, with the registry of named widgets through which a screen's layout
// overrides are applied and saved, and the kinds the renderer draws. A widget holds only its
// state and geometry; the renderer draws it. Widgets and the registry are used on the main
// thread only, so nothing here is locked.
#pragma once

#include <map>
#include <string>
#include <utility>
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
  // Registers the widget under the two names when the object name is not empty.
  GraphicComponent(const std::string &containerName = "", const std::string &objName = "");
  // Takes its own registration out of the registry when the registry still holds it: a screen
  // that goes after another of its kind was shown must not take that one's registrations along.
  virtual ~GraphicComponent();

  // Replaces a widget registered earlier under the same pair.
  virtual void registerGraphicComponent(const std::string &containerName,
                                        const std::string &objName);
  // Applies the layout overrides of the settings to the widget registered under the container
  // and this widget's instance name: "<container>_<instance>_x" and its "_y", "_w", "_h" and
  // "_visible" siblings, each overridden in turn by the same key followed by "_<language>".
  virtual void loadCustomProperties(const std::string &containerName);
  // Puts the registered widget's x, y, w and h under the plain keys into the user settings (not
  // saved to disk here); false when the widget is not registered under the pair.
  virtual bool saveCustomProperties(const std::string &containerName);

  // Takes the normal menu fonts again and enables the widget.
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

  virtual void setX(int value) { x = value; }
  virtual void setY(int value) { y = value; }
  virtual void setW(int value) { w = value; }
  virtual void setH(int value) { h = value; }
  virtual void setText(const std::string &value) { text = value; }
  virtual void setFont(Shared::Graphics::Font2D *value) { font = value; }
  virtual void setFont3D(Shared::Graphics::Font3D *value) { font3D = value; }
  virtual void setEnabled(bool value) { enabled = value; }
  virtual void setEditable(bool value) { editable = value; }
  virtual void setVisible(bool value) { visible = value; }

  // Takes the normal menu fonts of the core data (none while they are not loaded).
  virtual void reloadFonts();

  // Whether the visible widget lies under the point; its border is outside.
  virtual bool mouseMove(int pointX, int pointY);
  // Whether a click at the point reaches the widget: it is visible, enabled, editable and hit.
  virtual bool mouseClick(int pointX, int pointY);

  const std::string &getInstanceName() const { return instanceName; }

  // The registered widget, or null.
  static GraphicComponent *getGraphicComponent(const std::string &containerName,
                                               const std::string &objName);
  // With an empty name the whole registry; otherwise the container's widgets.
  static void clearRegisteredComponents(const std::string &containerName = "");
  static void clearRegisteredGraphicComponent(const std::string &containerName,
                                              const std::string &objName);
  static void clearRegisteredGraphicComponent(const std::string &containerName,
                                              const std::vector<std::string> &objNames);
  // Both in ascending order of instance name; a container that is not registered does nothing.
  static void loadAllCustomProperties(const std::string &containerName);
  // Writes the user settings file when a widget saved; false when none did or the file could not
  // be written (the settings store logs why).
  static bool saveAllCustomProperties(const std::string &containerName);
  // After a language change brought other fonts.
  static void reloadFontsForRegisteredComponents(const std::string &containerName);

  // The animation step that every widget shares, run once before every state update: the
  // highlight pulse (0 to 1, wrapping) and the fade-in (up to 1).
  static void update();
  static float getAnim() { return anim; }
  static float getFade() { return fade; }
  static void resetFade() { fade = 0.0f; }
  // The colour of buttons' and labels' captions in the menus; white unless the main menu sets one.
  static const Shared::Graphics::Vec3f &getCustomMenuTextColor() { return customMenuTextColor; }
  static void setCustomMenuTextColor(const Shared::Graphics::Vec3f &value) {
    customMenuTextColor = value;
  }
  // The two animation values set directly (a test's chosen frame).
  static void setAnimation(float animValue, float fadeValue) {
    anim = animValue;
    fade = fadeValue;
  }

 protected:
  // The strict test of the rectangle of the given width.
  bool isInside(int pointX, int pointY, int width) const;

  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string text;
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
  bool enabled = true;
  bool editable = true;
  bool visible = true;
  std::string instanceName;
  std::string registeredContainer;

 private:
  using Registry = std::map<std::string, std::map<std::string, GraphicComponent *>>;

  static float anim;
  static float fade;
  static Shared::Graphics::Vec3f customMenuTextColor;
  // Owns nothing: the screens own their widgets.
  static Registry registeredComponents;
};

class GraphicButton : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;

  void init(int x, int y, int w, int h) override;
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

  // Ticked and not lighted.
  void init(int x, int y, int w, int h) override;
  bool mouseMove(int pointX, int pointY) override;
  // A click that reaches the box toggles it.
  bool mouseClick(int pointX, int pointY) override;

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

  // Horizontal.
  void init(int x, int y, int w, int h) override;
  bool getHorizontal() const { return horizontal; }
  void setHorizontal(bool value) { horizontal = value; }

 private:
  bool horizontal = false;
};

// Its length runs along w when horizontal, else along h; the slider shows which elements of a
// list are in view.
class GraphicScrollBar : public GraphicComponent {
 public:
  using GraphicComponent::GraphicComponent;
  using GraphicComponent::init;

  // One element, all of it in view.
  void init(int x, int y, bool horizontal, int length, int thickness);

  bool mouseMove(int pointX, int pointY) override;
  // A click that reaches the bar starts a drag there.
  bool mouseClick(int pointX, int pointY) override;
  // While dragging, puts the slider's middle under the point; always false.
  virtual bool mouseDown(int pointX, int pointY);
  virtual void mouseUp(int pointX, int pointY);

  // Clamped to the elements that fill the view, and never below 0.
  void setVisibleStart(int start);
  int getVisibleStart() const { return visibleStart; }
  void setElementCount(int count);
  int getElementCount() const { return elementCount; }
  void setVisibleSize(int size);
  int getVisibleSize() const { return visibleSize; }
  // The last element in view.
  int getVisibleEnd() const;
  // Stacks the elements in view against the bar's far end (right, or top), each its own size
  // from the last; the other elements stay where they are.
  void arrangeComponents(std::vector<GraphicComponent *> &list) const;

  int getLength() const { return horizontal ? w : h; }
  int getThickness() const { return horizontal ? h : w; }
  bool getHorizontal() const { return horizontal; }
  void setHorizontal(bool value) { horizontal = value; }
  bool getLighted() const { return lighted; }
  void setLighted(bool value) { lighted = value; }
  bool getActivated() const { return activated; }
  void setActivated(bool value) { activated = value; }
  // The slider's span along the bar; on a vertical bar both are measured down from its top edge.
  int getVisibleCompPosStart() const { return visibleCompPosStart; }
  int getVisibleCompPosEnd() const { return visibleCompPosEnd; }
  void setVisibleCompPosStart(int value) { visibleCompPosStart = value; }
  void setVisibleCompPosEnd(int value) { visibleCompPosEnd = value; }
  void setVisibleCompPos(int start, int end) {
    visibleCompPosStart = start;
    visibleCompPosEnd = end;
  }

 private:
  bool activated = false;
  bool lighted = false;
  bool horizontal = false;
  int elementCount = 0;
  int visibleSize = 0;
  int visibleStart = 0;
  int visibleCompPosStart = 0;
  int visibleCompPosEnd = 0;
};

class GraphicLabel : public GraphicComponent {
 public:
  GraphicLabel() = default;

  void init(int x, int y, int w = 0, int h = 0, bool centered = false,
            const Shared::Graphics::Vec3f &textColor = Shared::Graphics::Vec3f(1, 1, 1),
            bool wordWrap = false);

  // Over a caption drawn with a 3D font the width hit is the caption's drawn width.
  bool mouseMove(int pointX, int pointY) override;

  bool getCentered() const { return centered; }
  void setCentered(bool value) { centered = value; }
  const Shared::Graphics::Vec3f &getTextColor() const { return textColor; }
  void setTextColor(const Shared::Graphics::Vec3f &value) { textColor = value; }
  bool getWordWrap() const { return wordWrap; }
  void setWordWrap(bool value) { wordWrap = value; }
  // Centring inside the box of the 3D text, each also on while the label is centred.
  bool getCenteredW() const { return centered || centeredW == 1; }
  void setCenteredW(bool value) { centeredW = value ? 1 : 0; }
  bool getCenteredH() const { return centered || centeredH == 1; }
  void setCenteredH(bool value) { centeredH = value ? 1 : 0; }
  bool getTextEditable() const { return textEditable; }
  void setTextEditable(bool value) { textEditable = value; }
  // In letters and in virtual pixels; -1 for none.
  int getMaxEditWidth() const { return maxEditWidth; }
  void setMaxEditWidth(int value) { maxEditWidth = value; }
  int getMaxEditRenderWidth() const { return maxEditRenderWidth; }
  void setMaxEditRenderWidth(int value) { maxEditRenderWidth = value; }
  // The byte length of each character typed into the caption, kept by the menus' text input.
  const std::vector<int> &getTextCharLength() const { return textCharLength; }
  void setTextCharLength(const std::vector<int> &value) { textCharLength = value; }
  void clearTextCharLength() { textCharLength.clear(); }
  // The most bytes typed text may take, its cursor included; -1 for no limit.
  int getMaxInputBytes() const { return maxInputBytes; }
  void setMaxInputBytes(int value) { maxInputBytes = value; }
  bool getIsPassword() const { return isPassword; }
  void setIsPassword(bool value) { isPassword = value; }

 private:
  bool centered = false;
  Shared::Graphics::Vec3f textColor{1, 1, 1};
  bool wordWrap = false;
  // 1 on, 0 off, -1 not set.
  int centeredW = -1;
  int centeredH = 1;
  bool textEditable = false;
  int maxEditWidth = -1;
  int maxEditRenderWidth = -1;
  std::vector<int> textCharLength;
  int maxInputBytes = -1;
  bool isPassword = false;
};

// A choice among items, stepped with the arrows at both ends; the caption shows the choice.
class GraphicListBox : public GraphicComponent {
 public:
  // Both arrows, in virtual pixels.
  static constexpr int arrowWidth = 22;

  GraphicListBox(const std::string &containerName = "", const std::string &objName = "");
  using GraphicComponent::init;

  // Places the arrows at both ends; nothing is selected.
  void init(int x, int y, int w, int h, const Shared::Graphics::Vec3f &textColor);

  void setX(int value) override;
  void setY(int value) override;
  void setEditable(bool value) override;
  // The arrows too: they draw with the fonts of the core data, which a language change replaces.
  void reloadFonts() override;
  // Whether the point is over an arrow.
  bool mouseMove(int pointX, int pointY) override;
  // Steps the choice with the arrow hit; with a prefix, to the next item in that direction
  // whose text starts with it (letter case aside). Whether an arrow was hit.
  // Hides the base's two-argument form, which a caller through the base still reaches.
  virtual bool mouseClick(int pointX, int pointY,
                          const std::string &advanceToItemStartingWith = "");

  // The first item is selected, or none of an empty list.
  void setItems(const std::vector<std::string> &value);
  void pushBackItem(const std::string &item);
  bool hasItem(const std::string &item) const;
  int getItemCount() const { return static_cast<int>(items.size()); }
  const std::vector<std::string> &getItems() const { return items; }
  int getSelectedItemIndex() const { return selectedItemIndex; }
  // Empty while none is selected.
  std::string getSelectedItem() const;
  void setSelectedItemIndex(int index);
  // Selects the first item of that text. A missing one throws, after logging every item, with
  // errorOnMissing; without, it changes nothing.
  void setSelectedItem(const std::string &item, bool errorOnMissing = true);

  GraphicButton &getButton1() { return firstButton; }
  GraphicButton &getButton2() { return secondButton; }
  const GraphicButton &getButton1() const { return firstButton; }
  const GraphicButton &getButton2() const { return secondButton; }
  const Shared::Graphics::Vec3f &getTextColor() const { return textColor; }
  void setTextColor(const Shared::Graphics::Vec3f &value) { textColor = value; }
  bool getLighted() const { return lighted; }
  void setLighted(bool value) { lighted = value; }

 private:
  // Shows the selected item when the index designates one.
  void showSelectedItem();

  GraphicButton firstButton;
  GraphicButton secondButton;
  std::vector<std::string> items;
  int selectedItemIndex = 0;
  bool lighted = false;
  Shared::Graphics::Vec3f textColor{1, 1, 1};
};

// A centred menu of choices, one button each, under a header.
class PopupMenu : public GraphicComponent {
 public:
  PopupMenu();

  // Rebuilds the buttons, one per item in order, widening the menu for the widest item and
  // making it taller for many.
  void setMenuItems(const std::string &header, const std::vector<std::string> &items);

  // Both lay the buttons out again in a column from the menu's foot.
  void setX(int value) override;
  void setY(int value) override;
  bool mouseMove(int pointX, int pointY) override;
  bool mouseClick(int pointX, int pointY) override;
  // The index and caption of the item clicked; index 0 and an empty caption for a miss.
  std::pair<int, std::string> mouseClickedMenuItem(int pointX, int pointY);

  const std::string &getHeader() const { return header; }
  void setHeader(const std::string &value) { header = value; }
  std::vector<GraphicButton> &getMenuItems() { return buttons; }
  const std::vector<GraphicButton> &getMenuItems() const { return buttons; }

 private:
  void layOutButtons();

  std::vector<GraphicButton> buttons;
  std::string header;
};

}  // namespace Game
}  // namespace Vrell
