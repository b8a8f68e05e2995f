#include "graphics/image_readers.h"

namespace Shared {
namespace Graphics {

namespace {
[[maybe_unused]] const bool readersRegistered = registerImageReaders();
}  // namespace

bool registerImageReaders() {
  // Function-local statics: created once, in this order, and destroyed in reverse at exit.
  static BMPReader bmpReader;
  static JPGReader jpgReader;
  static PNGReader pngReader;
  static PNGReader3D pngReader3D;
  static TGAReader tgaReader;
  static TGAReader3D tgaReader3D;
  return true;
}

}  // namespace Graphics
}  // namespace Shared
