// Colour picking: every pickable object owns a colour that no other live object has (while fewer
// than 32 768 are alive). The picking pass draws each object flat in its colour into a cleared
// frame; the pixels under the selection rectangle are read back and their colours mapped to the
// objects.
//
// Colours are handed out, given back and reset on any thread. Picking and the read-back run on
// the rendering thread with the OpenGL context current.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pixmap.h"

namespace Shared {
namespace Graphics {

class BaseColorPickEntity {
 public:
  // Each channel runs 1, 9, 17, ..., 249: never 0, so black stays the empty background.
  static constexpr int colorStep = 8;
  static constexpr int colorFirst = 1;
  static constexpr int colorValuesPerChannel = 32;
  static constexpr int distinctColorCount =
      colorValuesPerChannel * colorValuesPerChannel * colorValuesPerChannel;
  static_assert(colorFirst + (colorValuesPerChannel - 1) * colorStep <= 255);
  static_assert(colorFirst + colorValuesPerChannel * colorStep > 255);
  // Every fourth row and column of the rectangle is looked at: objects are far larger than that.
  static constexpr int pickSampleStep = 4;

  using Color = std::array<uint8_t, 3>;

  // Takes the colour given back last, else the next colour never handed out.
  BaseColorPickEntity();
  // Does not give the colour back: the derived class does, by recycleUniqueColor.
  virtual ~BaseColorPickEntity() = default;
  BaseColorPickEntity(const BaseColorPickEntity &) = delete;
  BaseColorPickEntity &operator=(const BaseColorPickEntity &) = delete;

  // A text naming the object for debug output.
  virtual std::string getUniquePickName() const = 0;

  // A colour handed out before the last reset is not taken back: the sequence hands it out
  // afresh, and a second entity with it could not be picked.
  void recycleUniqueColor();
  // Forgets every colour handed out; the next entity gets (1, 1, 1) again.
  static void resetUniqueColors();

  void setUniquePickingColor() const;
  // Compares the first three bytes of the pixel with this object's colour.
  bool isUniquePickingColor(const uint8_t *pixel) const {
    return pixel[0] == uniqueColor[0] && pixel[1] == uniqueColor[1] && pixel[2] == uniqueColor[2];
  }
  // "r.g.b".
  std::string getColorDescription() const;
  const Color &getUniqueColor() const { return uniqueColor; }

  // Clears the colour buffer, saves the enable group and switches off everything that would
  // change a flat colour. The caller pops the attributes when the pass ends.
  static void beginPicking();
  // Makes the process's read-back buffers (the ones the OpenGL context makes) when there are
  // none yet, of bufferSize bytes each.
  static void init(int64_t bufferSize);

  // The positions in objects of the objects whose colours appear in the window rectangle
  // (OpenGL window coordinates, origin bottom left), in the order met scanning every fourth
  // pixel of every fourth row from the bottom. Null entries are skipped. A rectangle larger than
  // the read-back buffers, or buffers that went with a replaced context, are read straight into
  // memory instead.
  template <typename T>
  static std::vector<int> getPickedList(int x, int y, int width, int height,
                                        const std::vector<T *> &objects) {
    std::vector<int> result;
    result.reserve(objects.size());
    if (objects.empty()) return result;
    const Pixmap2D *pixels = readPickingPixels(x, y, width, height);
    if (pixels == nullptr) return result;
    return getPickedListFromPixels(*pixels, objects);
  }

  // The mapping of getPickedList over pixels already read (4 bytes per pixel, bottom row first).
  template <typename T>
  static std::vector<int> getPickedListFromPixels(const Pixmap2D &pixels,
                                                  const std::vector<T *> &objects) {
    ColorIndex index;
    index.positions.reserve(objects.size());
    for (const T *object : objects) {
      index.positions.push_back(object != nullptr ? &object->getUniqueColor() : nullptr);
    }
    return mapPixels(pixels, index);
  }

  // The pixels of the last pick, kept until the next one.
  static const Pixmap2D *getPickingPixels();

 protected:
  Color uniqueColor;

 private:
  // The resets before the colour was handed out.
  uint32_t colorGeneration = 0;

  // The colour of each position of the list, null for a null entry.
  struct ColorIndex {
    std::vector<const Color *> positions;
  };
  static const Pixmap2D *readPickingPixels(int x, int y, int width, int height);
  static std::vector<int> mapPixels(const Pixmap2D &pixels, const ColorIndex &index);
};

}  // namespace Graphics
}  // namespace Shared
