/*
 * Gathers the steps that several menu screens would otherwise repeat: measuring and wrapping text,
 * creating and drawing option rows, and handling Save and Return. The text helpers build on
 * drawnFontMetrics, so measured widths follow the font the renderer really uses. For the option
 * screens, clickOptionsSaveOrReturn dispatches the click, and finishOptionsSave then applies the
 * stored settings to the scripts, the sound system and the renderer. The functions keep no state
 * of their own and work on the widgets passed in and the program's shared instances.
 */
#include "menu/menu_screen_common.h"

#include <algorithm>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/font_metrics.h"
#include "graphics/renderer.h"
#include "lua/lua_script.h"
#include "main/crash_report.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_options.h"
#include "menu/menu_state_root.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_gl.h"
#include "sound/sound_renderer.h"

namespace Vrell {
namespace Game {

Config &menuKeyConfig() {
  return Config::getInstance({cfgMainKeys, cfgUserKeys},
                             {GameConstants::keysFile, GameConstants::userKeysFile}, {true, false});
}

// False covers two cases: another key was pressed, or it was the right key but saving failed.
bool saveLayoutOnHotKey(const char *widgetContainer, const SDL_KeyboardEvent &key) {
  if (!Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey("SaveGUILayout"), key, true)) {
    return false;
  }
  return GraphicComponent::saveAllCustomProperties(widgetContainer);
}

void showMenuMessageBox(GraphicMessageBox &box, const std::string &text, const std::string &header,
                        bool toggle) {
  // Hiding the box first makes the test below fail, so without toggle a box already on screen goes
  // on to receive the new text instead of being closed.
  if (!toggle) box.setVisible(false);
  if (box.getVisible()) {
    box.setVisible(false);
    return;
  }
  box.setText(messageBoxText(text));
  box.setHeader(header);
  box.setVisible(true);
}

Shared::Graphics::FontMetrics *drawnFontMetrics(const GraphicComponent &widget) {
  // The two font getters return different pointer types, so both branches are cast to the common
  // base to let the conditional expression compile.
  Shared::Graphics::Font *font = Renderer::renderText3DEnabled
                                     ? static_cast<Shared::Graphics::Font *>(widget.getFont3D())
                                     : static_cast<Shared::Graphics::Font *>(widget.getFont());
  return font != nullptr ? font->getMetrics() : nullptr;
}

// The fraction is cut off, so a width of 184.9 counts as 184.
int drawnTextWidth(const GraphicComponent &widget, const std::string &text) {
  const Shared::Graphics::FontMetrics *metrics = drawnFontMetrics(widget);
  return metrics != nullptr ? static_cast<int>(metrics->getTextWidth(text)) : 0;
}

std::string textFittingScreenWidth(const GraphicLabel &label, const std::string &text) {
  // Virtual pixels kept free before the edge.
  constexpr int edgeMargin = 10;
  Shared::Graphics::FontMetrics *metrics = drawnFontMetrics(label);
  if (metrics == nullptr) return text;
  const int room = Metrics::getInstance().getVirtualWidth() - label.getX() - edgeMargin;
  // Only a line too long is broken; every other line stays as it is.
  std::string fitted;
  // The condition is <= so that the empty piece after a final line break is visited too. For "a\n"
  // the first pass adds "a" and the break and sets start to 2, the second adds an empty line, and
  // start becomes 3, which ends the loop. An empty text takes one pass and stays empty.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    if (metrics->getTextWidth(line) > static_cast<float>(room)) {
      // The wrapped text may end in blanks or breaks; they are trimmed because the original line
      // break is added again below and would otherwise leave an empty line.
      line = metrics->wordWrapText(line, room);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    }
    fitted += line;
    if (end < text.size()) fitted += '\n';
    start = end + 1;
  }
  return fitted;
}

void setCaptions(std::initializer_list<std::pair<GraphicComponent *, const char *>> captions) {
  Lang &lang = Lang::getInstance();
  for (const auto &[widget, key] : captions) widget->setText(lang.get(key));
}

void replaceItemsKeepingSelection(GraphicListBox &list, const std::vector<std::string> &items) {
  // Read before setItems, which resets the choice. The position is kept, not the text, so the new
  // items must be in the same order: index 2 survives a change to three items, but with two items
  // the list stays on its first.
  const int selected = list.getSelectedItemIndex();
  list.setItems(items);
  if (selected >= 0 && selected < list.getItemCount()) list.setSelectedItemIndex(selected);
}

