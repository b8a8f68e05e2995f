/*
 * Drives a ModelManager with models that write their inits, ends and deletions to one shared list,
 * and compares that list with the expected order. The fixture empties the list and installs its
 * factory in the GraphicsInterface singleton before a test, then takes the factory out again
 * afterwards. Ids count up in the order the factory makes models, so "end 3" names the third model
 * made, whichever manager asked for it.
 */
#include "graphics/model_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model.h"
#include "graphics/texture_manager.h"
#include "shared_lib/graphics/model_test_support.h"

using namespace Shared::Graphics;

namespace {

// What the models were asked to do, in order: "init 1", "end 2", "deleted 1".
std::vector<std::string> events;

class RecordingModel : public Model {
 public:
  explicit RecordingModel(int id) : id(id) {}
  ~RecordingModel() override { events.push_back("deleted " + std::to_string(id)); }
  void init() override { events.push_back("init " + std::to_string(id)); }
  void end() override { events.push_back("end " + std::to_string(id)); }

 private:
  int id;
};

class RecordingFactory : public KorvaneTest::DeviceFreeFactory {
 public:
  Model *newModel() override { return new RecordingModel(++made); }
  int made = 0;
};

class ModelManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    GraphicsInterface::getInstance().setFactory(&factory);
  }
  // The singleton was given the address of a fixture member, which dies with the fixture, so it
  // must not outlast the test.
  void TearDown() override { GraphicsInterface::getInstance().setFactory(nullptr); }

  // Turns the outcome of a call into text. The platform's own error type is caught first and gets
  // a prefix, so a match with a bare message also proves that the error was not of that type.
  static std::string runtimeErrorOf(const std::function<void()> &action) {
    try {
      action();
    } catch (const Shared::Platform::korvane_runtime_error &e) {
      return std::string("korvane_runtime_error: ") + e.what();
    } catch (const std::runtime_error &e) {
      return e.what();
    }
    return "(no error)";
  }

  RecordingFactory factory;
};

TEST_F(ModelManagerTest, ModelsComeFromTheFactoryAndAreInitialisedAndEndedInOrder) {
  {
    ModelManager manager;
    manager.newModel();
    manager.newModel();
    EXPECT_EQ(manager.getModelCount(), 2u);
    manager.init();
    EXPECT_EQ(events, (std::vector<std::string>{"init 1", "init 2"}));
    events.clear();
    manager.end();
    // Each model is ended and deleted before the next one is touched, rather than all ends coming
    // first.
    EXPECT_EQ(events, (std::vector<std::string>{"end 1", "deleted 1", "end 2", "deleted 2"}));
    EXPECT_EQ(manager.getModelCount(), 0u);
    events.clear();
    manager.end();
    EXPECT_TRUE(events.empty());
    manager.newModel();
  }
  // The destructor ends what is left.
  EXPECT_EQ(events, (std::vector<std::string>{"end 3", "deleted 3"}));
}

TEST_F(ModelManagerTest, EndModelAndEndLastModel) {
  ModelManager manager;
  Model *first = manager.newModel();
  manager.newModel();
  manager.newModel();

  manager.endModel(nullptr, true);
  manager.endModel(first, true);
  EXPECT_EQ(events, (std::vector<std::string>{"end 1", "deleted 1"}));
  // The manager dropped this model in the call above, so the lookup fails and the true flag turns
  // that into an error.
  EXPECT_EQ(runtimeErrorOf([&] { manager.endModel(first, true); }), "found == false in endModel");

  // A model of another manager: ended and deleted, this manager's list untouched.
  ModelManager other;
  Model *foreign = other.newModel();
  events.clear();
  // The throw comes before any end or delete, so the model is still alive for its own manager to
  // end.
  EXPECT_EQ(runtimeErrorOf([&] { manager.endModel(foreign, true); }), "found == false in endModel");
  EXPECT_TRUE(events.empty());
  // The other manager let go of it first, as the caller of a foreign end must.
  other.endModel(foreign, true);
  events.clear();

  // The foreign model took id 4 from the same factory, so this one is 5. With the flag false an
  // unknown model is ended and deleted without an error.
  Model *stray = factory.newModel();
  manager.endModel(stray, false);
  EXPECT_EQ(events, (std::vector<std::string>{"end 5", "deleted 5"}));
  EXPECT_EQ(manager.getModelCount(), 2u);

  events.clear();
  // Models 2 and 3 remain and the newest goes first. Once the list is empty, true throws and false
  // does nothing.
  manager.endLastModel(true);
  EXPECT_EQ(events, (std::vector<std::string>{"end 3", "deleted 3"}));
  manager.endLastModel(true);
  EXPECT_EQ(manager.getModelCount(), 0u);
  EXPECT_EQ(runtimeErrorOf([&] { manager.endLastModel(true); }), "found == false in endLastModel");
  manager.endLastModel(false);
}

TEST_F(ModelManagerTest, ModelsTakeTheTextureManagerSetBeforeThem) {
  KorvaneTest::DeviceFreeFactory plain;
  GraphicsInterface::getInstance().setFactory(&plain);
  // Declared before the manager, so it is destroyed after the manager and its models.
  TextureManager textures;
  ModelManager manager;
  Model *before = manager.newModel();
  manager.setTextureManager(&textures);
  Model *after = manager.newModel();
  EXPECT_EQ(before->getTextureManager(), nullptr);
  EXPECT_EQ(after->getTextureManager(), &textures);

  // The earlier model loads no textures.
  KorvaneTest::V3dMesh mesh = KorvaneTest::sampleMesh(1, 3, true);
  mesh.textures = 1;
  mesh.textureNames = {"skin.tga"};
  // The image exists, so a null texture in the earlier model can come only from its lack of a
  // texture manager.
  KorvaneTest::writeImage(KorvaneTest::scratchDir() + "managed/skin.tga");
  const std::string path = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "managed/unit.v3d",
                                                  KorvaneTest::v3dFile(4, {mesh}));
  before->load(path);
  after->load(path);
  EXPECT_EQ(before->getMesh(0)->getTexture(0), nullptr);
  EXPECT_NE(after->getMesh(0)->getTexture(0), nullptr);
  manager.end();

  // Without a factory there is no model.
  GraphicsInterface::getInstance().setFactory(nullptr);
  EXPECT_EQ(manager.newModel(), nullptr);
  EXPECT_EQ(manager.getModelCount(), 0u);
}

}  // namespace
