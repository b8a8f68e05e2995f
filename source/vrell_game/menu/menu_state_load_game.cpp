/*
 * Shows the saved games of one folder as scrolling rows and loads, deletes or describes the
 * selected one. The constructor works out the folder, places the widgets and calls listFiles,
 * which builds a button per file; the button's text is later turned back into the file's path by
 * selectedFile. A click goes through mouseClick to select, deleteSelected or loadSelected, and a
 * standard exception thrown on the way ends in the message box. selectedButton points into
 * saveGameButtons, so it has to be cleared whenever the rows are rebuilt. A replaced screenshot
 * moves from previewTexture to previewTextureToDelete, and render releases it there.
 */
#include "menu/menu_state_load_game.h"

#include <algorithm>
#include <exception>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "game/saved_game_bounds.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_root.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_operations.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"
#include "util/version_check.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Texture2D;
using Shared::Platform::RuntimeFlags;

namespace {

// Groups the registered widgets: the calls that load stored layout values, save the layout on the
// hot key and reload fonts find them by this name. The rows, the two lines and the slider are not
// registered under it here.
constexpr const char *containerName = "LoadGame";
constexpr const char *savedGameRootName = "korvane-saved-game";
// Every translated text the screen fills is cut to this many bytes.
constexpr std::size_t maxInfoTextLength = 8096;
// Virtual pixels.
constexpr int previewX = 550;
constexpr int previewWidth = 400;
constexpr int previewHeight = 300;
constexpr int messageBoxWidth = 450;

void returnToRoot(Program *program, MainMenu *mainMenu) {
  // The caller returns straight after this and touches no member, because the main menu now has
  // another state.
  mainMenu->setState(new MenuStateRoot(program, mainMenu));
}

// The texts of saved games come from other players' files: they fill the translation as text.
std::string filled(const char *key, const std::vector<std::string> &texts,
                   const std::vector<int> &numbers = {}) {
  // The cut comes after the placeholders are filled, so it limits the whole text and not the
  // single values: 9000 bytes come back as the first 8096.
  std::string text = formatTranslation(Lang::getInstance().get(key), texts, numbers);
  if (text.size() > maxInfoTextLength) text.resize(maxInfoTextLength);
  return text;
}

void useBigFonts(GraphicLabel &label) {
  CoreData &coreData = CoreData::getInstance();
  label.setFont(coreData.getMenuFontBig());
  label.setFont3D(coreData.getMenuFontBig3D());
}

void initCaption(GraphicLabel &label, const char *name, int x, int y, const std::string &text) {
  label.registerGraphicComponent(containerName, name);
  label.init(x, y, 70, 20);
  label.setText(text);
  useBigFonts(label);
}

void initButton(GraphicButton &button, const char *name, int x, const std::string &text) {
  button.registerGraphicComponent(containerName, name);
  button.init(x, 40, 120, 22);
  button.setText(text);
}

}  // namespace

// Builds the screen in a fixed order: folder, widgets, file list, then the stored layout.
// listFiles needs saveGameDir, and the slider's element count needs the list.
MenuStateLoadGame::MenuStateLoadGame(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "root") {
  widgetContainer = containerName;
  Lang &lang = Lang::getInstance();
  std::string folder = Config::getInstance().getString("UserData_Root", "");
  const std::string writable = getReadWriteDataPath(GameConstants::logsPathKey);
  if (!writable.empty()) folder = writable;
  // A writable data path, when there is one, has replaced UserData_Root by now. The slash goes
  // only on a folder that is not empty, so "/home/data" gives "/home/data/saved/", while an empty
  // folder gives the relative "saved/" and not "/saved/".
  if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  saveGameDir = folder + "saved/";

  initCaption(headerLabel, "headerLabel", 400, 730, lang.get("LoadGameMenu"));
  initCaption(noSavedGamesLabel, "noSavedGamesLabel", 20, 400, lang.get("NoSavedGames"));
  initCaption(savedGamesLabel, "savedGamesLabel", 120, yPos + lineHeight + 10,
              lang.get("SavedGames"));
  initCaption(infoHeaderLabel, "infoHeaderLabel", 650, 690, lang.get("SavegameInfo"));
  infoTextLabel.registerGraphicComponent(containerName, "infoTextLabel");
  infoTextLabel.init(550, 350, 70, 20);
  initButton(abortButton, "abortButton", 20, lang.get("Abort"));
  initButton(loadButton, "loadButton", 160, lang.get("LoadGame"));
  initButton(deleteButton, "deleteButton", 300, lang.get("Delete"));
  // The lines frame the list. With yPos 650, lineHeight 30 and 20 visible rows, the upper one lies
  // at 680 and the lower one at 650 - 19 * 30 - 5 = 75.
  lines[0].init(0, yPos + lineHeight, 1000, 5);
  lines[1].init(0, yPos - (visibleSavedGames - 1) * lineHeight - 5, 1000, 5);
  // The slider starts at the lowest visible row, 650 - 19 * 30 = 80, and is 20 * 30 = 600 long, so
  // it ends at 680, level with the upper line.
  slider.init(480, yPos - (visibleSavedGames - 1) * lineHeight, false,
              visibleSavedGames * lineHeight, 20);
  slider.setElementCount(0);
  slider.setVisibleSize(visibleSavedGames);
  slider.setVisibleStart(0);

  listFiles();
  slider.setElementCount(static_cast<int>(savedGames.size()));

  mainMessageBox.registerGraphicComponent(containerName, "mainMessageBox");
  mainMessageBox.init(lang.get("Ok"), messageBoxWidth);
  mainMessageBox.setVisible(false);
  // Comes after the widgets are registered and placed, so that stored layout values are applied
  // over the defaults above and are not overwritten by them.
  GraphicComponent::loadAllCustomProperties(containerName);
}

