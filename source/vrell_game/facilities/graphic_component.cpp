/*
 * Implements menu widgets that test pointer positions, hold their own state and take fonts and
 * layout from shared services. A widget built with an object name enters a static registry of
 * container and name, through which whole screens load or save layout keys and refresh fonts.
 * Derived init methods run the base init for geometry and fonts, then set their own state. Pointer
 * calls go through the base hit test, which the composite widgets reach through the buttons they
 * own. The pulse and fade values are static and so shared by all widgets.
 */
#include "facilities/graphic_component.h"

#include <algorithm>
#include <cctype>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Vrell {
namespace Game {

namespace {
// Per update: the pulse runs from 0 to 1 in 50 updates (1.25 s at 40 updates per second), the
// fade-in completes in 100.
constexpr float animStep = 0.02f;
constexpr float fadeStep = 0.01f;

// The layout override keys that are read, in the order they are applied.
constexpr const char *suffixX = "_x";
constexpr const char *suffixY = "_y";
constexpr const char *suffixW = "_w";
constexpr const char *suffixH = "_h";
constexpr const char *suffixVisible = "_visible";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can give for bytes outside ASCII.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Each field read from the key with its current value as the default: a missing key keeps it.
void applyLayoutKeys(GraphicComponent &widget, const std::string &prefix,
                     const std::string &postfix) {
  const Config &config = Config::getInstance();
  const auto readInt = [&](const char *suffix, int current) {
    // The postfix follows the field suffix: for container "Menu" and widget "ok" the keys are
    // "Menu_ok_x" and, in the language pass, "Menu_ok_x_" plus the language.
    return config.getInt(prefix + suffix + postfix, std::to_string(current).c_str());
  };
  widget.setX(readInt(suffixX, widget.getX()));
  widget.setY(readInt(suffixY, widget.getY()));
  widget.setW(readInt(suffixW, widget.getW()));
  widget.setH(readInt(suffixH, widget.getH()));
  widget.setVisible(
      config.getBool(prefix + suffixVisible + postfix, widget.getVisible() ? "1" : "0"));
}
}  // namespace

float GraphicComponent::anim = 0.0f;
float GraphicComponent::fade = 0.0f;
Shared::Graphics::Vec3f GraphicComponent::customMenuTextColor(1.0f, 1.0f, 1.0f);
// Container name, then object name, to a widget pointer. The registry owns nothing: clearing or
// erasing entries destroys no widget, and a widget takes its own entry out when it dies.
GraphicComponent::Registry GraphicComponent::registeredComponents;

namespace {
// Widgets of static lifetime in other files may go after the registry at the process's end.
bool registryAlive = true;
// Statics of one source file are destroyed in reverse order of definition, so this clears the flag
// just before the registry goes. The flag is a plain bool with no destructor and can still be read
// by widgets destroyed later.
struct RegistryEnd {
  ~RegistryEnd() { registryAlive = false; }
} registryEnd;  // defined after the registry, so it goes first
}  // namespace

GraphicComponent::GraphicComponent(const std::string &containerName, const std::string &objName) {
  if (!objName.empty()) registerGraphicComponent(containerName, objName);
}

// The entry is erased only while it still points to this widget. If a second widget registered
// under the same names, it replaced the pointer, and the first one's end must not remove it. An
// entry already cleared is simply not found.
GraphicComponent::~GraphicComponent() {
  if (!registryAlive || instanceName.empty()) return;
  const auto container = registeredComponents.find(registeredContainer);
  if (container == registeredComponents.end()) return;
  const auto widget = container->second.find(instanceName);
  if (widget != container->second.end() && widget->second == this) container->second.erase(widget);
}

// Both names are kept in the widget because the destructor needs them to find the entry again. A
// later registration under the same pair replaces the earlier pointer.
void GraphicComponent::registerGraphicComponent(const std::string &containerName,
                                                const std::string &objName) {
  instanceName = objName;
  registeredContainer = containerName;
  registeredComponents[containerName][objName] = this;
}

GraphicComponent *GraphicComponent::getGraphicComponent(const std::string &containerName,
                                                        const std::string &objName) {
  const auto container = registeredComponents.find(containerName);
  if (container == registeredComponents.end()) return nullptr;
  const auto widget = container->second.find(objName);
  return widget == container->second.end() ? nullptr : widget->second;
}

// An empty name clears every container. A named one is emptied but stays in the map, and is
// created empty if it was unknown. Widgets keep their instance names, so their destructors still
// look themselves up and find nothing.
void GraphicComponent::clearRegisteredComponents(const std::string &containerName) {
  if (containerName.empty()) {
    registeredComponents.clear();
    return;
  }
  registeredComponents[containerName].clear();
}

void GraphicComponent::clearRegisteredGraphicComponent(const std::string &containerName,
                                                       const std::string &objName) {
  const auto container = registeredComponents.find(containerName);
  if (container != registeredComponents.end()) container->second.erase(objName);
}

void GraphicComponent::clearRegisteredGraphicComponent(const std::string &containerName,
                                                       const std::vector<std::string> &objNames) {
  for (const std::string &objName : objNames)
    clearRegisteredGraphicComponent(containerName, objName);
}

void GraphicComponent::loadAllCustomProperties(const std::string &containerName) {
  const auto container = registeredComponents.find(containerName);
  if (container == registeredComponents.end()) return;
  for (const auto &[name, widget] : container->second) widget->loadCustomProperties(containerName);
}

// The configuration is saved once, after all widgets have set their keys, and not at all when none
// did. The result is true only if at least one widget contributed and that save succeeded.
bool GraphicComponent::saveAllCustomProperties(const std::string &containerName) {
  const auto container = registeredComponents.find(containerName);
  if (container == registeredComponents.end()) return false;
  bool saved = false;
  for (const auto &[name, widget] : container->second) {
    if (widget->saveCustomProperties(containerName)) saved = true;
  }
  return saved && Config::getInstance().save();
}

void GraphicComponent::reloadFontsForRegisteredComponents(const std::string &containerName) {
  const auto container = registeredComponents.find(containerName);
  if (container == registeredComponents.end()) return;
  for (const auto &[name, widget] : container->second) {
    if (widget != nullptr) widget->reloadFonts();
  }
}

// The widget is looked up by name rather than taken as this, so when a namesake has replaced it in
// the registry, the namesake receives the values. Unnamed or unregistered widgets are left alone.
void GraphicComponent::loadCustomProperties(const std::string &containerName) {
  if (instanceName.empty()) return;
  GraphicComponent *widget = getGraphicComponent(containerName, instanceName);
  if (widget == nullptr) return;
  const std::string prefix = containerName + "_" + instanceName;
  applyLayoutKeys(*widget, prefix, "");
  // This pass must come second: its defaults are the values the general keys just set, so a
  // language key overrides the general one and a missing language key leaves it in force.
  applyLayoutKeys(*widget, prefix, "_" + Lang::getInstance().getLanguage());
}

// Sets position and size under the general keys and leaves writing them out to the caller, as
// saveAllCustomProperties does. Visibility and the language keys are read on loading but not
// written here, so an existing language key still wins over a saved value.
bool GraphicComponent::saveCustomProperties(const std::string &containerName) {
  if (instanceName.empty()) return false;
  GraphicComponent *widget = getGraphicComponent(containerName, instanceName);
  if (widget == nullptr) return false;
  const std::string prefix = containerName + "_" + instanceName;
  Config &config = Config::getInstance();
  config.setInt(prefix + suffixX, widget->getX());
  config.setInt(prefix + suffixY, widget->getY());
  config.setInt(prefix + suffixW, widget->getW());
  config.setInt(prefix + suffixH, widget->getH());
  return true;
}

void GraphicComponent::reloadFonts() {
  const CoreData &coreData = CoreData::getInstance();
  font = coreData.getMenuFontNormal();
  font3D = coreData.getMenuFontNormal3D();
}

// Sets geometry, fonts and the enabled flag only. Visibility, editability and any text keep their
// values, so a widget can be laid out again without losing them.
void GraphicComponent::init(int newX, int newY, int newW, int newH) {
  x = newX;
  y = newY;
  w = newW;
  h = newH;
  reloadFonts();
  enabled = true;
}

// All four edges are excluded: with x = 10 and width = 20, points 11 to 29 are inside, 10 and 30
// are not. Width is a parameter so that a label can test its text's width instead of w.
bool GraphicComponent::isInside(int pointX, int pointY, int width) const {
  return x < pointX && pointX < x + width && y < pointY && pointY < y + h;
}

bool GraphicComponent::mouseMove(int pointX, int pointY) {
  return getVisible() && isInside(pointX, pointY, w);
}

bool GraphicComponent::mouseClick(int pointX, int pointY) {
  return getVisible() && getEnabled() && getEditable() && mouseMove(pointX, pointY);
}

// Advances the values for all widgets at once, so it belongs in one call per update; a call per
// widget would multiply the speed. The fade stops at 1, while the pulse jumps back to 0 once it
// passes 1.
void GraphicComponent::update() {
  fade += fadeStep;
  if (fade > 1.0f) fade = 1.0f;
  anim += animStep;
  if (anim > 1.0f) anim = 0.0f;
}

void GraphicButton::init(int newX, int newY, int newW, int newH) {
  GraphicComponent::init(newX, newY, newW, newH);
  lighted = false;
}

// A hidden button returns before the hit test, so its highlight stays as it was until it is
// visible and the pointer is tested again.
bool GraphicButton::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  lighted = GraphicComponent::mouseMove(pointX, pointY);
  return lighted;
}

