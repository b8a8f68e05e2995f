// The drawing side of the match: one frame, the debug statistics and the headless dump.
#include <cstdio>
#include <ctime>
#include <sstream>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_2d_pass.h"
#include "game/game_3d_pass.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "gui/gui.h"
#include "menu/main_menu.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/time_flow.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::formatText;
using Shared::Util::ScopeTimer;
using Shared::Util::SystemFlags;

namespace {

// Rounds to two decimals, so 3.14159 becomes "3.14"; the statistics use it to keep their numbers
// short.
std::string twoDecimals(double value) {
  return formatText("%.2f", value);
}

// Ends a timed step of a pass, logged under the performance log when it took any time at all;
// the next step starts now. The line names the function without its scopes.
void endStep(ScopeTimer &timer, int renderFps, const char *function, int line, const char *label) {
  // With the performance log off, the call ends here, so the passes can call this after each step
  // without testing the flag themselves.
  if (!timer.on()) return;
  // The phase ends before the threshold is tested, so a step too short to be logged still does not
  // add its time to the next one.
  const long long millis = static_cast<long long>(timer.endPhase());
  if (millis > 0) {
    SystemFlags::handleDebug(SystemFlags::debugPerformance,
                             KORVANE_LOCATION_FORMAT " renderFps = %d took msecs: %lld [%s]\n",
                             KORVANE_SOURCE_FILE, KORVANE_NAME_ARGS(function), line, renderFps,
                             millis, label);
  }
}

// The leading space lets the text be appended straight to a player's name: ctCpuUltra adds " CPU
// Ultra". Control types without a case here add nothing.
const char *cpuControlText(ControlType control) {
  switch (control) {
    case ctCpuEasy:
      return " CPU Easy";
    case ctCpu:
      return " CPU Normal";
    case ctCpuUltra:
      return " CPU Ultra";
    case ctCpuMega:
      return " CPU Mega";
    default:
      return "";
  }
}

}  // namespace

// Counters and world statistics advance in both modes. After that a normal match draws through
// renderWorker, while a headless one checks that somebody is still connected and prints its
// statistics from time to time.
void Game::render() {
  // Only a fresh match moves the camera to the start position. A resumed one keeps the camera that
  // the save brought, and the flag is cleared in both cases.
  if (isFirstRender) {
    isFirstRender = false;
    if (!resumedFromSave) {
      gameCamera->setState(GameCamera::csGame);
      restoreToStartXY();
    }
  }
  canRender(true);
  incrementFps();
  ++renderFps;
  ++framesRendered;
  // Runs before the two modes part, so that a headless match keeps its unit and frame figures too.
  updateWorldStatistics();

  if (!masterserverMode) {
    renderWorker();
    return;
  }

  // Slots are looked up by a faction's start location, not by its index in the world. Without a
  // server interface the count stays 0, which ends the match below.
  int connectedClients = 0;
  if (ServerInterface *server = NetworkManager::getInstance().getServerInterface(false)) {
    for (int i = 0; i < world->getFactionCount(); ++i) {
      ConnectionSlot *slot = server->getSlot(world->getFaction(i)->getStartLocationIndex());
      if (slot != nullptr && slot->isConnected()) ++connectedClients;
    }
  }
  // This only requests the quit; the return skips the dump for a match that nobody follows.
  if (world->getFactionCount() == 0 || connectedClients == 0) {
    quitRequested = true;
    return;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // The stamp moves to the current time, not on by one interval, so after a long pause one dump is
  // printed rather than several in a row.
  if (now - lastMasterServerGameStatsDump >= gameStatsDumpIntervalSeconds) {
    lastMasterServerGameStatsDump = now;
    std::map<int, std::string> factionTexts;
    std::printf("== Current in-game stats (interval %d) ==\n%s\n", gameStatsDumpIntervalSeconds,
                buildDebugStatistics(factionTexts).c_str());
    // Output that goes to a pipe or a file is usually buffered in blocks; without the flush the
    // statistics could show up much later.
    std::fflush(stdout);
  }
}

// World time is passed on every frame, but units are counted at most once per second of wall-clock
// time: at 60 frames a second, one frame counts and the other 59 return early. The highest unit
// count is therefore sampled, not followed frame by frame.
void Game::updateWorldStatistics() {
  Stats *stats = world->getStats();
  stats->setWorldTimeElapsed(world->getTimeFlow()->getTime());
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now == lastMaxUnitCalcTime) return;
  lastMaxUnitCalcTime = now;
  int units = 0;
  for (int i = 0; i < world->getFactionCount(); ++i) units += world->getFaction(i)->getUnitCount();
  // This figure is overwritten with the present count each time, while the maximum below can only
  // grow: counts of 40, 70 and 50 leave 50 here and 70 there.
  stats->setTotalEndGameConcurrentUnitCount(units);
  if (units > stats->getMaxConcurrentUnitCount()) stats->setMaxConcurrentUnitCount(units);
  stats->setFramesPlayed(world->getFrameCount());
}

