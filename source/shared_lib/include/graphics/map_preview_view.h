// What a map preview reads of a map: the read-only queries that the map model answers. The
// preview renderers take this view so that they draw any map (the model, or a test's own grid).
#pragma once

namespace Shared {
namespace Graphics {

class MapPreviewView {
 public:
  virtual ~MapPreviewView() = default;

  // Columns and rows, in surface cells.
  virtual int getW() const = 0;
  virtual int getH() const = 0;
  // In file height units; a cliff level of 0 means no cliffs.
  virtual int getWaterLevel() const = 0;
  virtual int getCliffLevel() const = 0;
  // The number of players, each with a start location.
  virtual int getMaxFactions() const = 0;

  // Callers pass cells inside the grid and players below getMaxFactions.
  virtual float getHeight(int x, int y) const = 0;
  // 1 to 5.
  virtual int getSurface(int x, int y) const = 0;
  // Object class 0 (none) to 10.
  virtual int getObject(int x, int y) const = 0;
  // Resource number, 0 for none; a file may hold numbers above those a drawing knows.
  virtual int getResource(int x, int y) const = 0;
  virtual bool isCliff(int x, int y) const = 0;
  virtual int getStartLocationX(int player) const = 0;
  virtual int getStartLocationY(int player) const = 0;
};

}  // namespace Graphics
}  // namespace Shared
