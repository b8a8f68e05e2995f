/*
 * Checks when a FontManager creates, initialises, ends and deletes its fonts by letting the fonts
 * themselves keep a log. The fixture installs RecordingFactory in the GraphicsInterface singleton,
 * so managers hand out RecordingFont objects that append to the shared events list. The tests
 * compare that list with an exact sequence and clear it whenever one step is to be seen alone.
 */
#include "graphics/font_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "shared_lib/graphics/font_test_support.h"

using Shared::Graphics::Font;
using Shared::Graphics::Font2D;
using Shared::Graphics::Font3D;
using Shared::Graphics::FontManager;
using Shared::Graphics::GraphicsFactory;
using Shared::Graphics::GraphicsInterface;

namespace {

// What the fonts were asked to do, in order: "init 1", "end 2", "deleted 1".
std::vector<std::string> events;

template <typename Base>
class RecordingFont : public Base {
 public:
  explicit RecordingFont(int id) : id(id) {}
  // Logged apart from end(), so a font that was ended but not deleted shows up as a missing entry.
  ~RecordingFont() override { events.push_back("deleted " + std::to_string(id)); }
  void init() override { events.push_back("init " + std::to_string(id)); }
  void end() override { events.push_back("end " + std::to_string(id)); }

 private:
  int id;
};

class RecordingFactory : public GraphicsFactory {
 public:
  // The counter is raised before the font is built and is shared with newFont3D, so a 2D font
  // followed by a 3D font get ids 1 and 2.
  Font2D *newFont2D() override { return new RecordingFont<Font2D>(++made); }
  Font3D *newFont3D() override { return new RecordingFont<Font3D>(++made); }
  int made = 0;
};

class FontManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // No faces are loaded: these fonts never draw.
    Font::forceLegacyFonts = true;
    events.clear();
    GraphicsInterface::getInstance().setFactory(&factory);
  }
  void TearDown() override {
    // The factory is a member of the fixture and dies with it, so the singleton must drop its
    // pointer here.
    GraphicsInterface::getInstance().setFactory(nullptr);
    Font::forceLegacyFonts = false;
  }
  RecordingFactory factory;
};

TEST_F(FontManagerTest, FontsComeFromTheFactoryAndAreInitialisedAndEndedInOrder) {
  {
    FontManager manager;
    ASSERT_NE(manager.newFont2D(), nullptr);
    ASSERT_NE(manager.newFont3D(), nullptr);
    EXPECT_EQ(manager.getFontCount(), 2u);
    manager.init();
    EXPECT_EQ(events, (std::vector<std::string>{"init 1", "init 2"}));
    events.clear();
    manager.end();
    // The order is interleaved: font 1 is ended and deleted before font 2 is touched.
    EXPECT_EQ(events, (std::vector<std::string>{"end 1", "deleted 1", "end 2", "deleted 2"}));
    EXPECT_EQ(manager.getFontCount(), 0u);
    events.clear();
    manager.newFont2D();
  }
  // The destructor ends what is left.
  EXPECT_EQ(events, (std::vector<std::string>{"end 3", "deleted 3"}));
}

TEST_F(FontManagerTest, EndFontEndsAndDeletesOnlyItsOwnFonts) {
  FontManager manager;
  Font2D *first = manager.newFont2D();
  manager.newFont2D();
  events.clear();

  manager.endFont(first, true);
  EXPECT_EQ(events, (std::vector<std::string>{"end 1", "deleted 1"}));
  EXPECT_EQ(manager.getFontCount(), 1u);

  // A null font is ignored, whatever the flag.
  events.clear();
  manager.endFont(nullptr, true);
  manager.endFont(nullptr, false);

  // A font of another manager is left alone, or refused when it must be in the list.
  FontManager other;
  Font2D *foreign = other.newFont2D();
  events.clear();
  manager.endFont(foreign, false);
  EXPECT_TRUE(events.empty());
  const std::string error = KorvaneTest::errorOf([&] { manager.endFont(foreign, true); });
  // rfind with position 0 compares the start of the message only, so the text after it may vary.
  EXPECT_EQ(error.rfind("found == false in endFont", 0), 0u) << error;
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(manager.getFontCount(), 1u);
  EXPECT_EQ(other.getFontCount(), 1u);
}

TEST_F(FontManagerTest, WithoutAFactoryNoFontIsMadeOrKept) {
  GraphicsInterface::getInstance().setFactory(nullptr);
  FontManager manager;
  EXPECT_EQ(manager.newFont2D(), nullptr);
  EXPECT_EQ(manager.newFont3D(), nullptr);
  // A factory that is present but makes no font takes a different path from having no factory at
  // all.
  GraphicsFactory nothing;
  GraphicsInterface::getInstance().setFactory(&nothing);
  EXPECT_EQ(manager.newFont2D(), nullptr);
  EXPECT_EQ(manager.getFontCount(), 0u);
  manager.init();
}

}  // namespace
