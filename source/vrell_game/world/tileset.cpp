/*
 * Loads a tileset folder's XML file with the images, models, sounds and parameters it names, and
 * later picks a texture for each surface cell. loadTileset finds the folder and calls load, which
 * reads surfaces, objects, ambient sounds and parameters in turn, noting the files they use in the
 * loaded file list. The surface step fills three tables by surface kind (images, weights, parts
 * per side) that assignSurfaceTexture reads, so loading must come first. The chosen images then go
 * to the surface atlas, which hands back the texture. One generator, seeded in load, serves both
 * the weather draw and the surface choices.
 */
#include "world/tileset.h"

#include <cmath>

#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/wall_clock.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Pixmap2D;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

namespace {

// Surface images are RGB; the water animation's slices RGBA.
constexpr int surfaceComponents = 3;
constexpr int waterComponents = 4;
// The weight that marks the parts of a tiled surface.
constexpr float tiledPartWeight = -1.0f;
// A surface kind without an i-th "surface" element takes this one's textures.
constexpr unsigned int fallbackSurfaceElement = 2;
// Tilesets come from peers: a partsize of 1 on a large image would cut millions of pixmaps. A
// tiled surface holds at most this many parts (32 per side), and no surface image is wider or
// higher than maxSurfaceImageSide pixels (48 MiB of RGB).
constexpr int maxTiledSurfaceParts = 1024;
constexpr int maxTiledSurfacePartsPerSide = 32;
// Keeps the two limits in step: the check in loadSurfaces uses the parts per side, while its
// message quotes the total.
static_assert(maxTiledSurfacePartsPerSide * maxTiledSurfacePartsPerSide == maxTiledSurfaceParts);
constexpr int maxSurfaceImageSide = 4096;

// A side of exactly 4096 pixels passes, and one side above it is enough to refuse. The size is
// known only after loading, so the callers load the image first.
void refuseOversizedImage(int surface, const Pixmap2D &image, const std::string &path) {
  if (image.getW() > maxSurfaceImageSide || image.getH() > maxSurfaceImageSide) {
    throw korvane_runtime_error(formatText(
        "Surface %d: the image [%s] of %d x %d pixels is larger than %d x %d", surface,
        path.c_str(), image.getW(), image.getH(), maxSurfaceImageSide, maxSurfaceImageSide));
  }
}

// A path attribute of the tileset file: the file it names and its value as written there.
struct TilesetPath {
  // The resolved path is the one opened; the written one goes with it into the loaded file list.
  std::string resolved;
  std::string asWritten;
};

// Tilesets come from peers and the mod centre, and the allowed characters let "../" through: a
// path that climbs out of its folder is refused. Tag values may be absolute, so absolute paths
// are not.
void refuseParentSegments(const std::string &asWritten) {
  // Compares whole segments between slashes of either kind: "a/../b" is refused, while "..a/b"
  // passes because its first segment is longer than "..". The loop runs while start <= size, so a
  // value ending in a slash yields one last empty segment, which compare accepts at that position.
  std::size_t start = 0;
  while (start <= asWritten.size()) {
    std::size_t end = asWritten.find_first_of("/\\", start);
    if (end == std::string::npos) end = asWritten.size();
    if (asWritten.compare(start, end - start, "..") == 0) {
      throw korvane_runtime_error("The path \"" + asWritten +
                                  "\" is not allowed: a tileset path may not hold a \"..\" folder");
    }
    start = end + 1;
  }
}

// Gives the value without a folder in front. loadObjects uses it directly for particle files,
// whose path it joins itself; the other paths come through readPath.
std::string checkedPathValue(const XmlNode *node) {
  std::string asWritten = node->getAttribute("path")->getRestrictedValue();
  refuseParentSegments(asWritten);
  return asWritten;
}

// The restricted "path" of node below the folder currentPath (with its trailing slash).
TilesetPath readPath(const XmlNode *node, const std::string &currentPath) {
  // The check runs first, so a refused value is never resolved against the folder.
  const std::string asWritten = checkedPathValue(node);
  return {node->getAttribute("path")->getRestrictedValue(currentPath), asWritten};
}

Vec3f colorValue(const XmlNode *node, const char *red, const char *green, const char *blue) {
  return Vec3f(node->getAttribute(red)->getFloatValue(), node->getAttribute(green)->getFloatValue(),
               node->getAttribute(blue)->getFloatValue());
}

}  // namespace

