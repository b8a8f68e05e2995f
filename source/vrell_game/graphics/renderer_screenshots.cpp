// Screenshots: the frame buffer is read on the main thread, which owns the OpenGL context, and the
// image is written by the screenshot thread, so that compressing a file never holds up a frame.
#include <GL/glew.h>

#include <exception>
#include <memory>

#include "global/config.h"
#include "global/metrics.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Pixmap2D;
using Shared::Platform::RuntimeFlags;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

void Renderer::saveScreen(const std::string &path, int width, int height) {
  // Without a window there is no frame to read.
  if (RuntimeFlags::headless) return;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  const Metrics &metrics = Metrics::getInstance();
  auto image = std::make_unique<Pixmap2D>(metrics.getScreenW(), metrics.getScreenH(), 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image->getW(), image->getH(), GL_RGB, GL_UNSIGNED_BYTE, image->getPixels());
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  if (width != 0 && height != 0) image->scale(GL_RGB, width, height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  ScopedMutexLock lock(&saveScreenShotThreadAccessor, KORVANE_MUTEX_OWNER_ID);
  saveScreenQueue.emplace_back(path, std::move(image));
}

int Renderer::getSaveScreenQueueSize() {
  ScopedMutexLock lock(&saveScreenShotThreadAccessor, KORVANE_MUTEX_OWNER_ID);
  return static_cast<int>(saveScreenQueue.size());
}

bool Renderer::takeQueuedScreenshot(SaveScreenEntry &entry) {
  ScopedMutexLock lock(&saveScreenShotThreadAccessor, KORVANE_MUTEX_OWNER_ID);
  if (saveScreenQueue.empty()) return false;
  KORVANE_TRACE_NO_COLON(SystemFlags::debugSystem, " saveScreenQueue.size() = %d\n",
                         static_cast<int>(saveScreenQueue.size()));
  entry = std::move(saveScreenQueue.front());
  saveScreenQueue.pop_front();
  return true;
}

void Renderer::writeScreenshot(const SaveScreenEntry &entry) {
  KORVANE_TRACE_NO_COLON(SystemFlags::debugSystem, " about to save [%s]\n", entry.first.c_str());
  try {
    entry.second->save(entry.first);
  } catch (const std::exception &e) {
    // One lost image: the others in the queue are still written.
    KORVANE_TRACE(SystemFlags::debugError, " Error saving screenshot [%s]: %s\n",
                  entry.first.c_str(), e.what());
  }
}

void Renderer::simpleTask(Shared::PlatformCommon::BaseThread *) {
  SaveScreenEntry entry;
  if (takeQueuedScreenshot(entry)) writeScreenshot(entry);
}

void Renderer::cleanupScreenshotThread() {
  bool stopped = true;
  if (saveScreenShotThread != nullptr) {
    // A thread that cannot be stopped now outlives this call: it must not come back to us.
    saveScreenShotThread->setTaskCallbackValid(false);
    saveScreenShotThread->signalQuit();
    stopped = Shared::PlatformCommon::stopAndDeleteTaskThread(saveScreenShotThread);
    saveScreenShotThread = nullptr;
  }
  if (stopped) {
    // What the player asked for last (a saved game's thumbnail, say) is still written.
    SaveScreenEntry entry;
    while (takeQueuedScreenshot(entry)) writeScreenshot(entry);
    return;
  }
  // The thread is still writing an image: the rest are dropped rather than written beside it.
  ScopedMutexLock lock(&saveScreenShotThreadAccessor, KORVANE_MUTEX_OWNER_ID);
  if (saveScreenQueue.empty()) return;
  KORVANE_TRACE_NO_COLON(
      SystemFlags::debugSystem,
      " FORCING MEMORY CLEANUP and NOT SAVING screenshots, saveScreenQueue.size() = %d\n",
      static_cast<int>(saveScreenQueue.size()));
  saveScreenQueue.clear();
}

std::unique_ptr<Shared::Graphics::Texture2D> Renderer::newUnscopedTexture(int width, int height,
                                                                          int components) {
  const Config &config = Config::getInstance();
  const Shared::Graphics::Texture::FilterType filter =
      strToTextureFilter(config.getString("Filter"));
  const int maxAnisotropy = config.getInt("FilterMaxAnisotropy");
  Shared::Graphics::GraphicsFactory *factory =
      Shared::Graphics::GraphicsInterface::getInstance().getFactory();
  std::unique_ptr<Shared::Graphics::Texture2D> texture(factory != nullptr ? factory->newTexture2D()
                                                                          : nullptr);
  if (texture == nullptr) return nullptr;
  texture->setForceCompressionDisabled(true);
  texture->setMipmap(false);
  texture->getPixmap()->init(width, height, components);
  texture->init(filter, maxAnisotropy);
  return texture;
}

Shared::Graphics::Texture2D *Renderer::saveScreenToTexture(int x, int y, int width, int height) {
  std::unique_ptr<Shared::Graphics::Texture2D> texture = newUnscopedTexture(width, height, 3);
  if (texture == nullptr) return nullptr;
  // The image's rows are packed: padded rows would run past its end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, texture->getPixmap()->getPixels());
  return texture.release();
}

}  // namespace Game
}  // namespace Vrell
