// The match tool's scenario runs: the settings a scenario makes (in place of a settings file),
// and the scenario messages the match shows, printed as a player would read them.
#pragma once

#include <string>

namespace Vrell {
namespace Game {
class Game;
class GameSettings;
}  // namespace Game
}  // namespace Vrell

namespace KorvaneMatchRun {

// The settings of the scenario of that name under the data root's "scenarios" folder; throws
// naming the scenario when there is none.
void fillScenarioSettings(const std::string &dataRoot, const std::string &scenarioName,
                          Vrell::Game::GameSettings *settings);

// A client learns the scenario's name from the host, not where it lies here: the scenario of
// that name under the data root's "scenarios" folder, as the lobby finds it. Nothing without a
// scenario; throws naming the scenario when this data root has none of that name.
void findJoinedScenario(const std::string &dataRoot, Vrell::Game::GameSettings *settings);

// Prints each scenario message the match shows ("message [header] text") and closes it, as the
// player's click would, so that the next one shows.
void printShownMessages(Vrell::Game::Game &game);

}  // namespace KorvaneMatchRun
