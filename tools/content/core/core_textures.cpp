// The textures and pictures of the core data: particle sprites, the menu's widgets, logo and
// background, the server icons, the player colours, the slot and cell-marker pictures, the
// menu's water and intro pictures, and the window icon.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/core_content.h"
#include "toolkit/image.h"
#include "toolkit/maths.h"
#include "util/deterministic_math.h"

using KorvaneContent::Direction;
using KorvaneContent::Image;
using KorvaneContent::pi;
using KorvaneContent::Random;
using KorvaneContent::Rgba;
namespace DetMath = Shared::Util::DetMath;

namespace KorvaneCore {

namespace {

uint8_t toByte(float value) {
  return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Each pixel through fn(x, y, pixel centre distance from (cx, cy), current colour).
void paint(Image &image, float cx, float cy,
           const std::function<Rgba(int x, int y, float distance, Rgba current)> &fn) {
  for (int y = 0; y < image.getHeight(); ++y) {
    for (int x = 0; x < image.getWidth(); ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float dy = static_cast<float>(y) + 0.5f - cy;
      image.setPixel(x, y, fn(x, y, DetMath::sqrt(dx * dx + dy * dy), image.pixel(x, y)));
    }
  }
}

// 1 at the centre falling smoothly to 0 at radius: (1 - (d / r)^2)^power.
float falloff(float distance, float radius, float power) {
  const float t = distance / radius;
  if (t >= 1.0f) return 0.0f;
  return DetMath::pow(1.0f - t * t, power);
}

Rgba mix(const Rgba &a, const Rgba &b, float t) {
  const auto channel = [t](uint8_t from, uint8_t to) {
    return toByte((static_cast<float>(from) + (static_cast<float>(to) - from) * t) / 255.0f);
  };
  return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// A 5 x 7 pixel alphabet for the few letters the pictures spell; rows from the top.
using Glyph = std::array<std::string_view, 7>;

const Glyph &glyphOf(char letter) {
  static const Glyph k{"1...1", "1..1.", "1.1..", "11...", "1.1..", "1..1.", "1...1"};
  static const Glyph o{".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."};
  static const Glyph r{"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"};
  static const Glyph v{"1...1", "1...1", "1...1", "1...1", "1...1", ".1.1.", "..1.."};
  static const Glyph a{".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"};
  static const Glyph n{"1...1", "11..1", "1.1.1", "1..11", "1...1", "1...1", "1...1"};
  static const Glyph e{"11111", "1....", "1....", "1111.", "1....", "1....", "11111"};
  static const Glyph question{".111.", "1...1", "....1", "...1.", "..1..", ".....", "..1.."};
  switch (letter) {
    case 'K':
      return k;
    case 'O':
      return o;
    case 'R':
      return r;
    case 'V':
      return v;
    case 'A':
      return a;
    case 'N':
      return n;
    case 'E':
      return e;
    default:
      return question;
  }
}

constexpr int glyphColumns = 5;
constexpr int glyphRows = 7;
// Columns between two letters.
constexpr int glyphSpacing = 1;

int textWidth(std::string_view text, int scale) {
  const int letters = static_cast<int>(text.size());
  return (letters * (glyphColumns + glyphSpacing) - glyphSpacing) * scale;
}

// The text with its lower-left corner at (x, y), each glyph pixel a square of scale pixels;
// colourAt gives the colour by the row from the top (0 .. glyphRows * scale - 1).
void drawText(Image &image, std::string_view text, int x, int y, int scale,
              const std::function<Rgba(int rowFromTop)> &colourAt) {
  for (const char letter : text) {
    const Glyph &glyph = glyphOf(letter);
    for (int row = 0; row < glyphRows; ++row) {
      for (int column = 0; column < glyphColumns; ++column) {
        if (glyph[row][column] != '1') continue;
        for (int sy = 0; sy < scale; ++sy) {
          const int rowFromTop = row * scale + sy;
          const int py = y + glyphRows * scale - 1 - rowFromTop;
          image.rectangle(x + column * scale, py, scale, 1, colourAt(rowFromTop));
        }
      }
    }
    x += (glyphColumns + glyphSpacing) * scale;
  }
}

// A one-component sprite: grey = alpha, the shape the particle systems tint.
Image sprite(int size, const std::function<float(float distance, float radius)> &shape) {
  Image image(size, size, 1);
  const float centre = static_cast<float>(size) / 2.0f;
  paint(image, centre, centre, [&](int, int, float distance, Rgba) {
    return Rgba::grey(toByte(shape(distance, centre)));
  });
  return image;
}

void writeParticleSprites(const std::string &folder, const Random &root) {
  // Fire and smoke: a soft blob broken up by a little noise.
  Random fireNoise = root.derive("fire_particle");
  Image fire = sprite(64, [](float d, float r) { return falloff(d, r, 2.0f); });
  Image fireGrain(64, 64, 1);
  fireGrain.fill(Rgba::grey(128));
  fireGrain.noise(fireNoise, 40, 8);
  paint(fire, 32, 32, [&](int x, int y, float, Rgba current) {
    const float grain = static_cast<float>(fireGrain.pixel(x, y).r) / 128.0f;
    return Rgba::grey(toByte(static_cast<float>(current.r) / 255.0f * grain));
  });
  fire.save(folder + "fire_particle.tga");
  // The team colour under a unit: a flat disc with a soft rim.
  sprite(64, [](float d, float r) {
    const float rim = r * 0.8f;
    return d <= rim ? 1.0f : falloff(d - rim, r - rim, 1.0f);
  }).save(folder + "team_color_texture.tga");
  // A snow flake: small, bright and hard-edged.
  sprite(32, [](float d, float r) {
    return falloff(d, r * 0.7f, 0.5f);
  }).save(folder + "snow_particle.tga");
  // A splash: a ring spreading on the water.
  sprite(64, [](float d, float r) {
    const float ring = r * 0.7f, width = r * 0.18f;
    const float t = (d - ring) / width;
    return t * t >= 1.0f ? 0.0f : (1.0f - t * t);
  }).save(folder + "water_splash.tga");
}

const Rgba panelTop{86, 112, 140};
const Rgba panelBottom{34, 48, 66};
const Rgba panelBorder{200, 186, 132};

// A widget panel: a vertical gradient, a light border and fully transparent corners.
Image panel(int w, int h, int border) {
  Image image(w, h, 4);
  image.gradient(panelBottom, panelTop, Direction::vertical);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool edge = x < border || y < border || x >= w - border || y >= h - border;
      if (edge) image.setPixel(x, y, panelBorder);
    }
  }
  for (const int cx : {0, w - 1}) {
    for (const int cy : {0, h - 1}) image.setPixel(cx, cy, Rgba{0, 0, 0, 0});
  }
  return image;
}

// A line that fades out towards both long ends.
Image line(int length, int thickness, Direction direction) {
  const bool horizontal = direction == Direction::horizontal;
  Image image(horizontal ? length : thickness, horizontal ? thickness : length, 4);
  const float half = static_cast<float>(length) / 2.0f;
  for (int y = 0; y < image.getHeight(); ++y) {
    for (int x = 0; x < image.getWidth(); ++x) {
      const float along = static_cast<float>(horizontal ? x : y) + 0.5f - half;
      const float across = static_cast<float>(horizontal ? y : x) + 0.5f - thickness / 2.0f;
      const float alpha =
          falloff(along < 0 ? -along : along, half, 0.5f) * falloff(across, thickness / 2.0f, 1.0f);
      image.setPixel(x, y, Rgba{panelBorder.r, panelBorder.g, panelBorder.b, toByte(alpha)});
    }
  }
  return image;
}

Image checkBox(bool checked) {
  Image image = panel(32, 32, 3);
  if (checked) {
    // The tick: two strokes of discs from the lower left to the bottom and up to the right.
    const auto stroke = [&image](float x0, float y0, float x1, float y1) {
      for (int i = 0; i <= 16; ++i) {
        const float t = static_cast<float>(i) / 16.0f;
        image.circle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 2.5f, Rgba{236, 228, 180});
      }
    };
    stroke(8, 16, 13, 9);
    stroke(13, 9, 24, 24);
  }
  return image;
}

void writeWidgets(const std::string &folder) {
  panel(128, 32, 2).save(folder + "button_small.tga");
  panel(256, 64, 3).save(folder + "button_big.tga");
  line(128, 8, Direction::horizontal).save(folder + "line_horizontal.tga");
  line(128, 8, Direction::vertical).save(folder + "line_vertical.tga");
  checkBox(false).save(folder + "checkbox.tga");
  checkBox(true).save(folder + "checkbox_checked.tga");
}

// The game's name in gold letters with a dark outline on a transparent strip.
void writeLogo(const std::string &folder) {
  constexpr int scale = 12;
  Image logo(512, 128, 4);
  logo.fill(Rgba{0, 0, 0, 0});
  const std::string_view name = "KORVANE";
  const int x = (logo.getWidth() - textWidth(name, scale)) / 2;
  const int y = (logo.getHeight() - glyphRows * scale) / 2;
  const Rgba outline{24, 18, 10, 220};
  for (const int dx : {-3, 3}) {
    for (const int dy : {-3, 3}) {
      drawText(logo, name, x + dx, y + dy, scale, [&](int) { return outline; });
    }
  }
  const Rgba top{255, 226, 130}, bottom{176, 112, 40};
  drawText(logo, name, x, y, scale, [&](int row) {
    return mix(top, bottom, static_cast<float>(row) / (glyphRows * scale - 1));
  });
  logo.save(folder + "logo.tga");
}

// Dusk over the sea, with an island's hills against the sky.
void writeBackground(const std::string &folder, const Random &root) {
  Random grain = root.derive("background");
  Image back(512, 384, 3);
  constexpr int horizon = 150;
  const Rgba skyLow{222, 158, 110}, skyHigh{40, 58, 104}, seaHigh{46, 78, 110}, seaLow{14, 28, 50};
  for (int y = horizon; y < back.getHeight(); ++y) {
    back.rectangle(0, y, back.getWidth(), 1,
                   mix(skyLow, skyHigh, static_cast<float>(y - horizon) / (383 - horizon)));
  }
  back.circle(360, 176, 26, Rgba{250, 214, 150});
  const Rgba hills{28, 36, 40};
  back.circle(150, horizon - 40, 70, hills);
  back.circle(220, horizon - 50, 64, hills);
  back.circle(90, horizon - 60, 66, hills);
  // The sea, drawn last, hides the hills' lower halves and the sun's.
  for (int y = 0; y < horizon; ++y) {
    back.rectangle(0, y, back.getWidth(), 1, mix(seaLow, seaHigh, static_cast<float>(y) / horizon));
  }
  back.rectangle(0, horizon - 4, back.getWidth(), 4, Rgba{56, 88, 118});
  // The sun's glitter on the water below it.
  for (int y = 20; y < horizon - 8; y += 9) {
    const int half = 4 + (horizon - y) / 8;
    back.rectangle(360 - half, y, 2 * half, 2, Rgba{200, 160, 120});
  }
  back.noise(grain, 6, 16);
  back.save(folder + "back.tga");
}

// The four server-list states: not there, there but other, there, there and installed here.
void writeServerIcons(const std::string &folder) {
  struct Icon {
    const char *file;
    Rgba colour;
    bool ringOnly;
  };
  const Icon icons[] = {{"not_on_server.tga", Rgba{196, 48, 40}, true},
                        {"on_server_different.tga", Rgba{224, 168, 36}, false},
                        {"on_server.tga", Rgba{64, 168, 72}, false},
                        {"on_server_installed.tga", Rgba{60, 120, 212}, false}};
  for (const Icon &icon : icons) {
    Image image(32, 32, 4);
    image.fill(Rgba{0, 0, 0, 0});
    image.circle(16, 16, 13, Rgba{20, 20, 20, 230});
    image.circle(16, 16, 11, icon.colour);
    if (icon.ringOnly) image.circle(16, 16, 6, Rgba{20, 20, 20, 230});
    image.save(folder + icon.file);
  }
}

void writeCustomTexture(const std::string &folder, const Random &root) {
  Random grain = root.derive("custom_texture");
  Image custom(64, 64, 4);
  custom.fill(Rgba{200, 200, 200, 255});
  custom.noise(grain, 24, 8);
  custom.save(folder + "custom_texture.tga");
}

// A gold medal with a star of discs, for the winner's column. 96 pixels high, the medal shown at
// its own size from the name row's top (520) ends below the header line at 650.
void writeGameWinner(const std::string &folder) {
  constexpr int size = 96;
  constexpr float middle = size / 2.0f;
  Image medal(size, size, 4);
  medal.fill(Rgba{0, 0, 0, 0});
  medal.circle(middle, middle, 42, Rgba{120, 80, 20});
  medal.circle(middle, middle, 37.5f, Rgba{232, 190, 70});
  medal.circle(middle, middle, 30, Rgba{250, 220, 110});
  for (int ray = 0; ray < 5; ++ray) {
    const float angle = 90.0f + 72.0f * static_cast<float>(ray);
    const float c = DetMath::cos(angle * pi / 180.0f);
    const float s = DetMath::sin(angle * pi / 180.0f);
    for (int step = 0; step <= 10; ++step) {
      const float along = 22.5f * static_cast<float>(step) / 10.0f;
      medal.circle(middle + c * along, middle + s * along, 6.0f - 0.45f * step, Rgba{176, 120, 30});
    }
  }
  medal.save(folder + "game_winner.png");
}

// The player colours by start location; pixel (0, 0) is the colour the lobbies read.
void writeFactionColours(const std::string &folder) {
  const Rgba colours[8] = {{214, 40, 40},   {40, 96, 220},  {48, 176, 64},  {236, 208, 40},
                           {240, 240, 240}, {40, 200, 210}, {236, 128, 24}, {180, 56, 200}};
  for (int i = 0; i < 8; ++i) {
    Image image(16, 16, 3);
    image.fill(colours[i]);
    image.save(folder + "faction" + std::to_string(i) + ".tga");
  }
}

// The observer's eye and the random faction's question mark, for the lobby's slot previews.
void writeSlotPictures(const std::string &folder) {
  Image observer(128, 128, 3);
  observer.gradient(Rgba{30, 40, 60}, Rgba{70, 90, 120}, Direction::vertical);
  for (int row = 0; row < 64; ++row) {
    // The eye's outline: a lens twice as wide as it is tall.
    const float t = (static_cast<float>(row) - 31.5f) / 32.0f;
    const int half = static_cast<int>(52.0f * DetMath::sqrt(1.0f - t * t));
    observer.rectangle(64 - half, 32 + row, 2 * half, 1, Rgba{230, 230, 220});
  }
  observer.circle(64, 64, 22, Rgba{60, 120, 170});
  observer.circle(64, 64, 10, Rgba{10, 10, 14});
  observer.save(folder + "observer.jpg");

  Image random(128, 128, 3);
  random.gradient(Rgba{60, 30, 70}, Rgba{120, 70, 130}, Direction::vertical);
  const int scale = 12;
  drawText(random, "?", (128 - textWidth("?", scale)) / 2, (128 - glyphRows * scale) / 2, scale,
           [](int) {
             return Rgba{240, 220, 120};
           });
  random.save(folder + "random.jpg");
}

// The cell markers of a running match: a pin, a struck-out pin, and the ping's ring.
void writeCellMarkers(const std::string &folder) {
  const auto pin = [](bool struck) {
    Image image(32, 32, 4);
    image.fill(Rgba{0, 0, 0, 0});
    image.rectangle(15, 2, 3, 16, Rgba{60, 60, 60});
    image.circle(16, 21, 9, Rgba{20, 20, 20});
    image.circle(16, 21, 7, struck ? Rgba{120, 120, 120} : Rgba{220, 50, 40});
    if (struck) {
      for (int i = 0; i < 28; ++i) image.circle(2.0f + i, 2.0f + i, 1.6f, Rgba{240, 240, 240});
    }
    return image;
  };
  pin(false).save(folder + "mark_cell.png");
  pin(true).save(folder + "unmark_cell.png");
  Image pointer(32, 32, 4);
  paint(pointer, 16, 16, [](int, int, float d, Rgba) {
    const float t = (d - 11.0f) / 3.0f;
    return Rgba{255, 255, 255, toByte(t * t >= 1.0f ? 0.0f : 1.0f - t * t)};
  });
  pointer.save(folder + "pointer.png");
}

// The menu's water: tiling blue noise.
void writeMenuWater(const std::string &folder, const Random &root) {
  Random grain = root.derive("menu_water");
  Image water(128, 128, 4);
  water.fill(Rgba{40, 96, 140, 200});
  water.noise(grain, 28, 16);
  water.noise(grain, 8, 4);
  water.save(folder + "water.tga");
}

// The intro's corner pictures: a sun over the waves, and the mill on its island.
void writeIntroPictures(const std::string &folder) {
  Image sun(128, 128, 4);
  sun.fill(Rgba{0, 0, 0, 0});
  sun.circle(64, 64, 60, Rgba{34, 56, 92});
  sun.circle(64, 78, 26, Rgba{250, 200, 90});
  for (int wave = 0; wave < 4; ++wave) {
    const float y = 52.0f - 10.0f * static_cast<float>(wave);
    for (int i = 0; i < 12; ++i) sun.circle(14.0f + 9.0f * i, y, 3.5f, Rgba{90, 150, 200});
  }
  sun.save(folder + "intro1.png");

  Image mill(128, 128, 4);
  mill.fill(Rgba{0, 0, 0, 0});
  mill.circle(64, 64, 60, Rgba{200, 160, 110});
  mill.circle(64, 20, 40, Rgba{70, 110, 60});
  mill.rectangle(56, 30, 16, 46, Rgba{230, 220, 200});
  for (int i = 0; i < 30; ++i) {
    const float t = static_cast<float>(i);
    mill.circle(64 + t, 78 + t, 2.0f, Rgba{90, 60, 40});
    mill.circle(64 - t, 78 - t, 2.0f, Rgba{90, 60, 40});
    mill.circle(64 - t, 78 + t, 2.0f, Rgba{90, 60, 40});
    mill.circle(64 + t, 78 - t, 2.0f, Rgba{90, 60, 40});
  }
  mill.save(folder + "intro2.png");
}

// The window icon: a gold K on a dark blue disc. BMP keeps no alpha, so the corners are dark.
void writeWindowIcon(const std::string &dataFolder) {
  Image icon(32, 32, 3);
  icon.fill(Rgba{16, 20, 30});
  icon.circle(16, 16, 15, Rgba{40, 64, 110});
  drawText(icon, "K", 16 - textWidth("K", 4) / 2, 16 - glyphRows * 4 / 2, 4, [](int) {
    return Rgba{250, 210, 110};
  });
  icon.save(dataFolder + "korvane.bmp");
}

}  // namespace

void writeCoreTextures(const std::string &dataFolder, const Random &root) {
  const std::string core = dataFolder + "core/";
  writeParticleSprites(core + "misc_textures/", root);
  writeGameWinner(core + "misc_textures/");
  writeSlotPictures(core + "misc_textures/");
  writeCellMarkers(core + "misc_textures/");
  writeWidgets(core + "menu/textures/");
  writeLogo(core + "menu/textures/");
  writeBackground(core + "menu/textures/", root);
  writeServerIcons(core + "menu/textures/");
  writeCustomTexture(core + "menu/textures/", root);
  writeMenuWater(core + "menu/textures/", root);
  writeIntroPictures(core + "menu/textures/");
  writeFactionColours(core + "faction_textures/");
  writeWindowIcon(dataFolder);
}

}  // namespace KorvaneCore
