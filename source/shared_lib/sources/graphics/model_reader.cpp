// Reading one mesh of a V3D file, version 4, 3 or 2. Every count is checked against what the file
// has left before the mesh allocates, and every index against the vertex count.
#include <cstdio>

#include "graphics/model.h"
#include "model_io.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/byte_reader.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;
using Platform::RuntimeFlags;
using Util::ByteReader;
using Util::formatText;

namespace {

// A version-3 colour frame: diffuse colour, then opacity.
constexpr std::size_t colorFrameSize = 16;
// readArray copies file bytes straight into Vec3f and Vec2f arrays, so padding in either type
// would shift the elements after the first.
static_assert(sizeof(Vec3f) == 12 && sizeof(Vec2f) == 8, "arrays are read as packed floats");

// Properties bits of version 4.
constexpr uint32_t propertyCustomColor = 1;
// Mesh::save writes the same three bits: a properties value of 5 loads as customColor and noSelect
// with twoSided off.
constexpr uint32_t propertyTwoSided = 2;
constexpr uint32_t propertyNoSelect = 4;
// Properties bits of version 3.
constexpr uint32_t propertyV3NoTexture = 1;
// Only this bit has the same value as in version 4. Here 1 means the mesh has no texture, and 4 is
// custom colour where version 4 has no-select, so a value of 5 gives an untextured mesh with
// custom colour.
constexpr uint32_t propertyV3TwoSided = 2;
constexpr uint32_t propertyV3CustomColor = 4;

// Whole records of recordSize bytes that remain: what fread would have returned.
std::size_t recordsLeft(const ByteReader &file, std::size_t recordSize) {
  // The division rounds down: 30 bytes left and 12-byte records give 2. The figure serves only the
  // error texts.
  return static_cast<std::size_t>(file.remaining() / recordSize);
}

// Reads into named locals because C++ does not fix the order in which function arguments are
// evaluated; three f32 calls inside the constructor's parentheses could swap x and z.
Vec3f readVec3(ByteReader &file) {
  const float x = file.f32();
  const float y = file.f32();
  const float z = file.f32();
  return Vec3f(x, y, z);
}

// A non-empty array of count items that the file must hold in full.
void readArray(ByteReader &file, void *out, uint64_t count, std::size_t itemSize, uint32_t first,
               uint32_t second, ModelIo::ReadSite site) {
  if (count == 0) return;
  // Dividing what is left, rather than multiplying count by itemSize, keeps the test free of
  // overflow. With 100 bytes left and 12-byte items, a count of 8 passes and 9 throws.
  if (count > file.remaining() / itemSize) {
    throw korvane_runtime_error(formatText("fread returned wrong size = %zu [%u][%u] on line: %d.",
                                           recordsLeft(file, itemSize), first, second,
                                           static_cast<int>(site)));
  }
  file.read(out, static_cast<std::size_t>(count * itemSize));
}

// An empty folder stays empty, so a texture name joined to it remains relative instead of becoming
// a path from the root.
std::string withTrailingSlash(const std::string &folder) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
  return folder + "/";
}

// Versions 3 and 2 keep normals per vertex frame.
void checkOldNormalFrames(int version, uint32_t vertexFrames, uint32_t normalFrames, int meshIndex,
                          const std::string &modelFile) {
  // initChecked takes a single frame count and readVerticesAndNormals uses it for both arrays, so
  // a differing normal count would put the reads after the normals at the wrong offset.
  if (normalFrames == vertexFrames) return;
  throw korvane_runtime_error(
      formatText("Old v%d model: vertex frame count different from normal frame count [v = %d, "
                 "n = %d] meshIndex = %d modelFile [%s]",
                 version, static_cast<int>(vertexFrames), static_cast<int>(normalFrames), meshIndex,
                 modelFile.c_str()),
      true);
}

