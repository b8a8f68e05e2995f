/*
 * Checks which particle systems the manager advances, draws and deletes, and when. Systems are
 * created with new and handed over by manage, after which the manager deletes them: when they
 * finish, on request, in end or in its destructor. Watched wraps a system type and notes updates
 * and deletion in a shared Watch, which a test can still read once the system is gone. Visibility
 * depends on the setVisible flag and, for unit systems, also on the static isNight.
 */
#include "graphics/particle_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "particle_test_support.h"

using namespace ParticleTest;

namespace {

// What the manager did to one system; outlives it.
struct Watch {
  std::string name;
  int updates = 0;
  bool deleted = false;
  // Stays -1 until the system is deleted, then holds the number of updates it had received.
  int updatesWhenDeleted = -1;
  // Not owned and may be null; the vector must outlive the watched system, whose destructor
  // appends to it.
  std::vector<std::string> *deletionOrder = nullptr;
};

// Counts updates, then runs those of Base. The shared_ptr keeps the Watch alive for the test after
// the manager has deleted the system.
template <typename Base>
class Watched : public Base {
 public:
  Watched(std::shared_ptr<Watch> watch, int particleCount)
      : Base(particleCount), watch(std::move(watch)) {}
  ~Watched() override {
    watch->deleted = true;
    watch->updatesWhenDeleted = watch->updates;
    if (watch->deletionOrder != nullptr) watch->deletionOrder->push_back(watch->name);
  }
  void update() override {
    ++watch->updates;
    Base::update();
  }

 private:
  std::shared_ptr<Watch> watch;
};

class ParticleManagerTest : public ::testing::Test {
 protected:
  // Puts a fresh Watch into the caller's pointer and returns a system that nobody owns yet: the
  // caller must hand it to a manager or a smart pointer. With an emission rate of 0 the first
  // update still emits one particle, and without variation its energy is exactly 3.
  template <typename Base>
  Watched<Base> *watched(std::shared_ptr<Watch> &watch, const std::string &name = "") {
    watch = std::make_shared<Watch>();
    watch->name = name;
    watch->deletionOrder = &deletionOrder;
    auto *ps = new Watched<Base>(watch, 20);
    ps->setEmissionRate(0.0f);
    ps->setMaxParticleEnergy(3);
    ps->setVarParticleEnergy(0);
    return ps;
  }

