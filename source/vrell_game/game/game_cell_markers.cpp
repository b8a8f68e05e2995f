// The cell markers, highlighted cells and unit highlights of a match: adding and removing them
// here and passing them to the peers, and taking in what the peers sent.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "game/console.h"
#include "game/game.h"
#include "game/logged_rethrow.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// Markers a player may have on the map at once.
constexpr int maxMarkersPerPlayer = 5;

void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty: it would match everywhere and the
  // loop would never end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

int markerFactionIndex(const MarkedCell &cell) {
  // The pointer takes precedence; the stored index answers only for a marker without one.
  return cell.faction != nullptr ? cell.faction->getIndex() : cell.factionIndex;
}

Vec2i surfaceKey(const Vec2i &targetPos) {
  // One surface cell covers two by two map cells: (6, 4) and (7, 5) both give (3, 2), and so share
  // one marker.
  return Vec2i(targetPos.x / 2, targetPos.y / 2);
}

}  // namespace

const Faction *Game::localFaction() const {
  const int index = world->getThisFactionIndex();
  // An index outside the factions gives null, which callers have to expect.
  if (index < 0 || index >= world->getFactionCount()) return nullptr;
  return world->getFaction(index);
}

int Game::markerCountOf(int playerIndex) const {
  return static_cast<int>(
      std::count_if(cellMarkers.begin(), cellMarkers.end(),
                    [&](const auto &entry) { return entry.second.playerIndex == playerIndex; }));
}

void Game::startMarkCell() {
  const Faction *faction = localFaction();
  // Markers are counted by the player's start location, not by the faction's index; without a
  // local faction the count is that of player -1.
  const int playerIndex = faction != nullptr ? faction->getStartLocationIndex() : -1;
  // With four markers the mode still starts, with five it is refused. The limit for local markers
  // is tested here, before a cell is chosen, and not again in addMarkedCell.
  if (markerCountOf(playerIndex) >= maxMarkersPerPlayer) {
    console->addLine(
        Lang::getInstance().get("MaxMarkerCount") + " " + std::to_string(maxMarkersPerPlayer),
        false, -1, Vec3f(1.0f, 1.0f, 1.0f), false, false);
    return;
  }
  markCellMode = true;
}

void Game::addMarkedCell(const Vec2i &surfacePos, MarkedCell cell) {
  std::string note = cell.getNote();
  // A backslash followed by n, typed as two characters, becomes a real line break, and the next
  // line does the same for tabs. The peers are sent the converted note.
  if (note.find("\\n") != std::string::npos) replaceAll(note, "\\n", "\n");
  replaceAll(note, "\\t", "\t");
  cell.setNote(note);
  // A marker already on this surface cell is replaced, whoever placed it.
  cellMarkers[surfacePos] = cell;
  // The map position is sent, not the surface position: the receiving side derives the key with
  // surfaceKey.
  NetworkManager::getInstance().getGameNetworkInterface()->sendMarkCellMessage(
      cell.targetPos, cell.faction != nullptr ? cell.faction->getIndex() : -1, note,
      cell.faction != nullptr ? cell.faction->getStartLocationIndex() : -1);
  Renderer::getInstance().invalidateRenderCaches();
}

void Game::removeMarkedCell(const Vec2i &surfacePos, const Faction *faction) {
  world->getMap()->getSurfaceCell(surfacePos);
  const auto found = cellMarkers.find(surfacePos);
  // Only the faction that owns the marker removes it; a null faction matches a marker that has
  // none.
  if (found != cellMarkers.end() && found->second.faction == faction) {
    // Copied before the erase, which invalidates the iterator, because the message still needs it.
    const Vec2i targetPos = found->second.targetPos;
    cellMarkers.erase(found);
    NetworkManager::getInstance().getGameNetworkInterface()->sendUnMarkCellMessage(
        targetPos, faction != nullptr ? faction->getIndex() : -1);
  }
  Renderer::getInstance().invalidateRenderCaches();
}

void Game::addHighlightedCell(MarkedCell cell) {
  // A faction has one highlight at a time, and a new one replaces it. Highlights with a negative
  // index belong to no faction and may pile up until they expire.
  if (cell.factionIndex >= 0) {
    std::erase_if(cellHighlights, [&](const MarkedCell &highlight) {
      return highlight.factionIndex == cell.factionIndex;
    });
  }
  // A life of 0 or less would expire at the next countdown, so it becomes the default.
  if (cell.aliveCount < 1) cell.aliveCount = MarkedCell::defaultLife;
  cellHighlights.push_back(cell);
  // A headless host has no faction of its own: nobody hears the sonar there.
  const Faction *own = localFaction();
  if (own == nullptr) return;
  // Only the local player's team hears a faction's highlight; one without a faction is heard by
  // everyone. A caller with just an index must therefore resolve the pointer first.
  if (cell.faction == nullptr || cell.faction->getTeam() == own->getTeam()) {
    SoundRenderer::getInstance().playFx(CoreData::getInstance().getMarkerSound());
  }
}

void Game::highlightCell(const Vec2i &, const MarkedCell &cell) {
  // The surface position is unused, since highlights are kept in a list and carry their own
  // target.
  addHighlightedCell(cell);
  NetworkManager::getInstance().getGameNetworkInterface()->sendHighlightCellMessage(
      cell.targetPos, cell.factionIndex);
}

