// Finding, loading and releasing the textures of a mesh.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "model_io.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {

using Platform::RuntimeFlags;
using PlatformCommon::fileExists;

namespace {

// The other image extensions tried, in this order, when a texture's file does not open.
constexpr const char *fallbackExtensions[] = {"png", "jpg", "tga", "bmp"};

// The backslash counts as well, so that paths written in the Windows manner split into folders on
// every platform.
bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// One folder entry whose name equals segment ignoring letter case, the first in byte order; ""
// when there is none.
std::string entryIgnoringCase(const std::string &folder, const std::string &segment) {
  namespace fs = std::filesystem;
  const std::string wanted = Util::toLowerCase(segment);
  std::vector<std::string> matches;
  std::error_code error;
  // The error_code overloads do not throw: a folder that is missing or unreadable just ends the
  // loop, and the matches found so far still count.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (Util::toLowerCase(entry) == wanted) matches.push_back(entry);
  }
  if (matches.empty()) return "";
  // Directory order is unspecified, so taking the smallest name keeps the choice repeatable:
  // "SKIN.TGA" wins over "Skin.tga".
  return *std::min_element(matches.begin(), matches.end());
}

// The file that path names on a file system that ignored letter case after exactPrefix, ""
// when there is none. Models made where letter case does not matter name "Skin.TGA" as
// "skin.tga"; their folders may differ in case as well.
std::string resolveIgnoringCase(const std::string &path, const std::string &exactPrefix) {
  // An exact match wins and spares the folder scans.
  if (fileExists(path)) return path;
  if (path.compare(0, exactPrefix.size(), exactPrefix) != 0) return "";
  // The prefix is taken over as it stands and only the rest is looked up. With prefix "models/",
  // the path "models/Orc/skin.tga" first seeks "Orc" in "models/", finds say "orc", then seeks
  // "skin.tga" in "models/orc/".
  std::string resolved = exactPrefix;
  std::size_t start = exactPrefix.size();
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string segment = path.substr(start, end - start);
    // These segments never appear as directory entries, so a lookup would fail. An empty one comes
    // from a leading or doubled separator.
    if (segment.empty() || segment == "." || segment == "..") {
      resolved += segment;
    } else {
      const std::string entry = entryIgnoringCase(resolved, segment);
      if (entry.empty()) return "";
      resolved += entry;
    }
    if (end >= path.size()) break;
    // Whatever separator stood here, the result gets a forward slash.
    resolved += '/';
    start = end + 1;
  }
  return fileExists(resolved) ? resolved : "";
}

}  // namespace

// Wraps findOrLoadTexture with the messages. A texture that cannot be found is only traced and
// comes back as null, so the mesh can go on without it; an error while reading a file that was
// found still propagates.
Texture2D *Mesh::loadMeshTexture(int meshIndex, int textureIndex, TextureManager *manager,
                                 const std::string &textureFile, int componentCount, bool &owned,
                                 bool deletePixelsAfterLoad, LoadedFileList *loadedFileList,
                                 const std::string &sourceLoader, const std::string &modelFile,
                                 const std::string &exactPrefix) {
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_FUNCTION_ONLY_FORMAT " #1 load texture [%s] modelFile [%s]\n",
                KORVANE_FUNCTION_ARGS, textureFile.c_str(), modelFile.c_str());
  }
  // Taken here so that the later numbered messages name this function and not the one that prints
  // them.
  const Util::SourceSite here = KORVANE_HERE;
  Texture2D *texture =
      findOrLoadTexture(manager, textureFile, componentCount, owned, deletePixelsAfterLoad,
                        loadedFileList, sourceLoader, modelFile, exactPrefix, &here);
  if (texture == nullptr) {
    KORVANE_TRACE(Util::SystemFlags::debugError,
                  " Error v4 model is missing texture [%s] textureFlags = %d meshIndex = %d "
                  "textureIndex = %d modelFile [%s]\n",
                  textureFile.c_str(), static_cast<int>(textureFlags), meshIndex, textureIndex,
                  modelFile.c_str());
  }
  return texture;
}