void playClickSound(Shared::Sound::StaticSound *sound) {
  SoundRenderer::getInstance().playFx(sound);
}

void playClickSound() {
  playClickSound(CoreData::getInstance().getClickSoundA());
}

bool clickOptionsSaveOrReturn(int x, int y, GraphicButton &saveButton, GraphicButton &returnButton,
                              const std::function<void()> &save, ParentScreenSlot slot,
                              Program *program, MainMenu *mainMenu,
                              const std::function<void()> &leave) {
  // Save is asked first, and Return is not tested when Save was hit, so one click never runs both.
  const bool saveHit = saveButton.mouseClick(x, y);
  if (!saveHit && !returnButton.mouseClick(x, y)) return false;
  playClickSound();
  if (saveHit) {
    // Saving leaves the options screen open; only Return goes on to the root menu.
    save();
    return true;
  }
  // Runs while the options screen is still the current one, before the slot is given up. An empty
  // function is skipped.
  if (leave) leave();
  // The slot holds the main menu that runs this handler: it goes once the handler is over.
  if (slot != nullptr) MainMenu::retire(std::move(*slot));
  // mainMenu is still used here after its owner's slot was handed over, so retire must not destroy
  // it at once.
  mainMenu->setState(new MenuStateRoot(program, mainMenu));
  return true;
}

void initOptionsCaption(GraphicLabel &label, const char *instanceName, int y) {
  label.registerGraphicComponent(MenuStateOptions::containerName, instanceName);
  label.init(optionsCaptionX, y, optionsLabelW, optionsLabelH, false,
             GraphicComponent::getCustomMenuTextColor());
}

void initOptionsList(GraphicListBox &list, const char *instanceName, int y, int width) {
  list.registerGraphicComponent(MenuStateOptions::containerName, instanceName);
  list.init(optionsControlX, y, width, optionsListBoxH, GraphicComponent::getCustomMenuTextColor());
}

void initOptionsCheckBox(GraphicCheckBox &box, const char *instanceName, int x, int y, bool value) {
  box.registerGraphicComponent(MenuStateOptions::containerName, instanceName);
  box.init(x, y, optionsCheckBoxSize, optionsCheckBoxSize);
  box.setValue(value);
}

// One overload per widget kind lets renderWidgets pick the matching renderer call at compile time.
// A list given to that template holds a single kind, and a further kind needs its own overload
// here.
void renderWidget(const GraphicLabel *label) {
  Renderer::getInstance().renderLabel(label);
}
void renderWidget(const GraphicListBox *list) {
  Renderer::getInstance().renderListBox(list);
}
void renderWidget(const GraphicCheckBox *box) {
  Renderer::getInstance().renderCheckBox(box);
}
void renderWidget(const GraphicButton *button) {
  Renderer::getInstance().renderButton(button);
}

// The order matters: sounds stop, the worker stops, the player is rebuilt, the stored settings are
// loaded into it, and only then does the worker run again. Without a program there is no worker to
// handle and the player is built with a null window.
void restartSoundSystem(Program *program) {
  SoundRenderer &sound = SoundRenderer::getInstance();
  CoreData &coreData = CoreData::getInstance();
  sound.stopAllSounds(0);
  // No worker may touch the sound renderer while its player is replaced.
  if (program != nullptr) program->stopSoundThread();
  sound.init(program != nullptr ? program->getWindow() : nullptr);
  sound.loadConfig();
  sound.setMusicVolume(coreData.getMenuMusic());
  if (program != nullptr) program->restartSoundThread();
  if (!coreData.hasMainMenuVideoFilename()) sound.playMusic(coreData.getMenuMusic());
}

// The new values must already be in the configuration, because the sandbox switch is read from it
// here. A missing sandbox entry counts as "false". The renderer reload and the console line follow
// whether or not the sound restarts.
void finishOptionsSave(MenuState &screen, Program *program, const std::string &consoleLine,
                       bool restartSound) {
  // Both ways: a player who turns the sandbox back on must not keep running downloaded scripts
  // with file and process access until the next start.
  Shared::Lua::LuaScript::setDisableSandbox(
      Config::getInstance().getBool("DisableLuaSandbox", "false"));
  if (restartSound) restartSoundSystem(program);
  Renderer::getInstance().loadConfig();
  screen.consoleAddLine(consoleLine);
}

}  // namespace Game
}  // namespace Vrell
