// What the legacy bitmap-font builder fills in: a width per character code and the line height.
// The graphics layer's font metrics implement it, so that the builder needs no graphics type.
#pragma once

namespace Shared {
namespace Platform {

class BitmapFontMetrics {
 public:
  virtual ~BitmapFontMetrics() = default;

  // The width table, getWidthCount entries, in pixels.
  virtual float *getWidths() = 0;
  virtual int getWidthCount() const = 0;
  virtual void setHeight(float value) = 0;
};

}  // namespace Platform
}  // namespace Shared
