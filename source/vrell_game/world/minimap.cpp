/*
 * Keeps the fog of war as two alpha images, the state a blend starts from and the one it ends in,
 * and a terrain image coloured from the map's surface cells. init creates them and must run first.
 * After that resetFowTexture swaps the states, raiseFowAlpha lifts pixels in the newer one, and
 * updateFowTexture blends both into the fog texture. A second pair of images backs the states up,
 * and a saved game carries the newer state alone. A headless run has no fog images, so the methods
 * that use them test for null.
 */
#include "world/minimap.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "facilities/logger.h"
#include "game/game_settings.h"
#include "global/lang.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/object.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/object_type.h"
#include "world/tileset.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Pixmap2D;
using Shared::Graphics::Texture;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Util::SystemFlags;

namespace {

// One alpha byte per surface cell.
constexpr int fowComponents = 1;
// Red, green and blue per surface cell.
constexpr int terrainComponents = 3;
// A cell's height divided by this scales its surface colour: the tallest ground is the lightest
// (height units).
constexpr float heightShade = 6.0f;
// Added to the colour of a cell under water.
const Vec3f waterTint(0.5f, 0.5f, 1.0f);

int powerOfTwoAtLeast(int value) {
  // A value of 1 or less gives 1, a power of two stays as it is, and 100 gives 128.
  int pot = 1;
  while (pot < value) pot *= 2;
  return pot;
}

std::unique_ptr<Pixmap2D> fogImage(int w, int h) {
  return std::make_unique<Pixmap2D>(w, h, fowComponents);
}

bool inside(const Pixmap2D &pixmap, const Vec2i &pos) {
  return pos.x >= 0 && pos.y >= 0 && pos.x < pixmap.getW() && pos.y < pixmap.getH();
}

uint8_t byteAt(const Pixmap2D &pixmap, int x, int y) {
  uint8_t value = 0;
  pixmap.getComponent(x, y, 0, value);
  return value;
}

}  // namespace

Minimap::Minimap() = default;

Minimap::~Minimap() {
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingMiniMap"), true);
}

bool Minimap::startsExplored() const {
  return gameSettings != nullptr &&
         (gameSettings->getFlagTypes1() & GameSettings::ft1ExploredMap) != 0;
}

// The fog images are rounded up to powers of two while the terrain image keeps the exact surface
// size: 100 by 60 surface cells give 128 by 64 fog pixels, the surplus lying beyond the map.
void Minimap::init(int w, int h, const World *world, bool newFogOfWar) {
  const int scaledW = w / cellsPerSurfaceCell;
  const int scaledH = h / cellsPerSurfaceCell;
  const int potW = powerOfTwoAtLeast(scaledW);
  const int potH = powerOfTwoAtLeast(scaledH);
  KORVANE_TRACE(SystemFlags::debugSystem, " scaledW = %d, scaledH = %d, potW = %d, potH = %d\n",
                scaledW, scaledH, potW, potH);

  fogOfWar = newFogOfWar;
  gameSettings = world->getGameSettings();

  float startAlpha = 0.0f;
  if (!Shared::Platform::RuntimeFlags::headless) {
    fowPixmap0 = fogImage(potW, potH);
    fowPixmap1 = fogImage(potW, potH);
    fowPixmap0Copy = fogImage(potW, potH);
    fowPixmap1Copy = fogImage(potW, potH);
    // The backups start as empty as the states, so that an incremental raise before the first
    // backup compares with a defined value.
    for (Pixmap2D *pixmap :
         {fowPixmap0.get(), fowPixmap1.get(), fowPixmap0Copy.get(), fowPixmap1Copy.get()}) {
      pixmap->setComponents(0, static_cast<uint8_t>(0));
    }
    if (startsExplored()) {
      startAlpha = exploredAlpha;
      // The one-pixel border of the map stays unexplored.
      for (int y = 1; y <= scaledH - 2; ++y) {
        for (int x = 1; x <= scaledW - 2; ++x) fowPixmap1->setPixel(x, y, startAlpha);
      }
    }
  }

  fowTex = Renderer::getInstance().newTexture2D(Shared::Graphics::rsGame);
  if (fowTex != nullptr) {
    fowTex->setMipmap(false);
    // Filled from the fog states after creation, never from its own image.
    fowTex->setPixmapInit(false);
    fowTex->setFormat(Texture::formatAlpha);
    fowTex->getPixmap()->init(potW, potH, fowComponents);
    fowTex->getPixmap()->setComponents(0, startAlpha);
  }

  tex = Renderer::getInstance().newTexture2D(Shared::Graphics::rsGame);
  if (tex != nullptr) {
    tex->getPixmap()->init(scaledW, scaledH, terrainComponents);
    tex->setMipmap(false);
  }

  computeTexture(world);
}

