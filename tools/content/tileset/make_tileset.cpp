// make_tileset <data root>: writes the surface images, object models and their textures, the
// particle picture, the water animation and the ambient sounds of the tileset "reedmere" under
// <data root>/tilesets/reedmere/. Its XML, particle and language files are written by hand and
// stay as they are.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "toolkit/image.h"
#include "toolkit/maths.h"
#include "toolkit/ogg_writer.h"
#include "toolkit/primitives.h"
#include "toolkit/random.h"
#include "toolkit/synth.h"
#include "toolkit/v3d_writer.h"
#include "toolkit/wav_writer.h"
#include "util/deterministic_math.h"

namespace {

using KorvaneContent::Image;
using KorvaneContent::Instrument;
using KorvaneContent::Mesh;
using KorvaneContent::Model;
using KorvaneContent::Random;
using KorvaneContent::Rgba;
using KorvaneContent::SampleBuffer;
using KorvaneContent::Transform;
using KorvaneContent::Vec2f;
using KorvaneContent::Vec3f;
namespace DetMath = Shared::Util::DetMath;

// The one seed of the tileset; every file draws from a generator derived from it by its path.
constexpr int32_t tilesetSeed = 4409;

// Pixels per side of every surface image: the atlas takes one size for all of them.
constexpr int surfaceSize = 128;
// The boardwalk is one image cut into parts of surfaceSize pixels (4 × 4 parts).
constexpr int boardwalkSize = 512;
// Pixels per side of each water frame, and the number of frames (one depth slice each).
constexpr int waterSize = 64;
// water() divides one full turn of the phase by this count, so the animation still closes on
// itself when the count changes.
constexpr int waterFrames = 8;
// Pixels per side of the model textures and the particle picture.
constexpr int modelTextureSize = 32;
// smokePuff() computes alpha as 255 minus 15 times the ring's radius. At 32 pixels the largest
// radius is 16 and alpha is 15; a side above 34 would push the value below zero and wrap it in the
// byte.
constexpr int particleSize = 32;

// Ambient sound: 22050 Hz mono, the loops 20 to 30 seconds long.
constexpr uint32_t soundRate = 22050;
// libvorbis quality: well under 40 kbit/s for these soft, noisy loops.
constexpr float loopQuality = 0.0f;

// Frames of the swaying models (trees, reeds) and their lean in degrees at the second frame.
constexpr std::size_t swayFrames = 2;
constexpr float treeSway = 3.0f;
constexpr float reedSway = 8.0f;

Transform at(float x, float y, float z) {
  return Transform::translation(Vec3f(x, y, z));
}

// Takes the mesh by value and hands it back, so a fresh primitive can be built, placed and pushed
// into a part list in one expression.
Mesh moved(Mesh mesh, const Transform &t) {
  mesh.transform(t);
  return mesh;
}

// Joins the parts into one mesh that shows the texture.
Mesh joined(std::vector<Mesh> parts, const std::string &name, const std::string &texture) {
  Mesh mesh = std::move(parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) mesh.join(parts[i]);
  mesh.name = name;
  mesh.textures[0] = texture;
  return mesh;
}

// Leans the whole mesh about its foot by degrees at the second frame: the two-frame sway.
Mesh swaying(Mesh mesh, float degrees) {
  // The rotation is about the origin, and the foot is at y = 0, so the top swings while the base
  // stays put. This is why the sway is applied after all the parts are joined: the whole plant
  // then leans as one piece.
  mesh.animate(swayFrames, [degrees](std::size_t frame) {
    return frame == 0 ? Transform() : Transform::rotationZ(degrees);
  });
  return mesh;
}

Model single(Mesh mesh) {
  Model model;
  model.meshes.push_back(std::move(mesh));
  return model;
}

// ---- Pictures

Image surface(const Rgba &base, int amplitude, Random random) {
  // Two layers of noise: broad patches 16 pixels wide at full amplitude, then single-pixel grain
  // at half of it. With amplitude 18 a channel moves by at most 18 + 9 = 27 from the base colour.
  Image image(surfaceSize, surfaceSize, 3);
  image.fill(base);
  image.noise(random, amplitude, 16);
  image.noise(random, amplitude / 2, 1);
  return image;
}

// Tufts and flecks scattered over a surface.
void speckle(Image &image, Random &random, int count, const Rgba &colour, float radius) {
  for (int i = 0; i < count; ++i) {
    // Centres may fall close to the border; circle() clips, so a fleck there is cut off and does
    // not continue on the opposite side.
    image.circle(random.uniform(0, static_cast<float>(image.getWidth())),
                 random.uniform(0, static_cast<float>(image.getHeight())), radius, colour);
  }
}

Image boardwalk(Random random) {
  Image image(boardwalkSize, boardwalkSize, 3);
  constexpr int plank = 32;  // pixels: four planks per surface cell
  // 512 / 32 gives 16 planks, each with its own shade. The channels stay in the ratio 1 : 3/4 :
  // 1/2, so a shade of 120 gives the brown 120, 90, 60.
  for (int y = 0; y < boardwalkSize; y += plank) {
    const uint8_t shade = static_cast<uint8_t>(random.integer(110, 150));
    image.rectangle(
        0, y, boardwalkSize, plank,
        Rgba{shade, static_cast<uint8_t>(shade * 3 / 4), static_cast<uint8_t>(shade / 2)});
    // The dark gap takes the plank's top two rows, so it must be drawn after the plank's own fill.
    image.rectangle(0, y, boardwalkSize, 2, Rgba{50, 36, 24});
    // Butt joints, staggered from plank to plank.
    const int offset = random.integer(0, 127);
    // The joints are 128 pixels apart, which puts four in each plank. At the largest offset, 127,
    // the last one starts at 511 and rectangle() clips its second column.
    for (int x = offset; x < boardwalkSize; x += 128)
      image.rectangle(x, y, 2, plank, Rgba{50, 36, 24});
  }
  // The grain comes last so that it roughens the gaps and joints as well as the planks.
  image.noise(random, 10, 1);
  return image;
}

Image cliffRock(Random random) {
  Image image = surface(Rgba{104, 98, 92}, 26, random);
  // Darker strata at y = 8, 32, 56, 80 and 104. They are drawn over the finished noise, so they
  // stay evenly coloured.
  for (int y = 8; y < surfaceSize; y += 24) image.rectangle(0, y, surfaceSize, 3, Rgba{70, 66, 62});
  return image;
}

Image water(int frame) {
  Image image(waterSize, waterSize, 4);
  // Frame 0 has phase 0, and the frame after the last would have a full turn, which is the same
  // picture. The sequence therefore repeats without a jump.
  const float phase = 2 * KorvaneContent::pi * static_cast<float>(frame) / waterFrames;
  for (int y = 0; y < waterSize; ++y) {
    for (int x = 0; x < waterSize; ++x) {
      // u makes one turn across the width and 2 * v two turns down the height. Whole turns make
      // opposite edges meet, so the frame can be laid side by side.
      const float u = 2 * KorvaneContent::pi * static_cast<float>(x) / waterSize;
      const float v = 2 * KorvaneContent::pi * static_cast<float>(y) / waterSize;
      const float wave = DetMath::sin(u + phase) * DetMath::cos(2 * v - phase);
      // wave lies between -1 and 1, so light runs from -24 to 24 and the four channels stay well
      // inside a byte: alpha, for one, from 146 to 194. A much larger factor would wrap in the
      // casts below.
      const int light = static_cast<int>(DetMath::floor(wave * 24.0f));
      image.setPixel(x, y,
                     Rgba{static_cast<uint8_t>(40 + light / 2), static_cast<uint8_t>(96 + light),
                          static_cast<uint8_t>(130 + light), static_cast<uint8_t>(170 + light)});
    }
  }
  return image;
}

Image modelTexture(const Rgba &main, const Rgba &second, Random random) {
  Image image(modelTextureSize, modelTextureSize, 3);
  image.fill(main);
  // The lower half holds the second colour. Models with two materials choose a half through
  // mapTexCoords: the tree's trunk is mapped from v = 0 and its crown from v = 0.5. Moving this
  // split means changing those mappings too.
  image.rectangle(0, modelTextureSize / 2, modelTextureSize, modelTextureSize / 2, second);
  image.noise(random, 14, 1);
  return image;
}

Image smokePuff() {
  Image image(particleSize, particleSize, 4);
  // Discs go from the largest to the smallest because circle() replaces pixels and does not mix
  // them; the other order would leave just the widest disc. The rim at r = 16 has alpha 15, and
  // the innermost disc at r = 2 has alpha 225, which gives the soft edge.
  for (int r = particleSize / 2; r > 0; r -= 2) {
    const uint8_t alpha = static_cast<uint8_t>(255 - r * 15);
    image.circle(particleSize / 2.0f, particleSize / 2.0f, static_cast<float>(r),
                 Rgba::grey(static_cast<uint8_t>(170 + r), alpha));
  }
  return image;
}

// ---- Models. Unit length is one cell; the models stand on y = 0.

Mesh tree(float height, float crown, int tiers) {
  // The trunk is 0.4 of the height and is raised by half of that, to stand on the ground. The
  // cones above it shrink by a quarter of the crown per tier, so tiers must stay at four or fewer
  // for the radius to stay positive.
  std::vector<Mesh> parts;
  parts.push_back(moved(
      KorvaneContent::cylinder(0.12f, height * 0.4f, 6).mapTexCoords(Vec2f(0, 0), Vec2f(1, 0.5f)),
      at(0, height * 0.2f, 0)));
  for (int i = 0; i < tiers; ++i) {
    const float radius = crown * (1.0f - 0.25f * static_cast<float>(i));
    // Tiers are 0.2 of the height apart while each cone is 0.4 tall, so neighbours overlap and
    // leave no bare trunk between them. For a tree of height 3 and two tiers the cones sit at 1.35
    // and 1.95.
    const float y = height * (0.45f + 0.2f * static_cast<float>(i));
    parts.push_back(moved(
        KorvaneContent::cone(radius, height * 0.4f, 8).mapTexCoords(Vec2f(0, 0.5f), Vec2f(1, 0.5f)),
        at(0, y, 0)));
  }
  return swaying(joined(std::move(parts), "tree", "tree.tga"), treeSway);
}

Mesh bush(float radius, int lumps) {
  std::vector<Mesh> parts;
  for (int i = 0; i < lumps; ++i) {
    // Lumps are spread evenly on a ring of radius 0.25: three of them stand at 0, 120 and 240
    // degrees.
    const float angle = 360.0f * static_cast<float>(i) / static_cast<float>(lumps);
    const float x = 0.25f * DetMath::cos(KorvaneContent::radians(angle));
    const float z = 0.25f * DetMath::sin(KorvaneContent::radians(angle));
    // Raised by less than the radius, so each lump sinks a little into the ground and does not
    // balance on a point.
    parts.push_back(moved(KorvaneContent::sphere(radius, 3, 6), at(x, radius * 0.8f, z)));
  }
  return joined(std::move(parts), "bush", "bush.tga");
}

Mesh boulder(float radius, float squash) {
  // The sphere is flattened first and lifted afterwards, so the lift is not scaled again. With
  // radius 0.7 and squash 0.6 the half height is 0.42 and the lift 0.294, which buries the lowest
  // part.
  return joined(
      {moved(KorvaneContent::sphere(radius, 4, 7),
             at(0, radius * squash * 0.7f, 0) * Transform::scaling(Vec3f(1, squash, 1.2f)))},
      "boulder", "boulder.tga");
}

Mesh reeds(int stalks, float height) {
  std::vector<Mesh> parts;
  for (int i = 0; i < stalks; ++i) {
    // Stalks fill rows of three: i % 3 picks the column and i / 3 the row. Six stalks take the
    // rows at z = -0.25 and 0, nine add the row at 0.25.
    const float x = 0.3f * static_cast<float>(i % 3 - 1);
    const float z = 0.25f * static_cast<float>(i / 3 - 1);
    // The columns stand at 0.8, 0.9 and 1.0 of the height, so the tops are uneven without drawing
    // random numbers.
    const float tall = height * (0.8f + 0.1f * static_cast<float>(i % 3));
    parts.push_back(moved(KorvaneContent::cylinder(0.03f, tall, 3), at(x, tall / 2, z)));
    parts.push_back(
        moved(KorvaneContent::cylinder(0.07f, 0.2f, 4).mapTexCoords(Vec2f(0, 0.5f), Vec2f(1, 0.5f)),
              at(x, tall, z)));
  }
  Mesh mesh = joined(std::move(parts), "reeds", "reeds.tga");
  // Set on the joined mesh, so the stalks and their heads share it, and before the mesh is moved
  // into swaying().
  mesh.material.twoSided = true;
  return swaying(std::move(mesh), reedSway);
}

Mesh ruin(int walls) {
  std::vector<Mesh> parts;
  for (int i = 0; i < walls; ++i) {
    // Each wall is 0.4 lower than the one before: 1.4, 1.0, 0.6. A fifth wall would come out with
    // a negative height.
    const float height = 1.4f - 0.4f * static_cast<float>(i);
    // The wall is first pushed out by 0.7 and then turned about the centre, so each further wall
    // lands on the next side of a square.
    parts.push_back(
        moved(KorvaneContent::box(Vec3f(1.6f, height, 0.25f)),
              Transform::rotationY(90.0f * static_cast<float>(i)) * at(0, height / 2, 0.7f)));
  }
  return joined(std::move(parts), "ruin", "ruin.tga");
}

Mesh driftwood(float length, float turn) {
  // Read from right to left: lay the upright cylinder on its side, lift it by its radius of 0.1 so
  // it rests on the ground, then turn it. Turning comes last so that turn only changes the
  // heading.
  return joined({moved(KorvaneContent::cylinder(0.1f, length, 6),
                       Transform::rotationY(turn) * at(0, 0.1f, 0) * Transform::rotationZ(90.0f))},
                "driftwood", "driftwood.tga");
}

Mesh standingStone(float height, float lean) {
  // Lifted before it leans, so the stone tips about its foot and not about its middle.
  return joined({moved(KorvaneContent::box(Vec3f(0.5f, height, 0.3f)),
                       Transform::rotationX(lean) * at(0, height / 2, 0))},
                "standing_stone", "standing_stone.tga");
}

Mesh mushrooms(int count) {
  std::vector<Mesh> parts;
  for (int i = 0; i < count; ++i) {
    // Positions form a grid two wide with a step of 0.3, centred on the origin for four mushrooms;
    // three leave one corner empty.
    const float x = 0.3f * static_cast<float>(i % 2) - 0.15f;
    const float z = 0.3f * static_cast<float>(i / 2) - 0.15f;
    parts.push_back(moved(KorvaneContent::cylinder(0.04f, 0.2f, 5), at(x, 0.1f, z)));
    // The cap is 0.12 tall and centred at 0.26, so its base meets the top of the 0.2 stem.
    parts.push_back(
        moved(KorvaneContent::cone(0.15f, 0.12f, 7).mapTexCoords(Vec2f(0, 0.5f), Vec2f(1, 0.5f)),
              at(x, 0.26f, z)));
  }
  return joined(std::move(parts), "mushrooms", "mushrooms.tga");
}

Mesh fence(int posts) {
  std::vector<Mesh> parts;
  // Needs at least two posts, since the span divides by posts - 1. Three posts stand 0.9 apart,
  // four 0.6, and the outer ones are at -0.9 and 0.9 either way.
  const float span = 1.8f / static_cast<float>(posts - 1);
  for (int i = 0; i < posts; ++i) {
    parts.push_back(moved(KorvaneContent::box(Vec3f(0.1f, 0.7f, 0.1f)),
                          at(-0.9f + span * static_cast<float>(i), 0.35f, 0)));
  }
  for (float y : {0.25f, 0.55f}) {
    // The rails are 1.9 long to reach the outer faces of the end posts, 0.9 plus half a post's
    // width of 0.1 on each side.
    parts.push_back(moved(KorvaneContent::box(Vec3f(1.9f, 0.06f, 0.05f)), at(0, y, 0.06f)));
  }
  return joined(std::move(parts), "fence", "fence.tga");
}

Mesh cliffBlock() {
  return joined({moved(KorvaneContent::box(Vec3f(2.0f, 1.0f, 2.0f)), at(0, 0.5f, 0))},
                "cliff_block", "cliff_block.tga");
}

// ---- Sounds

SampleBuffer silence(float seconds) {
  SampleBuffer buffer;
  buffer.samplesPerSecond = soundRate;
  buffer.samples.assign(static_cast<std::size_t>(seconds * soundRate), 0.0f);
  return buffer;
}

// Filtered noise: wind, rain, the hiss of reeds.
SampleBuffer noiseBed(float seconds, float lowPassHz, float highPassHz, float gain,
                      Random &random) {
  Instrument wind;
  wind.waveform = KorvaneContent::Waveform::noise;
  wind.envelope = {1.0f, 0, 1, 1.0f};
  wind.gain = gain;
  wind.lowPassHz = lowPassHz;
  wind.highPassHz = highPassHz;
  // Noise has no pitch, hence the frequency 0.
  return KorvaneContent::tone(wind, 0, seconds - 1.0f, soundRate, random);
}

// Short calls at random times: birds by day, crickets by night.
void scatterCalls(SampleBuffer &target, const Instrument &voice, float lowHz, float highHz,
                  int count, float length, Random &random) {
  // The latest start leaves room for the whole call and half a second after it: a bed of 24
  // seconds with calls of 0.08 gives 23.42. The bed must therefore exist before its calls, and be
  // longer than length + 0.7 seconds.
  const float seconds = target.getSeconds() - length - 0.5f;
  for (int i = 0; i < count; ++i) {
    const float start = random.uniform(0.2f, seconds);
    const float frequency = random.uniform(lowHz, highHz);
    SampleBuffer call = KorvaneContent::tone(voice, frequency, length, soundRate, random);
    KorvaneContent::mixInto(target, call, static_cast<std::size_t>(start * soundRate),
                            random.uniform(0.4f, 1.0f));
  }
}

SampleBuffer dayLoop(Random random) {
  SampleBuffer loop = noiseBed(24.0f, 600.0f, 60.0f, 0.25f, random);
  Instrument bird;
  bird.envelope = {0.01f, 0.05f, 0.4f, 0.05f};
  bird.gain = 0.3f;
  scatterCalls(loop, bird, 2200.0f, 3600.0f, 60, 0.08f, random);
  // Levelled last, because the calls add to the bed and change how loud the mix is.
  KorvaneContent::normalize(loop, 0.6f);
  return loop;
}

SampleBuffer nightLoop(Random random) {
  SampleBuffer loop = noiseBed(26.0f, 300.0f, 40.0f, 0.2f, random);
  Instrument cricket;
  cricket.waveform = KorvaneContent::Waveform::square;
  cricket.envelope = {0.002f, 0.01f, 0.5f, 0.01f};
  cricket.gain = 0.15f;
  // The limit lies above the highest call, 4400 Hz, so the pitch passes while the square wave's
  // overtones are softened.
  cricket.lowPassHz = 5000.0f;
  scatterCalls(loop, cricket, 3800.0f, 4400.0f, 160, 0.03f, random);
  KorvaneContent::normalize(loop, 0.5f);
  return loop;
}

SampleBuffer rainLoop(Random random) {
  SampleBuffer loop = noiseBed(22.0f, 4000.0f, 400.0f, 0.5f, random);
  KorvaneContent::normalize(loop, 0.6f);
  return loop;
}

SampleBuffer snowLoop(Random random) {
  SampleBuffer loop = noiseBed(22.0f, 250.0f, 30.0f, 0.4f, random);
  KorvaneContent::normalize(loop, 0.45f);
  return loop;
}

// The call at daybreak: a rising three-note horn. At nightfall: a falling owl's hoot.
SampleBuffer dayStart(Random random) {
  // Only a starting buffer: the notes go in at 0, 0.35 and 0.7 seconds, so this needs mixInto to
  // lengthen its target.
  SampleBuffer call = silence(0.1f);
  Instrument horn;
  horn.waveform = KorvaneContent::Waveform::saw;
  horn.envelope = {0.05f, 0.1f, 0.7f, 0.2f};
  horn.gain = 0.5f;
  horn.lowPassHz = 1500.0f;
  const int keys[] = {60, 64, 67};
  for (int i = 0; i < 3; ++i) {
    KorvaneContent::mixInto(
        call,
        KorvaneContent::tone(horn, KorvaneContent::noteFrequency(keys[i]), 0.3f, soundRate, random),
        static_cast<std::size_t>(0.35f * static_cast<float>(i) * soundRate));
  }
  KorvaneContent::normalize(call, 0.7f);
  return call;
}

SampleBuffer nightStart(Random random) {
  SampleBuffer call = silence(0.1f);
  Instrument owl;
  owl.envelope = {0.04f, 0.1f, 0.6f, 0.15f};
  owl.gain = 0.6f;
  KorvaneContent::mixInto(call, KorvaneContent::tone(owl, 420.0f, 0.25f, soundRate, random), 0);
  // The second hoot is lower and longer, and starts half a second in, at sample 11025, after the
  // first has ended.
  KorvaneContent::mixInto(call, KorvaneContent::tone(owl, 360.0f, 0.45f, soundRate, random),
                          static_cast<std::size_t>(0.5f * soundRate));
  KorvaneContent::normalize(call, 0.7f);
  return call;
}

// Holds the output folder and the seed generator, and writes every file of the set. Each random
// picture or sound gets its own generator from its relative path, so files can be added, dropped
// or reordered without changing the others, while renaming one changes its content.
class TilesetWriter {
 public:
  explicit TilesetWriter(const std::string &dataRoot)
      : root(dataRoot + "/tilesets/reedmere/"), seed(tilesetSeed) {}

