// Loading a saved-game sized XML file into the engine's tree, against RapidXML's bare read and
// parse of the same file and pugixml's DOM: the time per load, and the resident memory that a
// loaded document holds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <rapidxml.hpp>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

using Shared::Util::Properties;
using Shared::Xml::TagReplacementMap;
using Shared::Xml::XmlTree;

namespace {

constexpr int unitsPerFaction = 99;
constexpr int timedNodeCount = 100000;   // about 7.8 MB
constexpr int memoryNodeCount = 128000;  // about 10 MB

// A file shaped like a saved game: factions of units, each unit with a few attributes, one of
// them a path tag. Written once per process and removed at exit.
class GeneratedFile {
 public:
  explicit GeneratedFile(int nodeCount) {
    path = (std::filesystem::temp_directory_path() /
            ("korvane_xml_load_bench_" + std::to_string(::getpid()) + "_" +
             std::to_string(nodeCount) + ".xml"))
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

const std::string &timedPath() {
  static GeneratedFile file(timedNodeCount);
  return file.path;
}

const std::string &memoryPath() {
  static GeneratedFile file(memoryNodeCount);
  return file.path;
}

std::unique_ptr<XmlTree> loadTree(const std::string &path, const TagReplacementMap &tags) {
  auto tree = std::make_unique<XmlTree>(Shared::Xml::xmlEngineRapidXml);
  tree->load(path, tags);
  benchmark::DoNotOptimize(tree->getRootNode());
  return tree;
}

// What a caller of RapidXML alone does: the whole file in one buffer, parsed in place.
struct RapidLoad {
  std::vector<char> bytes;
  std::unique_ptr<rapidxml::xml_document<char>> document;
};

std::unique_ptr<RapidLoad> loadRapid(const std::string &path) {
  auto load = std::make_unique<RapidLoad>();
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return load;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::rewind(file);
  load->bytes.resize(static_cast<std::size_t>(size) + 1);
  load->bytes.resize(std::fread(load->bytes.data(), 1, static_cast<std::size_t>(size), file) + 1);
  load->bytes.back() = '\0';
  std::fclose(file);
  load->document = std::make_unique<rapidxml::xml_document<char>>();
  load->document->parse<rapidxml::parse_no_data_nodes>(load->bytes.data());
  benchmark::DoNotOptimize(load->document->first_node());
  return load;
}

std::unique_ptr<pugi::xml_document> loadPugi(const std::string &path) {
  auto document = std::make_unique<pugi::xml_document>();
  document->load_file(path.c_str());
  benchmark::DoNotOptimize(document->first_child());
  return document;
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

// The resident growth of a child process (a fork of this one) while it holds what load returns.
// The child first hands every free heap page back to the system, so that pages which earlier
// loads of this process freed cannot hide any of the growth. -1 on failure.
template <typename Load>
long residentGrowthKib(Load load) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return -1;
  }
  if (child == 0) {
    ::close(channel[0]);
    ::malloc_trim(0);
    const long before = residentKib();
    auto held = load();
    long growth = residentKib() - before;
    benchmark::DoNotOptimize(held.get());
    const bool sent = ::write(channel[1], &growth, sizeof(growth)) == sizeof(growth);
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  long growth = -1;
  if (::read(channel[0], &growth, sizeof(growth)) != sizeof(growth)) growth = -1;
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return growth;
}

}  // namespace

static void BM_XmlLoadVsRapidXmlParse(benchmark::State &state) {
  const std::string &path = timedPath();
  const TagReplacementMap tags = Properties::buildTagReplacementMap();
  KorvaneBench::compareInterleaved(
      state, 1, [&] { return loadTree(path, tags); }, [&] { return loadRapid(path); });
  state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(path) / 1024);
}
BENCHMARK(BM_XmlLoadVsRapidXmlParse)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_XmlLoadVsPugixmlDom(benchmark::State &state) {
  const std::string &path = timedPath();
  const TagReplacementMap tags = Properties::buildTagReplacementMap();
  KorvaneBench::compareInterleaved(
      state, 1, [&] { return loadTree(path, tags); }, [&] { return loadPugi(path); });
}
BENCHMARK(BM_XmlLoadVsPugixmlDom)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each side loads the 10 MB file once in a fresh child process per iteration; the best of the
// iterations counts.
static void BM_XmlResidentMemoryVsPugixmlDom(benchmark::State &state) {
  const std::string &path = memoryPath();
  const TagReplacementMap tags = Properties::buildTagReplacementMap();
  long bestOurs = -1;
  long bestPugi = -1;
  for (auto _ : state) {
    const long ours = residentGrowthKib([&] { return loadTree(path, tags); });
    const long pugi = residentGrowthKib([&] { return loadPugi(path); });
    if (ours >= 0 && (bestOurs < 0 || ours < bestOurs)) bestOurs = ours;
    if (pugi >= 0 && (bestPugi < 0 || pugi < bestPugi)) bestPugi = pugi;
  }
  state.counters["ours_rss_kib"] = static_cast<double>(bestOurs);
  state.counters["pugixml_rss_kib"] = static_cast<double>(bestPugi);
  state.counters["ratio"] = bestPugi > 0 ? static_cast<double>(bestOurs) / bestPugi : 0;
  state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(path) / 1024);
}
BENCHMARK(BM_XmlResidentMemoryVsPugixmlDom)->Unit(benchmark::kMillisecond)->Iterations(3);
