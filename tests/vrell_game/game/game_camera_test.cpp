/*
 * Checks how the camera moves, clamps, computes the quad of the map it sees, and saves itself.
 * Most tests place a camera, give it a destination or an input, call update and compare the
 * resulting pose, often exactly, with numbers chosen so that floats hold them. A position and a
 * pair of angles exist twice, as the current value and as the destination that update glides
 * towards. Settings are read when a camera is built, so an override has to come before the camera
 * meant to see it.
 */
#include "game/game_camera.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "support/game_settings_fixture.h"
#include "support/saved_xml.h"
#include "support/test_support.h"

using KorvaneTest::edited;
using KorvaneTest::loadNodeInto;
using KorvaneTest::savedNodeOf;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Vrell::Game::GameCamera;
using Vrell::Game::Quad2i;

namespace {

class GameCameraTest : public testing::Test {
 protected:
  // Called for its effect: the settings must be registered before a camera's constructor reads
  // them.
  void SetUp() override { KorvaneTest::registeredGameSettings(); }
  void TearDown() override {
    // These are the keys the tests below override; a test that overrides another has to add it
    // here.
    KorvaneTest::overrideGameSettings(
        {{"PhotoMode", ""}, {"CameraMaxDistance", ""}, {"CameraMaxYaw", ""}, {"CameraFov", ""}});
  }