void Game::processInputText(const std::string &text, bool cancelled) {
  // Cleared before the cancel test, so the input ends either way; a cancelled note places no
  // marker and sends nothing.
  markerNoteInputActive = false;
  if (cancelled) return;
  pendingMarker.setNote(text);
  addMarkedCell(pendingMarkerSurfacePos, pendingMarker);
}

void Game::addCellMarker(const Vec2i &surfacePos, const MarkedCell &cell) {
  addMarkedCell(surfacePos, cell);
}

void Game::showMarker(const Vec2i &surfacePos, const MarkedCell &cell) {
  highlightCell(surfacePos, cell);
}

void Game::removeCellMarker(const Vec2i &surfacePos, const Faction *faction) {
  removeMarkedCell(surfacePos, faction);
}

void Game::addUnitHighlight(int unitId, float radius, float thickness,
                            const Shared::Graphics::Vec4f &color) {
  // A second highlight for the same unit replaces the first.
  unitHighlightList[unitId] = UnitHighlightInfo{radius, thickness, color};
}

void Game::removeUnitHighlight(int unitId) {
  unitHighlightList.erase(unitId);
}

// A peer's record indexes the factions and the map: one that points outside them is dropped.
bool Game::acceptReceivedCell(const Vec2i &targetPos, int factionIndex, const char *kind) const {
  const Map *map = world->getMap();
  // Only the upper bound of the index is tested: a negative one means no faction and is let
  // through, so callers check the sign before they look the faction up.
  if (factionIndex >= world->getFactionCount() || !map->isInside(targetPos) ||
      !map->isInsideSurface(surfaceKey(targetPos))) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_FORMAT
                             " dropped a received %s at [%d,%d] of faction %d\n",
                             KORVANE_LOCATION_ARGS, kind, targetPos.x, targetPos.y, factionIndex);
    return false;
  }
  return true;
}

void Game::updateNetworkMarkedCells() {
  try {
    GameNetworkInterface *network = NetworkManager::getInstance().getGameNetworkInterface();
    if (network->getMarkedCellList(false).empty()) return;
    for (MarkedCell cell : network->getMarkedCellList(true)) {
      if (!acceptReceivedCell(cell.targetPos, cell.factionIndex, "marker")) continue;
      // The record's index is turned into this side's own faction object.
      if (cell.factionIndex >= 0) cell.faction = world->getFaction(cell.factionIndex);
      const Vec2i key = surfaceKey(cell.targetPos);
      const auto existing = cellMarkers.find(key);
      // Marking the same cell again does not raise the player's count, so it is allowed at the
      // limit: a player with five markers may rewrite one, while a sixth cell is dropped.
      const bool replacesOwn =
          existing != cellMarkers.end() && existing->second.playerIndex == cell.playerIndex;
      if (cell.playerIndex >= 0 && !replacesOwn &&
          markerCountOf(cell.playerIndex) >= maxMarkersPerPlayer) {
        SystemFlags::handleDebug(SystemFlags::debugError,
                                 KORVANE_LOCATION_FORMAT " dropped a marker of player %d past %d\n",
                                 KORVANE_LOCATION_ARGS, cell.playerIndex, maxMarkersPerPlayer);
        continue;
      }
      // Stored directly and not through addMarkedCell, which would send the marker out again.
      cellMarkers[key] = cell;
    }
  } catch (const std::exception &e) {
    KORVANE_LOG_AND_RETHROW(KORVANE_LOCATION_SHORT_FORMAT, e);
  }
}

void Game::updateNetworkUnMarkedCells() {
  try {
    GameNetworkInterface *network = NetworkManager::getInstance().getGameNetworkInterface();
    if (network->getUnMarkedCellList(false).empty()) return;
    for (const UnMarkedCell &cell : network->getUnMarkedCellList(true)) {
      if (!acceptReceivedCell(cell.targetPos, cell.factionIndex, "removal")) continue;
      // Only the marker's own faction takes it away, as on the peer that placed it.
      const auto found = cellMarkers.find(surfaceKey(cell.targetPos));
      // Compared by index, because the received record names its faction by index only.
      if (found != cellMarkers.end() && markerFactionIndex(found->second) == cell.factionIndex) {
        cellMarkers.erase(found);
      }
    }
  } catch (const std::exception &e) {
    KORVANE_LOG_AND_RETHROW(KORVANE_LOCATION_SHORT_FORMAT, e);
  }
}

void Game::updateNetworkHighligtedCells() {
  try {
    GameNetworkInterface *network = NetworkManager::getInstance().getGameNetworkInterface();
    // The countdown stands before the early return, so highlights age even when nothing has
    // arrived. It runs backwards because an erase shifts only entries already visited. A life of 1
    // drops to 0 and stays for this call, then goes at the next.
    for (std::size_t i = cellHighlights.size(); i-- > 0;) {
      if (--cellHighlights[i].aliveCount < 0) {
        cellHighlights.erase(cellHighlights.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (network->getHighlightedCellList(false).empty()) return;
    for (MarkedCell cell : network->getHighlightedCellList(true)) {
      if (!acceptReceivedCell(cell.targetPos, cell.factionIndex, "highlight")) continue;
      if (cell.factionIndex >= 0) cell.faction = world->getFaction(cell.factionIndex);
      // Added after the countdown, so a new highlight keeps its full life in this call.
      // highlightCell would send it back to the peers.
      addHighlightedCell(cell);
    }
  } catch (const std::exception &e) {
    KORVANE_LOG_AND_RETHROW(KORVANE_LOCATION_SHORT_FORMAT, e);
  }
}

}  // namespace Game
}  // namespace Vrell