// The first colour frame gives the mesh its colour: versions 3 and 2 need one.
void checkOldColorFrames(int version, uint32_t colorFrames, int meshIndex,
                         const std::string &modelFile) {
  if (colorFrames != 0) return;
  throw korvane_runtime_error(
      formatText("Old v%d model: color frame count is 0 meshIndex = %d modelFile [%s]", version,
                 meshIndex, modelFile.c_str()),
      true);
}

// The counts that open a version-3 and a version-2 mesh header alike.
struct OldMeshCounts {
  uint32_t vertexFrames;
  uint32_t normalFrames;
  uint32_t texCoordFrames;
  uint32_t colorFrames;
  // Vertices per frame, passed to initChecked as vertexTotal: 3 vertexFrames of 100 points take
  // 300 positions and 300 normals.
  uint32_t points;
  uint32_t indices;
};

// Checks that the whole header remains before reading its counts.
OldMeshCounts readOldCounts(ByteReader &file, ModelIo::ReadSite site) {
  // The 92 bytes cover more than the six counts: 24 bytes are read here, and the other 68 by
  // loadV3 or loadV2 without a further check.
  if (file.remaining() < ModelIo::meshHeaderSizeOld) throw ModelIo::shortRead(0, site);
  OldMeshCounts counts{};
  counts.vertexFrames = file.u32();
  counts.normalFrames = file.u32();
  counts.texCoordFrames = file.u32();
  counts.colorFrames = file.u32();
  counts.points = file.u32();
  counts.indices = file.u32();
  return counts;
}

}  // namespace

// Runs once the header is read and before any array is, so file.remaining() is an upper limit for
// what the arrays may take. The counts are stored only after the check has passed, and init(),
// which takes no arguments, has to follow those assignments.
void Mesh::initChecked(uint32_t frames, uint32_t vertexTotal, uint32_t indexTotal, bool textured,
                       const ByteReader &file, int meshIndex, const std::string &modelFile) {
  const uint64_t left = file.remaining();
  // Widened to 64 bits before multiplying: 65536 frames of 65536 vertices would come to 0 in 32
  // bits and pass the test below.
  const uint64_t frameVertices = static_cast<uint64_t>(frames) * vertexTotal;
  // Each array on its own must fit in what is left; a file cut short inside the arrays is told
  // apart when they are read. The texture coordinates are allocated even for untextured meshes.
  const bool tooLarge = frameVertices > left / sizeof(Vec3f) ||
                        (textured && vertexTotal > left / sizeof(Vec2f)) ||
                        (!textured && frames == 0 && vertexTotal > left / sizeof(Vec2f)) ||
                        indexTotal > left / sizeof(uint32_t);
  // The frames == 0 case is tested apart because the product is then 0 and puts no limit on
  // vertexTotal. With one frame or more, vertexTotal is already held to left / 12. For example,
  // 1200 bytes left allow 100 frame vertices: 2 frames of 50 pass, 2 of 51 are refused.
  if (tooLarge) {
    throw korvane_runtime_error(
        formatText("Mesh counts larger than the file: frameCount = %u vertexCount = %u "
                   "indexCount = %u with %llu bytes left meshIndex = %d modelFile [%s]",
                   frames, vertexTotal, indexTotal, static_cast<unsigned long long>(left),
                   meshIndex, modelFile.c_str()),
        true);
  }
  frameCount = frames;
  vertexCount = vertexTotal;
  indexCount = indexTotal;
  init();
}

// Positions of all frames come first, then normals of all frames, in the order Mesh::save writes
// them. initChecked tested each array alone, so the second can still run short: 100 vertices fit
// in 1200 bytes, but their normals then find nothing.
void Mesh::readVerticesAndNormals(ByteReader &file) {
  const uint64_t count = static_cast<uint64_t>(frameCount) * vertexCount;
  readArray(file, vertices.get(), count, sizeof(Vec3f), frameCount, vertexCount,
            ModelIo::siteVertices);
  readArray(file, normals.get(), count, sizeof(Vec3f), frameCount, vertexCount,
            ModelIo::siteNormals);
}

