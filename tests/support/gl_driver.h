// Mesa unloads its driver when SDL closes the display, after which the leak report cannot name
// the driver's frames; keeping it mapped lets lsan.supp find them by library name. Call once a
// window with its OpenGL context is open.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace KorvaneTest {

inline void keepGlDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr) {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace KorvaneTest
