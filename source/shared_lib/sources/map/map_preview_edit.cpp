// The editing operations of the map model: brushes, single cells, mirroring and random terrain.
// Random terrain draws from the model's own generator in a fixed order and computes with the
// deterministic sine and square root, so a generator state always gives the same map.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "map/map_file_format.h"
#include "map/map_preview.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/deterministic_math.h"

namespace Shared {
namespace Map {

namespace {

namespace DetMath = Shared::Util::DetMath;

// Where the gradient brush finds no terrain (its samples outside the map) it slopes to this.
constexpr float outsideHeight = 10.0f;
// The gradient brush samples its diagonals this far out (1 / sqrt 2), so that they lie on the
// circle rather than at the square's corners.
constexpr float diagonalPull = 0.707f;
// The gradient brush's thirds of the radius.
constexpr float sampleThird = 0.33f;
// The random walk and the sine waves start from the middle of the height range.
constexpr int walkStartHeight = 10;

// The value cut toward zero. Heights come from files unchecked: values beyond the integer range
// (or NaN) would make a plain conversion undefined, so they are held at its ends (NaN as 0).
int truncated(float value) {
  // NaN alone differs from itself. It would fail both comparisons below and reach the cast.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2^31; the maximum int itself would round up to 2^31 as a
  // float. The lower end is held at minus the maximum, so the result can be negated without
  // overflow.
  if (value >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (value <= -2147483520.0f) return -std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

// sqrt(dx² + dy²) + 0.5 cut toward zero: squares in double, the sum narrowed to float first.
int roundedDistance(int dx, int dy) {
  const double squares =
      static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * dy;
  // Adding a half rounds to the nearest whole: offsets (1, 1) give 1.91 and so 1, offsets (2, 2)
  // give 3.33 and so 3.
  return truncated(DetMath::sqrt(static_cast<float>(squares)) + 0.5f);
}

int clampHeight(int value) {
  return std::clamp(value, MapPreview::minHeight, MapPreview::maxHeight);
}

bool validSurface(int surface) {
  return surface >= minSurfaceType && surface <= maxSurfaceType;
}

// The sample column (or row) of the gradient brush for an offset u of -1..1 in radii, and the
// neighbour that the slope is blended with.
std::pair<int, int> gradientSamples(float u) {
  // Splits the diameter into a low, a middle and a high part. The neighbour of an outer part is
  // the middle, and that of the middle lies on the side u leans to: -0.5 gives {0, 1}, 0.2 gives
  // {1, 2} and 0 gives {1, 1}.
  if (u < -sampleThird) return {0, 1};
  if (u < sampleThird) return {1, u > 0 ? 2 : (u < 0 ? 0 : 1)};
  return {2, u == 1.0f ? 2 : 1};
}

}  // namespace

// Calls apply for the map cells whose rounded distance d is below r, so d runs from 0 to r - 1.
// Radius 1 is the centre alone, radius 2 a full 3x3 square, and radius 3 a 5x5 square without its
// corners. A radius below 1 visits nothing, and a brush may hang over the map's edge.
template <typename Apply>
void MapPreview::forEachInCircle(int x, int y, int r, Apply apply) {
  for (int i = x - r + 1; i < x + r; ++i) {
    for (int j = y - r + 1; j < y + r; ++j) {
      if (!isInside(i, j)) continue;
      const int d = roundedDistance(i - x, j - y);
      if (d < r) apply(cell(i, j), i, j, d);
    }
  }
}

// Compares the cell with its neighbours, diagonals included. A cliff level of 0 turns the test
// off. The position itself must lie on the map, as its height is read before any isInside test.
bool MapPreview::isCliff(int x, int y) const {
  if (cliffLevel == 0) return false;
  const float here = cell(x, y).height;
  for (int i = x - 1; i <= x + 1; ++i) {
    for (int j = y - 1; j <= y + 1; ++j) {
      if (!isInside(i, j)) continue;
      // The fraction is dropped before comparing: with a cliff level of 5, a difference of 4.9
      // counts as 4 and makes no cliff.
      const long long difference = truncated(here - cell(i, j).height);
      if (std::llabs(difference) >= cliffLevel) return true;
    }
  }
  return false;
}

// Builds a stepped cone on referenceHeight, highest or lowest at the centre. With reference 10,
// delta 6 and radius 3, distances 0, 1 and 2 give 15, 13 and 11. The extra step of 1 makes even
// the outermost ring differ from the reference.
void MapPreview::changeHeightStepped(int x, int y, int delta, int r) {
  forEachInCircle(x, y, r, [&](MapCell &c, int, int, int d) {
    // Integer division, so the multiplication has to come first. r is at least 1 here, because
    // forEachInCircle visits nothing for a smaller radius.
    int value = (r - d - 1) * delta / r;
    if (delta > 0) ++value;
    if (delta < 0) --value;
    value += referenceHeight;
    // A result outside the height range leaves the cell as it is; it is not clamped.
    if (value < minHeight || value > maxHeight) return;
    const int old = truncated(c.height);
    // Raising never lowers a cell and lowering never raises one, so overlapping strokes do not
    // undo each other. A delta of 0 levels the whole circle to the reference height.
    if ((delta > 0 && value > old) || (delta < 0 && value < old) || delta == 0) {
      c.height = static_cast<float>(value);
      hasChanged = true;
    }
  });
}

// Shapes a slope between the target height at the centre and the terrain sampled around the
// circle. The nine samples are all taken before any cell changes; otherwise the brush would read
// its own output.
void MapPreview::changeHeightGradient(int x, int y, int delta, int r) {
  const int target = clampHeight(referenceHeight + delta);
  const float targetF = static_cast<float>(target);
  // Radius 1 sets the centre straight to the target, without sampling and without comparing it to
  // the old height.
  if (r == 1) {
    if (isInside(x, y)) {
      cell(x, y).height = targetF;
      hasChanged = true;
    }
    return;
  }
  if (r < 1) return;

  const float radius = static_cast<float>(r);
  float slopes[3][3];
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      int i = x + (a - 1) * r;
      int j = y + (b - 1) * r;
      // True for the four diagonals and for the centre, which the formula leaves in place. With x
      // = 50 and r = 10 the diagonal columns become 43 and 57 instead of 40 and 60.
      if (std::abs(i - x) == std::abs(j - y)) {
        i = truncated(static_cast<float>(i - x) * diagonalPull + static_cast<float>(x) + 0.5f);
        j = truncated(static_cast<float>(j - y) * diagonalPull + static_cast<float>(y) + 0.5f);
      }
      const float sample = isInside(i, j) ? cell(i, j).height : outsideHeight;
      // Height change per cell of distance from the centre. With target 20, a sample of 10 and
      // radius 5 the slope is -2, so a cell at distance 3 following it alone gets 14.
      slopes[a][b] = (sample - targetF) / radius;
    }
  }

