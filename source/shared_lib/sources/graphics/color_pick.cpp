/*
 * Hands out picking colours to entities and turns pixels read back from a picking render into
 * positions in a colour index. Colours come from one mutex-guarded state, recycled ones before new
 * ones. A pick goes through beginPicking, drawing with setUniquePickingColor, readPickingPixels
 * and then mapPixels. The colour sequence and colorKey depend on each other: the key is valid only
 * because each channel starts at 1 and advances by 8.
 */
#include "graphics/color_pick.h"

#include <GL/glew.h>

#include <cstdio>

#include "graphics/gl/pixel_read_buffers.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Graphics {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;

namespace {

struct ColorState {
  Mutex mutex;
  BaseColorPickEntity::Color nextUniqueColor{1, 1, 1};
  std::vector<BaseColorPickEntity::Color> recycledColors;
  // Counts the resets, so that a colour of an entity that outlives one is not taken back.
  uint32_t generation = 0;
};

// A function-local static is built on first use, so entities constructed during static
// initialisation find the state ready.
ColorState &colorState() {
  static ColorState state;
  return state;
}

// Holds the latest read only; the raw pointers given out for it end with the next call of
// readPickingPixels.
std::unique_ptr<Pixmap2D> pickingPixels;

// Adds a step to one channel; false when it ran past 255 and started again at the first value.
bool advanceChannel(uint8_t &channel) {
  // Added as int, so the overflow can be seen before narrowing. A channel runs 1, 9, 17 up to 249;
  // the next step gives 257 and starts again at 1, which makes 32 values.
  const int next = channel + BaseColorPickEntity::colorStep;
  if (next > 255) {
    channel = BaseColorPickEntity::colorFirst;
    return false;
  }
  channel = static_cast<uint8_t>(next);
  return true;
}

// The place of a colour of the sequence among the 32 768; -1 for any other colour.
inline int colorKey(const uint8_t *rgb) {
  constexpr int mask = BaseColorPickEntity::colorStep - 1;
  // Each channel of the sequence has 1 in its low three bits. Other colours, black for instance,
  // are rejected here.
  if ((rgb[0] & mask) != BaseColorPickEntity::colorFirst ||
      (rgb[1] & mask) != BaseColorPickEntity::colorFirst ||
      (rgb[2] & mask) != BaseColorPickEntity::colorFirst) {
    return -1;
  }
  // Five bits per channel, red lowest: (9, 1, 17) gives 2 << 10 | 0 << 5 | 1 = 2049, and (249,
  // 249, 249) gives the highest key, 32767.
  return (rgb[2] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[0] >> 3);
}
static_assert(BaseColorPickEntity::colorStep == 8 && BaseColorPickEntity::colorFirst == 1,
              "colorKey packs the top five bits of each channel");

}  // namespace

BaseColorPickEntity::BaseColorPickEntity() {
  ColorState &state = colorState();
  ScopedMutexLock lock(&state.mutex);
  colorGeneration = state.generation;
  if (!state.recycledColors.empty()) {
    uniqueColor = state.recycledColors.back();
    state.recycledColors.pop_back();
    return;
  }
  uniqueColor = state.nextUniqueColor;
  Color &next = state.nextUniqueColor;
  // Counts like an odometer with red fastest: a channel advances only when the one before it
  // wrapped, so (249, 1, 1) is followed by (1, 9, 1). After (249, 249, 249) the sequence begins
  // again at (1, 1, 1).
  if (!advanceChannel(next[0]) && !advanceChannel(next[1])) advanceChannel(next[2]);
}

void BaseColorPickEntity::recycleUniqueColor() {
  ColorState &state = colorState();
  ScopedMutexLock lock(&state.mutex);
  // A reset restarts the sequence, so taking back a colour from before it could give two entities
  // the same one. Call this at most once per entity, since a second call would list the colour
  // twice.
  if (colorGeneration == state.generation) state.recycledColors.push_back(uniqueColor);
}

void BaseColorPickEntity::resetUniqueColors() {
  ColorState &state = colorState();
  ScopedMutexLock lock(&state.mutex);
  state.nextUniqueColor = {1, 1, 1};
  state.recycledColors.clear();
  ++state.generation;
}

void BaseColorPickEntity::setUniquePickingColor() const {
  glColor3ub(uniqueColor[0], uniqueColor[1], uniqueColor[2]);
}

std::string BaseColorPickEntity::getColorDescription() const {
  char text[16];
  std::snprintf(text, sizeof(text), "%d.%d.%d", uniqueColor[0], uniqueColor[1], uniqueColor[2]);
  return text;
}

