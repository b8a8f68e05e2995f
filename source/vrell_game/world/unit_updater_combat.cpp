// The target searches of the unit updater, the range cells they share, the attack warnings they
// raise, and the handlers of attack, guard (attack stopped) and the idle unit's reactions.

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include "ai/path_finder.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/particle_damager.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Platform::ScopedMutexLock;
namespace DetMath = Shared::Util::DetMath;

namespace {

// Computer players that answer an attacker: "CpuUltra" and "CpuMega", local or over the network.
bool hitsBackAtAttackers(const Faction *faction) {
  const ControlType control = faction->getControlType();
  return control == ctCpuUltra || control == ctCpuMega || control == ctNetworkCpuUltra ||
         control == ctNetworkCpuMega;
}

// The live target unit of the unit's front command, or none.
const Unit *liveCommandTarget(const Unit *unit) {
  if (!unit->hasAnyCommand()) return nullptr;
  const Command *command = unit->getCurrentCommand();
  if (command == nullptr) return nullptr;
  const Unit *target = command->getUnit();
  return target != nullptr && target->isAlive() ? target : nullptr;
}

// The enemies of one of the map's cells for the searching unit: land, then air, skipping a field
// the skill cannot hit (searched[field] false). With a target only the target counts. The map's
// packed bytes say which fields hold a unit, so that an empty cell is never read itself.
void collectCellEnemies(const Map *map, const Unit *unit, const Cell *cell,
                        const bool (&searched)[cellFieldCount], const Unit *target,
                        std::vector<Unit *> &enemies) {
  for (int field = fLand; field <= fAir; ++field) {
    if (!searched[field] || !map->cellFieldHeld(cell, field)) continue;
    Unit *candidate = cell->getUnit(field);
    if (candidate == nullptr || !candidate->isAlive()) continue;
    if (target == nullptr ? !unit->isAlly(candidate) : candidate == target) {
      enemies.push_back(candidate);
    }
  }
}

}  // namespace

void UnitUpdater::initCombat() {
  if (world != nullptr) {
    damagerLoaderRegistration = ParticleDamager::registerLoader({world, this, gameCamera});
  }
}

// Range cells

namespace {

// Whether the cell at x, y lies within range of a unit centred at centre: the floored distance
// from the centre at most range + 1. Differences in single precision, their squares summed in
// double: the same bits on every peer, and no sum too large for a float's integers on big maps.
bool withinRange(float x, float y, const Vec2f &centre, int range) {
  const float dx = x - centre.x;
  const float dy = y - centre.y;
  const double squares = static_cast<double>(dx) * static_cast<double>(dx) +
                         static_cast<double>(dy) * static_cast<double>(dy);
  return DetMath::floor(DetMath::sqrt(static_cast<float>(squares))) <=
         static_cast<float>(range + 1);
}

// Below this the positions, the centres and their differences are exact in single precision
// (whole and half cells), so a cell's test depends on its offset from the position alone.
constexpr int exactCoordinateLimit = 1 << 20;

}  // namespace

const RangeDisc &UnitUpdater::rangeDisc(int size, int range) const {
  std::atomic<const RangeDisc *> *quick = nullptr;
  if (size >= 0 && size < quickDiscSizes && range >= 0 && range < quickDiscRanges) {
    quick = &quickDiscs[size][range];
    if (const RangeDisc *disc = quick->load(std::memory_order_acquire)) return *disc;
  }
  ScopedMutexLock lock(&rangeDiscsMutex, KORVANE_MUTEX_OWNER_ID);
  const auto [entry, added] = rangeDiscs.try_emplace({size, range});
  RangeDisc &disc = entry->second;
  if (added) {
    // The centre of a unit at 0, 0, as Unit::getFloatCenteredPos places it.
    const float half = static_cast<float>(size) * 0.5f;
    const Vec2f centre(-0.5f + half, -0.5f + half);
    const int side = size + 2 * range;
    disc.kept.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        const bool kept = withinRange(static_cast<float>(i - range), static_cast<float>(j - range),
                                      centre, range);
        disc.kept[static_cast<std::size_t>(i) * side + j] = kept;
        disc.count += kept;
      }
    }
    std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(side), {0, -1});
    bool runs = true;
    for (int i = 0; i < side && runs; ++i) {
      const uint8_t *column = &disc.kept[static_cast<std::size_t>(i) * side];
      const uint8_t *first = std::find(column, column + side, 1);
      const uint8_t *last = std::find(first, column + side, 0);
      if (first == column + side) continue;
      runs = std::find(last, column + side, 1) == column + side;
      spans[static_cast<std::size_t>(i)] = {static_cast<int>(first - column),
                                            static_cast<int>(last - column) - 1};
    }
    if (runs) disc.spans = std::move(spans);
  }
  if (quick != nullptr) quick->store(&disc, std::memory_order_release);
  return disc;
}

