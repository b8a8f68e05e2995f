#include "network/network_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "network/network_types.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/byte_reader.h"
#include "util/conversion.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::ByteReader;

namespace {

void writeBigEndian(unsigned char *out, uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
  }
}

uint64_t readBigEndian(const unsigned char *in, std::size_t width) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | in[i];
  return value;
}

uint64_t readBigEndian(ByteReader &reader, std::size_t width) {
  unsigned char bytes[8];
  reader.read(bytes, width);
  return readBigEndian(bytes, width);
}

// The bit counts of the floating-point letters.
struct FloatLayout {
  unsigned bits;
  unsigned expBits;
};

FloatLayout floatLayout(char letter) {
  switch (letter) {
    case 'f':
      return {16, 5};
    case 'd':
      return {32, 8};
    default:
      return {64, 11};
  }
}

// A record's field in memory: the host's own order, which recordToCommonEndian turns into the
// wire's little-endian one.
uint64_t loadField(const unsigned char *field, std::size_t width) {
  uint8_t v8;
  uint16_t v16;
  uint32_t v32;
  uint64_t v64;
  switch (width) {
    case 1:
      std::memcpy(&v8, field, 1);
      return v8;
    case 2:
      std::memcpy(&v16, field, 2);
      return v16;
    case 4:
      std::memcpy(&v32, field, 4);
      return v32;
    default:
      std::memcpy(&v64, field, 8);
      return v64;
  }
}

void storeField(unsigned char *field, uint64_t value, std::size_t width) {
  const auto v8 = static_cast<uint8_t>(value);
  const auto v16 = static_cast<uint16_t>(value);
  const auto v32 = static_cast<uint32_t>(value);
  switch (width) {
    case 1:
      std::memcpy(field, &v8, 1);
      break;
    case 2:
      std::memcpy(field, &v16, 2);
      break;
    case 4:
      std::memcpy(field, &v32, 4);
      break;
    default:
      std::memcpy(field, &value, 8);
      break;
  }
}

}  // namespace

void packi16(unsigned char *buf, uint16_t value) {
  writeBigEndian(buf, value, 2);
}
void packi32(unsigned char *buf, uint32_t value) {
  writeBigEndian(buf, value, 4);
}
void packi64(unsigned char *buf, uint64_t value) {
  writeBigEndian(buf, value, 8);
}
int16_t unpacki16(const unsigned char *buf) {
  return static_cast<int16_t>(unpacku16(buf));
}
int32_t unpacki32(const unsigned char *buf) {
  return static_cast<int32_t>(unpacku32(buf));
}
int64_t unpacki64(const unsigned char *buf) {
  return static_cast<int64_t>(unpacku64(buf));
}
uint16_t unpacku16(const unsigned char *buf) {
  return static_cast<uint16_t>(readBigEndian(buf, 2));
}
uint32_t unpacku32(const unsigned char *buf) {
  return static_cast<uint32_t>(readBigEndian(buf, 4));
}
uint64_t unpacku64(const unsigned char *buf) {
  return readBigEndian(buf, 8);
}

uint64_t pack754(double value, unsigned bits, unsigned expBits) {
  if (value == 0.0) return 0;
  const unsigned fractionBits = bits - expBits - 1;
  const uint64_t sign = std::signbit(value) ? 1 : 0;
  const uint64_t expMask = (uint64_t{1} << expBits) - 1;
  if (!std::isfinite(value)) {
    const uint64_t fraction = std::isnan(value) ? 1 : 0;
    return (sign << (bits - 1)) | (expMask << fractionBits) | fraction;
  }
  double normalised = std::fabs(value);
  int64_t shift = 0;
  while (normalised >= 2.0) {
    normalised /= 2.0;
    ++shift;
  }
  while (normalised < 1.0) {
    normalised *= 2.0;
    --shift;
  }
  normalised -= 1.0;
  const auto fraction =
      static_cast<uint64_t>(normalised * (static_cast<double>(uint64_t{1} << fractionBits) + 0.5));
  const auto exponent = static_cast<uint64_t>(shift + ((int64_t{1} << (expBits - 1)) - 1));
  return (sign << (bits - 1)) | ((exponent & expMask) << fractionBits) | fraction;
}

