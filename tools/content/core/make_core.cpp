// make_core <data root>: rewrites the generated core data of the menus and the interface.
#include <cstdio>
#include <exception>

#include "core/core_content.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_core <data root>\n");
    return 2;
  }
  try {
    KorvaneCore::writeCoreContent(argv[1]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_core: %s\n", e.what());
    return 1;
  }
  return 0;
}
