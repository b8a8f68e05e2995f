// The process-wide switches that the entry routine sets from the command line before any window,
// configuration or worker thread exists. They are read afterwards from every thread without a
// lock, which is sound only because nothing writes them once start-up is over.
#pragma once

#include <cstdint>

namespace Shared {
namespace Platform {

struct RuntimeFlags {
  // "--verbose": progress traces on standard output, independent of the debug log.
  static bool verbose;
  // "--headless-server-mode": a dedicated server without a window; no video mode, OpenGL call,
  // buffer swap, message box, pointer or display change is made.
  static bool headless;
  // Game bit set; bit value 1 keeps hosted games off the master server (LAN only).
  static uint64_t gameFlags;
  static bool quitAfterGame;
  // Guards SDL_Quit so that it runs at most once per process.
  static bool sdlShutDown;
};

}  // namespace Platform
}  // namespace Shared
