// How the image readers turn the pixels of a file into the components a pixmap asks for.
//
// From the file's pixel: one component is grey; two are grey and alpha; three are a colour and
// four a colour with alpha (in the file's channel order); any other count takes its first byte
// as grey. Grey from a colour follows the reader's rule; a colour from grey repeats it; a missing
// alpha is 255. Into the pixmap: 1 stores grey, 3 red, green, blue, 4 red, green, blue, alpha,
// and any other count stores grey in every component. Equal counts copy the pixel unchanged
// (only blue and red trade places for a file in blue-green-red order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/byte_reader.h"

namespace Shared {
namespace Graphics {
namespace PixelConversion {

enum class ChannelOrder { rgb, bgr };

// TGA and BMP: (r + g + b) / 3; PNG and JPEG: (r + g + b + 2) / 3 (integer division both).
enum class GreyRule { truncated, rounded };

// Converts count pixels. With equal component counts source and dest may be the same array.
void convertPixels(const uint8_t *source, int fileComponents, ChannelOrder order, GreyRule rule,
                   uint8_t *dest, int components, std::size_t count);

// Reads count pixels of fileComponents bytes through the reader and converts them into dest, in
// bounded chunks (or in place when the counts agree). Returns the bytes read; when the data ends
// early the rest is either left alone (the caller reports the short read) or, with zeroFill,
// taken as zero bytes and converted like the others.
std::size_t readPixels(Util::ByteReader &in, int fileComponents, ChannelOrder order, GreyRule rule,
                       uint8_t *dest, int components, std::size_t count, bool zeroFill);

}  // namespace PixelConversion
}  // namespace Graphics
}  // namespace Shared
