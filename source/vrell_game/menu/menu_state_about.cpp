/*
 * Shows the about screen: credits, about and contact lines, and the team's names and roles placed
 * beneath the characters of the 3D scene. The constructor gives each label a fixed starting place,
 * and render later centres the team labels once the characters' screen positions are in the object
 * cache. The flag adjustModelText links the two: while it is set, render tries the alignment, and
 * reloadUI sets it again because new texts have new widths. Return leads back to the root menu.
 */
#include "menu/menu_state_about.h"

#include <fstream>
#include <string>
#include <vector>

#include "facilities/about_texts.h"
#include "facilities/game_util.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_root.h"
#include "platform/common/object_cache.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;

namespace {

// The widgets are registered under this name, and loading, saving and font reloading find them by
// it.
constexpr const char *container = "About";
constexpr int labelW = 70;
constexpr int labelH = 20;
// The characters of the scene: members 0..4 stand under characters 0..4 and the row below them
// starts again from character 0.
constexpr int characterCount = 5;

void initLabel(GraphicLabel &label, int x, int y) {
  label.init(x, y, labelW, labelH, false, GraphicComponent::getCustomMenuTextColor());
}

}  // namespace

MenuStateAbout::MenuStateAbout(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "about"), buttonReturn(container, "buttonReturn") {
  widgetContainer = container;
  buttonReturn.init(460, 100, 125, 22);
  labelAdditionalCredits.registerGraphicComponent(widgetContainer, "labelAdditionalCredits");
  initLabel(labelAdditionalCredits, 500, 700);
  for (int i = 0; i < aboutLineCount; ++i) {
    labelAbout1[i].registerGraphicComponent(widgetContainer, "labelAbout1" + std::to_string(i));
    initLabel(labelAbout1[i], 100, 700 - 20 * i);
  }
  // The texts come before the contact lines are placed, since their column depends on whether any
  // credits were loaded.
  setTexts();
  // Without credits the contact lines take the right-hand column that the credits would use.
  const int contactX = labelAdditionalCredits.getText().empty() ? 450 : 100;
  for (int i = 0; i < contactLineCount; ++i) {
    labelAbout2[i].registerGraphicComponent(widgetContainer, "labelAbout2" + std::to_string(i));
    initLabel(labelAbout2[i], contactX, 620 - 20 * i);
  }
  // Starting places until the characters' positions are known. The first five stand at x 182, 320,
  // 458, 596 and 734 with names at y 500; the next row begins at x 202 with names at y 160, and
  // the last member goes to the fifth column at 734. Each role sits 20 above its name.
  for (int i = 0; i < teamMemberCount; ++i) {
    int x = 0;
    int nameY = 160;
    if (i < characterCount) {
      x = 182 + 138 * i;
      nameY = 500;
    } else if (i < teamMemberCount - 1) {
      x = 202 + 138 * (i - characterCount);
    } else {
      x = 182 + 138 * (characterCount - 1);
    }
    labelTeammateName[i].registerGraphicComponent(widgetContainer,
                                                  "labelTeammateName" + std::to_string(i));
    initLabel(labelTeammateName[i], x, nameY);
    labelTeammateRole[i].registerGraphicComponent(widgetContainer,
                                                  "labelTeammateRole" + std::to_string(i));
    initLabel(labelTeammateRole[i], x, nameY + 20);
  }
  // Comes last so that stored positions and sizes replace the defaults set above, for which the
  // widgets must already be registered.
  GraphicComponent::loadAllCustomProperties(widgetContainer);
}

void MenuStateAbout::setTexts() {
  buttonReturn.setText(Lang::getInstance().get("Return"));
  labelAdditionalCredits.setText(loadAdditionalCredits());
  for (int i = 0; i < aboutLineCount; ++i) labelAbout1[i].setText(getAboutText(i));
  for (int i = 0; i < contactLineCount; ++i) labelAbout2[i].setText(getAboutContactText(i));
  for (int i = 0; i < teamMemberCount; ++i) {
    labelTeammateName[i].setText(getTeamMemberName(i));
    labelTeammateRole[i].setText(getTeamMemberRole(i));
  }
}