const RangeDisc *UnitUpdater::exactRangeDisc(const Unit *unit, const Vec2i &pos, int size,
                                             int range) const {
  const Vec2f centre = unit->getFloatCenteredPos();
  const float half = static_cast<float>(size) * 0.5f;
  const bool exact = range >= 0 && size > 0 && range < exactCoordinateLimit &&
                     size < exactCoordinateLimit && std::abs(pos.x) < exactCoordinateLimit &&
                     std::abs(pos.y) < exactCoordinateLimit &&
                     centre.x == static_cast<float>(pos.x) - 0.5f + half &&
                     centre.y == static_cast<float>(pos.y) - 0.5f + half;
  return exact ? &rangeDisc(size, range) : nullptr;
}

const RangeDisc *UnitUpdater::computeRangeCells(const Unit *unit, const Vec2i &pos, int size,
                                                int range, std::vector<Cell *> &cells) const {
  const RangeDisc *disc = exactRangeDisc(unit, pos, size, range);
  if (disc == nullptr) {
    const Vec2f centre = unit->getFloatCenteredPos();
    for (int x = pos.x - range; x < pos.x + size + range; ++x) {
      for (int y = pos.y - range; y < pos.y + size + range; ++y) {
        if (x < 0 || y < 0 || x >= map->getW() || y >= map->getH()) continue;
        if (withinRange(static_cast<float>(x), static_cast<float>(y), centre, range)) {
          cells.push_back(map->getCell(x, y));
        }
      }
    }
    return nullptr;
  }
  // Each search at a new cell made its list with a square root for every cell of the square;
  // the disc holds their answers for every position.
  cells.reserve(cells.size() + disc->count);
  const int side = size + 2 * range;
  for (int i = 0; i < side; ++i) {
    const int x = pos.x - range + i;
    if (x < 0 || x >= map->getW()) continue;
    const uint8_t *kept = &disc->kept[static_cast<std::size_t>(i) * side];
    for (int j = 0; j < side; ++j) {
      const int y = pos.y - range + j;
      if (kept[j] && y >= 0 && y < map->getH()) cells.push_back(map->getCell(x, y));
    }
  }
  return disc;
}

std::size_t UnitUpdater::discCellsOnMap(const RangeDisc &disc, const Vec2i &pos, int range) const {
  std::size_t count = 0;
  const int side = static_cast<int>(disc.spans.size());
  for (int i = 0; i < side; ++i) {
    const int x = pos.x - range + i;
    if (x < 0 || x >= map->getW()) continue;
    const auto [first, last] = disc.spans[static_cast<std::size_t>(i)];
    const int y0 = std::max(0, pos.y - range + first);
    const int y1 = std::min(map->getH() - 1, pos.y - range + last);
    if (y0 <= y1) count += static_cast<std::size_t>(y1 - y0 + 1);
  }
  return count;
}

uint64_t UnitUpdater::newRangeCellsCacheSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void UnitUpdater::clearRangeCellsCache() {
  ScopedMutexLock lock(&rangeCellsCacheMutex, KORVANE_MUTEX_OWNER_ID);
  UnitRangeCellsLookupItemCache.clear();
  rangeCellsCacheSerial = newRangeCellsCacheSerial();
}

RangeCells UnitUpdater::rangeCells(const Unit *unit, const Vec2i &pos, int range) {
  const int size = unit->getType()->getSize();
  // Entries are never changed or removed while the updater lives (but all at once, between
  // frames, by clearRangeCellsCache, which renames the cache), so the unit may keep what it found
  // and look again only when it moved or searches another range.
  if (const RangeCells *kept =
          unit->rememberedRangeCells(rangeCellsCacheSerial, pos, size, range)) {
    return *kept;
  }
  const RangeCellsKey key{pos, size, range};
  const RangeCellsCache::Entry *entry = UnitRangeCellsLookupItemCache.find(key);
  if (entry == nullptr) {
    // A search over a disc of single runs reads the map's columns and never the list, so none
    // is made: thousands of lists, made as the units first meet, cost more than their searches.
    const RangeDisc *disc = exactRangeDisc(unit, pos, size, range);
    std::vector<Cell *> cells;
    std::size_t count = 0;
    if (disc != nullptr && !disc->spans.empty()) {
      count = discCellsOnMap(*disc, pos, range);
    } else {
      computeRangeCells(unit, pos, size, range, cells);
      count = cells.size();
    }
    if (count == 0) return {};
    // Another faction's worker may store the same geometry meanwhile; either copy serves.
    entry = UnitRangeCellsLookupItemCache.store(key, count, std::move(cells), disc);
  }
  const RangeCells found{entry->walkedCells(), entry->disc};
  unit->rememberRangeCells(rangeCellsCacheSerial, pos, size, range, found);
  return found;
}