// ---- AmbientSounds

void AmbientSounds::load(const std::string &dir, const XmlNode *xmlNode,
                         LoadedFileList &loadedFileList, const std::string &parentLoader) {
  std::string currentPath = dir;
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);

  // Reads the element's "enabled" into enabled and, when set, returns the path to open.
  const auto enabledPath = [&](const char *element, bool &enabled) -> std::string {
    // The flag is written through the reference before the path is returned, so the caller can
    // test it right after the call. For a disabled sound neither its path is read nor a file
    // recorded.
    const XmlNode *soundNode = xmlNode->getChild(element);
    enabled = soundNode->getAttribute("enabled")->getBoolValue();
    if (!enabled) return std::string();
    const TilesetPath path = readPath(soundNode, currentPath);
    recordLoadedFile(loadedFileList, path.resolved, parentLoader, path.asWritten);
    return path.resolved;
  };
  // Asked just for the day and night sounds, and just when they are enabled; otherwise the
  // alwaysPlay flags keep the value they had.
  const auto playAlways = [&](const char *element) {
    return xmlNode->getChild(element)->getAttribute("play-always")->getBoolValue();
  };

  std::string path = enabledPath("day-sound", enabledDay);
  if (enabledDay) {
    day.open(path);
    alwaysPlayDay = playAlways("day-sound");
  }
  path = enabledPath("night-sound", enabledNight);
  if (enabledNight) {
    night.open(path);
    alwaysPlayNight = playAlways("night-sound");
  }
  path = enabledPath("rain-sound", enabledRain);
  if (enabledRain) rain.open(path);
  path = enabledPath("snow-sound", enabledSnow);
  if (enabledSnow) snow.open(path);
  path = enabledPath("day-start-sound", enabledDayStart);
  if (enabledDayStart) dayStart.load(path);
  path = enabledPath("night-start-sound", enabledNightStart);
  if (enabledNightStart) nightStart.load(path);
}

// ---- Surface texture choice

int chooseSurfaceVariation(const std::vector<float> &weights, float r) {
  // Adds up the weights and takes the first index whose running sum reaches r. With weights 0.5,
  // 0.3, 0.2 and r = 0.6 the sums are 0.5 and 0.8, so the result is 1. If the weights add up to
  // less than r, index stays 0: 0.3 and 0.3 with r = 0.9 give the first image. The list must not
  // be empty, since its size is the divisor below; loadSurfaces refuses a surface without
  // textures.
  float sum = 0.0f;
  int index = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    sum += weights[i];
    if (sum >= r) {
      index = static_cast<int>(i);
      break;
    }
  }
  return index % static_cast<int>(weights.size());
}

int tiledSurfacePart(int partCount, int partsCount, int x, int y) {
  // Repeats the tiled image across the map every partCount cells. With 4 parts per side (16 in
  // all), cell x = 5, y = 6 gives 2 * 4 + 1 = part 9. Since loadSurfaces stores the parts with a
  // as the outer index, y picks a and x picks b. Both counts must be above zero and the
  // coordinates not negative.
  return ((y % partCount) * partCount + (x % partCount)) % partsCount;
}

// ---- Tileset

Tileset::Tileset() = default;

Tileset::~Tileset() {
  // The atlas holds plain pointers to these images, so no surface may be requested from here on.
  for (auto &pixmaps : surfPixmaps) pixmaps.clear();
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingTileset"), true);
}

