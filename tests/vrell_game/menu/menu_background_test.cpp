// The menu's scene without graphics: the renderer makes no model or texture, yet the scene reads
// its file, steps its camera, brightness, raindrops and animation, and hands its rain to the
// renderer's menu scope.
#include "menu/menu_background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/game_constants.h"
#include "graphics/particle.h"
#include "graphics/quaternion.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "util/random_gen.h"
#include "vrell_game/menu/menu_fixture.h"

namespace {

using Shared::Graphics::Camera;
using Shared::Graphics::EulerAngles;
using Shared::Graphics::Quaternion;
using Shared::Graphics::rsMenu;
using Shared::Graphics::Vec3f;
using Vrell::Game::MenuBackground;

// Overrides nothing, so the base's bookkeeping of particle systems stays real; the rain test asks
// it whether a system is still registered.
class NullRenderer : public Vrell::Game::Renderer {
 public:
  NullRenderer() : Renderer(StandIn{}) {}
};

// 3.1415925f widened to double.
constexpr double filePi = 3.1415925025939941;

// Computes in double and rounds to float once, at the end. Rounding at each step could differ in
// the last bit, which the exact comparisons below would report.
float radians(double degrees) {
  return static_cast<float>(degrees * 2.0 * filePi / 360.0);
}

// Compares part by part, so a quaternion with all signs turned fails here although it stands for
// the same rotation.
void expectOrientation(const Quaternion &actual, const Quaternion &expected) {
  EXPECT_FLOAT_EQ(actual.getW(), expected.getW());
  EXPECT_FLOAT_EQ(actual.getV().x, expected.getV().x);
  EXPECT_FLOAT_EQ(actual.getV().y, expected.getV().y);
  EXPECT_FLOAT_EQ(actual.getV().z, expected.getV().z);
}

class MenuBackgroundTest : public testing::Test {
 protected:
  void SetUp() override {
    Shared::Platform::RuntimeFlags::headless = true;
    Vrell::Game::Renderer::replaceInstance(&renderer);
    KorvaneTest::overrideGameSettings({{"RainEffectMenu", "true"}});
  }
  // The renderer is a member of the fixture, so it must be taken out of the global slot before it
  // is destroyed. The scenes are locals of the test bodies and are gone by now, so their rain
  // could still be handed back to it.
  void TearDown() override {
    KorvaneTest::overrideGameSettings({{"RainEffectMenu", ""}});
    KorvaneTest::setPathCache("data", "");
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
  }
  // Must be called before a scene is constructed, because the constructor reads the file. The
  // folder carries the running test's name, which keeps tests apart; a second call in the same
  // test writes the same file again.
  void use(const std::vector<std::string> &edits = {}) {
    MenuTest::useMenuFile(testing::UnitTest::GetInstance()->current_test_info()->name(), edits);
  }

