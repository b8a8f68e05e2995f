// The model as a whole: loading a file into meshes, the interpolation memo and the counts.
#include "graphics/model.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "model_io.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/byte_reader.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;
using Platform::RuntimeFlags;
using Util::formatText;

namespace ModelIo {

// Without a dot the whole path is returned, which then appears in the error text of
// checkModelExtension.
std::string modelExtension(const std::string &path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(dot + 1);
}

void checkModelExtension(const std::string &path) {
  const std::string extension = modelExtension(path);
  // Just these two spellings pass; "V3d" is refused.
  if (extension != "v3d" && extension != "V3D") {
    throw korvane_runtime_error("Unknown model format: " + extension);
  }
}

std::string replaceFinalExtension(const std::string &path, const std::string &extension) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  // A dot before the file name belongs to a folder. With "png", "my.dir/skin" becomes
  // "my.dir/skin.png", and "my.dir/skin.tga" becomes the same.
  if (dot == std::string::npos || dot < nameStart) return path + "." + extension;
  return path.substr(0, dot + 1) + extension;
}

}  // namespace ModelIo

Model::Model() = default;

Model::~Model() = default;

// In headless mode only the names are remembered: the file is not opened, its extension is not
// checked and existing meshes stay. The names are set before loading, so they remain after a
// failure too.
void Model::load(const std::string &path, bool deletePixelsAfterLoad,
                 LoadedFileList *loadedFileList, const std::string *sourceLoader) {
  this->sourceLoader = sourceLoader != nullptr ? *sourceLoader : "";
  fileName = path;
  if (RuntimeFlags::headless) return;
  ModelIo::checkModelExtension(path);
  loadV3d(path, deletePixelsAfterLoad, loadedFileList, sourceLoader);
}

// Checks the id, version and mesh count, then lets each mesh read its own part through one shared
// reader. A failure up to the count check leaves the earlier meshes in place, although fileVersion
// may already have changed. A failure after it leaves the new, partly loaded ones.
void Model::loadV3d(const std::string &path, bool deletePixelsAfterLoad,
                    LoadedFileList *loadedFileList, const std::string *sourceLoaderText) {
  const std::string loader = sourceLoaderText != nullptr ? *sourceLoaderText : "";
  try {
    // Owned by a smart pointer so that every throw below closes the file.
    std::unique_ptr<std::FILE, ModelIo::FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
      std::printf(KORVANE_FILE_FUNCTION_FORMAT " cannot load file = [%s]\n",
                  KORVANE_FILE_FUNCTION_ARGS, path.c_str());
      throw korvane_runtime_error("Error opening v3d model file [" + path + "]", true);
    }
    // Noted as soon as the file opens, so a file whose content is then refused is listed too.
    if (loadedFileList != nullptr) (*loadedFileList)[path].emplace_back(loader, loader);

    const std::size_t separator = path.find_last_of("/\\");
    // Keeps the trailing separator: "models/orc.v3d" gives "models/", and a bare file name gives
    // "".
    const std::string folder = separator == std::string::npos ? "" : path.substr(0, separator + 1);

    Util::ByteReader reader(file.get(), path);
    constexpr std::size_t fileHeaderSize = 4;
    // Three bytes of id and one of version. The size is tested before each header read so that a
    // short file gets its own message.
    if (reader.remaining() < fileHeaderSize) throw ModelIo::shortRead(0, ModelIo::siteFileHeader);
    char id[3];
    reader.read(id, sizeof(id));
    const uint8_t version = reader.u8();
    if (id[0] != 'V' || id[1] != '3' || id[2] != 'D') {
      const std::string idText(id, sizeof(id));
      std::printf(KORVANE_FILE_FUNCTION_FORMAT " file = [%s] fileheader.id = [%s][%c]\n",
                  KORVANE_FILE_FUNCTION_ARGS, path.c_str(), idText.c_str(), id[0]);
      throw korvane_runtime_error("Not a valid V3D model", true);
    }
    fileVersion = version;
    if (RuntimeFlags::verbose) std::printf("Load model, fileVersion = %d\n", fileVersion);

    uint32_t count = 0;
    uint64_t smallestMesh = 0;
    if (version == 4) {
      constexpr std::size_t modelHeaderSize = 3;
      if (reader.remaining() < modelHeaderSize)
        throw ModelIo::shortRead(0, ModelIo::siteModelHeader);
      // Version 4 stores the count in 16 bits, followed by a type byte that must be 0. Versions 2
      // and 3 store 32 bits and no type.
      count = reader.u16();
      const uint8_t type = reader.u8();
      if (RuntimeFlags::verbose) std::printf("meshCount = %d\n", static_cast<int>(count));
      if (type != 0) throw korvane_runtime_error("Invalid model type");
      smallestMesh = ModelIo::meshHeaderSizeV4;
    } else if (version == 3 || version == 2) {
      if (reader.remaining() < sizeof(uint32_t)) {
        throw korvane_runtime_error(formatText("fread returned wrong size = %zu [%u] on line: %d.",
                                               static_cast<std::size_t>(0), count,
                                               static_cast<int>(ModelIo::siteMeshCount)));
      }
      count = reader.u32();
      if (RuntimeFlags::verbose) std::printf("meshCount = %d\n", static_cast<int>(count));
      smallestMesh = ModelIo::meshHeaderSizeOld;
    } else {
      throw korvane_runtime_error("Invalid model version: " + std::to_string(version));
    }
    // The smallest mesh is its header alone: a mesh count beyond what the file could hold is
    // refused before the mesh array is allocated.
    if (static_cast<uint64_t>(count) * smallestMesh > reader.remaining()) {
      throw korvane_runtime_error(
          formatText("Mesh count larger than the file: meshCount = %u needs at least %llu bytes, "
                     "%llu left",
                     count, static_cast<unsigned long long>(count * smallestMesh),
                     static_cast<unsigned long long>(reader.remaining())),
          true);
    }

    // The old meshes go first: their textures are ended while the manager still knows them.
    meshes.reset();
    // Zeroed before the allocation, which can throw: the loops over meshCount must not run over an
    // array that is gone.
    meshCount = 0;
    // Otherwise an update with the same time as before would be skipped and the new meshes would
    // never be filled.
    resetInterpolationMemo();
    meshes = ModelIo::allocate<Mesh>(count, ModelIo::siteMeshes);
    meshCount = count;

    // The meshes lie one after another with no table of offsets, so each load must leave the
    // reader at the start of the next.
    for (uint32_t i = 0; i < meshCount; ++i) {
      const int meshIndex = static_cast<int>(i);
      if (version == 4) {
        meshes[i].load(meshIndex, folder, reader, textureManager, deletePixelsAfterLoad,
                       loadedFileList, loader, path);
      } else if (version == 3) {
        meshes[i].loadV3(meshIndex, folder, reader, textureManager, deletePixelsAfterLoad,
                         loadedFileList, loader, path);
      } else {
        meshes[i].loadV2(meshIndex, folder, reader, textureManager, deletePixelsAfterLoad,
                         loadedFileList, loader, path);
      }
      // Only now are the frame and vertex counts known, from which the interpolation arrays are
      // sized.
      meshes[i].buildInterpolationData();
    }
  } catch (const korvane_runtime_error &e) {
    KORVANE_TRACE(Util::SystemFlags::debugError, " Error [%s]\n", e.what());
    // Adds the path and passes on whether a stack trace is wanted. The flag is negated because the
    // constructor takes the opposite sense.
    throw korvane_runtime_error("Exception caught loading 3d file: " + path + "\n" + e.what(),
                                !e.wantStackTrace());
  } catch (const std::exception &e) {
    KORVANE_TRACE(Util::SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Exception caught loading 3d file: " + path + "\n" + e.what());
  }
}

