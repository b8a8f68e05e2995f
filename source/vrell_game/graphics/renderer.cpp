/*
 * Owns the graphics resources of the program, sorted into global, menu and game scopes, and steers
 * their life from construction through init, initMenu or initGame to the matching end calls. Each
 * scope has its own model, texture, font and particle manager, and the factory methods and
 * particle calls forward to the manager of the scope they are given. In headless mode only the
 * particle managers exist, so creation returns null and drawing does nothing. The global texture
 * manager is guarded by a mutex, which creation, start-up and shutdown take. The static
 * rendererEnded tells whether the global resources still have to be freed.
 */
#include "graphics/renderer.h"

#include <GL/glew.h>

#include <cstdio>
#include <exception>

#include "facilities/graphic_message_box.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/process_state.h"
#include "graphics/context.h"
#include "graphics/factory_repository.h"
#include "graphics/font_manager.h"
#include "graphics/gl/driver_queries.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model_manager.h"
#include "graphics/model_renderer.h"
#include "graphics/particle_manager.h"
#include "graphics/particle_renderer.h"
#include "graphics/text_renderer.h"
#include "graphics/texture_manager.h"
#include "main/program.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_gl.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::GraphicsFactory;
using Shared::Graphics::GraphicsInterface;
using Shared::Graphics::resourceScopeCount;
using Shared::Graphics::rsGame;
using Shared::Graphics::rsGlobal;
using Shared::Graphics::rsMenu;
using Shared::Graphics::Texture;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// Not owned: whoever installs a replacement keeps it alive until it is taken out again. Null means
// that the regular instance is used.
Renderer *replacementRenderer = nullptr;

// Drawing needs a window with a current OpenGL context.
bool canDraw() {
  // The headless test comes first, so the graphics interface is not asked for a context in a
  // process without a window.
  return !RuntimeFlags::headless && GraphicsInterface::getInstance().getCurrentContext() != nullptr;
}

// The lifecycle steps trace themselves on standard output in verbose mode.
#define KORVANE_VERBOSE_STEP()                                                \
  do {                                                                        \
    if (RuntimeFlags::verbose) {                                              \
      std::printf(KORVANE_LOCATION_SHORT_FORMAT "\n", KORVANE_LOCATION_ARGS); \
    }                                                                         \
  } while (false)

// How often the screenshot thread looks at its queue, in milliseconds: it writes at most one
// image per pass, so compressing never holds up a frame.
constexpr int screenshotPassMilliseconds = 25;

// The frame-rate bookkeeping: the smoothed rate weighs the last frame with 1/16 ...
constexpr double renderFpsSmoothingWeight = 15.0;
constexpr double renderFpsSmoothingScale = 0.0625;
// Comparing floating-point values with == is exact here: 0.0625 is a power of two, and 0.0625 * 16
// gives precisely 1.0.
static_assert(renderFpsSmoothingScale * (renderFpsSmoothingWeight + 1.0) == 1.0,
              "the smoothed rate is a weighted mean");
// ... and shadows go off at or below this rate (frames per second) and come back at or above
// the higher one, so that a rate near one bound does not switch them every frame.
constexpr float shadowsOffRenderFps = 15.0f;
constexpr float shadowsOnRenderFps = 25.0f;

// The writer of queued screenshots, running.
Shared::PlatformCommon::SimpleTaskThread *startedScreenshotThread(
    Shared::PlatformCommon::SimpleTaskCallbackInterface *task) {
  static const std::string threadId = KORVANE_SITE_TAG;
  auto thread = std::make_unique<Shared::PlatformCommon::SimpleTaskThread>(
      task, 0, screenshotPassMilliseconds, false);
  thread->setUniqueID(threadId);
  thread->start();
  // The unique_ptr covers the steps up to start, so a throw there does not leak the thread object.
  // From here on the caller owns the running thread.
  return thread.release();
}

}  // namespace

