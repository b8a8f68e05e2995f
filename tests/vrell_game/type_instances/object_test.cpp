// Map objects: placement reproducible from the position, effects, animation and highlight,
// resources on objects, pick names, and the saved "Object" node. The object classes come from
// the fixture tileset or are made in code; the resource types from the fixture tech tree.
#include "type_instances/object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_settings_fixture.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "support/tileset_fixture.h"
#include "type_instances/resource.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "vrell_game/types/tech_data_support.h"
#include "world/object_type.h"
#include "world/tileset.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::errorMessageOf;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;
using Shared::Util::Checksum;
using testing::HasSubstr;

namespace {

// An object class made in code: one entry per given (rotation allowed, anim speed, smooth).
struct EntrySettings {
  // When false, the object keeps angle 0 instead of its drawn rotation.
  bool rotationAllowed;
  int animSpeed;
  bool smooth;
};
// Each setting becomes one model entry, so an object of this class can draw variations 0 to
// entries.size() - 1. The caller owns the class while the tests hand their objects only
// type.get(), so keep the returned pointer alive as long as the objects made from it.
std::unique_ptr<ObjectType> objectType(const std::vector<EntrySettings> &entries) {
  auto type = std::make_unique<ObjectType>();
  type->init(static_cast<int>(entries.size()), 3, false, 2);
  for (const EntrySettings &settings : entries) {
    ObjectType::ModelEntry *entry = type->loadModel("none.v3d", nullptr, nullptr);
    entry->setRotationAllowed(settings.rotationAllowed);
    entry->setAnimSpeed(settings.animSpeed);
    entry->setSmoothTwoFrameAnim(settings.smooth);
  }
  return type;
}

// Loads the fixture tech tree and tileset for each test and starts it headless; a test that needs
// effects calls useGraphics() itself. The headless flag, the renderer instance and updateFps are
// global, so TearDown has to put them back or the next test would inherit them.
class ObjectTest : public TechDataTest::TechDataFixture {
 protected:
  void SetUp() override {
    TechDataFixture::SetUp();
    RuntimeFlags::headless = true;
    // The root is named after the running test, so the tech tree and the tileset written below it
    // are not shared between cases.
    const std::string root =
        useFreshRoot(testing::UnitTest::GetInstance()->current_test_info()->name());
    tree = std::make_unique<TechTree>(std::vector<std::string>{root + "techs"});
    tree->loadTech("brightmoor", {}, &checksum, files);
    tileset.load(KorvaneTest::writeMeadowTileset(root), &checksum, &tilesetChecksum, files);
    ore = tree->getResourceType("ore");
  }
  void TearDown() override {
    // The recording renderer is a member of the fixture, so it has to stop being the global
    // instance before the fixture is destroyed. Objects local to a test body are gone by now and
    // have still reported to it.
    Renderer::replaceInstance(nullptr);
    RuntimeFlags::headless = false;
    // Needed for the animation test, which changes the rate inside a loop: a failing ASSERT there
    // returns from the test before its own reset.
    GameConstants::updateFps = 40;
    TechDataFixture::TearDown();
  }

  // From now on with graphics, through the recording renderer.
  void useGraphics() {
    // Both steps are needed: the flag lets effects start, and the replaced instance makes them end
    // up in the recorder, whose lists the tests read.
    RuntimeFlags::headless = false;
    Renderer::replaceInstance(&renderer);
  }

  // Asks the renderer whether it still has the system. Check this before reading through a kept
  // pointer whose system may have been ended.
  bool held(ParticleSystem *particleSystem) const {
    return renderer.validateParticleSystemStillExists(particleSystem, Shared::Graphics::rsGame);
  }

