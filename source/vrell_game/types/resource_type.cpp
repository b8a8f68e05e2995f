/*
 * Turns one resource's XML file into a filled ResourceType. The load method finds the file by the
 * directory's name, reads the image and the class that every resource has, then branches on that
 * class, so the class decides which numbers are set and the others keep the values they had. Only
 * the tech branch makes a model and particle types; the destructor and deletePixels later deal
 * with those. A standard exception on the way is rethrown with the XML path in front of its text.
 */
#include "types/resource_type.h"

#include <cstdint>
#include <memory>

#include "graphics/model.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/checksum.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

// ObjectParticleSystemType is only forward-declared in the class's header, so the deletes must
// stay here, where the full type is known. With cleanupMemory cleared, the pointers are dropped
// but the particle types live on for whoever else holds them.
ResourceType::~ResourceType() {
  if (!cleanupMemory) return;
  while (!particleTypes.empty()) {
    delete particleTypes.back();
    particleTypes.pop_back();
  }
}

ResourceClass ResourceType::strToRClass(const std::string &text) {
  if (text == "tech") return rcTech;
  if (text == "tileset") return rcTileset;
  if (text == "static") return rcStatic;
  if (text == "consumable") return rcConsumable;
  throw korvane_runtime_error("Error converting from string ro resourceClass, found: " + text);
}

std::string ResourceType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("ResourceTypeName_", name);
}

// The model stays null for every class but tech, and also where the renderer made none; the call
// then does nothing.
void ResourceType::deletePixels() {
  if (model != nullptr) model->deletePixels();
}

void ResourceType::load(const std::string &dir, Shared::Util::Checksum *checksum,
                        Shared::Util::Checksum *techtreeChecksum, LoadedFileList &loadedFileList,
                        const std::string &techtreePath) {
  // Declared outside the try block so that the handler can name the file that failed.
  std::string path;
  try {
    // The member starts as false, so this line is what makes true the result for every class; only
    // a static resource's own element can change it below.
    recoup_cost = true;
    name = Shared::Util::getLastPathComponent(dir);
    announceLoading("LogScreenGameLoadingResourceType", name);

    // With a dir of "resources/gold" the name is "gold", currentPath becomes "resources/gold/" and
    // the file read is "resources/gold/gold.xml". Directory and XML file must therefore share one
    // name.
    std::string currentPath = dir;
    Shared::PlatformCommon::ensureTrailingSlash(currentPath);
    path = currentPath + name + ".xml";
    Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
    loadDataFile(xmlTree, path, currentPath, techtreePath, checksum, techtreeChecksum,
                 loadedFileList);
    const XmlNode *resourceNode = xmlTree.getRootNode();
    Shared::Graphics::RendererInterface &renderer = Renderer::getInstance();

    // The files are recorded whether or not graphics made an object for them, so that a
    // dedicated server lists the same files as a player.
    image = loadTypeImage(resourceNode->getChild("image")->getAttribute("path"), currentPath, false,
                          path, loadedFileList);

    const XmlNode *typeNode = resourceNode->getChild("type");
    resourceClass = strToRClass(typeNode->getAttribute("value")->getValue());

    switch (resourceClass) {
      case rcTech: {
        const XmlNode *modelNode = typeNode->getChild("model");
        const XmlAttribute *modelPath = modelNode->getAttribute("path");
        const std::string modelFile = modelPath->getRestrictedValue(currentPath);
        model = renderer.newModel(Shared::Graphics::rsGame);
        if (model != nullptr) model->load(modelFile, false, &loadedFileList, &path);
        recordLoadedFile(loadedFileList, modelFile, path, modelPath->getRestrictedValue());

        if (modelNode->hasChild("particles")) {
          const XmlNode *particlesNode = modelNode->getChild("particles");
          if (particlesNode->getAttribute("value")->getBoolValue()) {
            // Every child element counts, and each is looked for as a "particle-file": a child
            // of another name is an error of the file.
            for (unsigned int i = 0; i < particlesNode->getChildCount(); ++i) {
              XmlNode *particleFileNode = particlesNode->getChild("particle-file", i);
              const XmlAttribute *particlePath = particleFileNode->getAttribute("path");
              const std::string particleFile = particlePath->getRestrictedValue(currentPath);
              // The unique_ptr holds the particle type until it is loaded and recorded, so an
              // exception from either step frees it. Those already in particleTypes are left to
              // the destructor.
              auto particleType = std::make_unique<ObjectParticleSystemType>();
              particleType->load(particleFileNode, dir, particleFile, &renderer, loadedFileList,
                                 path, techtreePath);
              recordLoadedFile(loadedFileList, particleFile, path,
                               particlePath->getRestrictedValue());
              particleTypes.push_back(particleType.release());
            }
          }
        }

        defResPerPatch = intValue(typeNode, "default-amount", 0, maxTypeQuantity);
        resourceNumber =
            typeNode->getChild("resource-number")->getAttribute("value")->getIntValue();
        break;
      }
      case rcTileset:
        defResPerPatch = intValue(typeNode, "default-amount", 0, maxTypeQuantity);
        tilesetObject = typeNode->getChild("tileset-object")->getAttribute("value")->getIntValue();
        break;
      case rcStatic:
        if (typeNode->hasChild("recoup_cost")) {
          recoup_cost = typeNode->getChild("recoup_cost")->getAttribute("value")->getBoolValue();
        }
        break;
      case rcConsumable:
        // The lower bound is the smallest 32-bit value, so negative intervals pass this read; only
        // the upper end is limited.
        interval = intValue(typeNode, "interval", INT32_MIN, maxTypeQuantity);
        break;
    }

    // A file without a "display" element gives true, although the member itself starts as false.
    displayInHud = resourceNode->hasChild("display")
                       ? resourceNode->getChild("display")->getAttribute("value")->getBoolValue()
                       : true;
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    // An unknown class "wood" in the file above gives "Error loading resource type:
    // resources/gold/gold.xml", a line break and then the text thrown by strToRClass.
    throw korvane_runtime_error("Error loading resource type: " + path + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
}

}  // namespace Game
}  // namespace Vrell