void Minimap::resetFowTexture() {
  if (fowTex == nullptr || fowPixmap0 == nullptr || fowPixmap1 == nullptr) return;
  // The end of the last blend is the start of the next; the older state is overwritten.
  std::swap(fowPixmap0, fowPixmap1);
  // After the swap fowPixmap1 holds the state before last, so each pixel must be brought up to
  // date from fowPixmap0, or ground explored since then would be lost.
  const bool explored = startsExplored();
  const Pixmap2D *fowTexPixmap = fowTex->getPixmap();
  for (int i = 0; i < fowTexPixmap->getW(); ++i) {
    for (int j = 0; j < fowTexPixmap->getH(); ++j) {
      const float p0 = fowPixmap0->getPixelf(i, j);
      const float p1 = fowPixmap1->getPixelf(i, j);
      // p0 and p1 are the values read before any write. With fog on, a pixel above exploredAlpha
      // and equal in both states drops to exploredAlpha, so ground no longer seen dims. One at
      // exploredAlpha in p0 and lower in p1 takes p0, so explored ground is not forgotten.
      if (fogOfWar) {
        if (p1 > exploredAlpha) fowPixmap1->setPixel(i, j, exploredAlpha);
        if (p0 > p1) fowPixmap1->setComponent(i, j, 0, byteAt(*fowPixmap0, i, j));
      } else if (explored) {
        fowPixmap1->setPixel(i, j, 1.0f);
      } else if (p0 > p1) {
        // Without fog nothing drops: the higher of the two states is kept, copied as the stored
        // byte.
        fowPixmap1->setComponent(i, j, 0, byteAt(*fowPixmap0, i, j));
      }
    }
  }
}

// Runs the whole of resetFowTexture, so the two states also change places at once.
void Minimap::setFogOfWar(bool value) {
  fogOfWar = value;
  resetFowTexture();
}

// Only lifts a pixel, so where several sights overlap the highest alpha stays, whatever the order
// of calls. An incremental raise also goes into the backup, or restoreFowPixmaps would undo it.
void Minimap::raiseFowAlpha(const Vec2i &sPos, float alpha, bool incremental) {
  if (fowPixmap1 != nullptr && inside(*fowPixmap1, sPos) &&
      fowPixmap1->getPixelf(sPos.x, sPos.y) < alpha) {
    fowPixmap1->setPixel(sPos.x, sPos.y, alpha);
  }
  if (fowPixmap1Copy != nullptr && incremental && inside(*fowPixmap1Copy, sPos) &&
      alpha > fowPixmap1Copy->getPixelf(sPos.x, sPos.y)) {
    fowPixmap1Copy->setPixel(sPos.x, sPos.y, alpha);
  }
}

void Minimap::updateFowTexture(float t) {
  if (fowPixmap0 == nullptr || fowPixmap1 == nullptr || fowTex == nullptr) return;
  Pixmap2D *fowTexPixmap = fowTex->getPixmap();
  for (int i = 0; i < fowPixmap0->getW(); ++i) {
    for (int j = 0; j < fowPixmap0->getH(); ++j) {
      const float p1 = fowPixmap1->getPixelf(i, j);
      // Only pixels that are not yet where they go are written.
      if (p1 != fowTexPixmap->getPixelf(i, j)) {
        const float p0 = fowPixmap0->getPixelf(i, j);
        fowTexPixmap->setPixel(i, j, p0 + (p1 - p0) * t);
      }
    }
  }
}

void Minimap::backupFowPixmaps() {
  // Testing the older state and its copy is enough, as init creates all four images together.
  if (fowPixmap0 == nullptr || fowPixmap0Copy == nullptr) return;
  fowPixmap0Copy->copy(fowPixmap0.get());
  fowPixmap1Copy->copy(fowPixmap1.get());
}

