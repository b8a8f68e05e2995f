/*
 * Turns particle XML files into templates, and templates into live engine particle systems. A load
 * passes through loadParticleFile, which parses and records the file and hands a node to a
 * callback; the callback runs the shared ParticleSystemType::load and then reads what its own kind
 * adds. Going the other way, create makes an engine system, lets setValues copy the shared values
 * and attach new child systems, and then sets the values of its kind. Child systems are raw
 * pointers without an owner until the finished parent is handed on, so the failing paths here
 * delete them explicitly.
 */
#include "graphics/particle_type.h"

#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "graphics/model.h"
#include "graphics/particle_attributes.h"
#include "graphics/particle_type_reading.h"
#include "graphics/renderer_interface.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::AttackParticleSystem;
using Shared::Graphics::GameParticleSystem;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::ProjectileParticleSystem;
using Shared::Graphics::SplashParticleSystem;
using Shared::Graphics::Texture;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec3f;
using Shared::Graphics::ParticleAttributes::addBool;
using Shared::Graphics::ParticleAttributes::addFloat;
using Shared::Graphics::ParticleAttributes::addInt;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;
using namespace ParticleTypeReading;

namespace ParticleTypeReading {

// Read one after the other, so that a file missing several attributes is told of the first.
Vec3f vectorValue(const XmlNode *node, const char *childName) {
  const XmlNode *vectorNode = node->getChild(childName);
  // Separate statements fix the order of the reads. As arguments of the Vec3f constructor the
  // three calls could run in an order of the compiler's choosing, and the error reported first
  // could differ between builds.
  const float x = vectorNode->getAttribute("x")->getFloatValue();
  const float y = vectorNode->getAttribute("y")->getFloatValue();
  const float z = vectorNode->getAttribute("z")->getFloatValue();
  return Vec3f(x, y, z);
}

Shared::Graphics::Vec4f colorValue(const XmlNode *node, const char *childName) {
  const XmlNode *colorNode = node->getChild(childName);
  const float red = colorNode->getAttribute("red")->getFloatValue(0.0f, 1.0f);
  const float green = colorNode->getAttribute("green")->getFloatValue(0.0f, 1.0f);
  const float blue = colorNode->getAttribute("blue")->getFloatValue(0.0f, 1.0f);
  const float alpha = colorNode->getAttribute("alpha")->getFloatValue(0.0f, 1.0f);
  return Shared::Graphics::Vec4f(red, green, blue, alpha);
}

// At 40 updates per second, for example, a file value of 20 per second becomes 0.5 per update.
// Templates store the result, so they keep the rate that held when they were loaded.
float perUpdate(float perSecond) {
  return perSecond / static_cast<float>(GameConstants::updateFps);
}

// Works in mutual recursion with deleteChildSystems: each system's descendants go first, then the
// system itself, and an empty list ends the descent. The pointers must not be owned by a manager
// or a unique_ptr, or they would be deleted twice.
void deleteSystems(const std::vector<UnitParticleSystem *> &systems) {
  for (UnitParticleSystem *system : systems) {
    deleteChildSystems(system);
    delete system;
  }
}

// Leaves system itself alive, which suits a parent that a unique_ptr still holds. The temporary
// vector lives until the call to deleteSystems has returned.
void deleteChildSystems(GameParticleSystem *system) {
  // A deleted child leaves its parent's list itself, so the list is walked from a copy.
  deleteSystems(std::vector<UnitParticleSystem *>(system->getChildren()));
}

}  // namespace ParticleTypeReading

