/*
 * Steps the game particle systems one update at a time and checks their particles, states and
 * positions. It covers unit systems with their children, the model tween and rendering,
 * projectiles on their trajectories, and the splashes that a linked projectile starts on arrival.
 * Most systems are cut down to one particle or to zero energy variance so that exact values can be
 * compared; random emission is checked by range. Parents do not delete their children, nor
 * projectiles their splashes, so the tests own these themselves.
 */
#include "graphics/game_particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "particle_test_support.h"

using namespace ParticleTest;

namespace {

class UnitParticleSystemTest : public ::testing::Test {
 protected:
  // isNight and lightColor are static, so a value set for one test would otherwise be seen by the
  // systems of the next.
  DayNightGuard dayNight;
};

// The energy ratio a unit particle was coloured with: its colour runs from white at full
// energy to black at none.
std::vector<float> colourRatiosOverLife(UnitParticleSystem &ps, int updates) {
  std::vector<float> ratios;
  ps.update();  // emits the one particle
  // The count of updates is an upper limit: the loop ends as soon as the particle is dead.
  for (int i = 0; i < updates && ps.getAliveParticleCount() > 0; ++i) {
    ps.update();
    // The update just made may have removed the particle, so the count is tested again before
    // particle 0 is read.
    if (ps.getAliveParticleCount() > 0) ratios.push_back(ps.getParticle(0)->color.x);
  }
  return ratios;
}

// Counts values strictly below both neighbours. The two ends and flat stretches do not count, so a
// colour that merely fades gives 0.
int localMinima(const std::vector<float> &values) {
  int minima = 0;
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    if (values[i] < values[i - 1] && values[i] < values[i + 1]) ++minima;
  }
  return minima;
}

TEST_F(UnitParticleSystemTest, AlternationsPulseTheColourWithinOneLife) {
  auto pulsing = singleParticleUnitSystem(100);
  // Two alternations over an energy of 100 make pulses 50 long. Sample i is taken at energy 100 -
  // i, so samples 25 and 75 lie in the middle of the two pulses.
  pulsing->setAlternations(2);
  const std::vector<float> pulse = colourRatiosOverLife(*pulsing, 200);
  ASSERT_EQ(pulse.size(), 99u);  // coloured at energies 100 .. 2, then it dies
  EXPECT_EQ(localMinima(pulse), 2);
  EXPECT_EQ(pulse[0], 1.0f);   // energy 100
  EXPECT_EQ(pulse[25], 0.5f);  // energy 75: half way down the first pulse
  EXPECT_EQ(pulse[50], 1.0f);  // energy 50: bright again
  EXPECT_EQ(pulse[75], 0.5f);  // energy 25

  auto plain = singleParticleUnitSystem(100);
  const std::vector<float> fading = colourRatiosOverLife(*plain, 200);
  EXPECT_EQ(localMinima(fading), 0);
  EXPECT_EQ(fading[0], 1.0f);
  EXPECT_EQ(fading[50], 0.5f);

  // More alternations than energy leave no interval to pulse in: the colour just fades.
  auto crowded = singleParticleUnitSystem(2);
  crowded->setAlternations(5);
  // Energy 2 leaves one sample: the particle is coloured at 2 of 2, lives on with 1 and is gone
  // after the following update.
  EXPECT_EQ(colourRatiosOverLife(*crowded, 10), (std::vector<float>{1.0f}));
}

