// The load-game screen of the main menu: the saved games of the user's saved-game folder, newest
// name first, in a scrolling list; the selected one's screenshot and a short description read
// from its file; loading it, or deleting it with its screenshot and its command recording.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/main_menu.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class MenuStateLoadGame : public MenuState {
 public:
  // The list shows this many saved games at once; the slider scrolls through the rest.
  static constexpr int visibleSavedGames = 20;

  MenuStateLoadGame(Program *program, MainMenu *mainMenu);
  // Clears the slots and releases both screenshots.
  ~MenuStateLoadGame() override;

  void mouseClick(int x, int y, int button) override;
  void mouseUp(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  const std::string &getSaveGameDir() const { return saveGameDir; }
  // In list order: the newest name first.
  const std::vector<std::unique_ptr<GraphicButton>> &getSaveGameButtons() const {
    return saveGameButtons;
  }
  const GraphicButton *getSelectedButton() const { return selectedButton; }
  const GraphicLabel &getInfoTextLabel() const { return infoTextLabel; }
  const GraphicLabel &getNoSavedGamesLabel() const { return noSavedGamesLabel; }
  const GraphicButton &getAbortButton() const { return abortButton; }
  const GraphicButton &getLoadButton() const { return loadButton; }
  const GraphicButton &getDeleteButton() const { return deleteButton; }
  const GraphicScrollBar &getSlider() const { return slider; }
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  const Shared::Graphics::Texture2D *getPreviewTexture() const { return previewTexture.get(); }
  int getYPos() const { return yPos; }
  int getLineHeight() const { return lineHeight; }

  // The description of a saved game as the screen shows it: the "LoadSavedGameInfo" text, or
  // "SavedGameBadVersion" for a version that cannot be loaded; "" for no file. A file that
  // cannot be read throws.
  static std::string describeSavedGame(const std::string &file);

 private:
  void listFiles();
  void clearSlots();
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void select(GraphicButton *button);
  // The rows in view at their places, the others at the top row's (the slider's layout).
  void arrangeRows();
  // The shown screenshot waits to be released after the next frame.
  void retirePreview();
  std::string selectedFile() const;
  void deleteSelected();
  void loadSelected();

  GraphicButton abortButton;
  GraphicButton loadButton;
  GraphicButton deleteButton;
  GraphicLabel headerLabel;
  GraphicLabel noSavedGamesLabel;
  GraphicLabel savedGamesLabel;
  GraphicLabel infoHeaderLabel;
  GraphicLabel infoTextLabel;
  std::array<GraphicLine, 2> lines;
  GraphicScrollBar slider;
  std::vector<std::unique_ptr<GraphicButton>> saveGameButtons;
  std::vector<std::string> savedGames;
  GraphicButton *selectedButton = nullptr;
  std::unique_ptr<Shared::Graphics::Texture2D> previewTexture;
  // Released after the next frame, which may still draw it.
  std::unique_ptr<Shared::Graphics::Texture2D> previewTextureToDelete;
  std::string saveGameDir;
  GraphicMessageBox mainMessageBox;
  // Virtual pixels: the top row of the list and the height of each row.
  int yPos = 650;
  int lineHeight = 30;
};

}  // namespace Game
}  // namespace Vrell
