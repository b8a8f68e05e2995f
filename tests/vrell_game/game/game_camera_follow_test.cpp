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
  EXPECT_EQ(pos.x, base.x + DetMath::sin(angle) * 4.0f);
  EXPECT_EQ(pos.z, base.z + DetMath::cos(angle) * 4.0f);
  EXPECT_EQ(pos.y, base.y + 4 * 0.5f + 2.0f);
  EXPECT_EQ(game->getGameCamera()->getDestAng().y, 150.0f) << "(540 - 30) mod 360";
  EXPECT_EQ(game->getFollowedUnit(), unit.get());

  game->getGameCamera()->setState(GameCamera::csFollowUnit);
  unit->setAlive(false);
  game->followUnitWithCamera();
  EXPECT_EQ(game->getFollowedUnit(), nullptr);
  EXPECT_EQ(game->getGameCamera()->getState(), GameCamera::csGame);
}

}  // namespace
