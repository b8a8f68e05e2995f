// The particle manager's update over the effects of a busy match: it runs once per world step
// (25 ms at 40 updates per second) and may take at most 4 % of it, 1 ms, without touching the
// heap. Every heap allocation of the program is counted while an update runs
// (allocation_counter.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "allocation_counter.h"
#include "graphics/game_particle.h"
#include "graphics/particle_manager.h"

using namespace Shared::Graphics;

namespace {

// One world step at 40 updates per second.
constexpr double worldStepMs = 25.0;

// Measures manager.update() alone and reports it against the world step.
void measureUpdates(benchmark::State &state, ParticleManager &manager) {
  long long updates = 0;
  long long allocations = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    allocations += KorvaneBench::countAllocations([&] { manager.update(); });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ++updates;
  }
  const double ms = 1000.0 * seconds / static_cast<double>(updates);
  state.counters["update_ms"] = ms;
  state.counters["world_step_percent"] = 100.0 * ms / worldStepMs;  // goal: under 4
  state.counters["allocations_per_update"] =
      static_cast<double>(allocations) / static_cast<double>(updates);  // goal: 0
}

int liveParticles(const std::vector<ParticleSystem *> &systems) {
  int live = 0;
  for (const ParticleSystem *ps : systems) live += ps->getAliveParticleCount();
  return live;
}

// 100 unit effects of 100 live particles each: a new particle every update, each living 100
// updates.
void BM_UnitSystems(benchmark::State &state) {
  ParticleManager manager;
  std::vector<ParticleSystem *> systems;
  for (int i = 0; i < 100; ++i) {
    auto *ps = new UnitParticleSystem(200);
    ps->setEmissionRate(1.0f);
    ps->setMaxParticleEnergy(100);
    ps->setVarParticleEnergy(0);
    ps->setPos(Vec3f(static_cast<float>(i % 10) * 4.0f, 0.0f, static_cast<float>(i / 10) * 4.0f));
    ps->setRadius(0.8f);
    ps->setGravity(0.0005f);
    ps->setSizeNoEnergy(0.2f);
    ps->setRelative(i % 2 == 0);
    ps->setRotation(static_cast<float>(i) * 3.6f);
    ps->setIsDaylightAffected(i % 3 == 0);
    ps->setAlternations(i % 4 == 0 ? 2 : 0);
    ps->setShape(i % 5 == 0 ? UnitParticleSystem::shapeConical : UnitParticleSystem::shapeLinear);
    ps->setAngle(20.0f);
    manager.manage(ps);
    systems.push_back(ps);
  }
  for (int i = 0; i < 150; ++i) manager.update();
  measureUpdates(state, manager);
  state.counters["live_particles"] = liveParticles(systems);
  state.counters["systems"] = manager.getParticleSystemCount();
}
BENCHMARK(BM_UnitSystems)->Unit(benchmark::kMicrosecond);

// 1000 projectiles in flight, each with its waiting splash: a particle every update, each
// living 10 updates. The paths are long enough that none arrives while measured.
void BM_ProjectilesInFlight(benchmark::State &state) {
  ParticleManager manager;
  std::vector<ParticleSystem *> systems;
  for (int i = 0; i < 1000; ++i) {
    auto *ps = new ProjectileParticleSystem(1000);
    ps->setEmissionRate(1.0f);
    ps->setMaxParticleEnergy(10);
    ps->setVarParticleEnergy(0);
    ps->setTrajectory(i % 3);
    ps->setTrajectorySpeed(0.3f);
    ps->setTrajectoryScale(1.5f);
    ps->setTrajectoryFrequency(2.0f);
    ps->setOffset(Vec3f(0.2f, 0.5f, 0.0f));
    const float x = static_cast<float>(i % 40);
    const float z = static_cast<float>(i / 40);
    ps->setPath(Vec3f(x, 1.0f, z), Vec3f(x + 100000.0f, 0.0f, z - 50000.0f));
    auto *splash = new SplashParticleSystem(1000);
    splash->initEmissionFade();
    ps->link(splash);
    manager.manage(ps);
    manager.manage(splash);
    systems.push_back(ps);
  }
  for (int i = 0; i < 20; ++i) manager.update();
  measureUpdates(state, manager);
  state.counters["live_particles"] = liveParticles(systems);
  state.counters["systems"] = manager.getParticleSystemCount();
  for (const ParticleSystem *ps : systems) {
    if (ps->getState() != ParticleSystem::sPlay) {
      state.SkipWithError("a projectile arrived");
      break;
    }
  }
}
BENCHMARK(BM_ProjectilesInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