void UnitUpdater::collectEnemiesFromCachedCells(Unit *unit, const Vec2i &pos, int range,
                                                const AttackSkillType *ast, const Unit *target,
                                                std::vector<Unit *> &enemies) {
  const RangeCells cells = rangeCells(unit, pos, range);
  if (cells.cells == nullptr && cells.disc == nullptr) return;
  // Asked once for the search: each of some thousand cells asked the skill again.
  bool searched[cellFieldCount];
  for (int field = 0; field < cellFieldCount; ++field) {
    searched[field] = ast == nullptr || ast->getAttackField(static_cast<Field>(field));
  }
  const auto collect = [&](const Cell *cell) {
    collectCellEnemies(map, unit, cell, searched, target, enemies);
  };
  if (cells.disc == nullptr || cells.disc->spans.empty()) {
    for (const Cell *cell : *cells.cells) collect(cell);
    return;
  }
  // The list is the disc's cells on the map, column by column: the map's bits of those columns
  // give the cells that hold a unit, in the list's order, without reading the others.
  const int side = static_cast<int>(cells.disc->spans.size());
  for (int i = 0; i < side; ++i) {
    const int x = pos.x - range + i;
    if (x < 0 || x >= map->getW()) continue;
    const auto [first, last] = cells.disc->spans[static_cast<std::size_t>(i)];
    const int y0 = std::max(0, pos.y - range + first);
    const int y1 = std::min(map->getH() - 1, pos.y - range + last);
    if (y0 > y1) continue;
    map->forEachHeldCellInColumn(x, y0, y1, searched[fLand], searched[fAir], collect);
  }
}

std::string UnitUpdater::getRangeCellsCacheReport() {
  ScopedMutexLock lock(&rangeCellsCacheMutex, KORVANE_MUTEX_OWNER_ID);
  std::set<Vec2i> positions;
  std::set<std::pair<Vec2i, int>> sizes;
  uint64_t cells = 0;
  UnitRangeCellsLookupItemCache.forEach([&](const RangeCellsCache::Entry &entry) {
    positions.insert(entry.key.pos);
    sizes.insert({entry.key.pos, entry.key.size});
    cells += entry.cellCount;
  });
  const int ranges = static_cast<int>(UnitRangeCellsLookupItemCache.size());
  // Four bytes a cell pointer, as the report has always counted them.
  const uint64_t kiloBytes = cells * 4 / 1000;
  return Shared::Util::formatText(
      "pos [%d] size [%d] range [%d][%" PRIu64 "] total KB: %s", static_cast<int>(positions.size()),
      static_cast<int>(sizes.size()), ranges, cells, std::to_string(kiloBytes).c_str());
}

// Target searches

bool UnitUpdater::findTargetInRange(Unit *unit, int range, Unit **foundUnit,
                                    const AttackSkillType *ast, bool evaluateOnly) {
  const Unit *target = liveCommandTarget(unit);
  std::vector<Unit *> enemies;
  collectEnemiesFromCachedCells(unit, unit->getPos(), range, ast, target, enemies);

  const bool hitsBack = hitsBackAtAttackers(unit->getFaction());
  const Vec2i centre = unit->getCenteredPos();
  Unit *choice = nullptr;
  bool armedSeen = false;
  float nearest = 0.0f;
  Unit *attacker = nullptr;
  for (Unit *enemy : enemies) {
    if (enemy == nullptr || !enemy->isAlive()) continue;
    if (choice == nullptr) choice = enemy;
    if (!enemy->getType()->hasSkillClass(scAttack)) continue;
    const float distance = cellDistance(enemy->getCenteredPos(), centre);
    if (!armedSeen || distance < nearest) {
      choice = enemy;
      nearest = distance;
      armedSeen = true;
      if (hitsBack && enemy->getCurrSkill() != nullptr &&
          enemy->getCurrSkill()->getClass() == scAttack) {
        attacker = enemy;
      }
    }
  }
  // Drawn on the workers too: only the unit's own faction's worker and, after it, the main
  // thread draw from the unit's generator, in the same order on every peer.
  if (hitsBack && attacker != nullptr && unit->getRandom()->randRange(0, 2) != 2) {
    choice = attacker;
  }
  if (choice == nullptr) return false;
  *foundUnit = choice;
  if (!evaluateOnly) raiseAttackWarning(unit, choice);
  return true;
}