MenuStateLoadGame::~MenuStateLoadGame() {
  clearSlots();
  // Goes through pointers to the two members so that reset works on the members themselves. end()
  // has to run before the texture object is destroyed, and either member may be null.
  for (std::unique_ptr<Texture2D> *texture : {&previewTexture, &previewTextureToDelete}) {
    if (*texture != nullptr) (*texture)->end();
    texture->reset();
  }
}

void MenuStateLoadGame::clearSlots() {
  // The selection is a bare pointer to one of the buttons destroyed on the next line, so it goes
  // first.
  selectedButton = nullptr;
  saveGameButtons.clear();
  savedGames.clear();
}

void MenuStateLoadGame::listFiles() {
  clearSlots();
  // The names are used without their extension: selectedFile appends ".xml" to the button text to
  // get the path again.
  Shared::PlatformCommon::findAllInPathList({saveGameDir}, "*.xml", savedGames, true, false, true);
  // Sorted ascending and then walked backwards, so buttons and names run in opposite directions:
  // with three files, row 0 shows savedGames[2]. An index into saveGameButtons must not be used on
  // savedGames.
  std::sort(savedGames.begin(), savedGames.end());
  // Saved games are named by their date and time: the newest first.
  for (auto name = savedGames.rbegin(); name != savedGames.rend(); ++name) {
    auto button = std::make_unique<GraphicButton>();
    // New rows all start at the top row's place; arrangeRows spreads them out on the next update
    // or click.
    button->init(20, yPos, 460, lineHeight);
    button->setText(*name);
    saveGameButtons.push_back(std::move(button));
  }
}

void MenuStateLoadGame::showMessageBox(const std::string &text, const std::string &header,
                                       bool toggle) {
  showMenuMessageBox(mainMessageBox, text, header, toggle);
}

void MenuStateLoadGame::retirePreview() {
  // A screenshot still waiting from an earlier change in this frame is drawn by no frame now.
  if (previewTextureToDelete != nullptr) previewTextureToDelete->end();
  // Leaves previewTexture null, so nothing is drawn in its place until select has loaded another
  // screenshot. With no screenshot shown, this only empties the waiting slot.
  previewTextureToDelete = std::move(previewTexture);
}

std::string MenuStateLoadGame::selectedFile() const {
  // Needs a selection: select sets it first, while deleteSelected and loadSelected return early
  // without one.
  return saveGameDir + selectedButton->getText() + ".xml";
}

std::string MenuStateLoadGame::describeSavedGame(const std::string &file) {
  if (!Shared::PlatformCommon::fileExists(file)) return "";
  // Runs before the file is parsed and its settings are read, so a file refused here by an
  // exception gets no further.
  checkSavedGameBounds(file);
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.load(file, Shared::Util::Properties::buildTagReplacementMap(), false, true);
  const Shared::Xml::XmlNode *root = tree.getRootNode();
  // The saved-game node may be the tree's root itself or a child of it; both forms are read alike
  // from here on.
  if (root->hasOwnChild(savedGameRootName)) root = root->getChild(savedGameRootName);
  const std::string savedVersion = root->getAttribute("version")->getValue();
  const std::string programVersion = getGameVersion();
  // Equal versions skip the compatibility check. A version that fails it returns here, before
  // GameSettings reads anything from the "Game" node.
  if (savedVersion != programVersion &&
      !Shared::Util::checkVersionComptability(savedVersion, programVersion)) {
    return filled("SavedGameBadVersion", {savedVersion, programVersion});
  }
  GameSettings settings;
  settings.loadGame(root->getChild("Game"));
  const int local = settings.getThisFactionIndex();
  // The index is checked against both ends before the cast: -1 would turn into 4294967295, and
  // with 4 factions index 4 is already out of range. In both cases the player's name stays empty.
  const std::string player = local >= 0 && local < settings.getFactionCount()
                                 ? settings.getNetworkPlayerName(static_cast<uint32_t>(local))
                                 : "";
  return filled("LoadSavedGameInfo",
                {settings.getMap(), settings.getTileset(), settings.getTech(),
                 settings.getScenario(), player},
                {settings.getFactionCount()});
}

