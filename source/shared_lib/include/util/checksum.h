// The 32-bit content checksums by which peers, saved games and the mod centre decide that two
// copies of a map, tileset, tech tree or file are the same. Every value here is a contract
// between peers: the CRC is the reflected CRC-32 of ISO 3309 / ITU-T V.42 (zlib's crc32), fed
// so that feeding B to a sum S continues the CRC of whatever gave S.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Shared {
namespace Util {

// An accumulator over bytes, strings and files, plus a set of files whose checksums are summed.
// An instance belongs to one thread; the per-file cache behind it is shared by every thread.
class Checksum {
 public:
  Checksum();

  uint32_t addByte(int8_t value);
  uint32_t addBytes(const void *data, std::size_t size);
  void addString(const std::string &value);
  // The four bytes of value, least significant first, whatever the host's byte order.
  uint32_t addInt32(int32_t value);
  // Plain addition modulo 2^32, no CRC step.
  uint32_t addSum(uint32_t value);
  // Enters path into the set of files (once); an empty path is ignored.
  void addFile(const std::string &path);

  std::size_t getFileCount() const { return fileList.size(); }
  // With files in the set: the 32-bit wrapping sum of their checksums (each computed once per
  // process and cached; a file that does not open counts 0), so neither the order of adding nor
  // the bytes fed directly take part. Without files: the running CRC.
  uint32_t getSum();
  // getSum with the running CRC reset first.
  uint32_t getFileListSum();

  // Forget every cached per-file checksum, for a new pre-cache run or after downloads replaced
  // content: a file changed on disk keeps its old checksum until then.
  static void clearFileCache();
  static void removeFileFromCache(const std::string &path);

  // Whether a file's checksum leaves out its layout (an XML file's comments and blanks); the
  // checksum of any other file is the CRC of its name and then its bytes as they are.
  static bool skipsLayoutOf(const std::string &path);

  // The sum that a set holding only a file at namedPath would give, read from the bytes at path
  // instead: a file received under a temporary name is checked before it takes its real one. Not
  // cached; 0 when path does not open.
  static uint32_t getFileSumNamed(const std::string &path, const std::string &namedPath);

 private:
  // Feeds the file's name (the last component of namedPath; a path without separator raises
  // korvane_runtime_error) and then the content at path into sum. XML files (namedPath ending in
  // ".xml", case-sensitive) are fed without comments and without blanks, tabs and line ends, so
  // that reformatting a data file keeps its checksum. False, with sum unchanged, when the file
  // does not open or is not a readable regular file.
  bool addFileToSum(const std::string &path, const std::string &namedPath);

  uint32_t sum;
  // The value is always 0: a set of paths, in ascending byte order.
  std::map<std::string, int32_t> fileList;
};

}  // namespace Util
}  // namespace Shared