// One set serves all frames, so the count is vertexCount alone; frameCount goes along only for the
// error text.
void Mesh::readTexCoords(ByteReader &file) {
  readArray(file, texCoords.get(), vertexCount, sizeof(Vec2f), frameCount, vertexCount,
            ModelIo::siteTexCoords);
}

void Mesh::readIndices(ByteReader &file, int meshIndex, const std::string &modelFile) {
  if (indexCount > 0) {
    if (indexCount > file.remaining() / sizeof(uint32_t)) {
      throw korvane_runtime_error(formatText("fread returned wrong size = %zu [%u] on line: %d.",
                                             recordsLeft(file, sizeof(uint32_t)), indexCount,
                                             static_cast<int>(ModelIo::siteIndices)));
    }
    file.read(indices.get(), static_cast<std::size_t>(indexCount) * sizeof(uint32_t));
  }
  for (uint32_t i = 0; i < indexCount; ++i) {
    // A vertexCount of 4 admits indices 0 to 3. With a vertexCount of 0 no index is valid, so a
    // mesh with indices but no vertices is refused at i = 0.
    if (indices[i] >= vertexCount) {
      throw korvane_runtime_error(
          formatText("Mesh index out of range: indices[%u] = %u, vertexCount = %u meshIndex = %d "
                     "modelFile [%s]",
                     i, indices[i], vertexCount, meshIndex, modelFile.c_str()),
          true);
    }
  }
}

// Reads a version-4 mesh in file order: header, one name field per texture bit, positions,
// normals, texture coordinates, indices. No offsets are stored, so each part must be consumed in
// full, even one that goes unused, or whatever follows would be read from the wrong byte. After a
// throw the mesh may be partly filled, but it has no indices.
void Mesh::load(int meshIndex, const std::string &folder, ByteReader &file, TextureManager *manager,
                bool deletePixelsAfterLoad, LoadedFileList *loadedFileList,
                const std::string &sourceLoader, const std::string &modelFile) {
  try {
    textureManager = manager;
    // This one test covers the reads down to textureBits: 64 bytes of name, 12 of counts, 24 of
    // colours and 16 for power, opacity, properties and texture bits make 116.
    if (file.remaining() < ModelIo::meshHeaderSizeV4)
      throw ModelIo::shortRead(0, ModelIo::siteMeshHeader);
    const std::string headerName = file.text(mapPathSize);
    const uint32_t frames = file.u32();
    const uint32_t vertexTotal = file.u32();
    const uint32_t indexTotal = file.u32();
    const Vec3f diffuse = readVec3(file);
    const Vec3f specular = readVec3(file);
    const float power = file.f32();
    const float headerOpacity = file.f32();
    const uint32_t properties = file.u32();
    const uint32_t textureBits = file.u32();

    name = headerName;
    initChecked(frames, vertexTotal, indexTotal, textureBits != 0, file, meshIndex, modelFile);

    customColor = (properties & propertyCustomColor) != 0;
    twoSided = (properties & propertyTwoSided) != 0;
    noSelect = (properties & propertyNoSelect) != 0;
    diffuseColor = diffuse;
    specularColor = specular;
    specularPower = power;
    opacity = headerOpacity;
    // Other values pass through unchanged. The replacement stays in the mesh, so saving it later
    // writes 1.
    if (opacity == 0.0f) {
      opacity = 1.0f;
      if (RuntimeFlags::verbose) {
        std::printf("found a mesh with opacity=0 in header, using opacity=1 to see it now \n");
        std::printf("file: %s\n", modelFile.c_str());
      }
    }

    // A bit at or beyond meshTextureCount has no name field, yet any nonzero value makes texture
    // coordinates be expected, both here and in Mesh::save.
    textureFlags = textureBits;
    if (RuntimeFlags::verbose) {
      std::printf("Load v4, this = %p Found meshHeader.textures = %d meshIndex = %d\n",
                  static_cast<void *>(this), static_cast<int>(textureBits), meshIndex);
    }

    const std::string textureFolder = withTrailingSlash(folder);
    for (int i = 0; i < meshTextureCount; ++i) {
      const uint32_t flag = 1u << i;
      // Names are stored only for set bits and without gaps: textureBits of 5 means two fields,
      // for i = 0 and then i = 2.
      if ((textureBits & flag) == 0) continue;
      if (file.remaining() < mapPathSize) {
        throw korvane_runtime_error(formatText(
            "fread returned wrong size = %zu [%u] on line: %d.", static_cast<std::size_t>(0),
            static_cast<unsigned>(mapPathSize), static_cast<int>(ModelIo::siteTextureName)));
      }
      // Stored in the file's own case, because textureNameToSave works from this name; only the
      // lookup path is lower-cased. It is read even without a manager, to move past the field.
      textureNames[i] = file.text(mapPathSize);
      const std::string mapPath = textureFolder + Util::toLowerCase(textureNames[i]);
      if (RuntimeFlags::verbose) {
        std::printf(
            "mapPath [%s] meshHeader.textures = %d flag = %d (meshHeader.textures & flag) = %d "
            "meshIndex = %d i = %d\n",
            mapPath.c_str(), static_cast<int>(textureBits), static_cast<int>(flag),
            static_cast<int>(textureBits & flag), meshIndex, i);
      }
      if (manager != nullptr) {
        textures[i] = loadMeshTexture(
            meshIndex, i, manager, mapPath, ModelIo::textureComponentCounts[i], texturesOwned[i],
            deletePixelsAfterLoad, loadedFileList, sourceLoader, modelFile, textureFolder);
      }
    }

    readVerticesAndNormals(file);
    if (textureBits != 0) readTexCoords(file);
    readIndices(file, meshIndex, modelFile);

    // Comes after readIndices, so it runs on filled arrays and on indices already checked against
    // vertexCount.
    if (textures[mtNormal] != nullptr) computeTangents();
  } catch (...) {
    dropIndices();
    throw;
  }
}

