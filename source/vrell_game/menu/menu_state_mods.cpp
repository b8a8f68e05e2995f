/*
 * Shows installed and downloadable mods in four columns, one per kind, with a description and a
 * preview for the chosen one. A table of pointers, one entry per kind, lets drawing, mouse
 * handling and row placement run the same code over each column. A catalogue task and a download
 * thread work in the background and call back into the screen. Their results reach the widgets
 * when update() collects them, while download progress is shared directly under progressMutex.
 * Both threads start at the end of construction and are stopped before the widgets are deleted.
 */
#include "menu/menu_state_mods.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <exception>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "main/program.h"
#include "menu/content_download_thread.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_root.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::FTPClientEventKind;
using Shared::PlatformCommon::FTPClientResultKind;
using Shared::Util::SystemFlags;

namespace {

// The fixed widgets register under this name, and loading the stored layout, saving it by hot key
// and reloading fonts go by the same name. All these calls must agree on it.
constexpr const char *containerName = "Mods";

// Layout of the fixed widgets, in virtual pixels (y upwards).
// The big titles' glyphs rise about 25 above their label's y: from 712 they end inside the screen.
constexpr int titleY = 712;
constexpr int installButtonY = 490;
// The buttons are 22 high, so 465 leaves a gap of 3 below the install button at 490.
constexpr int removeButtonY = 465;
constexpr int legendButtonY = 435;
constexpr int upperSeparatorY = 425;
// The line is 5 thick and so reaches from 85 to 90, where the preview image begins. The image ends
// at 90 + 325 = 415, which is 10 below the upper separator.
constexpr int lowerSeparatorY = 85;
// This line is also 5 wide and ends at 505. The preview image runs from 508 to 993 and so fits
// between it and the screen's edge at 1000.
constexpr int lowerColumnX = 500;
constexpr int returnStripX = 780;
constexpr int messageBoxWidth = 450;
constexpr int scrollBarWidth = 20;
// Preview image and the small map preview.
constexpr int previewImageX = 508, previewImageY = 90, previewImageW = 485, previewImageH = 325;
constexpr int mapPreviewX = 5, mapPreviewY = 185, mapPreviewSize = 150;
constexpr int mapPreviewRenderX = 10, mapPreviewRenderY = 350;
constexpr int progressBarWidth = 185;
// With the return button at its initial y of 55, the first bar lies at 43 and the next ones at 29
// and 15.
constexpr int progressFirstOffset = 12, progressStep = 14;

// Takes both kinds of slash, so it serves for URLs as well as local paths: "a/b\c.png" gives
// "c.png". A path without a slash comes back whole, and one that ends in a slash gives an empty
// name.
std::string fileNamePart(const std::string &path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Used for the legend buttons and for the rows, so that a row always looks like its entry in the
// legend. The default branch serves ModState::available.
Shared::Graphics::Texture2D *stateTexture(ModState state) {
  CoreData &coreData = CoreData::getInstance();
  switch (state) {
    case ModState::installed:
      return coreData.getOnServerInstalledTexture();
    case ModState::conflict:
      return coreData.getOnServerDifferentTexture();
    case ModState::onlyLocal:
      return coreData.getNotOnServerTexture();
    default:
      return coreData.getOnServerTexture();
  }
}

}  // namespace

// The order matters: the kinds table comes first because later steps go through it, fonts come
// before the captions that are measured with them, and the threads come last because they may call
// back as soon as they run.
MenuStateMods::MenuStateMods(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "mods"),
      taskMessagesMutex(KORVANE_MUTEX_OWNER_ID),
      progressMutex(KORVANE_MUTEX_OWNER_ID),
      refreshMutex(KORVANE_MUTEX_OWNER_ID) {
  widgetContainer = containerName;
  // The initialisers go by position, so their order has to follow the fields of KindMembers. The
  // slot is the kind's value minus one, as in members().
  kinds[mkMap - 1] = {
      mkMap,         dfMaps,         &mapLines,       &mapCatalogue,    &mapLocalNames,
      &mapUserNames, &keyMapButtons, &mapCountLabels, &keyMapScrollBar, &selectedMapName,
      mapColumnX};
  // The null pointer stands where maps and techs have their count labels: this column shows no
  // counts. Code that uses countLabels has to test it first, as it must for scenarios.
  kinds[mkTileset - 1] = {mkTileset,
                          dfTilesets,
                          &tilesetLines,
                          &tilesetCatalogue,
                          &tilesetLocalNames,
                          &tilesetUserNames,
                          &keyTilesetButtons,
                          nullptr,
                          &keyTilesetScrollBar,
                          &selectedTilesetName,
                          tilesetColumnX};
  kinds[mkTechtree - 1] = {mkTechtree,        dfTechs,           &techLines,      &techCatalogue,
                           &techLocalNames,   &techUserNames,    &keyTechButtons, &techCountLabels,
                           &keyTechScrollBar, &selectedTechName, techColumnX};
  kinds[mkScenario - 1] = {mkScenario,
                           dfScenarios,
                           &scenarioLines,
                           &scenarioCatalogue,
                           &scenarioLocalNames,
                           &scenarioUserNames,
                           &keyScenarioButtons,
                           nullptr,
                           &keyScenarioScrollBar,
                           &selectedScenarioName,
                           scenarioColumnX};

  Config &config = Config::getInstance();
  CoreData &coreData = CoreData::getInstance();
  mapPreviewEnabled = config.getBool("MapPreview", "true");

  buttonReturn.registerGraphicComponent(containerName, "buttonReturn");
  buttonReturn.init(800, 55, 150, 22);

  // The flag big chooses between the big and the normal menu font, each in its 2D and its 3D form.
  struct Title {
    GraphicLabel *label;
    const char *name;
    int x;
    bool big;
  };
  for (const Title &title : {
           Title{&keyTechScrollBarTitle1, "keyTechScrollBarTitle1", techColumnX, true},
           Title{&keyTechScrollBarTitle2, "keyTechScrollBarTitle2", techColumnX + rowWidth + 10,
                 false},
           Title{&keyMapScrollBarTitle1, "keyMapScrollBarTitle1", mapColumnX, true},
           Title{&keyMapScrollBarTitle2, "keyMapScrollBarTitle2", mapColumnX + rowWidth + 10,
                 false},
           Title{&keyTilesetScrollBarTitle1, "keyTilesetScrollBarTitle1", tilesetColumnX, true},
           Title{&keyScenarioScrollBarTitle1, "keyScenarioScrollBarTitle1", scenarioColumnX, true},
       }) {
    title.label->registerGraphicComponent(containerName, title.name);
    title.label->init(title.x, titleY);
    title.label->setFont(title.big ? coreData.getMenuFontBig() : coreData.getMenuFontNormal());
    title.label->setFont3D(title.big ? coreData.getMenuFontBig3D()
                                     : coreData.getMenuFontNormal3D());
  }

  // Only registered here. Its init() takes the words for yes and no, so setCaptions() does that
  // and repeats it when the language changes.
  mainMessageBox.registerGraphicComponent(containerName, "mainMessageBox");
  modDescrLabel.registerGraphicComponent(containerName, "modDescrLabel");
  modDescrLabel.init(10, 395, messageBoxWidth, 20, false, Vec3f(1, 1, 1), true);
  pleaseWaitLabel.registerGraphicComponent(containerName, "pleaseWaitLabel");
  pleaseWaitLabel.init(10, 130);
  pleaseWaitLabel.setFont(coreData.getMenuFontBig());
  pleaseWaitLabel.setFont3D(coreData.getMenuFontBig3D());

  struct Placed {
    GraphicButton *button;
    const char *name;
    int x, y;
  };
  for (const Placed &placed : {
           Placed{&buttonInstallTech, "buttonInstallTech", techColumnX, installButtonY},
           Placed{&buttonRemoveTech, "buttonRemoveTech", techColumnX, removeButtonY},
           Placed{&buttonInstallMap, "buttonInstallMap", mapColumnX, installButtonY},
           Placed{&buttonRemoveMap, "buttonRemoveMap", mapColumnX, removeButtonY},
           Placed{&buttonInstallTileset, "buttonInstallTileset", tilesetColumnX, installButtonY},
           Placed{&buttonRemoveTileset, "buttonRemoveTileset", tilesetColumnX, removeButtonY},
           Placed{&buttonInstallScenario, "buttonInstallScenario", scenarioColumnX, installButtonY},
           Placed{&buttonRemoveScenario, "buttonRemoveScenario", scenarioColumnX, removeButtonY},
       }) {
    placed.button->registerGraphicComponent(containerName, placed.name);
    placed.button->init(placed.x, placed.y, 125, 22);
  }
  // Takes a state rather than a texture, so that stateTexture() remains the one place that pairs
  // the two.
  struct Legend {
    GraphicButton *button;
    const char *name;
    int x;
    ModState state;
  };
  for (const Legend &legend : {
           Legend{&buttonInstalled, "buttonInstalled", techColumnX, ModState::installed},
           Legend{&buttonOnlyLocal, "buttonOnlyLocal", mapColumnX, ModState::onlyLocal},
           Legend{&buttonAvailable, "buttonAvailable", tilesetColumnX, ModState::available},
           Legend{&buttonConflict, "buttonConflict", scenarioColumnX, ModState::conflict},
       }) {
    legend.button->registerGraphicComponent(containerName, legend.name);
    legend.button->init(legend.x, legendButtonY, rowWidth, rowHeight);
    legend.button->setUseCustomTexture(true);
    legend.button->setCustomTexture(stateTexture(legend.state));
  }
  buttonInstalled.setEnabled(false);

  lineHorizontal.init(0, upperSeparatorY, 1000, 5);
  lineHorizontal.setHorizontal(true);
  // Its height is the distance between the two separators, 425 - 85 = 340, so moving either of
  // them keeps the lines joined.
  lineVertical.init(lowerColumnX, lowerSeparatorY, 5, upperSeparatorY - lowerSeparatorY);
  lineVertical.setHorizontal(false);
  lineReturn.init(lowerColumnX, lowerSeparatorY, 1000 - lowerColumnX, 5);
  lineReturn.setHorizontal(true);
  lineVerticalReturn.init(returnStripX, 0, 5, lowerSeparatorY);
  lineVerticalReturn.setHorizontal(false);

  for (KindMembers &kind : kinds) {
    // Columns with counts push their scroll bar to the right by the label's width and 20 more. In
    // the others it follows the rows directly. setCaptions() repeats this sum to align the
    // sub-labels, so the two must change together.
    const int x = kind.columnX + rowWidth + (kind.countLabels ? countLabelWidth + 20 : 0);
    // With y running upwards, a bar is placed by its lower end: subtracting listLength puts its
    // upper end at listTopY + rowStep.
    kind.scrollBar->init(x, listTopY + rowStep - listLength, false, listLength, scrollBarWidth);
    // Zero elements marks the list as empty, and the loops over visible rows skip it until rows
    // exist.
    kind.scrollBar->setElementCount(0);
    kind.scrollBar->setVisibleSize(visibleRows);
    kind.scrollBar->setVisibleStart(0);
  }
  // Must follow the font setup above, since the sub-labels are placed by the drawn width of their
  // text.
  setCaptions();
  mainMessageBox.setVisible(false);
  // Runs after the positions have been set, so that stored properties are applied over these
  // defaults and not overwritten by them.
  GraphicComponent::loadAllCustomProperties(containerName);

  // Before the task starts, which rescans them: the handlers find them filled from the start.
  Shared::PlatformCommon::findDirsInPathList(config.getPathListForType(dfTilesets),
                                             tilesetLocalNames);
  Shared::PlatformCommon::findDirsInPathList(config.getPathListForType(dfTechs), techLocalNames);

  // The task gets a pointer to this screen for its callbacks, so the screen must outlive its runs.
  // cleanUp() sees to that before anything is deleted.
  catalogueTask = new Shared::PlatformCommon::SimpleTaskThread(this, 0, 200, false);
  catalogueTask->setUniqueID(Shared::Util::sourceFileName(__FILE__));
  catalogueTask->start();

  const std::string logFolder = getReadWriteDataPath(GameConstants::logsPathKey);
  // A log folder "/data/logs" gives "/data/logs/temp/". Without a log folder, temp/ is taken below
  // UserData_Root.
  const std::string tempFolder = !logFolder.empty()
                                     ? withSlash(logFolder) + "temp/"
                                     : withSlash(config.getString("UserData_Root", "")) + "temp/";
  // release() gives up the smart pointer's ownership. From here the raw pointer belongs to this
  // screen, and cleanUp() deletes it once the thread has ended.
  downloadThread = makeContentDownloadThread(-1, "", this, tempFolder).release();
  downloadThread->setUniqueID(Shared::Util::sourceFileName(__FILE__));
  downloadThread->start();
}

// The threads have to be stopped here, while the members they call back into still exist. Member
// and base class destructors would come too late.
MenuStateMods::~MenuStateMods() {
  cleanUp();
}

// Runs from the constructor and again from reloadUI(), so each step has to bear repeating. The
// title labels need their fonts before the call.
void MenuStateMods::setCaptions() {
  Lang &lang = Lang::getInstance();
  keyTechScrollBarTitle1.setText(lang.get("TechTitle1"));
  keyTechScrollBarTitle2.setText(lang.get("TechTitle2"));
  keyMapScrollBarTitle1.setText(lang.get("MapTitle1"));
  keyMapScrollBarTitle2.setText(lang.get("MapTitle2"));
  // A column's sub-label ends flush with its scroll bar, whatever the language's text: from the
  // count column's x a longer word ran into the next column's title.
  for (GraphicLabel *subLabel : {&keyTechScrollBarTitle2, &keyMapScrollBarTitle2}) {
    const int columnX = subLabel == &keyTechScrollBarTitle2 ? techColumnX : mapColumnX;
    // This is the scroll bar's x from the constructor plus the bar's own width. A text 60 wide
    // then starts 60 to the left of that edge, and a longer word grows to the left.
    const int scrollBarEnd = columnX + rowWidth + countLabelWidth + 20 + scrollBarWidth;
    subLabel->setX(scrollBarEnd - drawnTextWidth(*subLabel, subLabel->getText()));
  }
  keyTilesetScrollBarTitle1.setText(lang.get("TilesetTitle1"));
  keyScenarioScrollBarTitle1.setText(lang.get("ScenarioTitle1"));
  mainMessageBox.init(lang.get("Yes"), lang.get("No"), messageBoxWidth);
  // Nothing is selected yet: no text at all rather than a note about the missing one.
  modDescrLabel.setText("");
  pleaseWaitLabel.setText("");
  buttonReturn.setText(lang.get("Return"));
  buttonInstalled.setText(lang.get("ModInstalled"));
  buttonOnlyLocal.setText(lang.get("ModOnlyLocal"));
  buttonAvailable.setText(lang.get("ModAvailable"));
  buttonConflict.setText(lang.get("ModHasConflict"));
  for (GraphicButton *button :
       {&buttonInstallTech, &buttonInstallMap, &buttonInstallTileset, &buttonInstallScenario}) {
    button->setText(lang.get("Install"));
  }
  for (GraphicButton *button :
       {&buttonRemoveTech, &buttonRemoveMap, &buttonRemoveTileset, &buttonRemoveScenario}) {
    button->setText(lang.get("Remove"));
  }
}

// Fonts come first and captions second: setCaptions() measures the sub-labels, and with the old
// fonts it would place them by the wrong width.
void MenuStateMods::reloadUI() {
  console.resetFonts();
  CoreData &coreData = CoreData::getInstance();
  for (GraphicLabel *label :
       {&keyTechScrollBarTitle1, &keyMapScrollBarTitle1, &keyTilesetScrollBarTitle1,
        &keyScenarioScrollBarTitle1, &pleaseWaitLabel}) {
    label->setFont(coreData.getMenuFontBig());
    label->setFont3D(coreData.getMenuFontBig3D());
  }
  for (GraphicLabel *label : {&keyTechScrollBarTitle2, &keyMapScrollBarTitle2}) {
    label->setFont(coreData.getMenuFontNormal());
    label->setFont3D(coreData.getMenuFontNormal3D());
  }
  setCaptions();
  // The label was emptied: the state's text comes again with the next change of state.
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
}

// Kinds count from 1 and the table from 0. The index is not checked, so callers must pass one of
// the four real kinds.
MenuStateMods::KindMembers &MenuStateMods::members(ModKind kind) {
  return kinds[kind - 1];
}
const MenuStateMods::KindMembers &MenuStateMods::members(ModKind kind) const {
  return kinds[kind - 1];
}
// This and the getters below return references to the live members, not copies. What a caller sees
// through them changes whenever the screen's lists do.
const ModCatalogue &MenuStateMods::getCatalogue(ModKind kind) const {
  return *members(kind).catalogue;
}
const std::vector<std::string> &MenuStateMods::getLocalNames(ModKind kind) const {
  return *members(kind).localNames;
}
const std::vector<std::string> &MenuStateMods::getUserNames(ModKind kind) const {
  return *members(kind).userNames;
}
const std::vector<GraphicButton *> &MenuStateMods::getRowButtons(ModKind kind) const {
  return *members(kind).rows;
}
const std::vector<GraphicLabel *> &MenuStateMods::getCountLabels(ModKind kind) const {
  // Gives the kinds without counts something to refer to. It is static because a reference to a
  // local vector would be dead on return.
  static const std::vector<GraphicLabel *> none;
  return members(kind).countLabels ? *members(kind).countLabels : none;
}
const GraphicScrollBar &MenuStateMods::getScrollBar(ModKind kind) const {
  return *members(kind).scrollBar;
}
GraphicScrollBar &MenuStateMods::getScrollBar(ModKind kind) {
  return *members(kind).scrollBar;
}
// Rows are matched by their text when drawn, so the name alone moves the highlight. A name that no
// row carries leaves the column without one.
void MenuStateMods::setSelectedName(ModKind kind, const std::string &name) {
  *members(kind).selectedName = name;
}
const GraphicButton &MenuStateMods::getLegendButton(ModState state) const {
  switch (state) {
    case ModState::installed:
      return buttonInstalled;
    case ModState::conflict:
      return buttonConflict;
    case ModState::onlyLocal:
      return buttonOnlyLocal;
    default:
      return buttonAvailable;
  }
}

// Adds the entry or overwrites the one with the same key, so repeated reports for a file update a
// single bar. The lock is needed because the map is shared with the download thread.
void MenuStateMods::setDownloadProgress(const std::string &key, int percent,
                                        const std::string &text) {
  ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
  downloadProgress[key] = {percent, text};
}
// Returns a copy made under the lock, so the caller can walk through it while downloads go on
// changing the original.
std::map<std::string, std::pair<int, std::string>> MenuStateMods::getDownloadProgress() {
  ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
  return downloadProgress;
}
bool MenuStateMods::isPreviewImageReady(const std::string &file) {
  ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
  // Looks the file up with find() because operator[] would add an entry for each name asked about.
  // An unknown file counts as not ready.
  auto found = previewImageReady.find(file);
  return found != previewImageReady.end() && found->second;
}

void MenuStateMods::showMessageBox(const std::string &text, const std::string &header,
                                   bool toggle) {
  showMenuMessageBox(mainMessageBox, text, header, toggle);
}

void MenuStateMods::mouseUp(int x, int y, int button) {
  if (button != Shared::Platform::mbLeft) return;
  // Each bar gets the release wherever the pointer is, since a drag may end outside the bar it
  // began on.
  for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
    members(kind).scrollBar->mouseUp(x, y);
  }
}

