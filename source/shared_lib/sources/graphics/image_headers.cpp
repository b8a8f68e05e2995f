/*
 * Turns the raw header bytes of TGA and BMP images into structs and writes such headers back, one
 * field at a time in file order. The bytes go through a reader and a writer rather than a copied
 * struct, so padding and the machine's byte order play no part. Parsing does not judge the values:
 * checkTgaHeader and isBmpType do that as a separate step.
 */
#include "image_headers.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/byte_reader.h"

namespace Shared {
namespace Graphics {
namespace ImageHeaders {

using Platform::korvane_runtime_error;

namespace {

// Writes without a bounds check, so the array behind out must have room for every field. u16 puts
// the low byte first: 310, or 0x0136, becomes 36 01.
class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(uint8_t *out) : out(out) {}
  void u8(uint32_t value) { *out++ = static_cast<uint8_t>(value); }
  void u16(uint32_t value) {
    u8(value & 0xFF);
    u8(value >> 8);
  }
  void u32(uint32_t value) {
    u16(value & 0xFFFF);
    u16(value >> 16);
  }

 private:
  uint8_t *out;
};

}  // namespace

TgaHeader parseTgaHeader(const uint8_t *bytes) {
  Util::ByteReader in(bytes, tgaHeaderSize, "TGA header");
  TgaHeader header;
  header.idLength = in.u8();
  header.colourMapType = in.u8();
  header.imageType = in.u8();
  header.colourMapFirstIndex = in.u16();
  header.colourMapLength = in.u16();
  header.colourMapEntrySize = in.u8();
  header.xOrigin = in.u16();
  header.yOrigin = in.u16();
  header.width = in.u16();
  header.height = in.u16();
  header.bitsPerPixel = in.u8();
  header.descriptor = in.u8();
  return header;
}

void checkTgaHeader(const TgaHeader &header, const std::string &path) {
  // An id field would lie between the header and the pixels, so only a length of 0 is accepted.
  if (header.idLength != 0) throw korvane_runtime_error(path + ": id field is not 0", true);
  if (header.imageType != tgaTrueColour && header.imageType != tgaGrey) {
    throw korvane_runtime_error(path + ": only uncompressed BW and RGB targa images are supported",
                                true);
  }
  if (header.bitsPerPixel != 8 && header.bitsPerPixel != 24 && header.bitsPerPixel != 32) {
    throw korvane_runtime_error(path + ": only 8, 24 and 32 bit targa images are supported", true);
  }
}

std::array<uint8_t, tgaHeaderSize> encodeTgaHeader(int w, int h, int components) {
  // The writes below add up to the 18 bytes of a TGA header; adding or dropping one shifts all
  // later fields.
  std::array<uint8_t, tgaHeaderSize> bytes{};
  LittleEndianWriter out(bytes.data());
  out.u8(0);  // no id field
  out.u8(0);  // no colour map
  out.u8(components == 1 ? tgaGrey : tgaTrueColour);
  out.u16(0);
  out.u16(0);
  out.u8(0);
  out.u16(0);  // origin bits 0: bottom-left
  out.u16(0);
  out.u16(static_cast<uint32_t>(w));
  out.u16(static_cast<uint32_t>(h));
  out.u8(static_cast<uint32_t>(components * 8));
  out.u8(components == 4 ? tgaEightAlphaBits : 0);
  return bytes;
}

BmpFileHeader parseBmpFileHeader(const uint8_t *bytes) {
  Util::ByteReader in(bytes, bmpFileHeaderSize, "BMP file header");
  BmpFileHeader header;
  header.type[0] = in.u8();
  header.type[1] = in.u8();
  header.size = in.u32();
  header.reserved1 = in.u16();
  header.reserved2 = in.u16();
  header.offsetBits = in.u32();
  return header;
}

BmpInfoHeader parseBmpInfoHeader(const uint8_t *bytes) {
  Util::ByteReader in(bytes, bmpInfoHeaderSize, "BMP information header");
  BmpInfoHeader header;
  header.size = in.u32();
  header.width = in.i32();
  header.height = in.i32();
  header.planes = in.u16();
  header.bitCount = in.u16();
  header.compression = in.u32();
  header.sizeImage = in.u32();
  header.xPelsPerMeter = in.i32();
  header.yPelsPerMeter = in.i32();
  header.clrUsed = in.u32();
  header.clrImportant = in.u32();
  return header;
}

bool isBmpType(const BmpFileHeader &header) {
  return header.type[0] == 'B' && header.type[1] == 'M';
}

// Bytes that fill a row to a multiple of 4: a 15-byte row gets 1. The outer % 4 turns the 4 of a
// 16-byte row into 0.
int64_t bmpRowPadding(int64_t w) {
  return (4 - (w * bmpFileComponents) % 4) % 4;
}

std::array<uint8_t, bmpHeadersSize> encodeBmpHeaders(int w, int h) {
  // Computed in 64 bits so that the product cannot overflow int; the file size is cut to 32 bits
  // only when written.
  const uint64_t paddedRow = static_cast<uint64_t>(w) * bmpFileComponents + bmpRowPadding(w);
  std::array<uint8_t, bmpHeadersSize> bytes{};
  LittleEndianWriter out(bytes.data());
  out.u8('B');
  out.u8('M');
  out.u32(static_cast<uint32_t>(bmpHeadersSize + paddedRow * static_cast<uint64_t>(h)));
  out.u16(0);
  out.u16(0);
  out.u32(bmpHeadersSize);
  out.u32(bmpInfoHeaderSize);
  out.u32(static_cast<uint32_t>(w));
  // A positive height means the rows are stored bottom-up.
  out.u32(static_cast<uint32_t>(h));
  out.u16(1);  // planes
  out.u16(bmpBitsPerPixel);
  out.u32(0);  // no compression
  // The format allows 0 as the image size when nothing is compressed.
  out.u32(0);
  out.u32(0);
  out.u32(0);
  out.u32(0);
  out.u32(0);
  return bytes;
}

}  // namespace ImageHeaders
}  // namespace Graphics
}  // namespace Shared
