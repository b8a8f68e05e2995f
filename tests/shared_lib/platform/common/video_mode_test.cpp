/*
 * Checks the listing of fullscreen modes, the choice of a fullscreen size and the key lookup
 * without a real display. The display is replaced by a VideoModeQueries whose three callbacks give
 * scripted answers, and the functions under test take it as their last argument. Key states are
 * plain arrays indexed by SDL key code, filled anew for each case.
 */
#include "platform/common/video_mode.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <set>

using namespace Shared::PlatformCommon;

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// A display that lists only 1024x768 at every depth.
VideoModeQueries listingDisplay() {
  VideoModeQueries q;
  q.listModes = [](int, bool, Sizes &sizes) {
    sizes.emplace_back(1024, 768);
    return VideoModeQueries::ListKind::list;
  };
  q.currentMode = [] { return VideoModeInfo(1920, 1080, 32); };
  // A depth of 0 refuses the mode. The listed sizes are still expected in the result, so a listed
  // size counts without this question.
  q.modeDepth = [](int, int, int, bool) { return 0; };
  return q;
}

// A display that allows any mode, with a 1920x1080 32-bit desktop, accepting standard sizes up
// to 1920 wide at every depth but 24 bits, where it offers 16 instead.
VideoModeQueries anyModeDisplay(std::vector<int> *listedDepths = nullptr) {
  VideoModeQueries q;
  // The kind "any" comes without sizes, so the vector is left alone; the depths asked for are
  // recorded for the caller.
  q.listModes = [listedDepths](int depth, bool, Sizes &) {
    if (listedDepths != nullptr) listedDepths->push_back(depth);
    return VideoModeQueries::ListKind::any;
  };
  q.currentMode = [] { return VideoModeInfo(1920, 1080, 32); };
  q.modeDepth = [](int width, int, int depth, bool) {
    if (width > 1920) return 0;
    // An answer that differs from the depth asked for means the mode is not available as such,
    // which is why no 24-bit mode may be kept.
    return depth == 24 ? 16 : depth;
  };
  return q;
}

TEST(VideoModeInfo, TextFormAndOrder) {
  EXPECT_EQ(VideoModeInfo(800, 600, 16).toString(), "800x600-16");
  // Width decides first, then height, then depth: 800x600-32 sorts before 1024x480-16 in spite of
  // its greater height and depth.
  EXPECT_LT(VideoModeInfo(800, 600, 32), VideoModeInfo(1024, 480, 16));
  EXPECT_LT(VideoModeInfo(800, 480, 32), VideoModeInfo(800, 600, 16));
  EXPECT_LT(VideoModeInfo(800, 600, 16), VideoModeInfo(800, 600, 24));
}

TEST(FullscreenVideoModes, AListedSizeGivesEachDepthOnceSorted) {
  // An entry that no query returns, to show that the vector is not cleared first.
  std::vector<VideoModeInfo> modes{VideoModeInfo(2000, 1, 8)};
  getFullscreenVideoModes(modes, true, listingDisplay());
  const std::vector<VideoModeInfo> expected{
      VideoModeInfo(1024, 768, 16), VideoModeInfo(1024, 768, 24), VideoModeInfo(1024, 768, 32),
      VideoModeInfo(2000, 1, 8)};
  EXPECT_EQ(modes, expected) << "appended to what the vector held, then sorted";
}

TEST(FullscreenVideoModes, AnyModeGivesTheDesktopAndTheAcceptedStandardSizes) {
  std::vector<int> listedDepths;
  std::vector<VideoModeInfo> modes;
  getFullscreenVideoModes(modes, false, anyModeDisplay(&listedDepths));
  EXPECT_EQ(listedDepths, (std::vector<int>{32, 24, 16}));

  // The desktop mode 1920x1080-32 is also an accepted standard size, so it could turn up twice;
  // the set catches that.
  std::set<std::string> texts;
  for (const VideoModeInfo &mode : modes) {
    EXPECT_TRUE(texts.insert(mode.toString()).second) << "duplicate " << mode.toString();
  }
  // 14 standard sizes are at most 1920 wide; the 24-bit pass keeps none (SDL offers 16 there).
  EXPECT_EQ(modes.size(), 14u * 2u);
  EXPECT_TRUE(texts.count("1920x1080-32"));
  EXPECT_TRUE(texts.count("640x480-16"));
  EXPECT_TRUE(texts.count("1366x768-32"));
  EXPECT_FALSE(texts.count("2560x1600-32"));
  EXPECT_FALSE(texts.count("800x600-24"));
  EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end()));
}

