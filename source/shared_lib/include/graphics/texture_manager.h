// Owns the textures of one resource scope: creates them through the graphics factory, initialises
// them with one filter and anisotropy setting, and ends and deletes them. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/texture.h"

namespace Shared {
namespace Graphics {

class TextureManager {
 public:
  TextureManager() = default;
  TextureManager(const TextureManager &) = delete;
  TextureManager &operator=(const TextureManager &) = delete;
  ~TextureManager();

  // A new texture of the graphics interface's factory, kept in creation order and not inited.
  Texture1D *newTexture1D();
  Texture2D *newTexture2D();
  Texture3D *newTexture3D();
  TextureCube *newTextureCube();

  // The settings of later inits.
  void setFilter(Texture::FilterType value) { textureFilter = value; }
  void setMaxAnisotropy(int value) { maxAnisotropy = value; }

  void initTexture(Texture *texture);
  // Inits every texture in creation order. forceInit first forgets and ends each (keeping the
  // pixels), so that the device copies are made anew, e.g. after the context was replaced.
  // Throws std::runtime_error "texture == NULL during init" on a null entry.
  void init(bool forceInit = false);

  // Ends (deleting the pixels) and deletes the texture, removing it from the list. One not in the
  // list throws std::runtime_error "found == false in endTexture" when mustExistInList, and is
  // ended and deleted all the same otherwise.
  void endTexture(Texture *texture, bool mustExistInList = false);
  // As endTexture for the newest texture; an empty list throws "found == false in
  // endLastTexture" when mustExistInList.
  void endLastTexture(bool mustExistInList = false);

  // The first texture whose getPath equals path exactly (letter case included), or null.
  Texture *getTexture(const std::string &path);

  // Ends and deletes every texture; the list is emptied.
  void end();

  std::size_t getTextureCount() const { return textures.size(); }
  // The pixel bytes that the textures hold in memory.
  uint64_t getPixelByteCount() const;

 private:
  template <typename Kind>
  Kind *adopt(Kind *texture);

  std::vector<std::unique_ptr<Texture>> textures;
  Texture::FilterType textureFilter = Texture::filterBilinear;
  int maxAnisotropy = 1;
};

}  // namespace Graphics
}  // namespace Shared
