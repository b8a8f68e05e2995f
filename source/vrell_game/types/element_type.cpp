/*
 * Turns type names and requirement lists into text in the current language, and looks up the cost
 * of a producible type. Names are translated through one key-building helper, and both kinds of
 * requirement text share one header format. A producible type's text is assembled in a fixed
 * order: header, costs, required units, required upgrades.
 */
#include "types/element_type.h"

#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "types/resource_type.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;

namespace {

std::string requirementsHeader(const std::string &translatedName) {
  return translatedName + " " + Lang::getInstance().get("Reqs") + ":\n";
}

}  // namespace

std::string translatedTypeName(const char *keyPrefix, const std::string &name) {
  // The key is the prefix joined to the raw name, so "CommandName_" and "move" give
  // "CommandName_move"; the raw name is also passed along by itself.
  return Lang::getInstance().getTechTreeString(keyPrefix + name, name.c_str());
}

std::string DisplayableType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("CommandName_", name);
}

std::string RequirableType::getReqDesc() const {
  std::string list;
  bool anyRequirement = false;
  for (std::size_t i = 0; i < unitReqs.size(); ++i) {
    if (unitReqs[i] == nullptr) throw korvane_runtime_error("getUnitReq(i) == NULL");
    list += unitReqs[i]->getName(true) + "\n";
    anyRequirement = true;
  }
  for (std::size_t i = 0; i < upgradeReqs.size(); ++i) {
    if (upgradeReqs[i] == nullptr) throw korvane_runtime_error("getUpgradeReq(i) == NULL");
    list += upgradeReqs[i]->getName(true) + "\n";
    anyRequirement = true;
  }
  // Without requirements the result is the bare name, with no header and no line break; the
  // producible version below keeps its header even when nothing follows it.
  if (!anyRequirement) return getName(true);
  return requirementsHeader(getName(true)) + list;
}

ProducibleType::~ProducibleType() {
  costs.clear();
}

std::string ProducibleType::getReqDesc() const {
  return getReqDesc(false);
}

std::string ProducibleType::getReqDesc(bool ignoreResourceRequirements) const {
  std::string text = requirementsHeader(getName(true));
  if (!ignoreResourceRequirements) text += getResourceReqDesc(true);
  text += getUnitAndUpgradeReqDesc(true);
  return text;
}

std::string ProducibleType::getResourceReqDesc(bool lineBreaks) const {
  std::string text;
  for (const Resource &cost : costs) {
    // Costs of 100 and 0 therefore give one entry, not two; negative amounts are still listed.
    if (cost.getAmount() == 0) continue;
    text += cost.getType()->getName(true) + ": " + std::to_string(cost.getAmount()) +
            (lineBreaks ? "\n" : " ");
  }
  return text;
}

std::string ProducibleType::getUnitAndUpgradeReqDesc(bool lineBreaks) const {
  const char *separator = lineBreaks ? "\n" : " ";
  std::string text;
  // A missing entry is refused as getReqDesc refuses it, rather than read through.
  for (const ProducibleType *unit : unitReqs) {
    if (unit == nullptr) throw korvane_runtime_error("getUnitReq(i) == NULL");
    text += unit->getName(true) + separator;
  }
  for (const ProducibleType *upgrade : upgradeReqs) {
    if (upgrade == nullptr) throw korvane_runtime_error("getUpgradeReq(i) == NULL");
    text += upgrade->getName(true) + separator;
  }
  return text;
}

const Resource *ProducibleType::getCost(const ResourceType *resourceType) const {
  for (const Resource &cost : costs) {
    // Matches by pointer, not by name, and the first match wins. A zero cost is returned too, so
    // null means no entry at all. The result points into costs and lasts only while that list is
    // unchanged.
    if (cost.getType() == resourceType) return &cost;
  }
  return nullptr;
}

}  // namespace Game
}  // namespace Vrell
