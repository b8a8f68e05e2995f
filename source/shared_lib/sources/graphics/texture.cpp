/*
 * Loads image files into the pixmaps behind the 1-D, 2-D, 3-D and cube textures and reports their
 * paths and sizes. Each load records the path, settles on four components if none were chosen, and
 * lets the pixmap do the reading. The path queries prefer what the pixmap recorded and fall back
 * to the texture's own copy.
 */
#include "graphics/texture.h"

#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {

using Util::SystemFlags;

// Shared by all textures rather than set for each one; both start switched off.
bool Texture::useTextureCompression = false;
bool Texture::enableATIHacks = false;

Texture::~Texture() = default;

// Texture1D

void Texture1D::load(const std::string &path) {
  // Recorded before loading, so that if the load throws, the texture still holds the name of the
  // file it tried.
  this->path = path;
  KORVANE_TRACE(SystemFlags::debugSystem, " this->path = [%s]\n", this->path.c_str());
  // A count of -1 means not chosen yet, and the image readers would then keep the file's own
  // count. Asking for four gives the same layout whatever the file holds.
  if (pixmap.getComponents() == -1) pixmap.init(4);
  pixmap.load(path);
  this->path = path;
}

std::string Texture1D::getPath() const {
  return pixmap.getPath().empty() ? path : pixmap.getPath();
}

int Texture1D::getTextureWidth() const {
  return pixmap.getW();
}

int Texture1D::getTextureHeight() const {
  // Gives -1 instead of a height, so callers must not multiply by it unchecked.
  return -1;
}

// Texture2D

void Texture2D::load(const std::string &path) {
  this->path = path;
  KORVANE_TRACE(SystemFlags::debugSystem, " this->path = [%s]\n", this->path.c_str());
  if (pixmap.getComponents() == -1) pixmap.init(4);
  pixmap.load(path);
  this->path = path;
}

std::string Texture2D::getPath() const {
  return pixmap.getPath().empty() ? path : pixmap.getPath();
}

int Texture2D::getTextureWidth() const {
  return pixmap.getW();
}

int Texture2D::getTextureHeight() const {
  return pixmap.getH();
}

// Texture3D

void Texture3D::loadSlice(const std::string &path, int slice) {
  // Each slice load overwrites this, leaving the path of the latest slice.
  this->path = path;
  KORVANE_TRACE(SystemFlags::debugSystem, " this->path = [%s]\n", this->path.c_str());
  // The depth the caller set survives: the first slice load sizes the whole volume from it.
  if (pixmap.getComponents() == -1) pixmap.init(pixmap.getD(), 4);
  pixmap.loadSlice(path, slice);
  this->path = path;
}

std::string Texture3D::getPath() const {
  return pixmap.getPath().empty() ? path : pixmap.getPath();
}

int Texture3D::getTextureWidth() const {
  return pixmap.getW();
}

int Texture3D::getTextureHeight() const {
  return pixmap.getH();
}

// TextureCube

void TextureCube::loadFace(const std::string &path, int face) {
  this->path = path;
  KORVANE_TRACE(SystemFlags::debugSystem, " this->path = [%s]\n", this->path.c_str());
  // Face 0 answers for the whole cube when deciding whether a component count was chosen.
  if (pixmap.getFace(0)->getComponents() == -1) pixmap.init(4);
  pixmap.loadFace(path, face);
  this->path = path;
}

// Joins the paths of the loaded faces in face order and skips empty ones: a.png on face 0 and
// c.png on face 2 give "a.png,c.png". TextureManager::getTexture compares against this joined
// text, so one face's path does not find a cube with several.
std::string TextureCube::getPath() const {
  std::string joined;
  for (int face = 0; face < cubeFaceCount; ++face) {
    const std::string &facePath = pixmap.getPath(face);
    if (facePath.empty()) continue;
    if (!joined.empty()) joined += ",";
    joined += facePath;
  }
  return joined.empty() ? path : joined;
}

int TextureCube::getTextureWidth() const {
  return -1;
}

int TextureCube::getTextureHeight() const {
  return -1;
}

}  // namespace Graphics
}  // namespace Shared
