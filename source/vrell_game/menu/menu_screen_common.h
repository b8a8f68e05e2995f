// What the menu screens share beyond their base: the layout hot key and the one way a screen's
// message box is shown, replaced or toggled.
#pragma once

#include <SDL/SDL.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "menu/menu_options_tabs.h"

namespace Shared {
namespace Graphics {
class FontMetrics;
}  // namespace Graphics
namespace Sound {
class StaticSound;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Config;
class GraphicButton;
class GraphicCheckBox;
class GraphicComponent;
class GraphicLabel;
class GraphicListBox;
class GraphicMessageBox;
class MenuState;
class Program;

// The key bindings: the shipped file and the user's own.
Config &menuKeyConfig();

// The key bound to "SaveGUILayout" (modifiers allowed) writes the positions and sizes of the
// container's registered widgets into the user settings. True when it was that key and they
// were saved.
bool saveLayoutOnHotKey(const char *widgetContainer, const SDL_KeyboardEvent &key);

// Without toggle the box shows the new message; with it, a shown box goes and a hidden box
// shows the message.
void showMenuMessageBox(GraphicMessageBox &box, const std::string &text, const std::string &header,
                        bool toggle);

// The metrics of the font the renderer draws the widget's text in (its 3D font when texts are drawn
// in 3D); null for a widget without one.
Shared::Graphics::FontMetrics *drawnFontMetrics(const GraphicComponent &widget);
// The width of the text as drawn in the widget's font, in virtual pixels; 0 without a font.
int drawnTextWidth(const GraphicComponent &widget, const std::string &text);

// text broken into lines that end before the virtual screen's right edge when drawn from the
// label's x in its font, for a label whose text (a description, a translation) may be long.
std::string textFittingScreenWidth(const GraphicLabel &label, const std::string &text);

// Gives each widget the text of its language key.
void setCaptions(std::initializer_list<std::pair<GraphicComponent *, const char *>> captions);

// New items select the first one; the list's choice survives when the new items still have it,
// so that a change of language changes no setting.
void replaceItemsKeepingSelection(GraphicListBox &list, const std::vector<std::string> &items);

// The menus' click sounds: the given one, or the usual click (the core data's first).
void playClickSound(Shared::Sound::StaticSound *sound);
void playClickSound();

// The Save and Return buttons of an options tab. A hit plays the click sound; Save then runs
// save, Return runs leave (when given), clears the owner's slot and opens the root menu. Whether
// either was hit.
bool clickOptionsSaveOrReturn(int x, int y, GraphicButton &saveButton, GraphicButton &returnButton,
                              const std::function<void()> &save, ParentScreenSlot slot,
                              Program *program, MainMenu *mainMenu,
                              const std::function<void()> &leave = nullptr);

// The rows of an options tab, in virtual pixels: the toolkit's default widget sizes.
constexpr int optionsCaptionX = 50;
constexpr int optionsControlX = 330;
constexpr int optionsLabelW = 70;
constexpr int optionsLabelH = 20;
constexpr int optionsListBoxH = 22;
constexpr int optionsCheckBoxSize = 22;

// The rows of an options tab, registered in the options container: a caption at the left edge in
// the menu's text colour, and a list or a box in the control column (a box may stand elsewhere).
void initOptionsCaption(GraphicLabel &label, const char *instanceName, int y);
void initOptionsList(GraphicListBox &list, const char *instanceName, int y, int width = 170);
void initOptionsCheckBox(GraphicCheckBox &box, const char *instanceName, int x, int y, bool value);

// Draws one widget of any of the menus' kinds through the renderer.
void renderWidget(const GraphicLabel *label);
void renderWidget(const GraphicListBox *list);
void renderWidget(const GraphicCheckBox *box);
void renderWidget(const GraphicButton *button);

// Draws the widgets in order.
template <typename Widget>
void renderWidgets(std::initializer_list<Widget *> widgets) {
  for (const Widget *widget : widgets) renderWidget(widget);
}

// Stops every sound and the sound worker, builds the sound player of the stored back end with the
// stored volumes, starts the worker again and, unless a menu video plays instead, the menu music.
void restartSoundSystem(Program *program);

// The end of every options tab's Save, after the settings file was written: the scripts' sandbox
// follows its setting, the sound system restarts when asked (every tab but the general one), the
// renderer re-reads its settings and the console shows consoleLine.
void finishOptionsSave(MenuState &screen, Program *program, const std::string &consoleLine,
                       bool restartSound = true);

}  // namespace Game
}  // namespace Vrell