  forEachInCircle(x, y, r, [&](MapCell &c, int i, int j, int d) {
    const float u = static_cast<float>(i - x) / radius;
    const float v = static_cast<float>(j - y) / radius;
    const auto [a, aNext] = gradientSamples(u);
    const auto [b, bNext] = gradientSamples(v);
    const float au = u < 0 ? -u : u;
    const float av = v < 0 ? -v : v;
    float slope;
    if (au > av) {
      slope = (1.0f - av) * slopes[a][bNext] + av * slopes[a][b];
    } else if (av > au) {
      slope = (1.0f - au) * slopes[aNext][b] + au * slopes[a][b];
    } else {
      slope = slopes[a][b];
    }
    const float value = static_cast<float>(d) * slope + targetF;
    // The same one-way rule as in changeHeightStepped, but against the exact height instead of the
    // truncated one.
    if ((delta > 0 && value > c.height) || (delta < 0 && value < c.height) || delta == 0) {
      c.height = value;
      hasChanged = true;
    }
  });
}

void MapPreview::paintSurface(int x, int y, int surface, int r) {
  forEachInCircle(x, y, r, [&](MapCell &c, int, int, int) {
    c.surface = surface;
    hasChanged = true;
  });
}

void MapPreview::paintObject(int x, int y, int object, int r) {
  forEachInCircle(x, y, r, [&](MapCell &c, int, int, int) {
    c.object = object;
    // An object and a resource share one byte in the file and the resource wins there, so one left
    // behind would hide the new object. Painting object 0 therefore erases both.
    c.resource = 0;
    hasChanged = true;
  });
}

void MapPreview::paintResource(int x, int y, int resource, int r) {
  forEachInCircle(x, y, r, [&](MapCell &c, int, int, int) {
    c.resource = resource;
    c.object = 0;
    hasChanged = true;
  });
}

// Unlike the brushes, the single-cell setters make no isInside test, so the position must be on
// the map.
void MapPreview::setHeight(int x, int y, float height) {
  cell(x, y).height = height;
  hasChanged = true;
}

void MapPreview::setSurface(int x, int y, int surface) {
  cell(x, y).surface = surface;
  hasChanged = true;
}

void MapPreview::setObject(int x, int y, int object) {
  MapCell &c = cell(x, y);
  c.object = object;
  // Setting object 0 removes only the object and keeps a resource, where the brush would clear
  // both. setResource mirrors this.
  if (object != 0) c.resource = 0;
  hasChanged = true;
}

void MapPreview::setResource(int x, int y, int resource) {
  MapCell &c = cell(x, y);
  c.resource = resource;
  if (resource != 0) c.object = 0;
  hasChanged = true;
}

// A weighted mean in which the old height counts strength times and the new one once: strength 4
// with old 10 and new 15 gives 11, and strength 0 takes the new height outright. A strength of -1
// would divide by zero.
void MapPreview::blendHeight(float newHeight, int x, int y, int strength) {
  MapCell &c = cell(x, y);
  const float s = static_cast<float>(strength);
  c.height = (s * c.height + newHeight) / (s + 1.0f);
  hasChanged = true;
}

void MapPreview::copyCell(int x, int y, int sourceX, int sourceY) {
  cell(x, y) = cell(sourceX, sourceY);
  hasChanged = true;
}

void MapPreview::swapCells(int x, int y, int otherX, int otherY) {
  if (!isInside(x, y) || !isInside(otherX, otherY)) return;
  std::swap(cell(x, y), cell(otherX, otherY));
  hasChanged = true;
}

// The height is cut to a whole number, 12.9 to 12, and becomes the base of both height brushes.
void MapPreview::setReferenceHeight(int x, int y) {
  if (!isInside(x, y)) return;
  referenceHeight = truncated(cell(x, y).height);
  hasChanged = true;
}

// A player or position out of range is ignored without an error.
void MapPreview::setStartLocation(int x, int y, int player) {
  if (player < 0 || player >= maxFactions || !isInside(x, y)) return;
  startLocations[static_cast<std::size_t>(player)] = StartLocation{x, y};
  hasChanged = true;
}

void MapPreview::setHeightSettings(int heightFactor, int waterLevel, int cliffLevel,
                                   int cameraHeight) {
  this->heightFactor = heightFactor;
  this->waterLevel = waterLevel;
  this->cliffLevel = cliffLevel;
  this->cameraHeight = cameraHeight;
  hasChanged = true;
}

void MapPreview::setAllHeights(int height) {
  for (MapCell &c : cells) c.height = static_cast<float>(height);
  hasChanged = true;
}

// Both types are checked before any cell changes. The else keeps a cell that was just turned from
// a into b from being turned back.
void MapPreview::swapSurfaceTypes(int a, int b) {
  if (!validSurface(a) || !validSurface(b)) {
    throw Shared::Platform::korvane_runtime_error("Incorrect surfaces");
  }
  for (MapCell &c : cells) {
    if (c.surface == a) {
      c.surface = b;
      hasChanged = true;
    } else if (c.surface == b) {
      c.surface = a;
      hasChanged = true;
    }
  }
}

// Runs over half the columns, since each swap settles two and a full pass would restore the
// original. With width 5, columns 0 and 1 trade with 4 and 3, and column 2 stays. Start locations
// follow the same formula, so they stay with their cells.
void MapPreview::flipX() {
  for (int i = 0; i < w / 2; ++i) {
    for (int j = 0; j < h; ++j) std::swap(cell(i, j), cell(w - 1 - i, j));
  }
  for (StartLocation &location : startLocations) location.x = w - 1 - location.x;
  hasChanged = true;
}

void MapPreview::flipY() {
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h / 2; ++j) std::swap(cell(i, j), cell(i, h - 1 - j));
  }
  for (StartLocation &location : startLocations) location.y = h - 1 - location.y;
  hasChanged = true;
}

