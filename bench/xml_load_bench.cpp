// Loading a saved-game sized XML file: time per load and the memory the loaded tree holds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "util/properties.h"
#include "xml/xml_parser.h"

using Shared::Util::Properties;
using Shared::Xml::TagReplacementMap;
using Shared::Xml::XmlTree;

namespace {

constexpr int nodeCount = 100000;
constexpr int unitsPerFaction = 99;

// A file shaped like a saved game: factions of units, each unit with a few attributes, one of
// them a path tag. Written once per process and removed at exit.
class GeneratedFile {
 public:
  GeneratedFile() {
    path = (std::filesystem::temp_directory_path() /
            ("korvane_xml_load_bench_" + std::to_string(::getpid()) + ".xml"))
               .string();
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<korvane-saved-game>\n";
    int written = 1;
    for (int faction = 0; written < nodeCount; ++faction) {
      out << "\t<faction index=\"" << faction << "\" type=\"{TECHTREEPATH}/factions/f\">\n";
      ++written;
      for (int unit = 0; unit < unitsPerFaction && written < nodeCount; ++unit, ++written) {
        out << "\t\t<unit id=\"" << written << "\" hp=\"" << (written % 977) << "\" pos=\"x ["
            << unit << "] y [" << faction << "]\" model=\"{TECHTREEPATH}/u.g3d\"/>\n";
      }
      out << "\t</faction>\n";
    }
    out << "</korvane-saved-game>\n";
  }
  ~GeneratedFile() { std::remove(path.c_str()); }

  std::string path;
};

const std::string &generatedPath() {
  static GeneratedFile file;
  return file.path;
}

long residentKib() {
  long pages = 0;
  long resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long heapKib() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

}  // namespace

static void BM_XmlLoad100kNodes(benchmark::State &state) {
  const std::string &path = generatedPath();
  const TagReplacementMap tags = Properties::buildTagReplacementMap();
  // Only the first load of the process shows the resident growth: later loads reuse the pages
  // that earlier trees gave back.
  static long firstRssGrowth = -1;
  long heapGrowth = 0;
  for (auto _ : state) {
    const long rssBefore = residentKib();
    const long heapBefore = heapKib();
    auto tree = std::make_unique<XmlTree>(Shared::Xml::xmlEngineRapidXml);
    tree->load(path, tags);
    benchmark::DoNotOptimize(tree->getRootNode());
    state.PauseTiming();
    if (firstRssGrowth < 0) firstRssGrowth = residentKib() - rssBefore;
    heapGrowth = std::max(heapGrowth, heapKib() - heapBefore);
    tree.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nodeCount);
  state.counters["rss_growth_kib"] = static_cast<double>(firstRssGrowth);
  state.counters["tree_heap_kib"] = static_cast<double>(heapGrowth);
  state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(path) / 1024);
}
BENCHMARK(BM_XmlLoad100kNodes)->Unit(benchmark::kMillisecond);