  DayNightGuard dayNight;
  // Declared before the manager, so it is destroyed after it: systems still managed at the end of
  // a test are deleted by the manager's destructor and append their names here.
  std::vector<std::string> deletionOrder;
  ParticleManager manager;
};

TEST_F(ParticleManagerTest, AFinishedSystemIsDeletedInTheUpdateThatLastAdvancedIt) {
  std::shared_ptr<Watch> watch;
  auto *ps = watched<UnitParticleSystem>(watch);
  ps->setRadius(0.0f);
  manager.manage(ps);
  manager.update();  // emits the one particle with energy 3
  // Stops emission, so the system ends with its one particle. The energy of 3 lasts for updates
  // two and three and runs out in update four.
  ps->fade();
  manager.update();
  manager.update();
  // Must be an assertion that ends the test, because the next line uses ps, which would dangle had
  // it been deleted.
  ASSERT_FALSE(watch->deleted);
  EXPECT_EQ(ps->getAliveParticleCount(), 1);
  manager.update();  // its last particle dies
  EXPECT_TRUE(watch->deleted);
  EXPECT_EQ(watch->updatesWhenDeleted, 4);
  EXPECT_EQ(manager.getParticleSystemCount(), 0);
}

// Hidden unit and fire systems stand still, unless they are fading: those must go on, or they
// would never finish and be deleted.
TEST_F(ParticleManagerTest, OnlyFadingOrSeenUnitAndFireSystemsAreAdvanced) {
  struct Case {
    const char *name;
    bool unit;
    bool hiddenByNight;
    bool invisible;
    bool fading;
    bool advanced;
  };
  const Case cases[] = {
      {"unit seen", true, false, false, false, true},
      {"unit hidden by the night", true, true, false, false, false},
      {"unit made invisible", true, false, true, false, false},
      {"unit hidden but fading", true, true, false, true, true},
      {"fire seen", false, false, false, false, true},
      {"fire made invisible", false, false, true, false, false},
      {"fire invisible but fading", false, false, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Units here are set to be invisible at night, so this alone decides whether the night hides
    // them.
    UnitParticleSystem::isNight = c.hiddenByNight;
    std::shared_ptr<Watch> watch;
    ParticleSystem *ps = nullptr;
    if (c.unit) {
      auto *unit = watched<UnitParticleSystem>(watch);
      unit->setIsVisibleAtNight(false);
      ps = unit;
    } else {
      ps = watched<FireParticleSystem>(watch);
    }
    // Raises the energy from 3 so that the particle outlives the four updates; it has to happen
    // before the first update emits it.
    ps->setMaxParticleEnergy(1000);
    ps->update();  // one live particle to watch
    ps->update();
    ps->setVisible(!c.invisible);
    if (c.fading) ps->fade();
    // A copy, since a reference would show the moved particle and compare equal to itself.
    const Particle before = *ps->getParticle(0);
    ParticleManager local;
    local.manage(ps);
    local.update();
    local.update();
    // Two direct updates above, plus two through the manager if it advances the system: 4 or 2.
    EXPECT_EQ(watch->updates, c.advanced ? 4 : 2);
    // A frozen unit effect's particles stay where they were.
    if (c.unit) {
      EXPECT_EQ(ps->getParticle(0)->pos == before.pos, !c.advanced);
    }
    EXPECT_EQ(local.anyActive(ps->getKindCode()), c.advanced);
  }
}

// Goes through the kinds step by step on one manager, so the order of the steps matters: at first
// it holds only two hidden systems and nothing is active.
TEST_F(ParticleManagerTest, AnyActiveAsksByKind) {
  UnitParticleSystem::isNight = true;
  auto *hiddenUnit = new UnitParticleSystem(1);
  hiddenUnit->setIsVisibleAtNight(false);
  auto *hiddenFire = new FireParticleSystem(1);
  hiddenFire->setVisible(false);
  manager.manage(hiddenUnit);
  manager.manage(hiddenFire);
  EXPECT_FALSE(manager.anyActive(ParticleSystem::kindAny));
  EXPECT_FALSE(manager.anyActive(ParticleSystem::kindUnit));

  // Projectiles, splashes and weather count whether they are seen or not.
  auto *projectile = new ProjectileParticleSystem(1);
  projectile->setVisible(false);
  manager.manage(projectile);
  EXPECT_TRUE(manager.anyActive(ParticleSystem::kindAny));
  EXPECT_TRUE(manager.anyActive(ParticleSystem::kindProjectile));
  EXPECT_FALSE(manager.anyActive(ParticleSystem::kindSplash));
  EXPECT_FALSE(manager.anyActive(ParticleSystem::kindRain));
  auto *snow = new SnowParticleSystem(1);
  snow->setVisible(false);
  manager.manage(snow);
  EXPECT_TRUE(manager.anyActive(ParticleSystem::kindSnow));

  // It is still night and the unit is still hidden, so fading alone makes it active.
  hiddenUnit->fade();
  EXPECT_TRUE(manager.anyActive(ParticleSystem::kindUnit));
  EXPECT_FALSE(manager.anyActive(ParticleSystem::kindFire));
  UnitParticleSystem::isNight = false;
  // The first fire system stays invisible even by day, so a second, visible one is needed.
  auto *shownFire = new FireParticleSystem(1);
  manager.manage(shownFire);
  EXPECT_TRUE(manager.anyActive(ParticleSystem::kindFire));
}

// The manager's list grows while it is being updated, and the new entry must still be reached in
// the same pass.
TEST_F(ParticleManagerTest, SystemsManagedDuringAnUpdateAreAdvancedInIt) {
  // The observer of an arriving projectile starts a new effect, as a hit may.
  auto log = std::make_shared<ObserverLog>();
  std::shared_ptr<Watch> watch;
  auto *started = watched<UnitParticleSystem>(watch);
  auto *observer = new RecordingObserver(log);
  ParticleManager *target = &manager;
  observer->onUpdate = [target, started](ParticleSystem *) { target->manage(started); };
  auto *projectile = new ProjectileParticleSystem(10);
  projectile->setObserver(observer);
  projectile->setTrajectorySpeed(1.0f);
  // The path of 0.75 is shorter than one step of 1.0, so the projectile arrives in the first
  // update and its observer runs inside manager.update.
  projectile->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.75f, 0.0f, 0.0f));
  manager.manage(projectile);
  manager.update();
  EXPECT_EQ(log->updates, 1);
  EXPECT_TRUE(manager.isManaged(started));
  EXPECT_EQ(watch->updates, 1);
  EXPECT_EQ(started->getAliveParticleCount(), 1);
}