void Game::renderWorker() {
  // Stands before the early return of the menu branch, so it also runs on frames that show the
  // in-game menu.
  MainMenu::releaseRetired();
  // An open menu replaces the whole frame: neither the two passes nor the buffer swap below run.
  if (inGameMenuState != nullptr) {
    inGameMenuState->render();
    return;
  }
  Renderer &renderer = Renderer::getInstance();
  // No menu state is open at this point, so a menu the renderer still holds is taken out before
  // anything is drawn.
  if (renderer.getInGameMenu() != nullptr) renderer.setInGameMenu(nullptr);

  ScopeTimer timer(SystemFlags::isEnabled(SystemFlags::debugPerformance));
  // The 3D pass clears the buffers, so the 2D pass has to follow it; the other way round its
  // drawing would be wiped.
  render3d();
  endStep(timer, renderFps, __func__, __LINE__, "render3d");
  render2d();
  endStep(timer, renderFps, __func__, __LINE__, "render2d");
  renderer.swapBuffers();
  endStep(timer, renderFps, __func__, __LINE__, "swap buffers");
}

void Game::render3d() {
  get3dPass().render3d(Renderer::getInstance());
}

// The pass is built anew for each use and copies the plain values, but it points at the match's
// own highlight map. It must not outlive the match.
Game3dPass Game::get3dPass() const {
  return {.teamColorMarkerMode = renderExtraTeamColor,
          .unitHighlights = &unitHighlightList,
          .lastRenderFps = lastRenderFps,
          .renderFps = renderFps};
}