TEST_F(UnitParticleSystemTest, StaticParticlesPulseWhilePlayingAndCountDownOnceFaded) {
  auto ps = singleParticleUnitSystem(10);
  ps->setStaticParticleCount(1);
  std::vector<int> energies;
  for (int i = 0; i < 21; ++i) {
    ps->update();
    energies.push_back(ps->getParticle(0)->energy);
  }
  // The energy sinks to 1, climbs back to 10 and turns again, so the playing particle does not run
  // out. The turns fall in updates 10 and 19, and 21 updates show both.
  EXPECT_EQ(energies,
            (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8}));
  ps->fade();
  energies.clear();
  while (ps->getAliveParticleCount() > 0) {
    ps->update();
    if (ps->getAliveParticleCount() > 0) energies.push_back(ps->getParticle(0)->energy);
    // Makes the test fail instead of looping without end if the particle keeps pulsing after the
    // fade.
    ASSERT_LT(energies.size(), 20u);
  }
  // The pulse had just come down to 8, so the countdown goes on from 7, and this time the particle
  // dies after 1 instead of turning.
  EXPECT_EQ(energies, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(UnitParticleSystemTest, TimeOfDayDecidesVisibility) {
  struct Case {
    bool night;
    bool atNight;
    bool atDay;
    bool visible;
    bool shown;
  };
  const Case cases[] = {
      {true, false, true, true, false},  {true, true, false, true, true},
      {false, true, false, true, false}, {false, false, true, true, true},
      {true, true, true, false, false},  {false, true, true, true, true},
  };
  // A system shows only if its visible switch is on and the flag for the current time of day is
  // set. The flag for the other time has no say: at night, with atNight false and atDay true, the
  // system stays hidden.
  for (const Case &c : cases) {
    UnitParticleSystem ps(1);
    UnitParticleSystem::isNight = c.night;
    ps.setIsVisibleAtNight(c.atNight);
    ps.setIsVisibleAtDay(c.atDay);
    ps.setVisible(c.visible);
    EXPECT_EQ(ps.getVisible(), c.shown) << c.night << c.atNight << c.atDay << c.visible;
  }
}

TEST_F(UnitParticleSystemTest, DaylightTintsTheParticlesThatFollowIt) {
  UnitParticleSystem::lightColor = Vec3f(0.5f, 0.25f, 1.0f);
  for (bool affected : {false, true}) {
    auto ps = singleParticleUnitSystem(100);
    ps->setColor(Vec4f(1.0f, 1.0f, 1.0f, 0.8f));
    ps->setIsDaylightAffected(affected);
    ps->update();
    // The light multiplies red, green and blue one by one and leaves alpha alone, so (1, 1, 1,
    // 0.8) under (0.5, 0.25, 1) becomes (0.5, 0.25, 1, 0.8).
    const Vec4f expected =
        affected ? Vec4f(0.5f, 0.25f, 1.0f, 0.8f) : Vec4f(1.0f, 1.0f, 1.0f, 0.8f);
    EXPECT_EQ(ps->getParticle(0)->color, expected);
  }
}

// One combination of the two switches with the place and speed it should give. The switch relative
// turns the offset; relativeDirection turns the speed as well, but has no effect without relative,
// as the first case shows.
struct EmitterCase {
  const char *name;
  bool relative;
  bool relativeDirection;
  Vec3f expectedPos;
  // Which speed component carries the emission (the other horizontal one is zero).
  bool speedAlongX;
  // Sign of the emission on that axis. A turn of 90 degrees takes +x to -z, hence -1 in the fully
  // turned case.
  float speedSign;
};

TEST_F(UnitParticleSystemTest, RelativeEmittersTurnWithTheirOwner) {
  const EmitterCase cases[] = {
      {"fixed to the world", false, true, Vec3f(11.0f, 0.0f, 20.0f), true, 1.0f},
      {"turned offset and speed", true, true, Vec3f(10.0f, 0.0f, 19.0f), false, -1.0f},
      {"turned offset only", true, false, Vec3f(10.0f, 0.0f, 19.0f), true, 1.0f},
  };
  for (const EmitterCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = singleParticleUnitSystem(100);
    ps->setPos(Vec3f(10.0f, 0.0f, 20.0f));
    ps->setOffset(Vec3f(1.0f, 0.0f, 0.0f));
    ps->setDirection(Vec3f(1.0f, 0.0f, 0.0f));
    ps->setSpeed(1.0f);
    // The offset (1, 0, 0) turned by 90 degrees becomes (0, 0, -1), so the emitter at (10, 0, 20)
    // emits at (10, 0, 19) instead of (11, 0, 20).
    ps->setRotation(90.0f);
    ps->setRelative(c.relative);
    ps->setRelativeDirection(c.relativeDirection);
    ps->update();
    const Particle &p = *ps->getParticle(0);
    EXPECT_NEAR(p.pos.x, c.expectedPos.x, 1e-5f);
    EXPECT_EQ(p.pos.y, c.expectedPos.y);
    EXPECT_NEAR(p.pos.z, c.expectedPos.z, 1e-5f);
    // Picks the axis that should carry the speed, so that one pair of limits serves all three
    // cases; the other horizontal axis must stay at zero.
    const float along = c.speedAlongX ? p.speed.x : p.speed.z;
    const float across = c.speedAlongX ? p.speed.z : p.speed.x;
    // direction + direction × [-0.5, 0.5]
    EXPECT_GE(along * c.speedSign, 0.5f - 1e-6f);
    EXPECT_LE(along * c.speedSign, 1.5f + 1e-6f);
    EXPECT_NEAR(across, 0.0f, 1e-6f);
  }
}

TEST_F(UnitParticleSystemTest, FixedParticlesFollowTheEmitter) {
  for (bool fixed : {false, true}) {
    auto ps = singleParticleUnitSystem(100);
    // Without a speed of its own the particle can move only if the emitter takes it along.
    ps->setDirection(Vec3f(0.0f, 0.0f, 0.0f));
    ps->setFixed(fixed);
    ps->update();
    ASSERT_EQ(ps->getParticle(0)->pos, Vec3f(0.0f, 0.0f, 0.0f));
    ps->setPos(Vec3f(2.0f, 0.0f, 1.0f));
    ps->update();
    ps->update();  // the emitter stood still: no further drift
    const Vec3f expected = fixed ? Vec3f(2.0f, 0.0f, 1.0f) : Vec3f(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ps->getParticle(0)->pos, expected) << "fixed " << fixed;
    // After the update in which the emitter stood still, the last position has caught up with the
    // current one.
    EXPECT_EQ(ps->getParticle(0)->lastPos, expected);
  }
}

TEST_F(UnitParticleSystemTest, ConeShapesEmitAtUnitSpeedWithinTheirRing) {
  for (int shape : {UnitParticleSystem::shapeSpherical, UnitParticleSystem::shapeConical}) {
    SCOPED_TRACE(shape);
    UnitParticleSystem ps(200);
    ps.setShape(shape);
    ps.setAngle(30.0f);
    ps.setMinRadius(1.0f);
    ps.setRadius(2.0f);
    ps.setSpeed(0.5f);
    ps.setPos(Vec3f(5.0f, 5.0f, 5.0f));
    ps.update();
    ASSERT_GT(ps.getAliveParticleCount(), 0);
    for (int i = 0; i < ps.getAliveParticleCount(); ++i) {
      const Particle &p = *ps.getParticle(i);
      EXPECT_NEAR(p.speed.length(), 0.5f, 1e-6f);
      // One update emits the particles but does not move them yet, so the distance is still that
      // of the emission ring, between the minimum radius 1 and the radius 2.
      const float d = (p.pos - Vec3f(5.0f, 5.0f, 5.0f)).length();
      EXPECT_GE(d, 1.0f - 1e-5f);
      EXPECT_LE(d, 2.0f + 1e-5f);
    }
    // The spherical shape overwrites the angle with whole degrees while it emits, so the 30 set
    // above is lost; the conical shape keeps it.
    if (shape == UnitParticleSystem::shapeSpherical) {
      EXPECT_GE(ps.getAngle(), 0.0f);
      EXPECT_LE(ps.getAngle(), 360.0f);
      EXPECT_EQ(ps.getAngle(), std::floor(ps.getAngle()));
    } else {
      EXPECT_EQ(ps.getAngle(), 30.0f);
    }
  }
  UnitParticleSystem bad(10);
  bad.setShape(3);
  // setShape takes the 3 without an error; it is the first update that rejects it.
  EXPECT_EQ(errorMessage([&bad] { bad.update(); }), "bad shape");
}

TEST_F(UnitParticleSystemTest, ARadiusOfNoneEmitsAtTheCentre) {
  auto ps = singleParticleUnitSystem(40);
  ps->setRadiusBasedStartenergy(true);
  ps->setPos(Vec3f(1.0f, 2.0f, 3.0f));
  ps->update();
  EXPECT_EQ(ps->getParticle(0)->pos, Vec3f(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(ps->getParticle(0)->energy, 0);  // no distance from the centre, no energy
}

class ChildTest : public UnitParticleSystemTest {
 protected:
  ChildTest() : parent(10) {}
  // Makes a child, links it to the parent and keeps ownership here. Tests pass a lifetime of -1
  // when time should not end the child, and a rateFade of 0 when its rate should stay constant.
  // The energy of 100 without variance keeps particles alive throughout these short tests.
  UnitParticleSystem *adopt(int delay, int lifetime, float rate, float rateFade) {
    auto *child = new UnitParticleSystem(10);
    child->setDelay(delay);
    child->setLifetime(lifetime);
    child->setEmissionRate(rate);
    child->setEmissionRateFade(rateFade);
    child->setMaxParticleEnergy(100);
    child->setVarParticleEnergy(0);
    parent.addChild(child);
    owned.emplace_back(child);
    return child;
  }
  UnitParticleSystem parent;
  // Declared after parent, so the children are destroyed first and can still detach themselves
  // from a living parent.
  std::vector<std::unique_ptr<UnitParticleSystem>> owned;
};

TEST_F(ChildTest, ADelayedChildStartsLate) {
  UnitParticleSystem *child = adopt(3, -1, 1.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    child->update();
    EXPECT_EQ(child->getAliveParticleCount(), 0);
  }
  child->update();
  // A rate of 1 yields 2 particles at first because the emission accumulator starts at 1. The
  // three delayed updates added nothing to it.
  EXPECT_EQ(child->getAliveParticleCount(), 2);
  // Without a parent the delay means nothing.
  UnitParticleSystem orphan(10);
  orphan.setDelay(3);
  orphan.update();
  EXPECT_GT(orphan.getAliveParticleCount(), 0);
}

TEST_F(ChildTest, ALifetimeEndsTheChildAndIgnoresOtherFades) {
  UnitParticleSystem *child = adopt(0, 5, 1.0f, 0.0f);
  // Four of the five updates leave a lifetime of 1 when the parent fades. The fifth brings it to
  // 0, and only then does the child fade.
  for (int i = 0; i < 4; ++i) child->update();
  parent.fade();
  EXPECT_EQ(parent.getState(), ParticleSystem::sFade);
  EXPECT_EQ(child->getState(), ParticleSystem::sPlay) << "a running lifetime ends by itself";
  child->update();
  EXPECT_EQ(child->getLifetime(), 0);
  EXPECT_EQ(child->getState(), ParticleSystem::sFade);
}

TEST_F(ChildTest, AFallingEmissionRateEndsTheChild) {
  // Two updates take the rate from 1 to 0.25 and the third to -0.125, which ends the child. These
  // values are exact in binary, so the rate can be compared with EXPECT_EQ.
  UnitParticleSystem *child = adopt(0, -1, 1.0f, 0.375f);
  child->update();
  child->update();
  parent.fade();
  EXPECT_EQ(child->getState(), ParticleSystem::sPlay);
  EXPECT_EQ(child->getEmissionRate(), 0.25f);
  child->update();  // the rate falls below 0
  EXPECT_EQ(child->getState(), ParticleSystem::sFade);
}

TEST_F(ChildTest, AParentPassesItsStateAndPlaceOn) {
  UnitParticleSystem *a = adopt(0, -1, 1.0f, 0.0f);
  UnitParticleSystem *b = adopt(0, -1, 1.0f, 0.0f);
  UnitParticleSystem *grandChild = new UnitParticleSystem(10);
  a->addChild(grandChild);
  owned.emplace_back(grandChild);
  parent.setOffset(Vec3f(0.0f, 1.0f, 0.0f));
  parent.setPos(Vec3f(5.0f, 5.0f, 5.0f));
  // A child receives the parent's position less the parent's offset: (5, 5, 5) - (0, 1, 0) = (5,
  // 4, 5). The grandchild gets the same place through a, which sets no offset of its own.
  EXPECT_EQ(a->getPos(), Vec3f(5.0f, 4.0f, 5.0f));
  EXPECT_EQ(b->getPos(), Vec3f(5.0f, 4.0f, 5.0f));
  EXPECT_EQ(grandChild->getPos(), Vec3f(5.0f, 4.0f, 5.0f));
  parent.setRotation(45.0f);
  EXPECT_EQ(grandChild->getRotation(), 45.0f);
  parent.setState(ParticleSystem::sPause);
  EXPECT_EQ(grandChild->getState(), ParticleSystem::sPause);
  parent.setVisible(false);
  EXPECT_FALSE(b->getVisible());
  parent.setFactionColor(Vec3f(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(grandChild->getFactionColor(), Vec3f(0.5f, 0.5f, 0.5f));
  parent.setActive(false);
  EXPECT_FALSE(grandChild->getActive());
  EXPECT_EQ(parent.getChildCount(), 2);
  EXPECT_EQ(parent.getChild(1), b);
  // Catching std::out_of_range itself makes an error of another type fail the test too, not just a
  // different text.
  try {
    parent.getChild(2);
    FAIL() << "no error";
  } catch (const std::out_of_range &e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
}

TEST_F(UnitParticleSystemTest, DestroyingAParentFadesItsChildrenAndAChildLeavesItsParent) {
  auto parent = std::make_unique<UnitParticleSystem>(10);
  auto kept = std::make_unique<UnitParticleSystem>(10);
  auto leaving = std::make_unique<UnitParticleSystem>(10);
  kept->setLifetime(100);  // would ignore a fade while it has a parent
  parent->addChild(kept.get());
  parent->addChild(leaving.get());
  // The destroyed child has to take itself off the parent's list, or the parent would later fade
  // an object that no longer exists.
  leaving.reset();
  ASSERT_EQ(parent->getChildCount(), 1);
  EXPECT_EQ(parent->getChild(0), kept.get());
  parent.reset();
  EXPECT_EQ(kept->getParent(), nullptr);
  // A running lifetime blocks a fade while there is a parent, so this state shows that the link
  // was cut before the child was told to fade.
  EXPECT_EQ(kept->getState(), ParticleSystem::sFade);
}

TEST(GameParticleSystemTest, TweenFollowsTheModelCycle) {
  struct Case {
    float modelCycle;
    float relative;
    float absolute;
    float tween;
  };
  // With a model cycle of 0 the tween is the relative value held within 0 and 1, cut after six
  // decimals, and NaN becomes 0. Otherwise it is the absolute value modulo the cycle, divided by
  // the cycle: 3 mod 2 = 1 gives 1 / 2 = 0.5, and 9 mod 4 = 1 gives 0.25.
  const Case cases[] = {
      {0.0f, 0.25f, 7.0f, 0.25f}, {0.0f, 0.1234567f, 0.0f, 0.123456f},
      {0.0f, 1.5f, 0.0f, 1.0f},   {0.0f, -0.5f, 0.0f, 0.0f},
      {2.0f, 0.9f, 3.0f, 0.5f},   {2.0f, 0.9f, 0.000001f, 0.0f},
      {4.0f, 0.0f, 9.0f, 0.25f},  {0.0f, std::nanf(""), 0.0f, 0.0f},
  };
  FakeModel model{"fly.v3d"};
  for (const Case &c : cases) {
    UnitParticleSystem ps(1);
    UnitParticleSystem *child = new UnitParticleSystem(1);
    // Declared after the parent, so the child is destroyed first and detaches itself.
    std::unique_ptr<UnitParticleSystem> ownedChild(child);
    ps.addChild(child);
    ps.setModel(asModel(&model));
    child->setModel(asModel(&model));
    ps.setModelCycle(c.modelCycle);
    child->setModelCycle(c.modelCycle);
    ps.setTween(c.relative, c.absolute);
    EXPECT_EQ(ps.getTween(), c.tween) << c.modelCycle << " " << c.relative << " " << c.absolute;
    EXPECT_EQ(child->getTween(), c.tween);
  }
  // Without a model the tween stays, but the children still hear of it.
  UnitParticleSystem bare(1);
  UnitParticleSystem *child = new UnitParticleSystem(1);
  std::unique_ptr<UnitParticleSystem> ownedChild(child);
  bare.addChild(child);
  child->setModel(asModel(&model));
  bare.setTween(0.5f, 0.5f);
  EXPECT_EQ(bare.getTween(), 0.0f);
  EXPECT_EQ(child->getTween(), 0.5f);
}

TEST(GameParticleSystemTest, RenderDrawsTheModelThenThePrimitive) {
  RecordingParticleRenderer renderer;
  FakeModel model{"m.v3d"};
  UnitParticleSystem quads(1);
  UnitParticleSystem lines(1);
  lines.setPrimitive(GameParticleSystem::pLine);
  lines.setModel(asModel(&model));
  UnitParticleSystem hidden(1);
  hidden.setActive(false);
  quads.render(&renderer, nullptr);
  lines.render(&renderer, nullptr);
  hidden.render(&renderer, nullptr);
  // The system without a model gives a single call, the one with a model draws it before its
  // lines, and the inactive one leaves no trace.
  const std::vector<RenderCall> expected = {
      {"system", &quads}, {"model", &lines}, {"line", &lines}};
  EXPECT_EQ(renderer.calls, expected);
}

TEST(GameParticleSystemTest, TextConverters) {
  // The results are compared with plain numbers, so renumbering the constants fails here even if
  // the names still match.
  EXPECT_EQ(GameParticleSystem::strToPrimitive("quad"), 0);
  EXPECT_EQ(GameParticleSystem::strToPrimitive("line"), 1);
  EXPECT_EQ(UnitParticleSystem::strToShape("linear"), 0);
  EXPECT_EQ(UnitParticleSystem::strToShape("spherical"), 1);
  EXPECT_EQ(UnitParticleSystem::strToShape("conical"), 2);
  EXPECT_EQ(ProjectileParticleSystem::strToTrajectory("linear"), 0);
  EXPECT_EQ(ProjectileParticleSystem::strToTrajectory("parabolic"), 1);
  EXPECT_EQ(ProjectileParticleSystem::strToTrajectory("spiral"), 2);
  EXPECT_EQ(errorMessage([] { GameParticleSystem::strToPrimitive("point"); }),
            "Unknown particle primitive: point");
  EXPECT_EQ(errorMessage([] { UnitParticleSystem::strToShape("cube"); }),
            "Unknown particle shape: cube");
  EXPECT_EQ(errorMessage([] { ProjectileParticleSystem::strToTrajectory("zigzag"); }),
            "Unknown particle system trajectory: zigzag");
}

// --------------------------------------------------------------------------------------------
// Projectiles

std::unique_ptr<ProjectileParticleSystem> projectile(int trajectory, float trajectorySpeed) {
  auto ps = std::make_unique<ProjectileParticleSystem>(100);
  ps->setTrajectory(trajectory);
  ps->setTrajectorySpeed(trajectorySpeed);
  // Shows up below as the peak height of the parabola and as the radius of the spiral.
  ps->setTrajectoryScale(2.0f);
  ps->setTrajectoryFrequency(1.0f);
  ps->setEmissionRate(1.0f);
  return ps;
}

// The update in which the projectile started to fade; 0 when it never did.
int arrivalUpdate(ProjectileParticleSystem &ps, int limit) {
  for (int i = 1; i <= limit; ++i) {
    ps.update();
    if (ps.getState() == ParticleSystem::sFade) return i;
  }
  return 0;
}

TEST(ProjectileParticleSystemTest, EveryTrajectoryArrivesInTheSameUpdate) {
  // Along 10 units at 0.25 a step the straight line is within 0.5 of the end after step 39.
  for (int trajectory :
       {ProjectileParticleSystem::trajectoryLinear, ProjectileParticleSystem::trajectoryParabolic,
        ProjectileParticleSystem::trajectorySpiral}) {
    auto ps = projectile(trajectory, 0.25f);
    ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(10.0f, 0.0f, 0.0f));
    // After step 38 the flat position is 9.5, exactly 0.5 short, which does not count as arrived;
    // step 39 reaches 9.75. The curved trajectories agree because arrival is judged on the
    // straight line and not on the curve.
    EXPECT_EQ(arrivalUpdate(*ps, 1000), 39) << trajectory;
    EXPECT_EQ(ps->getFlatPos(), Vec3f(9.75f, 0.0f, 0.0f));
  }
}

TEST(ProjectileParticleSystemTest, AParabolaPeaksHalfWay) {
  auto ps = projectile(ProjectileParticleSystem::trajectoryParabolic, 0.25f);
  ps->setPath(Vec3f(0.0f, 1.0f, 0.0f), Vec3f(10.0f, 1.0f, 0.0f));
  std::vector<float> heights;
  while (ps->getState() == ParticleSystem::sPlay) {
    ps->update();
    // Measured against the point on the straight line, so the path's own height of 1 cancels out.
    heights.push_back(ps->getPos().y - ps->getFlatPos().y);
    ASSERT_EQ(ps->getPos().x, ps->getFlatPos().x);
  }
  ASSERT_EQ(heights.size(), 39u);
  const auto peak = std::max_element(heights.begin(), heights.end());
  EXPECT_EQ(peak - heights.begin(), 19);  // update 20: flatPos.x 5, relative 0.5
  EXPECT_EQ(*peak, 2.0f);
  // A parabola that is 0 at both ends and 2 in the middle is 8t(1 - t), which gives 0.195 at t =
  // 0.025, just under the limit.
  EXPECT_LT(heights.front(), 0.2f);  // relative 0.025
  EXPECT_LT(heights.back(), 0.2f);   // relative 0.975
}

TEST(ProjectileParticleSystemTest, ASpiralCirclesTheStraightLine) {
  auto ps = projectile(ProjectileParticleSystem::trajectorySpiral, 0.25f);
  ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 10.0f));
  for (int i = 0; i < 30; ++i) {
    ps->update();
    // The path runs along z, so the circle lies in the x-y plane: the distance to the line stays
    // at the scale of 2 while z matches the flat position. Thirty steps cover 7.5 of the 10 units,
    // so the flight is still under way.
    EXPECT_NEAR((ps->getPos() - ps->getFlatPos()).length(), 2.0f, 1e-5f);
    EXPECT_NEAR(ps->getPos().z, ps->getFlatPos().z, 1e-6f);
  }
}

TEST(ProjectileParticleSystemTest, ArrivalTellsTheObserverOnceAndStartsTheSplash) {
  // Shared with the observer, because the projectile takes the observer over and the log must
  // still be readable once it is gone.
  auto log = std::make_shared<ObserverLog>();
  FakeModel model{"arrow.v3d"};
  auto ps = projectile(ProjectileParticleSystem::trajectoryLinear, 0.5f);
  SplashParticleSystem splash(100);
  ps->setModel(asModel(&model));
  ps->setObserver(new RecordingObserver(log));
  ps->setPath(Vec3f(1.0f, 0.0f, 1.0f), Vec3f(1.0f, 0.0f, 6.0f));
  // Linking hides and pauses the splash; the arrival moves it to the end of the path, shows it and
  // sets it playing.
  ps->link(&splash);
  EXPECT_FALSE(splash.getVisible());
  EXPECT_EQ(splash.getState(), ParticleSystem::sPause);
  EXPECT_EQ(splash.getProjectile(), ps.get());

  const int arrival = arrivalUpdate(*ps, 100);
  EXPECT_EQ(arrival, 10);  // after nine steps it is still 0.5 short
  EXPECT_EQ(log->updates, 1);
  EXPECT_EQ(log->told, ps.get());
  EXPECT_EQ(ps->getObserver(), nullptr);
  EXPECT_EQ(ps->getModel(), nullptr);
  EXPECT_TRUE(splash.getVisible());
  EXPECT_EQ(splash.getState(), ParticleSystem::sPlay);
  EXPECT_EQ(splash.getPos(), Vec3f(1.0f, 0.0f, 6.0f));
  // The extra updates let the remaining particles die and show that a projectile already at its
  // end does not report a second arrival.
  for (int i = 0; i < 300; ++i) ps->update();
  EXPECT_EQ(log->updates, 1);
  EXPECT_EQ(ps->getAliveParticleCount(), 0);
}

TEST(ProjectileParticleSystemTest, AProjectileDestroyedInFlightDeletesItsObserverUntold) {
  auto log = std::make_shared<ObserverLog>();
  auto ps = projectile(ProjectileParticleSystem::trajectoryLinear, 0.5f);
  ps->setObserver(new RecordingObserver(log));
  ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 100.0f));
  // Ten steps cover 5 of the 100 units, so the projectile is destroyed long before it could
  // arrive.
  for (int i = 0; i < 10; ++i) ps->update();
  ps.reset();
  EXPECT_EQ(log->updates, 0);
  EXPECT_TRUE(log->deleted);
}

TEST(ProjectileParticleSystemTest, PathsOfNoLengthAndLongStepsStillArrive) {
  struct Case {
    const char *name;
    Vec3f start;
    Vec3f end;
    float speed;
    int arrival;
    float tween;
  };
  // A flight ends when less than 0.5 remains or when a step passes the end. Steps of 0.8 stand at
  // 8.8 after 11 updates, 1.2 short, and at 9.6 after 12, so the tween is 9.6 / 10 = 0.96. Steps
  // that overshoot leave the tween at 1.
  const Case cases[] = {
      // 0 / 0 would make the tween NaN: done at once instead.
      {"start equal to end", Vec3f(3.0f, 1.0f, 3.0f), Vec3f(3.0f, 1.0f, 3.0f), 0.25f, 1, 1.0f},
      // Steps of 3 pass 9 and then 12: the end at 10 lies between them.
      {"steps longer than the window", Vec3f(0.0f, 0.0f, 0.0f), Vec3f(10.0f, 0.0f, 0.0f), 3.0f, 4,
       1.0f},
      {"steps that land in the window", Vec3f(0.0f, 0.0f, 0.0f), Vec3f(10.0f, 0.0f, 0.0f), 0.8f, 12,
       0.96f},
  };
  FakeModel model{"m.v3d"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = projectile(ProjectileParticleSystem::trajectoryParabolic, c.speed);
    // A system without a model keeps its old tween, so one is needed for getTween() to show the
    // progress.
    ps->setModel(asModel(&model));
    ps->setPath(c.start, c.end);
    EXPECT_EQ(arrivalUpdate(*ps, 1000), c.arrival);
    EXPECT_EQ(ps->getTween(), c.tween);
    EXPECT_FALSE(std::isnan(ps->getPos().y));
  }
}

TEST(ProjectileParticleSystemTest, TheOffsetIsTakenInThePathsFrame) {
  struct Case {
    Vec3f end;
    Vec3f offset;
    Vec3f start;
  };
  const Case cases[] = {
      // Flying along +x: the frame's x axis is +z.
      {Vec3f(10.0f, 0.0f, 0.0f), Vec3f(1.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f)},
      // Flying along +z: the frame's x axis is -x; y stays up; z is the flight.
      {Vec3f(0.0f, 0.0f, 10.0f), Vec3f(1.0f, 2.0f, 3.0f), Vec3f(-1.0f, 2.0f, 3.0f)},
  };
  for (const Case &c : cases) {
    auto ps = projectile(ProjectileParticleSystem::trajectoryLinear, 0.5f);
    // Set before setPath, which works out the path's frame and shifts the start by the offset.
    ps->setOffset(c.offset);
    ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), c.end);
    EXPECT_EQ(ps->getStartPos(), c.start);
    EXPECT_EQ(ps->getPos(), c.start);
    EXPECT_EQ(ps->getFlatPos(), c.start);
    EXPECT_EQ(ps->getEndPos(), c.end);
    EXPECT_EQ(ps->getYVector(), Vec3f(0.0f, 1.0f, 0.0f));
    // The offset moves the start but not the end, so the flight direction is taken from the
    // shifted start. In the first case it runs from (0, 0, 1) to (10, 0, 0) and is therefore not
    // exactly +x.
    EXPECT_NEAR((ps->getZVector() - (c.end - c.start) / (c.end - c.start).length()).length(), 0.0f,
                1e-6f);
  }
}

