/*
 * Draws the tree's pictures and synthesises its sounds in memory; the functions return an Image or
 * a SampleBuffer, and saving is left to the caller. Where chance plays a part, the generator comes
 * in by value, so its draws cannot affect another file. Within a function, though, the order of
 * draws is part of the result: one more draw near the top changes what follows it. Pictures are
 * painted back to front, with later shapes covering earlier ones. Sounds are mixed from single
 * tones or sequenced notes and brought to a common level as the last step.
 */
#include "tideforge_media.h"

#include <algorithm>
#include <vector>

#include "toolkit/sequencer.h"
#include "toolkit/synth.h"

namespace Tideforge {

using KorvaneContent::Direction;
using KorvaneContent::Envelope;
using KorvaneContent::Image;
using KorvaneContent::Instrument;
using KorvaneContent::Note;
using KorvaneContent::Random;
using KorvaneContent::Rgba;
using KorvaneContent::SampleBuffer;
using KorvaneContent::Sequencer;
using KorvaneContent::Waveform;

namespace {

// The tones, the sequencer and the finished effect buffer must all use this rate, or pitch and
// length would shift. Start offsets are seconds times this rate: 0.1 s is sample 2205.
constexpr uint32_t effectRate = 22050;  // samples per second of every effect and theme

// Adds the same amount to red, green and blue and keeps alpha. Clamping stops a channel from
// wrapping: 60 shaded by -70 gives 0, not 246.
Rgba shade(const Rgba &colour, int by) {
  const auto channel = [by](uint8_t value) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(value) + by, 0, 255));
  };
  return Rgba{channel(colour.r), channel(colour.g), channel(colour.b), colour.a};
}

// Decides by exclusion, so a look added later counts as a building, with timber in place of skin,
// until it is listed here.
bool isBuilding(Look look) {
  return look != Look::worker && look != Look::swordsman && look != Look::thrower &&
         look != Look::kite && look != Look::wasp;
}

}  // namespace

// Splits the square into four quarters: skin or timber at the origin, the main colour above it,
// the trim diagonally opposite, and the clear team colour quarter beside the first.
Image unitTexture(const UnitArt &unit, Random random) {
  constexpr int half = unitTextureSize / 2;
  Image image(unitTextureSize, unitTextureSize, 4);
  // Skin for figures, bare timber for buildings.
  const Rgba skin = isBuilding(unit.look) ? Rgba{150, 116, 78} : Rgba{214, 170, 130};
  image.rectangle(0, 0, half, half, skin);
  image.rectangle(0, half, half, half, unit.main);
  image.rectangle(half, half, half, half, unit.trim);
  // Noise covers the whole image, so it has to come before the seams and the clear quarter. Done
  // later it would roughen the seams and could disturb the zeros of the clear quarter.
  image.noise(random, 18, 8);
  image.noise(random, 6);
  // Seams and planks in the main colour.
  for (int y = half + 4; y < unitTextureSize; y += 8) {
    // One-pixel lines, eight rows apart, confined to the left half where the main colour lies.
    image.rectangle(0, y, half, 1, shade(unit.main, -30));
  }
  // The team colour shows through the clear quarter; its light and dark stripes stay clear too,
  // so that the colour alone paints it.
  image.rectangle(half, 0, half, half, Rgba{0, 0, 0, 0});
  return image;
}

// Three channels suffice, as ore carries no team colour and needs no alpha.
Image oreTexture(Random random) {
  Image image(unitTextureSize, unitTextureSize, 3);
  image.fill(Rgba{92, 84, 78});
  image.noise(random, 24, 8);
  // Copper-bright veins.
  for (int i = 0; i < 10; ++i) {
    // The position is drawn in separate statements because C++ leaves the order of evaluating
    // arguments open; two draws inside one call could swap between compilers and change the
    // texture.
    const float x = random.uniform(0, unitTextureSize);
    const float y = random.uniform(0, unitTextureSize);
    image.circle(x, y, random.uniform(1.5f, 4.0f), Rgba{210, 150, 80});
  }
  return image;
}