// Works only from the values the pass was built with and the renderer. The steps build on each
// other: camera first, then the visible area, then lighting and shadows, and only after the clear
// the picture itself.
void Game3dPass::render3d(Renderer &renderer) const {
  ScopeTimer timer(SystemFlags::isEnabled(SystemFlags::debugPerformance));
  renderer.reset3d();
  endStep(timer, renderFps, __func__, __LINE__, "reset3d");
  renderer.loadGameCameraMatrix();
  endStep(timer, renderFps, __func__, __LINE__, "loadGameCameraMatrix");
  renderer.computeVisibleQuad();
  endStep(timer, renderFps, __func__, __LINE__, "computeVisibleQuad");
  renderer.setupLighting();
  endStep(timer, renderFps, __func__, __LINE__, "setupLighting");
  // Comes before clearBuffers, so that the clear starts the visible picture after the shadow
  // texture is finished.
  renderer.renderShadowsToTexture();
  endStep(timer, renderFps, __func__, __LINE__, "renderShadowsToTexture");
  renderer.clearBuffers();
  endStep(timer, renderFps, __func__, __LINE__, "clearBuffers");
  renderer.renderSurface();
  endStep(timer, renderFps, __func__, __LINE__, "renderSurface");
  renderer.renderSelectionEffects();
  endStep(timer, renderFps, __func__, __LINE__, "renderSelectionEffects");
  // The mode is a pair of bits: 1 draws rings before the units, 2 draws plates after them. Mode 3
  // passes both tests, mode 0 neither.
  if ((teamColorMarkerMode & 1) != 0) renderer.renderTeamRings();
  // Several steps share this label; the line number in the log entry tells them apart.
  endStep(timer, renderFps, __func__, __LINE__, "renderObjects");
  // A null pointer counts as no highlights. The map is copied, so the renderer gets the pass's own
  // map and not the match's.
  const std::map<int, UnitHighlightInfo> highlights =
      unitHighlights != nullptr ? *unitHighlights : std::map<int, UnitHighlightInfo>();
  renderer.renderScriptHighlights(highlights);
  renderer.renderMorphRings();
  endStep(timer, renderFps, __func__, __LINE__, "renderObjects");
  renderer.renderUnits();
  endStep(timer, renderFps, __func__, __LINE__, "renderUnits");
  if ((teamColorMarkerMode & 2) != 0) renderer.renderTeamPlates();
  endStep(timer, renderFps, __func__, __LINE__, "renderObjects");
  renderer.renderObjects();
  endStep(timer, renderFps, __func__, __LINE__, "renderObjects");
  renderer.renderWater();
  renderer.renderWaterSplashes();
  endStep(timer, renderFps, __func__, __LINE__, "renderWater");
  renderer.renderParticleManager(Shared::Graphics::rsGame);
  endStep(timer, renderFps, __func__, __LINE__, "renderParticleManager");
  renderer.renderMouse3d();
  endStep(timer, renderFps, __func__, __LINE__, "renderMouse3d");
  renderer.renderUnitsToBuild();
  endStep(timer, renderFps, __func__, __LINE__, "renderUnitsToBuild");
  renderer.setLastRenderFps(lastRenderFps);
}

void Game::render2d() {
  Renderer &renderer = Renderer::getInstance();
  renderGame2dPass(renderer, *this);
  // Checked after the 2D pass, so the player still exists while that pass reads the match, and is
  // released once its video no longer plays.
  if (videoPlayer != nullptr && !videoPlayer->isPlaying()) videoPlayer.reset();

  if (SystemFlags::isEnabled(SystemFlags::debugPerformance)) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // Building the statistics walks all factions, so they are logged at most once a second, not
    // with each frame.
    if (now - lastRenderLog2d >= 1) {
      lastRenderLog2d = now;
      // The call needs a map to fill; the log entry uses only the returned text.
      std::map<int, std::string> factionTexts;
      const std::string text = buildDebugStatistics(factionTexts);
      SystemFlags::handleDebug(SystemFlags::debugPerformance,
                               KORVANE_LOCATION_FORMAT " Statistics: %s\n",
                               KORVANE_BARE_LOCATION_ARGS, text.c_str());
    }
  }
}