double unpack754(uint64_t encoded, unsigned bits, unsigned expBits) {
  if (encoded == 0) return 0.0;
  const unsigned fractionBits = bits - expBits - 1;
  const uint64_t expMask = (uint64_t{1} << expBits) - 1;
  const uint64_t fractionMask = (uint64_t{1} << fractionBits) - 1;
  const bool negative = ((encoded >> (bits - 1)) & 1) != 0;
  if (((encoded >> fractionBits) & expMask) == expMask) {
    if ((encoded & fractionMask) != 0) return std::numeric_limits<double>::quiet_NaN();
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  double result = static_cast<double>(encoded & fractionMask) /
                  static_cast<double>(uint64_t{1} << fractionBits);
  result += 1.0;
  const int64_t bias = (int64_t{1} << (expBits - 1)) - 1;
  const auto shift = static_cast<int64_t>((encoded >> fractionBits) & expMask) - bias;
  result = std::ldexp(result, static_cast<int>(shift));
  return negative ? -result : result;
}

unsigned int pack(unsigned char *buf, const char *format, ...) {
  va_list args;
  va_start(args, format);
  unsigned char *out = buf;
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    const std::size_t width = formatLetterWidth(letter);
    switch (letter) {
      case 'c':
      case 'C':
      case 'h':
      case 'H':
        writeBigEndian(out, static_cast<uint64_t>(va_arg(args, int)), width);
        break;
      case 'l':
        writeBigEndian(out, static_cast<uint32_t>(va_arg(args, int32_t)), width);
        break;
      case 'L':
        writeBigEndian(out, va_arg(args, uint32_t), width);
        break;
      case 'q':
        writeBigEndian(out, static_cast<uint64_t>(va_arg(args, int64_t)), width);
        break;
      case 'Q':
        writeBigEndian(out, va_arg(args, uint64_t), width);
        break;
      case 's': {
        const char *text = va_arg(args, const char *);
        std::size_t length = std::strlen(text);
        if (maxLength > 0 && length < maxLength) length = maxLength - 1;
        writeBigEndian(out, length, 2);
        std::memcpy(out + 2, text, length);
        out += 2 + length;
        return;
      }
      default: {
        const FloatLayout layout = floatLayout(letter);
        writeBigEndian(out, pack754(va_arg(args, double), layout.bits, layout.expBits), width);
        break;
      }
    }
    out += width;
  });
  va_end(args);
  return static_cast<unsigned int>(out - buf);
}

unsigned int unpack(const unsigned char *buf, std::size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  ByteReader reader(buf, size, "packed data");
  unsigned int consumed = 0;
  try {
    forEachFormatField(format, [&](char letter, std::size_t maxLength) {
      if (letter == 's') {
        char *text = va_arg(args, char *);
        if (maxLength == 0) {
          throw korvane_runtime_error("A packed text needs its field's size before the \"s\"");
        }
        const std::size_t length = static_cast<std::size_t>(readBigEndian(reader, 2));
        reader.require(length);
        const std::size_t copied = length < maxLength - 1 ? length : maxLength - 1;
        reader.read(text, copied);
        text[copied] = '\0';
        reader.skip(length - copied);
        consumed += static_cast<unsigned int>(length);
        return;
      }
      const std::size_t width = formatLetterWidth(letter);
      const uint64_t value = readBigEndian(reader, width);
      consumed += static_cast<unsigned int>(width);
      switch (letter) {
        case 'c':
          *va_arg(args, int8_t *) = static_cast<int8_t>(value);
          break;
        case 'C':
          *va_arg(args, uint8_t *) = static_cast<uint8_t>(value);
          break;
        case 'h':
          *va_arg(args, int16_t *) = static_cast<int16_t>(value);
          break;
        case 'H':
          *va_arg(args, uint16_t *) = static_cast<uint16_t>(value);
          break;
        case 'l':
          *va_arg(args, int32_t *) = static_cast<int32_t>(value);
          break;
        case 'L':
          *va_arg(args, uint32_t *) = static_cast<uint32_t>(value);
          break;
        case 'q':
          *va_arg(args, int64_t *) = static_cast<int64_t>(value);
          break;
        case 'Q':
          *va_arg(args, uint64_t *) = value;
          break;
        case 'g':
          *va_arg(args, double *) = unpack754(value, 64, 11);
          break;
        default: {
          const FloatLayout layout = floatLayout(letter);
          *va_arg(args, float *) =
              static_cast<float>(unpack754(value, layout.bits, layout.expBits));
          break;
        }
      }
    });
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return consumed;
}

std::size_t packRecord(unsigned char *out, const char *format, const void *record) {
  const auto *field = static_cast<const unsigned char *>(record);
  unsigned char *start = out;
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    if (letter == 's') {
      // Every field goes out whole, so the packed message has its fixed size.
      const std::size_t length = maxLength > 0 ? maxLength - 1 : 0;
      writeBigEndian(out, length, 2);
      std::memcpy(out + 2, field, length);
      out += 2 + length;
      field += maxLength;
      return;
    }
    const std::size_t width = formatLetterWidth(letter);
    writeBigEndian(out, loadField(field, width), width);
    out += width;
    field += width;
  });
  return static_cast<std::size_t>(out - start);
}

