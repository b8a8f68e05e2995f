/*
 * Turns pixels from a file's component layout into the layout a pixmap wants, either from one
 * array to another or straight from a byte reader. convertPixels copies or swaps channels when
 * both counts agree, and otherwise unpacks a pixel into red, green, blue, alpha and grey before
 * storing what the destination needs. readPixels builds on it: equal counts are read into the
 * destination and converted there, while differing counts pass through a temporary chunk. No state
 * is kept between calls.
 */
#include "pixel_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Shared {
namespace Graphics {
namespace PixelConversion {

namespace {

// Blue and red trade places; the loop reads each pixel whole before writing, so it runs in place.
template <int N>
void swapRedBlue(const uint8_t *source, uint8_t *dest, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, source += N, dest += N) {
    const uint8_t first = source[0];
    const uint8_t second = source[1];
    const uint8_t third = source[2];
    dest[0] = third;
    dest[1] = second;
    dest[2] = first;
    // The fourth byte, alpha, keeps its place, and with N == 3 the line is not compiled at all, so
    // no byte past the pixel is touched.
    if constexpr (N == 4) dest[3] = source[3];
  }
}

}  // namespace

void convertPixels(const uint8_t *source, int fileComponents, ChannelOrder order, GreyRule rule,
                   uint8_t *dest, int components, std::size_t count) {
  if (components <= 0 || fileComponents <= 0) return;
  if (fileComponents == components) {
    if (order == ChannelOrder::bgr && components == 3) {
      swapRedBlue<3>(source, dest, count);
    } else if (order == ChannelOrder::bgr && components == 4) {
      swapRedBlue<4>(source, dest, count);
    } else if (source != dest) {
      // An rgb file needs no change, so equal pointers, as in the in-place call from readPixels,
      // leave nothing to do.
      std::memmove(dest, source, count * static_cast<std::size_t>(components));
    }
    return;
  }

  const int redIndex = order == ChannelOrder::bgr ? 2 : 0;
  const int blueIndex = 2 - redIndex;
  // The bias shows in the remainder: for 10, 20 and 22 the sum is 52, so truncated gives 52 / 3 =
  // 17 and rounded gives 54 / 3 = 18.
  const unsigned greyBias = rule == GreyRule::rounded ? 2 : 0;
  for (std::size_t i = 0; i < count; ++i, source += fileComponents, dest += components) {
    uint8_t r, g, b, grey;
    uint8_t a = 255;
    if (fileComponents == 3 || fileComponents == 4) {
      r = source[redIndex];
      g = source[1];
      b = source[blueIndex];
      if (fileComponents == 4) a = source[3];
      grey = static_cast<uint8_t>((unsigned{r} + g + b + greyBias) / 3);
    } else {
      grey = r = g = b = source[0];
      if (fileComponents == 2) a = source[1];
    }
    switch (components) {
      case 1:
        dest[0] = grey;
        break;
      case 3:
        dest[0] = r;
        dest[1] = g;
        dest[2] = b;
        break;
      case 4:
        dest[0] = r;
        dest[1] = g;
        dest[2] = b;
        dest[3] = a;
        break;
      default:
        std::memset(dest, grey, static_cast<std::size_t>(components));
        break;
    }
  }
}

std::size_t readPixels(Util::ByteReader &in, int fileComponents, ChannelOrder order, GreyRule rule,
                       uint8_t *dest, int components, std::size_t count, bool zeroFill) {
  const std::size_t fileBytes = static_cast<std::size_t>(fileComponents);
  if (fileComponents == components) {
    const std::size_t wanted = count * fileBytes;
    const std::size_t got = in.readSome(dest, wanted);
    if (got < wanted) {
      // The bytes already read stay in dest as the file had them, without the channel swap.
      if (!zeroFill) return got;
      std::memset(dest + got, 0, wanted - got);
    }
    // Source and destination are the same array here, which works because equal counts make
    // convertPixels swap in place or do nothing.
    convertPixels(dest, fileComponents, order, rule, dest, components, count);
    return got;
  }

  // Pixels per chunk: small enough to stay in the cache, large enough for few reads.
  constexpr std::size_t chunkPixels = 16384;
  std::vector<uint8_t> chunk(chunkPixels * fileBytes);
  std::size_t read = 0;
  for (std::size_t done = 0; done < count;) {
    // The last chunk may be smaller: 40000 pixels are read as 16384, 16384 and 7232.
    const std::size_t n = std::min(chunkPixels, count - done);
    const std::size_t wanted = n * fileBytes;
    const std::size_t got = in.readSome(chunk.data(), wanted);
    read += got;
    if (got < wanted) {
      // Earlier chunks are already converted in dest, but nothing of this short chunk is, not even
      // its complete pixels.
      if (!zeroFill) return read;
      // Clearing is also needed because the buffer still holds the previous chunk's bytes. A
      // missing pixel of three components becomes black with alpha 255, one of four gets alpha 0.
      std::memset(chunk.data() + got, 0, wanted - got);
    }
    convertPixels(chunk.data(), fileComponents, order, rule,
                  dest + done * static_cast<std::size_t>(components), components, n);
    done += n;
  }
  return read;
}

}  // namespace PixelConversion
}  // namespace Graphics
}  // namespace Shared