// Serves as the default when the configuration has no "PerspectiveFarPlane"; the constructor then
// overwrites it with the value read.
float Renderer::perspFarPlane = 1000000.0f;
bool Renderer::renderText3DEnabled = true;
// Starts as true so that end has nothing to free while no renderer has been constructed.
bool Renderer::rendererEnded = true;
bool Renderer::enableFrustrumCalcs = true;

// The replacement is looked at before the static local is reached, so while one is installed the
// regular renderer is not constructed and its configuration and factory are not needed. Otherwise
// the first call builds it, and it lives until the process exits.
Renderer &Renderer::getInstance() {
  if (replacementRenderer != nullptr) return *replacementRenderer;
  static Renderer renderer;
  return renderer;
}

// Passing null brings the regular instance back. A reference obtained earlier from getInstance
// still points to the previous object.
void Renderer::replaceInstance(Renderer *replacement) {
  replacementRenderer = replacement;
}

bool Renderer::isReplaced() {
  return replacementRenderer != nullptr;
}

Renderer::Renderer() : saveScreenShotThreadAccessor(KORVANE_MUTEX_OWNER_ID) {
  const Config &config = Config::getInstance();
  // The temporary string from formatFloat lives until the whole expression is done, so its c_str
  // stays valid during the getFloat call.
  perspFarPlane =
      config.getFloat("PerspectiveFarPlane", Shared::Util::formatFloat(perspFarPlane, 2).c_str());
  no2DMouseRendering = config.getBool("No2DMouseRendering", "false");
  maxConsoleLines = config.getInt("ConsoleMaxLines");
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT
                " Renderer::perspFarPlane [%f] this->no2DMouseRendering [%d] "
                "this->maxConsoleLines [%d]\n",
                KORVANE_LOCATION_ARGS, perspFarPlane, no2DMouseRendering ? 1 : 0, maxConsoleLines);
  }

  GraphicsFactory *factory = Shared::Graphics::FactoryRepository::getInstance().getGraphicsFactory(
      config.getString("FactoryGraphics"));
  GraphicsInterface::getInstance().setFactory(factory);

  if (!RuntimeFlags::headless) {
    modelRenderer.reset(factory->newModelRenderer());
    textRenderer.reset(factory->newTextRenderer2D());
    textRenderer3D.reset(factory->newTextRenderer3D());
    particleRenderer.reset(factory->newParticleRenderer());
  }
  for (int i = 0; i < resourceScopeCount; ++i) {
    if (!RuntimeFlags::headless) {
      modelManager[i].reset(factory->newModelManager());
      textureManager[i].reset(factory->newTextureManager());
      // The model manager keeps a plain pointer to the texture manager of its own scope, which is
      // why the texture manager is created first and why the destructor resets the model manager
      // before it.
      modelManager[i]->setTextureManager(textureManager[i].get());
      fontManager[i].reset(factory->newFontManager());
    }
    // Created without graphics as well. The particle methods below rely on this and use the
    // manager without a null check.
    particleManager[i].reset(factory->newParticleManager());
  }

  if (!RuntimeFlags::headless) saveScreenShotThread = startedScreenshotThread(&screenshotTask);
  // Only a renderer that exists counts as not ended: the clean-up after a failed construction
  // must not ask for the renderer again.
  rendererEnded = false;
}

// Builds just the particle managers and reads neither configuration nor graphics factory. Models,
// textures and fonts have no manager here, so the creation methods return null.
Renderer::Renderer(StandIn) : saveScreenShotThreadAccessor(KORVANE_MUTEX_OWNER_ID) {
  for (auto &manager : particleManager) {
    manager = std::make_unique<Shared::Graphics::ParticleManager>();
  }
  rendererEnded = false;
}

