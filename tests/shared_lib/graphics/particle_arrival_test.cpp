// A projectile's arrival decides when its damage is dealt, and peers (a dedicated server among
// them, which draws nothing) must deal it in the same update. The arrival update and the exact
// bits of the path maths of a table of generated paths were recorded once by a release build;
// every build must reproduce them, drawn or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "particle_test_support.h"
#include "support/test_support.h"
#include "util/random_gen.h"

using namespace ParticleTest;

namespace {

constexpr int pathCount = 96;
// A path of at most about 175 units at no less than 0.05 a step arrives well within this.
constexpr int updateLimit = 10000;

uint32_t bits(float value) {
  uint32_t b = 0;
  std::memcpy(&b, &value, sizeof(b));
  return b;
}

struct PathCase {
  Vec3f start;
  Vec3f end;
  Vec3f offset;
  int trajectory = 0;
  float trajectorySpeed = 0.0f;
};

std::vector<PathCase> generatedPaths() {
  Shared::Util::RandomGen gen;
  gen.init(4711);
  std::vector<PathCase> paths;
  for (int i = 0; i < pathCount; ++i) {
    PathCase c;
    const float sx = gen.randRange(-60.0f, 60.0f);
    const float sy = gen.randRange(0.0f, 8.0f);
    const float sz = gen.randRange(-60.0f, 60.0f);
    const float ex = gen.randRange(-60.0f, 60.0f);
    const float ey = gen.randRange(0.0f, 8.0f);
    const float ez = gen.randRange(-60.0f, 60.0f);
    c.start = Vec3f(sx, sy, sz);
    c.end = Vec3f(ex, ey, ez);
    if (i % 4 != 0) {
      const float ox = gen.randRange(-1.0f, 1.0f);
      const float oy = gen.randRange(-1.0f, 2.0f);
      const float oz = gen.randRange(-1.0f, 1.0f);
      c.offset = Vec3f(ox, oy, oz);
    }
    // No length at all (the offset then gives it one, or not), and shorter than the window.
    if (i % 16 == 4 || i % 16 == 13) c.end = c.start;
    if (i % 16 == 9) c.end = c.start + Vec3f(0.3f, 0.0f, 0.0f);
    c.trajectory = i % 3;
    // Speeds of 40 units per second and more step over the arrival window.
    c.trajectorySpeed = gen.randRange(0.05f, 1.6f);
    paths.push_back(c);
  }
  return paths;
}

struct Arrival {
  int update = 0;
  Vec3f startPos;
  Vec3f zVector;
  Vec3f flatPos;
  float tween = -1.0f;
};

std::string describe(int index, const PathCase &c, const Arrival &a) {
  char line[256];
  std::snprintf(line, sizeof(line), "%d %d %d %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x",
                index, c.trajectory, a.update, bits(a.startPos.x), bits(a.startPos.y),
                bits(a.startPos.z), bits(a.zVector.x), bits(a.zVector.y), bits(a.zVector.z),
                bits(a.flatPos.x), bits(a.flatPos.y), bits(a.flatPos.z), bits(a.tween));
  return line;
}

enum class Mode { direct, managedAndDrawn, managedHeadless };

// Flies every path and notes, when its observer is told, what the damage would be dealt with.
std::vector<std::string> flyAll(Mode mode) {
  FakeModel model{"bolt.v3d"};
  std::vector<std::string> lines;
  const std::vector<PathCase> paths = generatedPaths();
  for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
    const PathCase &c = paths[i];
    Arrival arrival;
    int update = 0;
    auto log = std::make_shared<ObserverLog>();
    auto *observer = new RecordingObserver(log);
    observer->onUpdate = [&arrival, &update](ParticleSystem *ps) {
      const auto *projectile = static_cast<ProjectileParticleSystem *>(ps);
      arrival.update = update;
      arrival.startPos = projectile->getStartPos();
      arrival.zVector = projectile->getZVector();
      arrival.flatPos = projectile->getFlatPos();
      arrival.tween = projectile->getTween();
    };
    auto *projectile = new ProjectileParticleSystem(10);
    projectile->setEmissionRate(1.0f);
    projectile->setMaxParticleEnergy(5);
    projectile->setModel(asModel(&model));
    projectile->setOffset(c.offset);
    projectile->setTrajectory(c.trajectory);
    projectile->setTrajectorySpeed(c.trajectorySpeed);
    projectile->setTrajectoryScale(1.5f);
    projectile->setTrajectoryFrequency(2.0f);
    projectile->setPath(c.start, c.end);
    projectile->setObserver(observer);

    if (mode == Mode::direct) {
      std::unique_ptr<ProjectileParticleSystem> owned(projectile);
      while (log->updates == 0 && update < updateLimit) {
        ++update;
        owned->update();
      }
    } else {
      ParticleManager manager;
      RecordingParticleRenderer renderer;
      manager.manage(projectile);
      while (log->updates == 0 && update < updateLimit) {
        ++update;
        manager.update();
        if (mode == Mode::managedAndDrawn) renderer.renderManager(&manager, nullptr);
      }
      if (mode == Mode::managedAndDrawn) {
        EXPECT_FALSE(renderer.calls.empty());
      }
    }
    EXPECT_EQ(log->updates, 1) << "path " << i << " never arrived";
    lines.push_back(describe(i, c, arrival));
  }
  return lines;
}

std::string goldenPath() {
  return KorvaneTest::fixturePath("graphics/projectile_arrival_golden.txt");
}

TEST(ProjectileArrivalTest, ArrivalsMatchTheReleaseBuildsTableDrawnOrNot) {
  const std::vector<std::string> direct = flyAll(Mode::direct);
  EXPECT_EQ(flyAll(Mode::managedAndDrawn), direct);
  EXPECT_EQ(flyAll(Mode::managedHeadless), direct);

  const char *regenerate = std::getenv("KORVANE_REGENERATE_GOLDEN");
  if (regenerate != nullptr && *regenerate != '\0') {
    std::string text =
        "# path trajectory arrivalUpdate startPos.xyz zVector.xyz flatPos.xyz tween (float "
        "bits)\n";
    for (const std::string &line : direct) text += line + "\n";
    KorvaneTest::writeFile(goldenPath(), text);
    GTEST_SKIP() << "golden table rewritten: " << goldenPath();
  }

  const std::vector<std::string> expected = KorvaneTest::tableLines(goldenPath());
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(pathCount));
  for (int i = 0; i < pathCount; ++i) EXPECT_EQ(direct[i], expected[i]) << "path " << i;
}

}  // namespace
