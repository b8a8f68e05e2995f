// What the model reader, writer and mesh code share: the numbers that tell read and allocation
// sites apart in messages, the allocation that reports running out of memory, and the rules for
// extensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "graphics/model.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"

namespace Shared {
namespace Graphics {
namespace ModelIo {

// "on line: %d" of the short-read texts: one number per read, stable across builds so that
// reports from users can be matched to the read.
enum ReadSite {
  siteFileHeader = 1,
  siteModelHeader = 2,
  siteMeshCount = 3,
  siteMeshHeader = 4,
  siteTextureName = 5,
  siteVertices = 6,
  siteNormals = 7,
  siteTexCoords = 8,
  siteIndices = 9,
  siteMeshHeaderV3 = 10,
  siteColor = 11,
  siteMeshHeaderV2 = 12,
};

// A mesh header's bytes in version 4, and in versions 3 and 2 alike. The smallest mesh is its
// header alone, so these also bound how many meshes a file can hold.
constexpr std::size_t meshHeaderSizeV4 = 116;
constexpr std::size_t meshHeaderSizeOld = 92;

// The component count set on each texture kind's image before it loads; -1 keeps the default.
constexpr int textureComponentCounts[meshTextureCount] = {-1, 1, 3, 1, 1};

struct FileCloser {
  void operator()(std::FILE *file) const {
    if (file != nullptr) std::fclose(file);
  }
};

// "fread returned wrong size = <records> on line: <site>."
inline Platform::korvane_runtime_error shortRead(std::size_t records, ReadSite site) {
  return Platform::korvane_runtime_error(Util::formatText(
      "fread returned wrong size = %zu on line: %d.", records, static_cast<int>(site)));
}

// "Error on line: %d" of the out-of-memory texts.
enum AllocationSite {
  siteMeshes = 101,
  siteVertexArray = 102,
  siteNormalArray = 103,
  siteTexCoordArray = 104,
  siteIndexArray = 105,
  siteTangentArray = 106,
};

// count zeroed elements; running out of memory raises "Error on line: %d size: %d msg: %s\n".
template <typename T>
std::unique_ptr<T[]> allocate(uint64_t count, AllocationSite site) {
  try {
    return std::make_unique<T[]>(static_cast<std::size_t>(count));
  } catch (const std::exception &e) {
    throw Platform::korvane_runtime_error(
        Util::formatText("Error on line: %d size: %lld msg: %s\n", static_cast<int>(site),
                         static_cast<long long>(count), e.what()));
  }
}

// The text after the last "." of path, the whole path when it has none: what the model
// extension check compares with "v3d" and "V3D".
std::string modelExtension(const std::string &path);
// Raises "Unknown model format: " + extension unless it is "v3d" or "V3D" exactly.
void checkModelExtension(const std::string &path);

// path with its final extension (after the last "." of the file name) replaced by extension; a
// path whose file name has no "." gets "." + extension appended. Folder names are never touched.
std::string replaceFinalExtension(const std::string &path, const std::string &extension);

}  // namespace ModelIo
}  // namespace Graphics
}  // namespace Shared