bool unpackRecord(const unsigned char *in, std::size_t size, const char *format, void *record,
                  std::size_t *wellFormedBytes) {
  auto *field = static_cast<unsigned char *>(record);
  bool hasText = false;
  std::size_t packedSize = 0;
  forEachFormatField(format, [&](char letter, std::size_t) {
    hasText = hasText || letter == 's';
    packedSize += formatLetterWidth(letter);
  });
  if (!hasText && size >= packedSize) {
    // Every field's bytes are there, checked once: the command records of a list take this way.
    forEachFormatField(format, [&](char letter, std::size_t) {
      const std::size_t width = formatLetterWidth(letter);
      storeField(field, readBigEndian(in, width), width);
      in += width;
      field += width;
    });
    if (wellFormedBytes != nullptr) *wellFormedBytes = packedSize;
    return true;
  }
  ByteReader reader(in, size, "packed record");
  bool wellFormed = true;
  std::size_t fieldStart = 0;
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    if (!wellFormed) return;
    fieldStart = static_cast<std::size_t>(reader.offset());
    const std::size_t width = letter == 's' ? 2 : formatLetterWidth(letter);
    if (reader.remaining() < width) {
      wellFormed = false;
      return;
    }
    const uint64_t value = readBigEndian(reader, width);
    if (letter != 's') {
      storeField(field, value, width);
      field += width;
      return;
    }
    // A text field of a record always has its size; a length other than size - 1 is no
    // sender's, and a text never runs past its field.
    if (maxLength == 0 || value != maxLength - 1 || reader.remaining() < value) {
      wellFormed = false;
      return;
    }
    reader.read(field, maxLength - 1);
    field[maxLength - 1] = '\0';
    field += maxLength;
  });
  if (!wellFormed) {
    // What the record did not get is zero, never what the memory held or the last text's tail.
    const std::size_t rawSize = rawSizeOfFormat(format);
    const auto filled = static_cast<std::size_t>(field - static_cast<unsigned char *>(record));
    if (filled < rawSize) std::memset(field, 0, rawSize - filled);
  }
  if (wellFormedBytes != nullptr) {
    *wellFormedBytes = wellFormed ? static_cast<std::size_t>(reader.offset()) : fieldStart;
  }
  return wellFormed;
}

void recordToCommonEndian(const char *format, void *record) {
  if (!Shared::Util::isBigEndianHost()) return;
  auto *field = static_cast<unsigned char *>(record);
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    if (letter == 's') {
      field += maxLength;
      return;
    }
    const std::size_t width = formatLetterWidth(letter);
    std::reverse(field, field + width);
    field += width;
  });
}

void terminateRecordTexts(const char *format, void *record) {
  auto *field = static_cast<unsigned char *>(record);
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    if (letter == 's') {
      if (maxLength > 0) field[maxLength - 1] = '\0';
      field += maxLength;
      return;
    }
    field += formatLetterWidth(letter);
  });
}

}  // namespace Game
}  // namespace Vrell