// Returns the general figures as text and hands the player lines back separately through
// factionTexts. Headless mode leaves out whatever depends on mouse, camera or visible area.
std::string Game::buildDebugStatistics(std::map<int, std::string> &factionTexts) const {
  const bool headless = masterserverMode;
  Renderer &renderer = Renderer::getInstance();
  std::ostringstream out;
  if (!headless) {
    out << "MouseXY: " << mouseX << "," << mouseY << "\n";
    const Map *map = world->getMap();
    const Shared::Graphics::Vec2i surface = Map::toSurfaceCoords(mouseCellPos);
    // The mouse can point outside the map; the cell line is then left out.
    if (map->isInsideSurface(surface)) {
      out << "MouseXY cell coords: " << mouseCellPos.x << "," << mouseCellPos.y << "\n";
    }
    const Shared::Graphics::Vec2i posObjWorld = gui->getPosObjWorld();
    out << "PosObjWord: " << posObjWorld.x << "," << posObjWorld.y << "\n";
  }
  out << "Render FPS: " << lastRenderFps << "[" << avgRenderFps << "]\n";
  out << "Update FPS: " << lastUpdateFps << "[" << avgUpdateFps << "]\n";
  if (!headless) {
    const Shared::Graphics::Vec3f &pos = gameCamera->getPos();
    out << "GameCamera pos: " << twoDecimals(pos.x) << "," << twoDecimals(pos.y) << ","
        << twoDecimals(pos.z) << "\n";
  }
  // Turns frames into minutes. At 40 updates per second, 4700 frames are 117.5 seconds, shown as
  // 1.96; without the cast an integer division could drop the half second first.
  const double playMinutes =
      static_cast<double>(world->getStats()->getFramesToCalculatePlaytime()) /
      GameConstants::updateFps / 60.0;
  out << "Time: " << twoDecimals(world->getTimeFlow()->getTime()) << " ["
      << twoDecimals(playMinutes) << "]\n";
  if (SystemFlags::isLogThreadRunning()) {
    out << "Log buffer count: " << SystemFlags::getQueuedLogEntryCount() << "\n";
  }
  if (UnitUpdater *updater = world->getUnitUpdater(); updater != nullptr) {
    out << "UnitRangeCellsLookupItemCache: " << updater->getRangeCellsCacheReport() << "\n";
  }
  out << "ExploredCellsLookupItemCache: " << world->getExploredCellsCacheReport() << "\n";
  out << "FowAlphaCellsLookupItemCache: " << world->getFowAlphaCacheReport() << "\n";
  out << "Selection type: "
      << Shared::Util::toLowerCase(
             Config::getInstance().getString("SelectionType", Renderer::selectionTypeDefault))
      << "\n";
  out << "Map: " << gameSettings.getMap() << "\n";
  out << "Tileset: " << gameSettings.getTileset() << "\n";
  out << "Techtree: " << gameSettings.getTech() << "\n";
  if (!headless) {
    out << "Triangle count: " << renderer.getTriangleCount() << "\n";
    out << "Vertex count: " << renderer.getPointCount() << "\n";
  }
  out << "Frame count:" << world->getFrameCount() << "\n";

  int totalUnits = 0;
  for (int i = 0; i < world->getFactionCount(); ++i)
    totalUnits += world->getFaction(i)->getUnitCount();
  if (!headless) {
    const ViewQuad &quad = renderer.getVisibleQuad();
    out << "Visible quad:        ";
    for (const Shared::Graphics::Vec2i &p : quad.p) out << "(" << p.x << "," << p.y << ") ";
    out << "\n";
    const auto &p = quad.p;
    // Half the cross product of the two diagonals, p0 to p3 and p2 to p1. For p0 (0,0), p1 (0,10),
    // p2 (10,0), p3 (10,10) it gives (10*10 - 10*(-10)) / 2 = 100. Corners in the opposite order
    // turn the sign. The casts make the products floating point, so that large coordinates do not
    // overflow an int.
    const double area = (static_cast<double>(p[3].x - p[0].x) * (p[1].y - p[2].y) -
                         static_cast<double>(p[3].y - p[0].y) * (p[1].x - p[2].x)) /
                        2.0;
    out << "Visible quad area:        " << twoDecimals(area) << "\n";
    const ViewContentsCache &view = renderer.getViewContents(false);
    out << "Visible unit count: " << view.viewUnits.size() << " total: " << totalUnits << "\n";
    out << "Visible object count: " << view.viewObjects.size() << "\n";
  } else {
    out << "Total unit count: " << totalUnits << "\n";
  }

  // A caller may pass the same map again; entries of factions from an earlier call must not
  // remain.
  factionTexts.clear();
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    // Name and UUID are looked up by the faction's own index, while the finished text is stored
    // under its position in the world's list.
    const uint32_t index = static_cast<uint32_t>(faction->getIndex());
    std::string text = gameSettings.getNetworkPlayerName(index) + " [" +
                       gameSettings.getNetworkPlayerUUID(index) + "]";
    text += cpuControlText(faction->getControlType());
    // A faction without a type gets an empty name instead of a null access.
    const std::string typeName =
        faction->getType() != nullptr ? faction->getType()->getName(false) : std::string();
    text += " [" + formatNameForDisplay(typeName) + " team: " + std::to_string(faction->getTeam()) +
            "]";
    factionTexts[i] = text;
  }
  return out.str();
}

}  // namespace Game
}  // namespace Vrell
