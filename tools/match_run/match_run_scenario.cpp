/*
 * Looks up a named scenario under the data root, turns it into match settings, and empties the
 * script message queue onto standard output. Both settings functions share one path lookup, which
 * throws when it finds nothing, so an unknown name fails alike in both.
 */
#include "match_run/match_run_scenario.h"

#include <cstdio>

#include "game/game.h"
#include "game/game_settings.h"
#include "game/scenario.h"
#include "game/script_manager.h"
#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"

namespace KorvaneMatchRun {

using Shared::Platform::korvane_runtime_error;
using namespace Vrell::Game;

namespace {

std::string scenarioPath(const std::string &dataRoot, const std::string &scenarioName) {
  // The folder name is appended as is, so dataRoot must end in a slash: "data/" gives
  // "data/scenarios", but "data" would give "datascenarios".
  const std::string path = Scenario::getScenarioPath({dataRoot + "scenarios"}, scenarioName);
  if (path.empty()) throw korvane_runtime_error("Scenario not found [" + scenarioName + "]", true);
  return path;
}

}  // namespace

void fillScenarioSettings(const std::string &dataRoot, const std::string &scenarioName,
                          GameSettings *settings) {
  const std::vector<std::string> folders = {dataRoot + "scenarios"};
  const std::string path = scenarioPath(dataRoot, scenarioName);
  ScenarioInfo info;
  Scenario::loadScenarioInfo(path, &info, false);
  Scenario::fillGameSettings(folders, &info, settings, info.description);
}

void findJoinedScenario(const std::string &dataRoot, GameSettings *settings) {
  if (settings->getScenario().empty()) return;
  settings->setScenarioDir(scenarioPath(dataRoot, settings->getScenario()));
}

void printShownMessages(Game &game) {
  ScriptManager *scripts = game.getScriptManager();
  if (scripts == nullptr) return;
  while (!scripts->getMessageQueueEmpty()) {
    const GraphicMessageBox *box = scripts->getMessageBox();
    std::printf("message [%s] %s\n", box->getHeader().c_str(), box->getText().c_str());
    // Flushed per message, since output to a pipe or file is otherwise held back until the buffer
    // fills.
    std::fflush(stdout);
    scripts->onMessageBoxOk(true);
  }
}

}  // namespace KorvaneMatchRun
