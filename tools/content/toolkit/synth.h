// A small synthesizer for the game's effects and music: oscillators, an ADSR envelope, one-pole
// filters and mixing into sample buffers. Everything is single-precision arithmetic with the
// deterministic sine, and noise comes from the seeded generator, so a sound is the same bytes on
// every run and machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/random.h"
#include "toolkit/sample_buffer.h"

namespace KorvaneContent {

enum class Waveform { sine, square, saw, noise };

// Times in seconds; sustain is the level (0..1) held after the decay until the note is released.
struct Envelope {
  float attack = 0.005f;
  float decay = 0;
  float sustain = 1;
  float release = 0.02f;

  // The gain at t seconds after the note starts, for a note held for `held` seconds: rises to 1
  // over the attack, falls to sustain over the decay, and from wherever it is at release falls to
  // 0 over the release.
  float level(float t, float held) const;
};

struct Instrument {
  Waveform waveform = Waveform::sine;
  Envelope envelope;
  // The peak of the sound before the envelope.
  float gain = 1;
  // One-pole filters after the envelope; 0 leaves the sound unfiltered.
  float lowPassHz = 0;
  float highPassHz = 0;
};

class Oscillator {
 public:
  Oscillator(Waveform waveform, float frequency, uint32_t samplesPerSecond);
  // The next sample, -1..1. Noise draws from random; the other waveforms leave it alone.
  float next(Random &random);

 private:
  Waveform waveform;
  // Cycles per sample; the phase runs 0..1.
  float step = 0;
  float phase = 0;
};

// A mono note of the instrument held for `held` seconds, followed by its release; the length is
// (held + release) × rate rounded to nearest frames.
SampleBuffer tone(const Instrument &instrument, float frequency, float held,
                  uint32_t samplesPerSecond, Random &random);

// Adds source × gain into target from frame atFrame on, growing target as needed; the two must
// have the same rate and channels (an empty target takes the source's).
void mixInto(SampleBuffer &target, const SampleBuffer &source, std::size_t atFrame, float gain = 1);
// One-pole filters, each channel on its own.
void lowPass(SampleBuffer &buffer, float cutoffHz);
void highPass(SampleBuffer &buffer, float cutoffHz);
// Scales the buffer so that its peak is `peak`; silence stays silence.
void normalize(SampleBuffer &buffer, float peak);

// The equal-tempered frequency of a MIDI key: 69 is A4, 440 Hz.
float noteFrequency(int key);

}  // namespace KorvaneContent