  Checksum checksum;
  Checksum tilesetChecksum;
  LoadedFileList files;
  std::unique_ptr<TechTree> tree;
  Tileset tileset;
  const ResourceType *ore = nullptr;
  KorvaneTest::RecordingRenderer renderer;
};

// Generator seeded with (int)(z * x): x offset, z offset (each -0.6 to 0.6), rotation (0 to
// 360), variation, in that order. x = 0 or z = 0 seeds 0, so those two share their offsets.
TEST_F(ObjectTest, PlacementIsFixedByThePositionAlone) {
  // Three equal entries give the third draw a range of 0 to 2, so the variation depends on the
  // position and not on the entry.
  const auto type = objectType({{true, 0, false}, {true, 0, false}, {true, 0, false}});
  struct Case {
    Vec3f pos;
    Vec3f placed;
    float rotation;
    int variation;
  };
  // The first case seeds 15 (5 * 3) and moves x by about -0.312 and z by about -0.509. The second
  // has the product 76.125 and so seeds 76. The height is passed through unchanged in every case.
  const Case cases[] = {
      {{3.0f, 1.5f, 5.0f}, {2.68802214f, 1.5f, 4.49143028f}, 104.25885f, 2},
      {{10.5f, 0.0f, 7.25f}, {10.3280611f, 0.0f, 7.23442411f}, 172.71756f, 1},
      {{0.0f, 0.0f, 9.0f}, {-0.346413583f, 0.0f, 9.45217133f}, 335.293945f, 1},
      {{12.0f, 0.0f, 0.0f}, {11.6535864f, 0.0f, 0.452171385f}, 335.293945f, 1},
      {{1000.5f, 2.0f, 2000.25f}, {1000.85913f, 2.0f, 2000.8446f}, 6.70414448f, 1},
      {{64.0f, 0.0f, 128.0f}, {64.4601059f, 0.0f, 128.560318f}, 15.5056973f, 0},
  };
  for (const Case &c : cases) {
    const Object object(type.get(), c.pos, Vec2i(1, 2));
    // Compared exactly, not within a tolerance: the same position has to give the same bits each
    // time, so a changed order of draws or a changed rounding shows up here.
    EXPECT_EQ(object.getPos(), c.placed) << c.pos.toString();
    EXPECT_EQ(object.getRotation(), c.rotation) << c.pos.toString();
    EXPECT_EQ(object.getVariation(), c.variation) << c.pos.toString();
    EXPECT_EQ(object.getMapPos(), Vec2i(1, 2));
    EXPECT_FALSE(object.getVisible());
    EXPECT_EQ(object.getLastRenderFrame(), 0);
    EXPECT_EQ(object.getHighlight(), 0.0f);
    EXPECT_EQ(object.getResource(), nullptr);

    // Without rotation the angle is 0, but the draw is made: the variation stays.
    const auto fixed = objectType({{false, 0, false}, {false, 0, false}, {false, 0, false}});
    const Object unturned(fixed.get(), c.pos, Vec2i(1, 2));
    EXPECT_EQ(unturned.getPos(), c.placed);
    EXPECT_EQ(unturned.getRotation(), 0.0f);
    EXPECT_EQ(unturned.getVariation(), c.variation);
    // Without an object class there is no variation to draw.
    const Object bare(nullptr, c.pos, Vec2i(1, 2));
    EXPECT_EQ(bare.getPos(), c.placed);
    EXPECT_EQ(bare.getRotation(), c.rotation);
    EXPECT_EQ(bare.getVariation(), 0);
  }
}

// Picking colours come from a pool shared by all objects. The test reads the colour the pool gives
// out, lets a construction fail and expects the same colour again; a colour kept by the failed
// object would make the next one differ.
TEST_F(ObjectTest, AClassWithoutModelsCannotPlaceAnObjectAndKeepsNoPickingColour) {
  Shared::Graphics::BaseColorPickEntity::Color given;
  {
    // The inner block destroys this object, which puts its colour back before the failing
    // construction takes one.
    const Object first(nullptr, Vec3f(1, 0, 1), Vec2i(0, 0));
    given = first.getUniqueColor();
  }
  const auto empty = objectType({});
  // With no entries the variation range is 0 to size - 1, that is 0 to -1, and the draw throws
  // inside the constructor. C++ does not run ~Object for an object whose constructor threw, so
  // giving the colour back cannot be left to that destructor.
  EXPECT_THAT(errorMessageOf([&] { Object object(empty.get(), Vec3f(4, 0, 4), Vec2i(2, 2)); }),
              HasSubstr("min > max, min = 0, max = -1"));
  // The colour the failed object took went back to the pool.
  const Object next(nullptr, Vec3f(1, 0, 1), Vec2i(0, 0));
  EXPECT_EQ(next.getUniqueColor(), given);
}

// Goes through the conditions for effects one at a time: headless, then graphics with the setting
// off, then both on. Resources have to work in all three, since only the effects depend on
// graphics.
TEST_F(ObjectTest, EffectsStartOnceWithGraphicsAndTheSettingAndFollowTheObject) {
  const ObjectType *smoking = tileset.getObjectType(2);
  {
    // Headless: none, and a resource is still given.
    Object object(smoking, Vec3f(4, 1, 6), Vec2i(2, 3));
    object.initParticles();
    object.setResource(ore, Vec2i(2, 3));
    EXPECT_TRUE(object.getParticleSystems().empty());
    ASSERT_NE(object.getResource(), nullptr);
  }
  useGraphics();
  KorvaneTest::overrideGameSettings({{"TilesetParticles", "false"}});
  {
    Object object(smoking, Vec3f(4, 1, 6), Vec2i(2, 3));
    object.initParticles();
    object.setResource(ore, Vec2i(2, 3));
    EXPECT_TRUE(object.getParticleSystems().empty());
    EXPECT_EQ(object.getResource()->getAmount(), 1500);
  }
  KorvaneTest::overrideGameSettings({{"TilesetParticles", "true"}});
  // Nothing has reached the renderer so far, so the two systems counted below belong to the next
  // object alone.
  EXPECT_TRUE(renderer.managed.empty());

  Object object(smoking, Vec3f(4, 1, 6), Vec2i(2, 3));
  object.initParticles();
  // A copy of the list, because end() empties the object's own one and the systems are still
  // inspected after that.
  const std::vector<UnitParticleSystem *> systems = object.getParticleSystems();
  ASSERT_EQ(systems.size(), 2u);
  ASSERT_EQ(renderer.managed.size(), 2u);
  for (std::size_t i = 0; i < systems.size(); ++i) {
    EXPECT_EQ(renderer.managed[i].first, systems[i]);
    EXPECT_EQ(renderer.managed[i].second, Shared::Graphics::rsGame);
    EXPECT_EQ(systems[i]->getPos(), object.getPos());
    EXPECT_EQ(systems[i]->getRotation(), object.getRotation());
    // The systems start hidden like their object, which is not visible until setVisible(true).
    EXPECT_FALSE(systems[i]->getVisible());
  }
  // Neither a second start nor the resource's effects add any.
  object.initParticles();
  object.setResource(ore, Vec2i(2, 3));
  EXPECT_EQ(object.getParticleSystems().size(), 2u);
  EXPECT_EQ(renderer.managed.size(), 2u);

  // A system the renderer ended is left alone. (The smoke shows by day and night alike.)
  renderer.endHeldSystem(systems[1], Shared::Graphics::rsGame);
  object.setVisible(true);
  object.setHeight(3.5f);
  EXPECT_TRUE(object.getVisible());
  EXPECT_EQ(object.getPos().y, 3.5f);
  EXPECT_TRUE(systems[0]->getVisible());
  EXPECT_EQ(systems[0]->getPos(), object.getPos());

  // Ending lets go of the systems without deleting them at once: the object's list is empty, while
  // the renderer keeps the first one so that it can fade out.
  object.end();
  EXPECT_TRUE(object.getParticleSystems().empty());
  EXPECT_EQ(systems[0]->getState(), ParticleSystem::sFade);
  EXPECT_FALSE(held(systems[1]));

  // A resource object starts its type's effects.
  Object patch(nullptr, Vec3f(8, 0, 8), Vec2i(4, 4));
  patch.setResource(ore, Vec2i(4, 4));
  EXPECT_EQ(patch.getParticleSystems().size(), ore->getObjectParticleSystemTypes().size());
}

TEST_F(ObjectTest, DestroyingAnObjectFadesItsEffectsAndDropsItFromTheRenderer) {
  useGraphics();
  std::vector<UnitParticleSystem *> systems;
  // On the heap: the address of a destroyed stack object is refused by the compiler's checks.
  auto object = std::make_unique<Object>(tileset.getObjectType(2), Vec3f(4, 1, 6), Vec2i(2, 3));
  object->initParticles();
  systems = object->getParticleSystems();
  // Kept only to compare it with what the renderer recorded; it must not be dereferenced after the
  // reset.
  const Object *address = object.get();
  object.reset();
  ASSERT_EQ(systems.size(), 2u);
  for (UnitParticleSystem *system : systems) {
    // An ASSERT, because the state is read through the pointer in the next step, which is valid
    // only while the renderer holds the system.
    ASSERT_TRUE(held(system));
    EXPECT_EQ(system->getState(), ParticleSystem::sFade);
  }
  // Comparing the whole list also shows that the object was dropped exactly once.
  EXPECT_EQ(renderer.forgottenObjects, (std::vector<Object *>{const_cast<Object *>(address)}));
}

// anim-speed is in hundredths of a cycle per second: the step is speed / (updateFps * 100), and
// the progress goes back to 0 on the frame it would pass 1.
TEST_F(ObjectTest, AnimationAdvancesPerFrameAndTheHighlightFadesInHalfASecond) {
  struct Case {
    int animSpeed;
    int updateFps;
    float step;
  };
  // By the formula above, 40 / (40 * 100) = 0.01 and 100 / (20 * 100) = 0.05: half the frame rate
  // doubles the step, so a cycle lasts the same time.
  const Case cases[] = {{100, 40, 0.025f}, {40, 40, 0.01f}, {100, 20, 0.05f}};
  for (const Case &c : cases) {
    GameConstants::updateFps = c.updateFps;
    const auto type = objectType({{true, c.animSpeed, false}});
    Object object(type.get(), Vec3f(1, 0, 1), Vec2i(0, 0));
    EXPECT_TRUE(object.isAnimated());
    int resets = 0;
    float expected = 0.0f;
    // One cycle plus three frames. Adding the step repeatedly can land just below or just above 1,
    // so the reset may come a frame earlier or later; three frames cover both and are far too few
    // for a second reset.
    const int frames = static_cast<int>(1.0f / c.step) + 3;
    for (int frame = 1; frame <= frames; ++frame) {
      object.update();
      expected += c.step;
      if (expected > 1.0f) {
        expected = 0.0f;
        ++resets;
      }
      // The expected value is summed up in float just like the progress, so both carry the same
      // rounding and can be compared exactly.
      ASSERT_EQ(object.getAnimProgress(), expected) << c.animSpeed << " frame " << frame;
    }
    EXPECT_EQ(resets, 1) << c.animSpeed;
  }
  GameConstants::updateFps = 40;

  // Smoothed: the step is scaled by |sin(2 p 3.16)| + 0.4, so it starts at 0.4 of its size.
  const auto smooth = objectType({{true, 100, true}});
  // At 40 updates per second the plain step is 0.025. The first update starts at p = 0 and adds
  // 0.025 * 0.4 = 0.01; the second uses p = 0.01, hence sin(2 * 0.01 * 3.16) = sin(0.0632).
  Object smoothed(smooth.get(), Vec3f(1, 0, 1), Vec2i(0, 0));
  smoothed.update();
  EXPECT_FLOAT_EQ(smoothed.getAnimProgress(), 0.01f);
  smoothed.update();
  EXPECT_FLOAT_EQ(smoothed.getAnimProgress(), 0.01f + 0.025f * (std::sin(0.0632f) + 0.4f));

  // Not animated: the progress stays; the highlight fades all the same.
  const auto still = objectType({{true, 0, false}});
  // The highlight loses 0.05 per update at 40 updates per second, so 10 updates leave 0.5 and 20
  // leave about 0. This relies on updateFps being back at 40.
  Object object(still.get(), Vec3f(1, 0, 1), Vec2i(0, 0));
  EXPECT_FALSE(object.isAnimated());
  object.resetHighlight();
  EXPECT_EQ(object.getHighlight(), 1.0f);
  for (int i = 0; i < 10; ++i) object.update();
  EXPECT_NEAR(object.getHighlight(), 0.5f, 1e-5f);
  for (int i = 0; i < 10; ++i) object.update();
  EXPECT_NEAR(object.getHighlight(), 0.0f, 1e-5f);
  // Rounding can leave a tiny positive rest after 20 steps. Two more updates bring it to 0 or
  // slightly below, and from there it must stand still, which the next update checks.
  for (int i = 0; i < 2; ++i) object.update();
  const float faded = object.getHighlight();
  EXPECT_LE(faded, 0.0f);
  object.update();
  EXPECT_EQ(object.getHighlight(), faded);
  EXPECT_EQ(object.getAnimProgress(), 0.0f);
}

// The pick name is the map position, preceded by the resource's description once there is one.
// Walkability comes from the object class, and an object without a class is not walkable.
TEST_F(ObjectTest, PickNamesAndWalkabilityFollowTheResourceAndTheClass) {
  Object oak(tileset.getObjectType(0), Vec3f(6, 0, 14), Vec2i(3, 7));
  EXPECT_EQ(oak.getUniquePickName(), "x [3] y [7]");
  EXPECT_FALSE(oak.getWalkable());
  EXPECT_TRUE(Object(tileset.getObjectType(1), Vec3f(2, 0, 2), Vec2i(1, 1)).getWalkable());

  Object patch(nullptr, Vec3f(6, 0, 14), Vec2i(3, 7));
  EXPECT_FALSE(patch.getWalkable());
  patch.setResource(ore, Vec2i(3, 7));
  // Lowered so that the description shows two different numbers, what is left and the starting
  // amount: 750/1500.
  patch.getResource()->setAmount(750);
  EXPECT_EQ(patch.getResource()->getPos(), Vec2i(3, 7));
  EXPECT_EQ(patch.getResource()->getDescription(), "Iron Ore\n750/1500");
  EXPECT_EQ(patch.getUniquePickName(), "Iron Ore\n750/1500 : x [3] y [7]");
  // A new resource replaces the old one.
  patch.setResource(tree->getResourceType("timber"), Vec2i(3, 7));
  // The full 300 of timber: the 750 left of the ore is not carried over.
  EXPECT_EQ(patch.getResource()->getAmount(), 300);
}

// Saves an object with effects, resource and non-default values, checks the node item by item,
// then loads it over a differently filled object. Last come a node without resource and nodes that
// loading refuses.
TEST_F(ObjectTest, TheSavedObjectNodeHoldsTheClassEffectsResourceAndPlacementAndReadsBack) {
  useGraphics();
  Object rock(tileset.getObjectType(2), Vec3f(4, 1, 6), Vec2i(2, 3));
  rock.initParticles();
  rock.setResource(ore, Vec2i(2, 3));
  rock.getResource()->setAmount(750);
  rock.getResource()->setBalance(-3);
  rock.setVisible(true);
  rock.setLastRenderFrame(12);

  Shared::Xml::XmlNode saved("Map");
  rock.saveGame(&saved);
  const Shared::Xml::XmlNode *node = saved.getChild("Object");
  std::vector<std::string> children;
  for (unsigned int i = 0; i < node->getChildCount(); ++i) {
    children.push_back(node->getChildAt(i)->getName());
  }
  EXPECT_EQ(children,
            (std::vector<std::string>{"UnitParticleSystem", "UnitParticleSystem", "Resource"}));
  // Names and values are compared by index, so the order of the attributes counts too. The
  // rotation is written with 16 decimals, which lets it read back exactly, while the position only
  // keeps the precision of toString().
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {"objectType", "2"},
      {"pos", rock.getPos().toString()},
      {"rotation", Shared::Util::formatFloat(rock.getRotation(), 16)},
      {"variation", "0"},
      {"lastRenderFrame", "12"},
      {"mapPos", "x [2] y [3]"},
      {"visible", "1"}};
  // Stops the test on a different count, so that the loop below cannot ask for an attribute the
  // node does not have.
  ASSERT_EQ(node->getAttributeCount(), attributes.size());
  for (unsigned int i = 0; i < attributes.size(); ++i) {
    EXPECT_EQ(node->getAttributeAt(i)->getName(), attributes[i].first);
    EXPECT_EQ(node->getAttributeAt(i)->getValue(), attributes[i].second);
  }
  const Shared::Xml::XmlNode *resourceNode = node->getChild("Resource");
  EXPECT_EQ(resourceNode->getAttribute("type")->getValue(), "ore");
  EXPECT_EQ(resourceNode->getAttribute("amount")->getValue(), "750");