Renderer::~Renderer() {
  // A destructor is noexcept by default, so an exception that left it would terminate the process;
  // errors are logged instead.
  try {
    // The drawing helpers go before the managers whose resources they draw.
    modelRenderer.reset();
    textRenderer.reset();
    textRenderer3D.reset();
    particleRenderer.reset();
    for (int i = 0; i < resourceScopeCount; ++i) {
      modelManager[i].reset();
      textureManager[i].reset();
      particleManager[i].reset();
      fontManager[i].reset();
    }
    cleanupScreenshotThread();
    resetViewContents();
    menu = nullptr;
    game = nullptr;
    gameCamera = nullptr;
  } catch (const std::exception &e) {
    // Raising it again would end the process from a static destructor at exit.
    try {
      SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT "\nError [%s]\n",
                               KORVANE_LOCATION_ARGS, e.what());
      KORVANE_TRACE(SystemFlags::debugSystem, "\nError [%s]\n", e.what());
    } catch (const std::exception &) {
      // Last resort when logging itself fails. The inner exception has no name, so e is still the
      // original error and that is the one printed.
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
}

// Null in headless mode and in a renderer built by the second constructor, and the same holds for
// textures and fonts. The particle manager is present in both cases.
Shared::Graphics::ModelManager *Renderer::getModelManager(ResourceScope rs) const {
  return modelManager[rs].get();
}
Shared::Graphics::TextureManager *Renderer::getTextureManager(ResourceScope rs) const {
  return textureManager[rs].get();
}
Shared::Graphics::FontManager *Renderer::getFontManager(ResourceScope rs) const {
  return fontManager[rs].get();
}
Shared::Graphics::ParticleManager *Renderer::getParticleManager(ResourceScope rs) const {
  return particleManager[rs].get();
}

void Renderer::init() {
  KORVANE_VERBOSE_STEP();
  // Done before the headless return, because the settings are wanted without a window too.
  loadConfig();
  KORVANE_VERBOSE_STEP();
  if (RuntimeFlags::headless) return;

  Config &config = Config::getInstance();
  if (config.getBool("CheckGlCaps")) {
    KORVANE_VERBOSE_STEP();
    checkGlCaps();
  }
  KORVANE_VERBOSE_STEP();
  // Checked before any manager is initialised, so an unsuitable driver ends the start with a clear
  // message and not at the first multitextured draw.
  if (!Shared::Graphics::Gl::DriverQueries::getInstance().hasActiveTexture()) {
    throw Shared::Platform::korvane_runtime_error(
        "Error: glActiveTexture == NULL\nglActiveTexture is only supported if the GL version is "
        "1.3 or greater,\nor if the ARB_multitexture extension is supported!");
  }
  KORVANE_VERBOSE_STEP();
  if (config.getBool("FirstTime")) {
    // The flag goes to disk in the same save as the results of autoConfig. If autoConfig throws,
    // save is not reached and the stored file still asks for the detection.
    config.setBool("FirstTime", false);
    autoConfig();
    config.save();
  }
  // A renderer ended before (an earlier window of the process) writes screenshots again, and
  // counts as live: its next end must free this window's textures and clear the picture cache,
  // or a later window draws with names of a context that is gone.
  if (saveScreenShotThread == nullptr)
    saveScreenShotThread = startedScreenshotThread(&screenshotTask);
  rendererEnded = false;
  KORVANE_VERBOSE_STEP();
  modelManager[rsGlobal]->init();
  {
    // The same mutex guards newTexture2D for the global scope and the shutdown in end, so no
    // texture is created while the manager is being initialised.
    Shared::Platform::ScopedMutexLock lock(&globalTextureAccessor(), KORVANE_MUTEX_OWNER_ID);
    textureManager[rsGlobal]->init();
  }
  fontManager[rsGlobal]->init();
  KORVANE_VERBOSE_STEP();
  // These calls need the window's context to be current. They are hints, and a driver is free to
  // ignore them.
  glHint(GL_FOG_HINT, GL_FASTEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
  glHint(GL_TEXTURE_COMPRESSION_HINT, GL_FASTEST);
  KORVANE_VERBOSE_STEP();
}

void Renderer::loadConfig() {
  const Config &config = Config::getInstance();
  // Read in full before anything changes, so that a bad value changes nothing.
  const int newMaxLights = config.getInt("MaxLights");
  const bool newPhotoMode = config.getBool("PhotoMode");
  const bool newFocusArrows = config.getBool("FocusArrows");
  const bool newTextures3D = config.getBool("Textures3D");
  const float gammaValue = config.getFloat("GammaValue", "0.0");
  // Thrown before the first member is assigned, like the errors of the reads around it.
  if (program == nullptr) throw Shared::Platform::korvane_runtime_error("this->program == NULL");

  const Shadows newShadows = strToShadows(config.getString("Shadows"));
  // Starting from the current values means that the three shadow settings are neither needed nor
  // changed while shadows are disabled.
  int newShadowTextureSize = shadowTextureSize;
  int newShadowFrameSkip = shadowFrameSkip;
  float newShadowAlpha = shadowAlpha;
  if (newShadows == sProjected || newShadows == sShadowMapping) {
    newShadowTextureSize = config.getInt("ShadowTextureSize");
    newShadowFrameSkip = config.getInt("ShadowFrameSkip");
    newShadowAlpha = config.getFloat("ShadowAlpha");
  }
  // An unknown filter name throws, so the conversion belongs in the reading half and not beside
  // setFilter below.
  const Texture::FilterType textureFilter = strToTextureFilter(config.getString("Filter"));
  const int maxAnisotropy = config.getInt("FilterMaxAnisotropy");

  maxLights = newMaxLights;
  photoMode = newPhotoMode;
  focusArrows = newFocusArrows;
  textures3D = newTextures3D;
  // Not 0 also holds for a value that is not a number.
  if (!RuntimeFlags::headless && !(gammaValue == 0.0f) && program->getWindow() != nullptr) {
    // The default "0.0" leaves the window's gamma alone; any other value is applied each time the
    // configuration is loaded.
    program->getWindow()->setGamma(gammaValue);
  }
  shadows = newShadows;
  shadowTextureSize = newShadowTextureSize;
  shadowFrameSkip = newShadowFrameSkip;
  shadowAlpha = newShadowAlpha;
  if (!RuntimeFlags::headless) {
    for (const auto &manager : textureManager) {
      if (manager == nullptr) continue;
      manager->setFilter(textureFilter);
      manager->setMaxAnisotropy(maxAnisotropy);
    }
  }
}

void Renderer::initMenu(MainMenu *mainMenu) {
  // The pointer is stored in headless mode as well, and endMenu clears it. The menu is not owned.
  menu = mainMenu;
  if (RuntimeFlags::headless) return;
  if (modelManager[rsMenu] != nullptr) modelManager[rsMenu]->init();
  if (textureManager[rsMenu] != nullptr) textureManager[rsMenu]->init();
  if (fontManager[rsMenu] != nullptr) fontManager[rsMenu]->init();
}

// Models end before the textures they refer to. The null checks let the function run without
// graphics, where only the particle manager has something to end.
void Renderer::endScope(ResourceScope rs) {
  if (modelManager[rs] != nullptr) modelManager[rs]->end();
  if (textureManager[rs] != nullptr) textureManager[rs]->end();
  if (fontManager[rs] != nullptr) fontManager[rs]->end();
  if (particleManager[rs] != nullptr) particleManager[rs]->end();
}

void Renderer::endMenu() {
  menu = nullptr;
  endScope(rsMenu);
}

void Renderer::initGame(Game *newGame, GameCamera *newGameCamera) {
  gameCamera = newGameCamera;
  enableFrustrumCalcs = Config::getInstance().getBool("EnableFrustrumCalcs", "true");
  resetViewContents();
  game = newGame;
  // Positions cached for the previous game must not answer for the new one, so this happens ahead
  // of the headless return.
  screenPositionCache.clear();
  shadowMapFrame = 0;
  if (RuntimeFlags::headless) return;

  checkGlOptionalCaps();
  if (shadows == sProjected || shadows == sShadowMapping) {
    // Only the OpenGL model renderer has a setting for duplicate texture coordinates, hence the
    // cast; with another renderer the step is skipped.
    if (auto *glModels = dynamic_cast<Shared::Graphics::Gl::ModelRendererGl *>(modelRenderer.get());
        glModels != nullptr) {
      // Texture units 0 and 1 hold the meshes' own textures; the shadow map takes unit 2.
      glModels->setDuplicateTexCoords(glModels->getDuplicateTexCoords(), 2);
    }
    // Frees the handle of an earlier game first, since glGenTextures would overwrite it and the
    // old texture could no longer be deleted. Without a valid handle the call does nothing.
    deleteShadowMap();
    glGenTextures(1, &shadowMapHandle);
    shadowMapHandleValid = true;
    glBindTexture(GL_TEXTURE_2D, shadowMapHandle);
    // Clamping keeps lookups outside the shadow map at its edge; with the default repeat mode the
    // map would tile across the ground.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (shadows == sShadowMapping) {
      // Depth values are read back as luminance, and with the compare mode off a lookup returns
      // the stored depth and not a test result.
      glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      // The null data pointer only reserves storage of the configured size; the content is
      // undefined until a shadow pass has drawn into it.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowTextureSize, shadowTextureSize, 0,
                   GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
    } else {
      // Projected shadows need a colour image and no depth, so this branch reserves plain RGB
      // storage of the same size.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, shadowTextureSize, shadowTextureSize, 0, GL_LUMINANCE,
                   GL_UNSIGNED_BYTE, nullptr);
    }
    shadowMapFrame = -1;
  }
  if (modelManager[rsGame] != nullptr) modelManager[rsGame]->init();
  if (textureManager[rsGame] != nullptr) textureManager[rsGame]->init();
  if (fontManager[rsGame] != nullptr) fontManager[rsGame]->init();
  init3dList();
}