// Sets the selection before anything that can fail. If the screenshot or the file cannot be read,
// the exception reaches mouseClick, the row stays selected, and the description stays blank.
void MenuStateLoadGame::select(GraphicButton *button) {
  CoreData &coreData = CoreData::getInstance();
  playClickSound(coreData.getClickSoundB());
  selectedButton = button;
  retirePreview();
  // A save that cannot be read must not stand under the description of the one before it.
  infoTextLabel.setText("");
  const std::string file = selectedFile();
  // The extension is added to the full file name, giving "name.xml.jpg"; deleteSelected relies on
  // the same rule.
  const std::string screenshot = file + ".jpg";
  Shared::Graphics::GraphicsFactory *factory =
      Shared::Graphics::GraphicsInterface::getInstance().getFactory();
  if (Shared::PlatformCommon::fileExists(screenshot) && factory != nullptr) {
    // Held locally until it is loaded and initialised. If load throws, the object is freed and
    // previewTexture stays null, so render never meets a half-made texture.
    std::unique_ptr<Texture2D> texture(factory->newTexture2D());
    texture->setMipmap(true);
    texture->load(screenshot);
    texture->init(Shared::Graphics::Texture::filterBilinear, 1);
    previewTexture = std::move(texture);
  }
  infoTextLabel.setText(describeSavedGame(file));
}

void MenuStateLoadGame::deleteSelected() {
  if (selectedButton == nullptr) {
    console.addStdMessage("NothingSelected");
    return;
  }
  const std::string file = selectedFile();
  consoleAddLine(filled("LoadGameDeletingFile", {file}));
  // If the saved game itself cannot be removed, its screenshot, its recording, the list and the
  // selection all stay as they were.
  if (!Shared::PlatformCommon::removeFile(file)) return;
  // The results of these two removals are ignored, since a saved game need not have either file.
  Shared::PlatformCommon::removeFile(file + ".jpg");
  Shared::PlatformCommon::removeFile(file + ".replay");
  retirePreview();
  infoTextLabel.setText("");
  // Destroys the button that was selected along with the other rows, so no row pointer taken
  // before this call may be used after it. The slider's count has to follow the new list.
  listFiles();
  slider.setElementCount(static_cast<int>(savedGames.size()));
  selectedButton = nullptr;
}

void MenuStateLoadGame::loadSelected() {
  if (selectedButton == nullptr) {
    console.addStdMessage("NothingSelected");
    return;
  }
  const std::string file = selectedFile();
  consoleAddLine(filled("LoadGameLoadingFile", {file}));
  Game::loadGame(file, program, false);
}

void MenuStateLoadGame::mouseClick(int x, int y, int /*mouseButton*/) {
  try {
    CoreData &coreData = CoreData::getInstance();
    if (mainMessageBox.getVisible()) {
      playClickSound(coreData.getClickSoundA());
      int button = -1;
      if (mainMessageBox.mouseClick(x, y, button)) {
        mainMessageBox.setVisible(false);
        mainMessageBox.init(Lang::getInstance().get("Ok"), messageBoxWidth);
      }
    }
    if (abortButton.mouseClick(x, y)) {
      playClickSound(coreData.getClickSoundA());
      returnToRoot(program, mainMenu);
      return;
    }
    if (deleteButton.mouseClick(x, y)) {
      playClickSound(coreData.getClickSoundB());
      deleteSelected();
      return;
    }
    if (loadButton.mouseClick(x, y)) {
      playClickSound(coreData.getClickSoundB());
      loadSelected();
      return;
    }
    if (slider.mouseClick(x, y)) {
      playClickSound(coreData.getClickSoundA());
      return;
    }
    // A click straight after a scroll, before the next update, meets the rows where they show.
    arrangeRows();
    const int count = static_cast<int>(saveGameButtons.size());
    // The end is exclusive and capped by the list: with 50 files and the slider at 40, min(50, 60)
    // gives rows 40 to 49. The loop must keep to this range, because rows out of view lie at the
    // top row's place and would take clicks meant for that row.
    const int end = std::min(count, slider.getVisibleStart() + slider.getVisibleSize());
    for (int i = slider.getVisibleStart(); i < end; ++i) {
      GraphicButton *button = saveGameButtons[static_cast<std::size_t>(i)].get();
      // A click on the row already selected changes nothing, so its screenshot and description are
      // not read again.
      if (!button->mouseClick(x, y) || button == selectedButton) continue;
      select(button);
      break;
    }
  } catch (const std::exception &e) {
    showMessageBox(e.what(), Lang::getInstance().get("Notice"), true);
  }
}