void Minimap::restoreFowPixmaps() {
  if (fowPixmap0 == nullptr || fowPixmap0Copy == nullptr) return;
  fowPixmap0->copy(fowPixmap0Copy.get());
  fowPixmap1->copy(fowPixmap1Copy.get());
}

void Minimap::computeTexture(const World *world) {
  if (tex == nullptr) return;
  const Map *map = world->getMap();
  const Tileset *tileset = world->getTileset();
  Pixmap2D *pixmap = tex->getPixmap();
  pixmap->setComponents(0, 1.0f);
  pixmap->setComponents(1, 1.0f);
  pixmap->setComponents(2, 1.0f);
  const float waterLevel = Shared::Util::truncateToDecimals(map->getWaterLevel(), 6);

  for (int j = 0; j < pixmap->getH(); ++j) {
    for (int i = 0; i < pixmap->getW(); ++i) {
      const SurfaceCell *sc = map->getSurfaceCell(i, j);
      Vec3f color(0.0f, 0.0f, 0.0f);
      const Object *object = sc->getObject();
      if (object != nullptr && object->getType() != nullptr) {
        // A typed object's colour is used as it stands, without height shade, water tint or clamp.
        color = object->getType()->getColor();
      } else {
        const Pixmap2D *surface = tileset->getSurfacePixmap(sc->getSurfaceType(), 0);
        if (surface != nullptr) {
          // Height 3 halves the colour and 6 leaves it unchanged; greater heights brighten it
          // until the clamp below holds it at 1.0.
          const float k = sc->getHeight() / heightShade;
          const Vec3f centre = surface->getPixel3f(surface->getW() / 2, surface->getH() / 2);
          color = Vec3f(centre.x * k, centre.y * k, centre.z * k);
        }
        // Ground level with the water counts as under it. The tint can pass the limit: a blue of
        // 0.2 becomes 1.2 and is then cut to 1.0.
        if (waterLevel >= sc->getHeight()) {
          color = Vec3f(color.x + waterTint.x, color.y + waterTint.y, color.z + waterTint.z);
        }
        // No lower bound: heights are never negative on a loaded map.
        color = Vec3f(color.x > 1.0f ? 1.0f : color.x, color.y > 1.0f ? 1.0f : color.y,
                      color.z > 1.0f ? 1.0f : color.z);
      }
      pixmap->setPixel(i, j, color);
    }
  }
}

// The Minimap node is added even without fog images, since loadGame asks for it in a headless run
// too. Zero bytes are left out to keep the list short.
void Minimap::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *minimapNode = rootNode->addChild("Minimap");
  if (fowPixmap1 == nullptr) return;
  const uint8_t *pixels = fowPixmap1->getPixels();
  const uint64_t byteCount = fowPixmap1->getPixelByteCount();
  for (uint64_t i = 0; i < byteCount; ++i) {
    if (pixels[i] == 0) continue;
    Shared::Xml::XmlNode *pixelNode = minimapNode->addChild("fowPixmap1");
    pixelNode->addAttribute("index", Shared::Util::formatInt64(static_cast<int64_t>(i)));
    pixelNode->addAttribute("pixel", Shared::Util::formatInt64(pixels[i]));
  }
}

// Writes the listed pixels and clears nothing, so a pixel left out of the save keeps the value it
// had before loading.
void Minimap::loadGame(const Shared::Xml::XmlNode *rootNode) {
  const Shared::Xml::XmlNode *minimapNode = rootNode->getChild("Minimap");
  // Every entry is read before any is applied.
  std::vector<std::pair<int, uint8_t>> entries;
  for (const Shared::Xml::XmlNode *pixelNode : minimapNode->getChildList("fowPixmap1")) {
    const int index = Shared::Xml::savedIntAttribute(pixelNode, "index");
    const int pixel = Shared::Xml::savedIntAttributeInRange(pixelNode, "pixel", 0, 255);
    entries.emplace_back(index, static_cast<uint8_t>(pixel));
  }
  if (fowPixmap1 == nullptr) return;
  uint8_t *pixels = fowPixmap1->getPixels();
  const uint64_t byteCount = fowPixmap1->getPixelByteCount();
  for (const auto &[index, pixel] : entries) {
    // An index outside this image is skipped, since it would write past the buffer.
    if (index >= 0 && static_cast<uint64_t>(index) < byteCount) pixels[index] = pixel;
  }
}

}  // namespace Game
}  // namespace Vrell