TEST(ProjectileParticleSystemTest, ChildrenRideAlongAndFaceTheFlight) {
  auto ps = projectile(ProjectileParticleSystem::trajectoryLinear, 0.5f);
  auto trail = std::make_unique<UnitParticleSystem>(10);
  ps->addChild(trail.get());
  ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(10.0f, 0.0f, 0.0f));
  // setPath already turns the children, before any update; a flight along +x is a rotation of 90
  // degrees.
  EXPECT_NEAR(trail->getRotation(), 90.0f, 1e-4f);
  ps->update();
  ps->update();
  EXPECT_EQ(trail->getPos(), Vec3f(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(trail->getRotation(), 90.0f, 1e-4f);
}

TEST(ProjectileParticleSystemTest, ProjectileAndSplashForgetEachOtherWhenEitherGoes) {
  auto ps = projectile(ProjectileParticleSystem::trajectoryLinear, 0.5f);
  auto splash = std::make_unique<SplashParticleSystem>(10);
  ps->link(splash.get());
  splash.reset();
  EXPECT_EQ(ps->getSplash(), nullptr);
  // One step of 0.5 leaves 0.25, which is inside the arrival window, so the first update arrives.
  // It would use the pointer to the destroyed splash if that had not been cleared.
  ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.75f, 0.0f, 0.0f));
  EXPECT_EQ(arrivalUpdate(*ps, 10), 1);  // arrives with no splash to start

  auto other = projectile(ProjectileParticleSystem::trajectoryLinear, 0.5f);
  SplashParticleSystem kept(10);
  other->link(&kept);
  other.reset();
  EXPECT_EQ(kept.getProjectile(), nullptr);
}

