#include "util/checksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "platform/win32/wide_path.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Util {

namespace {

// zlib's crc32 is exactly the table-driven CRC with initial and final complement, continued from
// the previous sum; crc32_z takes a size_t length, so no file is too large to feed in one call.
uint32_t crcContinue(uint32_t sum, const unsigned char *data, std::size_t size) {
  return static_cast<uint32_t>(crc32_z(sum, data, size));
}

struct FileCache {
  Platform::Mutex mutex{""};
  std::map<std::string, uint32_t> values;
  // Advanced by every clear; a checksum computed across a clear may have read the content the
  // clear was meant to forget, so it is used once but not stored.
  uint64_t generation = 0;
};

// Function-local so that it exists before any static-initialisation-time caller.
FileCache &fileCache() {
  static FileCache cache;
  return cache;
}

// Blanks, tabs and line ends: left out of XML files.
constexpr std::array<unsigned char, 256> layoutWhitespace() {
  std::array<unsigned char, 256> table{};
  table[' '] = table['\t'] = table['\n'] = table['\r'] = 1;
  return table;
}
constexpr std::array<unsigned char, 256> isLayoutWhitespace = layoutWhitespace();

// Room that keptXmlBytes needs in its output beyond the input's size: whole groups are stored.
constexpr std::size_t keepSlack = 16;

// The position of the first '>' at or after from whose two preceding bytes are "--", or size.
std::size_t findCommentEnd(const unsigned char *data, std::size_t size, std::size_t from) {
  while (from < size) {
    const void *found = std::memchr(data + from, '>', size - from);
    if (found == nullptr) return size;
    const std::size_t at = static_cast<const unsigned char *>(found) - data;
    if (data[at - 1] == '-' && data[at - 2] == '-') return at;
    from = at + 1;
  }
  return size;
}

// The XML rule, byte by byte: comments and every blank, tab and line end outside them are left
// out. A comment opens at "<!--" followed by at least one more byte, and closes at the first '>'
// whose two preceding bytes are "--" from the opening's third byte on, so "<!-->" is a whole
// comment (the dashes of the opening may close it); an unclosed comment runs to the end. The
// kept bytes go to kept; returns their count. Feeding them in one piece gives the same CRC as
// feeding them one at a time.
std::size_t keptXmlBytesPlain(const unsigned char *data, std::size_t size, unsigned char *kept) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if (c == '<' && i + 4 < size && data[i + 1] == '!' && data[i + 2] == '-' &&
        data[i + 3] == '-') {
      const std::size_t close = findCommentEnd(data, size, i + 4);
      if (close == size) break;
      i = close;
      continue;
    }
    kept[written] = c;
    written += 1u - isLayoutWhitespace[c];
  }
  return written;
}

#if defined(__x86_64__)
// For each pattern of dropped bytes in a group of 8, the positions of the kept ones in order.
struct KeptPositions {
  alignas(16) unsigned char positions[256][16];
  unsigned char count[256];
  constexpr KeptPositions() : positions{}, count{} {
    for (int dropped = 0; dropped < 256; ++dropped) {
      int kept = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if ((dropped & (1 << bit)) == 0)
          positions[dropped][kept++] = static_cast<unsigned char>(bit);
      }
      for (int rest = kept; rest < 16; ++rest) positions[dropped][rest] = 0x80;
      count[dropped] = static_cast<unsigned char>(kept);
    }
  }
};
constexpr KeptPositions keptPositions;