namespace {

// The folder of a particle file's textures and models, with its trailing "/".
std::string folderPrefix(const std::string &dir) {
  // ensureTrailingSlash changes its argument in place, so it works on a copy and the caller's dir
  // stays as it is.
  std::string prefix = dir;
  Shared::PlatformCommon::ensureTrailingSlash(prefix);
  return prefix;
}

// Puts the root of a particle file under a referring element for as long as the file's tree
// lives, so that no lookup on the referring element reaches the freed tree afterwards.
class SuperNodeOverlay {
 public:
  SuperNodeOverlay(XmlNode *referringNode, XmlNode *root) : referringNode(referringNode) {
    // The earlier super node is remembered instead of assumed to be null, so an element that was
    // already laid over another one gets that link back.
    previous = referringNode->getSuper();
    referringNode->setSuper(root);
  }
  // Runs on a normal return and while an exception unwinds, so a failed read also leaves the
  // referring element as it was.
  ~SuperNodeOverlay() { referringNode->setSuper(previous); }
  // A copy would restore the link a second time, at a moment when the element may already be laid
  // over something else.
  SuperNodeOverlay(const SuperNodeOverlay &) = delete;
  SuperNodeOverlay &operator=(const SuperNodeOverlay &) = delete;

 private:
  XmlNode *referringNode;
  XmlNode *previous;
};

}  // namespace