void GraphicCheckBox::init(int newX, int newY, int newW, int newH) {
  GraphicComponent::init(newX, newY, newW, newH);
  value = true;
  lighted = false;
}

bool GraphicCheckBox::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  lighted = GraphicComponent::mouseMove(pointX, pointY);
  return lighted;
}

bool GraphicCheckBox::mouseClick(int pointX, int pointY) {
  const bool hit = GraphicComponent::mouseClick(pointX, pointY);
  if (hit) value = !value;
  return hit;
}

void GraphicLine::init(int newX, int newY, int newW, int newH) {
  GraphicComponent::init(newX, newY, newW, newH);
  horizontal = true;
}

void GraphicScrollBar::init(int newX, int newY, bool newHorizontal, int length, int thickness) {
  // The direction must be set before the base init, whose width and height depend on it: length
  // 200 and thickness 20 give w = 200, h = 20 when horizontal and w = 20, h = 200 when vertical.
  horizontal = newHorizontal;
  GraphicComponent::init(newX, newY, horizontal ? length : thickness,
                         horizontal ? thickness : length);
  visibleCompPosEnd = length;
  visibleStart = 0;
  visibleCompPosStart = 0;
  activated = false;
  lighted = false;
  // One element with one visible keeps the count above zero and matches a slider that fills the
  // bar, until the owner sets real counts.
  elementCount = 1;
  visibleSize = 1;
}