TEST(FullscreenVideoModes, NoModesGiveTheCurrentOne) {
  VideoModeQueries q = listingDisplay();
  q.listModes = [](int, bool, Sizes &) { return VideoModeQueries::ListKind::none; };
  std::vector<VideoModeInfo> modes;
  getFullscreenVideoModes(modes, true, q);
  EXPECT_EQ(modes, (std::vector<VideoModeInfo>{VideoModeInfo(1920, 1080, 32)}));
}

TEST(FullscreenVideoInfo, TheWidestListedSizeOnlyWidens) {
  VideoModeQueries q = listingDisplay();
  q.listModes = [](int depth, bool, Sizes &sizes) {
    EXPECT_EQ(depth, 0) << "the current format";
    sizes = {{1280, 1024}, {1600, 900}, {1600, 1200}, {800, 600}};
    return VideoModeQueries::ListKind::list;
  };
  // The 7 is a marker: with a size list, the bits must come back untouched. Width 1024 is below
  // 1600, so the size becomes 1600x900, the first entry of that width, and not the later
  // 1600x1200.
  int bits = 7, width = 1024, height = 768;
  getFullscreenVideoInfo(bits, width, height, true, q);
  EXPECT_EQ(bits, 7);
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 900) << "the first of the widest sizes";

  // 1700 is wider than the widest listed 1600, so both values stay, even the odd height of 1.
  width = 1700;
  height = 1;
  getFullscreenVideoInfo(bits, width, height, true, q);
  EXPECT_EQ(width, 1700);
  EXPECT_EQ(height, 1);

  // When any mode is allowed, all three values are taken from the current mode.
  getFullscreenVideoInfo(bits, width, height, true, anyModeDisplay());
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
}

TEST(IsKeyDown, SpecialCodesAndDirectIndices) {
  // Negative codes stand for a key or a group of keys of which one held is enough; other codes
  // index the state array directly.
  const struct {
    int code;
    std::vector<int> held;
    bool expected;
  } cases[] = {
      {-1, {SDLK_PLUS}, true},
      {-1, {SDLK_KP_PLUS}, true},
      {-2, {SDLK_KP_MINUS}, true},
      {-3, {SDLK_RALT}, true},
      {-3, {SDLK_LALT}, true},
      {-4, {SDLK_LCTRL}, true},
      {-4, {SDLK_RCTRL}, true},
      {-4, {SDLK_LSHIFT}, false},
      {-5, {SDLK_RSHIFT}, true},
      {-5, {SDLK_LSHIFT}, true},
      {-5, {}, false},
      {-6, {SDLK_ESCAPE}, true},
      {-7, {SDLK_UP}, true},
      {-8, {SDLK_LEFT}, true},
      {-9, {SDLK_RIGHT}, true},
      {-10, {SDLK_DOWN}, true},
      {-10, {SDLK_UP}, false},
      {-11, {SDLK_KP_ENTER}, true},
      {-11, {SDLK_RETURN}, true},
      {-12, {SDLK_BACKSPACE}, true},
      {-26, {SDLK_DELETE}, true},
      {-27, {SDLK_PRINT}, true},
      {-29, {SDLK_PAUSE}, true},
      {97, {97}, true},
      {97, {98}, false},
      {0, {0}, true},
      {127, {127}, true},
      // Read as a signed 8-bit code: 353 is 97, 255 is -1 (plus).
      {353, {97}, true},
      {255, {SDLK_KP_PLUS}, true},
  };
  for (const auto &c : cases) {
    uint8_t keys[SDLK_LAST] = {};
    for (const int key : c.held) keys[key] = 1;
    EXPECT_EQ(isKeyDown(c.code, keys, SDLK_LAST), c.expected) << c.code;
  }
}

TEST(IsKeyDown, AnUnknownSpecialCodeSaysSoAndIsFalse) {
  uint8_t keys[SDLK_LAST];
  // With all keys held, a false result can come only from the code itself.
  std::fill(std::begin(keys), std::end(keys), 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(isKeyDown(-13, keys, SDLK_LAST));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "isKeyDown called with unknown key.\n");
  // keys[100] is set, but the call states a length of 50, so the length has to decide.
  EXPECT_FALSE(isKeyDown(100, keys, 50)) << "an index past the state array is not held";
}

}  // namespace