void Mesh::dropIndices() {
  // A mesh that failed to load draws nothing: no index can point outside what was read.
  indices.reset();
  // Cleared together with the array, so that code bounded by indexCount, such as the last write in
  // Mesh::save, does not touch the released storage.
  indexCount = 0;
}

// The shared tail of versions 3 and 2: positions, normals, texture coordinate sets, colour frames,
// indices. It relies on initChecked having set the counts and on colorFrames being at least 1.
void Mesh::loadOldArrays(int version, uint32_t texCoordFrames, uint32_t colorFrames, bool textured,
                         ByteReader &file, int meshIndex, const std::string &modelFile) {
  readVerticesAndNormals(file);
  if (textured) {
    // Every set lands in the same array, so the last one remains. Empty sets read nothing, so a
    // huge set count with no vertices is not looped through.
    const uint32_t sets = version == 2 ? 1 : texCoordFrames;
    // Each pass takes vertexCount * 8 bytes, so a set count too large for the file ends in
    // readArray's throw. Three sets of 10 vertices consume 240 bytes, and the last 80 stay in
    // texCoords.
    for (uint32_t s = 0; s < sets && vertexCount > 0; ++s) {
      readArray(file, texCoords.get(), vertexCount, sizeof(Vec2f), texCoordFrames, vertexCount,
                ModelIo::siteTexCoords);
    }
  }
  if (file.remaining() < colorFrameSize) throw ModelIo::shortRead(0, ModelIo::siteColor);
  diffuseColor = readVec3(file);
  opacity = file.f32();
  // checkOldColorFrames has ruled out 0, which would wrap here to 4294967295. With 5 colour frames
  // the first is used and 64 bytes are skipped.
  const uint64_t skipped = static_cast<uint64_t>(colorFrames - 1) * colorFrameSize;
  if (skipped > file.remaining()) {
    // The 1 stands for the frame already read: if 5 are declared and 40 bytes remain, 2 more whole
    // frames fit and the text reports 3.
    throw ModelIo::shortRead(1 + recordsLeft(file, colorFrameSize), ModelIo::siteColor);
  }
  file.skip(skipped);
  readIndices(file, meshIndex, modelFile);
}

