// SDL 1.2's names of its key symbols. Key-binding and language files store these names, so the
// table is part of their format: it is kept here rather than taken from the SDL library in use,
// whose names may drift (the 1.2 compatibility layer over SDL 2 names the semicolon ");").
#pragma once

namespace Shared {
namespace Platform {

// One past the last SDL 1.2 key symbol.
constexpr int sdlKeyCount = 323;

// The SDL 1.2 name of a key symbol; "unknown key" for a code without one.
const char *getSdlKeyName(int key);

}  // namespace Platform
}  // namespace Shared