void MenuStateMods::mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  buttonReturn.mouseMove(x, y);
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
  for (GraphicButton *button :
       {&buttonInstallTech, &buttonRemoveTech, &buttonInstallTileset, &buttonRemoveTileset,
        &buttonInstallMap, &buttonRemoveMap, &buttonInstallScenario, &buttonRemoveScenario}) {
    button->mouseMove(x, y);
  }
  // The mouse state may be null, which counts as no button held.
  const bool dragging = mouseState != nullptr && mouseState->get(Shared::Platform::mbLeft);
  const ModKind order[4] = {mkMap, mkTechtree, mkTileset, mkScenario};
  for (ModKind kind : order) {
    GraphicScrollBar &bar = *members(kind).scrollBar;
    if (dragging) {
      // A held button is passed on as a fresh press at each move, so the bar follows the pointer
      // during a drag.
      bar.mouseDown(x, y);
    } else {
      bar.mouseMove(x, y);
    }
  }
  for (ModKind kind : order) {
    const KindMembers &list = members(kind);
    // An empty list has no row to index, so its visible range must not be used at all.
    if (list.scrollBar->getElementCount() == 0) continue;
    // The visible end is itself a visible row, hence <=. The bar's element count has to match the
    // number of rows, or the index would leave the vector.
    for (int i = list.scrollBar->getVisibleStart(); i <= list.scrollBar->getVisibleEnd(); ++i) {
      (*list.rows)[static_cast<std::size_t>(i)]->mouseMove(x, y);
    }
  }
}