  // Read back over another object of the class: the placement and the resource, not the effects.
  Object restored(tileset.getObjectType(2), Vec3f(30, 0, 40), Vec2i(15, 20));
  // Starts with another place and another resource, so each value checked after loading must have
  // come from the node.
  restored.setResource(tree->getResourceType("timber"), Vec2i(15, 20));
  const std::size_t managedBefore = renderer.managed.size();
  // The node names the resource type only by its text, "ore"; the tree turns that into the same
  // ResourceType pointer that the fixture holds.
  restored.loadGame(&saved, tree.get());
  // As exact as the text form of positions.
  EXPECT_EQ(restored.getPos(), Vec3f::fromString(rock.getPos().toString()));
  EXPECT_EQ(restored.getRotation(), rock.getRotation());
  EXPECT_EQ(restored.getMapPos(), Vec2i(2, 3));
  EXPECT_EQ(restored.getLastRenderFrame(), 12);
  EXPECT_TRUE(restored.getVisible());
  EXPECT_EQ(restored.getResource()->getType(), ore);
  EXPECT_EQ(restored.getResource()->getAmount(), 750);
  EXPECT_EQ(restored.getResource()->getBalance(), -3);
  // The node has two UnitParticleSystem children, yet loading hands no system to the renderer.
  EXPECT_EQ(renderer.managed.size(), managedBefore);