void Renderer::init3dList() {
  if (RuntimeFlags::headless) return;
  render3dSetup();
}

void Renderer::deleteShadowMap() {
  // The flag makes repeated calls harmless: initGame, endScenario and endGame can each call this
  // without knowing whether a texture exists.
  if (!shadowMapHandleValid) return;
  glDeleteTextures(1, &shadowMapHandle);
  shadowMapHandle = 0;
  shadowMapHandleValid = false;
}

// Drops what belongs to one map but keeps the managers of the game scope running, so loaded models
// and textures stay available. Freeing those is left to endGame with isFinalEnd set.
void Renderer::endScenario() {
  game = nullptr;
  gameCamera = nullptr;
  resetViewContents();
  // A new game's map may take the old one's address: batches kept by map pointer would be
  // drawn with textures that no longer exist.
  screenPositionCache.clear();
  clearSurfaceBufferCache();
  if (RuntimeFlags::headless) return;
  if (shadows == sProjected || shadows == sShadowMapping) deleteShadowMap();
}

void Renderer::endGame(bool isFinalEnd) {
  game = nullptr;
  gameCamera = nullptr;
  resetViewContents();
  screenPositionCache.clear();
  clearSurfaceBufferCache();
  // Without isFinalEnd the game scope's models, textures, fonts and particles survive; the
  // pointers and caches above are cleared either way.
  if (isFinalEnd) endScope(rsGame);
  if (RuntimeFlags::headless) return;
  if (shadows == sProjected || shadows == sShadowMapping) deleteShadowMap();
}