  NullRenderer renderer;
};

TEST_F(MenuBackgroundTest, TheFileIsReadAsItsTableSays) {
  struct Case {
    const char *name;
    std::vector<std::string> edits;
    const char *rainSetting;
    bool water;
    float height;
    bool fog;
    float density;
    bool rain;
  };
  const Case cases[] = {
      {"all on", {}, "true", true, 0.5f, true, 0.02f, true},
      // A value of false reads no height, no density.
      {"all off",
       {"<water value=\"false\"/>", "<fog value=\"false\"/>", "<rain value=\"false\"/>"},
       "true",
       false,
       0.0f,
       false,
       0.0f,
       false},
      // The setting off reads no rain at all, not even a missing one.
      {"rain setting off", {"-rain"}, "false", true, 0.5f, true, 0.02f, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KorvaneTest::overrideGameSettings({{"RainEffectMenu", c.rainSetting}});
    use(c.edits);
    // A new scene for each case, since the file is read on construction. It ends with the loop's
    // body, before the next case changes the setting and the file.
    MenuBackground scene;
    EXPECT_EQ(scene.getWater(), c.water);
    EXPECT_FLOAT_EQ(scene.getWaterHeight(), c.height);
    EXPECT_EQ(scene.getWaterTexture(), nullptr) << "no texture without graphics";
    EXPECT_EQ(scene.getFog(), c.fog);
    EXPECT_FLOAT_EQ(scene.getFogDensity(), c.density);
    EXPECT_EQ(scene.getRain(), c.rain);
    EXPECT_EQ(scene.getRainSystem() != nullptr, c.rain);
    EXPECT_EQ(scene.getMainModel(), nullptr);
    EXPECT_EQ(scene.getMainModelFile(), "data/core/menu/main_model/menu_main.v3d");
    // A new scene stands at the file's start position, with brightness, animation and transition
    // all at rest until the first update.
    EXPECT_EQ(scene.getCamera()->getPosition(), Vec3f(0, 9, 34));
    expectOrientation(scene.getCamera()->getOrientation(),
                      Quaternion(EulerAngles(radians(14), 0, 0)));
    EXPECT_EQ(scene.getAboutPosition(), Vec3f(-15, 2.5f, 9));
    EXPECT_EQ(scene.getFade(), 0.0f);
    EXPECT_EQ(scene.getAnim(), 0.0f);
    EXPECT_EQ(scene.getTransitionTarget(), nullptr);
  }
}

TEST_F(MenuBackgroundTest, DegreesTurnWithTheSinglePrecisionPiInDouble) {
  EXPECT_EQ(Vrell::Game::menuDegreesToRadians(180.0f), 3.1415925f);
  // 0.1 has no exact binary form, so it shows differences in rounding that whole degrees might
  // hide.
  for (float degrees : {14.0f, -55.0f, 6.0f, 0.1f}) {
    EXPECT_EQ(Vrell::Game::menuDegreesToRadians(degrees), radians(degrees)) << degrees;
  }
}

TEST_F(MenuBackgroundTest, AnotherMainModelAndMissingPartsOfTheFile) {
  // The fixture's file has no such element, and without it the scene falls back to menu_main.v3d,
  // as the first test expects. The edit adds it.
  use({"<menu-background-model value=\"data/core/menu/main_model/other.v3d\"/>"});
  EXPECT_EQ(MenuBackground().getMainModelFile(), "data/core/menu/main_model/other.v3d");

  struct Case {
    const char *name;
    std::vector<std::string> edits;
    const char *message;
  };
  // An edit replaces the whole element, so the camera rows spell out every child they keep and
  // leave out the one under test. The water row needs the value true, since a false value reads no
  // height.
  const Case cases[] = {
      {"no camera", {"-camera"}, "named  \"camera\""},
      {"no start rotation",
       {"<camera><start-position x=\"0\" y=\"9\" z=\"34\"/>"
        "<about-position x=\"0\" y=\"0\" z=\"0\"/><about-rotation x=\"0\" y=\"0\" z=\"0\"/>"
        "</camera>"},
       "named  \"start-rotation\""},
      {"no about rotation",
       {"<camera><start-position x=\"0\" y=\"9\" z=\"34\"/>"
        "<start-rotation x=\"0\" y=\"0\" z=\"0\"/><about-position x=\"0\" y=\"0\" z=\"0\"/>"
        "</camera>"},
       "named  \"about-rotation\""},
      {"no rain while the setting is on", {"-rain"}, "named  \"rain\""},
      {"no water height", {"<water value=\"true\"/>"}, "attribute named \"height\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    use(c.edits);
    const std::string error = KorvaneTest::errorMessageOf([] { MenuBackground scene; });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Nothing is written to this folder. The wording of the error is left open: it is enough that
  // the constructor raises one and errorMessageOf does not return its \"(no error)\" text.
  KorvaneTest::setPathCache("data", KorvaneTest::scratchDir() + "menu-data/none/");
  EXPECT_NE(KorvaneTest::errorMessageOf([] { MenuBackground scene; }), "(no error)")
      << "a missing file";
}

TEST_F(MenuBackgroundTest, ATransitionEasesOutReachesItsTargetAndResets) {
  use();
  MenuBackground scene;
  Camera target;
  target.setPosition(Vec3f(10, -4, 2));
  target.setOrientation(Quaternion(EulerAngles(0, radians(90), 0)));
  // The scene keeps the pointer, not a copy, so the target has to live until the glide arrives or
  // another one replaces it.
  scene.startCameraTransition(&target);
  int passedHalf = 0;
  int passedNineTenths = 0;
  int reached = 0;
  float last = 0.0f;
  // Bounded, so that a glide that never arrives leaves reached at 0 and fails the check below in
  // place of hanging the test.
  for (int update = 1; update <= 400 && reached == 0; ++update) {
    scene.update();
    // On arrival the scene clears the target and sets the progress back to 0 in the same update.
    // This has to be looked at before the progress is compared, or the drop to 0 would count as a
    // step backwards.
    if (scene.getTransitionTarget() == nullptr) {
      reached = update;
      break;
    }
    const float progress = scene.getTransitionProgress();
    EXPECT_GT(progress, last) << update;
    last = progress;
    if (passedHalf == 0 && progress > 0.5f) passedHalf = update;
    if (passedNineTenths == 0 && progress > 0.9f) passedNineTenths = update;
  }
  EXPECT_EQ(reached, 319);
  // At an even pace half the way would take about 160 of the 319 updates and nine tenths about
  // 287. Coming at 80 and 230 shows a fast start that slows towards the end.
  EXPECT_NEAR(passedHalf, 80, 2);
  EXPECT_NEAR(passedNineTenths, 230, 3);
  EXPECT_EQ(scene.getTransitionProgress(), 0.0f);
  const Vec3f &at = scene.getCamera()->getPosition();
  EXPECT_NEAR(at.x, 10.0f, 1e-4f);
  EXPECT_NEAR(at.y, -4.0f, 1e-4f);
  EXPECT_NEAR(at.z, 2.0f, 1e-4f);
  const Quaternion &turned = scene.getCamera()->getOrientation();
  EXPECT_NEAR(turned.getV().y, target.getOrientation().getV().y, 1e-4f);
  scene.update();
  EXPECT_EQ(scene.getCamera()->getPosition(), at) << "the camera stays once the target is reached";
}

TEST_F(MenuBackgroundTest, ASecondSwitchStartsFromTheHalfWayCamera) {
  use();
  MenuBackground scene;
  Camera first;
  first.setPosition(Vec3f(40, 0, 0));
  Camera second;
  second.setPosition(Vec3f(0, 40, 0));
  scene.startCameraTransition(&first);
  for (int i = 0; i < 40; ++i) scene.update();
  // A copy of the position, since the camera moves on and the formula below needs the point where
  // the second glide began.
  const Vec3f halfWay = scene.getCamera()->getPosition();
  ASSERT_GT(halfWay.x, 1.0f);
  scene.startCameraTransition(&second);
  EXPECT_EQ(scene.getTransitionProgress(), 0.0f);
  scene.update();
  const float p = scene.getTransitionProgress();
  const Vec3f &now = scene.getCamera()->getPosition();
  // Plain interpolation from + (to - from) * p, written in that order so that the float results
  // can be compared exactly.
  EXPECT_EQ(now.x, halfWay.x + (0.0f - halfWay.x) * p);
  EXPECT_EQ(now.y, halfWay.y + (40.0f - halfWay.y) * p);
  // The file's start position has x 0, so a glide that began there would give 0 here. After a
  // single update p is still small and most of the half-way x remains.
  EXPECT_GT(now.x, halfWay.x * 0.9f) << "not from the start camera";
}

TEST_F(MenuBackgroundTest, BrightnessRisesOnceToOne) {
  use();
  MenuBackground scene;
  double expected = 0.0;
  for (int update = 1; update <= 80; ++update) {
    scene.update();
    // Repeats the scene's rounding: the value is held as a float, the step of 0.015 is added in
    // double, and the sum is capped at 1. The cap is reached at update 67; the remaining ones show
    // that the value stays there.
    expected = std::min(
        1.0, static_cast<double>(static_cast<float>(expected)) + static_cast<double>(0.6f) / 40.0);
    ASSERT_EQ(scene.getFade(), static_cast<float>(expected)) << update;
  }
  EXPECT_EQ(scene.getFade(), 1.0f);
}

// The raindrops, then the animation, draw from the scene's unseeded generator in a fixed order.
TEST_F(MenuBackgroundTest, RaindropsAndAnimationDrawFromTheUnseededGenerator) {
  // The steps below are written with a plain 40, so another update rate would have to change them
  // too.
  ASSERT_EQ(Vrell::Game::GameConstants::updateFps, 40);
  use();
  MenuBackground scene;
  MenuBackground again;
  // Built like the scene's own generator, without a seed, so it yields the same numbers. That
  // holds only while the test draws in the scene's order: state, x, z, drop after drop.
  Shared::Util::RandomGen random;
  std::vector<float> states(MenuBackground::raindropCount);
  for (int i = 0; i < MenuBackground::raindropCount; ++i) {
    // The bounds are integers, so a drop starts at exactly 0 or exactly 1, never between.
    states[i] = static_cast<float>(random.randRange(0, 1));
    const float x = static_cast<float>(random.randRange(-32, 32));
    const float z = static_cast<float>(random.randRange(-32, 32));
    ASSERT_EQ(scene.getRaindropState(i), states[i]) << i;
    ASSERT_EQ(scene.getRaindropPos(i).x, x) << i;
    // The drop's position is flat: its y holds the scene's z.
    ASSERT_EQ(scene.getRaindropPos(i).y, z) << i;
    ASSERT_EQ(again.getRaindropPos(i).x, x) << "two scenes alike " << i;
  }
  int restarted = 0;
  scene.update();
  for (int i = 0; i < MenuBackground::raindropCount; ++i) {
    // A drop at 0 goes to 0.025 and draws nothing. A drop at 1 reaches 1.025, restarts at 0 and
    // draws a new x and z. One draw too many or too few would shift the values of the drops after
    // it and the animation's too.
    float state = states[i] + 1.0f / 40.0f;
    if (state >= 1.0f) {
      ++restarted;
      state = 0.0f;
      const float x = static_cast<float>(random.randRange(-32, 32));
      const float z = static_cast<float>(random.randRange(-32, 32));
      ASSERT_EQ(scene.getRaindropPos(i).x, x) << i;
      ASSERT_EQ(scene.getRaindropPos(i).y, z) << i;
    }
    ASSERT_EQ(scene.getRaindropState(i), state) << i;
  }
  EXPECT_GT(restarted, 0) << "the drops drawn at state 1 start again";
  const float step = static_cast<float>(static_cast<double>(0.6f) / 40.0 / 5.0);
  // The animation draws last, after the drops. With a step of 0.6 / 40 / 5 = 0.003, the first
  // value lies between 0.003 and 0.006.
  EXPECT_EQ(scene.getAnim(), random.randRange(0.0f, step) + step);
}

TEST_F(MenuBackgroundTest, TheRainFollowsTheSettingAtEveryUpdate) {
  use();
  MenuBackground scene;
  const Shared::Graphics::RainParticleSystem *rain = scene.getRainSystem();
  ASSERT_NE(rain, nullptr);
  // The renderer's query takes a pointer to non-const; the test changes nothing through it.
  auto *managed = const_cast<Shared::Graphics::RainParticleSystem *>(rain);
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(managed, rsMenu));
  EXPECT_EQ(rain->getParticleCount(), 4000);
  // Speeds are per update: 12 / 40 = 0.3 for the fall and 4 / 40 = 0.1 for the wind.
  EXPECT_FLOAT_EQ(rain->getSpeed(), 12.0f / 40.0f);
  EXPECT_FLOAT_EQ(rain->getEmissionRate(), 25.0f);
  EXPECT_EQ(rain->getPos(), Vec3f(0, 25, 0));
  EXPECT_EQ(rain->getColor(), Shared::Graphics::Vec4f(1, 1, 1, 0.2f));
  EXPECT_FLOAT_EQ(rain->getRadius(), 30.0f);
  EXPECT_NEAR(rain->getWindSpeed().length(), 4.0f / 40.0f, 1e-6f);

  KorvaneTest::overrideGameSettings({{"RainEffectMenu", "false"}});
  scene.update();
  EXPECT_FALSE(scene.getRain());
  EXPECT_EQ(scene.getRainSystem(), nullptr);
  // The scene has given up its rain, so the old pointer now serves only as the address to look up;
  // the test reads nothing through it or through rain from here on.
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(managed, rsMenu));
  // Taken after the update that turned the rain off. A further step would add 0.025 or restart the
  // drop at 0, so it would show either way.
  const float stoodStill = scene.getRaindropState(0);
  scene.update();
  EXPECT_EQ(scene.getRaindropState(0), stoodStill) << "no raindrops step without rain";

  KorvaneTest::overrideGameSettings({{"RainEffectMenu", "true"}});
  // The scene follows the setting in both directions: the rain comes back as a registered system
  // with the full particle count, without the scene being built again.
  scene.update();
  EXPECT_TRUE(scene.getRain());
  ASSERT_NE(scene.getRainSystem(), nullptr);
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(
      const_cast<Shared::Graphics::RainParticleSystem *>(scene.getRainSystem()), rsMenu));
  EXPECT_EQ(scene.getRainSystem()->getParticleCount(), 4000);
}

}  // namespace
