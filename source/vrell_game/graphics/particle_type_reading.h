// The reading and writing helpers that the particle-type files share. Internal to the
// particle types.
#pragma once

#include <string>
#include <vector>

#include "graphics/vec.h"
#include "types/type_loading.h"

namespace Shared {
namespace Graphics {
class GameParticleSystem;
class UnitParticleSystem;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {
namespace ParticleTypeReading {

// The plain values of child elements are read with the helpers that every tech-tree loader
// shares (types/type_loading.h).

// The "x", "y", "z" attributes of the named child.
Shared::Graphics::Vec3f vectorValue(const Shared::Xml::XmlNode *node, const char *childName);
// The "red", "green", "blue", "alpha" attributes of the named child, each within [0, 1].
Shared::Graphics::Vec4f colorValue(const Shared::Xml::XmlNode *node, const char *childName);
// A file's rate per second as a rate per world update at the current update rate.
float perUpdate(float perSecond);

// Child systems that nobody manages yet, deleted with all their descendants.
void deleteSystems(const std::vector<Shared::Graphics::UnitParticleSystem *> &systems);
void deleteChildSystems(Shared::Graphics::GameParticleSystem *system);

}  // namespace ParticleTypeReading
}  // namespace Game
}  // namespace Vrell
