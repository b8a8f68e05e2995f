// What the tests of the faction workers and the resource searches share: a unit updater that
// records its calls from the worker threads and can hold a worker inside a call until the test
// lets it go, or fail it; helpers that put a unit into the faction with its move skill at a given
// progress, and a resource on the surface cell of a cell; and the world-synchronisation log of a
// case, captured in a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "match_kit/map_builder.h"
#include "running_unit_support.h"
#include "support/test_support.h"
#include "type_instances/faction_thread.h"
#include "type_instances/object.h"
#include "util/system_flags.h"
#include "world/unit_updater.h"

namespace FactionWorkerTest {

using namespace RunningUnitTest;

// A resource patch of the type on the surface cell of the cell, which the map then owns.
inline void putResource(Map *map, const Vec2i &cell, const ResourceType *type) {
  const Vec2i surfacePos = Map::toSurfaceCoords(cell);
  auto object = std::make_unique<Object>(
      nullptr, Shared::Graphics::Vec3f(static_cast<float>(cell.x), 0, static_cast<float>(cell.y)),
      surfacePos);
  object->setResource(type, surfacePos);
  SurfaceCell *surfaceCell = map->getSurfaceCell(surfacePos);
  delete surfaceCell->getObject();
  surfaceCell->setObject(object.release());
}

// The world-synchronisation log goes to a file of the case, read back once it is closed.
class SynchLog {
 public:
  SynchLog() {
    path = KorvaneTest::scratchDir() + "synch-" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    Shared::Util::SystemFlags::Close();
    Shared::Util::SystemFlags::init(true);
    auto &record =
        Shared::Util::SystemFlags::getDebugTypeSettings(Shared::Util::SystemFlags::debugWorldSynch);
    record.logFileName = path;
    record.enabled = true;
  }
  ~SynchLog() {
    if (open) close();
  }
  std::string close() {
    open = false;
    Shared::Util::SystemFlags::getDebugTypeSettings(Shared::Util::SystemFlags::debugWorldSynch)
        .enabled = false;
    Shared::Util::SystemFlags::Close();
    Shared::Util::SystemFlags::init(true);
    return KorvaneTest::readFile(path);
  }

 private:
  std::string path;
  bool open = true;
};

class GatedUnitUpdater : public UnitUpdater {
 public:
  void updateUnitCommand(Unit *unit, int frameIndex) override {
    std::unique_lock<std::mutex> lock(mutex);
    calls.emplace_back(unit->getId(), frameIndex);
    unitsMutexTakes.push_back(unit->getFaction()->getUnitsMutex()->getRefCount());
    ++entered;
    changed.notify_all();
    changed.wait(lock, [this] { return !holding; });
    std::function<void(Unit *)> step = onCall;
    lock.unlock();
    if (step) step(unit);
  }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    changed.notify_all();
  }
  // True once count calls have begun (at most 5 s).
  bool waitForEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered >= count; });
  }
  std::vector<std::pair<int, int>> takeCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(calls, {});
  }

  // Runs on the worker after the call is let go (a fault to throw, a unit to add).
  std::function<void(Unit *)> onCall;
  std::vector<int> unitsMutexTakes;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  int entered = 0;
  std::vector<std::pair<int, int>> calls;  // unit id, frame index
};

class FactionWorkerFixture : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    auto updater = std::make_unique<GatedUnitUpdater>();
    gated = updater.get();
    game->fakeWorld->setUnitUpdater(std::move(updater));
  }
  void TearDown() override {
    gated->release();
    RunningUnitFixture::TearDown();
  }

  // A unit of the faction that walks with this much of its cycle done: one at
  // Unit::progressPerCycle completes the cycle in the next frame.
  Unit *walker(Faction *side, int id, const UnitType &type, int64_t progress) {
    Unit *unit =
        new Unit(id, new UnitPathBasic(), Vec2i(2 + id % 8, 2 + id / 8 % 8), &type, side, map(), 0);
    side->addUnit(unit);
    unit->setCurrSkill(scMove);
    unit->setProgress(progress);
    return unit;
  }

  GatedUnitUpdater *gated = nullptr;
};

// The resource searches' ground: the knight's faction on 48 x 48 cells, so that every distance of
// the cases fits, and knights (size 1: the centre is the position) as harvesters.
class ResourceSearchFixture : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    knight = &mobile();
    KorvaneTest::MapBuilder(*map()).surface(24, 24);
    ore = resourceType("ore");
    food = resourceType("food");
  }
  Unit *harvester(const Vec2i &pos, int id = 50) {
    Unit *unit = construct(id, *knight, pos);
    faction->addUnit(unit);
    return unit;
  }

  const UnitType *knight = nullptr;
  const ResourceType *ore = nullptr;
  const ResourceType *food = nullptr;
};

}  // namespace FactionWorkerTest
