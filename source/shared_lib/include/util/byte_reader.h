// The one way untrusted bytes are read: images, models, sounds, maps, saved games and network
// messages. Every read is checked against what remains, so a count or size taken from the data
// can never make a reader run past its end or allocate more than the data holds.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace Shared {
namespace Util {

class ByteReader {
 public:
  // A cursor over bytes the caller keeps alive; name appears in every error.
  ByteReader(const void *data, std::size_t size, std::string name);
  // A cursor over an open file from its current position to its end; the caller keeps the file
  // open and owns it. A file whose size cannot be told counts as empty.
  ByteReader(std::FILE *file, std::string name);

  ByteReader(const ByteReader &) = delete;
  ByteReader &operator=(const ByteReader &) = delete;

  // Replaces the default error ("Unexpected end of data in [name] at offset n: ...") with the
  // caller's own text, for formats whose messages are fixed.
  void setFailureText(std::string text) { failureText = std::move(text); }

  const std::string &getName() const { return name; }
  std::uint64_t offset() const { return position; }
  std::uint64_t size() const { return total; }
  std::uint64_t remaining() const { return total - position; }
  bool atEnd() const { return position == total; }

  // Raises unless n more bytes remain.
  void require(std::uint64_t n) const;
  // Raises unless count items of itemSize bytes remain (the product is checked for overflow).
  void requireItems(std::uint64_t count, std::uint64_t itemSize) const;

  void skip(std::uint64_t n);
  void read(void *out, std::size_t n);
  // Reads as many of n bytes as remain, like fread; returns how many were read.
  std::size_t readSome(void *out, std::size_t n);

  std::uint8_t u8() { return readScalar<std::uint8_t>(); }
  std::uint16_t u16() { return readScalar<std::uint16_t>(); }
  std::uint32_t u32() { return readScalar<std::uint32_t>(); }
  std::uint64_t u64() { return readScalar<std::uint64_t>(); }
  std::int8_t i8() { return readScalar<std::int8_t>(); }
  std::int16_t i16() { return readScalar<std::int16_t>(); }
  std::int32_t i32() { return readScalar<std::int32_t>(); }
  std::int64_t i64() { return readScalar<std::int64_t>(); }
  float f32() { return readScalar<float>(); }
  double f64() { return readScalar<double>(); }

  // A fixed-size text field: n bytes, of which the text is what comes before the first NUL.
  std::string text(std::size_t n);

  // count little-endian items of a trivially copyable type, checked before allocating.
  template <typename T>
  std::vector<T> array(std::uint64_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    requireItems(count, sizeof(T));
    std::vector<T> items(static_cast<std::size_t>(count));
    if (count > 0) read(items.data(), static_cast<std::size_t>(count) * sizeof(T));
    return items;
  }

 private:
  template <typename T>
  T readScalar() {
    // The engine runs on little-endian machines only, where file order is memory order.
    static_assert(std::endian::native == std::endian::little);
    T value;
    read(&value, sizeof(T));
    return value;
  }

  [[noreturn]] void fail(std::uint64_t needed) const;

  const unsigned char *data = nullptr;
  std::FILE *file = nullptr;
  std::uint64_t position = 0;
  std::uint64_t total = 0;
  std::string name;
  std::string failureText;
};

}  // namespace Util
}  // namespace Shared