void Mesh::loadOldDiffuseTexture(int version, int meshIndex, const std::string &folder,
                                 const std::string &texName, uint32_t properties,
                                 TextureManager *manager, bool deletePixelsAfterLoad,
                                 LoadedFileList *loadedFileList, const std::string &sourceLoader,
                                 const std::string &modelFile) {
  texturePaths[mtDiffuse] = Util::toLowerCase(texName);
  const std::string textureFolder = withTrailingSlash(folder);
  const std::string mapPath = textureFolder + texturePaths[mtDiffuse];
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " v%d model texture [%s] meshIndex = %d modelFile [%s]\n",
                KORVANE_LOCATION_ARGS, version, mapPath.c_str(), meshIndex, modelFile.c_str());
  }
  textures[mtDiffuse] = findOrLoadTexture(
      manager, mapPath, ModelIo::textureComponentCounts[mtDiffuse], texturesOwned[mtDiffuse],
      deletePixelsAfterLoad, loadedFileList, sourceLoader, modelFile, textureFolder, nullptr);
  // A missing texture is not a failure: it is traced and the mesh loads on with a null pointer.
  // textureFlags keeps its bit, so the coordinates are still read and a later save still writes
  // the name.
  if (textures[mtDiffuse] != nullptr) return;
  if (version == 3) {
    KORVANE_TRACE(Util::SystemFlags::debugError,
                  " Error v3 model is missing texture [%s] meshHeader.properties = %d meshIndex = "
                  "%d modelFile [%s]\n",
                  mapPath.c_str(), static_cast<int>(properties), meshIndex, modelFile.c_str());
  } else {
    KORVANE_TRACE(Util::SystemFlags::debugError,
                  " Error v2 model is missing texture [%s] meshIndex = %d modelFile [%s]\n",
                  mapPath.c_str(), meshIndex, modelFile.c_str());
  }
}

// The header is 24 bytes of counts, 4 of properties and 64 of texture name. It holds no specular
// values, so those members are left alone, while diffuse colour and opacity come later from the
// first colour frame.
void Mesh::loadV3(int meshIndex, const std::string &folder, ByteReader &file,
                  TextureManager *manager, bool deletePixelsAfterLoad,
                  LoadedFileList *loadedFileList, const std::string &sourceLoader,
                  const std::string &modelFile) {
  try {
    textureManager = manager;
    const OldMeshCounts counts = readOldCounts(file, ModelIo::siteMeshHeaderV3);
    const uint32_t properties = file.u32();
    const std::string texName = file.text(mapPathSize);

    // Both checks stand before initChecked, so a header they refuse allocates nothing.
    checkOldNormalFrames(3, counts.vertexFrames, counts.normalFrames, meshIndex, modelFile);
    checkOldColorFrames(3, counts.colorFrames, meshIndex, modelFile);
    const bool textured = (properties & propertyV3NoTexture) == 0;
    initChecked(counts.vertexFrames, counts.points, counts.indices, textured, file, meshIndex,
                modelFile);
    texCoordFrameCount = counts.texCoordFrames;

    twoSided = (properties & propertyV3TwoSided) != 0;
    customColor = (properties & propertyV3CustomColor) != 0;
    noSelect = false;
    // Put in version-4 form, where bit 0 stands for texture slot 0. With 0, Mesh::save leaves out
    // the texture coordinates as well as the names.
    textureFlags = textured ? 1 : 0;
    if (textured) textureNames[mtDiffuse] = texName;

    if (RuntimeFlags::verbose) {
      std::printf(
          "Load v3, this = %p Found meshHeader.properties = %d, textureFlags = %d, texName [%s] "
          "mtDiffuse = %d meshIndex = %d modelFile [%s]\n",
          static_cast<void *>(this), static_cast<int>(properties), static_cast<int>(textureFlags),
          Util::toLowerCase(texName).c_str(), mtDiffuse, meshIndex, modelFile.c_str());
    }
    if (textured && manager != nullptr) {
      loadOldDiffuseTexture(3, meshIndex, folder, texName, properties, manager,
                            deletePixelsAfterLoad, loadedFileList, sourceLoader, modelFile);
    }
    loadOldArrays(3, counts.texCoordFrames, counts.colorFrames, textured, file, meshIndex,
                  modelFile);
  } catch (...) {
    dropIndices();
    throw;
  }
}

