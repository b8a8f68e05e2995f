// The textures, pictures, sounds and music of the tech tree "tideforge".
#pragma once

#include <string>

#include "tideforge_roster.h"
#include "toolkit/image.h"
#include "toolkit/random.h"
#include "toolkit/sample_buffer.h"

namespace Tideforge {

// Unit textures are this many pixels square, split into the four areas of the models.
constexpr int unitTextureSize = 64;
// Command and unit pictures of the interface are this many pixels square.
constexpr int iconSize = 32;

// RGBA; the team-colour quarter is fully clear.
KorvaneContent::Image unitTexture(const UnitArt &unit, KorvaneContent::Random random);
KorvaneContent::Image oreTexture(KorvaneContent::Random random);

// The shapes an interface picture shows.
enum class Glyph {
  figure,
  flier,
  tower,
  hall,
  hut,
  halt,
  arrow,
  sword,
  hammer,
  pick,
  wrench,
  cross,
  flag,
  plus,
  up,
  nugget,
  log,
  roof,
  sheaf
};

// An RGB picture: a shaded background and the glyph in front.
KorvaneContent::Image icon(Glyph glyph, const KorvaneContent::Rgba &background,
                           const KorvaneContent::Rgba &foreground, KorvaneContent::Random random);

// Grey soft dots for the particle effects: sharp sparks, round puffs of smoke and dust, a wide
// glow.
enum class Blob { spark, puff, glow };
KorvaneContent::Image particleTexture(Blob blob);

// The faction's loading and preview screens.
KorvaneContent::Image factionPicture(const std::string &faction, int width, int height,
                                     KorvaneContent::Random random);
// The faction's frame for the interface: the match stretches it over the whole screen, so all
// but its edges and corners is clear.
KorvaneContent::Image factionHud(const std::string &faction, int width, int height);

// Effects at 22050 Hz, each under 1.5 s: kind is the stem of the file ("select", "command",
// "attack", "hammer"); the random generator varies pitch and colour per unit.
KorvaneContent::SampleBuffer effectSound(const std::string &kind, KorvaneContent::Random random);

// The faction's theme, about 32 s at 22050 Hz.
KorvaneContent::SampleBuffer factionTheme(const std::string &faction,
                                          KorvaneContent::Random random);

}  // namespace Tideforge