void GraphicScrollBar::setVisibleStart(int start) {
  visibleStart = start;
  // The upper limit is applied before the lower one, so a view larger than the list, which makes
  // the upper limit negative, ends at 0.
  if (visibleStart > elementCount - visibleSize) visibleStart = elementCount - visibleSize;
  if (visibleStart < 0) visibleStart = 0;
  const int length = getLength();
  if (elementCount <= 0) {
    // Nothing to scroll: the slider covers the whole bar (the share of an element would be a
    // division by nothing).
    visibleCompPosStart = 0;
    visibleCompPosEnd = length;
  } else {
    // Slider ends in pixels along the bar. With length 200, 10 elements, 4 visible and a requested
    // start of 8, the start is cut to 6, share is 20, and the slider runs from 120 to 200.
    const float share = static_cast<float>(length) / static_cast<float>(elementCount);
    const float startPos = static_cast<float>(visibleStart) * share;
    visibleCompPosStart = static_cast<int>(startPos);
    visibleCompPosEnd = static_cast<int>(static_cast<float>(visibleSize) * share + startPos);
    if (visibleCompPosEnd > length) visibleCompPosEnd = length;
  }
  // Vertical bars count elements from the top while y grows upwards, so both ends are mirrored:
  // 120 and 200 on a bar of height 200 become 80 and 0. The start is then the larger number.
  if (!horizontal) {
    visibleCompPosStart = h - visibleCompPosStart;
    visibleCompPosEnd = h - visibleCompPosEnd;
  }
}