// Follows the same steps as loadV3 with a different header: 24 bytes of counts, 1 texture byte, 2
// unused, 64 of name and 1 of padding, again 92. The skipped bytes have to be consumed, or the
// positions would be read from the wrong offset.
void Mesh::loadV2(int meshIndex, const std::string &folder, ByteReader &file,
                  TextureManager *manager, bool deletePixelsAfterLoad,
                  LoadedFileList *loadedFileList, const std::string &sourceLoader,
                  const std::string &modelFile) {
  try {
    textureManager = manager;
    const OldMeshCounts counts = readOldCounts(file, ModelIo::siteMeshHeaderV2);
    const uint8_t hasTexture = file.u8();
    constexpr std::size_t unusedBytes = 2;
    file.skip(unusedBytes);
    const std::string texName = file.text(mapPathSize);
    constexpr std::size_t paddingBytes = 1;
    file.skip(paddingBytes);

    checkOldNormalFrames(2, counts.vertexFrames, counts.normalFrames, meshIndex, modelFile);
    // loadOldArrays reads a single set for version 2, so a textured mesh with another count would
    // have its colour and indices read from the wrong place. The rule is applied to untextured
    // meshes too.
    if (counts.texCoordFrames != 1) {
      throw korvane_runtime_error(
          formatText("Old v2 model: texture coord frame count is not 1 [t = %d] meshIndex = %d "
                     "modelFile [%s]",
                     static_cast<int>(counts.texCoordFrames), meshIndex, modelFile.c_str()),
          true);
    }
    checkOldColorFrames(2, counts.colorFrames, meshIndex, modelFile);
    const bool textured = hasTexture != 0;
    initChecked(counts.vertexFrames, counts.points, counts.indices, textured, file, meshIndex,
                modelFile);
    texCoordFrameCount = counts.texCoordFrames;

    // This header has no property bits, so the three flags are set outright.
    twoSided = false;
    customColor = false;
    noSelect = false;
    textureFlags = textured ? 1 : 0;
    if (textured) textureNames[mtDiffuse] = texName;

    if (RuntimeFlags::verbose) {
      std::printf(
          "Load v2, this = %p Found meshHeader.hasTexture = %d, texName [%s] mtDiffuse = %d "
          "meshIndex = %d modelFile [%s]\n",
          static_cast<void *>(this), static_cast<int>(hasTexture),
          Util::toLowerCase(texName).c_str(), mtDiffuse, meshIndex, modelFile.c_str());
    }
    if (textured && manager != nullptr) {
      // The 0 stands in the place of properties, which only the version-3 trace prints.
      loadOldDiffuseTexture(2, meshIndex, folder, texName, 0, manager, deletePixelsAfterLoad,
                            loadedFileList, sourceLoader, modelFile);
    }
    loadOldArrays(2, counts.texCoordFrames, counts.colorFrames, textured, file, meshIndex,
                  modelFile);
  } catch (...) {
    dropIndices();
    throw;
  }
}

}  // namespace Graphics
}  // namespace Shared