  void writeAll() {
    writeSurfaces();
    writeModels();
    smokePuff().save(root + "particles/smoke.png");
    for (int i = 0; i < waterFrames; ++i) {
      water(i).save(root + "water/water_" + std::to_string(i) + ".png");
    }
    writeSounds();
  }

 private:
  Random randomFor(const std::string &relative) const { return seed.derive(relative); }

  void writeSurfaces() {
    const struct {
      const char *name;
      Rgba base;
      int amplitude;
      Rgba fleck;
      int flecks;
    } variations[] = {
        {"marsh_grass_1", Rgba{70, 112, 52}, 18, Rgba{96, 140, 60}, 60},
        {"marsh_grass_2", Rgba{62, 104, 56}, 20, Rgba{84, 96, 48}, 80},
        {"marsh_grass_3", Rgba{78, 108, 50}, 16, Rgba{120, 130, 70}, 40},
        {"dune_sand_1", Rgba{206, 186, 132}, 14, Rgba{184, 164, 116}, 50},
        {"dune_sand_2", Rgba{198, 180, 128}, 16, Rgba{220, 204, 156}, 50},
        {"shingle_1", Rgba{132, 128, 118}, 24, Rgba{168, 160, 150}, 140},
        {"shingle_2", Rgba{120, 118, 112}, 24, Rgba{90, 88, 84}, 140},
        {"heather_1", Rgba{96, 78, 90}, 18, Rgba{150, 90, 140}, 120},
        {"heather_2", Rgba{88, 84, 72}, 18, Rgba{140, 80, 130}, 90},
    };
    for (const auto &v : variations) {
      // The same string names the file and selects its random numbers, so the two cannot drift
      // apart.
      const std::string relative = std::string("textures/") + v.name + ".png";
      Random random = randomFor(relative);
      Image image = surface(v.base, v.amplitude, random);
      speckle(image, random, v.flecks, v.fleck, 1.5f);
      image.save(root + relative);
    }
    boardwalk(randomFor("textures/boardwalk.png")).save(root + "textures/boardwalk.png");
    cliffRock(randomFor("textures/cliff_rock.png")).save(root + "textures/cliff_rock.png");
  }