// Background results are taken in first and the rows placed afterwards, so rows that arrive in
// this call get their position before they are drawn. An exception skips the remaining steps of
// this call and is shown in the message box.
void MenuStateMods::update() {
  try {
    flushTaskMessages();
    applyDownloadEvents();
    applyFinishedRefresh();
    for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
      const KindMembers &list = members(kind);
      const GraphicScrollBar &bar = *list.scrollBar;
      if (bar.getElementCount() == 0) continue;
      for (int i = bar.getVisibleStart(); i <= bar.getVisibleEnd(); ++i) {
        // Counts from the first visible row: with the list scrolled to row 3, row 5 lies two steps
        // below rowTopY. Rows outside the range keep their old y, which does no harm as they are
        // not drawn.
        const int y = rowTopY - rowStep * (i - bar.getVisibleStart());
        (*list.rows)[static_cast<std::size_t>(i)]->setY(y);
        // Label i belongs to row i, so both vectors must be filled in the same order.
        if (list.countLabels) (*list.countLabels)[static_cast<std::size_t>(i)]->setY(y);
      }
    }
    console.update();
  } catch (const std::exception &e) {
    char buffer[maxMessageLength + 1];
    // An error text too long for the buffer is cut off, and the result still ends in a null
    // character.
    std::snprintf(buffer, sizeof buffer, KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n",
                  KORVANE_BARE_LOCATION_ARGS, e.what());
    // The text goes in as an argument and not as the format, because a percent sign in the
    // exception's message would otherwise be read as a placeholder.
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", buffer);
    showMessageBox(buffer, Lang::getInstance().get("Error"), false);
  }
}