// The glyphs are laid out in fixed pixels around the centre (16, 16) and reach up to about 31.
// They do not scale with iconSize, so another size would need new coordinates. A glyph without a
// case leaves just the background.
Image icon(Glyph glyph, const Rgba &background, const Rgba &foreground, Random random) {
  Image image(iconSize, iconSize, 3);
  // The background runs from 40 darker to 30 lighter than the given colour. Its noise comes before
  // the glyph so that the symbol itself stays flat and legible.
  image.gradient(shade(background, -40), shade(background, 30), Direction::vertical);
  image.noise(random, 8, 4);
  const Rgba &f = foreground;
  const Rgba dark = shade(foreground, -70);
  // Rows count from the bottom, as the pictures are drawn.
  switch (glyph) {
    case Glyph::figure:
      image.circle(16, 23, 4, f);
      image.rectangle(12, 10, 8, 10, f);
      image.rectangle(12, 3, 3, 7, dark);
      image.rectangle(17, 3, 3, 7, dark);
      break;
    case Glyph::flier:
      image.rectangle(4, 16, 24, 3, f);
      image.circle(16, 17, 4, dark);
      image.rectangle(15, 6, 2, 10, dark);
      break;
    case Glyph::tower:
      image.rectangle(11, 3, 10, 20, f);
      image.rectangle(9, 23, 14, 4, dark);
      break;
    case Glyph::hall:
      image.rectangle(5, 4, 22, 12, f);
      // A gable from one-pixel rows: each starts one pixel further in and is two shorter, from 22
      // wide at row 0 to 6 at row 8.
      for (int row = 0; row < 9; ++row) image.rectangle(5 + row, 16 + row, 22 - 2 * row, 1, dark);
      break;
    case Glyph::hut:
      image.rectangle(9, 4, 14, 10, f);
      for (int row = 0; row < 7; ++row) image.rectangle(8 + row, 14 + row, 16 - 2 * row, 1, dark);
      break;
    case Glyph::halt:
      image.circle(16, 16, 11, f);
      image.rectangle(9, 14, 14, 4, dark);
      break;
    case Glyph::arrow:
      image.rectangle(6, 14, 16, 4, f);
      // The head is built from columns: 12 high next to the shaft, shrinking by two around the
      // same middle to 2 at the tip.
      for (int row = 0; row < 6; ++row) image.rectangle(22 + row, 10 + row, 1, 12 - 2 * row, f);
      break;
    case Glyph::sword:
      // Eighteen 3x3 squares, each shifted by one pixel, overlap into an unbroken diagonal blade.
      for (int i = 0; i < 18; ++i) image.rectangle(7 + i, 7 + i, 3, 3, f);
      image.rectangle(6, 11, 8, 2, dark);
      break;
    case Glyph::hammer:
      image.rectangle(15, 4, 3, 18, dark);
      image.rectangle(9, 20, 15, 7, f);
      break;
    case Glyph::pick:
      image.rectangle(15, 4, 3, 20, dark);
      image.rectangle(5, 22, 23, 3, f);
      break;
    case Glyph::wrench:
      image.rectangle(14, 4, 4, 18, f);
      image.circle(16, 24, 6, f);
      // The notch is painted over, not cut out, so it must follow the head. Shading by 0 leaves
      // the plain background colour.
      image.circle(16, 26, 3, shade(background, 0));
      break;
    case Glyph::cross:
      // Both diagonals cover pixels 6 to 27, the second mirrored by counting down from 25.
      for (int i = 0; i < 20; ++i) {
        image.rectangle(6 + i, 6 + i, 3, 3, f);
        image.rectangle(25 - i, 6 + i, 3, 3, f);
      }
      break;
    case Glyph::flag:
      image.rectangle(9, 4, 2, 24, dark);
      image.rectangle(11, 18, 14, 9, f);
      break;
    case Glyph::plus:
      image.rectangle(13, 5, 6, 22, f);
      image.rectangle(5, 13, 22, 6, f);
      break;
    case Glyph::up:
      image.rectangle(13, 5, 6, 14, f);
      for (int row = 0; row < 8; ++row) image.rectangle(8 + row, 19 + row, 16 - 2 * row, 1, f);
      break;
    case Glyph::nugget:
      image.circle(13, 13, 7, f);
      image.circle(20, 18, 5, dark);
      break;
    case Glyph::log:
      image.rectangle(4, 11, 24, 10, dark);
      image.circle(26, 16, 5, f);
      break;
    case Glyph::roof:
      for (int row = 0; row < 11; ++row) image.rectangle(5 + row, 8 + row, 22 - 2 * row, 2, f);
      break;
    case Glyph::sheaf:
      for (int i = 0; i < 5; ++i) image.rectangle(9 + 3 * i, 5, 2, 20, f);
      image.rectangle(8, 13, 16, 3, dark);
      break;
  }
  return image;
}