void MapPreview::blendSineHeights(int strength) {
  // Each draw has its own statement, which fixes the order. Moving or merging them would change
  // the map that a generator state gives.
  const float p1 = random.randRange(5.0f, 40.0f);
  const float p2 = random.randRange(5.0f, 40.0f);
  const float q1 = random.randRange(5.0f, 40.0f);
  const float q2 = random.randRange(5.0f, 40.0f);
  const int o1 = random.randRange(-2, 2) + walkStartHeight;
  // Integer division: 20 / 3 is cut to 6, while 20 / 2 gives 10.
  const int m1 = 20 / random.randRange(2, 3);
  const int o2 = random.randRange(-2, 2) + walkStartHeight;
  const int m2 = 20 / random.randRange(2, 3);

  const float s = static_cast<float>(strength);
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      const float sx = static_cast<float>(i) / static_cast<float>(w);
      const float ty = static_cast<float>(j) / static_cast<float>(h);
      const float wavesX = (DetMath::sin(sx * p1) + DetMath::sin(sx * p2)) / 2.0f;
      const float wavesY = (DetMath::sin(ty * q1) + DetMath::sin(ty * q2)) / 2.0f;
      // The mean of one wave profile along x and one along y. With offsets of 8 to 12 and
      // amplitudes of at most 10, it lies between -2 and 22.
      const float value = (wavesX * static_cast<float>(m1) + static_cast<float>(o1) +
                           static_cast<float>(o2) + wavesY * static_cast<float>(m2)) /
                          2.0f;
      MapCell &c = cell(i, j);
      c.height = (c.height * s + value) / (s + 1.0f);
    }
  }
  hasChanged = true;
}

