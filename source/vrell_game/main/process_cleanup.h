// The process's last clean-up: the pointer and the display given back, the chat client and the
// checksum pre-cache stopped, the renderer and the core data ended, the debug log closed, every
// worker told to quit and waited for a bounded, visible time, and the process-wide caches,
// registries and library states released. The shell and its window are gone before it runs;
// SDL_Quit follows it.
#pragma once

namespace Vrell {
namespace Game {

// Each step tolerates what was never made; runs on the main thread, or on the thread that ends
// the process after a fatal message.
void cleanupProcessObjects();

// Stops and deletes the checksum pre-cache thread, or abandons it when it does not stop within a
// minute; the pointer is null afterwards. Nothing when no thread runs.
void cleanupCRCThread();

}  // namespace Game
}  // namespace Vrell
