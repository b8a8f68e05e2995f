/*
 * Runs the game's camera-following code on constructed units and checks the pose the camera is
 * given. One test sets the followed unit directly and calls followUnitWithCamera, first with the
 * unit alive and then dead. The other goes through the selection with followSelectedUnit, which
 * follows a single selected unit and drops the followed one otherwise.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/game.h"
#include "util/deterministic_math.h"
#include "vrell_game/type_instances/running_unit_support.h"

namespace {

using namespace RunningUnitTest;

class CameraFollowTest : public RunningUnitFixture {};

TEST_F(CameraFollowTest, TheCameraRidesBehindAFollowedUnitAndLetsGoWhenItDies) {
  std::unique_ptr<Unit> unit(construct(1, mobile({"<height value=\"4\"/>"}), Vec2i(3, 5)));
  unit->setRotations(30.9f, 30.9f);
  game->setFollowedUnit(unit.get());
  game->followUnitWithCamera();

  namespace DetMath = Shared::Util::DetMath;
  // The rotation counts in whole degrees; the angle is in radians of the program's own pi.
  const float angle = static_cast<float>(30 + 180) * 2.0f * 3.1415925f / 360.0f;
  const Shared::Graphics::Vec3f base = unit->getCurrVector();
  const Shared::Graphics::Vec3f &pos = game->getGameCamera()->getPos();
  // At 210 degrees the sine is about -0.5 and the cosine about -0.87, so the camera stands near x
  // - 2 and z - 3.5 from the unit.
  EXPECT_EQ(pos.x, base.x + DetMath::sin(angle) * 4.0f);
  EXPECT_EQ(pos.z, base.z + DetMath::cos(angle) * 4.0f);
  EXPECT_EQ(pos.y, base.y + 4 * 0.5f + 2.0f);
  EXPECT_EQ(game->getGameCamera()->getDestAng().y, 150.0f) << "(540 - 30) mod 360";
  EXPECT_EQ(game->getFollowedUnit(), unit.get());

  // Set by hand, so that the return to csGame below is a change the test can see.
  game->getGameCamera()->setState(GameCamera::csFollowUnit);
  unit->setAlive(false);
  game->followUnitWithCamera();
  EXPECT_EQ(game->getFollowedUnit(), nullptr);
  EXPECT_EQ(game->getGameCamera()->getState(), GameCamera::csGame);
}

TEST_F(CameraFollowTest, FollowingTakesTheOneSelectedUnitAndOtherwiseNone) {
  const auto &type = mobile({});
  std::unique_ptr<Unit> first(construct(1, type, Vec2i(3, 5)));
  std::unique_ptr<Unit> second(construct(2, type, Vec2i(7, 5)));
  GameCamera *camera = game->getGameCamera();
  // The last turn shows that the fraction is cut off: 540 - 359 is 181, while rounding up to 360
  // would give 180.
  const struct {
    float rotation;
    float heading;
  } turns[] = {{30.9f, 150.0f}, {0.0f, 180.0f}, {200.0f, 340.0f}, {359.5f, 181.0f}};
  for (const auto &turn : turns) {
    SCOPED_TRACE(turn.rotation);
    game->fakeSelection->clear();
    game->fakeSelection->add(first.get());
    first->setRotations(turn.rotation, turn.rotation);
    camera->setState(GameCamera::csGame);
    game->followSelectedUnit();
    EXPECT_EQ(game->getFollowedUnit(), first.get());
    EXPECT_EQ(camera->getState(), GameCamera::csFollowUnit);
    EXPECT_EQ(camera->getPos(), first->getCurrVector());
    EXPECT_EQ(camera->getHAng(), turn.heading) << "(540 - r) mod 360, r in whole degrees";
    EXPECT_EQ(camera->getVAng(), 0.0f);
    EXPECT_EQ(camera->getDestAng().y, turn.heading);
  }

  // The first unit is still selected from the last turn, so this makes two.
  game->fakeSelection->add(second.get());
  game->followSelectedUnit();
  EXPECT_EQ(game->getFollowedUnit(), nullptr) << "two selected: none is followed";
  // Following is set again because the call above ended it; otherwise the null below would prove
  // nothing.
  game->setFollowedUnit(first.get());
  game->fakeSelection->clear();
  game->followSelectedUnit();
  EXPECT_EQ(game->getFollowedUnit(), nullptr) << "none selected";
}

}  // namespace