void MenuStateMods::keyDown(SDL_KeyboardEvent key) {
  if (Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey("ShowFullConsole"), key, true)) {
    // The full console lasts only while the key is held: keyUp() clears the flag again.
    showFullConsole = true;
  }
  saveLayoutOnHotKey(containerName, key);
}

void MenuStateMods::keyPress(SDL_KeyboardEvent /*key*/) {}

void MenuStateMods::keyUp(SDL_KeyboardEvent key) {
  if (Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey("ShowFullConsole"), key, true)) {
    showFullConsole = false;
  }
}

void MenuStateMods::renderRow(const KindMembers &kind, GraphicButton *row) {
  Renderer &renderer = Renderer::getInstance();
  // The selected row is drawn bright and returns before its state is looked up, so it keeps the
  // texture it was last given.
  if (row->getText() == *kind.selectedName) {
    const Vec4f white(1, 1, 1, 1);
    const bool lit = true;
    renderer.renderButton(row, &white, &lit);
    return;
  }
  // The state is worked out again at each draw, so a change in the catalogue or the local names
  // shows without the rows being told.
  const ModState state = modStateOf(*kind.catalogue, *kind.localNames, row->getText());
  row->setCustomTexture(stateTexture(state));
  const Vec4f local(1, 1, 1, 0.75f);
  // The divisors are floats on purpose: 200 / 255 in integers would be 0, while this gives about
  // 0.78.
  const Vec4f greyish(200 / 255.0f, 187 / 255.0f, 190 / 255.0f, 0.75f);
  renderer.renderButton(row, state == ModState::available ? &greyish : &local);
}