Shared::Util::Checksum Tileset::loadTileset(const std::vector<std::string> &dirs,
                                            const std::string &name,
                                            Shared::Util::Checksum *checksum,
                                            LoadedFileList &loadedFileList) {
  // The name arrives from a host's game settings and must not reach folders outside the
  // content roots.
  if (Shared::Util::isPlainFolderName(name)) {
    // The first folder in the list that holds the name wins; an error while loading it is thrown
    // on and does not lead to the next one. Each dir is a copy, so the slash added here leaves the
    // caller's list as it was.
    for (std::string dir : dirs) {
      Shared::PlatformCommon::ensureTrailingSlash(dir);
      const std::string path = dir + name;
      if (Shared::PlatformCommon::isDirectory(path)) {
        // Starts empty and so covers this tileset alone, while the caller's checksum may already
        // hold other files.
        Shared::Util::Checksum tilesetChecksum;
        load(path, checksum, &tilesetChecksum, loadedFileList);
        return tilesetChecksum;
      }
    }
  }
  // Reached both when no folder matches and when the name is not a plain folder name.
  throw korvane_runtime_error("Error could not find tileset [" + name + "]\n");
}

void Tileset::load(const std::string &dir, Shared::Util::Checksum *checksum,
                   Shared::Util::Checksum *tilesetChecksum, LoadedFileList &loadedFileList) {
  // The clock's seconds, cut to the generator's 32 bits.
  random.init(static_cast<int32_t>(Shared::Platform::wallClockSeconds()));

  // The XML file carries its folder's name: a dir ending in "forest" is read from
  // "forest/forest.xml".
  name = Shared::Util::getLastPathComponent(dir);
  std::string currentPath = dir;
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);
  const std::string xmlPath = currentPath + name + ".xml";

  checksum->addFile(xmlPath);
  tilesetChecksum->addFile(xmlPath);
  checksumValue.addFile(xmlPath);

  try {
    announceLoading("LogScreenGameLoadingTileset", name);

    // The tree owns the nodes handed to the load steps below, so none of them may keep a node
    // pointer past this block.
    Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
    xmlTree.load(xmlPath, Shared::Util::Properties::buildTagReplacementMap());
    recordLoadedFile(loadedFileList, xmlPath, currentPath, currentPath);
    const XmlNode *tilesetNode = xmlTree.getRootNode();
    if (tilesetNode == nullptr) throw korvane_runtime_error("The tileset file has no root element");

    loadSurfaces(tilesetNode->getChild("surfaces"), currentPath, xmlPath, loadedFileList);
    loadObjects(tilesetNode->getChild("objects"), dir, currentPath, xmlPath, loadedFileList);
    for (ObjectType &objectType : objectTypes) objectType.deletePixels();
    ambientSounds.load(dir, tilesetNode->getChild("ambient-sounds"), loadedFileList, xmlPath);
    loadParameters(tilesetNode->getChild("parameters"), currentPath, xmlPath, loadedFileList);

    Lang::getInstance().loadTilesetStrings(name);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    // Puts the XML path in front of the message, so that an error from deep inside a load step
    // still names the tileset. What was loaded before the failure stays in the members.
    throw korvane_runtime_error("Error: " + xmlPath + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
}

void Tileset::loadSurfaces(const XmlNode *surfacesNode, const std::string &currentPath,
                           const std::string &xmlPath, LoadedFileList &loadedFileList) {
  for (int i = 0; i < surfaceKindCount; ++i) {
    const unsigned int element = static_cast<unsigned int>(i);
    // A missing element borrows the textures of element 2, so the file must have that one whenever
    // an earlier or later one is left out.
    const XmlNode *surfaceNode = surfacesNode->hasChildAtIndex("surface", element)
                                     ? surfacesNode->getChild("surface", element)
                                     : surfacesNode->getChild("surface", fallbackSurfaceElement);
    // For each kind the images and weights end up with equal length, one weight per image;
    // assignSurfaceTexture uses an index found in one to read the other.
    surfPixmaps[i].clear();
    surfProbs[i].clear();
    partsizes[i] = 0;

    const int partsize = surfaceNode->hasAttribute("partsize")
                             ? surfaceNode->getAttribute("partsize")->getIntValue()
                             : 0;
    // A partsize that is absent or 0 means separate textures with weights; another value means one
    // image cut into square parts.
    if (partsize != 0) {
      // The whole image is needed only for cutting; it is loaded without graphics as well.
      const TilesetPath path = readPath(surfaceNode->getChild("texture"), currentPath);
      Pixmap2D image(surfaceComponents);
      image.load(path.resolved);
      recordLoadedFile(loadedFileList, path.resolved, xmlPath, path.asWritten);
      refuseOversizedImage(i, image, path.resolved);
      // Must precede the division below: it rules out a zero or negative divisor and makes sure
      // that at least one part fits across.
      if (partsize < 1 || partsize > image.getW()) {
        throw korvane_runtime_error(
            formatText("Surface %d: the partsize %d must lie in 1 to the image width %d", i,
                       partsize, image.getW()));
      }
      // Rounds down: a width of 512 with a partsize of 128 gives 4 parts per side, a width of 500
      // gives 3 and leaves the last 116 pixels unused.
      const int partCount = image.getW() / partsize;
      // A width of 1024 may be cut at a partsize of 32 (32 parts per side) but not at 16 (64
      // parts). Checked before any part is allocated.
      if (partCount > maxTiledSurfacePartsPerSide) {
        throw korvane_runtime_error(
            formatText("Surface %d: the partsize %d cuts the image [%s] of width %d into %d x %d "
                       "parts, more than the %d parts a surface may have",
                       i, partsize, path.resolved.c_str(), image.getW(), partCount, partCount,
                       maxTiledSurfaceParts));
      }
      // The grid has as many rows as columns, so the height must hold them too: 4 parts of 128
      // pixels need 512, and an image of 512 x 384 is refused.
      if (static_cast<int64_t>(partCount) * partsize > image.getH()) {
        throw korvane_runtime_error(
            formatText("Surface %d: the image of %d x %d pixels is too low for %d rows of parts of "
                       "%d pixels",
                       i, image.getW(), image.getH(), partCount, partsize));
      }
      // Despite its name, partsizes holds the number of parts per side, not their size in pixels;
      // tiledSurfacePart divides by it.
      partsizes[i] = partCount;
      for (int a = 0; a < partCount; ++a) {
        for (int b = 0; b < partCount; ++b) {
          // With graphics, the atlas accepts one image size for the whole tileset, so partsize has
          // to match the width of the other surface images in use.
          auto part = std::make_unique<Pixmap2D>(partsize, partsize, surfaceComponents);
          part->copyImagePart(a * partsize, b * partsize, &image);
          surfPixmaps[i].push_back(std::move(part));
          // assignSurfaceTexture recognises a tiled surface by this negative weight on its first
          // part.
          surfProbs[i].push_back(tiledPartWeight);
        }
      }
      continue;
    }

    // Every child must be a "texture".
    const unsigned int count = static_cast<unsigned int>(surfaceNode->getChildCount());
    // Later code divides by the number of images and reads the first weight, so an empty surface
    // must not get through.
    if (count == 0) {
      throw korvane_runtime_error(
          formatText("Surface %d has no texture: at least one is needed", i));
    }
    // Without graphics the slots stay null, but their number is right, so the variation chosen for
    // a cell is the same with and without graphics.
    surfPixmaps[i].resize(count);
    surfProbs[i].resize(count);
    for (unsigned int j = 0; j < count; ++j) {
      const XmlNode *textureNode = surfaceNode->getChild("texture", j);
      const TilesetPath path = readPath(textureNode, currentPath);
      if (!RuntimeFlags::headless) {
        auto image = std::make_unique<Pixmap2D>(surfaceComponents);
        image->load(path.resolved);
        refuseOversizedImage(i, *image, path.resolved);
        surfPixmaps[i][j] = std::move(image);
      }
      // Recorded without graphics as well, so that the file list does not depend on whether images
      // are loaded.
      recordLoadedFile(loadedFileList, path.resolved, xmlPath, path.asWritten);
      surfProbs[i][j] = textureNode->getAttribute("prob")->getFloatValue();
    }
  }
}

void Tileset::loadObjects(const XmlNode *objectsNode, const std::string &dir,
                          const std::string &currentPath, const std::string &xmlPath,
                          LoadedFileList &loadedFileList) {
  for (int i = 0; i < objectClassCount; ++i) {
    const XmlNode *objectNode = objectsNode->getChild("object", static_cast<unsigned int>(i));
    // Every child must be a "model".
    const unsigned int modelCount = static_cast<unsigned int>(objectNode->getChildCount());
    const bool walkable = objectNode->getAttribute("walkable")->getBoolValue();
    // A height is read just for objects that block the way; a walkable one gets 0 even if the
    // attribute is there.
    const int height = !walkable && objectNode->hasAttribute("height")
                           ? objectNode->getAttribute("height")->getIntValue()
                           : 0;
    objectTypes[i].init(static_cast<int>(modelCount), i, walkable, height);

    for (unsigned int j = 0; j < modelCount; ++j) {
      const XmlNode *modelNode = objectNode->getChild("model", j);
      const TilesetPath path = readPath(modelNode, currentPath);
      ObjectType::ModelEntry *entry =
          objectTypes[i].loadModel(path.resolved, &loadedFileList, &xmlPath);
      recordLoadedFile(loadedFileList, path.resolved, xmlPath, path.asWritten);

      if (modelNode->hasAttribute("anim-speed")) {
        // Without the attribute the entry keeps the speed it already has.
        entry->setAnimSpeed(modelNode->getAttribute("anim-speed")->getIntValue());
      }
      if (modelNode->hasChild("particles")) {
        const XmlNode *particlesNode = modelNode->getChild("particles");
        // Particles need both the element and a true value, so a model can keep its list of
        // particle files switched off.
        if (particlesNode->getAttribute("value")->getBoolValue()) {
          // Every child must be a "particle-file".
          for (unsigned int k = 0; k < particlesNode->getChildCount(); ++k) {
            XmlNode *particleFileNode = particlesNode->getChild("particle-file", k);
            const std::string asWritten = checkedPathValue(particleFileNode);
            const std::string particlePath = currentPath + asWritten;
            // Owned here until loading and recording are through, so an exception on the way frees
            // it; release then passes the pointer to the entry.
            auto particleType = std::make_unique<ObjectParticleSystemType>();
            particleType->load(particleFileNode, dir, particlePath, &Renderer::getInstance(),
                               loadedFileList, xmlPath, "");
            recordLoadedFile(loadedFileList, particlePath, xmlPath, asWritten);
            entry->addParticleSystem(particleType.release());
          }
        }
      }
      // The attribute takes precedence over the child element of the same name, and a model with
      // neither may be rotated.
      if (modelNode->hasAttribute("rotationAllowed")) {
        entry->setRotationAllowed(modelNode->getAttribute("rotationAllowed")->getBoolValue());
      } else if (modelNode->hasChild("rotationAllowed")) {
        entry->setRotationAllowed(
            modelNode->getChild("rotationAllowed")->getAttribute("value")->getBoolValue());
      } else {
        entry->setRotationAllowed(true);
      }
      // Set on each model, so a missing attribute means false.
      entry->setSmoothTwoFrameAnim(modelNode->hasAttribute("smoothTwoFrameAnim") &&
                                   modelNode->getAttribute("smoothTwoFrameAnim")->getBoolValue());
    }
  }
}

void Tileset::loadParameters(const XmlNode *parametersNode, const std::string &currentPath,
                             const std::string &xmlPath, LoadedFileList &loadedFileList) {
  const XmlNode *waterNode = parametersNode->getChild("water");
  waterTex = Renderer::getInstance().newTexture3D(Shared::Graphics::rsGame);
  // The renderer may give no texture. The slices' paths are then still read and recorded, but
  // nothing is loaded.
  if (waterTex != nullptr) {
    waterTex->setMipmap(false);
    waterTex->setWrapMode(Shared::Graphics::Texture::wrapRepeat);
  }
  waterEffects = waterNode->getAttribute("effects")->getBoolValue();
  // Every child must be a "texture": one depth slice each.
  const unsigned int sliceCount = static_cast<unsigned int>(waterNode->getChildCount());
  if (waterTex != nullptr) {
    // The pixmap must know its number of slices before loadSlice fills them one by one.
    waterTex->getPixmap()->init(static_cast<int>(sliceCount), waterComponents);
  }
  for (unsigned int k = 0; k < sliceCount; ++k) {
    const TilesetPath path = readPath(waterNode->getChild("texture", k), currentPath);
    if (waterTex != nullptr) waterTex->loadSlice(path.resolved, static_cast<int>(k));
    recordLoadedFile(loadedFileList, path.resolved, xmlPath, path.asWritten);
  }

  const XmlNode *fogNode = parametersNode->getChild("fog");
  fog = fogNode->getAttribute("enabled")->getBoolValue();
  // Mode, density and colour are read just for enabled fog; otherwise they keep their previous
  // values.
  if (fog) {
    fogMode = fogNode->getAttribute("mode")->getIntValueInRange(1, 2);
    fogDensity = fogNode->getAttribute("density")->getFloatValue();
    fogColor = Vec3f(fogNode->getAttribute("color-red")->getFloatValue(0.0f, 1.0f),
                     fogNode->getAttribute("color-green")->getFloatValue(0.0f, 1.0f),
                     fogNode->getAttribute("color-blue")->getFloatValue(0.0f, 1.0f));
  }

  sunLightColor = colorValue(parametersNode->getChild("sun-light"), "red", "green", "blue");
  moonLightColor = colorValue(parametersNode->getChild("moon-light"), "red", "green", "blue");

  const XmlNode *weatherNode = parametersNode->getChild("weather");
  const float sunny = weatherNode->getAttribute("sun")->getFloatValue(0.0f, 1.0f);
  // The two bounds split 0 to 1 into sun, rain and, for what is left, snow. With sun 0.5 and rain
  // 0.3 the bounds are 0.5 and 0.8: a draw of 0.6 gives rain, one of 0.85 snow.
  const float rainy = sunny + weatherNode->getAttribute("rain")->getFloatValue(0.0f, 1.0f);
  // Folds the range -1 to 1 onto 0 to 1. Taking it straight from 0 to 1 would turn the same
  // generator state into other weather.
  const float draw = std::fabs(random.randRange(-1.0f, 1.0f));
  if (draw < sunny) {
    weather = wSunny;
  } else if (draw < rainy) {
    weather = wRainy;
  } else {
    weather = wSnowy;
  }
}

void Tileset::assignSurfaceTexture(int leftUp, int rightUp, int leftDown, int rightDown,
                                   Shared::Graphics::Vec2f &coord,
                                   Shared::Graphics::Texture2D *&texture, int x, int y) {
  if (leftUp != rightUp || leftUp != leftDown || leftUp != rightDown) {
    // One number serves all four corners, and getSurfacePixmap wraps it to each kind's own image
    // count: variation 2 takes the third image of a kind with three, but the first of a kind with
    // two.
    const int variation = random.randRange(0, 2);
    SurfaceInfo info(getSurfacePixmap(leftUp, variation), getSurfacePixmap(rightUp, variation),
                     getSurfacePixmap(leftDown, variation), getSurfacePixmap(rightDown, variation));
    surfaceAtlas.addSurface(&info);
    coord = info.getCoord();
    texture = info.getTexture();
    return;
  }

  // Drawn even for a tiled surface, which does not use it, so that a uniform cell takes one draw
  // whatever its kind. Moving it into the untiled case would shift the choices for the cells that
  // follow.
  const float r = random.randRange(0.0f, 1.0f);
  const std::vector<float> &weights = surfProbs[leftUp];
  const int count = static_cast<int>(surfPixmaps[leftUp].size());
  const int index = weights[0] < 0.0f ? tiledSurfacePart(partsizes[leftUp], count, x, y)
                                      : chooseSurfaceVariation(weights, r);
  // The atlas gets a plain pointer and compares by it, so the image must stay in surfPixmaps,
  // unmoved, as long as the atlas is in use.
  SurfaceInfo info(surfPixmaps[leftUp][index].get());
  surfaceAtlas.addSurface(&info);
  coord = info.getCoord();
  texture = info.getTexture();
}

const Pixmap2D *Tileset::getSurfacePixmap(int type, int variation) const {
  const auto &pixmaps = surfPixmaps[type];
  // The modulo needs at least one image, which loadSurfaces ensures for each kind. Without
  // graphics the result is null for an untiled surface.
  return pixmaps[static_cast<std::size_t>(variation) % pixmaps.size()].get();
}

}  // namespace Game
}  // namespace Vrell