TEST(ProjectileParticleSystemTest, ParticlesAreSpreadAlongTheLastStep) {
  auto ps = projectile(ProjectileParticleSystem::trajectoryLinear, 1.0f);
  ps->setEmissionRate(4.0f);
  ps->setMaxParticleEnergy(50);
  ps->setVarParticleEnergy(0);
  // Without speed the particles stay where they were emitted, so their x shows the point along the
  // step.
  ps->setSpeed(0.0f);
  ps->setPath(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(100.0f, 0.0f, 0.0f));
  ps->update();  // the first step: 1 -> emits 5 (accumulator 1 + 4)
  ps->update();  // from x 1 to x 2: emits 4, at t = 0, 1/4, 2/4, 3/4 back along the step
  ASSERT_EQ(ps->getAliveParticleCount(), 9);
  std::vector<float> xs;
  // The first update filled slots 0 to 4, so the four particles of the second are in 5 to 8.
  for (int i = 5; i < 9; ++i) xs.push_back(ps->getParticle(i)->pos.x);
  EXPECT_EQ(xs, (std::vector<float>{2.0f, 1.75f, 1.5f, 1.25f}));
  // Each new particle is moved once and coloured by its energy at birth.
  EXPECT_EQ(ps->getParticle(8)->energy, 49);
}

