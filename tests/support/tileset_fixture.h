// The test tileset "meadow": its XML and particle files are checked in under
// tests/fixtures/tileset; its images, models and sounds are written here by the engine's own
// writers, so that the data stays readable and small.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace KorvaneTest {

// What the written files hold, for the tests that look at them.
namespace MeadowFixture {
// Surface variations and the parts of the tiled surface are this many pixels square.
constexpr int surfaceSize = 128;
// The tiled surface (kind 4) is one image of this many pixels square.
constexpr int tiledImageSize = 512;
// The centre pixel of the first texture of "models/tree.v3d" and of "models/rock.v3d"; every
// other pixel of those textures is dark grey.
const Shared::Graphics::Vec3f treeCentreColor(200 / 255.0f, 40 / 255.0f, 40 / 255.0f);
const Shared::Graphics::Vec3f rockCentreColor(40 / 255.0f, 160 / 255.0f, 220 / 255.0f);
// The tiled image's pixel at (x, y): red x / 2, green y / 2, blue (x + y) mod 256.
Shared::Graphics::Vec3f tiledPixel(int x, int y);
}  // namespace MeadowFixture

// A fresh copy of the tileset under root + "tilesets/meadow" with every file it names; returns
// that folder (without a trailing slash).
std::string writeMeadowTileset(const std::string &root);

}  // namespace KorvaneTest
