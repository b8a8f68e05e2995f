/*
 * Builds a complete tileset folder in two stages: the checked-in files are copied first, then
 * images, models and sounds are generated into the copy. The image helpers fill a pixmap in memory
 * and hand it to save, while a model goes through a draft file that the engine's model class loads
 * and writes out again. The pixel values that tests look up come from MeadowFixture, so the writer
 * and the tests share one definition.
 */
#include "support/tileset_fixture.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "graphics/pixmap.h"
#include "platform/sdl/runtime_flags.h"
#include "shared_lib/graphics/v3d_builder.h"
#include "support/fake_renderer.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"

namespace KorvaneTest {

using Shared::Graphics::Pixmap2D;

namespace {

// The small textures of the models and the particles.
constexpr int smallTextureSize = 4;
constexpr uint8_t darkGrey = 30;

// Opaque where the image has an alpha component.
void fill(Pixmap2D &image, uint8_t r, uint8_t g, uint8_t b) {
  // Four values serve both the three-component images and the four-component water frames.
  const uint8_t value[4] = {r, g, b, 255};
  image.setPixels(value);
}

// Creates the parent folder first, so callers may name a subfolder that the copied fixture lacks.
void save(Pixmap2D &image, const std::string &path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  image.save(path);
}

void writeSolid(const std::string &path, int size, uint8_t r, uint8_t g, uint8_t b) {
  Pixmap2D image(size, size, 3);
  fill(image, r, g, b);
  save(image, path);
}

// Dark grey with one coloured centre pixel.
void writeCentred(const std::string &path, const Shared::Graphics::Vec3f &centre) {
  // With a size of 4 the centre is pixel (2, 2), as an even size has no exact middle.
  Pixmap2D image(smallTextureSize, smallTextureSize, 3);
  fill(image, darkGrey, darkGrey, darkGrey);
  image.setPixel(smallTextureSize / 2, smallTextureSize / 2, centre);
  save(image, path);
}

void writeTiled(const std::string &path) {
  const int size = MeadowFixture::tiledImageSize;
  Pixmap2D image(size, size, 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) image.setPixel(x, y, MeadowFixture::tiledPixel(x, y));
  }
  save(image, path);
}

// A model of the given meshes, built as file bytes and then written by the engine's model
// writer from the model it reads back.
void writeModel(const std::string &path, const std::vector<V3dMesh> &meshes) {
  const std::string draft = writeFile(path + ".draft.v3d", v3dFile(4, meshes));
  // The flag is process-wide, so its earlier value is kept and put back once the model is written.
  const bool headless = Shared::Platform::RuntimeFlags::headless;
  Shared::Platform::RuntimeFlags::headless = false;
  {
    // The inner block destroys the model while headless is still false.
    FakeModel model;
    model.load(draft);
    model.save(path);
  }
  Shared::Platform::RuntimeFlags::headless = headless;
  // The draft lies beside the final model, so it is removed to keep it out of the finished
  // tileset.
  std::filesystem::remove(draft);
}

V3dMesh texturedMesh(const std::string &texture) {
  V3dMesh mesh = sampleMesh(2, 3, true);
  // The count and the name list are set together and must agree.
  mesh.textures = 1;
  mesh.textureNames = {texture};
  return mesh;
}

void writeSound(const std::string &path, unsigned start) {
  writeFile(path, wavFile(1, 8000, 16, patternBytes(400, start)));
}

}  // namespace

namespace MeadowFixture {
Shared::Graphics::Vec3f tiledPixel(int x, int y) {
  // Halving keeps coordinates 0 to 511 within the byte range 0 to 255. Pixel (511, 3) gives red
  // 255, green 1 and blue 514 mod 256 = 2, each then divided by 255.
  return Shared::Graphics::Vec3f(static_cast<float>(x / 2) / 255.0f,
                                 static_cast<float>(y / 2) / 255.0f,
                                 static_cast<float>((x + y) % 256) / 255.0f);
}
}  // namespace MeadowFixture

// The root is joined as it stands, so it must end in a slash: "/tmp/a/" gives
// "/tmp/a/tilesets/meadow".
std::string writeMeadowTileset(const std::string &root) {
  namespace fs = std::filesystem;
  const std::string folder = root + "tilesets/meadow";
  // Clears an earlier copy, including changes a test made to it; the copy below would otherwise
  // fail on files that already exist.
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(fixturePath("tileset/meadow"), folder, fs::copy_options::recursive);
  const std::string dir = folder + "/";

  const int size = MeadowFixture::surfaceSize;
  writeSolid(dir + "textures/grass_a.bmp", size, 40, 140, 40);
  writeSolid(dir + "textures/grass_b.bmp", size, 60, 160, 50);
  writeSolid(dir + "textures/dirt.bmp", size, 120, 90, 50);
  writeSolid(dir + "textures/sand_a.bmp", size, 210, 190, 120);
  writeSolid(dir + "textures/sand_b.bmp", size, 220, 200, 140);
  writeSolid(dir + "textures/stone.bmp", size, 128, 128, 128);
  writeSolid(dir + "textures/cliff.bmp", size, 90, 80, 70);
  writeTiled(dir + "textures/paving.png");

  // The textures come before the models that name them, so they are in place when writeModel loads
  // its draft from the same folder.
  writeCentred(dir + "models/tree.bmp", MeadowFixture::treeCentreColor);
  writeCentred(dir + "models/rock.bmp", MeadowFixture::rockCentreColor);
  writeModel(dir + "models/tree.v3d", {texturedMesh("tree.bmp")});
  writeModel(dir + "models/tree_old.v3d", {sampleMesh(1, 3, false)});
  writeModel(dir + "models/rock.v3d", {texturedMesh("rock.bmp"), sampleMesh(1, 3, false)});
  // No meshes at all: the empty case for a model.
  writeModel(dir + "models/bush.v3d", {});

  writeSolid(dir + "particles/puff.bmp", smallTextureSize, 200, 200, 200);
  for (const char *frame : {"water/water_0.png", "water/water_1.png"}) {
    Pixmap2D image(smallTextureSize, smallTextureSize, 4);
    fill(image, 20, 60, 180);
    save(image, dir + frame);
  }

  writeSound(dir + "sounds/day.wav", 0);
  writeSound(dir + "sounds/rain.wav", 50);
  writeSound(dir + "sounds/day_start.wav", 100);
  // Named by the tests that switch the other sounds on.
  writeSound(dir + "sounds/night.wav", 150);
  writeSound(dir + "sounds/snow.wav", 200);
  writeSound(dir + "sounds/night_start.wav", 250);
  return folder;
}

}  // namespace KorvaneTest
