// The wait text of a loading video, through the flat pass's recorder and a tick counter of the
// test's: where it stands in which font, that every call presents the frame, and its pulse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flat_recorder.h"
#include "global/lang.h"
#include "platform/sdl/ticks.h"

namespace {

uint32_t testTicks = 0;
uint32_t readTestTicks() {
  return testTicks;
}

class WaitCoreData : public FlatTest::FlatCoreData {
 public:
  void dropBigMenuFont3D() { menuFontBig3D = nullptr; }
};

class VideoWait : public FlatTest::FlatFixture {
 protected:
  void SetUp() override {
    FlatFixture::SetUp();
    Shared::Platform::setTickSource(&readTestTicks);
  }
  void TearDown() override {
    Shared::Platform::setTickSource(nullptr);
    FlatFixture::TearDown();
  }
  // The alpha of the text drawn by one call at the tick.
  float drawAt(uint32_t ticks) {
    testTicks = ticks;
    renderer.recorder.clear();
    renderer.renderVideoLoading(0);
    EXPECT_EQ(renderer.recorder.texts.size(), 1u);
    return renderer.recorder.texts.empty() ? -1.0f : renderer.recorder.texts.back().color.w;
  }

  WaitCoreData coreData;
  const std::string text = Vrell::Game::Lang::getInstance().get("PleaseWait");
};

TEST_F(VideoWait, ThePleaseWaitTextIsCentredInTheBigMenuFontAndEveryCallPresentsTheFrame) {
  drawAt(1);
  ASSERT_EQ(renderer.recorder.texts.size(), 1u);
  const FlatTest::DrawnText drawn = renderer.recorder.texts.front();
  EXPECT_EQ(drawn.text, text);
  EXPECT_EQ(drawn.font, &coreData.menuBig3D);
  EXPECT_FALSE(drawn.centered) << "placed here from the font's measures";
  const Shared::Graphics::FontMetrics &measure = *coreData.menuBig3D.getMetrics();
  // Its middle on the screen's: left edge half its width left of 500, baseline half its height
  // above 375.
  EXPECT_NEAR(drawn.x + measure.getTextWidth(text) / 2.0f, 500.0f, 1.0f);
  EXPECT_NEAR(drawn.y - measure.getHeight(text) / 2.0f, 375.0f, 1.0f);
  EXPECT_EQ(drawn.color, Shared::Graphics::Vec4f(1.0f, 1.0f, 0.0f, 0.0f)) << "yellow, clear";
  EXPECT_EQ(renderer.videoSetups, 1);
  EXPECT_EQ(renderer.swaps, 1);

  // Without the 3D font, the 2D one centres it.
  coreData.dropBigMenuFont3D();
  drawAt(2);
  ASSERT_EQ(renderer.recorder.texts.size(), 1u);
  const FlatTest::DrawnText flat = renderer.recorder.texts.front();
  EXPECT_EQ(flat.font, &coreData.menuBig);
  const std::pair<int, int> at =
      Vrell::Game::Renderer::centeredTextPosition(text, &coreData.menuBig, 500, 375);
  EXPECT_EQ(flat.x, static_cast<float>(at.first));
  EXPECT_EQ(flat.y, static_cast<float>(at.second));
  EXPECT_EQ(renderer.videoSetups, 2);
  EXPECT_EQ(renderer.swaps, 2);

  // Headless nothing is presented.
  Shared::Platform::RuntimeFlags::headless = true;
  renderer.renderVideoLoading(0);
  Shared::Platform::RuntimeFlags::headless = false;
  EXPECT_EQ(renderer.swaps, 2);
}

TEST_F(VideoWait, TheAlphaStepsOnlyOnWholeFiftyMillisecondsUpToOneAndDownToZero) {
  // Each call draws with the alpha it finds and then steps it: one call on every multiple of
  // 50 ms and one 7 ms after it, which must find what the step left.
  std::vector<float> onStep;
  std::vector<float> between;
  for (uint32_t k = 1; k <= 24; ++k) {
    onStep.push_back(drawAt(50 * k));
    between.push_back(drawAt(50 * k + 7));
  }
  for (std::size_t k = 0; k + 1 < onStep.size(); ++k) {
    EXPECT_EQ(between[k], onStep[k + 1]) << "no step " << 50 * (k + 1) + 7 << " ms";
  }
  // From 0 up by 0.1 to exactly 1, down by 0.1 to exactly 0, and up again.
  const auto expected = [](int i) {
    if (i <= 10) return 0.1f * static_cast<float>(i);
    if (i <= 20) return 1.0f - 0.1f * static_cast<float>(i - 10);
    return 0.1f * static_cast<float>(i - 20);
  };
  for (int i = 0; i < static_cast<int>(onStep.size()); ++i) {
    EXPECT_NEAR(onStep[static_cast<std::size_t>(i)], expected(i), 1e-5f) << "call " << i;
  }
  EXPECT_EQ(onStep[10], 1.0f);
  EXPECT_EQ(onStep[20], 0.0f);
}

}  // namespace