// Runs the current start through setVisibleStart again, since a shorter list can leave it past the
// end: start 6 with 4 visible drops to 0 when the count falls to 3. The slider ends depend on the
// count as well.
void GraphicScrollBar::setElementCount(int count) {
  elementCount = count;
  setVisibleStart(visibleStart);
}

void GraphicScrollBar::setVisibleSize(int size) {
  visibleSize = size;
  setVisibleStart(visibleStart);
}

// The index of the last visible element, inclusive. With no elements it is -1, so a loop from
// visibleStart to this value does not run.
int GraphicScrollBar::getVisibleEnd() const {
  return std::min(elementCount, visibleStart + visibleSize) - 1;
}

void GraphicScrollBar::arrangeComponents(std::vector<GraphicComponent *> &list) const {
  if (elementCount == 0) return;
  // A list shorter than the count the bar was given is arranged as far as it goes.
  const int last = std::min(getVisibleEnd(), static_cast<int>(list.size()) - 1);
  // Only visible elements are moved; the others keep their old positions. Each place is computed
  // from the element's own size, so the elements must be equally large to sit edge to edge.
  // Vertically, with y = 100, h = 200 and height 30, the first lands at 270 and the next at 240.
  for (int i = visibleStart; i <= last; ++i) {
    GraphicComponent *element = list[static_cast<std::size_t>(i)];
    const int k = i - visibleStart;
    if (horizontal) {
      element->setX(x + w - (k + 1) * element->getW());
    } else {
      element->setY(y + h - (k + 1) * element->getH());
    }
  }
}

bool GraphicScrollBar::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  const bool inside = GraphicComponent::mouseMove(pointX, pointY);
  // During a drag the bar stays lit even when the pointer leaves it, but the return value still
  // reports only whether the pointer is inside.
  lighted = activated || inside;
  return inside;
}

bool GraphicScrollBar::mouseClick(int pointX, int pointY) {
  const bool hit = GraphicComponent::mouseClick(pointX, pointY);
  if (hit) {
    // Must be set before mouseDown, which ignores any bar that is not activated. This way the
    // click itself already moves the slider.
    activated = true;
    lighted = true;
    mouseDown(pointX, pointY);
  }
  return hit;
}

// Moves the view while a drag that began with mouseClick is active, wherever the pointer is now.
// It returns false in every case; the effect shows in the visible start. When all elements fit
// there is nothing to move.
bool GraphicScrollBar::mouseDown(int pointX, int pointY) {
  if (!getVisible() || !getEnabled() || !getEditable() || !activated) return false;
  if (visibleSize >= elementCount || elementCount <= 0) return false;
  const int length = getLength();
  const int place = horizontal ? pointX - x : length - (pointY - y);
  const float share = static_cast<float>(length) / static_cast<float>(elementCount);
  const float halfView = static_cast<float>(visibleSize) * share * 0.5f;
  // Centres the view on the pointer; setVisibleStart then limits the result. With length 200, 10
  // elements, 4 visible and the pointer 100 along the bar, share is 20, half the view is 40, and
  // (100 - 40) / 20 gives start 3.
  setVisibleStart(static_cast<int>((static_cast<float>(place) - halfView) / share));
  return false;
}

// Ends the drag wherever the button is released, so the position does not matter. Until this runs,
// mouseDown keeps moving the view.
void GraphicScrollBar::mouseUp(int, int) {
  activated = false;
  lighted = false;
}