void MenuStateLoadGame::mouseUp(int x, int y, int button) {
  if (button == SDL_BUTTON_LEFT) slider.mouseUp(x, y);
}

void MenuStateLoadGame::mouseMove(int x, int y,
                                  const Shared::Platform::MouseState * /*mouseState*/) {
  abortButton.mouseMove(x, y);
  loadButton.mouseMove(x, y);
  deleteButton.mouseMove(x, y);
  const int count = static_cast<int>(saveGameButtons.size());
  const int end = std::min(count, slider.getVisibleStart() + slider.getVisibleSize());
  for (int i = slider.getVisibleStart(); i < end; ++i) {
    saveGameButtons[static_cast<std::size_t>(i)]->mouseMove(x, y);
  }
  slider.mouseMove(x, y);
}

void MenuStateLoadGame::update() {
  // Under the automatic test the test drives the screen, and the method returns without touching
  // the rows or the console afterwards.
  if (Config::getInstance().getBool("AutoTest", "false")) {
    AutoTest::getInstance().updateNewGame(program, mainMenu);
    return;
  }
  arrangeRows();
  console.update();
}

void MenuStateLoadGame::arrangeRows() {
  std::vector<GraphicComponent *> buttons;
  buttons.reserve(saveGameButtons.size());
  for (const std::unique_ptr<GraphicButton> &button : saveGameButtons) {
    // Bare pointers in list order, valid for this call only; the buttons stay owned by
    // saveGameButtons.
    buttons.push_back(button.get());
  }
  slider.arrangeComponents(buttons);
}

void MenuStateLoadGame::render() {
  if (!RuntimeFlags::headless) {
    Renderer &renderer = Renderer::getInstance();
    renderer.renderLabel(&headerLabel);
    renderer.renderLabel(&savedGamesLabel);
    renderer.renderLabel(&infoHeaderLabel);
    renderer.renderLabel(&infoTextLabel);
    renderer.renderButton(&abortButton);
    renderer.renderButton(&deleteButton);
    renderer.renderButton(&loadButton);
    for (const GraphicLine &line : lines) renderer.renderLine(&line);
    if (saveGameButtons.empty()) {
      renderer.renderLabel(&noSavedGamesLabel);
    } else {
      const int count = static_cast<int>(saveGameButtons.size());
      const int end = std::min(count, slider.getVisibleStart() + slider.getVisibleSize());
      for (int i = slider.getVisibleStart(); i < end; ++i) {
        const GraphicButton *button = saveGameButtons[static_cast<std::size_t>(i)].get();
        if (button == selectedButton) {
          const Shared::Graphics::Vec4f yellow(1.0f, 1.0f, 0.0f, 1.0f);
          const bool lit = true;
          renderer.renderButton(button, &yellow, &lit);
        } else {
          renderer.renderButton(button);
        }
      }
    }
    renderer.renderScrollBar(&slider);
    if (previewTexture != nullptr) {
      // Places the top edge level with the upper line: the picture starts at 650 + 30 - 300 = 380
      // and reaches up to 680.
      renderer.renderTextureQuad(previewX, yPos + lineHeight - previewHeight, previewWidth,
                                 previewHeight, previewTexture.get(), 1.0f);
    }
    if (mainMessageBox.getVisible()) renderer.renderMessageBox(&mainMessageBox);
    renderer.renderConsole(&console, false, true, -1);
    if (program != nullptr) program->renderMessageBoxAndPopup();
  }
  // Stands outside the headless test, so a retired screenshot is released even when nothing is
  // drawn. It comes after the drawing, so the texture outlives the frame in which it was replaced.
  if (previewTextureToDelete != nullptr) {
    previewTextureToDelete->end();
    previewTextureToDelete.reset();
  }
}

void MenuStateLoadGame::keyDown(SDL_KeyboardEvent key) {
  saveLayoutOnHotKey(containerName, key);
}

void MenuStateLoadGame::reloadUI() {
  Lang &lang = Lang::getInstance();
  abortButton.setText(lang.get("Abort"));
  deleteButton.setText(lang.get("Delete"));
  loadButton.setText(lang.get("LoadGame"));
  mainMessageBox.init(lang.get("Ok"), messageBoxWidth);
  // Has to run before the loop below, which gives the four captions their big fonts back.
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  // The registry gave the captions the normal fonts again.
  for (GraphicLabel *label :
       {&headerLabel, &noSavedGamesLabel, &savedGamesLabel, &infoHeaderLabel}) {
    useBigFonts(*label);
  }
}

}  // namespace Game
}  // namespace Vrell
