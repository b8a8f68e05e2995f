/*
 * These tests drive particle systems update by update and check emission, ageing, movement, fading
 * and pausing against numbers worked out by hand. Most set the energy variation to 0, and many set
 * the rate to 0 as well, which leaves the one particle that the accumulator's starting value of 1
 * pays for. PlainParticleSystem shows the base behaviour, while fire, rain and snow are tested for
 * their own defaults, colours, motion and drawing. The rest covers team colours, ownership of the
 * observer, and lookups that must fail.
 */
#include "graphics/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "particle_test_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"

using namespace ParticleTest;

namespace {

// The base behaviour alone: base particles, moving up by one unit per update so that motion
// shows.
class PlainParticleSystem : public ParticleSystem {
 public:
  explicit PlainParticleSystem(int particleCount) : ParticleSystem(particleCount) {}
  // Differs from the codes 1, 3 and 4 that the tests below expect of fire, rain and snow.
  int getKindCode() const override { return 99; }
  void initParticle(Particle *p, int index) override {
    // The base sets up the particle first, so the speed given afterwards is the one that stays.
    // Whole units keep the heights exact, and the tests can compare them without tolerance.
    ParticleSystem::initParticle(p, index);
    p->speed = Vec3f(0.0f, 1.0f, 0.0f);
  }
};

// Records the count after each update, so entry 0 belongs to the first one.
std::vector<int> aliveCountsOver(ParticleSystem &ps, int updates) {
  std::vector<int> counts;
  for (int i = 0; i < updates; ++i) {
    ps.update();
    counts.push_back(ps.getAliveParticleCount());
  }
  return counts;
}

// The length of aliveAfterEachUpdate also decides how many updates a case runs.
struct EmissionCase {
  const char *name;
  float emissionRate;
  int startDelay;
  std::vector<int> aliveAfterEachUpdate;
};

TEST(ParticleSystemTest, EmissionFollowsTheFractionalAccumulator) {
  // The accumulator starts at 1, so even slow emitters emit on their first update.
  const EmissionCase cases[] = {
      {"rate 0.4 emits every second or third update", 0.4f, 0, {1, 1, 2, 2, 2, 3, 3, 4}},
      {"rate 2.5 alternates three and two", 2.5f, 0, {3, 6, 8, 11, 13, 16, 18, 21}},
      {"rate 0 emits once", 0.0f, 0, {1, 1, 1, 1}},
      {"a start delay of 2 skips two whole updates", 1.0f, 2, {0, 0, 2, 3, 4}},
  };
  // Each update adds the rate, emits the whole part and keeps the fraction. At 2.5 the sum is 3.5,
  // then 3.0, then 2.5, giving 3, 3 and 2 particles. At 0.4 the fifth update would reach exactly 1
  // on paper, but the float sum stays just below, so the third particle comes in the sixth. A
  // delayed update adds nothing: after a delay of 2 the sum is still 1 + 1 = 2.
  for (const EmissionCase &c : cases) {
    SCOPED_TRACE(c.name);
    PlainParticleSystem ps(100);
    ps.setEmissionRate(c.emissionRate);
    // Energy far beyond the number of updates means that nothing dies, so the alive count is the
    // total emitted so far.
    ps.setMaxParticleEnergy(1000);
    ps.setVarParticleEnergy(0);
    ps.setParticleSystemStartDelay(c.startDelay);
    EXPECT_EQ(aliveCountsOver(ps, static_cast<int>(c.aliveAfterEachUpdate.size())),
              c.aliveAfterEachUpdate);
  }
}

TEST(ParticleSystemTest, StartDelayFreezesLiveParticlesToo) {
  PlainParticleSystem ps(10);
  ps.setEmissionRate(0.0f);
  ps.update();
  ASSERT_EQ(ps.getAliveParticleCount(), 1);
  ps.update();
  const float y = ps.getParticle(0)->pos.y;
  // The delay is set on a system that is already running. It uses up three updates, and the fourth
  // moves the particle by one unit again.
  ps.setParticleSystemStartDelay(3);
  for (int i = 0; i < 3; ++i) ps.update();
  EXPECT_EQ(ps.getParticle(0)->pos.y, y);
  ps.update();
  EXPECT_EQ(ps.getParticle(0)->pos.y, y + 1.0f);
}

TEST(ParticleSystemTest, AFullPoolReusesItsWeakestParticle) {
  PlainParticleSystem ps(3);
  ps.setEmissionRate(1.0f);
  ps.setMaxParticleEnergy(10);
  ps.setVarParticleEnergy(0);
  // Lists the energies by slot, which shows which particle was replaced and not just that one was.
  auto energies = [&ps] {
    std::vector<int> e;
    for (const Particle &p : ps.getParticles()) e.push_back(p.energy);
    return e;
  };
  ps.update();  // two new
  ps.update();  // both age, a third arrives
  EXPECT_EQ(energies(), (std::vector<int>{9, 9, 10}));
  ps.update();  // the first of the two weakest is replaced
  EXPECT_EQ(energies(), (std::vector<int>{10, 8, 9}));
  // Everything ages before the new particle arrives: 10, 8, 9 become 9, 7, 8, and the 7 in the
  // middle is the weakest and gives way to a new 10.
  ps.update();
  EXPECT_EQ(energies(), (std::vector<int>{9, 10, 8}));
  EXPECT_EQ(ps.getAliveParticleCount(), 3);
  EXPECT_EQ(ps.getParticles().size(), 3u);
}

TEST(ParticleSystemTest, EveryLiveParticleMovesOncePerUpdateWhileOthersDie) {
  PlainParticleSystem ps(100);
  ps.setEmissionRate(10.0f);
  ps.setMaxParticleEnergy(3);
  ps.setVarParticleEnergy(0);
  ps.update();  // 11 born together
  ps.update();
  ps.update();
  // 11 from the first update and 10 from each of the next two. With energy 3 the first group is
  // down to 1 here and dies in the next update, which leaves 31 - 11 + 10 = 30.
  ASSERT_EQ(ps.getAliveParticleCount(), 31);
  // The 11 first-born die together; the slots they leave take the younger ones, which still
  // move in this update.
  ps.update();
  ASSERT_EQ(ps.getAliveParticleCount(), 30);
  int bornNow = 0;
  for (int j = 0; j < ps.getAliveParticleCount(); ++j) {
    const Particle &p = *ps.getParticle(j);
    EXPECT_GT(p.energy, 0);
    // Full energy marks a particle born in this update. It has not moved yet, because moving comes
    // before emission.
    if (p.energy == 3) {
      ++bornNow;
      EXPECT_EQ(p.pos.y, 0.0f);
    } else {
      // Energy 2 means one update lived and a height of 1, energy 1 means two and a height of 2. A
      // particle skipped or moved twice while the slots were refilled would miss its height.
      EXPECT_EQ(p.pos.y, static_cast<float>(3 - p.energy));  // one unit per update lived
    }
  }
  EXPECT_EQ(bornNow, 10);
}

TEST(ParticleSystemTest, FadingMovesButNeverEmitsAndEndsEmpty) {
  PlainParticleSystem ps(50);
  ps.setEmissionRate(0.0f);
  ps.setMaxParticleEnergy(4);
  ps.setVarParticleEnergy(0);
  ps.update();
  ps.fade();
  ASSERT_EQ(ps.getState(), ParticleSystem::sFade);
  // Raised after fade() so that emission, if it still happened, would show at once in the count.
  ps.setEmissionRate(5.0f);
  const float y = ps.getParticle(0)->pos.y;
  ps.update();
  ps.update();
  ps.update();
  ASSERT_EQ(ps.getAliveParticleCount(), 1) << "a fading system emitted";
  EXPECT_EQ(ps.getParticle(0)->pos.y, y + 3.0f);
  EXPECT_FALSE(ps.isEmpty());
  // The particle was born with 4 and three updates left it 1, so this fourth one ends it.
  ps.update();
  EXPECT_EQ(ps.getAliveParticleCount(), 0);
  EXPECT_TRUE(ps.isEmpty());
}

TEST(ParticleSystemTest, PauseFreezesEverythingAndIsNeverEmpty) {
  PlainParticleSystem ps(10);
  EXPECT_TRUE(ps.isEmpty());  // playing with nothing alive
  ps.setEmissionRate(0.0f);
  ps.update();
  ps.setState(ParticleSystem::sPause);
  // A copy, since a reference would only compare the particle with itself.
  const Particle before = *ps.getParticle(0);
  for (int i = 0; i < 5; ++i) ps.update();
  EXPECT_EQ(ps.getParticle(0)->pos, before.pos);
  EXPECT_EQ(ps.getParticle(0)->energy, before.energy);

  PlainParticleSystem paused(10);
  paused.setState(ParticleSystem::sPause);
  // A paused system with nothing alive must still not count as empty, unlike the playing one at
  // the top of the test.
  EXPECT_FALSE(paused.isEmpty());
}

TEST(ParticleSystemTest, APoolOfNoParticlesEmitsNothing) {
  PlainParticleSystem ps(0);
  ps.setEmissionRate(5.0f);
  // Six particles are due in this update, but there is neither a free slot nor a weakest particle
  // to replace.
  ps.update();
  ps.update();
  EXPECT_EQ(ps.getAliveParticleCount(), 0);
  EXPECT_EQ(errorMessage([] { PlainParticleSystem ps(-1); }),
            "A particle system cannot hold -1 particles");
}

TEST(ParticleSystemTest, SystemsBuiltAlikeDrawAlike) {
  FireParticleSystem a(100);
  FireParticleSystem b(100);
  for (int i = 0; i < 30; ++i) {
    a.update();
    b.update();
  }
  // The loop below indexes both systems with one count, so a difference has to stop the test here.
  ASSERT_EQ(a.getAliveParticleCount(), b.getAliveParticleCount());
  for (int i = 0; i < a.getAliveParticleCount(); ++i) {
    EXPECT_EQ(a.getParticle(i)->pos, b.getParticle(i)->pos);
    EXPECT_EQ(a.getParticle(i)->energy, b.getParticle(i)->energy);
  }
  EXPECT_EQ(a.getRandom().getLastNumber(), b.getRandom().getLastNumber());
  // Shows that random numbers were drawn at all. Otherwise two untouched generators would agree as
  // well.
  EXPECT_NE(a.getRandom().getLastNumber(), 0);
}

TEST(ParticleSystemTest, KindsStartWithTheirOwnLook) {
  // The fields hold what differs from kind to kind. The values that all three share are checked
  // directly in the loop.
  struct Defaults {
    std::unique_ptr<ParticleSystem> ps;
    int kind;
    float emissionRate;
    float particleSize;
    float speed;
    Vec4f color;
    Vec4f colorNoEnergy;
  };
  Defaults kinds[] = {
      {std::make_unique<FireParticleSystem>(1), 1, 15.0f, 0.6f, 0.01f, Vec4f(1, 1, 1, 1),
       Vec4f(1, 0.5f, 0, 1)},
      {std::make_unique<RainParticleSystem>(1), 3, 25.0f, 3.0f, 0.2f, Vec4f(0.5f, 0.5f, 0.5f, 0.3f),
       Vec4f(0, 0, 0, 0)},
      {std::make_unique<SnowParticleSystem>(1), 4, 2.0f, 0.2f, 0.05f, Vec4f(0.8f, 0.8f, 0.8f, 0.8f),
       Vec4f(0, 0, 0, 0)},
  };
  for (const Defaults &d : kinds) {
    SCOPED_TRACE(d.kind);
    EXPECT_EQ(d.ps->getKindCode(), d.kind);
    EXPECT_EQ(d.ps->getEmissionRate(), d.emissionRate);
    EXPECT_EQ(d.ps->getParticleSize(), d.particleSize);
    EXPECT_EQ(d.ps->getSpeed(), d.speed);
    EXPECT_EQ(d.ps->getColor(), d.color);
    EXPECT_EQ(d.ps->getColorNoEnergy(), d.colorNoEnergy);
    EXPECT_EQ(d.ps->getState(), ParticleSystem::sPlay);
    EXPECT_EQ(d.ps->getMaxParticleEnergy(), 250);
    EXPECT_EQ(d.ps->getVarParticleEnergy(), 50);
    EXPECT_EQ(d.ps->getEmissionState(), 1.0f);
  }
  EXPECT_EQ(FireParticleSystem(1).getRadius(), 0.5f);
  EXPECT_EQ(RainParticleSystem(1).getRadius(), 20.0f);
  EXPECT_EQ(SnowParticleSystem(1).getRadius(), 30.0f);
}

TEST(FireParticleSystemTest, FireKeepsItsBlueWhileTheRestBurnsAway) {
  FireParticleSystem fire(10);
  fire.setEmissionRate(0.0f);
  fire.setMaxParticleEnergy(1000);
  fire.setVarParticleEnergy(0);
  // The default end colour of fire has no blue, so blue is set to 0.8 to leave something to watch.
  fire.setColorNoEnergy(Vec4f(1.0f, 0.5f, 0.8f, 1.0f));
  fire.update();
  ASSERT_EQ(fire.getAliveParticleCount(), 1);
  const Vec4f first = fire.getParticle(0)->color;
  ASSERT_GT(first.z, 0.0f);
  // Red, green and alpha shrink by a factor of 0.98 per update, so the limits of 0.36 and 0.37
  // below catch even one update too many or too few.
  for (int i = 0; i < 50; ++i) fire.update();
  ASSERT_EQ(fire.getAliveParticleCount(), 1);
  const Vec4f later = fire.getParticle(0)->color;
  EXPECT_EQ(later.z, first.z);
  // 0.98^50 is about 0.364.
  EXPECT_LT(later.x, first.x * 0.37f);
  EXPECT_LT(later.y, first.y * 0.37f);
  EXPECT_LT(later.w, first.w * 0.37f);
  EXPECT_GT(later.x, first.x * 0.36f);
}

TEST(FireParticleSystemTest, ARadiusOfNoneEmitsAtTheCentre) {
  FireParticleSystem fire(10);
  fire.setRadius(0.0f);
  fire.setEmissionRate(0.0f);
  fire.setMaxParticleEnergy(100);
  fire.setVarParticleEnergy(0);
  fire.setPos(Vec3f(3.0f, 4.0f, 5.0f));
  fire.update();
  ASSERT_EQ(fire.getAliveParticleCount(), 1);
  const Particle &p = *fire.getParticle(0);
  EXPECT_EQ(p.pos, Vec3f(3.0f, 4.0f, 5.0f));
  // The default end colour is 1, 0.5, 0, 1, and the centre gets exactly half of each component.
  EXPECT_EQ(p.color, Vec4f(0.5f, 0.25f, 0.0f, 0.5f));  // half the end colour
  EXPECT_EQ(p.energy, 0);                              // the energy of the very centre
}

TEST(FireParticleSystemTest, FireRisesWithItsWind) {
  FireParticleSystem fire(100);
  fire.setWind(90.0f, 2.0f);
  // The angle is in degrees: 90 points the wind along x and 0 along z. The sine and cosine of a
  // float angle are not exact, hence the tolerance.
  EXPECT_NEAR(fire.getWindSpeed().x, 2.0f, 1e-6f);
  EXPECT_EQ(fire.getWindSpeed().y, 0.0f);
  EXPECT_NEAR(fire.getWindSpeed().z, 0.0f, 1e-6f);
  fire.setWind(0.0f, 1.0f);
  fire.update();
  for (int i = 0; i < fire.getAliveParticleCount(); ++i) {
    const Particle &p = *fire.getParticle(i);
    EXPECT_EQ(p.speed.z, 1.0f);
    // speed + speed × [-0.5, 0.5] upwards.
    EXPECT_GE(p.speed.y, 0.005f - 1e-7f);
    EXPECT_LE(p.speed.y, 0.015f + 1e-7f);
    EXPECT_LE(std::fabs(p.pos.x - 0.0f), 0.5f);
    // Particles start within the radius of 0.5 to the side, but only half as far up or down.
    EXPECT_LE(std::fabs(p.pos.y), 0.25f);
  }
}

struct WeatherCase {
  const char *name;
  bool rain;
  float height;
  float speed;
  int deathUpdate;  // the update after which the one particle is gone
};

TEST(WeatherParticleSystemTest, WeatherDiesBelowTheGroundOrAfterTenThousandUpdates) {
  const WeatherCase cases[] = {
      // Emitted in update 1 at 0.9 and moved from update 2 on: below 0 after four moves.
      {"rain falls through the ground", true, 0.9f, 0.25f, 5},
      {"snow falls through the ground", false, 0.9f, 0.25f, 5},
      // Without speed it hangs in the air until its energy of 10000 is spent.
      {"rain runs out of energy", true, 1.0e6f, 0.0f, 10001},
      {"snow runs out of energy", false, 1.0e6f, 0.0f, 10001},
  };
  for (const WeatherCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ParticleSystem> ps;
    if (c.rain) {
      ps = std::make_unique<RainParticleSystem>(10);
    } else {
      ps = std::make_unique<SnowParticleSystem>(10);
    }
    // Leaves a single particle, so the alive count of 1 or 0 tells directly whether it has died.
    ps->setEmissionRate(0.0f);
    ps->setSpeed(c.speed);
    ps->setPos(Vec3f(0.0f, c.height, 0.0f));
    // Stops one update short and checks that the particle still lives, which pins its death to the
    // exact update. From 0.9 the heights are 0.65, 0.4, 0.15 and -0.1. Without speed, 10000 energy
    // lasts through updates 2 to 10001.
    for (int i = 1; i < c.deathUpdate; ++i) ps->update();
    ASSERT_EQ(ps->getAliveParticleCount(), 1);
    ps->update();
    EXPECT_EQ(ps->getAliveParticleCount(), 0);
  }
}

TEST(WeatherParticleSystemTest, RainStartsInItsSquareFallingStraightWithoutWind) {
  RainParticleSystem rain(100);
  rain.setPos(Vec3f(10.0f, 50.0f, 20.0f));
  rain.update();
  ASSERT_EQ(rain.getAliveParticleCount(), 26);  // 25 per update on top of the first one
  for (int i = 0; i < rain.getAliveParticleCount(); ++i) {
    const Particle &p = *rain.getParticle(i);
    EXPECT_LE(std::fabs(p.pos.x - 10.0f), 20.0f);
    EXPECT_LE(std::fabs(p.pos.z - 20.0f), 20.0f);
    EXPECT_EQ(p.pos.y, 50.0f);
    EXPECT_EQ(p.speed.y, -0.2f);
    // The sideways drift is at most a tenth of the speed of 0.2.
    EXPECT_LE(std::fabs(p.speed.x), 0.02f + 1e-7f);
    // Weather ignores the usual maximum energy of 250.
    EXPECT_EQ(p.energy, 10000);
    EXPECT_EQ(p.color, Vec4f(0.5f, 0.5f, 0.5f, 0.3f));
  }
}

TEST(ParticleSystemTest, RenderAsksForTheKindsPrimitive) {
  RecordingParticleRenderer renderer;
  FireParticleSystem fire(1);
  RainParticleSystem rain(1);
  SnowParticleSystem snow(1);
  fire.render(&renderer, nullptr);
  snow.render(&renderer, nullptr);
  rain.render(&renderer, nullptr);
  fire.setActive(false);
  snow.setActive(false);
  rain.setActive(false);
  fire.render(&renderer, nullptr);
  snow.render(&renderer, nullptr);
  rain.render(&renderer, nullptr);  // rain draws its streaks active or not
  // Six render calls give four entries, since inactive fire and snow draw nothing. The order
  // counts too.
  const std::vector<RenderCall> expected = {
      {"system", &fire}, {"system", &snow}, {"lineAlpha", &rain}, {"lineAlpha", &rain}};
  EXPECT_EQ(renderer.calls, expected);
}

TEST(ParticleSystemTest, FactionColourReachesTheColoursTheFlagsName) {
  struct Case {
    bool energy;
    bool noEnergy;
    Vec4f color;
    Vec4f colorNoEnergy;
  };
  const Vec3f team(0.1f, 0.2f, 0.3f);
  const Case cases[] = {
      {false, false, Vec4f(1, 1, 1, 0.5f), Vec4f(0, 0, 0, 0.25f)},
      {true, false, Vec4f(0.1f, 0.2f, 0.3f, 0.5f), Vec4f(0, 0, 0, 0.25f)},
      {false, true, Vec4f(1, 1, 1, 0.5f), Vec4f(0.1f, 0.2f, 0.3f, 0.25f)},
      {true, true, Vec4f(0.1f, 0.2f, 0.3f, 0.5f), Vec4f(0.1f, 0.2f, 0.3f, 0.25f)},
  };
  for (const Case &c : cases) {
    FireParticleSystem ps(1);
    ps.setColor(Vec4f(1, 1, 1, 0.5f));
    ps.setColorNoEnergy(Vec4f(0, 0, 0, 0.25f));
    ps.setTeamcolorEnergy(c.energy);
    ps.setTeamcolorNoEnergy(c.noEnergy);
    // Called last, when colours and flags are in place. It replaces red, green and blue where the
    // flag is set and leaves alpha alone, which is why the two alphas differ from each other.
    ps.setFactionColor(team);
    EXPECT_EQ(ps.getFactionColor(), team);
    EXPECT_EQ(ps.getColor(), c.color);
    EXPECT_EQ(ps.getColorNoEnergy(), c.colorNoEnergy);
  }
}

TEST(ParticleSystemTest, FadeTellsTheObserverOnceAndHandsItOver) {
  // The log is shared, so it can still be read after the observer has been deleted.
  auto log = std::make_shared<ObserverLog>();
  {
    FireParticleSystem ps(10);
    ps.setObserver(new RecordingObserver(log));
    ps.fade();
    EXPECT_EQ(log->updates, 1);
    EXPECT_EQ(log->told, &ps);
    EXPECT_TRUE(log->deleted);  // it deleted itself
    EXPECT_EQ(ps.getObserver(), nullptr);
    // The observer was given up in the first fade, so a second one has nobody left to tell.
    ps.fade();
    EXPECT_EQ(log->updates, 1);
  }
  auto untold = std::make_shared<ObserverLog>();
  {
    FireParticleSystem ps(10);
    // Goes out of scope without a fade: the observer is deleted but never told.
    ps.setObserver(new RecordingObserver(untold));
  }
  EXPECT_EQ(untold->updates, 0);
  EXPECT_TRUE(untold->deleted);

  // A replaced observer is deleted, not leaked.
  auto first = std::make_shared<ObserverLog>();
  auto second = std::make_shared<ObserverLog>();
  FireParticleSystem ps(10);
  ps.setObserver(new RecordingObserver(first));
  // The first observer goes as soon as the second is set, while the system itself lives on.
  ps.setObserver(new RecordingObserver(second));
  EXPECT_TRUE(first->deleted);
  EXPECT_FALSE(second->deleted);
}

TEST(ParticleSystemTest, TextConvertersAndChildLookups) {
  EXPECT_EQ(ParticleSystem::strToBlendMode("normal"), ParticleSystem::bmNormal);
  EXPECT_EQ(ParticleSystem::strToBlendMode("black"), ParticleSystem::bmBlack);
  // The names are matched with their case, so a capital letter is enough to be refused.
  EXPECT_EQ(errorMessage([] { ParticleSystem::strToBlendMode("Black"); }),
            "Unknown particle mode: Black");
  FireParticleSystem fire(1);
  EXPECT_EQ(fire.getChildCount(), 0);
  // Written out by hand because the type of the exception matters here as well as its text.
  try {
    fire.getChild(0);
    FAIL() << "no error";
  } catch (const std::out_of_range &e) {
    EXPECT_STREQ(e.what(), "ParticleSystem::getChild bad");
  }
}

}  // namespace