void Renderer::end() {
  resetViewContents();
  // A second call stops here, after resetting the view contents, so the global resources are not
  // ended twice. init sets the flag back when a new window starts.
  if (rendererEnded) return;
  // The screenshot writer is dealt with before the global resources go.
  cleanupScreenshotThread();
  {
    // No cache entry may outlive the global textures it points to.
    Shared::Platform::ScopedMutexLock lock(&globalTextureAccessor(), KORVANE_MUTEX_OWNER_ID);
    Shared::PlatformCommon::ObjectCache::getItem<FactionPreviewTextureCache>(
        GameConstants::factionPreviewTextureCacheKey)
        ->clear();
    endScope(rsGlobal);
  }
  // Set last, so if a step above throws, the renderer still counts as live and a further call
  // tries again.
  rendererEnded = true;
}

// Callers have to expect null, as ParticleSystemType::load does: it is the normal answer in
// headless mode and for a scope without a texture manager.
Shared::Graphics::Texture2D *Renderer::newTexture2D(ResourceScope rs) {
  if (RuntimeFlags::headless || textureManager[rs] == nullptr) return nullptr;
  // Only the global scope passes a mutex; for the menu and game scopes the pointer is null. The
  // lock is held until the new texture has been returned.
  Shared::Platform::ScopedMutexLock lock(rs == rsGlobal ? &globalTextureAccessor() : nullptr,
                                         KORVANE_MUTEX_OWNER_ID);
  return textureManager[rs]->newTexture2D();
}

