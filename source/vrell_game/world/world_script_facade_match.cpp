// What scenario scripts do with the match around the world: selection, markers and highlights,
// console lines, pause, sound and video, and the system macros. Scripts come with downloaded
// scenarios: a marker's faction index and a sound or video name are checked before use.
#include <cstdio>
#include <memory>
#include <string>

#include "game/console.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "game/marked_cell.h"
#include "game/script_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "sound/sound.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "util/properties.h"
#include "util/system_flags.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::Properties;
using Shared::Util::SystemFlags;

namespace {

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

// Whether the text holds ".." as a whole path segment.
bool climbsOut(const std::string &text) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of("/\\", begin);
    if (end == std::string::npos) end = text.size();
    if (text.compare(begin, end - begin, "..") == 0) return true;
    begin = end + 1;
  }
  return false;
}

// The tags that name the game's content: a script may reach its sounds and videos through them.
// Every other path tag names the player's own folders or names ($HOME, $APPDATA, $USERNAME and
// their kin), which a downloaded script has no business with.
bool isContentTag(const std::string &tag) {
  static const char *const contentTags[] = {"{TECHTREEPATH}",        "{SCENARIOPATH}",
                                            "{TUTORIALPATH}",        "$APPLICATIONPATH",
                                            "%%APPLICATIONPATH%%",   "{APPLICATIONPATH}",
                                            "$APPLICATIONDATAPATH",  "%%APPLICATIONDATAPATH%%",
                                            "{APPLICATIONDATAPATH}", "$GAMEVERSION"};
  for (const char *contentTag : contentTags) {
    if (tag == contentTag) return true;
  }
  return false;
}

// The first tag of the player's own that the text holds, empty when it holds none.
std::string foreignTagIn(const std::string &text) {
  for (const auto &tag : Properties::buildTagReplacementMap()) {
    if (!isContentTag(tag.first) && text.find(tag.first) != std::string::npos) return tag.first;
  }
  return "";
}

