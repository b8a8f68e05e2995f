/*
 * Creates textures through the current graphics factory and owns them until they are ended.
 * Callers hold raw pointers, which become invalid once the texture is ended here or the manager is
 * destroyed. Textures leave the list before their end runs, so an exception from it cannot leave a
 * deleted texture listed.
 */
#include "graphics/texture_manager.h"

#include <stdexcept>

#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"

namespace Shared {
namespace Graphics {

namespace {

GraphicsFactory &currentFactory() {
  return GraphicsInterface::getInstance().requireFactory("textures");
}

// Taking the pointer by value means the texture is deleted on leaving, even when its end throws.
void endAndDelete(std::unique_ptr<Texture> texture) {
  if (texture != nullptr) texture->end(true);
}

}  // namespace

TextureManager::~TextureManager() {
  end();
}

template <typename Kind>
Kind *TextureManager::adopt(Kind *texture) {
  // Owned before the list grows, so a failed push_back still deletes the texture. A null is stored
  // as well, and init later refuses it.
  std::unique_ptr<Texture> owned(texture);
  textures.push_back(std::move(owned));
  return texture;
}

Texture1D *TextureManager::newTexture1D() {
  return adopt(currentFactory().newTexture1D());
}

Texture2D *TextureManager::newTexture2D() {
  return adopt(currentFactory().newTexture2D());
}

Texture3D *TextureManager::newTexture3D() {
  return adopt(currentFactory().newTexture3D());
}

TextureCube *TextureManager::newTextureCube() {
  return adopt(currentFactory().newTextureCube());
}

void TextureManager::initTexture(Texture *texture) {
  if (texture != nullptr) texture->init(textureFilter, maxAnisotropy);
}

uint64_t TextureManager::getPixelByteCount() const {
  uint64_t total = 0;
  for (const std::unique_ptr<Texture> &texture : textures) total += texture->getPixelByteCount();
  return total;
}

void TextureManager::init(bool forceInit) {
  for (const std::unique_ptr<Texture> &texture : textures) {
    if (texture == nullptr) throw std::runtime_error("texture == NULL during init");
    // A forced pass resets and ends each texture before initialising it again. It passes false to
    // end, unlike endAndDelete, as the object stays in the list.
    if (forceInit) {
      texture->resetInitState();
      texture->end(false);
    }
    texture->init(textureFilter, maxAnisotropy);
  }
}

// Ends and deletes one texture; null is ignored even when mustExistInList is set.
void TextureManager::endTexture(Texture *texture, bool mustExistInList) {
  if (texture == nullptr) return;
  for (auto it = textures.begin(); it != textures.end(); ++it) {
    if (it->get() == texture) {
      std::unique_ptr<Texture> owned = std::move(*it);
      textures.erase(it);
      endAndDelete(std::move(owned));
      return;
    }
  }
  // An unlisted texture is either refused and left alone, or taken over and deleted, so it must
  // then come from new and have no other owner.
  if (mustExistInList) throw std::runtime_error("found == false in endTexture");
  endAndDelete(std::unique_ptr<Texture>(texture));
}

void TextureManager::endLastTexture(bool mustExistInList) {
  if (textures.empty()) {
    if (mustExistInList) throw std::runtime_error("found == false in endLastTexture");
    return;
  }
  // The back of the list is the most recently created texture still held.
  std::unique_ptr<Texture> owned = std::move(textures.back());
  textures.pop_back();
  endAndDelete(std::move(owned));
}

// Compares whole paths exactly and returns the first match in creation order, or null. The manager
// keeps ownership.
Texture *TextureManager::getTexture(const std::string &path) {
  for (const std::unique_ptr<Texture> &texture : textures) {
    if (texture != nullptr && texture->getPath() == path) return texture.get();
  }
  return nullptr;
}

void TextureManager::end() {
  // Taken out first: a texture's end may throw, and the list must not keep what was deleted.
  std::vector<std::unique_ptr<Texture>> ending = std::move(textures);
  // Leaves the list definitely empty, so a second end, such as the destructor's, finds nothing to
  // do.
  textures.clear();
  for (std::unique_ptr<Texture> &texture : ending) endAndDelete(std::move(texture));
}

}  // namespace Graphics
}  // namespace Shared
