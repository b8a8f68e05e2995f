// The sounds of the core data: the menu's clicks and signals and the water splashes (WAV, each
// under a second), and the intro, menu and battle-end music (Ogg Vorbis).
#include <array>
#include <string>
#include <vector>

#include "core/core_content.h"
#include "toolkit/ogg_writer.h"
#include "toolkit/sequencer.h"
#include "toolkit/synth.h"
#include "toolkit/wav_writer.h"

using namespace KorvaneContent;

namespace KorvaneCore {

namespace {

// Every core sound is mono at this rate: 16-bit WAV effects then stream 44100 bytes a second.
constexpr uint32_t soundRate = 22050;
// Peak of every finished sound, leaving headroom for the mixer.
constexpr float soundPeak = 0.8f;

Instrument instrument(Waveform waveform, float attack, float decay, float sustain, float release,
                      float lowPassHz = 0, float highPassHz = 0) {
  Instrument result;
  result.waveform = waveform;
  result.envelope = Envelope{attack, decay, sustain, release};
  result.lowPassHz = lowPassHz;
  result.highPassHz = highPassHz;
  return result;
}

// Notes of one instrument, each (start seconds, MIDI key, held seconds), mixed into one sound.
struct Blip {
  float at;
  int key;
  float held;
};

SampleBuffer blips(const Instrument &voice, const std::vector<Blip> &notes, Random &random) {
  SampleBuffer out;
  out.samplesPerSecond = soundRate;
  for (const Blip &blip : notes) {
    const SampleBuffer note = tone(voice, noteFrequency(blip.key), blip.held, soundRate, random);
    mixInto(out, note, static_cast<std::size_t>(blip.at * soundRate));
  }
  normalize(out, soundPeak);
  return out;
}

void writeMenuSounds(const std::string &folder, const Random &root) {
  Random random = root.derive("menu_sounds");
  // Three clicks of different colour: a wooden tick, a soft knock and a short brush.
  writeWav(folder + "click_a.wav",
           blips(instrument(Waveform::sine, 0.001f, 0.03f, 0.0f, 0.01f), {{0, 93, 0.04f}}, random));
  writeWav(folder + "click_b.wav",
           blips(instrument(Waveform::square, 0.001f, 0.05f, 0.0f, 0.01f, 1800.0f),
                 {{0, 76, 0.06f}}, random));
  writeWav(folder + "click_c.wav",
           blips(instrument(Waveform::noise, 0.001f, 0.03f, 0.0f, 0.01f, 4000.0f, 400.0f),
                 {{0, 69, 0.035f}}, random));
  // Attack warning: a falling two-tone call, twice.
  writeWav(folder + "attention.wav",
           blips(instrument(Waveform::square, 0.005f, 0.0f, 1.0f, 0.04f, 2400.0f),
                 {{0.0f, 81, 0.12f}, {0.15f, 76, 0.12f}, {0.32f, 81, 0.12f}, {0.47f, 76, 0.12f}},
                 random));
  // Pointer over a widget: a light rising pair.
  writeWav(folder + "highlight.wav", blips(instrument(Waveform::sine, 0.004f, 0.04f, 0.3f, 0.05f),
                                           {{0, 88, 0.05f}, {0.05f, 93, 0.06f}}, random));
  // The cell marker's ping: a high sine with a long fading tail.
  writeWav(folder + "sonar.wav",
           blips(instrument(Waveform::sine, 0.002f, 0.7f, 0.0f, 0.1f), {{0, 91, 0.8f}}, random));
}

// Splashes: filtered noise bursts of their own length and colour.
void writeWaterSounds(const std::string &folder, const Random &root) {
  for (int i = 0; i < 6; ++i) {
    Random random = root.derive("water" + std::to_string(i));
    const float held = random.uniform(0.08f, 0.3f);
    const float release = random.uniform(0.2f, 0.45f);
    const Instrument splash = instrument(Waveform::noise, 0.005f, held, 0.25f, release,
                                         random.uniform(900.0f, 2200.0f), 120.0f);
    SampleBuffer sound = tone(splash, 440.0f, held, soundRate, random);
    // A second, smaller drop after the first.
    const SampleBuffer drop = tone(splash, 440.0f, held * 0.4f, soundRate, random);
    mixInto(sound, drop, static_cast<std::size_t>(random.uniform(0.1f, 0.25f) * soundRate), 0.5f);
    normalize(sound, soundPeak);
    writeWav(folder + "water" + std::to_string(i) + ".wav", sound);
  }
}

// A piece of music: a pad of the bar's chord, a bass on its root, a melody drawn from the scale
// and a light tick on the off-beats, in 4/4.
struct Piece {
  float beatsPerMinute;
  // MIDI key of the tonic, in the melody's octave.
  int tonic;
  bool minor;
  // Scale degrees (0-based) of each bar's chord root, repeated to the piece's length.
  std::vector<int> progression;
  int bars;
  // The melody's chance of a note on a beat.
  float density;
};

int scaleKey(int tonic, bool minor, int degree) {
  static constexpr std::array<int, 7> major{0, 2, 4, 5, 7, 9, 11};
  static constexpr std::array<int, 7> natural{0, 2, 3, 5, 7, 8, 10};
  const std::array<int, 7> &steps = minor ? natural : major;
  const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
  return tonic + 12 * octave + steps[static_cast<std::size_t>(degree - 7 * octave)];
}

SampleBuffer compose(const Piece &piece, Random &random) {
  Sequencer song(piece.beatsPerMinute, soundRate);
  Instrument padVoice = instrument(Waveform::sine, 0.4f, 0.5f, 0.7f, 0.8f);
  padVoice.gain = 0.22f;
  Instrument bassVoice = instrument(Waveform::saw, 0.01f, 0.2f, 0.6f, 0.15f, 500.0f);
  bassVoice.gain = 0.4f;
  Instrument leadVoice = instrument(Waveform::square, 0.01f, 0.15f, 0.5f, 0.2f, 2200.0f);
  leadVoice.gain = 0.16f;
  Instrument tickVoice = instrument(Waveform::noise, 0.001f, 0.03f, 0.0f, 0.01f, 0.0f, 5000.0f);
  tickVoice.gain = 0.08f;
  const std::size_t pad = song.addTrack(padVoice);
  const std::size_t bass = song.addTrack(bassVoice);
  const std::size_t lead = song.addTrack(leadVoice);
  const std::size_t tick = song.addTrack(tickVoice);

  constexpr float beatsPerBar = 4.0f;
  int melodyDegree = 0;
  for (int bar = 0; bar < piece.bars; ++bar) {
    const int root = piece.progression[static_cast<std::size_t>(bar) % piece.progression.size()];
    const float start = beatsPerBar * static_cast<float>(bar);
    // The last bar ends early so that every release has faded when the piece ends (the menu
    // music loops back to its start).
    const bool last = bar == piece.bars - 1;
    const float held = last ? 2.5f : beatsPerBar;
    for (const int third : {0, 2, 4}) {
      song.add(pad, Note{start, held, scaleKey(piece.tonic - 12, piece.minor, root + third), 1});
    }
    song.add(bass, Note{start, 1.5f, scaleKey(piece.tonic - 24, piece.minor, root), 1});
    if (!last)
      song.add(bass, Note{start + 2, 1.5f, scaleKey(piece.tonic - 24, piece.minor, root), 1});
    for (int beat = 0; beat < (last ? 2 : 4); ++beat) {
      song.add(tick, Note{start + beat + 0.5f, 0.05f, 69, 1});
      if (!random.chance(piece.density)) continue;
      // A step or a small leap, kept near the chord's root.
      melodyDegree += random.integer(-2, 2);
      if (melodyDegree < root - 3) melodyDegree = root - 3;
      if (melodyDegree > root + 6) melodyDegree = root + 6;
      const float length = random.chance(0.5f) ? 0.5f : 1.0f;
      song.add(lead, Note{start + beat, length, scaleKey(piece.tonic, piece.minor, melodyDegree),
                          random.uniform(0.7f, 1.0f)});
    }
  }
  const float seconds = song.secondsOf(beatsPerBar * static_cast<float>(piece.bars));
  SampleBuffer music = song.render(random, seconds);
  normalize(music, soundPeak);
  return music;
}

void writeMusic(const std::string &folder, const Random &root) {
  struct Track {
    const char *file;
    Piece piece;
  };
  // Lengths: 6 bars at 72 bpm are 20 s, 24 bars at 96 bpm 60 s, 6 bars at 120 bpm and 4 bars at
  // 80 bpm 12 s each.
  const Track tracks[] = {
      {"intro_music.ogg", Piece{72, 67, false, {0, 4, 5, 3}, 6, 0.6f}},
      {"menu_music.ogg", Piece{96, 69, true, {0, 5, 2, 6, 0, 3, 4, 4}, 24, 0.55f}},
      {"battle_end_win.ogg", Piece{120, 72, false, {0, 3, 4, 0}, 6, 0.8f}},
      {"battle_end_lose.ogg", Piece{80, 62, true, {0, 5, 3, 4}, 4, 0.45f}},
  };
  for (const Track &track : tracks) {
    Random random = root.derive(track.file);
    writeOgg(folder + track.file, compose(track.piece, random));
  }
}

}  // namespace

void writeCoreSounds(const std::string &dataFolder, const Random &root) {
  const std::string core = dataFolder + "core/";
  writeMenuSounds(core + "menu/sound/", root);
  writeWaterSounds(core + "water_sounds/", root);
  writeMusic(core + "menu/music/", root);
}

}  // namespace KorvaneCore