void GraphicLabel::init(int newX, int newY, int newW, int newH, bool newCentered,
                        const Shared::Graphics::Vec3f &newTextColor, bool newWordWrap) {
  GraphicComponent::init(newX, newY, newW, newH);
  centered = newCentered;
  textColor = newTextColor;
  wordWrap = newWordWrap;
}

// The sensitive area follows the drawn text rather than the width given to init. That width counts
// only when the text is empty or there is no 3D font to measure with.
bool GraphicLabel::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  int width = w;
  // The metrics width already carries the font service's text scale.
  if (!text.empty() && font3D != nullptr) {
    width = static_cast<int>(font3D->getMetrics()->getTextWidth(text));
  }
  return isInside(pointX, pointY, width);
}

GraphicListBox::GraphicListBox(const std::string &containerName, const std::string &objName)
    : GraphicComponent(containerName, objName) {}

void GraphicListBox::init(int newX, int newY, int newW, int newH,
                          const Shared::Graphics::Vec3f &newTextColor) {
  // The base init comes first because both arrows are placed from x, y, w and h. The items are not
  // cleared, but none is selected afterwards.
  GraphicComponent::init(newX, newY, newW, newH);
  textColor = newTextColor;
  firstButton.init(x, y, arrowWidth, h);
  firstButton.setText("<");
  secondButton.init(x + w - arrowWidth, y, arrowWidth, h);
  secondButton.setText(">");
  selectedItemIndex = -1;
  lighted = false;
}

void GraphicListBox::reloadFonts() {
  GraphicComponent::reloadFonts();
  firstButton.reloadFonts();
  secondButton.reloadFonts();
}

// The arrows hold screen positions of their own and do the hit tests, so they have to move with
// the box; otherwise clicks would land at the old place.
void GraphicListBox::setX(int value) {
  x = value;
  firstButton.setX(value);
  secondButton.setX(value + w - arrowWidth);
}

void GraphicListBox::setY(int value) {
  y = value;
  firstButton.setY(value);
  secondButton.setY(value);
}

// The list box's mouseClick does not look at its own editable flag. Passing the flag to the arrows
// is what stops clicks on a read-only box.
void GraphicListBox::setEditable(bool value) {
  editable = value;
  firstButton.setEditable(value);
  secondButton.setEditable(value);
}

bool GraphicListBox::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  return firstButton.mouseMove(pointX, pointY) || secondButton.mouseMove(pointX, pointY);
}

// An index outside the list leaves the text as it is, which is why setItems clears the text itself
// for an empty list.
void GraphicListBox::showSelectedItem() {
  if (selectedItemIndex >= 0 && selectedItemIndex < getItemCount()) {
    setText(items[static_cast<std::size_t>(selectedItemIndex)]);
  }
}

void GraphicListBox::setItems(const std::vector<std::string> &value) {
  items = value;
  if (items.empty()) {
    selectedItemIndex = -1;
    setText("");
    return;
  }
  selectedItemIndex = 0;
  showSelectedItem();
}

// Each addition selects the first item again, not the new one, so a caller that wants another
// selection sets it after the last addition.
void GraphicListBox::pushBackItem(const std::string &item) {
  items.push_back(item);
  selectedItemIndex = 0;
  showSelectedItem();
}

bool GraphicListBox::hasItem(const std::string &item) const {
  return std::find(items.begin(), items.end(), item) != items.end();
}

std::string GraphicListBox::getSelectedItem() const {
  if (selectedItemIndex < 0 || selectedItemIndex >= getItemCount()) return "";
  return items[static_cast<std::size_t>(selectedItemIndex)];
}

// The index is stored unchecked. Outside the list, the old text stays on display and
// getSelectedItem returns an empty string.
void GraphicListBox::setSelectedItemIndex(int index) {
  selectedItemIndex = index;
  showSelectedItem();
}

