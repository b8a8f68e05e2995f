#include "toolkit/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/test_support.h"
#include "toolkit/sequencer.h"

using KorvaneTest::errorOf;
using namespace KorvaneContent;

namespace {

constexpr uint32_t rate = 22050;

// The root mean square of frames from..to.
float rms(const SampleBuffer &b, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(b.samples[i]) * b.samples[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
}

TEST(Synth, TonesHaveTheirLengthAndPeak) {
  const struct {
    Waveform waveform;
    float held, release, gain, peak, tolerance;
  } cases[] = {
      // A held square and saw reach their gain exactly (the saw's top is just below it).
      {Waveform::square, 0.5f, 0.0f, 0.8f, 0.8f, 0.0f},
      {Waveform::saw, 0.25f, 0.1f, 0.5f, 0.5f, 0.01f},
      // 441 Hz is 50 samples a cycle, whose highest sample lies 0.2 % below the top.
      {Waveform::sine, 1.0f, 0.2f, 0.6f, 0.6f, 0.002f},
      // Uniform noise in -1..1 comes within a few percent of its gain in a second.
      {Waveform::noise, 1.0f, 0.0f, 0.3f, 0.3f, 0.01f},
  };
  for (const auto &c : cases) {
    Instrument instrument;
    instrument.waveform = c.waveform;
    instrument.envelope = Envelope{0, 0, 1, c.release};
    instrument.gain = c.gain;
    Random random(1);
    const SampleBuffer sound = tone(instrument, 441, c.held, rate, random);
    SCOPED_TRACE(static_cast<int>(c.waveform));
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.samplesPerSecond, rate);
    EXPECT_EQ(sound.getFrames(),
              static_cast<std::size_t>(std::lround((c.held + c.release) * rate)));
    EXPECT_NEAR(peakOf(sound), c.peak, c.tolerance);
    EXPECT_LE(peakOf(sound), c.gain);
  }
  // A sine's loudness is its peak over the square root of 2.
  Instrument sine;
  sine.envelope = Envelope{0, 0, 1, 0};
  Random random(1);
  EXPECT_NEAR(rms(tone(sine, 441, 1, rate, random), 0, rate), 1 / std::sqrt(2.0f), 1e-3f);
}

TEST(Synth, EnvelopeRisesDecaysSustainsAndReleases) {
  const Envelope adsr{0.1f, 0.2f, 0.5f, 0.4f};
  const struct {
    float t, held, level;
  } cases[] = {
      {-0.1f, 1, 0},
      {0, 1, 0},
      {0.05f, 1, 0.5f},
      {0.1f, 1, 1},
      {0.2f, 1, 0.75f},
      {0.3f, 1, 0.5f},
      {0.9f, 1, 0.5f},
      {1.2f, 1, 0.25f},
      {1.4f, 1, 0},
      {2, 1, 0},
      // Released during the attack, at half level: the release starts from there.
      {0.05f, 0.05f, 0.5f},
      {0.25f, 0.05f, 0.25f},
  };
  for (const auto &c : cases) {
    EXPECT_NEAR(adsr.level(c.t, c.held), c.level, 1e-5f) << c.t << " held " << c.held;
  }
}

TEST(Synth, FiltersMixingAndNormalising) {
  Instrument plain;
  plain.envelope = Envelope{0, 0, 1, 0};
  Random random(1);
  const SampleBuffer low = tone(plain, 100, 1, rate, random);
  const SampleBuffer high = tone(plain, 5000, 1, rate, random);
  // A low pass at 500 Hz keeps a 100 Hz tone and cuts one at 5 kHz (to under a seventh); a high
  // pass at 2 kHz does the opposite, if more gently (one pole falls 6 dB an octave).
  SampleBuffer a = low, b = high;
  lowPass(a, 500);
  lowPass(b, 500);
  EXPECT_GT(rms(a, rate / 2, rate), 0.65f);
  EXPECT_LT(rms(b, rate / 2, rate), 0.1f);
  a = low;
  b = high;
  highPass(a, 2000);
  highPass(b, 2000);
  EXPECT_LT(rms(a, rate / 2, rate), 0.05f);
  EXPECT_GT(rms(b, rate / 2, rate), 0.5f);

  SampleBuffer mix;
  SampleBuffer one;
  one.samples = {0.5f, 0.25f};
  mixInto(mix, one, 3);
  mixInto(mix, one, 4, 2);
  EXPECT_EQ(mix.samples, (std::vector<float>{0, 0, 0, 0.5f, 1.25f, 0.5f}));
  normalize(mix, 0.5f);
  EXPECT_EQ(mix.samples, (std::vector<float>{0, 0, 0, 0.2f, 0.5f, 0.2f}));
  SampleBuffer stereo;
  stereo.channels = 2;
  stereo.samples = {0, 0};
  EXPECT_NE(errorOf([&] {
              mixInto(mix, stereo, 0);
            }).find("Cannot mix 2 channels at 22050 Hz into 1 channels at 22050 Hz"),
            std::string::npos);

  EXPECT_FLOAT_EQ(noteFrequency(69), 440);
  EXPECT_FLOAT_EQ(noteFrequency(81), 880);
  EXPECT_NEAR(noteFrequency(60), 261.6256f, 1e-3f);
}

TEST(Sequencer, PlacesNotesOnTheBeatAndEndsWithTheLastRelease) {
  // 120 beats a minute: half a second a beat.
  Sequencer song(120, rate);
  Instrument square;
  square.waveform = Waveform::square;
  square.envelope = Envelope{0, 0, 1, 0.25f};
  square.gain = 0.5f;
  const std::size_t lead = song.addTrack(square);
  const std::size_t bass = song.addTrack(square);
  song.add(lead, Note{1, 1, 69, 1});
  song.add(bass, Note{4, 0.5f, 45, 0.5f});
  EXPECT_FLOAT_EQ(song.secondsOf(3), 1.5f);

  Random random(5);
  const SampleBuffer piece = song.render(random);
  // The bass starts at 2 s, is held 0.25 s and released over 0.25 s.
  EXPECT_EQ(piece.getFrames(), static_cast<std::size_t>(2.5 * rate));
  // Silent before the first note, the lead at full gain during its beat, the bass at half.
  EXPECT_EQ(rms(piece, 0, rate / 2), 0.0f);
  EXPECT_NEAR(peakOf(SampleBuffer{
                  rate, 1, {piece.samples.begin() + rate / 2, piece.samples.begin() + rate}}),
              0.5f, 1e-6f);
  EXPECT_NEAR(rms(piece, rate * 2, rate * 2 + rate / 4), 0.25f, 1e-3f);

  // A set length cuts or pads.
  Random again(5);
  EXPECT_EQ(song.render(again, 4).getFrames(), static_cast<std::size_t>(4 * rate));
  EXPECT_NE(errorOf([&] { song.add(2, Note{}); }).find("Track 2 of a sequencer of 2 tracks"),
            std::string::npos);
}

}  // namespace