// The same rule sixteen bytes at a time: the whitespace of a group found by comparisons, its
// kept bytes moved together by a shuffle. A group holding a '!' (which every comment opening
// has, and data seldom) is done byte by byte. Needs SSSE3, which the caller checks; kept needs
// keepSlack bytes beyond size.
__attribute__((target("ssse3"))) std::size_t keptXmlBytesShuffled(const unsigned char *data,
                                                                  std::size_t size,
                                                                  unsigned char *kept) {
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i bang = _mm_set1_epi8('!');
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < size) {
    for (; i + 16 <= size; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bang)) != 0) break;
      const __m128i whitespace = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, tab)),
          _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)));
      const unsigned dropped = static_cast<unsigned>(_mm_movemask_epi8(whitespace));
      if (dropped == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(kept + written), bytes);
        written += 16;
        continue;
      }
      const unsigned low = dropped & 0xFFu;
      const unsigned high = dropped >> 8;
      const __m128i lowKept = _mm_shuffle_epi8(
          bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(keptPositions.positions[low])));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(kept + written), lowKept);
      written += keptPositions.count[low];
      const __m128i highKept = _mm_shuffle_epi8(
          _mm_srli_si128(bytes, 8),
          _mm_load_si128(reinterpret_cast<const __m128i *>(keptPositions.positions[high])));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(kept + written), highKept);
      written += keptPositions.count[high];
    }
    // Byte by byte through the next '!' (or the last bytes, fewer than a group).
    const std::size_t end = i + 16 <= size ? i + 16 : size;
    for (; i < end; ++i) {
      const unsigned char c = data[i];
      if (c == '!') break;
      kept[written] = c;
      written += 1u - isLayoutWhitespace[c];
    }
    if (i == end) continue;
    // A '!' at i opens a comment when "<" comes before it, "--" after it and a byte after that.
    // The '<' is not whitespace and never inside a comment, so it is the last byte kept.
    if (i > 0 && data[i - 1] == '<' && i + 3 < size && data[i + 1] == '-' && data[i + 2] == '-') {
      --written;
      const std::size_t close = findCommentEnd(data, size, i + 3);
      if (close == size) return written;
      i = close + 1;
    } else {
      kept[written++] = '!';
      ++i;
    }
  }
  return written;
}

bool hasShuffle() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}
#endif

std::size_t keptXmlBytes(const unsigned char *data, std::size_t size, unsigned char *kept) {
#if defined(__x86_64__)
  if (hasShuffle()) return keptXmlBytesShuffled(data, size, kept);
#endif
  return keptXmlBytesPlain(data, size, kept);
}

// Buffers reused by every file checksum of a thread: the file's bytes and an XML file's kept
// bytes. They only grow, to the largest file the thread has read.
struct ReadBuffers {
  std::vector<unsigned char> content;
  std::vector<unsigned char> kept;
};

ReadBuffers &readBuffers() {
  static thread_local ReadBuffers buffers;
  return buffers;
}

// Grows without filling what it keeps: the bytes are about to be overwritten.
void ensureSize(std::vector<unsigned char> &buffer, std::size_t size) {
  if (buffer.size() < size) buffer.resize(std::max(size, buffer.size() + buffer.size() / 2));
}

