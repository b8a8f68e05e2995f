/*
 * These tests pin down how particle systems are written to XML and read back. Two helpers build a
 * busy projectile with its splash and a unit effect with two children, run a few updates and hand
 * them to the tests, which compare the saved text with a golden file, check the order of nodes and
 * attributes, and load the golden file into new systems. A load brings back only the names of
 * textures and models, so resolve() must attach the fakes again before a second save can match the
 * first. The last tests feed in damaged or incomplete nodes, and resources without a query, and
 * check the errors.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "particle_test_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "xml/xml_parser.h"

using namespace ParticleTest;
using Shared::Xml::xmlEngineRapidXml;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;

namespace {

// An empty map, so the golden file is loaded without any tag replacement.
const Shared::Xml::TagReplacementMap noTags;

// Set to rewrite the golden file from this build instead of comparing with it.
bool regenerateGolden() {
  // A variable that is set but empty counts as not set, so clearing it to an empty string is
  // enough to compare again.
  const char *value = std::getenv("KORVANE_REGENERATE_GOLDEN");
  return value != nullptr && *value != '\0';
}

std::string goldenPath() {
  return KorvaneTest::fixturePath("graphics/particle_save_golden.xml");
}

// GoogleTest builds a new fixture for each test, so the fakes start out the same every time. The
// systems get pointers to these members, and the two vectors let resolve() search them by name.
class ParticleSaveTest : public ::testing::Test {
 protected:
  ParticleSaveTest() {
    // The values are the path, the id, the format, whether the texture is a 2-D one, and the
    // component count. The load test expects 7, 4 and 4 back for the bolt. The burst is the one
    // that isn't 2-D, which is how the splash comes to be saved without a component count.
    boltTexture.info = {"data/fx/bolt.png", 7, 4, true, 4};
    burstTexture.info = {"data/fx/burst.png", 8, 3, false, 0};
    smokeTexture.info = {"data/fx/smoke.png", 9, 0, true, 3};
    textures = {&boltTexture, &burstTexture, &smokeTexture};
    boltModel.fileName = "data/fx/bolt.v3d";
    ringModel.fileName = "data/fx/ring.v3d";
    models = {&boltModel, &ringModel};
  }

  // A projectile in flight with its splash waiting and its damage dealer attached.
  std::unique_ptr<ProjectileParticleSystem> makeProjectile(
      std::unique_ptr<SplashParticleSystem> &splash) {
    // Nearly every field gets a value of its own, so that two attributes swapped in saving or
    // loading would show in the golden text. Changing a value here changes the golden file, and
    // the load test builds its systems with this helper too.
    auto ps = std::make_unique<ProjectileParticleSystem>(1000);
    ps->setTexture(asTexture(&boltTexture));
    ps->setModel(asModel(&boltModel));
    ps->setModelCycle(0.5f);
    ps->setPrimitive(GameParticleSystem::pLine);
    ps->setBlendMode(ParticleSystem::bmBlack);
    ps->setOffset(Vec3f(0.25f, 0.5f, 0.0f));
    ps->setColor(Vec4f(0.9f, 0.3f, 0.1f, 0.7f));
    ps->setColorNoEnergy(Vec4f(0.2f, 0.1f, 0.0f, 0.0f));
    ps->setEmissionRate(3.0f);
    ps->setMaxParticleEnergy(40);
    ps->setVarParticleEnergy(5);
    ps->setParticleSize(0.35f);
    ps->setSizeNoEnergy(0.1f);
    ps->setGravity(0.002f);
    ps->setSpeed(0.14f);
    ps->setTeamcolorEnergy(true);
    ps->setFactionColor(Vec3f(0.25f, 0.5f, 1.0f));
    ps->setAlternations(1);
    ps->setTrajectory(ProjectileParticleSystem::trajectorySpiral);
    ps->setTrajectorySpeed(0.3f);
    ps->setTrajectoryScale(0.75f);
    ps->setTrajectoryFrequency(3.0f);
    ps->setPath(Vec3f(1.5f, 2.0f, 3.0f), Vec3f(11.25f, 2.0f, 7.5f));
    // The system takes over the raw pointer and deletes the observer itself, so nothing here keeps
    // it. The observer's name ends up in the saved text, and the load test must use the same one.
    ps->setObserver(new RecordingObserver(std::make_shared<ObserverLog>(), "archer-7"));

    splash = std::make_unique<SplashParticleSystem>(1000);
    splash->setTexture(asTexture(&burstTexture));
    splash->setEmissionRate(6.0f);
    splash->setEmissionRateFade(0.4f);
    splash->setVerticalSpreadA(1.5f);
    splash->setVerticalSpreadB(0.2f);
    splash->setHorizontalSpreadA(0.8f);
    splash->setHorizontalSpreadB(-0.1f);
    splash->setSizeNoEnergy(0.5f);
    splash->setGravity(0.01f);
    splash->initEmissionFade();
    // The link is a plain pointer and the caller owns the splash. Callers declare the splash
    // before the projectile, so the projectile is destroyed first, while its splash still exists.
    ps->link(splash.get());
    // Five updates move the projectile off its start, so the saved positions, random state and
    // particle counts are those of a running system and not the ones it was built with.
    for (int i = 0; i < 5; ++i) ps->update();
    return ps;
  }

  // A unit effect with two children, one delayed and one with a lifetime.
  std::unique_ptr<UnitParticleSystem> makeUnitSystem(
      std::vector<std::unique_ptr<UnitParticleSystem>> &children) {
    auto ps = std::make_unique<UnitParticleSystem>(200);
    ps->setTexture(asTexture(&smokeTexture));
    ps->setModel(asModel(&ringModel));
    ps->setPos(Vec3f(4.0f, 0.5f, -2.0f));
    ps->setRadius(1.25f);
    ps->setMinRadius(0.5f);
    ps->setWind(45.0f, 0.1f);
    ps->setCRotation(Vec3f(0.0f, 1.0f, 0.0f));
    ps->setFixed(true);
    ps->setRelative(true);
    ps->setRelativeDirection(false);
    ps->setShape(UnitParticleSystem::shapeConical);
    ps->setAngle(22.5f);
    ps->setSizeNoEnergy(0.05f);
    ps->setGravity(0.001f);
    ps->setRotation(135.0f);
    ps->setIsVisibleAtNight(false);
    ps->setIsDaylightAffected(true);
    ps->setRadiusBasedStartenergy(true);
    ps->setStaticParticleCount(2);
    ps->setStartTime(0.25f);
    ps->setEndTime(0.75f);
    ps->setEmissionRateFade(0.01f);
    ps->setParticleSystemStartDelay(1);
    for (int i = 0; i < 2; ++i) {
      // The first child gets delay 4, lifetime -1 and rate 1.5, the second delay 0, lifetime 30
      // and rate 2.5. The load test relies on this order when it asks child 0 for its delay and
      // child 1 for its lifetime.
      auto child = std::make_unique<UnitParticleSystem>(100);
      child->setTexture(asTexture(&smokeTexture));
      child->setDelay(i == 0 ? 4 : 0);
      child->setLifetime(i == 0 ? -1 : 30);
      child->setEmissionRate(1.5f + static_cast<float>(i));
      child->setTeamcolorNoEnergy(true);
      ps->addChild(child.get());
      // Moving the unique_ptr leaves the child where it is in memory, so the pointer just given to
      // the parent stays good, even when the vector grows. The vector remains the owner and has to
      // outlive the parent's use of its children.
      children.push_back(std::move(child));
    }
    ps->setFactionColor(Vec3f(0.1f, 0.2f, 0.3f));
    for (int i = 0; i < 3; ++i) ps->update();
    return ps;
  }

  // Writes the systems under one root in the order given, which is also the order of their nodes
  // in the file. The name is appended to the scratch directory without a separator, so the
  // directory string has to bring its own. Returns the path for reading the file back.
  std::string save(const std::vector<ParticleSystem *> &systems, const std::string &name) {
    XmlTree tree(xmlEngineRapidXml);
    tree.init("particles");
    for (ParticleSystem *ps : systems) ps->saveGame(tree.getRootNode());
    const std::string path = KorvaneTest::scratchDir() + name;
    tree.save(path);
    return path;
  }

  // The game's step after a load: the deferred names become the resources again.
  void resolve(ParticleSystem *ps) {
    // A texture is matched by its path alone. When no fake has the deferred name, the system is
    // left as it is.
    for (FakeTexture *t : textures) {
      if (t->info.path == ps->getTextureFileLoadDeferred()) ps->setTexture(asTexture(t));
    }
    // Models belong to GameParticleSystem and the kinds derived from it, so for other kinds the
    // cast gives null and only the texture is restored.
    if (auto *game = dynamic_cast<GameParticleSystem *>(ps)) {
      for (FakeModel *m : models) {
        if (m->fileName == game->getModelFileLoadDeferred()) game->setModel(asModel(m));
      }
    }
    // Children are resolved the same way, to any depth. A projectile's splash is not handled here,
    // so the caller resolves it with a call of its own.
    for (int i = 0; i < ps->getChildCount(); ++i) resolve(ps->getChild(i));
  }

  FakeResourceQueries queries;
  FakeTexture boltTexture, burstTexture, smokeTexture;
  FakeModel boltModel, ringModel;
  std::vector<FakeTexture *> textures;
  std::vector<FakeModel *> models;
};

TEST_F(ParticleSaveTest, SavedNodesMatchTheGoldenFile) {
  std::unique_ptr<SplashParticleSystem> splash;
  auto projectile = makeProjectile(splash);
  std::vector<std::unique_ptr<UnitParticleSystem>> children;
  auto unit = makeUnitSystem(children);
  // The splash isn't in the list because the projectile writes it into its own node. The
  // projectile comes first, and the load test keeps that order when it saves again.
  const std::string saved =
      KorvaneTest::readFile(save({projectile.get(), unit.get()}, "particles.xml"));
  // Skipping instead of passing makes a rewriting run visible in the results: nothing was
  // compared. GTEST_SKIP also returns from the test, so the comparison below is not reached.
  if (regenerateGolden()) {
    KorvaneTest::writeFile(goldenPath(), saved);
    GTEST_SKIP() << "golden file rewritten: " << goldenPath();
  }
  // The whole text is compared, so a change in layout, in number format or in the order of
  // attributes fails here just as a changed value does.
  EXPECT_EQ(saved, KorvaneTest::readFile(goldenPath()));
  // Floats carry 16 decimals, in vectors too.
  EXPECT_NE(saved.find("trajectorySpeed=\"0.3000000119209290\""), std::string::npos);
  // A quarter is exact in binary, so its decimals are all zeros, while 0.3 shows the error of the
  // nearest float in its eighth decimal.
  EXPECT_NE(saved.find("startTime=\"0.2500000000000000\""), std::string::npos);
}

TEST_F(ParticleSaveTest, NodesAndAttributesComeInTheirOrder) {
  std::unique_ptr<SplashParticleSystem> splash;
  auto projectile = makeProjectile(splash);
  std::vector<std::unique_ptr<UnitParticleSystem>> children;
  auto unit = makeUnitSystem(children);
  // The nodes are built in memory only, without a file or a parser in between, so this checks the
  // order in which saveGame adds them.
  XmlNode root("particles");
  projectile->saveGame(&root);
  unit->saveGame(&root);

  // Attributes of the innermost node. The entries are also removed by position further down, so a
  // new one put before textureComponents shifts the index used there.
  const std::vector<std::string> base = {"random",
                                         "blendMode",
                                         "state",
                                         "active",
                                         "visible",
                                         "aliveParticleCount",
                                         "particleCount",
                                         "texture",
                                         "textureid",
                                         "textureFormat",
                                         "textureComponents",
                                         "pos",
                                         "color",
                                         "colorNoEnergy",
                                         "emissionRate",
                                         "emissionState",
                                         "maxParticleEnergy",
                                         "varParticleEnergy",
                                         "particleSize",
                                         "speed",
                                         "factionColor",
                                         "teamcolorNoEnergy",
                                         "teamcolorEnergy",
                                         "alternations",
                                         "particleSystemStartDelay"};
  const std::vector<std::string> game = {"primitive", "model",     "modelCycle",
                                         "offset",    "direction", "tween"};

  // An assertion, because the lines below follow pointers to these two nodes.
  ASSERT_EQ(childNames(&root),
            (std::vector<std::string>{"ProjectileParticleSystem", "UnitParticleSystem"}));
  const XmlNode *projectileNode = root.getChild("ProjectileParticleSystem");
  // Each class writes a node with its own fields and nests the node of its base class inside, here
  // from projectile through attack and game down to ParticleSystem. The linked splash follows as a
  // second child of the projectile's node.
  EXPECT_EQ(childNames(projectileNode),
            (std::vector<std::string>{"AttackParticleSystem", "SplashParticleSystem"}));
  EXPECT_EQ(attributeNames(projectileNode),
            (std::vector<std::string>{"lastPos", "startPos", "endPos", "flatPos", "xVector",
                                      "yVector", "zVector", "trajectory", "trajectorySpeed",
                                      "trajectoryScale", "trajectoryFrequency"}));
  const XmlNode *attackNode = projectileNode->getChild("AttackParticleSystem");
  EXPECT_EQ(attributeNames(attackNode), (std::vector<std::string>{"sizeNoEnergy", "gravity"}));
  const XmlNode *gameNode = attackNode->getChild("GameParticleSystem");
  EXPECT_EQ(attributeNames(gameNode), game);
  const XmlNode *baseNode = gameNode->getChild("ParticleSystem");
  EXPECT_EQ(attributeNames(baseNode), base);
  // The damage dealer writes its own node into the system's node.
  EXPECT_EQ(childNames(baseNode), (std::vector<std::string>{"RecordingObserver"}));

  const XmlNode *splashNode = projectileNode->getChild("SplashParticleSystem");
  EXPECT_EQ(
      attributeNames(splashNode),
      (std::vector<std::string>{"emissionRateFade", "verticalSpreadA", "verticalSpreadB",
                                "horizontalSpreadA", "horizontalSpreadB", "startEmissionRate"}));
  const XmlNode *splashBase = splashNode->getChild("AttackParticleSystem")
                                  ->getChild("GameParticleSystem")
                                  ->getChild("ParticleSystem");
  // A texture other than a 2-D one names no component count; a system without a model no
  // model.
  std::vector<std::string> withoutComponents = base;
  // Position 10, counted from zero, is textureComponents, left out because the burst texture isn't
  // 2-D.
  withoutComponents.erase(withoutComponents.begin() + 10);
  EXPECT_EQ(attributeNames(splashBase), withoutComponents);
  std::vector<std::string> withoutModel = game;
  // Position 1 is model, which makeProjectile never gives the splash.
  withoutModel.erase(withoutModel.begin() + 1);
  EXPECT_EQ(
      attributeNames(splashNode->getChild("AttackParticleSystem")->getChild("GameParticleSystem")),
      withoutModel);

  const XmlNode *unitNode = root.getChild("UnitParticleSystem");
  const std::vector<std::string> unitAttributes = {"radius",
                                                   "minRadius",
                                                   "windSpeed",
                                                   "cRotation",
                                                   "fixedAddition",
                                                   "oldPosition",
                                                   "energyUp",
                                                   "startTime",
                                                   "endTime",
                                                   "relative",
                                                   "relativeDirection",
                                                   "fixed",
                                                   "shape",
                                                   "angle",
                                                   "sizeNoEnergy",
                                                   "gravity",
                                                   "rotation",
                                                   "isVisibleAtNight",
                                                   "isVisibleAtDay",
                                                   "isDaylightAffected",
                                                   "radiusBasedStartenergy",
                                                   "staticParticleCount",
                                                   "delay",
                                                   "lifetime",
                                                   "emissionRateFade"};
  EXPECT_EQ(attributeNames(unitNode), unitAttributes);
  const XmlNode *unitGame = unitNode->getChild("GameParticleSystem");
  // The unit's node holds the game node directly, with no attack level between them. Its children
  // are stored inside that game node, after the base node, in the order they were added.
  EXPECT_EQ(childNames(unitGame), (std::vector<std::string>{"ParticleSystem", "UnitParticleSystem",
                                                            "UnitParticleSystem"}));
  // Index 0 is the base node, so index 1 is the first child. It writes the same attributes as its
  // parent, including those it was never given a value for.
  EXPECT_EQ(attributeNames(unitGame->getChildAt(1)), unitAttributes);
}

TEST_F(ParticleSaveTest, EveryFieldComesBackAndNamesWaitToBeLoaded) {
  std::unique_ptr<SplashParticleSystem> splash;
  auto projectile = makeProjectile(splash);
  std::vector<std::unique_ptr<UnitParticleSystem>> children;
  auto unit = makeUnitSystem(children);
  // The load starts from the stored golden file and not from a fresh save, so it also shows that a
  // file written earlier can still be read. The systems built above serve as the reference for the
  // values.
  const std::string golden = KorvaneTest::readFile(goldenPath());
  ASSERT_FALSE(golden.empty());

  XmlTree tree(xmlEngineRapidXml);
  tree.load(goldenPath(), noTags);
  ParticleManager manager;  // owns what the load brings back
  auto *loadedProjectile = new ProjectileParticleSystem(1000);
  manager.manage(loadedProjectile);
  loadedProjectile->loadGame(tree.getRootNode()->getChild("ProjectileParticleSystem"));
  auto *loadedUnit = new UnitParticleSystem(200);
  loadedUnit->loadGame(tree.getRootNode()->getChild("UnitParticleSystem"));
  // Handed over only after the load, when its two children exist and can come under the manager
  // along with it.
  manager.manage(loadedUnit);
  ASSERT_NE(loadedProjectile->getSplash(), nullptr);
  manager.manage(loadedProjectile->getSplash());
  // The five are the projectile, its splash, the unit and the unit's two children. The splash
  // needed a call of its own.
  EXPECT_EQ(manager.getParticleSystemCount(), 5);

  // Names are kept for the game to load; the observer is the game's to restore.
  EXPECT_EQ(loadedProjectile->getTexture(), nullptr);
  EXPECT_EQ(loadedProjectile->getTextureFileLoadDeferred(), "data/fx/bolt.png");
  EXPECT_EQ(loadedProjectile->getTextureFileLoadDeferredId(), 7);
  EXPECT_EQ(loadedProjectile->getTextureFileLoadDeferredFormat(), 4);
  EXPECT_EQ(loadedProjectile->getTextureFileLoadDeferredComponents(), 4);
  EXPECT_EQ(loadedProjectile->getModel(), nullptr);
  EXPECT_EQ(loadedProjectile->getModelFileLoadDeferred(), "data/fx/bolt.v3d");
  EXPECT_EQ(loadedProjectile->getObserver(), nullptr);
  EXPECT_EQ(loadedProjectile->getSplash()->getTextureFileLoadDeferred(), "data/fx/burst.png");
  // The splash node has no textureComponents attribute, and a missing one loads as 0.
  EXPECT_EQ(loadedProjectile->getSplash()->getTextureFileLoadDeferredComponents(), 0);
  EXPECT_EQ(loadedProjectile->getSplash()->getProjectile(), loadedProjectile);
  // The splash is still waiting for its projectile, so it comes back hidden and paused.
  EXPECT_FALSE(loadedProjectile->getSplash()->getVisible());
  EXPECT_EQ(loadedProjectile->getSplash()->getState(), ParticleSystem::sPause);
  ASSERT_EQ(loadedUnit->getChildCount(), 2);
  EXPECT_EQ(loadedUnit->getParent(), nullptr);
  EXPECT_EQ(loadedUnit->getChildren()[0]->getParent(), loadedUnit);
  // Both children keep the values makeUnitSystem gave them, although their parent had already run
  // three updates when it was saved.
  EXPECT_EQ(loadedUnit->getChildren()[0]->getDelay(), 4);
  EXPECT_EQ(loadedUnit->getChildren()[1]->getLifetime(), 30);

  // Exact values, vectors included, so a loaded projectile flies the path it was saved on.
  EXPECT_EQ(loadedProjectile->getFlatPos(), projectile->getFlatPos());
  // Compared without tolerance. Nine significant digits are enough to bring a float back exactly,
  // and 16 decimals give that many for values of ordinary size.
  EXPECT_EQ(loadedProjectile->getZVector(), projectile->getZVector());
  // The generator goes on from its last number, so equal numbers here mean that later draws agree
  // as well.
  EXPECT_EQ(loadedProjectile->getRandom().getLastNumber(), projectile->getRandom().getLastNumber());
  EXPECT_EQ(loadedUnit->getOldPosition(), unit->getOldPosition());

  // With the resources and the damage dealer back, saving again writes the same file.
  resolve(loadedProjectile);
  resolve(loadedProjectile->getSplash());
  resolve(loadedUnit);
  // The golden file holds a RecordingObserver node, and the load leaves the observer null. Without
  // a new one of the same name that node would be missing from the second save.
  loadedProjectile->setObserver(new RecordingObserver(std::make_shared<ObserverLog>(), "archer-7"));
  EXPECT_EQ(KorvaneTest::readFile(save({loadedProjectile, loadedUnit}, "again.xml")), golden);

  // Both fly on alike and arrive in the same update.
  int arrivedAt = 0;
  int loadedArrivedAt = 0;
  // Runs until both have arrived, or gives up after 200 updates. Zero means not arrived yet, and
  // each variable keeps the first update that ended in the fade state.
  for (int i = 1; i <= 200 && (arrivedAt == 0 || loadedArrivedAt == 0); ++i) {
    projectile->update();
    loadedProjectile->update();
    if (arrivedAt == 0 && projectile->getState() == ParticleSystem::sFade) arrivedAt = i;
    if (loadedArrivedAt == 0 && loadedProjectile->getState() == ParticleSystem::sFade) {
      loadedArrivedAt = i;
    }
  }
  // Needed because two projectiles that never arrive would both leave 0 and pass the comparison
  // below.
  EXPECT_GT(arrivedAt, 0);
  EXPECT_EQ(loadedArrivedAt, arrivedAt);
}

TEST_F(ParticleSaveTest, FireKeepsItsRadiusAndWindAndALoadedPoolStartsOver) {
  FireParticleSystem fire(300);
  fire.setRadius(2.5f);
  fire.setWind(30.0f, 0.2f);
  fire.setMaxParticleEnergy(500);
  for (int i = 0; i < 4; ++i) fire.update();
  XmlNode root("root");
  fire.saveGame(&root);
  const XmlNode *fireNode = root.getChild("FireParticleSystem");
  EXPECT_EQ(attributeNames(fireNode), (std::vector<std::string>{"radius", "windSpeed"}));

  // Built for 10 particles on purpose: the load must replace the pool with one of the saved size,
  // 300.
  FireParticleSystem loaded(10);
  loaded.loadGame(fireNode);
  EXPECT_EQ(loaded.getRadius(), 2.5f);
  EXPECT_EQ(loaded.getWindSpeed(), fire.getWindSpeed());
  EXPECT_EQ(loaded.getParticles().size(), 300u);
  ASSERT_EQ(loaded.getAliveParticleCount(), fire.getAliveParticleCount());
  // The particles themselves are not saved, only how many were alive, so the loaded ones are blank
  // with no energy left.
  for (const Particle &p : loaded.getParticles()) EXPECT_EQ(p.energy, 0);
  // The fresh particles all die at once; emission goes on from the saved accumulator.
  const float emitted = loaded.getEmissionState() + loaded.getEmissionRate();
  loaded.update();
  EXPECT_EQ(loaded.getAliveParticleCount(), static_cast<int>(emitted));

  // Rain and snow save only their base node.
  RainParticleSystem rain(5);
  XmlNode weather("root");
  rain.saveGame(&weather);
  // Rain has no node of its own name, so its radius and wind are not in the saved data.
  EXPECT_EQ(childNames(&weather), (std::vector<std::string>{"ParticleSystem"}));
}

TEST_F(ParticleSaveTest, DamagedCountsAreRefusedAndChangeNothing) {
  struct Case {
    const char *particleCount;
    const char *aliveParticleCount;
    const char *message;
  };
  // One case lies just outside each end of both ranges. The upper limit of aliveParticleCount is
  // the particleCount of the same node, so 6 is too many for a pool of 5.
  const Case cases[] = {
      {"-1", "0",
       "Saved particle system has an invalid particleCount [-1]: it must lie between 0 and "
       "1000000"},
      {"1000001", "0",
       "Saved particle system has an invalid particleCount [1000001]: it must lie between 0 "
       "and 1000000"},
      {"5", "6",
       "Saved particle system has an invalid aliveParticleCount [6]: it must lie between 0 and "
       "its particleCount 5"},
      {"5", "-1",
       "Saved particle system has an invalid aliveParticleCount [-1]: it must lie between 0 and "
       "its particleCount 5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    FireParticleSystem saved(5);
    XmlNode root("root");
    saved.saveGame(&root);
    // Only the two counts are overwritten and the rest of the node stays as saved, so the error
    // can come from nothing else.
    XmlNode *node = root.getChild("FireParticleSystem")->getChild("ParticleSystem");
    node->getAttribute("particleCount")->setValue(c.particleCount);
    node->getAttribute("aliveParticleCount")->setValue(c.aliveParticleCount);
    // A pool of 12 and a rate of 7 both differ from the saved 5 and 15, so a load that changed the
    // target before refusing the counts would be noticed.
    FireParticleSystem target(12);
    target.setEmissionRate(7.0f);
    EXPECT_EQ(errorMessage([&] { target.loadGame(root.getChild("FireParticleSystem")); }),
              c.message);
    EXPECT_EQ(target.getParticles().size(), 12u);
    EXPECT_EQ(target.getEmissionRate(), 7.0f);
  }
  // The edges of the ranges load.
  FireParticleSystem edge(3);
  edge.update();
  XmlNode root("root");
  edge.saveGame(&root);
  XmlNode *node = root.getChild("FireParticleSystem")->getChild("ParticleSystem");
  // All 3 of 3 alive is the highest value allowed. The target starts with a pool of 1, so its own
  // old size can't be what the count is checked against.
  node->getAttribute("aliveParticleCount")->setValue("3");
  FireParticleSystem target(1);
  target.loadGame(root.getChild("FireParticleSystem"));
  EXPECT_EQ(target.getAliveParticleCount(), 3);
}

TEST_F(ParticleSaveTest, ALoadThatFailsPartWayLeavesNothingBehind) {
  // The second child's node lacks an attribute: the first child, already read, must not leak
  // (the sanitizer build checks).
  std::vector<std::unique_ptr<UnitParticleSystem>> children;
  auto unit = makeUnitSystem(children);
  XmlNode root("root");
  unit->saveGame(&root);
  XmlNode *gameNode = root.getChild("UnitParticleSystem")->getChild("GameParticleSystem");
  // Index 0 is the base node and 1 the first child, so 2 is the second child. It loses its nested
  // GameParticleSystem node, and the load fails only after the first child has been read.
  gameNode->getChildAt(2)->removeChildrenByName("GameParticleSystem");
  UnitParticleSystem target(10);
  // The helper returns "(no error)" when nothing was thrown. Any error will do here, as its
  // wording isn't the point.
  EXPECT_NE(errorMessage([&] { target.loadGame(root.getChild("UnitParticleSystem")); }),
            "(no error)");
  // The first child was read without trouble, yet it must not stay attached to a target whose load
  // failed.
  EXPECT_EQ(target.getChildCount(), 0);
}

TEST_F(ParticleSaveTest, SavingAResourceWithoutItsQueryFailsClearly) {
  // Takes away both queries, so saving has no means of turning a texture or model into a name.
  ParticleResourceQueries::install(nullptr, nullptr);
  FireParticleSystem fire(1);
  fire.setTexture(asTexture(&boltTexture));
  XmlNode root("root");
  EXPECT_EQ(errorMessage([&] { fire.saveGame(&root); }),
            "A particle system's texture cannot be saved: no texture query is installed");
  // This one has a model but no texture, so saving gets past the texture and the error is about
  // the model. The fire above is the reverse.
  UnitParticleSystem unit(1);
  unit.setModel(asModel(&boltModel));
  EXPECT_EQ(errorMessage([&] { unit.saveGame(&root); }),
            "A particle system's model cannot be saved: no model query is installed");
}

}  // namespace