// --------------------------------------------------------------------------------------------
// Splashes

TEST(SplashParticleSystemTest, TheBurstFadesWithItsEmissionRate) {
  FakeModel model{"boom.v3d"};
  SplashParticleSystem splash(200);
  splash.setModel(asModel(&model));
  splash.setEmissionRate(4.0f);
  splash.setEmissionRateFade(1.0f);
  // Takes the current emission rate as the start rate for the tween, so it has to follow
  // setEmissionRate.
  splash.initEmissionFade();
  EXPECT_EQ(splash.getStartEmissionRate(), 4.0f);
  std::vector<float> tweens;
  while (splash.getState() == ParticleSystem::sPlay) {
    splash.update();
    tweens.push_back(splash.getTween());
    ASSERT_LT(tweens.size(), 10u);
  }
  // The values equal (1 - rate / 4) / 2 with the rate after each update: 3 gives 0.125, 0 gives
  // 0.5 and -1 gives 0.625. A rate of 0 does not end the burst yet, which is why there are five
  // updates and not four.
  EXPECT_EQ(tweens, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.625f}));
  EXPECT_LT(splash.getEmissionRate(), 0.0f);

  SplashParticleSystem paused(10);
  paused.setState(ParticleSystem::sPause);
  paused.update();
  // A new splash starts at a rate of 15, and a paused one must not lose any of it.
  EXPECT_EQ(paused.getEmissionRate(), 15.0f);

  // Never configured for the fade and emitting nothing: 0 / 0 must not reach the model.
  SplashParticleSystem idle(10);
  idle.setModel(asModel(&model));
  idle.setEmissionRate(0.0f);
  idle.setEmissionRateFade(0.0f);
  idle.update();
  EXPECT_EQ(idle.getTween(), 0.0f);
}

TEST(SplashParticleSystemTest, SplashParticlesBurstAtTheirSpeed) {
  SplashParticleSystem splash(200);
  splash.setSpeed(0.5f);
  splash.setPos(Vec3f(1.0f, 2.0f, 3.0f));
  splash.setGravity(0.1f);
  splash.setVerticalSpreadB(2.0f);  // mostly upwards
  splash.update();
  // The starting rate of 15 plus the 1 already in the accumulator gives 16 particles.
  ASSERT_EQ(splash.getAliveParticleCount(), 16);
  for (int i = 0; i < splash.getAliveParticleCount(); ++i) {
    const Particle &p = *splash.getParticle(i);
    EXPECT_NEAR(p.speed.length(), 0.5f, 1e-6f);
    EXPECT_GT(p.speed.y, 0.0f);
    // Newborn splash particles are neither moved nor aged in the update that emits them, unlike
    // those of a projectile, so place and energy are still the initial ones.
    EXPECT_EQ(p.pos, Vec3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.energy, 100);
    EXPECT_EQ(p.accel, Vec3f(0.0f, -0.1f, 0.0f));
  }
}

}  // namespace
