// The bar of five tabs along the top edge of the virtual screen that every option screen and the
// key setup carry: the current tab hangs 20 units lower than the other four, so all five end at
// the top edge. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "facilities/graphic_component.h"

namespace Vrell {
namespace Game {

class MainMenu;
class MenuState;
class Program;
class ProgramState;

// The field of an owner (a match showing the key setup over itself) that holds the main menu of
// the option screens; the screens hand it on from tab to tab and clear it on Return.
using ParentScreenSlot = std::unique_ptr<ProgramState> *;

enum class OptionsTab { audio, video, misc, network, keyboard };

class MenuOptionsTabs {
 public:
  static constexpr int tabCount = 5;
  static constexpr int tabWidth = 200;  // virtual pixels
  // The current tab reaches down to 700, the others to 720; all end at the top edge, 750.
  static constexpr int currentTabY = 700;
  static constexpr int currentTabHeight = 50;
  static constexpr int otherTabY = 720;
  static constexpr int otherTabHeight = 30;
  static_assert(currentTabY + currentTabHeight == otherTabY + otherTabHeight);

  // Registers the five buttons under the container of the screen that shows them.
  void init(const std::string &containerName, OptionsTab current);
  // The very big menu fonts and the translated captions, again after a language change.
  void reloadUI();

  void mouseMove(int x, int y);
  void render() const;
  // Whether a click hit a tab. A hit plays the click sound; a tab other than the current one
  // replaces the screen by that tab's screen, handed the slot.
  bool mouseClick(int x, int y, Program *program, MainMenu *mainMenu, ParentScreenSlot slot);

  GraphicButton &getButton(OptionsTab tab) { return buttons[static_cast<int>(tab)]; }
  const GraphicButton &getButton(OptionsTab tab) const { return buttons[static_cast<int>(tab)]; }

 private:
  void open(OptionsTab tab, Program *program, MainMenu *mainMenu, ParentScreenSlot slot);

  GraphicButton buttons[tabCount];
  OptionsTab current = OptionsTab::misc;
};

}  // namespace Game
}  // namespace Vrell