// The whole content of a regular file into content[0, size), read with one read() when the file
// is as large as it said; false when it cannot be opened or read (a folder opens on this
// platform but reads nothing).
bool readRegularFile(const std::string &path, std::vector<unsigned char> &content,
                     std::size_t &size) {
  const int descriptor = ::open(Platform::utf8PathToWide(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    KORVANE_TRACE(SystemFlags::debugError, " not a readable regular file [%s]\n", path.c_str());
    return false;
  }
  // One byte more than the size, so that a file that grew since fstat shows it at once.
  ensureSize(content, static_cast<std::size_t>(info.st_size) + 1);
  size = 0;
  for (;;) {
    if (size == content.size()) ensureSize(content, content.size() + 4096);
    const ssize_t got = ::read(descriptor, content.data() + size, content.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      KORVANE_TRACE(SystemFlags::debugError, " read error in [%s]\n", path.c_str());
      return false;
    }
    if (got == 0) break;  // the whole current content counts, whatever fstat said
    size += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Checksum::Checksum() : sum(0) {}

uint32_t Checksum::addByte(int8_t value) {
  const unsigned char byte = static_cast<unsigned char>(value);
  sum = crcContinue(sum, &byte, 1);
  return sum;
}

uint32_t Checksum::addBytes(const void *data, std::size_t size) {
  if (size > 0) sum = crcContinue(sum, static_cast<const unsigned char *>(data), size);
  return sum;
}

void Checksum::addString(const std::string &value) {
  addBytes(value.data(), value.size());
}

uint32_t Checksum::addInt32(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(bits & 0xFF),
                                  static_cast<unsigned char>((bits >> 8) & 0xFF),
                                  static_cast<unsigned char>((bits >> 16) & 0xFF),
                                  static_cast<unsigned char>((bits >> 24) & 0xFF)};
  return addBytes(bytes, sizeof(bytes));
}

uint32_t Checksum::addSum(uint32_t value) {
  sum += value;
  return sum;
}

void Checksum::addFile(const std::string &path) {
  if (!path.empty()) fileList.emplace(path, 0);
}

bool Checksum::addFileToSum(const std::string &path, const std::string &namedPath) {
  ReadBuffers &buffers = readBuffers();
  std::size_t size = 0;
  if (!readRegularFile(path, buffers.content, size)) return false;
  // The file's name takes part in its checksum; a path without separator raises here.
  const std::string fileName = getLastPathComponent(namedPath);

  uint32_t fileSum =
      crcContinue(sum, reinterpret_cast<const unsigned char *>(fileName.data()), fileName.size());
  const bool isXml = skipsLayoutOf(namedPath);
  const bool tracing = SystemFlags::isEnabled(SystemFlags::debugSystem);
  if (tracing) {
    KORVANE_TRACE(SystemFlags::debugSystem, " file [%s] size = %zu xml = %d\n", path.c_str(), size,
                  isXml);
  }
  if (isXml) {
    ensureSize(buffers.kept, size + keepSlack);
    const std::size_t kept = keptXmlBytes(buffers.content.data(), size, buffers.kept.data());
    if (kept > 0) fileSum = crcContinue(fileSum, buffers.kept.data(), kept);
  } else if (size > 0) {
    fileSum = crcContinue(fileSum, buffers.content.data(), size);
  }
  sum = fileSum;
  if (tracing) {
    KORVANE_TRACE(SystemFlags::debugSystem, " file [%s] crc = %u\n", path.c_str(), sum);
  }
  return true;
}

uint32_t Checksum::getSum() {
  if (fileList.empty()) return sum;

  const bool tracing = SystemFlags::isEnabled(SystemFlags::debugSystem);
  if (tracing) {
    KORVANE_TRACE(SystemFlags::debugSystem, " fileList.size() = %d\n",
                  static_cast<int>(fileList.size()));
  }
  FileCache &cache = fileCache();
  uint32_t total = 0;
  for (const auto &entry : fileList) {
    const std::string &path = entry.first;
    uint64_t generation = 0;
    {
      Platform::ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
      auto found = cache.values.find(path);
      if (found != cache.values.end()) {
        total += found->second;
        continue;
      }
      generation = cache.generation;
    }
    // Computed without the lock so that several threads can checksum different files at once;
    // two threads computing the same file get the same value, and the first stored one stays.
    Checksum fileChecksum;
    fileChecksum.addFileToSum(path, path);
    const uint32_t fileSum = fileChecksum.sum;
    Platform::ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
    auto found = cache.values.find(path);
    if (found != cache.values.end()) {
      total += found->second;
    } else {
      if (generation == cache.generation) cache.values.emplace(path, fileSum);
      total += fileSum;
    }
  }
  if (tracing) {
    KORVANE_TRACE(SystemFlags::debugSystem, " fileList.size() = %d\n",
                  static_cast<int>(fileList.size()));
  }
  return total;
}

bool Checksum::skipsLayoutOf(const std::string &path) {
  return PlatformCommon::endsWith(path, ".xml");
}

uint32_t Checksum::getFileSumNamed(const std::string &path, const std::string &namedPath) {
  Checksum fileChecksum;
  fileChecksum.addFileToSum(path, namedPath);
  return fileChecksum.sum;
}

uint32_t Checksum::getFileListSum() {
  sum = 0;
  return getSum();
}

void Checksum::clearFileCache() {
  FileCache &cache = fileCache();
  Platform::ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
  cache.values.clear();
  ++cache.generation;
}

void Checksum::removeFileFromCache(const std::string &path) {
  FileCache &cache = fileCache();
  Platform::ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
  cache.values.erase(path);
  ++cache.generation;
}

}  // namespace Util
}  // namespace Shared