Shared::Graphics::Texture3D *Renderer::newTexture3D(ResourceScope rs) {
  if (RuntimeFlags::headless || textureManager[rs] == nullptr) return nullptr;
  return textureManager[rs]->newTexture3D();
}

// Null under the same conditions as newTexture2D. The scope's manager keeps the model, so endScope
// or endModel ends it and the caller does not delete it.
Shared::Graphics::Model *Renderer::newModel(ResourceScope rs) {
  if (RuntimeFlags::headless || modelManager[rs] == nullptr) return nullptr;
  return modelManager[rs]->newModel();
}

Shared::Graphics::Font2D *Renderer::newFont(ResourceScope rs) {
  if (RuntimeFlags::headless || fontManager[rs] == nullptr) return nullptr;
  return fontManager[rs]->newFont2D();
}

Shared::Graphics::Font3D *Renderer::newFont3D(ResourceScope rs) {
  if (RuntimeFlags::headless || fontManager[rs] == nullptr) return nullptr;
  return fontManager[rs]->newFont3D();
}

void Renderer::initTexture(ResourceScope rs, Texture *texture) {
  if (RuntimeFlags::headless || textureManager[rs] == nullptr) return;
  textureManager[rs]->initTexture(texture);
}

void Renderer::endLastTexture(ResourceScope rs, bool mustExistInList) {
  if (RuntimeFlags::headless || textureManager[rs] == nullptr) return;
  textureManager[rs]->endLastTexture(mustExistInList);
}

void Renderer::endModel(ResourceScope rs, Shared::Graphics::Model *model, bool mustExistInList) {
  if (RuntimeFlags::headless || modelManager[rs] == nullptr) return;
  modelManager[rs]->endModel(model, mustExistInList);
}

void Renderer::endLastModel(ResourceScope rs, bool mustExistInList) {
  if (RuntimeFlags::headless || modelManager[rs] == nullptr) return;
  modelManager[rs]->endLastModel(mustExistInList);
}

void Renderer::endFont(Shared::Graphics::Font *font, ResourceScope rs, bool mustExistInList) {
  if (RuntimeFlags::headless || fontManager[rs] == nullptr) return;
  fontManager[rs]->endFont(font, mustExistInList);
}

void Renderer::manageParticleSystem(Shared::Graphics::ParticleSystem *particleSystem,
                                    ResourceScope rs) {
  // From here on the manager is responsible for the system, so the caller must not delete it as
  // well. rs is used as an array index and has to be a real scope.
  particleManager[rs]->manage(particleSystem);
}

bool Renderer::validateParticleSystemStillExists(Shared::Graphics::ParticleSystem *particleSystem,
                                                 ResourceScope rs) const {
  return particleManager[rs]->isManaged(particleSystem);
}