// Returns a single brightness channel, with no colour of its own. The blob decides the outer
// radius and how steeply the brightness rises.
Image particleTexture(Blob blob) {
  Image image(32, 32, 1);
  const float outer = blob == Blob::spark ? 7.0f : (blob == Blob::puff ? 14.0f : 16.0f);
  // Concentric discs brighten towards the centre: a soft edge without per-pixel roots.
  constexpr int steps = 8;
  for (int i = 0; i < steps; ++i) {
    // The radius shrinks with each step, so a smaller, brighter disc always lands on top; in the
    // opposite order the largest would hide the rest.
    const float radius = outer * static_cast<float>(steps - i) / steps;
    // At the last step, i = 7, glow reaches 222 but the others reach 60 + 196 = 256. The cap at
    // 255 below is what stops that from wrapping to 0 and leaving a black centre.
    const int level = blob == Blob::glow ? 40 + 26 * i : 60 + 28 * i;
    image.circle(16, 16, radius, Rgba::grey(static_cast<uint8_t>(std::min(level, 255))));
  }
  if (blob == Blob::spark) {
    // Two rays, two pixels thick, span pixels 2 to 29 and so reach well beyond the discs' radius
    // of 7.
    image.rectangle(15, 2, 2, 28, Rgba::grey(200));
    image.rectangle(2, 15, 28, 2, Rgba::grey(200));
  }
  return image;
}

// A name other than "brinefolk" gets the emberkin scene without an error. Sizes follow from width
// and height, so one layout serves both the loading and the preview screen.
Image factionPicture(const std::string &faction, int width, int height, Random random) {
  const bool brine = faction == "brinefolk";
  Image image(width, height, 3);
  // Sea and sky for the brinefolk, a cavern's glow for the emberkin.
  image.gradient(brine ? Rgba{20, 50, 80} : Rgba{40, 16, 10},
                 brine ? Rgba{150, 190, 220} : Rgba{200, 90, 30}, Direction::vertical);
  const int ground = height / 4;
  image.rectangle(0, 0, width, ground, brine ? Rgba{30, 70, 100} : Rgba{50, 30, 24});
  for (int i = 0; i < 12; ++i) {
    const float x = random.uniform(0, static_cast<float>(width));
    // Centred on the horizon, the circles break up its straight line. The radius runs from 4 to
    // height / 8, which is 48 for a height of 384; below a height of 32 the range would be upside
    // down.
    image.circle(x, static_cast<float>(ground), random.uniform(4, static_cast<float>(height) / 8),
                 brine ? Rgba{60, 90, 110} : Rgba{70, 44, 34});
  }
  // The faction's hall as a silhouette in the middle.
  const int hallWidth = width / 3;
  const int hallHeight = height / 4;
  const int left = (width - hallWidth) / 2;
  const Rgba silhouette = brine ? Rgba{40, 36, 30} : Rgba{24, 12, 8};
  image.rectangle(left, ground, hallWidth, hallHeight, silhouette);
  for (int row = 0; row < hallHeight; ++row) {
    // Multiplying before dividing keeps the slope even in whole numbers. At 512x384 the hall is
    // 170 wide and 96 high: row 0 has inset 0, row 95 has 16150 / 192 = 84, leaving a ridge 2
    // wide. With a hallHeight of 0 the loop never gets here, so nothing divides by zero.
    const int inset = row * hallWidth / (2 * hallHeight);
    image.rectangle(left + inset, ground + hallHeight + row, hallWidth - 2 * inset, 1, silhouette);
  }
  // The lit door goes on after the silhouette, half as high as the wall. At a width of 512 it
  // starts at 171 + 85 - 8 = 248 and is 17 wide, which centres it.
  image.rectangle(left + hallWidth / 2 - width / 60, ground, width / 30, hallHeight / 2,
                  brine ? Rgba{220, 200, 120} : Rgba{255, 170, 60});
  return image;
}

