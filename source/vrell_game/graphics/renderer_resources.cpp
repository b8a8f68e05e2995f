// The renderer's services around its resources: the file-name texture cache, the particle systems
// handed over when a game starts, the texture memory count and the forced reloads.
#include <cstdio>

#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/process_state.h"
#include "graphics/font_manager.h"
#include "graphics/game_particle.h"
#include "graphics/model.h"
#include "graphics/model_manager.h"
#include "graphics/particle.h"
#include "graphics/renderer.h"
#include "graphics/texture_manager.h"
#include "platform/common/object_cache.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::resourceScopeCount;
using Shared::Graphics::rsGame;
using Shared::Graphics::rsGlobal;
using Shared::Graphics::Texture;
using Shared::Graphics::Texture2D;
using Shared::Platform::RuntimeFlags;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::ObjectCache;
using Shared::Util::SystemFlags;

namespace {

// The map sits in the shared object cache under one key, from file name to texture pointer. It has
// no lock of its own: preloadTexture and endTexture reach it while they hold
// globalTextureAccessor.
FactionPreviewTextureCache &fileNameTextureCache() {
  return *ObjectCache::getItem<FactionPreviewTextureCache>(
      GameConstants::factionPreviewTextureCacheKey);
}

}  // namespace

// Guards the global scope's textures together with the file-name cache. findTexture locks it and
// then calls preloadTexture, which locks it again, so it has to stay a mutex that one thread can
// take twice.
Shared::Platform::Mutex &Renderer::globalTextureAccessor() {
  // Never destroyed: the pre-cache worker may still preload while the process exits.
  static auto *mutex = new Shared::Platform::Mutex(KORVANE_MUTEX_OWNER_ID);
  return *mutex;
}

// Gives the one texture kept for a file name, making and loading it on the first request. It does
// not call initTexture; findTexture does that. An empty name gives null and leaves the cache
// alone.
Texture2D *Renderer::preloadTexture(const std::string &logoFilename) {
  KORVANE_TRACE(SystemFlags::debugSystem, " logoFilename [%s]\n", logoFilename.c_str());
  if (logoFilename.empty()) return nullptr;

  ScopedMutexLock lock(&globalTextureAccessor(), KORVANE_MUTEX_OWNER_ID);
  FactionPreviewTextureCache &cache = fileNameTextureCache();
  const auto found = cache.find(logoFilename);
  if (found != cache.end()) {
    if (RuntimeFlags::verbose) {
      std::printf(KORVANE_LOCATION_FORMAT " load texture from cache [%s]\n", KORVANE_LOCATION_ARGS,
                  logoFilename.c_str());
    }
    return found->second;
  }
  Texture2D *texture = getInstance().newTexture2D(rsGlobal);
  if (texture != nullptr) {
    texture->setMipmap(true);
    texture->load(logoFilename);
  }
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " add texture to manager and cache [%s]\n",
                KORVANE_LOCATION_ARGS, logoFilename.c_str());
  }
  // A null texture is stored too, so later calls with this name find the entry and return null
  // without another attempt.
  cache[logoFilename] = texture;
  return texture;
}

// The lock spans the lookup and the getInited test, so two threads asking for the same file cannot
// both see it uninitialised and initialise it twice. In headless mode the texture comes back
// loaded but not initialised.
Texture2D *Renderer::findTexture(const std::string &logoFilename) {
  KORVANE_TRACE(SystemFlags::debugSystem, " logoFilename [%s]\n", logoFilename.c_str());
  ScopedMutexLock lock(&globalTextureAccessor(), KORVANE_MUTEX_OWNER_ID);
  Texture2D *texture = preloadTexture(logoFilename);
  if (texture != nullptr && !texture->getInited() && !RuntimeFlags::headless) {
    getInstance().initTexture(rsGlobal, texture);
  }
  return texture;
}

void Renderer::endTexture(ResourceScope rs, Texture *texture, bool mustExistInList) {
  if (texture == nullptr) return;
  // Copied, not referenced: the path is the key for the cache lookup below, which comes after the
  // manager has ended the texture.
  const std::string path = texture->getPath();
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " free texture from manager [%s]\n", KORVANE_LOCATION_ARGS,
                path.c_str());
  }
  if (RuntimeFlags::headless || textureManager[rs] == nullptr) return;

  // Only the global scope needs the mutex, since preloadTexture adds to that scope alone, perhaps
  // from another thread.
  ScopedMutexLock lock(rs == rsGlobal ? &globalTextureAccessor() : nullptr, KORVANE_MUTEX_OWNER_ID);
  textureManager[rs]->endTexture(texture, mustExistInList);
  if (rs != rsGlobal) return;
  FactionPreviewTextureCache &cache = fileNameTextureCache();
  const auto found = cache.find(path);
  if (found == cache.end()) return;
  KORVANE_TRACE(SystemFlags::debugSystem, " textureFilename [%s]\n", path.c_str());
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " free texture from cache [%s]\n", KORVANE_LOCATION_ARGS,
                path.c_str());
  }
  // Without this, the next preloadTexture for the same file would hand out the texture that was
  // just ended.
  cache.erase(found);
}

