// Music from notes: tracks of one instrument each, notes placed in beats at a fixed tempo,
// rendered by the synthesizer and mixed into one mono buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/synth.h"

namespace KorvaneContent {

struct Note {
  // When the note starts and how long it is held, in beats.
  float beat = 0;
  float beats = 1;
  // MIDI key (69 is A4).
  int key = 69;
  // Gain on top of the instrument's.
  float velocity = 1;
};

class Sequencer {
 public:
  Sequencer(float beatsPerMinute, uint32_t samplesPerSecond);

  // The new track's number.
  std::size_t addTrack(const Instrument &instrument);
  void add(std::size_t track, const Note &note);

  float secondsOf(float beats) const;
  // Every note of every track, track by track in the order they were added, each rendered with
  // random. seconds 0 ends the buffer with the last release; otherwise the buffer is exactly that
  // long, cutting what sounds past its end.
  SampleBuffer render(Random &random, float seconds = 0) const;

 private:
  struct Track {
    Instrument instrument;
    std::vector<Note> notes;
  };

  float beatsPerMinute;
  uint32_t samplesPerSecond;
  std::vector<Track> tracks;
};

}  // namespace KorvaneContent