  // A node of an object without resource leaves the resource as it is.
  Shared::Xml::XmlNode bare("Map");
  Object(tileset.getObjectType(2), Vec3f(8, 0, 8), Vec2i(4, 4)).saveGame(&bare);
  restored.loadGame(&bare, tree.get());
  EXPECT_EQ(restored.getMapPos(), Vec2i(4, 4));
  EXPECT_EQ(restored.getResource()->getType(), ore);
  EXPECT_EQ(restored.getResource()->getAmount(), 750);

  // Refused nodes change nothing.
  struct Case {
    const char *attribute;
    const char *value;
    const char *error;
  };
  // The class has one model, so 0 is the only variation it accepts; 1 lies just above the range
  // and -1 just below.
  const Case cases[] = {
      {"type", "gold", "Resource Type not found: gold"},
      {"variation", "1", "Saved object variation 1 does not exist: its object class has 1 models"},
      {"variation", "-1", "Saved object variation -1 does not exist"},
      {"rotation", "fast", "Saved attribute is not a number: rotation: fast"},
  };
  for (const Case &c : cases) {
    Shared::Xml::XmlNode hostile("Map");
    // Saved anew for each case, because the step below spoils one attribute of the node.
    rock.saveGame(&hostile);
    Shared::Xml::XmlNode *target = hostile.getChild("Object");
    // The resource type sits on the Resource child, the other attributes on the Object node
    // itself.
    if (std::string(c.attribute) == "type") target = target->getChild("Resource");
    target->getAttribute(c.attribute)->setValue(c.value);
    Object other(tileset.getObjectType(2), Vec3f(30, 0, 40), Vec2i(15, 20));
    other.setResource(tree->getResourceType("timber"), Vec2i(15, 20));
    const Vec3f pos = other.getPos();
    EXPECT_THAT(errorMessageOf([&] { other.loadGame(&hostile, tree.get()); }), HasSubstr(c.error))
        << c.value;
    // Position and resource are both checked after every error. A position stored before an
    // unknown resource type is met, or a resource replaced before a bad rotation is met, would
    // show up here.
    EXPECT_EQ(other.getPos(), pos) << c.value;
    EXPECT_EQ(other.getMapPos(), Vec2i(15, 20)) << c.value;
    EXPECT_EQ(other.getResource()->getType()->getName(), "timber") << c.value;
    EXPECT_EQ(other.getResource()->getAmount(), 300) << c.value;
  }
}

}  // namespace