void Renderer::cleanupParticleSystems(
    std::vector<Shared::Graphics::ParticleSystem *> &particleSystems, ResourceScope rs) {
  particleManager[rs]->deleteParticleSystems(particleSystems);
}

void Renderer::cleanupUnitParticleSystems(
    std::vector<Shared::Graphics::UnitParticleSystem *> &particleSystems, ResourceScope rs) {
  particleManager[rs]->deleteUnitParticleSystems(particleSystems);
}

void Renderer::updateParticleManager(ResourceScope rs, int renderFps) {
  particleManager[rs]->update(renderFps);
}

void Renderer::deferParticleSystem(
    std::pair<Shared::Graphics::ParticleSystem *, ResourceScope> deferred) {
  deferredParticleSystems.push_back(deferred);
}

void Renderer::renderParticleManager(ResourceScope rs) {
  if (RuntimeFlags::headless || particleRenderer == nullptr) return;
  // Saves the depth and stencil state so that the depth function set for particles does not leak
  // into later drawing. Each push needs the pop below, as the attribute stack has limited depth.
  glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDepthFunc(GL_LESS);
  particleRenderer->renderManager(particleManager[rs].get(), modelRenderer.get());
  glPopAttrib();
}

void Renderer::clearBuffers() {
  if (!canDraw()) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::clearZBuffer() {
  if (!canDraw()) return;
  // Only depth is cleared: what is drawn next covers the existing picture, whose colours stay.
  glClear(GL_DEPTH_BUFFER_BIT);
}

void Renderer::swapBuffers() {
  // Counted before the check, so the frame count also advances when there is nothing to draw on.
  ++frameCount;
  if (!canDraw()) return;
  GraphicsInterface::getInstance().getCurrentContext()->swapBuffers();
}

void Renderer::setLastRenderFps(int fps) {
  lastRenderFps = fps;
  // With a smoothed rate of 60, a single frame at 20 gives (60 * 15 + 20) / 16 = 57.5, so one slow
  // frame hardly counts. From 30, it takes eleven updates in a row at 0 to drop below 15.
  smoothedRenderFps =
      static_cast<float>((static_cast<double>(smoothedRenderFps) * renderFpsSmoothingWeight + fps) *
                         renderFpsSmoothingScale);
  // The two ranges do not overlap, so at most one line takes effect. At a smoothed rate of 18
  // neither does, and shadows stay as they were.
  if (smoothedRenderFps >= shadowsOnRenderFps) shadowsOffDueToMinRender = false;
  if (smoothedRenderFps <= shadowsOffRenderFps) shadowsOffDueToMinRender = true;
}

// Any other text, "Disabled" and misspellings included, turns shadows off without an error,
// whereas strToTextureFilter throws.
Renderer::Shadows Renderer::strToShadows(const std::string &text) {
  if (text == "Projected") return sProjected;
  if (text == "ShadowMapping") return sShadowMapping;
  return sDisabled;
}

std::string Renderer::shadowsToStr(int shadows) {
  switch (shadows) {
    case sDisabled:
      return "Disabled";
    case sProjected:
      return "Projected";
    case sShadowMapping:
      return "ShadowMapping";
    default:
      // The parameter is a plain int, so a value outside the enumeration can arrive; it gives an
      // empty string, which strToShadows would read as disabled.
      return "";
  }
}

// The comparison is exact and case-sensitive, so "bilinear" is refused. loadConfig relies on the
// throw to reject a bad setting before it changes anything.
Texture::FilterType Renderer::strToTextureFilter(const std::string &text) {
  if (text == "Bilinear") return Texture::filterBilinear;
  if (text == "Trilinear") return Texture::filterTrilinear;
  throw Shared::Platform::korvane_runtime_error(
      "Error converting from string to FilterType, found: " + text);
}

}  // namespace Game
}  // namespace Vrell