// Paints a frame and four corner marks and leaves the middle untouched. No chance is involved, so
// a faction's frame is the same for a given size.
Image factionHud(const std::string &faction, int width, int height) {
  const bool brine = faction == "brinefolk";
  Image image(width, height, 4);
  const Rgba edge = brine ? Rgba{150, 190, 220, 170} : Rgba{200, 90, 30, 170};
  const Rgba corner = brine ? Rgba{220, 200, 120, 220} : Rgba{255, 170, 60, 220};
  // At least one pixel, since a height under 96 would otherwise round the frame away; 192 gives 2.
  const int line = std::max(1, height / 96);
  image.rectangle(0, 0, width, line, edge);
  image.rectangle(0, height - line, width, line, edge);
  image.rectangle(0, 0, line, height, edge);
  image.rectangle(width - line, 0, line, height, edge);
  const int mark = width / 24;
  // The corners follow the bars because they overlap their ends.
  for (const int x : {0, width - mark}) {
    for (const int y : {0, height - mark}) image.rectangle(x, y, mark, mark, corner);
  }
  return image;
}

// Picks the recipe by kind, and a kind without a branch gets the hammer.
SampleBuffer effectSound(const std::string &kind, Random random) {
  SampleBuffer sound;
  sound.samplesPerSecond = effectRate;
  // Drawn once and applied to all pitched tones of the effect, so the intervals between them hold
  // while the whole moves by up to about three semitones.
  const float pitch = random.uniform(0.85f, 1.2f);
  Instrument voice;
  if (kind == "select") {
    // Two rising notes.
    voice.waveform = Waveform::square;
    voice.envelope = Envelope{0.005f, 0.05f, 0.6f, 0.06f};
    voice.lowPassHz = 3000;
    const int key = 64 + random.integer(0, 7);
    mixInto(sound,
            tone(voice, KorvaneContent::noteFrequency(key) * pitch, 0.08f, effectRate, random), 0);
    // Starts 0.1 s in, 0.02 s after the first note's 0.08 s are up, and five semitones higher.
    mixInto(sound,
            tone(voice, KorvaneContent::noteFrequency(key + 5) * pitch, 0.1f, effectRate, random),
            static_cast<std::size_t>(0.1f * effectRate));
  } else if (kind == "command") {
    // A short call falling a third.
    voice.waveform = Waveform::saw;
    voice.envelope = Envelope{0.01f, 0.05f, 0.5f, 0.08f};
    voice.lowPassHz = 1800;
    const int key = 57 + random.integer(0, 7);
    mixInto(sound,
            tone(voice, KorvaneContent::noteFrequency(key + 4) * pitch, 0.09f, effectRate, random),
            0);
    // The lower note comes second and lasts longer, which makes the call fall and settle.
    mixInto(sound,
            tone(voice, KorvaneContent::noteFrequency(key) * pitch, 0.14f, effectRate, random),
            static_cast<std::size_t>(0.12f * effectRate));
  } else if (kind == "attack") {
    // A swish of noise over a thud.
    voice.waveform = Waveform::noise;
    voice.envelope = Envelope{0.002f, 0.12f, 0.0f, 0.05f};
    // The swish varies through its filter limit, while the pitch drawn above affects just the
    // thud.
    voice.lowPassHz = random.uniform(1500, 4000);
    voice.highPassHz = 200;
    mixInto(sound, tone(voice, 1, 0.2f, effectRate, random), 0);
    Instrument thud;
    thud.envelope = Envelope{0.002f, 0.15f, 0.0f, 0.05f};
    mixInto(sound, tone(thud, 70 * pitch, 0.2f, effectRate, random),
            static_cast<std::size_t>(0.05f * effectRate), 0.8f);
  } else {
    // hammer: a metallic clang, twice.
    voice.waveform = Waveform::square;
    voice.envelope = Envelope{0.001f, 0.2f, 0.0f, 0.1f};
    voice.lowPassHz = 5000;
    for (int i = 0; i < 2; ++i) {
      // The strokes start at 0 and 0.3 s. Each stacks two tones in the ratio 3:2, the upper one
      // shorter and quieter.
      const std::size_t start = static_cast<std::size_t>(0.3f * static_cast<float>(i) * effectRate);
      mixInto(sound, tone(voice, 880 * pitch, 0.25f, effectRate, random), start, 0.6f);
      mixInto(sound, tone(voice, 1320 * pitch, 0.15f, effectRate, random), start, 0.3f);
    }
  }
  // Has to wait until everything is mixed, as the level depends on how the tones add up. The gains
  // above therefore matter relative to one another.
  normalize(sound, 0.8f);
  return sound;
}