void MenuStateMods::renderPreviewImage() {
  if (selectedModInfo == nullptr) return;
  const std::string file = previewImageFileFor(selectedModInfo);
  // A file on disk is not enough, since a download may still be writing it. Only the ready flag,
  // read under the lock, lets it be loaded.
  if (!isPreviewImageReady(file)) return;
  // The texture is loaded once and kept until cleanupPreviewTexture() resets it. The name is empty
  // when the temp folder is missing, and the test keeps such a name from being looked up.
  if (previewImageTexture == nullptr && !file.empty() && Shared::PlatformCommon::fileExists(file)) {
    cleanupPreviewTexture();
    previewImageTexture = Renderer::findTexture(file);
  }
  if (previewImageTexture != nullptr) {
    Renderer::getInstance().renderTextureQuad(previewImageX, previewImageY, previewImageW,
                                              previewImageH, previewImageTexture, 1.0f);
  }
}

void MenuStateMods::renderDownloadProgress() {
  // Held for the whole loop, because it walks the shared map itself. A thread that reports
  // progress waits until the bars are drawn.
  ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
  if (downloadProgress.empty()) return;
  Renderer &renderer = Renderer::getInstance();
  CoreData &coreData = CoreData::getInstance();
  const std::string downloading = Lang::getInstance().get("ModDownloading");
  const int x = buttonReturn.getX();
  int y = buttonReturn.getY() - progressFirstOffset;
  // The map is sorted by key, so bars keep their order while percentages change. They move only
  // when an entry comes or goes.
  for (const auto &[key, progress] : downloadProgress) {
    const std::string prefix = downloading + " " + fileNamePart(key) + " ";
    if (Renderer::renderText3DEnabled) {
      renderer.renderProgressBar3D(progress.first, x, y, coreData.getDisplayFontSmall3D(),
                                   progressBarWidth, prefix, false);
    } else {
      renderer.renderProgressBar(progress.first, x, y, coreData.getDisplayFontSmall(),
                                 progressBarWidth, prefix, false);
    }
    y -= progressStep;
  }
}

