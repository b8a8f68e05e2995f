/*
 * Walks a screen's widget list front to back and uses std::visit to call each widget by its
 * concrete type.
 */
#include "menu/screen_widgets.h"

#include <type_traits>

#include "menu/menu_screen_common.h"

namespace Vrell {
namespace Game {

namespace {

// The visitors' auto * parameter makes decltype the plain pointer type, so a const GraphicLabel *
// would not match here.
template <typename Pointer>
constexpr bool isLabel = std::is_same_v<Pointer, GraphicLabel *>;

}  // namespace

void ScreenWidgets::mouseMove(int x, int y) const {
  for (const Widget &widget : widgets) {
    std::visit(
        [x, y](auto *component) {
          if constexpr (!isLabel<decltype(component)>) component->mouseMove(x, y);
        },
        widget);
  }
}

void ScreenWidgets::render() const {
  for (const Widget &widget : widgets) {
    std::visit([](const auto *component) { renderWidget(component); }, widget);
  }
}

GraphicComponent *ScreenWidgets::mouseClick(int x, int y) const {
  for (const Widget &widget : widgets) {
    GraphicComponent *const hit = std::visit(
        [x, y](auto *component) -> GraphicComponent * {
          if constexpr (isLabel<decltype(component)>) {
            return nullptr;
          } else {
            return component->mouseClick(x, y) ? component : nullptr;
          }
        },
        widget);
    // Stopping here means that of two overlapping widgets the one listed earlier takes the click,
    // although the later one is drawn over it.
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

}  // namespace Game
}  // namespace Vrell