// The first row is a walk in steps of at most 1, and later cells start from neighbours that this
// pass has already blended. The loops must therefore run row by row from the low corner.
void MapPreview::blendRandomWalkHeights(int strength) {
  int walk = walkStartHeight;
  for (int i = 0; i < w; ++i) {
    walk = clampHeight(walk + random.randRange(-1, 1));
    blendHeight(static_cast<float>(walk), i, 0, strength);
  }
  for (int j = 1; j < h; ++j) {
    const int first =
        clampHeight(truncated(static_cast<float>(random.randRange(-1, 1)) + cell(0, j - 1).height));
    blendHeight(static_cast<float>(first), 0, j, strength);
    for (int i = 1; i < w; ++i) {
      // Mean of the left and upper neighbours: 12 and 11 give 11.5, and a step of +1 makes 12.5,
      // which is cut to 12.
      const float around = (cell(i - 1, j).height + cell(i, j - 1).height) * 0.5f;
      const int next = clampHeight(truncated(static_cast<float>(random.randRange(-1, 1)) + around));
      blendHeight(static_cast<float>(next), i, j, strength);
    }
  }
  hasChanged = true;
}

void MapPreview::randomizeHeights() {
  // The next pass has strength 0 and replaces this height, but the draw still advances the
  // generator, and the fill removes any NaN or infinity, which multiplying by 0 would not.
  setAllHeights(random.randRange(8, 10));
  blendSineHeights(0);
  blendRandomWalkHeights(4);
  blendSineHeights(1);
  hasChanged = true;
}

// Spreads the players over the four corner regions. With a and b both 0, players 0 to 3 get
// low-low, high-low, low-high and high-high in x and y, and player 4 returns to the first region.
void MapPreview::randomizeMap() {
  randomizeHeights();
  const int a = random.randRange(0, 1);
  const int b = 2 * random.randRange(0, 1);
  for (int k = 0; k < maxFactions; ++k) {
    // Drawn anew for each player, c is the share of the map between the low and high positions.
    // With width 100 and c = 0.6, x is 20 or 80, so a margin remains on both sides.
    const double c = static_cast<double>(random.randRange(0.5f, 0.8f));
    const double x =
        static_cast<double>(((a + k) % 2) * w) * c + static_cast<double>(w) * (1.0 - c) * 0.5;
    const double y =
        static_cast<double>((((b + k) / 2) % 2) * h) * c + static_cast<double>(h) * (1.0 - c) * 0.5;
    startLocations[static_cast<std::size_t>(k)] =
        StartLocation{static_cast<int>(x), static_cast<int>(y)};
  }
  hasChanged = true;
}

}  // namespace Map
}  // namespace Shared
