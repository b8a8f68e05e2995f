// Listing a content tree of 20,000 files, against std::filesystem's recursive walk of the same
// tree with its paths sorted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "platform/common/file_search.h"

namespace fs = std::filesystem;

namespace {

constexpr int factionCount = 10;
constexpr int unitsPerFaction = 40;
constexpr int filesPerUnit = 50;  // 20,000 files in all

// Generated once per process into a temporary folder, removed at exit.
struct BenchTree {
  std::string root;

  // Any tree left under the same process id is cleared first, so stray files cannot add to the
  // listing. The odd and even file numbers alternate the two endings: part0.xml, part1.g3d,
  // part2.xml and so on.
  BenchTree() {
    root = (fs::temp_directory_path() / ("korvane_file_search_bench_" + std::to_string(getpid())))
               .string();
    fs::remove_all(root);
    for (int faction = 0; faction < factionCount; ++faction) {
      for (int unit = 0; unit < unitsPerFaction; ++unit) {
        const std::string dir =
            root + "/factions/f" + std::to_string(faction) + "/units/u" + std::to_string(unit);
        // An output stream creates no folders, so the unit's whole path has to exist before its
        // files are opened.
        fs::create_directories(dir);
        for (int file = 0; file < filesPerUnit; ++file) {
          std::string name = std::to_string(file);
          name.insert(0, "part");
          name += file % 2 == 0 ? ".xml" : ".g3d";
          std::ofstream(dir + "/" + name) << "x";
        }
      }
    }
  }
  ~BenchTree() {
    // The overload with an error code reports failure without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

BenchTree &tree() {
  static BenchTree instance;
  return instance;
}

}  // namespace

static void BM_FolderScanVsFilesystemSorted(benchmark::State &state) {
  // Fetched outside both lambdas, so that writing the files on first use is not part of either
  // timed side.
  BenchTree &t = tree();
  const std::string pattern = t.root + "/*";
  KorvaneBench::compareInterleaved(
      state, 1,
      [&] {
        return Shared::PlatformCommon::getFolderTreeContentsListRecursively(pattern, "", false);
      },
      [&] {
        std::vector<std::string> paths;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(t.root)) {
          if (entry.is_regular_file()) paths.push_back(entry.path().string());
        }
        // The iterator promises no order, so the sort is what gives this side a defined one.
        std::sort(paths.begin(), paths.end());
        return paths;
      });
}
BENCHMARK(BM_FolderScanVsFilesystemSorted)->UseManualTime()->Unit(benchmark::kMillisecond);
