/*
 * Reads from a memory block or an open file through one bounds-checked cursor. The constructors
 * settle how many bytes are available; skip, read and text check their request against remaining()
 * first and report a shortfall by throwing from fail. readSome is the lenient path: it delivers
 * what is left and moves position by that amount.
 */
#include "util/byte_reader.h"

#include <sys/stat.h>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

ByteReader::ByteReader(const void *bytes, std::size_t size, std::string name)
    : data(static_cast<const unsigned char *>(bytes)), total(size), name(std::move(name)) {}

ByteReader::ByteReader(std::FILE *file, std::string name) : file(file), name(std::move(name)) {
  struct stat info;
  if (file == nullptr || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const long start = std::ftell(file);
  // A stream can stand beyond the end of its file; the unsigned subtraction below would then wrap
  // to a huge total.
  if (start < 0 || static_cast<std::uint64_t>(start) > static_cast<std::uint64_t>(info.st_size)) {
    return;
  }
  total = static_cast<std::uint64_t>(info.st_size) - static_cast<std::uint64_t>(start);
}

void ByteReader::fail(std::uint64_t needed) const {
  if (!failureText.empty()) throw korvane_runtime_error(failureText);
  throw korvane_runtime_error(formatText(
      "Unexpected end of data in [%s] at offset %llu: %llu bytes needed, %llu left", name.c_str(),
      static_cast<unsigned long long>(position), static_cast<unsigned long long>(needed),
      static_cast<unsigned long long>(remaining())));
}

void ByteReader::require(std::uint64_t n) const {
  if (n > remaining()) fail(n);
}

void ByteReader::requireItems(std::uint64_t count, std::uint64_t itemSize) const {
  // Dividing avoids a product that could overflow: with 10 bytes left and 4-byte items, 10 / 4 is
  // 2, so a count of 3 fails.
  if (itemSize != 0 && count > remaining() / itemSize) {
    // The product may not fit 64 bits; the message gives the largest count that would.
    fail(count > UINT64_MAX / itemSize ? UINT64_MAX : count * itemSize);
  }
}

void ByteReader::skip(std::uint64_t n) {
  require(n);
  if (file != nullptr && std::fseek(file, static_cast<long>(n), SEEK_CUR) != 0) fail(n);
  position += n;
}

void ByteReader::read(void *out, std::size_t n) {
  require(n);
  // Still needed after require, since a file may deliver fewer bytes than were measured at
  // construction.
  if (readSome(out, n) != n) fail(n);
}

std::size_t ByteReader::readSome(void *out, std::size_t n) {
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining()));
  std::size_t got = wanted;
  if (file != nullptr) {
    got = wanted == 0 ? 0 : std::fread(out, 1, wanted, file);
    // A file that shrank under us ends here.
    if (got < wanted) total = position + got;
  } else if (wanted > 0) {
    std::memcpy(out, data + position, wanted);
  }
  position += got;
  return got;
}

std::string ByteReader::text(std::size_t n) {
  // Checked before the allocation, so a corrupt length throws instead of requesting a huge string.
  require(n);
  std::string field(n, '\0');
  read(field.data(), n);
  // The field has a fixed width: 8 bytes holding "abc" and zeros give "abc", yet position moves by
  // all 8.
  const std::size_t end = field.find('\0');
  if (end != std::string::npos) field.resize(end);
  return field;
}

}  // namespace Util
}  // namespace Shared
