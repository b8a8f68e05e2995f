// Writing a model as a version-4 V3D file, converting its textures on request. The new file is
// written beside the old one and replaces it in one rename, so that a failure at any point leaves
// the old model and its textures as they were.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "model_io.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;
using Platform::RuntimeFlags;
using Util::formatText;

namespace {

constexpr uint8_t writtenVersion = 4;
// The model header holds the mesh count in 16 bits.
constexpr uint32_t maxMeshCount = 65535;

void put(unsigned char *&at, const void *value, std::size_t size) {
  std::memcpy(at, value, size);
  at += size;
}

void putVec3(unsigned char *&at, const Vec3f &v) {
  put(at, &v.x, sizeof(float));
  put(at, &v.y, sizeof(float));
  put(at, &v.z, sizeof(float));
}

bool isLink(const std::string &path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The model's temporary file, made afresh. Converted content may be downloaded: a link at that name
// would have its target overwritten and then be renamed over the model, so one is refused. A file
// that a failed save left there is replaced.
std::FILE *createTemporary(const std::string &temporary) {
  if (isLink(temporary)) {
    throw korvane_runtime_error("Cant open file for writing: [" + temporary +
                                "]: a link is in its place");
  }
  ::unlink(temporary.c_str());
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  std::FILE *file = descriptor >= 0 ? ::fdopen(descriptor, "wb") : nullptr;
  if (file == nullptr) {
    if (descriptor >= 0) ::close(descriptor);
    throw korvane_runtime_error("Cant open file for writing: [" + temporary + "]");
  }
  return file;
}

void writeImage(Pixmap2D &pixmap, const std::string &format, const std::string &file) {
  if (format == "tga") {
    pixmap.saveTga(file);
  } else if (format == "bmp") {
    pixmap.saveBmp(file);
  } else if (format == "jpg") {
    pixmap.saveJpg(file);
  } else if (format == "png") {
    pixmap.savePng(file);
  } else {
    throw korvane_runtime_error("Unsupported texture format: [" + format + "]");
  }
}

// The converted image is written to a new file beside its name and renamed into place, so that
// nothing is ever written through a link; a link at the name is refused, as for the model.
void writeConvertedImage(Pixmap2D &pixmap, const std::string &format, const std::string &file) {
  if (isLink(file)) {
    throw korvane_runtime_error("Cant open file for writing: [" + file +
                                "]: a link is in its place");
  }
  std::string temporary;
  const int descriptor = PlatformCommon::createFileBeside(file, temporary);
  if (descriptor < 0) throw korvane_runtime_error("Cant open file for writing: [" + file + "]");
  ::close(descriptor);
  try {
    writeImage(pixmap, format, temporary);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temporary.c_str());
    throw korvane_runtime_error("Cant replace texture file [" + file + "] with [" + temporary +
                                "]: " + std::strerror(renameErrno));
  }
}

}  // namespace

void Model::saveV3d(const std::string &path, const std::string &textureFormat, bool keepsmallest,
                    const std::string &textureRoot) {
  // Both would write a broken file: refused before anything is opened.
  if (meshCount > maxMeshCount) {
    throw korvane_runtime_error(formatText(
        "Cant save a model of %u meshes: a V3D file holds at most %u", meshCount, maxMeshCount));
  }
  for (uint32_t i = 0; i < meshCount; ++i) {
    if (meshes[i].getHasBuiltVBOs()) {
      throw korvane_runtime_error(formatText(
          "Cant save mesh %u of [%s]: its arrays live in buffer objects", i, path.c_str()));
    }
  }

  const std::string temporary = path + "cvt";
  std::unique_ptr<std::FILE, ModelIo::FileCloser> file(createTemporary(temporary));
  const std::string format = Util::toLowerCase(textureFormat);

  const unsigned char fileHeader[4] = {'V', '3', 'D', writtenVersion};
  std::fwrite(fileHeader, sizeof(fileHeader), 1, file.get());
  const uint16_t count = static_cast<uint16_t>(meshCount);
  const uint8_t type = 0;
  std::fwrite(&count, sizeof(count), 1, file.get());
  std::fwrite(&type, sizeof(type), 1, file.get());

  TextureDeleteList textureDeleteList;
  for (uint32_t i = 0; i < meshCount; ++i) {
    meshes[i].save(static_cast<int>(i), file.get(), textureManager, format, textureDeleteList,
                   keepsmallest, path, textureRoot);
  }

  // A full disk must not pass for a written model: the old one would be replaced by a torn one.
  const bool writeFailed = std::ferror(file.get()) != 0;
  const bool closeFailed = std::fclose(file.release()) != 0;
  if (writeFailed || closeFailed) {
    throw korvane_runtime_error("Cant write file: [" + temporary + "]");
  }

  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    throw korvane_runtime_error("Cant replace model file [" + path + "] with [" + temporary +
                                "]: " + std::strerror(errno));
  }
  for (const auto &entry : textureDeleteList) {
    if (std::remove(entry.first.c_str()) != 0 && errno != ENOENT) {
      std::printf("Cant remove superseded texture file [%s]: %s\n", entry.first.c_str(),
                  std::strerror(errno));
    }
  }
}