// Turns off state that could alter a drawn colour, because a changed low bit makes colorKey reject
// it and a changed high bit names another entity. The enable bits stay pushed on return, so a
// matching glPopAttrib has to follow the picking pass.
void BaseColorPickEntity::beginPicking() {
  glClear(GL_COLOR_BUFFER_BIT);
  glPushAttrib(GL_ENABLE_BIT);
  for (const GLenum capability : {GL_TEXTURE_2D, GL_FOG, GL_LIGHTING, GL_BLEND, GL_MULTISAMPLE,
                                  GL_DITHER, GL_POLYGON_OFFSET_FILL, GL_NORMALIZE}) {
    glDisable(capability);
  }
}

void BaseColorPickEntity::init(int64_t bufferSize) {
  initPixelReadBuffers(bufferSize);
}

const Pixmap2D *BaseColorPickEntity::getPickingPixels() {
  return pickingPixels.get();
}

const Pixmap2D *BaseColorPickEntity::readPickingPixels(int x, int y, int width, int height) {
  // Dropped before the size check, so after an empty rectangle getPickingPixels returns null too,
  // not the previous read.
  pickingPixels.reset();
  if (width <= 0 || height <= 0) return nullptr;
  constexpr int components = 4;
  PixelPackBuffers *buffers = getPixelPackBuffers();
  if (buffers != nullptr && buffers->isEnabled() && !buffers->usable()) {
    // The context that made them was replaced: make a pair in this one.
    initPixelReadBuffers(buffers->getByteSize());
    buffers = getPixelPackBuffers();
  }
  if (buffers != nullptr && buffers->usable()) {
    pickingPixels = buffers->readPixels(x, y, width, height, components);
  }
  if (pickingPixels == nullptr) {
    // No buffers, a rectangle larger than they are, or a failed mapping.
    pickingPixels = std::make_unique<Pixmap2D>(width, height, components);
    GLint alignment = 4;
    // mapPixels expects rows without gaps. At four bytes a pixel, an alignment of 8 would pad a
    // row of width 3 from 12 to 16 bytes. The caller's value is put back afterwards.
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pickingPixels->getPixels());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  return pickingPixels.get();
}

// Returns positions in index.positions in the order the scan first meets their colours, each at
// most once.
std::vector<int> BaseColorPickEntity::mapPixels(const Pixmap2D &pixels, const ColorIndex &index) {
  std::vector<int> result;
  const std::size_t objectCount = index.positions.size();
  result.reserve(objectCount);
  const int width = pixels.getW();
  const int height = pixels.getH();
  const int components = pixels.getComponents();
  const uint8_t *bytes = pixels.getPixels();
  if (objectCount == 0 || bytes == nullptr || components < 3 || width <= 0 || height <= 0) {
    return result;
  }

  // The first position holding each colour; one colour is picked at most once, so its entry is
  // cleared when it is. Entity colours always lie in the sequence.
  thread_local std::vector<int32_t> firstPosition(distinctColorCount, -1);
  // The table keeps its 32 768 entries between calls on a thread and must be all -1 on entry.
  // Recording the keys set lets the end of the call clear just those.
  thread_local std::vector<int> usedKeys;
  usedKeys.clear();
  for (std::size_t i = 0; i < objectCount; ++i) {
    const Color *color = index.positions[i];
    if (color == nullptr) continue;
    const int key = colorKey(color->data());
    // When two entries share a colour, the first position keeps it and the later one is never
    // reported.
    if (key < 0 || firstPosition[static_cast<std::size_t>(key)] >= 0) continue;
    firstPosition[static_cast<std::size_t>(key)] = static_cast<int32_t>(i);
    usedKeys.push_back(key);
  }

  int previousKey = -1;
  // Only every pickSampleStep-th row and column is looked at, so an entity that covers no sampled
  // pixel is missed. The size test ends the scan once every position has been found.
  for (int row = 0; row < height && result.size() < objectCount; row += pickSampleStep) {
    const uint8_t *line = bytes + static_cast<std::size_t>(row) * width * components;
    for (int column = 0; column < width; column += pickSampleStep) {
      const int key = colorKey(line + static_cast<std::size_t>(column) * components);
      // A run of one colour needs a single lookup: its entry was already taken or found empty at
      // the first pixel.
      if (key < 0 || key == previousKey) continue;
      previousKey = key;
      int32_t &position = firstPosition[static_cast<std::size_t>(key)];
      if (position < 0) continue;
      result.push_back(position);
      position = -1;
      if (result.size() == objectCount) break;
    }
  }
  for (const int key : usedKeys) firstPosition[static_cast<std::size_t>(key)] = -1;
  return result;
}

}  // namespace Graphics
}  // namespace Shared
