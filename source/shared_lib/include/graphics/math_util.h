// Integer helpers for sizing OpenGL textures.
#pragma once

#include <cstdint>

namespace Shared {
namespace Graphics {

// The smallest power of two that is at least n, for n ≥ 1; 0 gives 0 (and so does any n above
// 2^31, whose power of two does not fit).
inline uint32_t nextPowerOfTwo(uint32_t n) {
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

// The number of bits set in n; exactly 1 for a power of two.
inline int countSetBits(int32_t value) {
  uint32_t n = static_cast<uint32_t>(value);
  n = (n & 0x55555555u) + ((n >> 1) & 0x55555555u);
  n = (n & 0x33333333u) + ((n >> 2) & 0x33333333u);
  n = (n & 0x0F0F0F0Fu) + ((n >> 4) & 0x0F0F0F0Fu);
  n = (n & 0x00FF00FFu) + ((n >> 8) & 0x00FF00FFu);
  n = (n & 0x0000FFFFu) + ((n >> 16) & 0x0000FFFFu);
  return static_cast<int>(n);
}

}  // namespace Graphics
}  // namespace Shared
