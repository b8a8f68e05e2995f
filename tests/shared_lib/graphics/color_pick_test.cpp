// Picking colours: their sequence, give-back and reset, handout on several threads, and the
// mapping of read-back pixels to objects.
#include "graphics/color_pick.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

using Shared::Graphics::BaseColorPickEntity;
using Shared::Graphics::Pixmap2D;

namespace {

class Entity : public BaseColorPickEntity {
 public:
  ~Entity() override { recycleUniqueColor(); }
  std::string getUniquePickName() const override { return getColorDescription(); }
};

// Destroyed without giving the colour back, so that a sequence runs on untouched.
class KeptEntity : public BaseColorPickEntity {
 public:
  std::string getUniquePickName() const override { return getColorDescription(); }
};

using Color = BaseColorPickEntity::Color;

class ColorPickTest : public testing::Test {
 protected:
  void SetUp() override { BaseColorPickEntity::resetUniqueColors(); }
  void TearDown() override { BaseColorPickEntity::resetUniqueColors(); }
};

TEST_F(ColorPickTest, ColoursStepByEightPerChannelAndComeBackLastInFirstOut) {
  std::vector<std::unique_ptr<KeptEntity>> made;
  for (int i = 0; i < 33; ++i) made.push_back(std::make_unique<KeptEntity>());
  EXPECT_EQ(made[0]->getUniqueColor(), (Color{1, 1, 1}));
  EXPECT_EQ(made[1]->getUniqueColor(), (Color{9, 1, 1}));
  EXPECT_EQ(made[2]->getUniqueColor(), (Color{17, 1, 1}));
  EXPECT_EQ(made[31]->getUniqueColor(), (Color{249, 1, 1}));
  EXPECT_EQ(made[32]->getUniqueColor(), (Color{1, 9, 1}));

  made[1]->recycleUniqueColor();
  made[2]->recycleUniqueColor();
  EXPECT_EQ(KeptEntity().getUniqueColor(), (Color{17, 1, 1}));
  EXPECT_EQ(KeptEntity().getUniqueColor(), (Color{9, 1, 1}));
  EXPECT_EQ(KeptEntity().getUniqueColor(), (Color{9, 9, 1}));

  made[3]->recycleUniqueColor();
  BaseColorPickEntity::resetUniqueColors();
  EXPECT_EQ(KeptEntity().getUniqueColor(), (Color{1, 1, 1}));
}

TEST_F(ColorPickTest, AColourGivenBackAfterAResetIsNotHandedOutTwice) {
  // A match's map objects go with its map, after the match's end has reset the colours.
  std::vector<std::unique_ptr<Entity>> ended;
  for (int i = 0; i < 3; ++i) ended.push_back(std::make_unique<Entity>());
  BaseColorPickEntity::resetUniqueColors();
  ended.clear();

  std::vector<std::unique_ptr<KeptEntity>> next;
  std::set<Color> seen;
  for (int i = 0; i < 4; ++i) {
    next.push_back(std::make_unique<KeptEntity>());
    EXPECT_TRUE(seen.insert(next.back()->getUniqueColor()).second) << i;
  }
  EXPECT_EQ(next[0]->getUniqueColor(), (Color{1, 1, 1}));
  // A colour given back in the new round still comes back.
  std::make_unique<Entity>().reset();
  EXPECT_EQ(KeptEntity().getUniqueColor(), (Color{33, 1, 1}));
}

TEST_F(ColorPickTest, TheSequenceCoversEveryColourOnceAndDescribesThem) {
  std::set<Color> seen;
  std::string at2079;
  for (int i = 0; i < BaseColorPickEntity::distinctColorCount; ++i) {
    KeptEntity entity;
    EXPECT_TRUE(seen.insert(entity.getUniqueColor()).second) << i;
    EXPECT_NE(entity.getUniqueColor(), (Color{0, 0, 0}));
    if (i == 31 + 2 * 32 * 32) at2079 = entity.getColorDescription();
  }
  EXPECT_EQ(at2079, "249.1.17");
  // All 32 768 handed out: the sequence starts again.
  EXPECT_EQ(KeptEntity().getUniqueColor(), (Color{1, 1, 1}));
}

TEST_F(ColorPickTest, EntitiesMadeAndDestroyedOnSeveralThreadsKeepDistinctColours) {
  constexpr int threadCount = 4;
  constexpr int rounds = 300;
  std::vector<std::vector<std::unique_ptr<Entity>>> kept(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&kept, t] {
      for (int i = 0; i < rounds; ++i) {
        kept[t].push_back(std::make_unique<Entity>());
        // Every third one dies at once and gives its colour back.
        if (i % 3 == 0) std::make_unique<Entity>().reset();
        if (i % 5 == 0) kept[t].erase(kept[t].begin());
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::set<Color> live;
  std::size_t count = 0;
  for (const auto &list : kept) {
    for (const auto &entity : list) {
      live.insert(entity->getUniqueColor());
      ++count;
    }
  }
  EXPECT_EQ(live.size(), count);
}

// A prepared read-back: 4 bytes per pixel, black but where painted.
class Frame {
 public:
  Frame(int w, int h) : pixels(w, h, 4) {
    std::fill(pixels.getPixels(), pixels.getPixels() + w * h * 4, 0);
  }
  void paint(int x0, int y0, int x1, int y1, const Color &c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint8_t *p = pixels.getPixels() + (static_cast<std::size_t>(y) * pixels.getW() + x) * 4;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
      }
    }
  }
  Pixmap2D pixels;
};

TEST_F(ColorPickTest, PixelsMapToObjectsInTheOrderMetFromTheBottomRow) {
  Entity a, b, c, unseen;
  Frame frame(64, 64);
  frame.paint(0, 40, 64, 64, a.getUniqueColor());  // high, wide
  frame.paint(8, 8, 16, 16, c.getUniqueColor());   // low
  frame.paint(32, 8, 40, 12, b.getUniqueColor());  // low, right of c
  // A colour close to b's that no object has is ignored.
  frame.paint(48, 0, 52, 4, Color{b.getUniqueColor()[0], 2, 1});
  const std::vector<Entity *> objects = {&a, &b, &unseen, &c};
  EXPECT_EQ(BaseColorPickEntity::getPickedListFromPixels(frame.pixels, objects),
            (std::vector<int>{3, 1, 0}));

  // A null entry is skipped; an object listed twice is found at its first place only.
  const std::vector<Entity *> withNull = {nullptr, &c, &c};
  EXPECT_EQ(BaseColorPickEntity::getPickedListFromPixels(frame.pixels, withNull),
            (std::vector<int>{1}));
  const std::vector<Entity *> none;
  EXPECT_TRUE(BaseColorPickEntity::getPickedListFromPixels(frame.pixels, none).empty());
}

TEST_F(ColorPickTest, OnlyEveryFourthPixelOfEveryFourthRowIsLookedAt) {
  Entity a, b;
  Frame frame(3, 3);
  frame.paint(1, 0, 3, 3, b.getUniqueColor());
  frame.paint(0, 1, 1, 3, b.getUniqueColor());
  EXPECT_TRUE(
      BaseColorPickEntity::getPickedListFromPixels(frame.pixels, std::vector<Entity *>{&a, &b})
          .empty());
  frame.paint(0, 0, 1, 1, a.getUniqueColor());
  EXPECT_EQ(
      BaseColorPickEntity::getPickedListFromPixels(frame.pixels, std::vector<Entity *>{&a, &b}),
      (std::vector<int>{0}));
}

}  // namespace
