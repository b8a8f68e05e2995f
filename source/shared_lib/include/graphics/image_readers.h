// The concrete image readers of the registry. TGA and BMP files are decoded here through the
// bounded byte reader, PNG files through libpng and JPEG files through libjpeg; the libraries'
// errors come back through libpng's jump buffer and libjpeg's error manager and are raised as
// this engine's errors only once control is back in our own frames.
//
// The prototype's component count chooses the result's (-1 takes the file's). The 2-D readers
// initialise the prototype with the file's size; the 3-D readers fill the prototype's current
// slice, allocating all its slices first when it has no pixels. Every error is the path followed
// by a fixed text, without a stack trace.
#pragma once

#include "graphics/file_reader.h"
#include "graphics/pixmap.h"

namespace Shared {
namespace Graphics {

class BMPReader : public FileReader<Pixmap2D> {
 public:
  BMPReader();
  Pixmap2D *read(ReaderStream &stream, const std::string &path, Pixmap2D *prototype) const override;
  using FileReader<Pixmap2D>::read;
};

class JPGReader : public FileReader<Pixmap2D> {
 public:
  JPGReader();
  Pixmap2D *read(ReaderStream &stream, const std::string &path, Pixmap2D *prototype) const override;
  using FileReader<Pixmap2D>::read;
};

class PNGReader : public FileReader<Pixmap2D> {
 public:
  PNGReader();
  Pixmap2D *read(ReaderStream &stream, const std::string &path, Pixmap2D *prototype) const override;
  using FileReader<Pixmap2D>::read;
};

class TGAReader : public FileReader<Pixmap2D> {
 public:
  TGAReader();
  Pixmap2D *read(ReaderStream &stream, const std::string &path, Pixmap2D *prototype) const override;
  using FileReader<Pixmap2D>::read;
};

class PNGReader3D : public FileReader<Pixmap3D> {
 public:
  PNGReader3D();
  Pixmap3D *read(ReaderStream &stream, const std::string &path, Pixmap3D *prototype) const override;
  using FileReader<Pixmap3D>::read;
};

class TGAReader3D : public FileReader<Pixmap3D> {
 public:
  TGAReader3D();
  Pixmap3D *read(ReaderStream &stream, const std::string &path, Pixmap3D *prototype) const override;
  using FileReader<Pixmap3D>::read;
};

// Creates each reader once, in the order BMP, JPEG, PNG, PNG-3D, TGA, TGA-3D; later calls do
// nothing. Static initialisers call it, so the registry is complete before main runs.
bool registerImageReaders();

}  // namespace Graphics
}  // namespace Shared
