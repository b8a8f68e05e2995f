#include "graphics/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/model.h"
#include "shared_lib/graphics/model_test_support.h"

using namespace Shared::Graphics;
using KorvaneTest::errorOf;
using KorvaneTest::sampleMesh;
using KorvaneTest::traced;
using KorvaneTest::v3dFile;

namespace {

constexpr uint32_t vertexCount = 5;

class InterpolationTest : public KorvaneTest::ModelTest {
 protected:
  // A model of one mesh of the given frames (vertex j of frame f at (f * 100 + j, j, -f), normal
  // (f, 1, j)).
  std::unique_ptr<Model> animated(uint32_t frames) {
    std::unique_ptr<Model> model = newModel(false);
    model->load(modelFile("frames" + std::to_string(frames) + ".v3d",
                          v3dFile(4, {sampleMesh(frames, vertexCount, false)})));
    return model;
  }

  // Frame a moved towards frame b by local, as the single-precision interpolation computes it.
  static Vec3f between(const Vec3f &a, const Vec3f &b, float local) {
    return Vec3f(a.x + (b.x - a.x) * local, a.y + (b.y - a.y) * local, a.z + (b.z - a.z) * local);
  }
  static Vec3f position(uint32_t frame, uint32_t j) {
    return Vec3f(static_cast<float>(frame * 100 + j), static_cast<float>(j),
                 -static_cast<float>(frame));
  }
  static Vec3f normal(uint32_t frame, uint32_t j) {
    return Vec3f(static_cast<float>(frame), 1.0f, static_cast<float>(j));
  }
};

TEST_F(InterpolationTest, FramesAndFractionsForTAndCycle) {
  struct Case {
    uint32_t frames;
    float t;
    bool cycle;
    uint32_t prev;
    uint32_t next;
    float local;
  };
  const std::vector<Case> cases = {
      // f = 2: exactly frame 2.
      {4, 0.5f, true, 2, 3, 0.0f},
      // f = 3.5999999: 60 % of the way from frame 3 back to frame 0.
      {4, 0.9f, true, 3, 0, 4 * 0.9f - 3},
      // At t = 1 a cycle lands back on frame 0.
      {4, 1.0f, true, 3, 0, 1.0f},
      // Not cycling, t = 1 ends exactly on the last frame.
      {4, 1.0f, false, 2, 3, 1.0f},
      {4, 0.0f, false, 0, 1, 0.0f},
      {2, 0.25f, false, 0, 1, 0.25f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, t = " + std::to_string(c.t) +
                 (c.cycle ? ", cycling" : ""));
    std::unique_ptr<Model> model = animated(c.frames);
    model->updateInterpolationData(c.t, c.cycle);
    const InterpolationData *data = model->getMesh(0)->getInterpolationData();
    ASSERT_NE(data, nullptr);
    for (uint32_t j = 0; j < vertexCount; ++j) {
      EXPECT_EQ(data->getVertices()[j], between(position(c.prev, j), position(c.next, j), c.local));
      EXPECT_EQ(data->getNormals()[j], between(normal(c.prev, j), normal(c.next, j), c.local));
    }
  }
}

TEST(KeyFrames, ACountNear2To32EndsOnItsLastFramesAtTOne) {
  // The products round up to 2^32, past the largest frame index.
  constexpr uint32_t most = UINT32_MAX;
  const struct {
    bool cycle;
    uint32_t prev;
    uint32_t next;
  } cases[] = {{false, most - 2, most - 1}, {true, most - 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cycle ? "cycling" : "not cycling");
    const KeyFramePair pair = keyFramesAt(most, 1.0f, c.cycle);
    EXPECT_EQ(pair.prev, c.prev);
    EXPECT_EQ(pair.next, c.next);
  }
}

TEST_F(InterpolationTest, OneFrameMeshesAreDrawnFromTheirOwnArrays) {
  std::unique_ptr<Model> model = animated(1);
  model->updateInterpolationData(0.7f, true);
  const Mesh *mesh = model->getMesh(0);
  EXPECT_EQ(mesh->getInterpolationData()->getVertices(), mesh->getVertices());
  EXPECT_EQ(mesh->getInterpolationData()->getNormals(), mesh->getNormals());
  EXPECT_EQ(mesh->getVertices()[2], position(0, 2));
}

TEST_F(InterpolationTest, ATOutsideTheRangeIsReportedOnceAndChangesNothing) {
  std::unique_ptr<Model> model = animated(4);
  model->updateInterpolationData(0.5f, true);
  const InterpolationData *data = model->getMesh(0)->getInterpolationData();
  const Vec3f vertexBefore = data->getVertices()[1];
  const Vec3f normalBefore = data->getNormals()[1];

  testing::internal::CaptureStdout();
  EXPECT_EQ(errorOf([&] { model->updateInterpolationData(1.0001f, false); }),
            traced("t < 0.0f || t > 1.0f t = [1.0001000165939331]"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR t = [1.000100] for cycle [0] f [4] v [5]\n");
  EXPECT_EQ(data->getVertices()[1], vertexBefore);
  EXPECT_EQ(data->getNormals()[1], normalBefore);

  // NaN compares false with everything: it must still fail rather than reach the frame index.
  for (float bad : {-0.0001f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
    testing::internal::CaptureStdout();
    EXPECT_NE(errorOf([&] { model->updateInterpolationVertices(bad, true); }), "(no error)");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(data->getVertices()[1], vertexBefore);
  }
}

TEST_F(InterpolationTest, TheModelRemembersTheLastTAndCycle) {
  std::unique_ptr<Model> model = animated(4);
  Mesh *mesh = model->getMesh(0);
  const InterpolationData *data = mesh->getInterpolationData();

  model->updateInterpolationData(0.5f, true);
  EXPECT_EQ(data->getVertices()[0], position(2, 0));
  // Behind the model's back the mesh moves on; the same (t, cycle) through the model is skipped.
  mesh->updateInterpolationData(0.25f, true);
  EXPECT_EQ(data->getVertices()[0], position(1, 0));
  model->updateInterpolationData(0.5f, true);
  EXPECT_EQ(data->getVertices()[0], position(1, 0));
  // The other cycle flag is a new state.
  model->updateInterpolationData(0.5f, false);
  EXPECT_EQ(data->getVertices()[0], between(position(1, 0), position(2, 0), 0.5f));

  // Positions only, with a memo of their own: the normals stay where they were.
  const Vec3f normalBefore = data->getNormals()[3];
  model->updateInterpolationVertices(0.5f, false);
  mesh->updateInterpolationVertices(0.0f, false);
  model->updateInterpolationVertices(0.5f, false);
  EXPECT_EQ(data->getVertices()[3], position(0, 3));
  model->updateInterpolationVertices(1.0f, false);
  EXPECT_EQ(data->getVertices()[3], position(3, 3));
  EXPECT_EQ(data->getNormals()[3], normalBefore);

  // A model without meshes has nothing to update.
  std::unique_ptr<Model> empty = newModel(false);
  empty->updateInterpolationData(0.5f, true);
  EXPECT_EQ(empty->getMeshCount(), 0u);
}

}  // namespace
