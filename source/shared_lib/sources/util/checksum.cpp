#include "util/checksum.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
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

bool isLayoutWhitespace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The XML rule: comments and every blank, tab and line end outside them are left out. Kept bytes
// are fed in contiguous runs, which gives the same CRC as feeding them one at a time.
uint32_t feedXmlContent(uint32_t sum, const unsigned char *data, std::size_t size) {
  bool inComment = false;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    bool keep = false;
    if (!inComment) {
      // "<!--" opens a comment only when at least one byte follows it.
      if (c == '<' && i + 4 < size && data[i + 1] == '!' && data[i + 2] == '-' &&
          data[i + 3] == '-') {
        inComment = true;
      } else if (!isLayoutWhitespace(c)) {
        keep = true;
      }
    } else if (c == '>' && i > 2 && data[i - 1] == '-' && data[i - 2] == '-') {
      // The dashes of the opening may close it: "<!-->" is a whole comment.
      inComment = false;
    }
    if (!keep) {
      if (i > runStart) sum = crcContinue(sum, data + runStart, i - runStart);
      runStart = i + 1;
    }
  }
  if (size > runStart) sum = crcContinue(sum, data + runStart, size - runStart);
  return sum;
}

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

// The whole content of a regular file, read in one piece; false when it cannot be opened or read
// (a folder opens on this platform but reads nothing).
bool readRegularFile(const std::string &path, std::vector<unsigned char> &content) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(Platform::utf8PathToWide(path).c_str(), "rb"));
  if (!file) return false;
  struct stat info;
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    KORVANE_TRACE(SystemFlags::debugError, " not a readable regular file [%s]\n", path.c_str());
    return false;
  }
  content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t readSize =
      content.empty() ? 0 : std::fread(content.data(), 1, content.size(), file.get());
  if (readSize < content.size()) {
    if (std::ferror(file.get())) {
      KORVANE_TRACE(SystemFlags::debugError, " read error in [%s]\n", path.c_str());
      return false;
    }
    // The file shrank while being read: its checksum is that of what it now holds.
    content.resize(readSize);
  }
  // A file that grew since fstat: take the rest as well, so the whole current content counts.
  unsigned char chunk[4096];
  std::size_t extra;
  while ((extra = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
    content.insert(content.end(), chunk, chunk + extra);
  }
  if (std::ferror(file.get())) return false;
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

bool Checksum::addFileToSum(const std::string &path) {
  std::vector<unsigned char> content;
  if (!readRegularFile(path, content)) return false;
  // The file's name takes part in its checksum; a path without separator raises here.
  const std::string fileName = getLastPathComponent(path);

  uint32_t fileSum =
      crcContinue(sum, reinterpret_cast<const unsigned char *>(fileName.data()), fileName.size());
  const bool isXml = PlatformCommon::endsWith(path, ".xml");
  const bool tracing = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
  if (tracing) {
    KORVANE_TRACE(SystemFlags::debugSystem, " file [%s] size = %zu xml = %d\n", path.c_str(),
                  content.size(), isXml);
  }
  if (isXml) {
    fileSum = feedXmlContent(fileSum, content.data(), content.size());
  } else if (!content.empty()) {
    fileSum = crcContinue(fileSum, content.data(), content.size());
  }
  sum = fileSum;
  if (tracing) {
    KORVANE_TRACE(SystemFlags::debugSystem, " file [%s] crc = %u\n", path.c_str(), sum);
  }
  return true;
}

uint32_t Checksum::getSum() {
  if (fileList.empty()) return sum;

  const bool tracing = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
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
    fileChecksum.addFileToSum(path);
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