bool UnitUpdater::findTargetInSight(Unit *unit, Unit **foundUnit, bool evaluateOnly) {
  return findTargetInRange(unit, unit->getType()->getSight(), foundUnit, nullptr, evaluateOnly);
}

bool UnitUpdater::findAttackableInSight(Unit *unit, Unit **foundUnit, const AttackSkillType *ast,
                                        bool evaluateOnly) {
  return findTargetInRange(unit, unit->getType()->getSight(), foundUnit, ast, evaluateOnly);
}

bool UnitUpdater::findAttackableInRange(Unit *unit, Unit **foundUnit, const AttackSkillType *ast,
                                        bool evaluateOnly) {
  return findTargetInRange(unit, ast->getTotalAttackRange(unit->getTotalUpgrade()), foundUnit, ast,
                           evaluateOnly);
}

std::vector<Unit *> UnitUpdater::collectEnemiesInRange(Unit *unit, const AttackSkillType *ast) {
  const int range = ast != nullptr ? ast->getTotalAttackRange(unit->getTotalUpgrade())
                                   : unit->getType()->getSight();
  std::vector<Unit *> enemies;
  collectEnemiesFromCachedCells(unit, unit->getPosNotThreadSafe(), range, ast, nullptr, enemies);
  return enemies;
}

std::pair<bool, Unit *> UnitUpdater::pickEnemyInSkillRange(Unit *unit, const AttackSkillType *ast,
                                                           float *distance) {
  float best = distance != nullptr ? *distance : -1.0f;
  std::pair<bool, Unit *> result(false, nullptr);
  if (ast != nullptr) {
    const Vec2i centre = unit->getCenteredPos();
    const float baseRange = static_cast<float>(ast->getAttackRange());
    for (Unit *enemy : collectEnemiesInRange(unit, ast)) {
      const float d = cellDistance(enemy->getCenteredPos(), centre);
      if (best >= 0.0f && !(d < best)) continue;
      best = d;
      if (d <= baseRange) {
        result = {true, enemy};
        break;
      }
    }
  }
  if (distance != nullptr) *distance = best;
  return result;
}

std::pair<bool, Unit *> UnitUpdater::pickEnemyInAnySkillRange(Unit *unit) {
  std::pair<bool, Unit *> result(false, nullptr);
  float distance = -1.0f;
  const UnitType *type = unit->getType();
  for (int i = 0; i < type->getSkillTypeCount(); ++i) {
    const SkillType *skill = type->getSkillType(i);
    const AttackSkillType *ast =
        skill->getClass() == scAttack ? static_cast<const AttackSkillType *>(skill) : nullptr;
    const std::pair<bool, Unit *> found = pickEnemyInSkillRange(unit, ast, &distance);
    if (found.first) result = found;
  }
  return result;
}

void UnitUpdater::collectEnemiesNearArea(int x, int y, int size, int radius, const Faction *faction,
                                         std::vector<Unit *> &enemies, bool onlyAttackers) {
  for (int field = fLand; field <= fAir; ++field) {
    for (int cx = x - radius; cx < x + size + radius; ++cx) {
      for (int cy = y - radius; cy < y + size + radius; ++cy) {
        const Vec2i pos(cx, cy);
        if (!map->isInside(pos) || !map->isInsideSurface(Map::toSurfaceCoords(pos))) continue;
        Unit *candidate = map->getCell(pos)->getUnit(field);
        if (candidate == nullptr || !candidate->isAlive()) continue;
        if (candidate->getTeam() == faction->getTeam()) continue;
        if (onlyAttackers &&
            candidate->getType()->getFirstCommandTypeOfClass(ccAttack) == nullptr &&
            candidate->getType()->getFirstCommandTypeOfClass(ccAttackStopped) == nullptr) {
          continue;
        }
        enemies.push_back(candidate);
      }
    }
  }
}