void MenuStateMods::renderMapPreview() {
  if (!showMapPreview) return;
  Renderer &renderer = Renderer::getInstance();
  if (mapPreviewTexture != nullptr) {
    renderer.renderTextureQuad(mapPreviewX, mapPreviewY, mapPreviewSize, mapPreviewSize,
                               mapPreviewTexture, 1.0f);
  }
  // The texture is made on the first draw after a map was loaded: its address is passed so that
  // the renderer can fill it in. The block above then draws it from the next frame on.
  if (mapPreviewEnabled && mapPreviewTexture == nullptr && mapPreview.getW() > 0) {
    renderer.renderMouse2d(mainMenu->getPointerX(), mainMenu->getPointerY(),
                           mainMenu->getCursorAnim(), 0.0f);
    renderer.renderMapPreview(&mapPreview, true, mapPreviewRenderX, mapPreviewRenderY,
                              &mapPreviewTexture);
  }
}

// The order of the calls is the order of the layers: the message box comes after the lists and the
// console, so that it covers them.
void MenuStateMods::render() {
  if (Shared::Platform::RuntimeFlags::headless) return;
  Renderer &renderer = Renderer::getInstance();
  for (GraphicLine *line : {&lineHorizontal, &lineVertical, &lineReturn, &lineVerticalReturn}) {
    renderer.renderLine(line);
  }
  for (GraphicButton *button :
       {&buttonReturn, &buttonInstallTech, &buttonRemoveTech, &buttonInstallTileset,
        &buttonRemoveTileset, &buttonInstallMap, &buttonRemoveMap, &buttonInstallScenario,
        &buttonRemoveScenario, &buttonInstalled, &buttonAvailable, &buttonConflict,
        &buttonOnlyLocal}) {
    renderer.renderButton(button);
  }
  renderer.renderLabel(&modDescrLabel);
  renderPreviewImage();

  struct Titles {
    ModKind kind;
    GraphicLabel *first, *second;
  };
  for (const Titles &list : {Titles{mkTechtree, &keyTechScrollBarTitle1, &keyTechScrollBarTitle2},
                             Titles{mkTileset, &keyTilesetScrollBarTitle1, nullptr},
                             Titles{mkMap, &keyMapScrollBarTitle1, &keyMapScrollBarTitle2},
                             Titles{mkScenario, &keyScenarioScrollBarTitle1, nullptr}}) {
    renderer.renderLabel(list.first);
    if (list.second) renderer.renderLabel(list.second);
    const KindMembers &kind = members(list.kind);
    const GraphicScrollBar &bar = *kind.scrollBar;
    if (bar.getElementCount() != 0) {
      for (int i = bar.getVisibleStart(); i <= bar.getVisibleEnd(); ++i) {
        renderRow(kind, (*kind.rows)[static_cast<std::size_t>(i)]);
        if (kind.countLabels)
          renderer.renderLabel((*kind.countLabels)[static_cast<std::size_t>(i)]);
      }
    }
    renderer.renderScrollBar(&bar);
  }
  renderDownloadProgress();
  renderer.renderConsole(&console, showFullConsole, true, 3);
  if (mainMessageBox.getVisible()) renderer.renderMessageBox(&mainMessageBox);

  // The task can change the state at any moment. Reading it once keeps the tests and the chosen
  // text below in agreement for this frame.
  const CatalogueState state = catalogueState.load();
  if (state != csIdle) {
    // The label's text is set only when the state differs from the one last shown, not in every
    // frame.
    if (state != shownCatalogueState) {
      pleaseWaitLabel.setText(Lang::getInstance().get(
          state == csLoadingList ? "GettingModlistFromMasterserver" : "PleaseWaitCalculatingCRC"));
      shownCatalogueState = state;
    }
    float alpha = GraphicComponent::getAnim();
    // Folds the lower half of the animation upwards so that the text pulses without vanishing: 0.2
    // becomes 0.8, while 0.7 stays. For values from 0 to 1, alpha remains between 0.5 and 1.
    if (alpha < 0.5f) alpha = 1.0f - alpha;
    const Vec4f colour(1.0f, 0.7f, 0.0f, alpha);
    renderer.renderLabel(&pleaseWaitLabel, &colour);
  }
  renderMapPreview();
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

// The path is both the image's place on disk and its key in downloadProgress and
// previewImageReady, so each use has to build it here. An empty result means no image can be
// shown: no record, no image URL or no temp folder.
std::string MenuStateMods::previewImageFileFor(const ModInfo *record) const {
  if (record == nullptr || record->imageUrl.empty()) return "";
  const std::string folder =
      withSlash(Config::getInstance().getString("UserData_Root", "")) + "temp/";
  if (!Shared::PlatformCommon::isDirectory(folder)) return "";
  // The prefix keeps images of different kinds apart in the one folder: "pics/isle.png" becomes
  // "map_isle.png" for a map and "tileset_isle.png" for a tileset.
  const char *prefix = "";
  switch (record->type) {
    case mkMap:
      prefix = "map_";
      break;
    case mkTileset:
      prefix = "tileset_";
      break;
    case mkTechtree:
      prefix = "tech_";
      break;
    case mkScenario:
      prefix = "scenario_";
      break;
    default:
      break;
  }
  return folder + prefix + fileNamePart(record->imageUrl);
}

// The record must not be null. Its pointer is kept for drawing the preview image, so it has to
// stay valid until another selection replaces it.
void MenuStateMods::showCatalogueDescription(const ModInfo *record) {
  selectedModInfo = record;
  showMapPreview = false;
  cleanupMapPreviewTexture();
  std::string description = record->description;
  // The catalogue's text carries line breaks as a backslash followed by an n. These two characters
  // become one real line break.
  Shared::PlatformCommon::replaceAll(description, "\\n", "\n");
  modDescrLabel.setText(description);
  if (record->imageUrl.empty()) return;
  cleanupPreviewTexture();
  const std::string file = previewImageFileFor(record);
  if (!file.empty() && !Shared::PlatformCommon::fileExists(file)) {
    {
      // The inner block ends the lock before the request is queued, so the download thread's
      // object is not entered with progressMutex held. An early return releases it too.
      ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
      // The download thread takes a request off its queue before it fetches it, so only the
      // entry tells that the image is already on its way: asking again would fetch it a second
      // time, over the file being read. The entry comes first, so that a quick end finds it.
      if (downloadProgress.count(file) != 0) return;
      downloadProgress[file] = {0, ""};
    }
    downloadThread->queueFileDownload({file, record->imageUrl});
    return;
  }
  ScopedMutexLock lock(&progressMutex, KORVANE_MUTEX_OWNER_ID);
  // The file exists, but an entry in the progress map means it is still being fetched. It is
  // marked ready only when there is none.
  if (downloadProgress.find(file) == downloadProgress.end()) previewImageReady[file] = true;
}

void MenuStateMods::showLocalOnlyDescription(const std::string &name) {
  // Without a record renderPreviewImage() returns at once, so a mod that is not in the catalogue
  // shows no image.
  selectedModInfo = nullptr;
  cleanupPreviewTexture();
  showMapPreview = false;
  cleanupMapPreviewTexture();
  modDescrLabel.setText(Lang::getInstance().get("ModOnlyLocal") + ":\n'" + name + "'");
}

void MenuStateMods::loadMapPreview(const std::string &name) {
  cleanupMapPreviewTexture();
  const std::vector<std::string> folders = Config::getInstance().getPathListForType(dfMaps);
  std::string file;
  // The second folder wins when it holds the map. Otherwise the first is used without a check, so
  // the file may not exist, and with no folders at all the name stays empty.
  if (folders.size() > 1 && Shared::PlatformCommon::fileExists(folders[1] + "/" + name)) {
    file = folders[1] + "/" + name;
  } else if (!folders.empty()) {
    file = folders[0] + "/" + name;
  }
  loadMapInfo(file);
  // The map's information is loaded above even when previews are switched off. Only the picture
  // depends on the setting.
  if (!mapPreviewEnabled) return;
  mapPreview.loadFromFile(file);
  cleanupMapPreviewTexture();
  showMapPreview = true;
}

// This texture came from the renderer and is given back to it, not deleted here. The null pointer
// afterwards lets renderPreviewImage() load the next image.
void MenuStateMods::cleanupPreviewTexture() {
  if (previewImageTexture == nullptr) return;
  Renderer::getInstance().endTexture(Shared::Graphics::rsGlobal, previewImageTexture);
  previewImageTexture = nullptr;
}

// Unlike the preview image, this texture is deleted directly by the screen. Resetting the pointer
// makes renderMapPreview() build a new one when a map is shown.
void MenuStateMods::cleanupMapPreviewTexture() {
  if (mapPreviewTexture == nullptr) return;
  mapPreviewTexture->end();
  delete mapPreviewTexture;
  mapPreviewTexture = nullptr;
}

// Rows and element counts must be cleared together: update(), render() and mouseMove() index the
// rows by the bar's range and would reach deleted buttons if a count stayed behind.
void MenuStateMods::clearRowWidgets() {
  // A generic lambda, since it has to take vectors of buttons and of labels alike.
  auto clearRows = [](auto &rows) {
    while (!rows.empty()) {
      delete rows.back();
      rows.pop_back();
    }
  };
  clearRows(keyTechButtons);
  clearRows(techCountLabels);
  keyTechScrollBar.setElementCount(0);
  clearRows(keyTilesetButtons);
  keyTilesetScrollBar.setElementCount(0);
  clearRows(keyMapButtons);
  clearRows(mapCountLabels);
  keyMapScrollBar.setElementCount(0);
  clearRows(keyScenarioButtons);
  keyScenarioScrollBar.setElementCount(0);
}

// Threads are ended first and the widgets deleted last, so no callback meets a deleted row. Both
// thread pointers are reset, so a second call skips them.
void MenuStateMods::cleanUp() {
  if (catalogueTask != nullptr) {
    // Comes before the wait, so that a run in progress can notice the request and return early.
    catalogueTask->signalQuit();
    // Waits for a task in its run: the task holds this lock until it returns.
    catalogueTask->setThreadOwnerValid(false);
    catalogueTask->setTaskCallbackValid(false);
    // Deleted only after the thread has really ended. Otherwise the pointer is just dropped,
    // because a thread that still runs may be using the object.
    if (catalogueTask->canShutdown(true) && catalogueTask->shutdownAndWait()) {
      delete catalogueTask;
    }
    catalogueTask = nullptr;
  }
  if (downloadThread != nullptr) {
    // Cuts the way back to this screen before the thread is asked to quit, as it may outlast the
    // screen if the shutdown below fails.
    downloadThread->setCallBackObject(nullptr);
    downloadThread->signalQuit();
    SDL_Delay(0);
    if (downloadThread->canShutdown(true) && downloadThread->shutdownAndWait()) {
      delete downloadThread;
    } else {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_SHORT_FORMAT
                               " Error cannot shutdown ftpClientThread\n",
                               KORVANE_BARE_LOCATION_ARGS);
    }
    downloadThread = nullptr;
  }
  joinRefresh();
  clearRowWidgets();
  cleanupPreviewTexture();
  cleanupMapPreviewTexture();
}

}  // namespace Game
}  // namespace Vrell