TEST_F(ParticleManagerTest, ATreeIsManagedAtOnceAndItsMembersEndApart) {
  std::shared_ptr<Watch> parentWatch;
  std::shared_ptr<Watch> firstWatch;
  std::shared_ptr<Watch> secondWatch;
  auto *parent = watched<UnitParticleSystem>(parentWatch, "parent");
  auto *first = watched<UnitParticleSystem>(firstWatch, "first");
  auto *second = watched<UnitParticleSystem>(secondWatch, "second");
  parent->addChild(first);
  parent->addChild(second);
  manager.manage(parent);
  EXPECT_EQ(manager.getParticleSystemCount(), 3);
  EXPECT_EQ(manager.indexOf(parent), 0);
  EXPECT_EQ(manager.indexOf(second), 1);  // children last first
  EXPECT_EQ(manager.indexOf(first), 2);
  EXPECT_EQ(manager.indexOf(nullptr), -1);

  // Deleting a parent does not delete its children: they lose their parent pointer and are set
  // fading, to end on their own.
  manager.deleteParticleSystem(parent);
  EXPECT_TRUE(parentWatch->deleted);
  ASSERT_FALSE(firstWatch->deleted);
  EXPECT_EQ(first->getParent(), nullptr);
  EXPECT_EQ(first->getState(), ParticleSystem::sFade);
  EXPECT_EQ(second->getState(), ParticleSystem::sFade);
  // They were never updated and have no particles, so a single update finishes them.
  manager.update();  // faded and empty: both go
  EXPECT_TRUE(firstWatch->deleted);
  EXPECT_TRUE(secondWatch->deleted);
  EXPECT_EQ(manager.getParticleSystemCount(), 0);
}

TEST_F(ParticleManagerTest, DeletingAListLeavesUnknownPointersAloneAndEmptiesIt) {
  std::shared_ptr<Watch> aWatch;
  std::shared_ptr<Watch> bWatch;
  std::shared_ptr<Watch> strangerWatch;
  auto *a = watched<UnitParticleSystem>(aWatch, "a");
  auto *b = watched<UnitParticleSystem>(bWatch, "b");
  // Never managed and owned here: if the manager deleted it as well, it would be destroyed twice.
  std::unique_ptr<UnitParticleSystem> stranger(watched<UnitParticleSystem>(strangerWatch, "x"));
  manager.manage(a);
  manager.manage(b);
  std::vector<UnitParticleSystem *> units = {a, stranger.get(), b};
  manager.deleteUnitParticleSystems(units);
  // The list is emptied so that the caller keeps no pointers to deleted systems.
  EXPECT_TRUE(units.empty());
  EXPECT_EQ(deletionOrder, (std::vector<std::string>{"b", "a"}));  // last entry first
  EXPECT_FALSE(strangerWatch->deleted);
  EXPECT_EQ(manager.getParticleSystemCount(), 0);

  std::shared_ptr<Watch> cWatch;
  auto *c = watched<FireParticleSystem>(cWatch, "c");
  manager.manage(c);
  // The list of base pointers must also cope with a null entry and a system the manager does not
  // know.
  std::vector<ParticleSystem *> systems = {stranger.get(), nullptr, c};
  manager.deleteParticleSystems(systems);
  EXPECT_TRUE(systems.empty());
  EXPECT_TRUE(cWatch->deleted);
  EXPECT_FALSE(strangerWatch->deleted);
  manager.deleteParticleSystem(stranger.get());
  EXPECT_FALSE(strangerWatch->deleted);
}

TEST_F(ParticleManagerTest, EndDeletesEverythingLastFirst) {
  std::shared_ptr<Watch> watches[3];
  manager.manage(watched<FireParticleSystem>(watches[0], "fire"));
  manager.manage(watched<RainParticleSystem>(watches[1], "rain"));
  manager.manage(watched<SnowParticleSystem>(watches[2], "snow"));
  manager.end();
  EXPECT_EQ(deletionOrder, (std::vector<std::string>{"snow", "rain", "fire"}));
  EXPECT_EQ(manager.getParticleSystemCount(), 0);
  // The manager can be used again after end; this system is left for the fixture's manager to
  // delete.
  manager.manage(watched<FireParticleSystem>(watches[0], "again"));
  {
    ParticleManager scoped;
    scoped.manage(watched<FireParticleSystem>(watches[1], "scoped"));
  }
  // watched put a new Watch into this slot, so the flag belongs to "scoped" and not to the rain
  // system deleted before.
  EXPECT_TRUE(watches[1]->deleted);
}

TEST_F(ParticleManagerTest, OnlyVisibleSystemsAreDrawn) {
  auto *shown = new FireParticleSystem(1);
  auto *hidden = new FireParticleSystem(1);
  hidden->setVisible(false);
  auto *dayOnly = new UnitParticleSystem(1);
  dayOnly->setIsVisibleAtNight(false);
  auto *rain = new RainParticleSystem(1);
  manager.manage(shown);
  manager.manage(hidden);
  manager.manage(dayOnly);
  manager.manage(rain);
  // Hides dayOnly, so it is left out like the system made invisible, though for a different
  // reason.
  UnitParticleSystem::isNight = true;
  RecordingParticleRenderer renderer;
  renderer.renderManager(&manager, nullptr);
  // Shown systems appear in the order they were managed, and the rain goes through a different
  // draw call than the fire.
  const std::vector<RenderCall> expected = {
      {"manager", &manager}, {"system", shown}, {"lineAlpha", rain}};
  EXPECT_EQ(renderer.calls, expected);
}

}  // namespace