  // A camera over a 100 x 100 map, its eye at p with the destination there too.
  static void place(GameCamera &camera, const Vec3f &p) {
    // update clamps the eye to these limits in the normal states, so a test that checks the
    // position after an update needs them set.
    camera.setLimits(Vec2i(100, 100));
    camera.setPos(p);
  }
};

// A camera whose memo of visible quads keeps at most limit entries per heading.
void limitCache(GameCamera &camera, int limit) {
  // The limit is changed by saving the camera, editing one attribute and loading it back. The text
  // looked for holds -1, so this works on a camera whose limit is still the initial one.
  loadNodeInto(camera, edited(savedNodeOf(camera), "MaxVisibleQuadItemCache=\"-1\"",
                              "MaxVisibleQuadItemCache=\"" + std::to_string(limit) + "\""));
}

TEST_F(GameCameraTest, ANewCameraTakesItsLimitsFromTheSettingsOrTheirDefaults) {
  const GameCamera camera;
  EXPECT_EQ(camera.getMinVAng(), -77.5f);
  EXPECT_EQ(camera.getMaxVAng(), -20.0f);
  EXPECT_EQ(camera.getMaxHeight(), 20.0f);
  EXPECT_EQ(camera.getMinHeight(), 7.0f);
  EXPECT_EQ(camera.getFov(), 45.0f);
  EXPECT_EQ(camera.getSpeed(), 0.15f);
  EXPECT_TRUE(camera.getClampBounds());
  EXPECT_EQ(camera.getState(), GameCamera::csGame);
  EXPECT_EQ(camera.getPos(), Vec3f(0.0f, 20.0f, 0.0f));
  EXPECT_EQ(camera.getVAng(), -60.0f);
  EXPECT_EQ(camera.getDestAng(), Vec2f(-60.0f, 0.0f));

  KorvaneTest::overrideGameSettings(
      {{"PhotoMode", "true"}, {"CameraMaxYaw", "60"}, {"CameraFov", "30"}});
  const GameCamera photo;
  EXPECT_FALSE(photo.getClampBounds());
  EXPECT_EQ(photo.getMinVAng(), -60.0f) << "the largest yaw is the lowest pitch";
  EXPECT_EQ(photo.getFov(), 30.0f);

  // "PhotoMode" has no default: the shipped settings must carry it.
  EXPECT_NE(
      KorvaneTest::readFile(std::string(KORVANE_SOURCE_DIR) + "/vrell.ini").find("\nPhotoMode="),
      std::string::npos);
}

TEST_F(GameCameraTest, HeightsResetAndCentringPlaceTheDestination) {
  GameCamera camera;
  camera.setMaxHeight(500.0f);
  EXPECT_EQ(camera.getMaxHeight(), 500.0f);
  KorvaneTest::overrideGameSettings({{"CameraMaxDistance", "35"}});
  // A negative height asks for the configured maximum in place of a value, which is why the
  // override of 35 comes first.
  camera.setMaxHeight(-1.0f);
  EXPECT_EQ(camera.getMaxHeight(), 35.0f) << "the configured maximum again";
  camera.setCalculatedDefault(40.0f);
  EXPECT_EQ(camera.getMaxHeight(), 40.0f);
  EXPECT_EQ(camera.getDestPos().y, 40.0f);

  place(camera, Vec3f(3.0f, 12.0f, 4.0f));
  camera.centerOnXZ(10.0f, 10.0f);
  // Heading 0 looks towards -z, so the eye stands back from the point, here 8 further along z, and
  // keeps its height of 12. The destination moves with it, so no glide follows.
  EXPECT_EQ(camera.getPos(), Vec3f(10.0f, 12.0f, 18.0f));
  EXPECT_EQ(camera.getDestPos(), Vec3f(10.0f, 12.0f, 18.0f));

  camera.setDestAngles(-30.0f, 90.0f);
  // Switching to the free state discards the angles just set and returns the destination to the
  // height given to setCalculatedDefault, 40.
  camera.setState(GameCamera::csFree);
  EXPECT_EQ(camera.getDestAng(), Vec2f(-60.0f, 0.0f));
  EXPECT_EQ(camera.getDestPos().y, 40.0f);
  camera.setState(GameCamera::csFollowUnit);
  EXPECT_TRUE(camera.getClampDisabled());
  camera.setState(GameCamera::csGame);
  EXPECT_FALSE(camera.getClampDisabled());
}

TEST_F(GameCameraTest, AnglesAndPositionGlideByTheirShareOfTheGapAboveAHundredth) {
  GameCamera camera;
  place(camera, Vec3f(10.0f, 15.0f, 10.0f));
  camera.setDestAngles(-40.0f, 0.0f);
  // The shifts are powers of two, so a thirty-second of each is exact: 32 moves x by 1 and -4
  // moves z by -0.125. The y gap of 0.0078125 is under the hundredth and is left alone.
  camera.moveDestination(Vec3f(32.0f, 0.0078125f, -4.0f));
  camera.update();
  EXPECT_EQ(camera.getVAng(), -57.5f) << "an eighth of 20";
  EXPECT_EQ(camera.getPos(), Vec3f(11.0f, 15.0f, 9.875f))
      << "a thirty-second; y's gap is too small";

  // A gap of 350 degrees is taken the short way round, in both directions.
  const struct {
    float heading;
    float destination;
    float after;
  } turns[] = {{5.0f, 355.0f, 3.75f}, {355.0f, 5.0f, 356.25f}, {90.0f, 90.005f, 90.0f}};
  // From 5 to 355 the short way is -10, and an eighth of it gives 5 - 1.25 = 3.75. The other way
  // round gives 355 + 1.25. The last gap of 0.005 is too small to move anything.
  for (const auto &t : turns) {
    GameCamera c;
    c.setHAng(t.heading);
    // The pitch is given its starting value, so the heading is the one angle with a gap.
    c.setDestAngles(-60.0f, t.destination);
    c.update();
    EXPECT_EQ(c.getHAng(), t.after) << t.heading << " to " << t.destination;
  }
}

TEST_F(GameCameraTest, TheAngleClampHoldsThePitchAndWrapsTheHeading) {
  GameCamera camera;
  camera.setHAng(5.0f);
  // turnAngles takes the heading first, while setDestAngles takes the pitch first. Here 5 - 10
  // wraps to 355, and -60 - 30 is held at the lowest pitch, -77.5.
  camera.turnAngles(-10.0f, -30.0f);
  EXPECT_EQ(camera.getHAng(), 355.0f);
  EXPECT_EQ(camera.getDestAng().y, 360.0f) << "set to 360, not turned";
  EXPECT_EQ(camera.getVAng(), -77.5f);
  EXPECT_EQ(camera.getDestAng().x, -77.5f);
  // The destination is clamped as soon as it is set: -10 lies above the highest pitch and becomes
  // -20, and 370 wraps to 10.
  camera.setDestAngles(-10.0f, 370.0f);
  EXPECT_EQ(camera.getDestAng(), Vec2f(-20.0f, 10.0f));
  camera.turnAngles(10.0f, 0.0f);
  EXPECT_EQ(camera.getHAng(), 5.0f);
  camera.shiftDestAngles(-5.0f, 20.0f);
  EXPECT_EQ(camera.getDestAng(), Vec2f(-72.5f, 360.0f));
}

TEST_F(GameCameraTest, RotationAndClimbActOnlyInTheFreeState) {
  GameCamera game;
  place(game, Vec3f(50.0f, 10.0f, 50.0f));
  game.setRotate(1.0f);
  game.setMoveY(1.0f);
  game.update();
  EXPECT_EQ(game.getHAng(), 0.0f);
  EXPECT_EQ(game.getVAng(), -60.0f);
  EXPECT_EQ(game.getDestPos().y, 10.0f);

  GameCamera free;
  // The state comes before the placing, because the switch resets the destination's height and
  // would undo it.
  free.setState(GameCamera::csFree);
  place(free, Vec3f(50.0f, 10.0f, 50.0f));
  free.setRotate(1.0f);
  free.setMoveY(1.0f);
  free.update();
  EXPECT_EQ(free.getHAng(), 0.75f) << "5 x the speed a step";
  EXPECT_FLOAT_EQ(free.getDestPos().y, 10.15f);
  EXPECT_FLOAT_EQ(free.getVAng(), -60.255f) << "rising tilts the view down by 1.7 x the speed";
  // The eye covers a thirty-second of the 0.15 its destination rose in the same update.
  EXPECT_FLOAT_EQ(free.getPos().y, 10.0046875f);

  // At the lowest height a descent leaves the pitch, and the clamp holds the eye.
  GameCamera low;
  low.setState(GameCamera::csFree);
  place(low, Vec3f(50.0f, 7.0f, 50.0f));
  low.setMoveY(-1.0f);
  low.update();
  EXPECT_EQ(low.getVAng(), -60.0f);
  EXPECT_EQ(low.getPos().y, 7.0f);
  EXPECT_EQ(low.getDestPos().y, 7.0f);
}

TEST_F(GameCameraTest, PhotoModeNeverClampsInUpdateButTheMapPositionStillDoes) {
  KorvaneTest::overrideGameSettings({{"PhotoMode", "true"}});
  GameCamera camera;
  camera.setLimits(Vec2i(10, 10));
  // Far outside the 10 x 10 map and above the maximum height of 20, so a clamp in x, y or z would
  // show after the update.
  camera.setPos(Vec3f(50.0f, 40.0f, 50.0f));
  camera.update();
  EXPECT_EQ(camera.getPos(), Vec3f(50.0f, 40.0f, 50.0f));

  // The overload with two coordinates changes x and z and keeps the height of 40. It clamps the
  // eye at once, even in photo mode.
  camera.setPos(Vec2f(60.0f, -5.0f));
  EXPECT_EQ(camera.getPos(), Vec3f(10.0f, 40.0f, 0.0f));
  EXPECT_EQ(camera.getDestPos(), Vec3f(60.0f, 40.0f, -5.0f)) << "the destination unclamped";
  camera.update();
  EXPECT_EQ(camera.getDestPos(), Vec3f(60.0f, 40.0f, -5.0f));

  KorvaneTest::overrideGameSettings({{"PhotoMode", "false"}});
  // A new camera is needed because the first took photo mode from the settings when it was built.
  GameCamera bounded;
  bounded.setLimits(Vec2i(10, 10));
  bounded.setPos(Vec2f(60.0f, -5.0f));
  bounded.update();
  // After the update the destination is clamped to the map too, from (60, -5) to (10, 0).
  EXPECT_EQ(bounded.getDestPos(), Vec3f(10.0f, 20.0f, 0.0f));
  // While a unit is followed nothing is clamped.
  bounded.setState(GameCamera::csFollowUnit);
  bounded.setPos(Vec2f(60.0f, -5.0f));
  EXPECT_EQ(bounded.getPos().x, 60.0f);
}

TEST_F(GameCameraTest, MovesFollowTheHeading) {
  GameCamera camera;
  place(camera, Vec3f(50.0f, 15.0f, 50.0f));
  // The first argument moves the destination, and the second is the share of the gap the eye
  // covers at once: the destination goes from 50 to 48 and the eye halfway, to 49.
  camera.moveForward(2.0f, 0.5f);
  EXPECT_FLOAT_EQ(camera.getDestPos().z, 48.0f) << "heading 0 looks towards -z";
  EXPECT_FLOAT_EQ(camera.getPos().z, 49.0f);
  camera.setHAng(90.0f);
  // At heading 90 forward is +x. The destination reaches 52 and the eye 51, which is where the
  // sideways move below starts.
  camera.moveForward(2.0f, 0.5f);
  EXPECT_FLOAT_EQ(camera.getDestPos().x, 52.0f);
  camera.setHAng(0.0f);
  camera.moveSideways(4.0f, 0.5f);
  EXPECT_FLOAT_EQ(camera.getDestPos().x, 56.0f);
  EXPECT_FLOAT_EQ(camera.getPos().x, 53.5f) << "half the way from 51 to 56";
  // Looking straight down, the zoom goes wholly into the height, 15 - 3 = 12. The cosine of the
  // angle is not exactly zero in floats, so z is compared with a tolerance.
  camera.setVAng(-90.0f);
  camera.zoom(3.0f);
  EXPECT_FLOAT_EQ(camera.getDestPos().y, 12.0f);
  EXPECT_NEAR(camera.getDestPos().z, 48.0f, 1e-5f);
}

TEST_F(GameCameraTest, TheVisibleQuadTakesItsCornerOrderFromTheHeading) {
  const struct {
    float height;
    float heading;
    Quad2i quad;
  } cases[] = {
      {20.0f, 0.0f, {{Vec2i(-34, -10), Vec2i(39, 63), Vec2i(134, -10), Vec2i(60, 63)}}},
      {20.0f, 45.0f, {{Vec2i(33, 51), Vec2i(48, 66), Vec2i(33, -53), Vec2i(153, 66)}}},
      {20.0f, 135.0f, {{Vec2i(33, 48), Vec2i(33, 153), Vec2i(48, 33), Vec2i(153, 33)}}},
      {20.0f, 225.0f, {{Vec2i(51, 33), Vec2i(-53, 33), Vec2i(66, 48), Vec2i(66, 153)}}},
      {20.0f, 315.0f, {{Vec2i(66, -53), Vec2i(-53, 66), Vec2i(66, 51), Vec2i(51, 66)}}},
      {10.0f, 0.0f, {{Vec2i(-13, 1), Vec2i(39, 54), Vec2i(113, 1), Vec2i(60, 54)}}},
      {10.0f, 45.0f, {{Vec2i(39, 45), Vec2i(54, 60), Vec2i(39, -29), Vec2i(129, 60)}}},
      {10.0f, 135.0f, {{Vec2i(39, 54), Vec2i(39, 129), Vec2i(54, 39), Vec2i(129, 39)}}},
      {10.0f, 225.0f, {{Vec2i(45, 39), Vec2i(-29, 39), Vec2i(60, 54), Vec2i(60, 129)}}},
      {10.0f, 315.0f, {{Vec2i(60, -29), Vec2i(-29, 60), Vec2i(60, 45), Vec2i(45, 60)}}},
  };
  // At heading 0 the corners run far left, near left, far right, near right: from height 20, z
  // reaches from -10 ahead to 63 just behind the eye at 50. Halving the height draws the far edge
  // in to 1. The other headings lie one in each quadrant, where the order of the corners changes.
  for (const auto &c : cases) {
    GameCamera camera;
    camera.setPos(Vec3f(50.0f, c.height, 50.0f));
    camera.setHAng(c.heading);
    const Quad2i quad = camera.computeVisibleQuad();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(quad.p[i], c.quad.p[i])
          << "height " << c.height << " heading " << c.heading << " corner " << i;
    }
    EXPECT_EQ(camera.computeVisibleQuad(), quad) << "the memo answers alike";
  }
}

