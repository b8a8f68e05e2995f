#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "toolkit/image.h"
#include "toolkit/ogg_writer.h"
#include "toolkit/primitives.h"
#include "toolkit/random.h"
#include "toolkit/sequencer.h"
#include "toolkit/v3d_writer.h"
#include "toolkit/wav_writer.h"

using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using namespace KorvaneContent;

namespace {

struct Generated {
  // The TGA, V3D and WAV files, whose bytes are the same on every machine.
  std::string portable;
  // The Ogg file, the same for one build of libvorbis.
  std::string ogg;
};

// What a content program does with a seed: a texture with noise, a model whose parts are placed
// by draws, and a sound with noise in it, written as files.
Generated generate(int32_t seed, const std::string &folder) {
  const Random root(seed);
  Random texture = root.derive("texture");
  Image image(32, 32, 4);
  image.fill(Rgba{90, 120, 60, 255});
  image.noise(texture, 30, 8);
  image.noise(texture, 6);
  image.save(folder + "/grass.tga");

  Random placement = root.derive("model");
  Mesh stones;
  for (int i = 0; i < 3; ++i) {
    Mesh stone = sphere(placement.uniform(0.2f, 0.5f), 3, 5);
    stone.transform(
        Transform::translation(Vec3f(placement.uniform(-1, 1), 0, placement.uniform(-1, 1))));
    stones.join(stone);
  }
  stones.name = "stones";
  writeV3d(folder + "/stones.v3d", Model{{stones}});

  Random sound = root.derive("sound");
  Sequencer song(150, 11025);
  Instrument hiss;
  hiss.waveform = Waveform::noise;
  hiss.lowPassHz = 2000;
  const std::size_t track = song.addTrack(hiss);
  for (int beat = 0; beat < 4; ++beat) {
    song.add(track, Note{static_cast<float>(beat), 0.25f, 60 + sound.integer(0, 12), 1});
  }
  const SampleBuffer piece = song.render(sound);
  writeWav(folder + "/hiss.wav", piece);
  writeOgg(folder + "/hiss.ogg", piece);

  return Generated{readFile(folder + "/grass.tga") + readFile(folder + "/stones.v3d") +
                       readFile(folder + "/hiss.wav"),
                   readFile(folder + "/hiss.ogg")};
}

TEST(ContentDeterminism, OneSeedGivesTheSameBytesAndAnotherSeedOthers) {
  const Generated run = generate(1, scratchDir() + "run1");
  const std::string &first = run.portable;
  ASSERT_GT(first.size(), 32u * 32 * 4);
  ASSERT_GT(run.ogg.size(), 0u);
  const Generated again = generate(1, scratchDir() + "run2");
  EXPECT_EQ(again.portable, first);
  EXPECT_EQ(again.ogg, run.ogg);
  // Neighbouring seeds give content that differs, not only in a few bytes.
  const Generated second = generate(2, scratchDir() + "run3");
  EXPECT_NE(second.ogg, run.ogg);
  const std::string &other = second.portable;
  ASSERT_EQ(other.size(), first.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) differing += first[i] != other[i] ? 1 : 0;
  EXPECT_GT(differing, first.size() / 4);
}

TEST(ContentDeterminism, NamedPartsDrawIndependentlyOfEachOther) {
  Random root(42);
  Random part = root.derive("trees");
  const float firstDraw = part.uniform(0, 1);
  // Drawing from the root or another part moves nothing in this one.
  root.uniform(0, 1);
  Random other = root.derive("rocks");
  other.integer(0, 100);
  EXPECT_EQ(root.derive("trees").uniform(0, 1), firstDraw);
  EXPECT_NE(root.derive("rocks").uniform(0, 1), firstDraw);
  EXPECT_NE(Random(43).derive("trees").uniform(0, 1), firstDraw);

  // Draws stay within their ends, and certainties are certain.
  Random draws(9);
  for (int i = 0; i < 1000; ++i) {
    const int32_t n = draws.integer(-3, 3);
    ASSERT_TRUE(n >= -3 && n <= 3);
    ASSERT_TRUE(draws.chance(1));
    ASSERT_FALSE(draws.chance(0));
  }
}

}  // namespace
