// Who made the game and how to reach them, while the scene's camera looks at its five characters:
// the product lines, the contact lines, the optional credits of the core data's credits file and
// the nine credited members, whose names stand under the characters once the renderer has
// published where it drew them. Return leads back to the root menu.
#pragma once

#include <array>
#include <string>

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class MenuStateAbout : public MenuState {
 public:
  static constexpr int aboutLineCount = 3;
  static constexpr int contactLineCount = 3;
  static constexpr int teamMemberCount = 9;
  // The core data's file of credits beyond the team, shown when present.
  static constexpr const char *creditsFile = "data/core/menu/credits.txt";

  MenuStateAbout(Program *program, MainMenu *mainMenu);

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  // The credits file's lines, each followed by "\n"; "" without the file.
  static std::string loadAdditionalCredits();

  const GraphicLabel &getCreditsLabel() const { return labelAdditionalCredits; }
  const GraphicLabel &getContactLabel(int i) const { return labelAbout2[i]; }
  const GraphicLabel &getNameLabel(int i) const { return labelTeammateName[i]; }
  const GraphicLabel &getRoleLabel(int i) const { return labelTeammateRole[i]; }
  bool isRealignmentPending() const { return adjustModelText; }

 private:
  void setTexts();
  // Moves the names and roles under the characters whose screen positions are published.
  void alignUnderCharacters();
  void placeCentred(GraphicLabel &label, int anchorX);

  GraphicButton buttonReturn;
  GraphicLabel labelAdditionalCredits;
  std::array<GraphicLabel, aboutLineCount> labelAbout1;
  std::array<GraphicLabel, contactLineCount> labelAbout2;
  std::array<GraphicLabel, teamMemberCount> labelTeammateName;
  std::array<GraphicLabel, teamMemberCount> labelTeammateRole;
  bool adjustModelText = true;
};

}  // namespace Game
}  // namespace Vrell