SampleBuffer factionTheme(const std::string &faction, Random random) {
  const bool brine = faction == "brinefolk";
  // A calm sea shanty in D minor for the brinefolk, a driving forge beat in E phrygian for the
  // emberkin.
  const float bpm = brine ? 96.0f : 120.0f;
  // Note numbers of one octave, eight per scale. The melody works with indices into this list, so
  // it cannot leave the key.
  const std::vector<int> scale = brine ? std::vector<int>{62, 64, 65, 67, 69, 70, 72, 74}
                                       : std::vector<int>{64, 65, 67, 69, 71, 72, 74, 76};
  Sequencer song(bpm, effectRate);
  Instrument lead;
  lead.waveform = brine ? Waveform::sine : Waveform::square;
  lead.envelope = Envelope{0.02f, 0.1f, 0.6f, 0.2f};
  lead.gain = 0.4f;
  lead.lowPassHz = 2500;
  Instrument bass;
  bass.waveform = Waveform::saw;
  bass.envelope = Envelope{0.01f, 0.2f, 0.5f, 0.1f};
  bass.gain = 0.35f;
  bass.lowPassHz = 600;
  Instrument drum;
  drum.waveform = Waveform::noise;
  drum.envelope = Envelope{0.001f, 0.08f, 0.0f, 0.03f};
  drum.gain = brine ? 0.15f : 0.3f;
  drum.lowPassHz = brine ? 1200 : 3000;
  const std::size_t leadTrack = song.addTrack(lead);
  const std::size_t bassTrack = song.addTrack(bass);
  const std::size_t drumTrack = song.addTrack(drum);

  constexpr float seconds = 32;
  // Whole beats that fit: 64 for the emberkin, but 51.2 cut to 51 for the brinefolk, whose fourth
  // pass of the phrase breaks off after three beats.
  const int beats = static_cast<int>(seconds * bpm / 60.0f);
  // A four-bar phrase drawn once and repeated with small changes, so the theme has a shape.
  std::vector<int> phrase;
  int degree = 0;
  for (int i = 0; i < 16; ++i) {
    // A random walk with small steps keeps the melody singable. The clamp keeps the index within
    // the scale: a step of +1 from degree 7 stays at 7.
    degree = std::clamp(degree + random.integer(-2, 2), 0, static_cast<int>(scale.size()) - 1);
    phrase.push_back(degree);
  }
  for (int beat = 0; beat < beats; ++beat) {
    const int step = beat % 16;
    // In every second pass the last beat of each bar rises by one degree, first at beats 19, 23,
    // 27 and 31. The minimum below holds the top degree in place, where the rise would read past
    // the scale.
    const int variation = (beat / 16) % 2 == 1 && step % 4 == 3 ? 1 : 0;
    const int leadDegree = std::min(phrase[static_cast<std::size_t>(step)] + variation,
                                    static_cast<int>(scale.size()) - 1);
    song.add(leadTrack,
             Note{static_cast<float>(beat), 0.9f, scale[static_cast<std::size_t>(leadDegree)], 1});
    if (beat % 2 == 0) {
      // A bass note on every other beat, two octaves down. The degree climbs with the bar, so the
      // brinefolk get 38, 40, 41 and 43 over four bars before it starts again.
      song.add(bassTrack, Note{static_cast<float>(beat), 1.8f,
                               scale[static_cast<std::size_t>((beat / 4) % 4)] - 24, 1});
    }
    // The first beat of each bar is struck at full strength and the other three at half, which
    // marks the metre.
    song.add(drumTrack, Note{static_cast<float>(beat), 0.1f, 60, beat % 4 == 0 ? 1.0f : 0.5f});
  }
  SampleBuffer music = song.render(random, seconds);
  // A lower level than the 0.8 of the effects.
  normalize(music, 0.7f);
  return music;
}

}  // namespace Tideforge
