// A tileset: the visual and acoustic dress of a match, independent of the map. Its folder, named
// after it, holds one XML file of the same name and the images, models, particle files and
// sounds that file names: six terrain surface kinds with their texture variations (or one image
// cut into tiled parts), ten classes of map objects (class 9 blocks cliffs), the water animation,
// fog, sun and moon light, the weather and six ambient sounds.
//
// The world loads it once per match, before the map, whose objects are instances of its object
// classes. Its own generator is seeded from the wall clock and serves only visual choices (the
// weather, the texture of each surface cell), which may differ between peers: none of them feeds
// the simulation. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "sound/sound.h"
#include "types/type_loading.h"
#include "util/checksum.h"
#include "util/random_gen.h"
#include "world/object_type.h"
#include "world/surface_atlas.h"

namespace Shared {
namespace Graphics {
class Pixmap2D;
class Texture2D;
class Texture3D;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

// Surface kinds 0 to 5: map files give kinds 0 to 4, terrain preparation gives cliffs kind 5.
constexpr int surfaceKindCount = 6;
constexpr int cliffSurfaceKind = 5;
// Object classes 0 to 9 (1 to 10 in map files); class 9 blocks the cells of cliffs.
constexpr int objectClassCount = 10;
constexpr int cliffObjectClass = 9;
static_assert(cliffSurfaceKind == surfaceKindCount - 1 && cliffObjectClass == objectClassCount - 1);

// The numbers are stored and must stay.
enum Weather : int {
  wSunny = 0,
  wRainy = 1,
  wSnowy = 2,
};

class AmbientSounds {
 public:
  AmbientSounds() = default;
  AmbientSounds(const AmbientSounds &) = delete;
  AmbientSounds &operator=(const AmbientSounds &) = delete;

  // Reads "day-sound", "night-sound", "rain-sound", "snow-sound", "day-start-sound" and
  // "night-start-sound" in that order, each required with its bool "enabled"; only an enabled
  // sound has a "path" (below dir) and, for day and night, "play-always". The four loops are
  // opened for streaming, the two start sounds loaded whole (neither without sound); every path
  // is recorded in loadedFileList with (parentLoader, the path as written).
  void load(const std::string &dir, const Shared::Xml::XmlNode *xmlNode,
            LoadedFileList &loadedFileList, const std::string &parentLoader);

  bool isEnabledDay() const { return enabledDay; }
  bool isEnabledNight() const { return enabledNight; }
  bool isEnabledRain() const { return enabledRain; }
  bool isEnabledSnow() const { return enabledSnow; }
  bool isEnabledDayStart() const { return enabledDayStart; }
  bool isEnabledNightStart() const { return enabledNightStart; }
  bool getAlwaysPlayDay() const { return alwaysPlayDay; }
  bool getAlwaysPlayNight() const { return alwaysPlayNight; }

  Shared::Sound::StrSound *getDay() { return &day; }
  Shared::Sound::StrSound *getNight() { return &night; }
  Shared::Sound::StrSound *getRain() { return &rain; }
  Shared::Sound::StrSound *getSnow() { return &snow; }
  Shared::Sound::StaticSound *getDayStart() { return &dayStart; }
  Shared::Sound::StaticSound *getNightStart() { return &nightStart; }

 private:
  bool enabledDay = false;
  bool enabledNight = false;
  bool enabledRain = false;
  bool enabledSnow = false;
  bool enabledDayStart = false;
  bool enabledNightStart = false;
  bool alwaysPlayDay = false;
  bool alwaysPlayNight = false;
  Shared::Sound::StrSound day;
  Shared::Sound::StrSound night;
  Shared::Sound::StrSound rain;
  Shared::Sound::StrSound snow;
  Shared::Sound::StaticSound dayStart;
  Shared::Sound::StaticSound nightStart;
};

// The texture variation of a uniform surface cell for a draw r in 0 to 1: the first position
// whose running sum of the weights (in single precision) reaches r, else 0, taken modulo the
// count. The weights need not sum to 1; there is at least one.
int chooseSurfaceVariation(const std::vector<float> &weights, float r);
// The part of a tiled surface of partCount parts per side (partsCount images) that the cell at
// map position (x, y) shows.
int tiledSurfacePart(int partCount, int partsCount, int x, int y);

class Tileset {
 public:
  Tileset();
  // Frees the surface images, then announces the unloading on the loading screen.
  ~Tileset();
  Tileset(const Tileset &) = delete;
  Tileset &operator=(const Tileset &) = delete;

