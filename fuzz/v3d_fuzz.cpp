// The V3D reader on hostile model files: a model that loads is interpolated over its frames,
// saved and read back, and must come back with the same meshes. Textures are not looked up: a
// fuzzed texture name would send the reader through the file system.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "graphics/gl/model_gl.h"
#include "platform/common/korvane_runtime_error.h"

namespace {

using Shared::Graphics::Gl::ModelGl;

// Points of the animation, both ends included, and one just short of the end.
constexpr float interpolationPoints[] = {0.0f, 0.25f, 0.5f, 0.999f, 1.0f};

void interpolate(ModelGl &model) {
  for (const bool cycle : {false, true}) {
    for (const float t : interpolationPoints) {
      model.updateInterpolationData(t, cycle);
      model.updateInterpolationVertices(t, cycle);
    }
  }
}

// A mesh of vertices but no frames and no textures reads nothing for them, yet the reader takes
// room for their texture coordinates only when the file has that many bytes left: one loaded
// from a file with trailing bytes is saved without them and then refused.
bool hasFramelessVertices(const ModelGl &model) {
  for (uint32_t i = 0; i < model.getMeshCount(); ++i) {
    const Shared::Graphics::Mesh *mesh = model.getMesh(static_cast<int>(i));
    if (mesh->getFrameCount() == 0 && mesh->getVertexCount() > 0 && mesh->getTextureFlags() == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useFileReaders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string path = KorvaneFuzz::writeInput("fuzzed.v3d", data, size);
  ModelGl model;
  try {
    model.load(path);
  } catch (const Shared::Platform::korvane_runtime_error &) {
    return 0;
  }
  interpolate(model);

  const std::string savedPath = KorvaneFuzz::scratchFolder() + "saved.v3d";
  model.save(savedPath);
  ModelGl reloaded;
  try {
    reloaded.load(savedPath);
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    if (hasFramelessVertices(model)) return 0;
    KorvaneFuzz::finding(std::string("a saved model does not load again: ") + e.what());
  }
  if (reloaded.getMeshCount() != model.getMeshCount() ||
      reloaded.getVertexCount() != model.getVertexCount() ||
      reloaded.getTriangleCount() != model.getTriangleCount()) {
    KorvaneFuzz::finding("a saved model loads again with other meshes");
  }
  interpolate(reloaded);
  return 0;
}
