// The pixmaps' loads and saves, which choose a reader or writer by the file's extension.
#include "graphics/file_reader.h"
#include "graphics/image_readers.h"
#include "graphics/pixmap.h"
#include "graphics/pixmap_io.h"
#include "platform/common/korvane_runtime_error.h"
#include "slice_target.h"
#include "util/conversion.h"
#include "util/path_names.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;

namespace {

// Exists for the side effect of its initialiser: the readers are registered during static
// initialisation, and FileReader's readPath serves the loads below.
[[maybe_unused]] const bool readersRegistered = registerImageReaders();

[[noreturn]] void throwUnknownExtension(const std::string &extension) {
  throw korvane_runtime_error("Unknown pixmap extension: " + extension);
}

void saveWith(PixmapIo &&io, const Pixmap2D &pixmap, const std::string &path) {
  // Checked before the file is opened, because opening for writing would already have emptied an
  // existing file.
  if (pixmap.getPixels() == nullptr) {
    throw korvane_runtime_error("Can't save a pixmap without pixels: " + path);
  }
  io.openWrite(path, pixmap.getW(), pixmap.getH(), pixmap.getComponents());
  io.write(pixmap.getPixels());
  // Closed explicitly so that an error in flushing the last bytes is thrown to the caller of the
  // save.
  io.close();
}

}  // namespace

// Pixmap1D

void Pixmap1D::load(const std::string &path) {
  const std::string extension = Util::getFileExtension(path);
  if (extension == "bmp") {
    loadBmp(path);
  } else if (extension == "tga") {
    loadTga(path);
  } else {
    throwUnknownExtension(extension);
  }
  this->path = path;
}

void Pixmap1D::loadBmp(const std::string &path) {
  this->path = path;
  PixmapIoBmp io;
  io.openRead(path);
  // The 3 applies only when the pixmap has no component count yet.
  loadRow(io, 3);
}

void Pixmap1D::loadTga(const std::string &path) {
  this->path = path;
  PixmapIoTga io;
  io.openRead(path);
  // With no count chosen, the pixmap takes the file's own number of components.
  loadRow(io, io.getComponents());
}

// Accepts a single row or a single column: an image of 1 x 256 gives a length of 256. The file
// must already be open for reading, as the size comes from its header.
void Pixmap1D::loadRow(PixmapIo &io, int defaultComponents) {
  int length;
  if (io.getH() == 1) {
    length = io.getW();
  } else if (io.getW() == 1) {
    length = io.getH();
  } else {
    throw korvane_runtime_error("One of the texture dimensions must be 1");
  }
  // A count set beforehand is kept, and the reader converts the file's pixels to it.
  if (components == -1) components = defaultComponents;
  // The first load allocates; later ones overwrite the same array and so must have the same
  // length.
  if (pixels == nullptr) {
    init(length, components);
  } else if (length != w) {
    throwImageMismatch(path, io.getW(), io.getH(), w, 1);
  }
  io.read(pixels.get(), components);
}

// Pixmap2D

void Pixmap2D::load(const std::string &path) {
  FileReader<Pixmap2D>::readPath(path, this);
  // Reached only when the read succeeded, so a failed load leaves the former path.
  this->path = path;
}

void Pixmap2D::save(const std::string &path) {
  const std::string extension = Util::getFileExtension(path);
  // The comparison ignores case, while the error message shows the extension as it was given.
  const std::string lower = Util::toLowerCase(extension);
  if (lower == "bmp") {
    saveBmp(path);
  } else if (lower == "tga") {
    saveTga(path);
  } else if (lower == "jpg") {
    saveJpg(path);
  } else if (lower == "png") {
    savePng(path);
  } else {
    throwUnknownExtension(extension);
  }
}

void Pixmap2D::saveBmp(const std::string &path) {
  saveWith(PixmapIoBmp(), *this, path);
}

void Pixmap2D::saveTga(const std::string &path) {
  saveWith(PixmapIoTga(), *this, path);
}

void Pixmap2D::saveJpg(const std::string &path) {
  saveWith(PixmapIoJpg(), *this, path);
}

void Pixmap2D::savePng(const std::string &path) {
  saveWith(PixmapIoPng(), *this, path);
}

// Pixmap3D

void Pixmap3D::loadSlice(const std::string &path, int slice) {
  // readPath receives just the path and this pixmap, so the slice number travels in the field and
  // has to be set first.
  this->slice = slice;
  const std::string extension = Util::getFileExtension(path);
  if (extension == "png" || extension == "tga") {
    this->path = path;
    FileReader<Pixmap3D>::readPath(path, this);
  } else if (extension == "bmp") {
    loadSliceBmp(path, slice);
  } else {
    throwUnknownExtension(extension);
  }
  this->path = path;
}

void Pixmap3D::loadSliceBmp(const std::string &path, int slice) {
  this->path = path;
  PixmapIoBmp io;
  io.openRead(path);
  // Refused before anything is allocated or written. While the depth is still -1 no slice number
  // passes.
  if (slice < 0 || slice >= d) {
    throw korvane_runtime_error(
        path + ": slice " + std::to_string(slice) + " lies outside the depth " + std::to_string(d),
        true);
  }
  if (components == -1) components = 3;
  if (pixels == nullptr) {
    // The first slice sets width and height for the volume and allocates all d slices; the others
    // stay undefined until they are loaded.
    init(io.getW(), io.getH(), d, components);
  } else if (io.getW() != w || io.getH() != h) {
    throwImageMismatch(path, io.getW(), io.getH(), w, h);
  }
  // Slices lie one after another: at 64 x 64 with 3 components each takes 12288 bytes, so slice 2
  // starts at byte 24576.
  const std::size_t sliceBytes = static_cast<std::size_t>(components) *
                                 static_cast<std::size_t>(h) * static_cast<std::size_t>(w);
  io.read(pixels.get() + static_cast<std::size_t>(slice) * sliceBytes, components);
}

// PixmapCube

void PixmapCube::loadFace(const std::string &path, int face) {
  const int index = checkedFace(face);
  // Recorded before the read, so it stays even when the read throws; the face's own path is set
  // only after success.
  paths[index] = path;
  FileReader<Pixmap2D>::readPath(path, &faces[index]);
  faces[index].setPath(path);
}

}  // namespace Graphics
}  // namespace Shared
