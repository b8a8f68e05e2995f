// Loading a settings file of 10,000 keys, against inih reading the same file into a map.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench_compare.h"
#include "util/properties.h"

using Shared::Util::Properties;

namespace {

constexpr int keyCount = 10000;

// Shaped like the settings and language files: comment lines, plain values, numbers, a few path
// tags. Written once per process and removed at exit.
class GeneratedFile {
 public:
  GeneratedFile() {
    // The process id in the name keeps two runs at the same time from writing or removing each
    // other's file.
    path = (std::filesystem::temp_directory_path() /
            ("korvane_properties_bench_" + std::to_string(::getpid()) + ".ini"))
               .string();
    // The stream closes when the constructor ends, so the file is complete before anyone gets its
    // path.
    std::ofstream out(path, std::ios::binary);
    out << "; === propertyMap File === \n\n";
    for (int key = 0; key < keyCount; ++key) {
      if (key % 100 == 0) out << "# section " << key / 100 << "\n";
      out << "SettingNumber" << key << "=";
      switch (key % 4) {
        case 0:
          out << key * 37;
          break;
        case 1:
          out << "Some text shown in a menu, with words " << key;
          break;
        case 2:
          // Keys here leave 2 or 6 when divided by 8, so half get the tag: key 2 gives
          // $HOME/.korvane/screens/2, key 6 gives data/core/menu/6.
          out << (key % 8 == 2 ? "$HOME/.korvane/screens/" : "data/core/menu/") << key;
          break;
        default:
          out << (key % 3 == 0 ? "true" : "0.75");
          break;
      }
      out << "\n";
    }
  }
  ~GeneratedFile() { std::remove(path.c_str()); }

  std::string path;
};

// The file is written on the first call; the reference stays valid until the static object is
// destroyed at exit.
const std::string &generatedPath() {
  static GeneratedFile file;
  return file.path;
}

// Called by inih for each pair, with the map passed to ini_parse as user. The section can be
// ignored because the generated file has no section headers and its names are unique.
int intoMap(void *user, const char *section, const char *name, const char *value) {
  (void)section;
  (*static_cast<std::map<std::string, std::string> *>(user))[name] = value;
  // Nonzero tells inih that the pair was accepted.
  return 1;
}

}  // namespace

static void BM_PropertiesLoadVsInih(benchmark::State &state) {
  // Fetched before the comparison, so that writing the file is not timed.
  const std::string &path = generatedPath();
  KorvaneBench::compareInterleaved(
      state, 1,
      [&] {
        Properties properties;
        properties.load(path);
        benchmark::DoNotOptimize(properties.getPropertyCount());
      },
      [&] {
        std::map<std::string, std::string> values;
        ini_parse(path.c_str(), intoMap, &values);
        benchmark::DoNotOptimize(values.size());
      });
}
BENCHMARK(BM_PropertiesLoadVsInih)->UseManualTime()->Unit(benchmark::kMillisecond);
