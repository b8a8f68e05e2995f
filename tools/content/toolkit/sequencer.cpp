/*
 * Turns notes, timed in beats and grouped into tracks by instrument, into one sample buffer.
 * Tracks and notes are only stored and checked as they are added; render makes a tone for each
 * note and mixes it in at the frame where its beat falls. The tempo, fixed at construction,
 * converts both starts and lengths.
 */
#include "toolkit/sequencer.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

namespace {

constexpr float secondsPerMinute = 60.0f;

// Rounds to the nearest frame, halves up: 0.25 s at 22050 Hz is 5512.5 and gives 5513.
std::size_t framesOf(float seconds, uint32_t samplesPerSecond) {
  return static_cast<std::size_t>(
      Shared::Util::DetMath::floor(seconds * static_cast<float>(samplesPerSecond) + 0.5f));
}

}  // namespace

Sequencer::Sequencer(float beatsPerMinute, uint32_t samplesPerSecond)
    : beatsPerMinute(beatsPerMinute), samplesPerSecond(samplesPerSecond) {
  if (!(beatsPerMinute > 0) || samplesPerSecond == 0) {
    KORVANE_THROW(" A sequencer at %g beats a minute and %u Hz", beatsPerMinute, samplesPerSecond);
  }
}

std::size_t Sequencer::addTrack(const Instrument &instrument) {
  tracks.push_back(Track{instrument, {}});
  return tracks.size() - 1;
}

void Sequencer::add(std::size_t track, const Note &note) {
  if (track >= tracks.size()) {
    KORVANE_THROW(" Track %zu of a sequencer of %zu tracks", track, tracks.size());
  }
  // The negated tests also refuse NaN; a length of 0 beats is accepted.
  if (!(note.beat >= 0) || !(note.beats >= 0)) {
    KORVANE_THROW(" A note at beat %g held %g beats", note.beat, note.beats);
  }
  tracks[track].notes.push_back(note);
}

// At 120 beats a minute, 3 beats last 1.5 seconds.
float Sequencer::secondsOf(float beats) const {
  return beats * secondsPerMinute / beatsPerMinute;
}

SampleBuffer Sequencer::render(Random &random, float seconds) const {
  if (!(seconds >= 0)) KORVANE_THROW(" A piece of %g seconds", seconds);
  SampleBuffer out;
  out.samplesPerSecond = samplesPerSecond;
  for (const Track &track : tracks) {
    for (const Note &note : track.notes) {
      // All tones share one generator, so the order of tracks and notes decides which draws a tone
      // gets.
      const SampleBuffer sound = tone(track.instrument, noteFrequency(note.key),
                                      secondsOf(note.beats), samplesPerSecond, random);
      mixInto(out, sound, framesOf(secondsOf(note.beat), samplesPerSecond), note.velocity);
    }
  }
  // A positive length cuts the piece or pads it with silence; 0 leaves the length that mixing
  // gave.
  if (seconds > 0) out.samples.resize(framesOf(seconds, samplesPerSecond));
  return out;
}

}  // namespace KorvaneContent
