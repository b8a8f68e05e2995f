// Resource types beyond the fixture tree's headless load: the class words, the recoup flag, the
// common-data tag, and a renderer that makes textures and models.
#include "types/resource_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/pixmap.h"
#include "graphics/unit_particle_type.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_renderer.h"
#include "support/test_support.h"
#include "tech_data_support.h"
#include "util/checksum.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;
using Shared::Util::Checksum;
using testing::StartsWith;

namespace {

// The match is on the whole word: case, a leading space and a trailing letter all count, so
// "techs" is refused although it starts with "tech". The expected error ends with the word and a
// newline, which proves that the word is reported unchanged.
TEST(ResourceClassWords, OnlyTheFourExactWordsAreClasses) {
  EXPECT_EQ(ResourceType::strToRClass("tech"), rcTech);
  EXPECT_EQ(ResourceType::strToRClass("tileset"), rcTileset);
  EXPECT_EQ(ResourceType::strToRClass("static"), rcStatic);
  EXPECT_EQ(ResourceType::strToRClass("consumable"), rcConsumable);
  for (const char *word : {"Tech", "", "techs", " static", "CONSUMABLE"}) {
    EXPECT_THAT(errorOf([&] { ResourceType::strToRClass(word); }),
                StartsWith(std::string("Error converting from string ro resourceClass, found: ") +
                           word + "\n"))
        << word;
  }
}

// A test must set root before it calls load. The checksums and the file list gather over all loads
// of one test.
class ResourceTypeTest : public TechDataTest::TechDataFixture {
 protected:
  // The fake renderer is a local of the test body and is already destroyed here, so the instance
  // pointer must be dropped first. The headless flag belongs to the whole process and would leak
  // into later tests.
  void TearDown() override {
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    TechDataFixture::TearDown();
  }

  // Loads one resource folder of the fresh copy's tech tree.
  void load(ResourceType &type, const std::string &name) {
    // root has to end with "/", since the rest is appended directly.
    const std::string tree = root + "techs/brightmoor/";
    type.load(tree + "resources/" + name, &gameChecksum, &treeChecksum, files, tree);
  }

  std::string root;
  Checksum gameChecksum;
  Checksum treeChecksum;
  LoadedFileList files;
};

TEST_F(ResourceTypeTest, TheRecoupFlagIsReadForStaticResourcesOnly) {
  root = useFreshRoot("recoup");
  const std::string res = root + "techs/brightmoor/resources/";
  struct Case {
    const char *name;
    const char *type;
    bool recoup;
  };
  // "unsaid" shows that the default is true. "other_class" says false and still expects true,
  // because a consumable's flag is not read.
  const Case cases[] = {
      {"kept", "<type value=\"static\"><recoup_cost value=\"true\"/></type>", true},
      {"spent", "<type value=\"static\"><recoup_cost value=\"false\"/></type>", false},
      {"unsaid", "<type value=\"static\"/>", true},
      {"other_class",
       "<type value=\"consumable\"><interval value=\"5\"/>"
       "<recoup_cost value=\"false\"/></type>",
       true},
  };
  for (const Case &c : cases) {
    // Folder and file share one name, as in kept/kept.xml, because load is given only the folder.
    writeFile(res + c.name + "/" + c.name + ".xml",
              std::string("<resource><image path=\"i.bmp\"/>") + c.type + "</resource>");
    ResourceType type;
    load(type, c.name);
    EXPECT_EQ(type.getRecoup_cost(), c.recoup) << c.name;
  }
}

TEST_F(ResourceTypeTest, TheCommonDataTagNamesTheTreesSharedFolder) {
  root = useFreshRoot("commondata");
  const std::string tree = root + "techs/brightmoor/";
  const std::string xml = tree + "resources/food/food.xml";
  std::string text = readFile(xml);
  // 15 is the length of "images/food.bmp". If the text were absent, find would return npos and
  // replace would throw, so the test can't go on with an unchanged file.
  text.replace(text.find("images/food.bmp"), 15, "$COMMONDATAPATH/food.bmp");
  writeFile(xml, text);
  ResourceType food;
  load(food, "food");
  // The tree's path ends with "/", so the slashes double.
  const std::string image = tree + "/commondata//food.bmp";
  // Checked with count first, since indexing a missing key would add an empty entry.
  ASSERT_EQ(files.count(image), 1u);
  EXPECT_EQ(files[image], (std::vector<std::pair<std::string, std::string>>{{xml, image}}));
}

TEST_F(ResourceTypeTest, WithGraphicsTheImageModelAndEffectsComeFromTheGameScope) {
  root = useFreshRoot("graphics");
  const std::string tree = root + "techs/brightmoor/";
  const std::string ore = tree + "resources/ore/";
  // Images the textures can read; models are not read in a headless program.
  Shared::Graphics::Pixmap2D image;
  image.init(2, 2, 3);
  for (const std::string &path :
       {ore + "images/ore.bmp", tree + "commondata/glow.bmp", ore + "particles/spark.bmp"}) {
    image.save(path);
  }
  KorvaneTest::FakeRenderer renderer;
  // Must come before load, which asks the current renderer for its textures and models.
  Renderer::replaceInstance(&renderer);
  Shared::Platform::RuntimeFlags::headless = true;

  ResourceType oreType;
  load(oreType, "ore");
  // Three textures in request order: the ore's image, then one for the effect and one for its
  // child. The two models are the ore's own and the child's.
  ASSERT_EQ(renderer.textures.size(), 3u);
  ASSERT_EQ(renderer.models.size(), 2u);
  EXPECT_EQ(oreType.getImage(), renderer.textures[0].get());
  EXPECT_EQ(renderer.textures[0]->getPath(), ore + "images/ore.bmp");
  EXPECT_EQ(oreType.getModel(), renderer.models[0].get());
  EXPECT_EQ(renderer.models[0]->getFileName(), ore + "models/ore.v3d");
  EXPECT_EQ(renderer.models[0]->getSourceLoader(), ore + "ore.xml");
  const ObjectParticleSystemType *glint = oreType.getObjectParticleSystemTypes().at(0);
  EXPECT_EQ(glint->getTexture(), renderer.textures[1].get());
  EXPECT_EQ(renderer.textures[1]->getFormat(), Shared::Graphics::Texture::formatAlpha);
  EXPECT_EQ(glint->getChild(0)->getTexture(), renderer.textures[2].get());
  EXPECT_EQ(glint->getChild(0)->getModel(), renderer.models[1].get());
  for (auto scope : renderer.textureScopes) EXPECT_EQ(scope, Shared::Graphics::rsGame);
  for (auto scope : renderer.modelScopes) EXPECT_EQ(scope, Shared::Graphics::rsGame);
  oreType.deletePixels();

  // The same files are recorded as without graphics.
  LoadedFileList graphicsFiles = files;
  Renderer::replaceInstance(&noGraphics);
  // The list gathers entries, so without this the second load would add to the first one's records
  // and the comparison would fail.
  files.clear();
  ResourceType headlessOre;
  load(headlessOre, "ore");
  EXPECT_EQ(graphicsFiles, files);

  // A copy shares the effects; with its cleanup cleared it leaves them to the original.
  {
    ResourceType copy(oreType);
    // Has to happen before the block ends, as the copy's destructor runs there.
    copy.setCleanupMemory(false);
    EXPECT_EQ(copy.getObjectParticleSystemTypes().at(0), glint);
  }
  // Reads the effect after the copy is gone, so it would fail if the copy had taken the shared
  // effects with it.
  EXPECT_EQ(glint->getChildCount(), 1);
}

}  // namespace