// When readNode itself loads a further file through this function, an error in the inner file is
// wrapped once per level: the message starts with the outermost path and works inwards to the
// cause.
void loadParticleFile(XmlNode *referringNode, const std::string &path,
                      LoadedFileList &loadedFileList, const std::string &parentLoader,
                      const std::string &techTreePath,
                      const std::function<void(const XmlNode *)> &readNode) {
  try {
    // The tree is local to this block, so readNode has to copy out what it needs; a node pointer
    // into the tree kept beyond the call would dangle.
    Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
    xmlTree.load(path, techTreeTagMap(techTreePath));
    // Comes after the parse and before the read: a file that cannot be loaded is not recorded,
    // while one that parses but holds a bad value already is.
    recordLoadedFile(loadedFileList, path, parentLoader, parentLoader);
    XmlNode *root = xmlTree.getRootNode();
    if (referringNode != nullptr) {
      // Declared in an inner scope after xmlTree, so it is destroyed first and the link is gone
      // before the tree is.
      SuperNodeOverlay overlay(referringNode, root);
      readNode(referringNode);
    } else {
      readNode(root);
    }
  } catch (const std::exception &e) {
    // Only exceptions derived from std::exception gain the path in their text; anything else
    // passes through unchanged.
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Error loading ParticleSystem: " + path + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
}

// ParticleSystemType

ParticleSystemType::ParticleSystemType() = default;

// Defined here because children holds unique_ptrs to UnitParticleSystemType, which the header only
// declares. Destroying them needs the complete type that unit_particle_type.h gives this file.
ParticleSystemType::~ParticleSystemType() = default;

// The default member values of the header are in place before the assignment runs, so it starts
// from an empty child list and null pointers.
ParticleSystemType::ParticleSystemType(const ParticleSystemType &source) {
  *this = source;
}

// Written out by hand because a vector of unique_ptrs cannot be copied. A field added to the class
// has to be added here as well, or copies silently keep its default value.
ParticleSystemType &ParticleSystemType::operator=(const ParticleSystemType &source) {
  if (this == &source) return *this;
  type = source.type;
  // Only the pointers are copied. The class never deletes them, so several templates can refer to
  // one texture or model.
  texture = source.texture;
  model = source.model;
  modelCycle = source.modelCycle;
  primitive = source.primitive;
  offset = source.offset;
  color = source.color;
  colorNoEnergy = source.colorNoEnergy;
  size = source.size;
  sizeNoEnergy = source.sizeNoEnergy;
  speed = source.speed;
  gravity = source.gravity;
  emissionRate = source.emissionRate;
  energyMax = source.energyMax;
  energyVar = source.energyVar;
  mode = source.mode;
  teamcolorNoEnergy = source.teamcolorNoEnergy;
  teamcolorEnergy = source.teamcolorEnergy;
  alternations = source.alternations;
  particleSystemStartDelay = source.particleSystemStartDelay;
  // The copies are gathered in a local vector and moved in at the end, so the old children stay in
  // place if copying one of the new ones throws.
  std::vector<std::unique_ptr<UnitParticleSystemType>> copies;
  copies.reserve(source.children.size());
  for (const std::unique_ptr<UnitParticleSystemType> &child : source.children) {
    copies.push_back(std::make_unique<UnitParticleSystemType>(*child));
  }
  children = std::move(copies);
  minmaxEnabled = source.minmaxEnabled;
  minHp = source.minHp;
  maxHp = source.maxHp;
  minmaxIsPercent = source.minmaxIsPercent;
  return *this;
}

// at() checks the range and throws std::out_of_range. A negative index is caught too, since -1
// turns into the largest size_t. The template keeps ownership, and a later load or assignment ends
// the pointer's life.
const UnitParticleSystemType *ParticleSystemType::getChild(int i) const {
  return children.at(static_cast<std::size_t>(i)).get();
}

// Fields are overwritten as they are read, so an exception leaves a mixture of old and new values;
// a template whose load threw is not fit for use.
void ParticleSystemType::load(const XmlNode *particleSystemNode, const std::string &dir,
                              Shared::Graphics::RendererInterface *renderer,
                              LoadedFileList &loadedFileList, const std::string &parentLoader,
                              const std::string &techTreePath) {
  const std::string prefix = folderPrefix(dir);

  // The files are recorded whether or not graphics made an object for them, so that a
  // dedicated server lists the same files as a player.
  const XmlNode *textureNode = particleSystemNode->getChild("texture");
  // Cleared before the switch is looked at, so that loading again from a node with the texture
  // turned off does not keep the earlier one.
  texture = nullptr;
  if (textureNode->getAttribute("value")->getBoolValue()) {
    // There are two ways to end up without a texture: no renderer was given, or the renderer
    // returned null, as Renderer::newTexture2D does in headless mode. The path is read and
    // recorded in both cases.
    if (renderer != nullptr) texture = renderer->newTexture2D(Shared::Graphics::rsGame);
    if (texture != nullptr) {
      // Format and pixmap are prepared before load reads the image. A luminance texture is set up
      // with 1 and the alpha format, any other with 4 and the format left alone.
      if (textureNode->getAttribute("luminance")->getBoolValue()) {
        texture->setFormat(Texture::formatAlpha);
        texture->getPixmap()->init(1);
      } else {
        texture->getPixmap()->init(4);
      }
    }
    const XmlAttribute *pathAttribute = textureNode->getAttribute("path");
    const std::string path = pathAttribute->getRestrictedValue(prefix);
    if (texture != nullptr) texture->load(path);
    recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
  }

  model = nullptr;
  if (particleSystemNode->hasChild("model")) {
    const XmlNode *modelNode = particleSystemNode->getChild("model");
    // A "model" element whose value is false counts like a missing one: its path is not read and
    // nothing is recorded.
    if (modelNode->getAttribute("value")->getBoolValue()) {
      const XmlAttribute *pathAttribute = modelNode->getAttribute("path");
      const std::string path = pathAttribute->getRestrictedValue(prefix);
      if (renderer != nullptr) model = renderer->newModel(Shared::Graphics::rsGame);
      if (model != nullptr) model->load(path, false, &loadedFileList, &parentLoader);
      recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
      if (modelNode->hasChild("cycles")) {
        modelCycle = floatValue(modelNode, "cycles");
        // Zero is accepted, while a value such as -0.5 ends the load. Under loadParticleFile the
        // message then gains the path of the file.
        if (modelCycle < 0.0f) throw korvane_runtime_error("negative model cycle value is bad");
      }
    }
  }

  primitive = restrictedValue(particleSystemNode, "primitive");
  offset = vectorValue(particleSystemNode, "offset");
  color = colorValue(particleSystemNode, "color");
  colorNoEnergy = colorValue(particleSystemNode, "color-no-energy");
  size = floatValue(particleSystemNode, "size");
  sizeNoEnergy = floatValue(particleSystemNode, "size-no-energy");
  speed = perUpdate(floatValue(particleSystemNode, "speed"));
  gravity = perUpdate(floatValue(particleSystemNode, "gravity"));
  // Taken as written, unlike speed and gravity above, because the file already gives this rate per
  // update.
  emissionRate = floatValue(particleSystemNode, "emission-rate");
  energyMax = intValue(particleSystemNode, "energy-max", 0, maxTypeQuantity);
  energyVar = intValue(particleSystemNode, "energy-var", 0, maxTypeQuantity);

  teamcolorNoEnergy = boolValue(particleSystemNode, "teamcolorNoEnergy", false);
  teamcolorEnergy = boolValue(particleSystemNode, "teamcolorEnergy", false);
  // Optional elements are asked for with hasChild first, so files without them still load: the two
  // counts then become 0 and the mode becomes "normal".
  alternations = particleSystemNode->hasChild("alternations")
                     ? intValue(particleSystemNode, "alternations", 0, maxTypeQuantity)
                     : 0;
  particleSystemStartDelay =
      particleSystemNode->hasChild("particleSystemStartDelay")
          ? intValue(particleSystemNode, "particleSystemStartDelay", 0, maxTypeQuantity)
          : 0;
  mode = particleSystemNode->hasChild("mode") ? restrictedValue(particleSystemNode, "mode")
                                              : std::string("normal");

  // Emptied even when the node has no "child-particles", so loading again replaces the children
  // and does not add to them.
  children.clear();
  if (particleSystemNode->hasChild("child-particles")) {
    const XmlNode *childrenNode = particleSystemNode->getChild("child-particles");
    if (childrenNode->getAttribute("value")->getBoolValue()) {
      // Every child element counts, and each is looked for as a "particle-file": a child of
      // another name is an error of the file.
      for (unsigned int i = 0; i < childrenNode->getChildCount(); ++i) {
        XmlNode *particleFileNode = childrenNode->getChild("particle-file", i);
        const XmlAttribute *pathAttribute = particleFileNode->getAttribute("path");
        const std::string path = pathAttribute->getRestrictedValue(prefix);
        auto child = std::make_unique<UnitParticleSystemType>();
        // The folder comes from the child's own path, so its textures and models are looked up
        // beside the child file and not beside the parent's.
        child->load(particleFileNode, Shared::PlatformCommon::getDirectoryFromPath(path), path,
                    renderer, loadedFileList, parentLoader, techTreePath);
        recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
        // Reached only after the child's load succeeded, so the list never holds a half-read
        // template.
        children.push_back(std::move(child));
      }
    }
  }
}

std::vector<UnitParticleSystem *> ParticleSystemType::addChildSystems(
    GameParticleSystem *system) const {
  // Works in two phases: first all systems are built under unique_ptrs, then they are handed to
  // the parent. An error in the first phase therefore leaves system untouched.
  std::vector<std::unique_ptr<UnitParticleSystem>> made;
  // Room is reserved up front so that push_back below does not allocate. A failure at that point
  // would lose a child that is configured but not yet in made, together with its own children.
  made.reserve(children.size());
  try {
    for (const std::unique_ptr<UnitParticleSystemType> &child : children) {
      auto childSystem = std::make_unique<UnitParticleSystem>(childParticleSystemParticleCount);
      child->setValues(childSystem.get());
      childSystem->setState(ParticleSystem::sPlay);
      made.push_back(std::move(childSystem));
    }
  } catch (...) {
    // The children's own children belong to nobody yet.
    for (std::unique_ptr<UnitParticleSystem> &childSystem : made)
      deleteChildSystems(childSystem.get());
    // The unique_ptrs in made delete the systems themselves as the exception leaves; the loop
    // above dealt only with what hangs below them.
    throw;
  }
  // Nothing fails from here on: the system takes the children, which its manager will own.
  std::vector<UnitParticleSystem *> added;
  added.reserve(made.size());
  for (std::unique_ptr<UnitParticleSystem> &childSystem : made) {
    // The pointer is noted before release, after which the unique_ptr is empty and get would
    // return null.
    added.push_back(childSystem.get());
    system->addChild(childSystem.release());
  }
  return added;
}

void ParticleSystemType::setValues(AttackParticleSystem *ats) const {
  // Children are attached before the values are set, and the returned list lets the catch block
  // undo exactly this call's additions. Children that the system had before stay.
  const std::vector<UnitParticleSystem *> added = addChildSystems(ats);
  try {
    ats->setTexture(texture);
    // The template holds primitive and mode as plain text, so an unknown name surfaces here or at
    // the blend mode below, not while the file is loaded.
    ats->setPrimitive(GameParticleSystem::strToPrimitive(primitive));
    ats->setOffset(offset);
    ats->setColor(color);
    ats->setColorNoEnergy(colorNoEnergy);
    ats->setSpeed(speed);
    ats->setGravity(gravity);
    ats->setParticleSize(size);
    ats->setSizeNoEnergy(sizeNoEnergy);
    ats->setEmissionRate(emissionRate);
    ats->setMaxParticleEnergy(energyMax);
    ats->setVarParticleEnergy(energyVar);
    ats->setModel(model);
    ats->setModelCycle(modelCycle);
    ats->setTeamcolorNoEnergy(teamcolorNoEnergy);
    ats->setTeamcolorEnergy(teamcolorEnergy);
    ats->setAlternations(alternations);
    ats->setParticleSystemStartDelay(particleSystemStartDelay);
    ats->setBlendMode(ParticleSystem::strToBlendMode(mode));
  } catch (...) {
    // Each deleted child removes itself from the parent's list, so ats keeps no pointer to it.
    deleteSystems(added);
    throw;
  }
}

// Texture and model are not written, only the plain values. Speed and gravity appear in their
// stored form, per update and not per second.
void ParticleSystemType::saveGame(XmlNode *rootNode) const {
  XmlNode *node = rootNode->addChild("ParticleSystemType");
  node->addAttribute("type", type);
  addFloat(node, "modelCycle", modelCycle);
  node->addAttribute("primitive", primitive);
  node->addAttribute("offset", offset.toString());
  node->addAttribute("color", color.toString());
  node->addAttribute("colorNoEnergy", colorNoEnergy.toString());
  addFloat(node, "size", size);
  addFloat(node, "sizeNoEnergy", sizeNoEnergy);
  addFloat(node, "speed", speed);
  addFloat(node, "gravity", gravity);
  addFloat(node, "emissionRate", emissionRate);
  addInt(node, "energyMax", energyMax);
  addInt(node, "energyVar", energyVar);
  node->addAttribute("mode", mode);
  addBool(node, "teamcolorNoEnergy", teamcolorNoEnergy);
  addBool(node, "teamcolorEnergy", teamcolorEnergy);
  addInt(node, "alternations", alternations);
  addInt(node, "particleSystemStartDelay", particleSystemStartDelay);
  // Children write below this element and not beside it, so the output mirrors the nesting of the
  // templates.
  for (const std::unique_ptr<UnitParticleSystemType> &child : children) child->saveGame(node);
  addBool(node, "minmaxEnabled", minmaxEnabled);
  addInt(node, "minHp", minHp);
  addInt(node, "maxHp", maxHp);
  addBool(node, "minmaxIsPercent", minmaxIsPercent);
}

// ParticleSystemTypeProjectile

void ParticleSystemTypeProjectile::load(XmlNode *referringNode, const std::string &dir,
                                        const std::string &path,
                                        Shared::Graphics::RendererInterface *renderer,
                                        LoadedFileList &loadedFileList,
                                        const std::string &parentLoader,
                                        const std::string &techTreePath) {
  loadParticleFile(
      referringNode, path, loadedFileList, parentLoader, techTreePath, [&](const XmlNode *node) {
        // The qualified name is needed because this class's own load hides the base version. The
        // shared elements are read first, from the same node.
        ParticleSystemType::load(node, dir, renderer, loadedFileList, parentLoader, techTreePath);

        const XmlNode *trajectoryNode = node->getChild("trajectory");
        trajectory = trajectoryNode->getAttribute("type")->getRestrictedValue();
        trajectorySpeed = perUpdate(floatValue(trajectoryNode, "speed"));
        // Scale is required only for curved paths and frequency only for a spiral. A "parabolic"
        // file thus reads its scale and gets frequency 1, while a "linear" one needs neither
        // element. An unknown name also gets 1 for both here and fails later, in create.
        const bool curved = trajectory == "parabolic" || trajectory == "spiral";
        trajectoryScale = curved ? floatValue(trajectoryNode, "scale") : 1.0f;
        trajectoryFrequency =
            trajectory == "spiral" ? floatValue(trajectoryNode, "frequency") : 1.0f;
      });
}

std::unique_ptr<ProjectileParticleSystem> ParticleSystemTypeProjectile::create() const {
  auto system = std::make_unique<ProjectileParticleSystem>(attackParticleSystemParticleCount);
  // Stands outside the try block because setValues deletes the children it added when it throws.
  setValues(system.get());
  try {
    system->setTrajectory(ProjectileParticleSystem::strToTrajectory(trajectory));
  } catch (...) {
    // The children are not the caller's yet: nobody else would delete them.
    deleteChildSystems(system.get());
    throw;
  }
  system->setTrajectorySpeed(trajectorySpeed);
  system->setTrajectoryScale(trajectoryScale);
  system->setTrajectoryFrequency(trajectoryFrequency);
  // Called after the template's values have all been handed over.
  system->initEmissionFade();
  return system;
}

void ParticleSystemTypeProjectile::saveGame(XmlNode *rootNode) const {
  ParticleSystemType::saveGame(rootNode);
  // Added to rootNode, so it becomes a sibling of the "ParticleSystemType" element that the base
  // call has just written, not a child of it.
  XmlNode *node = rootNode->addChild("ParticleSystemTypeProjectile");
  node->addAttribute("trajectory", trajectory);
  addFloat(node, "trajectorySpeed", trajectorySpeed);
  addFloat(node, "trajectoryScale", trajectoryScale);
  addFloat(node, "trajectoryFrequency", trajectoryFrequency);
}

// ParticleSystemTypeSplash

void ParticleSystemTypeSplash::load(XmlNode *referringNode, const std::string &dir,
                                    const std::string &path,
                                    Shared::Graphics::RendererInterface *renderer,
                                    LoadedFileList &loadedFileList, const std::string &parentLoader,
                                    const std::string &techTreePath) {
  loadParticleFile(
      referringNode, path, loadedFileList, parentLoader, techTreePath, [&](const XmlNode *node) {
        ParticleSystemType::load(node, dir, renderer, loadedFileList, parentLoader, techTreePath);

        emissionRateFade = floatValue(node, "emission-rate-fade");
        const XmlNode *verticalNode = node->getChild("vertical-spread");
        // The two numbers of a spread have different ranges: a lies within 0 and 1, b may also be
        // negative, down to -1. The horizontal pair follows the same rule.
        verticalSpreadA = verticalNode->getAttribute("a")->getFloatValue(0.0f, 1.0f);
        verticalSpreadB = verticalNode->getAttribute("b")->getFloatValue(-1.0f, 1.0f);
        const XmlNode *horizontalNode = node->getChild("horizontal-spread");
        horizontalSpreadA = horizontalNode->getAttribute("a")->getFloatValue(0.0f, 1.0f);
        horizontalSpreadB = horizontalNode->getAttribute("b")->getFloatValue(-1.0f, 1.0f);
      });
}

// No name is converted after setValues, unlike in the projectile's create, so there is no matching
// try block.
std::unique_ptr<SplashParticleSystem> ParticleSystemTypeSplash::create() const {
  auto system = std::make_unique<SplashParticleSystem>(attackParticleSystemParticleCount);
  setValues(system.get());
  system->setEmissionRateFade(emissionRateFade);
  system->setVerticalSpreadA(verticalSpreadA);
  system->setVerticalSpreadB(verticalSpreadB);
  system->setHorizontalSpreadA(horizontalSpreadA);
  system->setHorizontalSpreadB(horizontalSpreadB);
  system->initEmissionFade();
  return system;
}

void ParticleSystemTypeSplash::saveGame(XmlNode *rootNode) const {
  ParticleSystemType::saveGame(rootNode);
  // Written beside the base element under rootNode, in the same layout as the projectile's.
  XmlNode *node = rootNode->addChild("ParticleSystemTypeSplash");
  addFloat(node, "emissionRateFade", emissionRateFade);
  addFloat(node, "verticalSpreadA", verticalSpreadA);
  addFloat(node, "verticalSpreadB", verticalSpreadB);
  addFloat(node, "horizontalSpreadA", horizontalSpreadA);
  addFloat(node, "horizontalSpreadB", horizontalSpreadB);
}

}  // namespace Game
}  // namespace Vrell
