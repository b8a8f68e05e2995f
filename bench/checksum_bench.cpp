// Checksum throughput over a generated tech-tree-like folder of 2,000 files and about 50 MB: the
// engine's tree checksum cold (every file read) and one XML file's checksum, each against zlib
// crc32 over the same files read with one read() each; the tree checksum with the per-file cache
// warm (a scan only) and answered from the memory cache, neither of which reads a file's bytes, in
// files a second; plain zlib crc32 and the byte-wise
// table definition over the same bytes in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "platform/common/folder_tree_checksum.h"
#include "util/checksum.h"

using namespace Shared::PlatformCommon;
using Shared::Util::Checksum;
namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;       // 2,000 files
constexpr std::size_t kFileBytes = 25000;  // 50 MB in all

// Generated once per process into a temporary folder, removed at exit.
struct BenchTree {
  std::string root;
  std::string pattern;
  std::vector<unsigned char> allBytes;
  std::string oneXmlFile;

  BenchTree() {
    root = (fs::temp_directory_path() / ("korvane_checksum_bench_" + std::to_string(getpid())))
               .string();
    fs::remove_all(root);
    fs::create_directories(root + "/cache");
    setCRCCacheFilePath(root + "/cache/");
    pattern = root + "/tech/*";
    std::mt19937 random(7);
    for (int folder = 0; folder < kFolders; ++folder) {
      const std::string dir = root + "/tech/units/u" + std::to_string(folder);
      fs::create_directories(dir);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        // Half XML data with layout and comments, half binary models.
        const bool xml = file % 2 == 0;
        std::string content;
        content.reserve(kFileBytes);
        if (xml) {
          while (content.size() < kFileBytes) {
            content += "<unit name=\"u" + std::to_string(random() % 1000) +
                       "\">\n\t<!-- tuning -->\n\t<size value=\"" + std::to_string(random() % 9) +
                       "\"/>\n</unit>\n";
          }
          content.resize(kFileBytes);
        } else {
          while (content.size() < kFileBytes) content += static_cast<char>(random() & 0xFF);
        }
        // Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal + to_string chain.
        std::string name = std::to_string(file);
        name.insert(0, 1, 'f');
        name += xml ? ".xml" : ".g3d";
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        if (xml && oneXmlFile.empty()) oneXmlFile = dir + "/" + name;
        allBytes.insert(allBytes.end(), content.begin(), content.end());
      }
    }
  }
  ~BenchTree() {
    setCRCCacheFilePath("");
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

BenchTree &tree() {
  static BenchTree instance;
  return instance;
}

// The yardstick's file checksum: one open, one read() of the whole file into a buffer kept
// between files, one crc32 call.
uint32_t zlibFileCrc(const std::string &path, std::vector<unsigned char> &buffer) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  struct stat info;
  uint32_t crc = 0;
  if (::fstat(descriptor, &info) == 0) {
    if (buffer.size() < static_cast<std::size_t>(info.st_size)) buffer.resize(info.st_size);
    const ssize_t got = ::read(descriptor, buffer.data(), static_cast<std::size_t>(info.st_size));
    if (got > 0) crc = static_cast<uint32_t>(crc32(0, buffer.data(), static_cast<uInt>(got)));
  }
  ::close(descriptor);
  return crc;
}

// The cold tree checksum (the per-file cache emptied first, so every file is read) against a walk
// of the same tree with std::filesystem and zlibFileCrc per file.
void BM_TreeChecksumColdVsZlibRead(benchmark::State &state) {
  BenchTree &t = tree();
  const std::string top = t.root + "/tech";
  std::vector<unsigned char> buffer;
  KorvaneBench::compareInterleaved(
      state, 1,
      [&] {
        Checksum::clearFileCache();
        benchmark::DoNotOptimize(
            getFolderTreeContentsCheckSumRecursively(t.pattern, "", nullptr, true));
      },
      [&] {
        uint32_t total = 0;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(top)) {
          if (entry.is_regular_file()) total += zlibFileCrc(entry.path().string(), buffer);
        }
        benchmark::DoNotOptimize(total);
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(t.allBytes.size()));
}
BENCHMARK(BM_TreeChecksumColdVsZlibRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// One 25 KB XML data file's checksum, its cache entry dropped first, against zlibFileCrc.
void BM_XmlFileChecksumVsZlibRead(benchmark::State &state) {
  BenchTree &t = tree();
  std::vector<unsigned char> buffer;
  KorvaneBench::compareInterleaved(
      state, 100,
      [&] {
        Checksum::removeFileFromCache(t.oneXmlFile);
        Checksum checksum;
        checksum.addFile(t.oneXmlFile);
        benchmark::DoNotOptimize(checksum.getSum());
      },
      [&] { benchmark::DoNotOptimize(zlibFileCrc(t.oneXmlFile, buffer)); });
}
BENCHMARK(BM_XmlFileChecksumVsZlibRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The warm answers read none of the files' bytes: they are counted in files, not bytes.
void BM_TreeChecksumFileCacheWarmScanReadsNoBytes(benchmark::State &state) {
  getFolderTreeContentsCheckSumRecursively(tree().pattern, "", nullptr, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        getFolderTreeContentsCheckSumRecursively(tree().pattern, "", nullptr, true));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_TreeChecksumFileCacheWarmScanReadsNoBytes)->Unit(benchmark::kMillisecond);

void BM_TreeChecksumMemoryCachedReadsNoBytes(benchmark::State &state) {
  getFolderTreeContentsCheckSumRecursively(tree().pattern, "", nullptr, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(getFolderTreeContentsCheckSumRecursively(tree().pattern, "", nullptr));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_TreeChecksumMemoryCachedReadsNoBytes);

void BM_ZlibCrc32InMemory(benchmark::State &state) {
  BenchTree &t = tree();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32_z(0, t.allBytes.data(), t.allBytes.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(t.allBytes.size()));
}
BENCHMARK(BM_ZlibCrc32InMemory)->Unit(benchmark::kMillisecond);

void BM_ByteWiseTableCrcInMemory(benchmark::State &state) {
  BenchTree &t = tree();
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  for (auto _ : state) {
    uint32_t sum = 0xFFFFFFFFu;
    for (unsigned char byte : t.allBytes) sum = table[(sum ^ byte) & 0xFF] ^ (sum >> 8);
    benchmark::DoNotOptimize(~sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(t.allBytes.size()));
}
BENCHMARK(BM_ByteWiseTableCrcInMemory)->Unit(benchmark::kMillisecond);

}  // namespace