TEST_F(GameCameraTest, TheQuadMemoKeepsItsLimitPlusOnePerHeadingAndAtMostItsBound) {
  GameCamera limited;
  limitCache(limited, 3);
  // Five different positions would need five entries; with a limit of 3 the memo holds four.
  for (int i = 0; i < 5; ++i) {
    limited.setPos(Vec3f(static_cast<float>(i), 20.0f, 0.0f));
    limited.computeVisibleQuad();
  }
  EXPECT_EQ(limited.getVisibleQuadCacheCount(), 4u);
  limited.setHAng(10.0f);
  limited.computeVisibleQuad();
  EXPECT_EQ(limited.getVisibleQuadCacheCount(), 5u) << "another heading has room of its own";

  GameCamera off;
  // A limit of 0 turns the memo off altogether, so here the one extra entry does not apply.
  limitCache(off, 0);
  off.computeVisibleQuad();
  EXPECT_EQ(off.getVisibleQuadCacheCount(), 0u);

  // Unlimited by its own setting, the memo still starts afresh once it holds its bound.
  GameCamera gliding;
  for (std::size_t i = 0; i < GameCamera::maxCachedVisibleQuads; ++i) {
    // Steps of a thirty-second are exact in a float, so no two positions coincide and each adds
    // its own entry.
    gliding.setPos(Vec3f(static_cast<float>(i) * 0.03125f, 20.0f, 0.0f));
    gliding.computeVisibleQuad();
  }
  EXPECT_EQ(gliding.getVisibleQuadCacheCount(), GameCamera::maxCachedVisibleQuads);
  // The positions above are all zero or more, so this one is new to the full memo. It is emptied
  // first and then holds this single entry.
  gliding.setPos(Vec3f(-1.0f, 20.0f, 0.0f));
  const Quad2i fresh = gliding.computeVisibleQuad();
  EXPECT_EQ(gliding.getVisibleQuadCacheCount(), 1u);
  EXPECT_EQ(gliding.computeVisibleQuad(), fresh);
}

