// Little-endian numbers and fixed-size text fields appended to a byte string: the layout of every
// binary file the toolkit writes, whatever the host's byte order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace KorvaneContent {

class ByteWriter {
 public:
  ByteWriter &u8(uint8_t value) {
    out.push_back(static_cast<char>(value));
    return *this;
  }
  ByteWriter &u16(uint16_t value) {
    u8(static_cast<uint8_t>(value & 0xffu));
    return u8(static_cast<uint8_t>(value >> 8));
  }
  ByteWriter &u32(uint32_t value) {
    u16(static_cast<uint16_t>(value & 0xffffu));
    return u16(static_cast<uint16_t>(value >> 16));
  }
  ByteWriter &f32(float value) { return u32(std::bit_cast<uint32_t>(value)); }
  ByteWriter &text(std::string_view value) {
    out.append(value);
    return *this;
  }
  // The text in a field of size bytes, padded with zeros; the caller keeps the text within size.
  ByteWriter &field(std::string_view value, std::size_t size) {
    out.append(value.substr(0, size));
    out.append(size - std::min(value.size(), size), '\0');
    return *this;
  }

  const std::string &str() const { return out; }
  std::string take() { return std::move(out); }

 private:
  std::string out;
};

}  // namespace KorvaneContent