// A name that begins at the root of a drive or of the file system, in either separator.
bool isAbsolute(const std::string &text) {
  if (!text.empty() && (text[0] == '/' || text[0] == '\\')) return true;
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// A URL's scheme ("http:", "file:") at the start, or a "://" anywhere: the video back end opens
// addresses, and a downloaded scenario must not make every peer fetch from the network.
bool namesAnAddress(const std::string &text) {
  if (text.find("://") != std::string::npos) return true;
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isLetter(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Whether the text begins with a path tag that names a folder, which then anchors what follows
// it; a tag that expands to nothing would leave an absolute rest as it stands.
bool beginsWithTag(const std::string &text) {
  for (const auto &tag : Properties::buildTagReplacementMap()) {
    if (!tag.second.empty() && text.compare(0, tag.first.size(), tag.first) == 0) return true;
  }
  return false;
}

// The key's text with its path tags expanded, and whether a tag was.
bool expandTags(std::string &text) {
  return Properties::expandTagsInValue(text);
}

}  // namespace

std::string World::expandScriptFileName(const std::string &file, const char *action) const {
  // What the script wrote itself: every tag taken out, so that a data folder a tag names
  // ("../data") stays allowed.
  Properties::PropertyMap noTags = Properties::buildTagReplacementMap();
  for (auto &tag : noTags) tag.second.clear();
  std::string ownPart = file;
  Properties::expandTagsInValue(ownPart, &noTags);
  if (climbsOut(ownPart)) {
    throw korvane_runtime_error("Invalid file name from a script (it leaves its folder): " + file);
  }
  if (isAbsolute(file) || (!beginsWithTag(file) && isAbsolute(ownPart))) {
    throw korvane_runtime_error("Invalid file name from a script (it is an absolute path): " +
                                file);
  }
  if (namesAnAddress(ownPart)) {
    throw korvane_runtime_error("Invalid file name from a script (it names a network address): " +
                                file);
  }
  if (const std::string tag = foreignTagIn(file); !tag.empty()) {
    throw korvane_runtime_error("Invalid file name from a script (the path tag " + tag +
                                " names no content folder): " + file);
  }
  std::string expanded = file;
  expandTags(expanded);
  if (verbose()) {
    std::printf("\n\n%s changed: %d [%s] [%s]\n\n", action, expanded != file, file.c_str(),
                expanded.c_str());
  }
  return expanded;
}

bool World::selectUnit(int unitId) {
  Unit *unit = findUnitById(unitId);
  return unit != nullptr && game != nullptr && game->addUnitToSelection(unit);
}

void World::unselectUnit(int unitId) {
  const Unit *unit = findUnitById(unitId);
  if (unit != nullptr && game != nullptr) game->removeUnitFromSelection(unit);
}

void World::addUnitToGroupSelection(int unitId, int groupIndex) {
  Unit *unit = findUnitById(unitId);
  if (unit != nullptr && game != nullptr) game->addUnitToGroupSelection(unit, groupIndex);
}

void World::removeUnitFromGroupSelection(int unitId, int groupIndex) {
  if (game != nullptr) game->removeUnitFromGroupSelection(unitId, groupIndex);
}

void World::recallGroupSelection(int groupIndex) {
  if (game != nullptr) game->recallGroupSelection(groupIndex);
}

void World::highlightUnit(int unitId, float radius, float thickness,
                          const Shared::Graphics::Vec4f &color) {
  if (findUnitById(unitId) == nullptr) {
    throw korvane_runtime_error("Can not find unit to set highlight unitId = " +
                                std::to_string(unitId));
  }
  if (game != nullptr) game->addUnitHighlight(unitId, radius, thickness, color);
}

void World::unhighlightUnit(int unitId) {
  if (findUnitById(unitId) == nullptr) {
    throw korvane_runtime_error("Can not find unit to set highlight unitId = " +
                                std::to_string(unitId));
  }
  if (game != nullptr) game->removeUnitHighlight(unitId);
}

const Faction *World::markerFaction(int factionIndex, const char *operation) const {
  if (factionIndex < 0) return nullptr;
  if (factionIndex >= getFactionCount()) {
    throw korvane_runtime_error(std::string("Invalid faction index in ") + operation + ": " +
                                std::to_string(factionIndex));
  }
  return factions[static_cast<std::size_t>(factionIndex)];
}

namespace {

MarkedCell markerAt(const SurfaceCell *sc, const Faction *faction, const std::string &note) {
  MarkedCell cell;
  cell.targetPos = Vec2i(static_cast<int>(sc->getVertex().x), static_cast<int>(sc->getVertex().z));
  cell.faction = faction;
  cell.factionIndex = faction != nullptr ? faction->getIndex() : -1;
  cell.playerIndex = faction != nullptr ? faction->getStartLocationIndex() : -1;
  cell.note = note;
  // In world updates, as a marker lives when it is made.
  cell.aliveCount = 200;
  return cell;
}

// The surface cell that holds the cell: halved toward minus infinity, so that a cell left of or
// above the map lies off it too instead of being rounded onto its first surface cell.
Vec2i markerSurfacePos(const Vec2i &pos) {
  const auto half = [](int v) { return v >= 0 ? v / 2 : -((-(v + 1)) / 2) - 1; };
  return Vec2i(half(pos.x), half(pos.y));
}

const SurfaceCell *markerSurfaceCell(const Map &map, const Vec2i &surfacePos) {
  const SurfaceCell *sc =
      map.isInsideSurface(surfacePos) ? map.getSurfaceCell(surfacePos) : nullptr;
  if (sc == nullptr) throw korvane_runtime_error("sc == NULL");
  return sc;
}

}  // namespace

void World::addCellMarker(const Vec2i &pos, int factionIndex, const std::string &note,
                          const std::string &) {
  const Faction *faction = markerFaction(factionIndex, "addCellMarker");
  const Vec2i surfacePos = markerSurfacePos(pos);
  const MarkedCell cell = markerAt(markerSurfaceCell(map, surfacePos), faction, note);
  if (scriptManager != nullptr) scriptManager->countCellMarker(surfacePos);
  if (game != nullptr) game->addCellMarker(surfacePos, cell);
}

void World::showMarker(const Vec2i &pos, int factionIndex, const std::string &note,
                       int flashCount) {
  const Faction *faction = markerFaction(factionIndex, "showMarker");
  const Vec2i surfacePos = markerSurfacePos(pos);
  MarkedCell cell = markerAt(markerSurfaceCell(map, surfacePos), faction, note);
  // The script's flash count is the highlight's life.
  if (flashCount > 0) cell.aliveCount = flashCount;
  if (game != nullptr) game->showMarker(surfacePos, cell);
}

void World::removeCellMarker(const Vec2i &pos, int factionIndex) {
  const Faction *faction = markerFaction(factionIndex, "removeCellMarker");
  const Vec2i surfacePos = markerSurfacePos(pos);
  if (scriptManager != nullptr) scriptManager->uncountCellMarker(surfacePos);
  if (game != nullptr) game->removeCellMarker(surfacePos, faction);
}

void World::addConsoleText(const std::string &key) {
  if (game != nullptr && game->getConsole() != nullptr) {
    game->getConsole()->addStdScenarioMessage(key, false);
  }
}

void World::addConsoleRawText(const std::string &text) {
  if (game != nullptr && game->getConsole() != nullptr) {
    game->getConsole()->addLine(text, false, -1, Shared::Graphics::Vec4f(1.0f, 1.0f, 1.0f, 1.0f),
                                false, false);
  }
}

void World::togglePauseGame(bool pause, bool forceAllowPauseStateChange) {
  if (game != nullptr) game->setPaused(pause, forceAllowPauseStateChange, false, false);
}

void World::playStaticSound(const std::string &file) {
  const std::string name = expandScriptFileName(file, "Play static sound");
  auto found = staticSounds.find(name);
  if (found == staticSounds.end()) {
    auto sound = std::make_unique<Shared::Sound::StaticSound>();
    sound->load(name);
    found = staticSounds.emplace(name, std::move(sound)).first;
  }
  SoundRenderer::getInstance().playFx(found->second.get());
}

void World::playStreamingSound(const std::string &file) {
  const std::string name = expandScriptFileName(file, "Play streaming sound");
  auto found = streamingSounds.find(name);
  if (found == streamingSounds.end()) {
    auto sound = std::make_unique<Shared::Sound::StrSound>();
    sound->open(name);
    // Its own successor: the music loops.
    sound->setNext(sound.get());
    found = streamingSounds.emplace(name, std::move(sound)).first;
  }
  SoundRenderer::getInstance().playMusic(found->second.get());
}

void World::stopStreamingSound(const std::string &file) {
  const std::string name = expandScriptFileName(file, "Stop streaming sound");
  const auto found = streamingSounds.find(name);
  if (found != streamingSounds.end()) SoundRenderer::getInstance().stopMusic(found->second.get());
}

void World::stopAllSound() {
  SoundRenderer::getInstance().stopAllSounds(0);
}

void World::playStaticVideo(const std::string &file) {
  const std::string name = expandScriptFileName(file, "Play static video");
  if (game != nullptr) game->playStaticVideo(name);
}

void World::playStreamingVideo(const std::string &file) {
  const std::string name = expandScriptFileName(file, "Play streaming video");
  if (game != nullptr) game->playStreamingVideo(name);
}

void World::stopStreamingVideo(const std::string &file) {
  const std::string name = expandScriptFileName(file, "Stop streaming video");
  if (game != nullptr) game->stopStreamingVideo(name);
}

void World::stopAllVideo() {
  if (game != nullptr) game->stopAllVideo();
}

std::string World::getSystemMacroValue(const std::string &key) const {
  std::string result = key;
  if (!expandTags(result)) {
    result.clear();
    const GameSettings *gs = getGameSettings();
    if (key == "$SCENARIO_PATH" && gs != nullptr) {
      result = Shared::PlatformCommon::getDirectoryFromPath(gs->getScenarioDir());
    }
  }
  if (verbose()) std::printf("system macro key [%s] returning [%s]\n", key.c_str(), result.c_str());
  return result;
}

}  // namespace Game
}  // namespace Vrell
