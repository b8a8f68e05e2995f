// The screen shown while a video loads: "PleaseWait" in the middle, in the big menu font, its
// yellow pulsing between clear and opaque.
#include "global/core_data.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec4f;
using Shared::Platform::RuntimeFlags;

namespace {

// The text's alpha moves by this step on the calls that fall on a whole period of the tick
// counter (milliseconds): a pulse independent of how often the video player calls.
constexpr float videoWaitAlphaStep = 0.1f;
constexpr int64_t videoWaitPulseMillis = 50;

}  // namespace

void Renderer::renderVideoLoading(int) {
  setupRenderForVideo();
  const std::string text = Lang::getInstance().get("PleaseWait");
  const Metrics &metrics = Metrics::getInstance();
  const int centreX = metrics.getVirtualWidth() / 2;
  const int centreY = metrics.getVirtualHeight() / 2;
  const Vec4f color(1.0f, 1.0f, 0.0f, videoWaitAlpha);
  const CoreData &coreData = CoreData::getInstance();
  if (Shared::Graphics::Font3D *font = coreData.getMenuFontBig3D(); font != nullptr) {
    const Shared::Graphics::FontMetrics &measure = *font->getMetrics();
    renderText3D(text, font, color,
                 static_cast<int>(static_cast<float>(centreX) - measure.getTextWidth(text) / 2.0f),
                 static_cast<int>(measure.getHeight(text) / 2.0f + static_cast<float>(centreY)),
                 false);
  } else {
    renderText(text, coreData.getMenuFontBig(), color, centreX, centreY, true);
  }
  if (!RuntimeFlags::headless) swapBuffers();

  if (Shared::Platform::Chrono::getCurrentTicks() % videoWaitPulseMillis != 0) return;
  if (videoWaitRising) {
    videoWaitAlpha += videoWaitAlphaStep;
    if (videoWaitAlpha > 1.0f) {
      videoWaitAlpha = 1.0f;
      videoWaitRising = false;
    }
  } else {
    videoWaitAlpha -= videoWaitAlphaStep;
    if (videoWaitAlpha < 0.0f) {
      videoWaitAlpha = 0.0f;
      videoWaitRising = true;
    }
  }
}

}  // namespace Game
}  // namespace Vrell
