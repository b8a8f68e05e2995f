// The loading log and loading screen: the lines that the loaders report while the program loads
// its core data, a match or its content, appended to a text file, and shown at once on a screen
// of their own when asked (background, headline, current line, status line, an optional
// progress bar, a gameplay hint and an optional Cancel button). The shell names the file
// ("vrell.log") and clears it at start. Main thread only.
#pragma once

#include <string>

#include "facilities/graphic_component.h"
#include "graphics/vec.h"
#include "util/properties.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class Logger {
 public:
  static Logger &getInstance();

  Logger(const Logger &) = delete;
  Logger &operator=(const Logger &) = delete;

  // "log.txt" in the writable logs folder, else in the user-data folder, else here.
  static std::string defaultFileName();
  void setFile(const std::string &path) { fileName = path; }
  const std::string &getFile() const { return fileName; }

  // Appends text and a line break to the file (a file that cannot be opened is skipped, as a
  // loading log must never stop a load) and makes text and statusText the current lines.
  // renderScreen draws the loading screen with them at once, unless the program runs headless.
  void add(const std::string &text, bool renderScreen = false, const std::string &statusText = "");
  // Empties the file and writes its heading; throws korvane_runtime_error "Error opening log
  // file" followed by the path when the file cannot be written.
  void clear();

  void setState(const std::string &text) { state = text; }
  const std::string &getState() const { return state; }
  // What is being started (the scenario, or map, tileset and tech tree), shown above the state.
  void setSubtitle(const std::string &text) { subtitle = text; }
  const std::string &getSubtitle() const { return subtitle; }
  void setProgress(int percent) { progress = percent; }
  int getProgress() const { return progress; }
  void showProgress() { showProgressBar = true; }
  void hideProgress() { showProgressBar = false; }
  bool getShowProgress() const { return showProgressBar; }
  const std::string &getCurrent() const { return current; }
  const std::string &getStatusText() const { return statusText; }
  bool getCancelLoading() const { return cancelSelected; }
  void setCancelLoading(bool value) { cancelSelected = value; }

  // The background picture; an empty path takes the menu background of the core data.
  void loadLoadingScreen(const std::string &filePath);
  // The background loaded last; null for the menu background.
  const Shared::Graphics::Texture2D *getLoadingTexture() const;
  // One frame of the loading screen, presented at once.
  void renderLoadingScreen();
  // Places the Cancel button, centred under the texts, and lets it take clicks or not.
  void showCancelButton(bool show);
  const GraphicButton &getCancelButton() const { return buttonCancel; }
  // A click in virtual pixels; one on the enabled Cancel button asks the load to stop.
  void handleMouseClick(int x, int y);

  // Loads both hint files (a missing one throws the properties' error) and picks the hint that
  // every frame of this load shows: its translation, else its English text, with "#name#"
  // replaced by the key bound to name. An empty path changes nothing; a file without hints
  // leaves no hint.
  void loadGameHints(const std::string &filePathEnglish, const std::string &filePathTranslation,
                     bool clearList);
  void clearHints();
  const std::string &getGameHintToShow() const { return gameHintToShow; }
  // The text the screen shows for the hint: the translation of "Hint" with its "%s" replaced.
  std::string hintText() const;

 private:
  Logger();

  std::string fileName;
  std::string state;
  std::string subtitle;
  std::string current;
  // The renderer's cache owns the picture and drops it when the renderer ends, while the logger
  // lives on to the next window: the picture is looked up by its file each time.
  std::string loadingScreenFile;
  Shared::Util::Properties gameHints;
  Shared::Util::Properties gameHintsTranslation;
  std::string gameHintToShow;
  int progress = 0;  // percent
  bool showProgressBar = false;
  std::string statusText;
  bool cancelSelected = false;
  GraphicButton buttonCancel;
  // The fourth component below 0.5 shadows every text of the screen.
  Shared::Graphics::Vec4f displayColor{1.0f, 1.0f, 1.0f, 0.1f};
};

}  // namespace Game
}  // namespace Vrell
