#include "game/console.h"

#include "global/core_data.h"
#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

namespace {

const ConsoleLine &lineAt(const std::vector<ConsoleLine> &list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) {
    throw Shared::Platform::korvane_runtime_error("Console line index out of range: " +
                                                  std::to_string(index));
  }
  return list[index];
}

}  // namespace

Console::Console()
    : font(CoreData::getInstance().getConsoleFont()),
      font3D(CoreData::getInstance().getConsoleFont3D()) {}

const ConsoleLine &Console::getLineItem(int index) const {
  return lineAt(lines, index);
}

const ConsoleLine &Console::getStoredLineItem(int index) const {
  return lineAt(storedLines, index);
}

void Console::addStdMessage(const std::string &) {}

}  // namespace Game
}  // namespace Vrell
