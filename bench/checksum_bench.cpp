// Checksum throughput over a generated tech-tree-like folder of 2,000 files and about 50 MB: the
// engine's tree checksum cold (every file read), with the per-file cache warm (a scan only) and
// answered from the memory cache, against plain zlib crc32 and the byte-wise table definition
// over the same bytes in memory.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

void BM_TreeChecksumCold(benchmark::State &state) {
  BenchTree &t = tree();
  for (auto _ : state) {
    Checksum::clearFileCache();
    benchmark::DoNotOptimize(
        getFolderTreeContentsCheckSumRecursively(t.pattern, "", nullptr, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(t.allBytes.size()));
}
BENCHMARK(BM_TreeChecksumCold)->Unit(benchmark::kMillisecond);

void BM_TreeChecksumFileCacheWarm(benchmark::State &state) {
  BenchTree &t = tree();
  getFolderTreeContentsCheckSumRecursively(t.pattern, "", nullptr, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        getFolderTreeContentsCheckSumRecursively(t.pattern, "", nullptr, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(t.allBytes.size()));
}
BENCHMARK(BM_TreeChecksumFileCacheWarm)->Unit(benchmark::kMillisecond);

void BM_TreeChecksumMemoryCached(benchmark::State &state) {
  BenchTree &t = tree();
  getFolderTreeContentsCheckSumRecursively(t.pattern, "", nullptr, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(getFolderTreeContentsCheckSumRecursively(t.pattern, "", nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(t.allBytes.size()));
}
BENCHMARK(BM_TreeChecksumMemoryCached);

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
