// The loading log: the lines that the loaders report while the program loads its core data, a
// match or its content, appended to a text file. The shell names the file ("vrell.log") and
// clears it at start. The loading screen that shows these lines is drawn once images, fonts and
// the renderer can draw it; until then the logger keeps its texts for it and writes the file.
// Main thread only.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

class Logger {
 public:
  static Logger &getInstance();

  Logger(const Logger &) = delete;
  Logger &operator=(const Logger &) = delete;

  void setFile(const std::string &path) { fileName = path; }
  const std::string &getFile() const { return fileName; }

  // Appends text and a line break to the file (a file that cannot be opened is skipped, as a
  // loading log must never stop a load) and makes text and statusText the current lines.
  // renderScreen asks for the loading screen to show them at once.
  void add(const std::string &text, bool renderScreen = false, const std::string &statusText = "");
  // Empties the file and writes its heading; throws korvane_runtime_error "Error opening log
  // file" followed by the path when the file cannot be written.
  void clear();

  void setState(const std::string &text) { state = text; }
  const std::string &getState() const { return state; }
  void setProgress(int percent) { progress = percent; }
  int getProgress() const { return progress; }
  const std::string &getCurrent() const { return current; }
  const std::string &getStatusText() const { return statusText; }

 private:
  // "log.txt" in the writable logs folder, else in the user-data folder, else here.
  Logger();

  std::string fileName;
  std::string state;
  std::string current;
  std::string statusText;
  int progress = 0;  // percent
};

}  // namespace Game
}  // namespace Vrell
