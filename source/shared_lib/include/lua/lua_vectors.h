// The vector types that scripts pass as Lua arrays. Until the engine's shared vector types are
// available these are plain stand-ins with the same component names; each one becomes an alias
// of its Shared::Graphics counterpart (include "graphics/vec.h") with no change elsewhere.
#pragma once

namespace Shared {
namespace Lua {

struct Vec2i {
  int x = 0, y = 0;
};
struct Vec4i {
  int x = 0, y = 0, z = 0, w = 0;
};
struct Vec2f {
  float x = 0, y = 0;
};
struct Vec3f {
  float x = 0, y = 0, z = 0;
};
struct Vec4f {
  float x = 0, y = 0, z = 0, w = 0;
};

}  // namespace Lua
}  // namespace Shared
