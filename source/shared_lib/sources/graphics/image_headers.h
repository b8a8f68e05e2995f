// The TGA and BMP header layouts that the writers produce and the readers check. Every
// multi-byte field is little-endian in the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Shared {
namespace Graphics {
namespace ImageHeaders {

constexpr std::size_t tgaHeaderSize = 18;
// Image types: uncompressed true-colour and uncompressed grey.
constexpr uint8_t tgaTrueColour = 2;
constexpr uint8_t tgaGrey = 3;
// Descriptor of a 32-bit file: eight alpha bits, origin bottom-left.
constexpr uint8_t tgaEightAlphaBits = 8;

struct TgaHeader {
  uint8_t idLength;
  uint8_t colourMapType;
  uint8_t imageType;
  uint16_t colourMapFirstIndex;
  uint16_t colourMapLength;
  uint8_t colourMapEntrySize;
  uint16_t xOrigin;
  uint16_t yOrigin;
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;
  uint8_t descriptor;
};

TgaHeader parseTgaHeader(const uint8_t *bytes);
// Raises the header errors, each the path followed by its fixed text, without a stack trace.
void checkTgaHeader(const TgaHeader &header, const std::string &path);
std::array<uint8_t, tgaHeaderSize> encodeTgaHeader(int w, int h, int components);

constexpr std::size_t bmpFileHeaderSize = 14;
constexpr std::size_t bmpInfoHeaderSize = 40;
// The pixel data follows both headers directly.
constexpr std::size_t bmpHeadersSize = bmpFileHeaderSize + bmpInfoHeaderSize;
static_assert(bmpHeadersSize == 54);
// The only pixel format read and written: blue, green, red.
constexpr uint16_t bmpBitsPerPixel = 24;
constexpr int bmpFileComponents = 3;

struct BmpFileHeader {
  uint8_t type[2];
  uint32_t size;
  uint16_t reserved1;
  uint16_t reserved2;
  uint32_t offsetBits;
};

struct BmpInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};

BmpFileHeader parseBmpFileHeader(const uint8_t *bytes);
BmpInfoHeader parseBmpInfoHeader(const uint8_t *bytes);
bool isBmpType(const BmpFileHeader &header);
// Zero bytes after each row of w pixels, up to a multiple of 4.
int64_t bmpRowPadding(int64_t w);
std::array<uint8_t, bmpHeadersSize> encodeBmpHeaders(int w, int h);

}  // namespace ImageHeaders
}  // namespace Graphics
}  // namespace Shared
