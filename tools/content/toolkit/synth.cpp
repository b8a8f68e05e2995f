/*
 * Renders single notes to mono buffers, and filters, scales and mixes buffers in place. tone steps
 * one Oscillator per frame, multiplies each value by the gain and the envelope, then runs the
 * filters the instrument asks for; mixInto lays such results over each other at frame offsets. The
 * oscillator's phase and the caller's Random both advance with each noise sample, so the order of
 * calls decides what noise comes out.
 */
#include "toolkit/synth.h"

#include "platform/common/korvane_runtime_error.h"
#include "toolkit/maths.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

using Shared::Util::DetMath::floor;

namespace {

// Keys per octave.
constexpr float keysPerOctave = 12.0f;
constexpr int a4Key = 69;
constexpr float a4Hz = 440.0f;

void checkRate(uint32_t samplesPerSecond) {
  if (samplesPerSecond == 0) KORVANE_THROW(" A sound needs a rate above 0");
}

// The filter coefficient of an RC stage for one sample: dt / (RC + dt), RC = 1 / (2 pi fc).
float smoothing(float cutoffHz, uint32_t samplesPerSecond) {
  // w is dt / RC, and w / (1 + w) equals dt / (RC + dt). For a finite cutoff above 0 the result
  // lies between 0 and 1: 1000 Hz at 44100 gives w = 0.142 and a coefficient of 0.125.
  const float w = 2.0f * pi * cutoffHz / static_cast<float>(samplesPerSecond);
  return w / (1.0f + w);
}

void checkCutoff(float cutoffHz) {
  // The negated comparison also refuses NaN, which compares false with everything.
  if (!(cutoffHz > 0)) KORVANE_THROW(" A filter needs a cutoff above 0 Hz, not %g", cutoffHz);
}

}  // namespace

float Envelope::level(float t, float held) const {
  // The curve as if the note were never released. The strict comparisons skip a stage of length 0,
  // so neither division meets a zero. With attack 0.1, decay 0.2 and sustain 0.5, time 0.2 gives 1
  // - 0.5 * 0.1 / 0.2 = 0.75.
  const auto sustained = [this](float at) {
    if (at < attack) return at / attack;
    if (at < attack + decay) return 1.0f - (1.0f - sustain) * (at - attack) / decay;
    return sustain;
  };
  if (t < 0) return 0;
  if (t < held) return sustained(t);
  // Must come before the division below: a release of 0 ends here.
  if (t >= held + release) return 0;
  // Starts from the level reached at held, so a note let go halfway up its attack fades from 0.5
  // without a jump.
  return sustained(held) * (1.0f - (t - held) / release);
}

Oscillator::Oscillator(Waveform waveform, float frequency, uint32_t samplesPerSecond)
    : waveform(waveform) {
  checkRate(samplesPerSecond);
  step = frequency / static_cast<float>(samplesPerSecond);
}

float Oscillator::next(Random &random) {
  float value = 0;
  switch (waveform) {
    case Waveform::sine:
      value = Shared::Util::DetMath::sin(2.0f * pi * phase);
      break;
    case Waveform::square:
      value = phase < 0.5f ? 1.0f : -1.0f;
      break;
    case Waveform::saw:
      value = 2.0f * phase - 1.0f;
      break;
    case Waveform::noise:
      value = random.uniform(-1.0f, 1.0f);
      break;
  }
  phase += step;
  // Drops the whole cycles, so 0.9 + 0.25 goes on at 0.15. A phase left to grow would lose float
  // precision over a long note.
  phase -= floor(phase);
  return value;
}

