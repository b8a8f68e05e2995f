#include "sound/sound_renderer.h"

#include "global/config.h"

namespace Vrell {
namespace Game {

namespace {
SoundRenderer *replacementSoundRenderer = nullptr;
}

SoundRenderer &SoundRenderer::getInstance() {
  if (replacementSoundRenderer != nullptr) return *replacementSoundRenderer;
  // Never destroyed: a sound task may still be running when the process ends.
  static SoundRenderer *soundRenderer = new SoundRenderer();
  return *soundRenderer;
}

void SoundRenderer::replaceInstance(SoundRenderer *replacement) {
  replacementSoundRenderer = replacement;
}

SoundRenderer::SoundRenderer()
    : runThreadSafe(Config::getInstance().getBool("ThreadedSoundStream", "true")) {}

bool SoundRenderer::init(Shared::Platform::Window * /*window*/) {
  // Nothing can fail to start: there is no sound player to open yet.
  return true;
}

void SoundRenderer::update() {}

void SoundRenderer::simpleTask(Shared::PlatformCommon::BaseThread * /*callingThread*/) {
  update();
}

}  // namespace Game
}  // namespace Vrell
