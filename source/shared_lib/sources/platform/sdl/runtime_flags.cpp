/*
 * Defines the process-wide runtime switches, which all start out false or zero.
 */
#include "platform/sdl/runtime_flags.h"

namespace Shared {
namespace Platform {

bool RuntimeFlags::verbose = false;
bool RuntimeFlags::headless = false;
uint64_t RuntimeFlags::gameFlags = 0;
bool RuntimeFlags::quitAfterGame = false;
bool RuntimeFlags::sdlShutDown = false;

}  // namespace Platform
}  // namespace Shared