std::vector<Unit *> UnitUpdater::findUnitsInRange(const Unit *unit, int radius) {
  // Boosts may ask before the updater is bound to a match: there is no map to look in yet.
  if (map == nullptr) return {};
  std::vector<Cell *> cells;
  computeRangeCells(unit, unit->getPosNotThreadSafe(), unit->getType()->getSize(), radius, cells);
  std::vector<Unit *> units;
  for (const Cell *cell : cells) {
    for (int field = fLand; field <= fAir; ++field) {
      Unit *candidate = cell->getUnit(field);
      if (candidate != nullptr && candidate->isAlive()) units.push_back(candidate);
    }
  }
  return units;
}

// Attack warnings

void UnitUpdater::raiseAttackWarning(Unit *unit, Unit *enemy) {
  const int localTeam = world->getThisTeamIndex();
  const Unit *cause = nullptr;
  if (unit->getTeam() == localTeam) {
    cause = enemy;
  } else if (enemy->getTeam() == localTeam) {
    cause = unit;
  }
  if (cause == nullptr) return;

  const Vec2f place = cause->getFloatCenteredPos();
  const int frame = world->getFrameCount();
  {
    ScopedMutexLock lock(&attackWarningsMutex, KORVANE_MUTEX_OWNER_ID);
    AttackWarning *nearest = nullptr;
    float nearestDistance = 0.0f;
    for (std::size_t i = recentAttackWarnings.size(); i-- > 0;) {
      AttackWarning *warning = recentAttackWarnings[i].get();
      if (frame - warning->warnFrame > attackWarningLifeFrames) {
        recentAttackWarnings.erase(recentAttackWarnings.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      const float dx = warning->warnPosition.x - place.x;
      const float dy = warning->warnPosition.y - place.y;
      const float distance = DetMath::floor(DetMath::sqrt(dx * dx + dy * dy));
      // Walking from the newest, the first met wins a tie.
      if (nearest == nullptr || distance < nearestDistance) {
        nearest = warning;
        nearestDistance = distance;
      }
    }
    if (nearest != nullptr && attackWarnRange > nearestDistance) {
      nearest->warnFrame = frame;
      nearest->warnPosition = place;
      return;
    }
    auto warning = std::make_unique<AttackWarning>();
    warning->warnPosition = place;
    warning->warnFrame = frame;
    recentAttackWarnings.push_back(std::move(warning));
  }
  if (world->getAttackWarningsEnabled()) {
    SoundRenderer::getInstance().playFx(CoreData::getInstance().getAttentionSound());
    world->addAttackEffects(cause);
  }
}

std::vector<AttackWarning> UnitUpdater::getRecentAttackWarnings() {
  ScopedMutexLock lock(&attackWarningsMutex, KORVANE_MUTEX_OWNER_ID);
  std::vector<AttackWarning> warnings;
  for (const auto &warning : recentAttackWarnings) warnings.push_back(*warning);
  return warnings;
}

// The handlers

void UnitUpdater::updateAttack(Unit *unit, int frameIndex) {
  const bool mainThread = frameIndex < 0;
  const auto logSynch = [&](const std::string &text) {
    if (mainThread &&
        Shared::Util::SystemFlags::isEnabled(Shared::Util::SystemFlags::debugWorldSynch)) {
      unit->logSynchData(__FILE__, __LINE__, text);
    }
  };
  Command *command = unit->getCurrentCommand();
  if (command == nullptr || command->getCommandType() == nullptr) {
    logSynch("[updateAttack]");
    return;
  }
  const auto *act = static_cast<const AttackCommandType *>(command->getCommandType());
  const AttackSkillType *ast = act->getAttackSkillType();
  Unit *target = command->getUnit();
  if ((target == nullptr || !target->isAlive()) && unit->getCommandSize() > 1) {
    if (mainThread) unit->finishCommand();
    logSynch("[updateAttack]");
    return;
  }

  const bool evaluateOnly = !mainThread;
  Unit *enemy = nullptr;
  if (findTargetInRange(unit, ast->getTotalAttackRange(unit->getTotalUpgrade()), &enemy, ast,
                        evaluateOnly)) {
    if (mainThread) {
      if (unit->getEp() >= ast->getEpCost()) {
        unit->setCurrSkill(ast);
        unit->setTarget(enemy);
      } else {
        unit->setCurrSkill(scStop);
      }
    }
    logSynch("[updateAttack]");
    return;
  }

  Vec2i pos;
  if (target != nullptr) {
    pos = target->getCenteredPos();
  } else if (findTargetInRange(unit, unit->getType()->getSight(), &enemy, ast, evaluateOnly)) {
    pos = enemy->getPos();
  } else {
    pos = command->getPos();
  }
  // Formatted only for a synch log that takes them: the two positions went through the streams
  // on every attacker's update, a few per cent of a skirmish frame.
  if (mainThread &&
      Shared::Util::SystemFlags::isEnabled(Shared::Util::SystemFlags::debugWorldSynch)) {
    logSynch("[updateAttack] pos [" + pos.toString() + "] unit->getPos() [" +
             unit->getPos().toString() + "]");
  }
  if (world->getGameSettings()->getPathFinderType() != 0) {
    throw Shared::Platform::korvane_runtime_error("detected unsupported pathfinder type!");
  }
  const TravelState state = pathFinder->findPath(unit, pos, nullptr, frameIndex);
  if (!mainThread) return;
  if (target != nullptr && !target->isAlive() && unit->getCommandSize() > 1) {
    unit->finishCommand();
  } else if (state == tsMoving) {
    unit->setCurrSkill(act->getMoveSkillType());
  } else if (state == tsBlocked) {
    if (unit->getPath()->isBlocked()) unit->finishCommand();
  } else {
    unit->finishCommand();
  }
  logSynch("[updateAttack]");
}

void UnitUpdater::updateAttackStopped(Unit *unit, int frameIndex) {
  const bool synch =
      Shared::Util::SystemFlags::isEnabled(Shared::Util::SystemFlags::debugWorldSynch);
  if (frameIndex >= 0) {
    if (synch) unit->logSynchDataThreaded(__FILE__, __LINE__, "[updateAttackStopped]");
    if (pathFinder != nullptr) pathFinder->clearUnitPrecache(unit);
    return;
  }
  // At each exit: the log shows the state the guard's decision left.
  const auto logSynch = [&] {
    if (synch) unit->logSynchData(__FILE__, __LINE__, "[updateAttackStopped]");
  };
  // A guard yields to any order queued after it.
  if (unit->getCommandSize() > 1) {
    unit->finishCommand();
    logSynch();
    return;
  }
  const Command *command = unit->getCurrentCommand();
  if (command == nullptr || command->getCommandType() == nullptr) {
    logSynch();
    return;
  }
  const auto *asct = static_cast<const AttackStoppedCommandType *>(command->getCommandType());
  const AttackSkillType *ast = asct->getAttackSkillType();
  float distance = -1.0f;
  const std::pair<bool, Unit *> picked = pickEnemyInSkillRange(unit, ast, &distance);
  Unit *enemy = picked.second;
  if (picked.first || findTargetInRange(unit, ast->getTotalAttackRange(unit->getTotalUpgrade()),
                                        &enemy, ast, false)) {
    unit->setCurrSkill(ast);
    unit->setTarget(enemy);
    logSynch();
    return;
  }
  unit->setCurrSkill(asct->getStopSkillType());
  logSynch();
}

// The idle unit

void UnitUpdater::reactToEnemiesInSight(Unit *unit, int frameIndex) {
  if (frameIndex >= 0) return;
  const UnitType *type = unit->getType();
  const int sight = type->getSight();
  Unit *enemy = nullptr;
  if (type->hasSkillClass(scAttack)) {
    const int count = type->getCommandTypeCount();
    for (int i = 0; i < count; ++i) {
      const CommandType *ct = type->getCommandType(i);
      const AttackSkillType *ast = nullptr;
      if (ct->getClass() == ccAttack) {
        ast = static_cast<const AttackCommandType *>(ct)->getAttackSkillType();
      } else if (ct->getClass() == ccAttackStopped) {
        ast = static_cast<const AttackStoppedCommandType *>(ct)->getAttackSkillType();
      }
      if (ast == nullptr) continue;
      if (findTargetInRange(unit, sight, &enemy, ast, false)) {
        unit->giveCommand(new Command(ct, enemy->getPos()));
        return;
      }
    }
    return;
  }
  const CommandType *move = type->getFirstCommandTypeOfClass(ccMove);
  if (move == nullptr) return;
  if (findTargetInRange(unit, sight, &enemy, nullptr, false)) {
    const Vec2i own = unit->getPos();
    const Vec2i from = enemy->getPos();
    unit->giveCommand(new Command(move, Vec2i(2 * own.x - from.x, 2 * own.y - from.y)));
  }
}

}  // namespace Game
}  // namespace Vrell
