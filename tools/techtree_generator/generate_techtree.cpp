// korvane_generate_techtree <techs folder> [name [factions [unit types [upgrade types]]]]:
// writes a generated tech tree (by default "generated" with 2 factions of 30 unit types and 10
// upgrade types) below the folder and prints its path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "techtree_generator/techtree_generator.h"

namespace {

int count(const char *text) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 0 || value > 1000000) {
    throw std::invalid_argument(std::string("Not a count: ") + text);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 6) {
    std::fprintf(stderr,
                 "Usage: %s <techs folder> [name [factions [unit types [upgrade types]]]]\n",
                 argv[0]);
    return 2;
  }
  try {
    const std::string name = argc > 2 ? argv[2] : "generated";
    KorvaneTools::TechTreeShape shape;
    if (argc > 3) shape.factionCount = count(argv[3]);
    if (argc > 4) shape.unitTypesPerFaction = count(argv[4]);
    if (argc > 5) shape.upgradeTypesPerFaction = count(argv[5]);
    KorvaneTools::writeGeneratedTechTree(argv[1], name, shape);
    std::printf("%s/%s\n", argv[1], name.c_str());
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