void Mesh::save(int meshIndex, std::FILE *file, TextureManager *manager,
                const std::string &textureFormat, TextureDeleteList &textureDeleteList,
                bool keepsmallest, const std::string &modelFile, const std::string &textureRoot) {
  if (hasBuiltVBOs) {
    throw korvane_runtime_error(
        formatText("Cant save mesh %d of [%s]: its arrays live in buffer objects", meshIndex,
                   modelFile.c_str()));
  }
  unsigned char header[ModelIo::meshHeaderSizeV4] = {};
  unsigned char *at = header;
  std::memcpy(at, name.data(), std::min(name.size(), mapPathSize));
  at += mapPathSize;
  put(at, &frameCount, sizeof(frameCount));
  put(at, &vertexCount, sizeof(vertexCount));
  put(at, &indexCount, sizeof(indexCount));
  putVec3(at, diffuseColor);
  putVec3(at, specularColor);
  put(at, &specularPower, sizeof(specularPower));
  put(at, &opacity, sizeof(opacity));
  const uint32_t properties = (customColor ? 1u : 0u) + (twoSided ? 2u : 0u) + (noSelect ? 4u : 0u);
  put(at, &properties, sizeof(properties));
  put(at, &textureFlags, sizeof(textureFlags));
  std::fwrite(header, sizeof(header), 1, file);

  if (RuntimeFlags::verbose) {
    std::printf(
        "Save, this = %p, Found meshTextureCount = %d, meshHeader.textures = %d meshIndex = %d\n",
        static_cast<void *>(this), meshTextureCount, static_cast<int>(textureFlags), meshIndex);
  }

  for (int i = 0; i < meshTextureCount; ++i) {
    if ((textureFlags & (1u << i)) == 0) continue;
    if (RuntimeFlags::verbose) {
      std::printf("Save, [%d] mesh texture ptr [%p]\n", i, static_cast<void *>(textures[i]));
    }
    const std::string fileName =
        textureNameToSave(meshIndex, i, manager, textureFormat, textureDeleteList, keepsmallest,
                          modelFile, textureRoot);
    if (fileName.size() > mapPathSize) {
      throw korvane_runtime_error("file.length() > mapPathSize, file.length() = " +
                                  std::to_string(fileName.size()));
    }
    unsigned char field[mapPathSize] = {};
    std::memcpy(field, fileName.data(), fileName.size());
    std::fwrite(field, sizeof(field), 1, file);
  }

  const std::size_t frameVertices = static_cast<std::size_t>(frameCount) * vertexCount;
  if (frameVertices > 0) {
    std::fwrite(vertices.get(), sizeof(Vec3f), frameVertices, file);
    std::fwrite(normals.get(), sizeof(Vec3f), frameVertices, file);
  }
  if (textureFlags != 0 && vertexCount > 0) {
    std::fwrite(texCoords.get(), sizeof(Vec2f), vertexCount, file);
  }
  if (indexCount > 0) std::fwrite(indices.get(), sizeof(uint32_t), indexCount, file);
}