  // Loads the tileset named name from the first of the content roots that holds a folder of that
  // name; the returned tileset checksum holds the XML file. No such folder: "Error could not find
  // tileset [<name>]\n".
  Shared::Util::Checksum loadTileset(const std::vector<std::string> &dirs, const std::string &name,
                                     Shared::Util::Checksum *checksum,
                                     LoadedFileList &loadedFileList);
  // Reads the tileset in folder dir. The XML file enters both checksums and this tileset's own;
  // every file read is recorded in loadedFileList. Without graphics the variation images, models,
  // textures, sounds and effects are not made, but every attribute is read and every file
  // recorded all the same. Every error is thrown as "Error: <xml path>\n" and its text; what was
  // loaded before it stays.
  void load(const std::string &dir, Shared::Util::Checksum *checksum,
            Shared::Util::Checksum *tilesetChecksum, LoadedFileList &loadedFileList);

  // The terrain texture of a surface cell from the kinds at its four corners, and the
  // coordinate in it, through the atlas. (x, y) is the cell's map position, which picks the part
  // of a tiled surface.
  void assignSurfaceTexture(int leftUp, int rightUp, int leftDown, int rightDown,
                            Shared::Graphics::Vec2f &coord, Shared::Graphics::Texture2D *&texture,
                            int x, int y);

  // The image of a surface kind at position variation modulo its count; null without graphics
  // for a surface of variations.
  const Shared::Graphics::Pixmap2D *getSurfacePixmap(int type, int variation) const;
  int getSurfacePixmapCount(int type) const { return static_cast<int>(surfPixmaps[type].size()); }
  const std::vector<float> &getSurfaceWeights(int type) const { return surfProbs[type]; }
  // Parts per side of a tiled surface; 0 for a surface of variations.
  int getPartsize(int type) const { return partsizes[type]; }

  // Classes 0 to 9.
  ObjectType *getObjectType(int i) { return &objectTypes[i]; }
  const ObjectType *getObjectType(int i) const { return &objectTypes[i]; }
  Shared::Graphics::Texture3D *getWaterTex() const { return waterTex; }
  bool getWaterEffects() const { return waterEffects; }
  bool getFog() const { return fog; }
  int getFogMode() const { return fogMode; }
  float getFogDensity() const { return fogDensity; }
  const Shared::Graphics::Vec3f &getFogColor() const { return fogColor; }
  const Shared::Graphics::Vec3f &getSunLightColor() const { return sunLightColor; }
  const Shared::Graphics::Vec3f &getMoonLightColor() const { return moonLightColor; }
  Weather getWeather() const { return weather; }
  // A match without weather effects turns rain sunny, so that no rain sound starts either.
  void setWeather(Weather value) { weather = value; }
  AmbientSounds *getAmbientSounds() { return &ambientSounds; }
  Shared::Util::Checksum *getChecksumValue() { return &checksumValue; }
  const std::string &getName() const { return name; }
  SurfaceAtlas *getSurfaceAtlas() { return &surfaceAtlas; }
  const SurfaceAtlas *getSurfaceAtlas() const { return &surfaceAtlas; }

 private:
  void loadSurfaces(const Shared::Xml::XmlNode *surfacesNode, const std::string &currentPath,
                    const std::string &xmlPath, LoadedFileList &loadedFileList);
  void loadObjects(const Shared::Xml::XmlNode *objectsNode, const std::string &dir,
                   const std::string &currentPath, const std::string &xmlPath,
                   LoadedFileList &loadedFileList);
  void loadParameters(const Shared::Xml::XmlNode *parametersNode, const std::string &currentPath,
                      const std::string &xmlPath, LoadedFileList &loadedFileList);

  SurfaceAtlas surfaceAtlas;
  ObjectType objectTypes[objectClassCount];
  // Per kind, the weight of each variation; -1 for every part of a tiled surface.
  std::vector<float> surfProbs[surfaceKindCount];
  // Per kind, the RGB variations or parts.
  std::vector<std::unique_ptr<Shared::Graphics::Pixmap2D>> surfPixmaps[surfaceKindCount];
  int partsizes[surfaceKindCount] = {};
  Shared::Util::RandomGen random;
  // Owned by the renderer's game scope; one depth slice per animation frame.
  Shared::Graphics::Texture3D *waterTex = nullptr;
  bool waterEffects = false;
  bool fog = false;
  // 1 or 2, as the renderer takes it.
  int fogMode = 0;
  float fogDensity = 0.0f;
  // Red, green, blue in 0 to 1.
  Shared::Graphics::Vec3f fogColor;
  Shared::Graphics::Vec3f sunLightColor;
  Shared::Graphics::Vec3f moonLightColor;
  Weather weather = wSunny;
  AmbientSounds ambientSounds;
  Shared::Util::Checksum checksumValue;
  std::string name;
};

}  // namespace Game
}  // namespace Vrell
