// What a saved particle system must say about the texture and the model it draws with. The
// particle code only points at them (they belong to the texture and model managers of a
// resource scope), so it asks these two queries, which the program installs once at start-up
// from the code that knows the texture and model classes. Until they are installed, saving a
// system that holds a texture or a model fails with a clear error rather than dropping the name.
#pragma once

#include <cstdint>
#include <string>

namespace Shared {
namespace Graphics {

class Texture;
class Model;

struct ParticleTextureInfo {
  // The file the texture was loaded from.
  std::string path;
  int32_t textureId = 0;
  // The texture's upload format as its enumeration value.
  int32_t format = 0;
  // Only 2-D textures name the component count of their image.
  bool hasComponents = false;
  int32_t components = 0;
};

class ParticleResourceQueries {
 public:
  using TextureInfoQuery = ParticleTextureInfo (*)(const Texture *texture);
  using ModelFileNameQuery = std::string (*)(const Model *model);

  // Either may be null, which removes that query.
  static void install(TextureInfoQuery textureInfo, ModelFileNameQuery modelFileName);

  // Throw korvane_runtime_error when the matching query is not installed.
  static ParticleTextureInfo textureInfo(const Texture *texture);
  static std::string modelFileName(const Model *model);

 private:
  static TextureInfoQuery textureInfoQuery;
  static ModelFileNameQuery modelFileNameQuery;
};

}  // namespace Graphics
}  // namespace Shared