// A file that is absent or empty gives an empty string, which the constructor takes as no credits.
// Each line gets a break, the last one too, even if the file ends without it.
std::string MenuStateAbout::loadAdditionalCredits() {
  const std::string data = getReadWriteDataPath(GameConstants::dataPathKey);
  std::ifstream in(resolveCoreDataPath(data, creditsFile));
  if (!in) return "";
  std::string credits;
  std::string line;
  while (std::getline(in, line)) credits += line + "\n";
  return credits;
}

void MenuStateAbout::mouseClick(int x, int y, int /*button*/) {
  if (!buttonReturn.mouseClick(x, y)) return;
  playClickSound();
  mainMenu->setState(new MenuStateRoot(program, mainMenu));
}

void MenuStateAbout::mouseMove(int x, int y, const Shared::Platform::MouseState * /*mouseState*/) {
  buttonReturn.mouseMove(x, y);
}

// Moves the label so that its text is centred on anchorX, keeping its y. With anchor 300 and a
// text 101 wide, x becomes 300 - 50 = 250. A label already there is not initialised again.
void MenuStateAbout::placeCentred(GraphicLabel &label, int anchorX) {
  const int x = anchorX - drawnTextWidth(label, label.getText()) / 2;
  if (x == label.getX()) return;
  initLabel(label, x, label.getY());
}

void MenuStateAbout::alignUnderCharacters() {
  const std::vector<Vec3f> &positions =
      *Shared::PlatformCommon::ObjectCache::getItem<std::vector<Vec3f>>(
          GameConstants::characterMenuScreenPositionListCacheKey);
  const int count = static_cast<int>(positions.size());
  for (int i = 0; i < teamMemberCount; ++i) {
    const int k = i % characterCount;
    // Members whose character has no position yet keep their place. With an empty list none gets
    // past this line, so the flag stays set and the next render tries again.
    if (k >= count) continue;
    adjustModelText = false;
    int anchor = static_cast<int>(positions[k].x);
    // Member 7 falls on character 2 by the remainder but is centred between it and its neighbour:
    // with x 460 and 600 the anchor is 460 + 140 * 0.5 = 530. Member 8 falls on character 3 and
    // moves on to character 4. Without a position for the neighbour, both stay at their own
    // character.
    if (i == 7 && k + 1 < count) {
      // Between characters 2 and 3.
      anchor = static_cast<int>(static_cast<float>(static_cast<int>(positions[k].x)) +
                                (positions[k + 1].x - positions[k].x) * 0.5f);
    } else if (i == 8 && k + 1 < count) {
      anchor = static_cast<int>(positions[k + 1].x);
    }
    placeCentred(labelTeammateName[i], anchor);
    placeCentred(labelTeammateRole[i], anchor);
  }
}

void MenuStateAbout::render() {
  Renderer &renderer = Renderer::getInstance();
  renderer.renderLabel(&labelAdditionalCredits);
  renderer.renderButton(&buttonReturn);
  for (const GraphicLabel &label : labelAbout1) renderer.renderLabel(&label);
  for (const GraphicLabel &label : labelAbout2) renderer.renderLabel(&label);
  // Done before the names and roles are drawn, so they appear centred in the same frame.
  if (adjustModelText) alignUnderCharacters();
  for (const GraphicLabel &label : labelTeammateName) renderer.renderLabel(&label);
  for (const GraphicLabel &label : labelTeammateRole) renderer.renderLabel(&label);
  program->renderMessageBoxAndPopup();
}

void MenuStateAbout::keyDown(SDL_KeyboardEvent key) {
  saveLayoutOnHotKey(widgetContainer, key);
}

void MenuStateAbout::reloadUI() {
  // The alignment itself waits for the next render, when the new texts and the reloaded fonts are
  // both in place to be measured.
  adjustModelText = true;
  setTexts();
  GraphicComponent::reloadFontsForRegisteredComponents(widgetContainer);
}

}  // namespace Game
}  // namespace Vrell
