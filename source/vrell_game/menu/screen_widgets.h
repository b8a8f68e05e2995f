// A screen's fixed widgets, listed once in the order they are drawn: the pointer's moves, the
// drawing and the clicks all walk the same list, so that a widget added to a screen is lit, drawn
// and clickable alike.
#pragma once

#include <initializer_list>
#include <variant>
#include <vector>

#include "facilities/graphic_component.h"

namespace Vrell {
namespace Game {

class ScreenWidgets {
 public:
  using Widget = std::variant<GraphicLabel *, GraphicListBox *, GraphicCheckBox *, GraphicButton *>;

  ScreenWidgets(std::initializer_list<Widget> widgets) : widgets(widgets) {}

  // Labels only show; the other widgets light up under the pointer.
  void mouseMove(int x, int y) const;
  void render() const;
  // The first widget of the list that takes the click (a list steps, a box toggles, a button is
  // pressed), else null: what the click does beyond that is the screen's. Labels take none.
  GraphicComponent *mouseClick(int x, int y) const;

 private:
  std::vector<Widget> widgets;
};

}  // namespace Game
}  // namespace Vrell