// With duplicates the first equal item is selected. A missing item leaves the selection alone; if
// errorOnMissing is set, every item is logged first, so that the log shows what the list held, and
// then the call throws.
void GraphicListBox::setSelectedItem(const std::string &item, bool errorOnMissing) {
  const auto found = std::find(items.begin(), items.end(), item);
  if (found != items.end()) {
    setSelectedItemIndex(static_cast<int>(found - items.begin()));
    return;
  }
  if (!errorOnMissing) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SystemFlags::handleDebug(
        SystemFlags::debugError,
        KORVANE_LOCATION_FORMAT "\ninstanceName [%s] idx = %d items[idx] = [%s]\n",
        KORVANE_LOCATION_ARGS, instanceName.c_str(), static_cast<int>(i), items[i].c_str());
  }
  throw Shared::Platform::korvane_runtime_error("[" + instanceName +
                                                "] Value not found on list box: [" + item + "]");
}

// Steps the selection back or forward with wrap-around, or, given a prefix, to the nearest item
// that starts with it, ignoring case. If no item matches, it falls back to a plain step. Hits on
// both arrows at once count as the left one.
bool GraphicListBox::mouseClick(int pointX, int pointY,
                                const std::string &advanceToItemStartingWith) {
  if (!getVisible() || items.empty()) return false;
  const bool leftHit = firstButton.mouseClick(pointX, pointY);
  const bool rightHit = secondButton.mouseClick(pointX, pointY);
  const int count = getItemCount();
  const int current = selectedItemIndex;
  const std::string prefix = lowerCase(advanceToItemStartingWith);
  const auto matches = [&](int index) {
    // Searching backwards from position 0 can only match at the start, so this is a starts-with
    // test that does not scan the rest of the text.
    return lowerCase(items[static_cast<std::size_t>(index)]).rfind(prefix, 0) == 0;
  };
  // The first match over [from, to] walked by step, or -1.
  const auto search = [&](int from, int to, int step) {
    // The current index may lie outside the list, since setSelectedItemIndex does not check it.
    // Clamping bounds the walk, and the test in the loop skips the two end values -1 and count.
    from = std::clamp(from, -1, count);
    to = std::clamp(to, -1, count);
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
      if (i >= 0 && i < count && matches(i)) return i;
    }
    return -1;
  };
  if (leftHit) {
    int next = -1;
    if (!prefix.empty()) {
      next = search(current - 1, 0, -1);
      // The second range wraps round and ends at the current item. With 5 items and index 1, the
      // walk is 0, then 4, 3, 2, 1, so a sole match that is already selected stays selected
      // instead of falling through to a plain step.
      if (next < 0) next = search(count - 1, current, -1);
    }
    if (next < 0) next = current - 1;
    // Stepping back from item 0 gives -1 and wraps to the last item; with nothing selected (-1) it
    // goes there too.
    selectedItemIndex = next < 0 ? count - 1 : next;
  } else if (rightHit) {
    int next = -1;
    if (!prefix.empty()) {
      next = search(current + 1, count - 1, 1);
      if (next < 0) next = search(0, current, 1);
    }
    if (next < 0) next = current + 1;
    selectedItemIndex = next >= count ? 0 : next;
  }
  showSelectedItem();
  return leftHit || rightHit;
}

namespace {
// The popup menu, in virtual pixels: its size before any item widens or lengthens it, the room
// above the first item for the header, and each item's step down and button.
constexpr int popupDefaultWidth = 350;
constexpr int popupDefaultHeight = 240;
constexpr int popupHeaderRoom = 44;
constexpr int popupItemStep = 28;
constexpr int popupItemMargin = 6;
constexpr int popupButtonWidth = 90;
constexpr int popupButtonHeight = 22;
// The column that setX and setY lay out from the menu's foot.
constexpr int popupColumnFoot = 25;
constexpr int popupColumnStep = 25;
static_assert(popupButtonHeight < popupItemStep && popupButtonHeight < popupColumnStep,
              "the item buttons never overlap");
}  // namespace

// The default size must be in place before setMenuItems, which centres the menu with it and only
// ever enlarges it.
PopupMenu::PopupMenu() {
  w = popupDefaultWidth;
  h = popupDefaultHeight;
}

