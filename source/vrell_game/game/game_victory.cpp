// When a match is decided and who won it: the once-a-second checks over the defeat test, the
// decision taken when a watching peer leaves, and the end view and boxes that follow.
#include <set>
#include <string>

#include "game/chat_manager.h"
#include "game/game.h"
#include "game/game_camera.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "network/network_manager.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

namespace {

// The camera may climb this high over the decided match outside network games.
constexpr float endViewMaxHeight = 500.0f;
// A lone observer's camera backs off this far to look over the whole field.
constexpr float lonelyObserverZoomOut = -300.0f;

bool isObserver(const Faction *faction) {
  return faction->getPersonalityType() == factionPersonalityObserver;
}

}  // namespace

bool Game::localPlayerOnlyWatches() const {
  // The mode is tested first, so on a headless host the local faction is not looked up at all.
  return masterserverMode || isObserver(world->getFaction(world->getThisFactionIndex()));
}

// A headless host's local index names some player's slot, so no faction is passed over there;
// an observer at the local index is.
bool Game::skipsFactionAsWatcher(int factionIndex) const {
  return !masterserverMode && factionIndex == world->getThisFactionIndex() &&
         isObserver(world->getFaction(factionIndex));
}

// In a network game the end view opens only if the setup asks for it, and the camera is left alone
// even then. Team chat is switched off only for a local player who lost, in either kind of game.
void Game::enterEndView(bool localPlayerLost) {
  const bool networkGame = gameSettings.isNetworkGame();
  if (networkGame && !gameSettings.getEnableObserverModeAtEndGame()) return;
  if (!networkGame) {
    Renderer::getInstance().setPhotoMode(true);
    gameCamera->setMaxHeight(endViewMaxHeight);
  }
  if (localPlayerLost) chatManager->setDisableTeamMode(true);
}

// Decides by teams: the match is over once at most one team has an undefeated faction. With teams
// 0, 0 and 1 and the last faction defeated, the set is {0} and both factions of team 0 win. If
// nobody survives, the match is decided too, without a winner.
bool Game::decideForWatchers() {
  std::set<int> survivingTeams;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    if (skipsFactionAsWatcher(i) || isFactionDefeated(i)) continue;
    survivingTeams.insert(world->getFaction(i)->getTeam());
  }
  if (survivingTeams.size() > 1) return false;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    if (skipsFactionAsWatcher(i)) continue;
    // Goes by team and not by the faction's own survival, so a defeated member of the surviving
    // team wins with it.
    if (survivingTeams.count(world->getFaction(i)->getTeam()) > 0) getStats()->setVictorious(i);
  }
  return true;
}

void Game::zoomOutOverLonelyObserver() {
  if (world->getFactionCount() == 1 && isObserver(world->getFaction(0))) {
    gameCamera->zoom(lonelyObserverZoomOut);
  }
}

// Tries three cases in order: a watching local side, a defeated local player, and a local player
// with no opponent left. It sets gameOver but does not test it, so the caller must stop calling
// once the match is decided.
void Game::checkStandardVictory() {
  if (world->getFactionCount() <= 0) return;
  if (localPlayerOnlyWatches()) {
    if (!decideForWatchers()) return;
    gameOver = true;
    enterEndView(false);
    scriptManager->onGameOver(true);
    // With nobody but the observer in the match there is no result to announce, so the camera
    // backs off in place of the box.
    if (world->getFactionCount() == 1 && isObserver(world->getFaction(0))) {
      zoomOutOverLonelyObserver();
    } else {
      showWinMessageBox();
    }
    return;
  }

  const Faction *local = world->getFaction(world->getThisFactionIndex());
  // Tested before the opponents: if both sides fall by the same check, the local player has lost.
  if (isFactionDefeated(local)) {
    for (int i = 0; i < world->getFactionCount(); ++i) {
      const Faction *faction = world->getFaction(i);
      // All non-allied players are marked as winners, including those already defeated; observers
      // are not.
      if (!isObserver(faction) && !local->isAlly(faction)) getStats()->setVictorious(i);
    }
    gameOver = true;
    enterEndView(true);
    scriptManager->onGameOver(false);
    showLoseMessageBox();
    return;
  }

  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    // A single undefeated opponent keeps the match going. Observers are passed over, or their
    // presence would prevent a win.
    if (!isObserver(faction) && !isFactionDefeated(faction) && !local->isAlly(faction)) return;
  }
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    if (!isObserver(faction) && local->isAlly(faction)) getStats()->setVictorious(i);
  }
  gameOver = true;
  enterEndView(false);
  scriptManager->onGameOver(true);
  showWinMessageBox();
}

// Here the script alone decides: the winners come from its per-faction flags and the defeat test
// is not consulted, so several factions or none may win.
void Game::checkScriptedVictory() {
  if (!scriptManager->getGameOver()) return;
  gameOver = true;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    if (scriptManager->getPlayerModifiers(i)->getWinner()) getStats()->setVictorious(i);
  }
  enterEndView(false);
  const bool localWon =
      scriptManager->getPlayerModifiers(world->getThisFactionIndex())->getWinner();
  // The same result goes to the script and selects the box, so the two agree.
  scriptManager->onGameOver(localWon);
  if (localWon) {
    showWinMessageBox();
  } else {
    showLoseMessageBox();
  }
}

void Game::decideWinnersOnExit() {
  if (!decideForWatchers()) return;
  // Has to be read before gameOver is set. If the match was already decided, the winners are
  // marked and the end view entered again, but the script is not told a second time.
  const bool firstDecision = !gameOver;
  gameOver = true;
  enterEndView(false);
  if (firstDecision) scriptManager->onGameOver(true);
  zoomOutOverLonelyObserver();
}

void Game::showLoseMessageBox() {
  Lang &lang = Lang::getInstance();
  NetworkManager &network = NetworkManager::getInstance();
  // Leaving would affect others only when this peer is the server and clients are connected, so
  // only then does the box ask the server's question.
  const bool hostOfNetworkGame =
      network.isNetworkGameWithConnectedClients() && network.getNetworkRole() == nrServer;
  showMessageBox(
      lang.get("YouLose") + " " + lang.get(hostOfNetworkGame ? "ExitGameServer?" : "ExitGame?"),
      lang.get("BattleOver"), false);
}

void Game::showWinMessageBox() {
  Lang &lang = Lang::getInstance();
  // A watcher has no victory of its own, so the text says that the game is over and not that the
  // player won.
  showMessageBox(
      lang.get(localPlayerOnlyWatches() ? "GameOver" : "YouWin") + " " + lang.get("ExitGame?"),
      lang.get("BattleOver"), false);
}

}  // namespace Game
}  // namespace Vrell