  void writeModels() {
    // Shapes use no random numbers: the arguments alone set them apart. Variants of a kind share
    // one texture, which is why there are fewer textures than models.
    const auto model = [this](const std::string &name, Mesh mesh) {
      KorvaneContent::writeV3d(root + "models/" + name + ".v3d", single(std::move(mesh)));
    };
    model("tree_1", tree(3.0f, 0.9f, 2));
    model("tree_2", tree(3.8f, 1.0f, 3));
    model("tree_3", tree(2.4f, 1.1f, 1));
    model("bush_1", bush(0.35f, 3));
    model("bush_2", bush(0.28f, 5));
    model("boulder_1", boulder(0.7f, 0.6f));
    model("boulder_2", boulder(0.5f, 0.9f));
    model("reeds_1", reeds(6, 1.2f));
    model("reeds_2", reeds(9, 1.0f));
    model("ruin_1", ruin(2));
    model("ruin_2", ruin(3));
    model("driftwood_1", driftwood(1.6f, 20.0f));
    model("driftwood_2", driftwood(1.1f, -35.0f));
    model("standing_stone_1", standingStone(2.2f, 0.0f));
    model("standing_stone_2", standingStone(1.7f, 8.0f));
    model("mushrooms_1", mushrooms(3));
    model("mushrooms_2", mushrooms(4));
    model("fence_1", fence(3));
    model("fence_2", fence(4));
    model("cliff_block", cliffBlock());

    const struct {
      const char *name;
      Rgba main, second;
    } textures[] = {
        {"tree", Rgba{96, 70, 44}, Rgba{46, 92, 50}},
        {"bush", Rgba{58, 100, 48}, Rgba{74, 120, 56}},
        {"boulder", Rgba{120, 116, 110}, Rgba{100, 98, 94}},
        {"reeds", Rgba{150, 150, 80}, Rgba{110, 76, 46}},
        {"ruin", Rgba{140, 132, 120}, Rgba{110, 104, 96}},
        {"driftwood", Rgba{170, 156, 136}, Rgba{140, 126, 108}},
        {"standing_stone", Rgba{110, 112, 118}, Rgba{90, 106, 80}},
        {"mushrooms", Rgba{220, 210, 190}, Rgba{180, 60, 40}},
        {"fence", Rgba{120, 90, 60}, Rgba{100, 74, 50}},
        {"cliff_block", Rgba{104, 98, 92}, Rgba{84, 80, 76}},
    };
    // These names must match the texture names given to joined(); a model whose name is missing
    // here would point to a file that is never written.
    for (const auto &t : textures) {
      const std::string relative = std::string("models/") + t.name + ".tga";
      modelTexture(t.main, t.second, randomFor(relative)).save(root + relative);
    }
  }