void PopupMenu::setMenuItems(const std::string &newHeader, const std::vector<std::string> &items) {
  header = newHeader;
  // The fonts are needed below to measure the items, so they are fetched before the loop.
  reloadFonts();
  buttons.clear();

  const Metrics &metrics = Metrics::getInstance();
  x = (metrics.getVirtualWidth() - w) / 2;
  y = (metrics.getVirtualHeight() - h) / 2;

  int maxWidth = -1;
  for (const std::string &item : items) {
    int width = -1;
    if (font3D != nullptr && !Shared::Graphics::Font::forceLegacyFonts) {
      width = static_cast<int>(font3D->getMetrics()->getTextWidth(item));
    } else if (font != nullptr) {
      width = static_cast<int>(font->getMetrics()->getTextWidth(item));
    }
    // The margin is part of the stored maximum, so an item only slightly longer than the widest so
    // far may leave it unchanged: 100 stores 106, 104 then changes nothing, and 110 stores 116.
    if (maxWidth < 0 || maxWidth < width) maxWidth = width + popupItemMargin;
  }

  int top = y + h - popupHeaderRoom;
  // A longest item of 360 gives maxWidth 366, so the default 350 grows to 372 and the menu is
  // centred again. The buttons then start 3 pixels from its left edge.
  if (w <= maxWidth) {
    w = maxWidth + popupItemMargin;
    x = (metrics.getVirtualWidth() - w) / 2;
  }
  const int count = static_cast<int>(items.size());
  const int needed = h - popupHeaderRoom - popupItemStep + popupItemStep * count;
  if (h <= needed) {
    h = needed;
    y = (metrics.getVirtualHeight() - h) / 2;
    // The first item's place hangs from the upper edge, which has just moved with the new height
    // and y.
    top = y + h - popupHeaderRoom;
  }

  buttons.resize(items.size());
  for (int i = 0; i < count; ++i) {
    GraphicButton &button = buttons[static_cast<std::size_t>(i)];
    button.init(x + (w - maxWidth) / 2, top - popupItemStep * i, popupButtonWidth,
                popupButtonHeight);
    button.setEnabled(true);
    button.setLighted(false);
    button.setText(items[static_cast<std::size_t>(i)]);
    // Has to follow init, which sets the standard button width. All items get the width of the
    // longest, so the whole row reacts to the pointer.
    button.setW(maxWidth);
  }
}

// Calls init on each button again, which restores the standard button size and enables it but
// keeps its text. Places count upwards from the foot, so item 0 is the lowest: with the default
// width, buttons start (350 - 90) / 4 = 65 pixels in.
void PopupMenu::layOutButtons() {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i].init(x + (w - popupButtonWidth) / 4,
                    y + popupColumnFoot + popupColumnStep * static_cast<int>(i), popupButtonWidth,
                    popupButtonHeight);
  }
}

void PopupMenu::setX(int value) {
  x = value;
  layOutButtons();
}

void PopupMenu::setY(int value) {
  y = value;
  layOutButtons();
}

bool PopupMenu::mouseMove(int pointX, int pointY) {
  if (!getVisible()) return false;
  for (GraphicButton &button : buttons) {
    if (button.mouseMove(pointX, pointY)) return true;
  }
  return false;
}

bool PopupMenu::mouseClick(int pointX, int pointY) {
  if (!getVisible()) return false;
  // The first hit ends the loop. The buttons are spaced further apart than they are high, so no
  // second one could contain the same point.
  for (GraphicButton &button : buttons) {
    if (button.mouseClick(pointX, pointY)) return true;
  }
  return false;
}

// Uses the same button test as mouseClick but returns which item was hit. A miss also gives index
// 0, so it differs from a hit on the first item only by its empty text.
std::pair<int, std::string> PopupMenu::mouseClickedMenuItem(int pointX, int pointY) {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].mouseClick(pointX, pointY)) {
      return {static_cast<int>(i), buttons[i].getText()};
    }
  }
  return {0, ""};
}

}  // namespace Game
}  // namespace Vrell