std::string Mesh::textureNameToSave(int meshIndex, int i, TextureManager *manager,
                                    const std::string &textureFormat,
                                    TextureDeleteList &textureDeleteList, bool keepsmallest,
                                    const std::string &modelFile, const std::string &textureRoot) {
  Texture2D *texture = textures[i];
  // A texture that did not load keeps its name, so that the model still finds it once the file
  // is back.
  if (texture == nullptr) return textureNames[i];

  const std::string texturePath = texture->getPath();
  if (RuntimeFlags::verbose) std::printf("Save, Found mesh texture [%s]\n", texturePath.c_str());
  const std::string usedExtension = PlatformCommon::getFileExtension(texturePath);
  // The name as the file held it, relative to the model's folder, with the extension of the
  // image actually used (the reader may have found skin.png for skin.tga).
  std::string name =
      textureNames[i].empty() ? PlatformCommon::getFileNameFromPath(texturePath) : textureNames[i];
  if (!name.empty() && Util::toLowerCase(PlatformCommon::getFileExtension(name)) !=
                           Util::toLowerCase(usedExtension)) {
    name = ModelIo::replaceFinalExtension(name, usedExtension);
  }

  if (!textureFormat.empty() && Util::toLowerCase(usedExtension) != textureFormat) {
    const std::string modelFolder = PlatformCommon::getDirectoryFromPath(modelFile);
    const bool allowed =
        PlatformCommon::liesInFolder(texturePath, modelFolder) ||
        (!textureRoot.empty() && PlatformCommon::liesInFolder(texturePath, textureRoot));
    if (textureFormat != "tga" && textureFormat != "bmp" && textureFormat != "jpg" &&
        textureFormat != "png") {
      throw korvane_runtime_error("Unsupported texture format: [" + textureFormat + "]");
    }
    if (!allowed) {
      std::printf(
          "Warning: texture [%s] lies outside the model's folder [%s], it is kept unconverted\n",
          texturePath.c_str(), modelFolder.c_str());
      KORVANE_TRACE(Util::SystemFlags::debugError,
                    " texture [%s] lies outside the model's folder [%s], kept unconverted\n",
                    texturePath.c_str(), modelFolder.c_str());
    } else {
      const long originalSize = PlatformCommon::getFileSize(texturePath);
      const std::string newFile = ModelIo::replaceFinalExtension(texturePath, textureFormat);
      if (RuntimeFlags::verbose) {
        std::printf("Save, Convert from [%s] to [%s]\n", texturePath.c_str(), newFile.c_str());
      }
      writeConvertedImage(*texture->getPixmap(), textureFormat, newFile);
      const long newSize = PlatformCommon::getFileSize(newFile);
      // An original that is gone (converted by an earlier save) cannot be the smaller one: the
      // new image would otherwise be deleted with nothing left in its place.
      const bool discard =
          keepsmallest && PlatformCommon::fileExists(texturePath) && newSize > originalSize;
      if (discard) {
        if (RuntimeFlags::verbose) {
          std::printf("Texture will not be converted, keeping smallest texture [%s]\n",
                      texturePath.c_str());
        }
        ++textureDeleteList[newFile];
      } else {
        ++textureDeleteList[texturePath];
      }
      if (RuntimeFlags::verbose) {
        std::printf("Save, load new texture [%s] originalSize [%ld] newSize [%ld]\n",
                    newFile.c_str(), originalSize, newSize);
      }
      if (!discard) {
        bool ownedByNobody = false;
        // The manager keeps the new texture; the mesh goes on drawing its old one.
        const Texture2D *converted =
            loadMeshTexture(meshIndex, i, manager != nullptr ? manager : textureManager, newFile,
                            ModelIo::textureComponentCounts[i], ownedByNobody, false, nullptr, "",
                            modelFile, newFile);
        if (converted == nullptr) {
          throw korvane_runtime_error("Converted texture cannot be loaded: [" + newFile + "]");
        }
        name = ModelIo::replaceFinalExtension(name, textureFormat);
      }
    }
  }
  if (RuntimeFlags::verbose) std::printf("Save, new texture file [%s]\n", name.c_str());
  if (name.empty()) throw korvane_runtime_error("file.length() == 0");
  return name;
}

}  // namespace Graphics
}  // namespace Shared