// Asks the manager first, then looks for the file itself, then for the same name with other
// extensions. owned is set to true only for a texture created here and is otherwise left alone, so
// the caller must start it at false. A null numberedFor silences the numbered messages.
Texture2D *Mesh::findOrLoadTexture(TextureManager *manager, const std::string &textureFile,
                                   int componentCount, bool &owned, bool deletePixelsAfterLoad,
                                   LoadedFileList *loadedFileList, const std::string &sourceLoader,
                                   const std::string &modelFile, const std::string &exactPrefix,
                                   const Util::SourceSite *numberedFor) {
  if (manager == nullptr) return nullptr;
  // The cast also gives null for a texture of another kind, in which case the search goes on to
  // the disk.
  if (auto *found = dynamic_cast<Texture2D *>(manager->getTexture(textureFile))) return found;

  std::string path = resolveIgnoringCase(textureFile, exactPrefix);
  if (path.empty()) {
    const std::string current = Util::toLowerCase(PlatformCommon::getFileExtension(textureFile));
    for (const char *extension : fallbackExtensions) {
      // This extension has just failed. For "skin.bmp" the loop tries png, jpg and tga.
      if (current == extension) continue;
      path =
          resolveIgnoringCase(ModelIo::replaceFinalExtension(textureFile, extension), exactPrefix);
      if (!path.empty()) break;
    }
  }
  const std::string shown = path.empty() ? textureFile : path;
  const bool numbered = numberedFor != nullptr && RuntimeFlags::verbose;
  if (numbered) {
    std::printf(KORVANE_FUNCTION_ONLY_FORMAT " #2 load texture [%s]\n",
                KORVANE_SITE_FUNCTION_ARGS(*numberedFor), shown.c_str());
  }
  if (path.empty()) {
    if (numbered) {
      std::printf(KORVANE_FUNCTION_ONLY_FORMAT " #3 cannot load texture [%s] modelFile [%s]\n",
                  KORVANE_SITE_FUNCTION_ARGS(*numberedFor), shown.c_str(), modelFile.c_str());
    }
    return nullptr;
  }
  if (numbered) {
    std::printf(KORVANE_FUNCTION_ONLY_FORMAT " #3 load texture [%s] modelFile [%s]\n",
                KORVANE_SITE_FUNCTION_ARGS(*numberedFor), path.c_str(), modelFile.c_str());
  }
  Texture2D *texture = manager->newTexture2D();
  // Without a graphics factory there is nothing to load into.
  if (texture == nullptr) return nullptr;
  // Must come before load, because the readers take the wanted component count from the pixmap.
  // With -1 the count is left as it is.
  if (componentCount != -1) texture->getPixmap()->init(componentCount);
  try {
    texture->load(path);
  } catch (...) {
    // owned is still unset at this point, so releaseTextures would not end this texture; it has to
    // be done before the error goes on.
    manager->endTexture(texture, false);
    throw;
  }
  if (loadedFileList != nullptr) (*loadedFileList)[path].emplace_back(sourceLoader, sourceLoader);
  owned = true;
  manager->initTexture(texture);
  // Only after initTexture, which would otherwise find the pixels gone.
  if (deletePixelsAfterLoad) texture->deletePixels();
  return texture;
}

// Ends only the textures this mesh created; those found in the manager may be in use by other
// meshes. Clearing the slot and its flag keeps a second call from ending a texture twice.
void Mesh::releaseTextures() {
  if (textureManager == nullptr) return;
  for (int i = 0; i < meshTextureCount; ++i) {
    if (texturesOwned[i] && textures[i] != nullptr) {
      textureManager->endTexture(textures[i], false);
      textures[i] = nullptr;
      texturesOwned[i] = false;
    }
  }
}

// Reaches textures shared through the manager too, so their pixels are gone for the other meshes
// as well.
void Mesh::deletePixels() {
  for (Texture2D *texture : textures) {
    if (texture != nullptr) texture->deletePixels();
  }
}

}  // namespace Graphics
}  // namespace Shared