// The total is the sum of one call per scope, and the mutex is held only while the global scope is
// counted. A scope out of range or without a texture manager counts as 0.
uint64_t Renderer::getCurrentPixelByteCount(int rs) const {
  if (rs == allScopesPixelCount) {
    uint64_t total = 0;
    for (int scope = 0; scope < resourceScopeCount; ++scope) {
      total += getCurrentPixelByteCount(scope);
    }
    return total;
  }
  if (rs < 0 || rs >= resourceScopeCount || textureManager[rs] == nullptr) return 0;
  ScopedMutexLock lock(rs == rsGlobal ? &globalTextureAccessor() : nullptr, KORVANE_MUTEX_OWNER_ID);
  return textureManager[rs]->getPixelByteCount();
}

void Renderer::reloadResources() {
  if (RuntimeFlags::headless) return;
  // Fonts first: a font that lets go of its glyph textures deletes them by name, which is only
  // harmless while the new context holds none of the textures reloaded below.
  for (int rs = 0; rs < resourceScopeCount; ++rs) {
    if (fontManager[rs] != nullptr) fontManager[rs]->forgetContextObjects();
  }
  // A second loop, so that every scope has let go of its old names before any gets new ones.
  // Otherwise an old glyph texture named 7 in one scope could delete a new texture that was given
  // 7 in another.
  for (int rs = 0; rs < resourceScopeCount; ++rs) {
    if (fontManager[rs] != nullptr) fontManager[rs]->rebuildContextObjects();
  }
  for (int rs = 0; rs < resourceScopeCount; ++rs) {
    if (textureManager[rs] == nullptr) continue;
    ScopedMutexLock lock(rs == rsGlobal ? &globalTextureAccessor() : nullptr,
                         KORVANE_MUTEX_OWNER_ID);
    textureManager[rs]->init(true);
  }
}

// Every scope is ended before any is started again, and the mutex is held across both loops so
// that preloadTexture cannot add a global texture between them.
void Renderer::reinitAll() {
  if (RuntimeFlags::headless) return;
  ScopedMutexLock lock(&globalTextureAccessor(), KORVANE_MUTEX_OWNER_ID);
  for (int rs = 0; rs < resourceScopeCount; ++rs) {
    if (modelManager[rs] != nullptr) modelManager[rs]->end();
    if (textureManager[rs] != nullptr) textureManager[rs]->end();
    if (fontManager[rs] != nullptr) fontManager[rs]->end();
  }
  for (int rs = 0; rs < resourceScopeCount; ++rs) {
    if (modelManager[rs] != nullptr) modelManager[rs]->init();
    if (textureManager[rs] != nullptr) textureManager[rs]->init();
    if (fontManager[rs] != nullptr) fontManager[rs]->init();
  }
}

// Gives each waiting particle system the texture and model it only knows by file name, then hands
// it to the manager of its scope. Whatever is already set is kept.
void Renderer::manageDeferredParticleSystems() {
  for (const auto &[particleSystem, rs] : deferredParticleSystems) {
    if (!particleSystem->getTextureFileLoadDeferred().empty() &&
        particleSystem->getTexture() == nullptr) {
      // A system id picks a texture CoreData already holds, so nothing is loaded; without one, the
      // file is loaded into a new texture of the system's own scope.
      const int systemId = particleSystem->getTextureFileLoadDeferredId();
      if (systemId != CoreData::tsyst_NONE) {
        particleSystem->setTexture(CoreData::getInstance().getTextureBySystemId(systemId));
      } else if (Texture2D *texture = newTexture2D(rs); texture != nullptr) {
        texture->setFormat(
            static_cast<Texture::Format>(particleSystem->getTextureFileLoadDeferredFormat()));
        texture->getPixmap()->init(particleSystem->getTextureFileLoadDeferredComponents());
        std::string file = particleSystem->getTextureFileLoadDeferred();
        // A saved game names the files where its writer's installation kept them.
        if (!Shared::PlatformCommon::fileExists(file)) file = Config::relocateDataFilePath(file);
        texture->load(file);
        particleSystem->setTexture(texture);
      }
    }
    if (auto *gameSystem = dynamic_cast<Shared::Graphics::GameParticleSystem *>(particleSystem);
        gameSystem != nullptr && !gameSystem->getModelFileLoadDeferred().empty() &&
        gameSystem->getModel() == nullptr) {
      // Models of restored systems always belong to the game.
      if (Shared::Graphics::Model *model = newModel(rsGame); model != nullptr) {
        model->load(gameSystem->getModelFileLoadDeferred(), false, nullptr, nullptr);
        gameSystem->setModel(model);
      }
    }
    // Reached even when no texture or model could be made, so no waiting system is lost.
    manageParticleSystem(particleSystem, rs);
  }
  // A second call must not hand the same systems over again.
  deferredParticleSystems.clear();
}

}  // namespace Game
}  // namespace Vrell