  void writeSounds() {
    KorvaneContent::OggSettings settings;
    settings.quality = loopQuality;
    // Takes the maker as a plain function, so every loop needs the signature of dayLoop: a
    // generator by value in, a finished buffer out.
    const auto loop = [&](const char *name, SampleBuffer (*make)(Random)) {
      const std::string relative = std::string("sounds/") + name + ".ogg";
      KorvaneContent::writeOgg(root + relative, make(randomFor(relative)), settings);
    };
    loop("day", dayLoop);
    loop("night", nightLoop);
    loop("rain", rainLoop);
    loop("snow", snowLoop);
    KorvaneContent::writeWav(root + "sounds/day_start.wav",
                             dayStart(randomFor("sounds/day_start.wav")));
    KorvaneContent::writeWav(root + "sounds/night_start.wav",
                             nightStart(randomFor("sounds/night_start.wav")));
  }

  std::string root;
  Random seed;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tileset <data root>\n");
    return 2;
  }
  try {
    // The first error ends the run with status 1, and files written before it stay on disk. Wrong
    // usage gives status 2.
    TilesetWriter(argv[1]).writeAll();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_tileset: %s\n", e.what());
    return 1;
  }
  std::printf("make_tileset: wrote tilesets/reedmere under %s\n", argv[1]);
  return 0;
}