void Model::save(const std::string &path, const std::string &textureFormat, bool keepsmallest,
                 const std::string &textureRoot) {
  ModelIo::checkModelExtension(path);
  saveV3d(path, textureFormat, keepsmallest, textureRoot);
}

// -1 lies outside the accepted range of 0 to 1, so no valid time equals it and the next update
// runs.
void Model::resetInterpolationMemo() {
  lastTData = -1;
  lastCycleData = false;
  lastTVertex = -1;
  lastCycleVertex = false;
}

void Model::buildInterpolationData() {
  for (uint32_t i = 0; i < meshCount; ++i) meshes[i].buildInterpolationData();
  // Fresh interpolation data holds nothing yet: the next update must run.
  resetInterpolationMemo();
}

// Skips the work when time and cycle are exactly those of the last call. The memo is written after
// the loop, so a time refused by the range check is not remembered. NaN never compares equal and
// therefore always reaches that check.
void Model::updateInterpolationData(float t, bool cycle) {
  if (t == lastTData && cycle == lastCycleData) return;
  for (uint32_t i = 0; i < meshCount; ++i) meshes[i].updateInterpolationData(t, cycle);
  lastTData = t;
  lastCycleData = cycle;
}

// Has its own memo, since a pass over the positions alone says nothing about the normals.
void Model::updateInterpolationVertices(float t, bool cycle) {
  if (t == lastTVertex && cycle == lastCycleVertex) return;
  for (uint32_t i = 0; i < meshCount; ++i) meshes[i].updateInterpolationVertices(t, cycle);
  lastTVertex = t;
  lastCycleVertex = cycle;
}

uint32_t Model::getTriangleCount() const {
  uint32_t triangles = 0;
  // Divided mesh by mesh, so leftover indices are dropped in each: two meshes of 7 indices count 4
  // triangles. Indices of different meshes never combine into one.
  for (uint32_t i = 0; i < meshCount; ++i) triangles += meshes[i].getIndexCount() / 3;
  return triangles;
}

// Counts the vertices of a single frame per mesh; further key frames do not add to the total.
uint32_t Model::getVertexCount() const {
  uint32_t total = 0;
  for (uint32_t i = 0; i < meshCount; ++i) total += meshes[i].getVertexCount();
  return total;
}

void Model::deletePixels() {
  for (uint32_t i = 0; i < meshCount; ++i) meshes[i].deletePixels();
}

}  // namespace Graphics
}  // namespace Shared