SampleBuffer tone(const Instrument &instrument, float frequency, float held,
                  uint32_t samplesPerSecond, Random &random) {
  checkRate(samplesPerSecond);
  // The sum becomes an unsigned frame count below, so negative and NaN times have to stop here.
  if (!(held >= 0) || !(instrument.envelope.release >= 0)) {
    KORVANE_THROW(" A note held %g s with a release of %g s", held, instrument.envelope.release);
  }
  const float rate = static_cast<float>(samplesPerSecond);
  // Adding 0.5 before floor rounds to nearest: 0.03 s at 11025 Hz is 330.75, hence 331 frames.
  const auto frames =
      static_cast<std::size_t>(floor((held + instrument.envelope.release) * rate + 0.5f));
  SampleBuffer buffer;
  buffer.samplesPerSecond = samplesPerSecond;
  buffer.samples.resize(frames);
  Oscillator oscillator(instrument.waveform, frequency, samplesPerSecond);
  for (std::size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / rate;
    buffer.samples[i] =
        oscillator.next(random) * instrument.gain * instrument.envelope.level(t, held);
  }
  // The frame count is already fixed, so whatever a filter would still ring out after the release
  // is cut.
  if (instrument.lowPassHz > 0) lowPass(buffer, instrument.lowPassHz);
  if (instrument.highPassHz > 0) highPass(buffer, instrument.highPassHz);
  return buffer;
}

void mixInto(SampleBuffer &target, const SampleBuffer &source, std::size_t atFrame, float gain) {
  // An empty target loses whatever rate and channels it had been given.
  if (target.samples.empty()) {
    target.samplesPerSecond = source.samplesPerSecond;
    target.channels = source.channels;
  }
  if (target.samplesPerSecond != source.samplesPerSecond || target.channels != source.channels) {
    KORVANE_THROW(" Cannot mix %d channels at %u Hz into %d channels at %u Hz", source.channels,
                  source.samplesPerSecond, target.channels, target.samplesPerSecond);
  }
  // Channels are interleaved, so frame 100 of a stereo buffer begins at sample 200.
  const std::size_t offset = atFrame * static_cast<std::size_t>(target.channels);
  if (target.samples.size() < offset + source.samples.size()) {
    target.samples.resize(offset + source.samples.size());
  }
  for (std::size_t i = 0; i < source.samples.size(); ++i) {
    // Sums are not clamped and can pass 1 where sounds overlap; normalize can bring them back.
    target.samples[offset + i] += source.samples[i] * gain;
  }
}

void lowPass(SampleBuffer &buffer, float cutoffHz) {
  checkCutoff(cutoffHz);
  const float a = smoothing(cutoffHz, buffer.samplesPerSecond);
  const auto channels = static_cast<std::size_t>(buffer.channels);
  for (std::size_t c = 0; c < channels; ++c) {
    float y = 0;
    for (std::size_t i = c; i < buffer.samples.size(); i += channels) {
      // Moves y the fraction a of the way to the input, starting from silence.
      y += a * (buffer.samples[i] - y);
      buffer.samples[i] = y;
    }
  }
}

void highPass(SampleBuffer &buffer, float cutoffHz) {
  checkCutoff(cutoffHz);
  // RC / (RC + dt): what the low pass lets through is taken away.
  const float b = 1.0f - smoothing(cutoffHz, buffer.samplesPerSecond);
  const auto channels = static_cast<std::size_t>(buffer.channels);
  for (std::size_t c = 0; c < channels; ++c) {
    float y = 0, previous = 0;
    for (std::size_t i = c; i < buffer.samples.size(); i += channels) {
      // Kept apart because the buffer is overwritten below, while the next step needs the
      // unfiltered input.
      const float x = buffer.samples[i];
      // On a steady input x - previous is 0 and y shrinks by b each sample, which removes a
      // constant offset.
      y = b * (y + x - previous);
      previous = x;
      buffer.samples[i] = y;
    }
  }
}

void normalize(SampleBuffer &buffer, float peak) {
  const float current = peakOf(buffer);
  // Dividing by a zero peak would turn silent samples into NaN.
  if (current == 0) return;
  const float scale = peak / current;
  for (float &sample : buffer.samples) sample *= scale;
}

float noteFrequency(int key) {
  // Twelve keys double the frequency: key 81 gives 880 Hz, key 57 gives 220 Hz.
  return a4Hz * Shared::Util::DetMath::pow(2.0f, static_cast<float>(key - a4Key) / keysPerOctave);
}

}  // namespace KorvaneContent