TEST_F(GameCameraTest, TheSavedNodeWritesVectorsInSixDigitsAndOtherFloatsInSixteenDecimals) {
  GameCamera camera;
  // Set before the position and angles, since switching to the free state resets the destination.
  camera.setState(GameCamera::csFree);
  camera.setLimits(Vec2i(64, 48));
  // The x value has more than six digits, so its rounding to 123.457 shows in the text.
  camera.setPos(Vec3f(123.456789f, 18.0f, 7.25f));
  camera.setHAng(30.5f);
  camera.setDestAngles(-45.0f, 30.5f);
  camera.setMoveZ(-1.0f);
  // The speed reads 0.1500000059604645 because sixteen decimals reveal the float nearest to 0.15.
  // The state is written as its number, 1 for csFree.
  EXPECT_EQ(savedNodeOf(camera),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
            "<World>\n"
            "\t<GameCamera pos=\"x [123.457] y [18] z [7.25]\" destPos=\"x [123.457] y [18] z "
            "[7.25]\" hAng=\"30.5000000000000000\" vAng=\"-60.0000000000000000\" "
            "lastHAng=\"0.0000000000000000\" lastVAng=\"0.0000000000000000\" destAng=\"x [-45] y "
            "[30.5]\" rotate=\"0.0000000000000000\" move=\"x [0] y [0] z [-1]\" state=\"1\" "
            "limitX=\"64\" limitY=\"48\" speed=\"0.1500000059604645\" clampBounds=\"1\" "
            "maxHeight=\"20.0000000000000000\" minHeight=\"7.0000000000000000\" "
            "minVAng=\"-77.5000000000000000\" maxVAng=\"-20.0000000000000000\" "
            "fov=\"45.0000000000000000\" calculatedDefault=\"20.0000000000000000\" "
            "MaxVisibleQuadItemCache=\"-1\"/>\n"
            "</World>\n\n");

  GameCamera loaded;
  loadNodeInto(loaded, savedNodeOf(camera));
  EXPECT_EQ(loaded.getPos(), Vec3f(123.457f, 18.0f, 7.25f)) << "the rounded value";
  EXPECT_EQ(loaded.getState(), GameCamera::csFree);
  EXPECT_EQ(loaded.getMove(), Vec3f(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(loaded.getLimitX(), 64);
  EXPECT_EQ(loaded.getHAng(), 30.5f);
  // The rounding happens once: the value read back is already in six digits, so saving again gives
  // the same text.
  EXPECT_EQ(savedNodeOf(loaded), savedNodeOf(camera));
}

TEST_F(GameCameraTest, AMalformedVectorComponentFailsTheLoadNamingIt) {
  GameCamera camera;
  const std::string saved = savedNodeOf(camera);
  std::string error = "(no error)";
  try {
    // The bad component has a letter O where the zero belongs. The lower-case name keeps the edit
    // to the eye's position, as destPos is spelled with a capital P.
    loadNodeInto(camera, edited(saved, "pos=\"x [0] y [20] z [0]\"", "pos=\"x [0] y [2O] z [0]\""));
  } catch (const std::exception &e) {
    error = e.what();
  }
  // Only the start of the message is compared. Had the load succeeded, the placeholder text would
  // fail here and be printed.
  EXPECT_EQ(error.rfind("Error converting from string to type, found: [2O]", 0), 0u) << error;
}

TEST_F(GameCameraTest, TheViewKeyJoinsPoseInputsAndFieldOfView) {
  GameCamera camera;
  camera.setPos(Vec3f(50.0f, 20.0f, 12.5f));
  camera.setHAng(90.0f);
  camera.setRotate(-1.0f);
  camera.setMoveX(1.0f);
  // The turn and move inputs are part of the key although no update has applied them, so two
  // cameras in the same pose but with different inputs have different keys.
  EXPECT_EQ(camera.getViewKey(),
            "x [50] y [20] z [12.5]_90.000000_-60.000000_-1.000000_x [1] y [0] z [0],45.000000");
}

}  // namespace
