#include "types/faction_type.h"

#include <cstdio>
#include <string_view>

#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// Where a lookup was made, for its listing.
struct LookupSite {
  const char *file;
  std::string_view function;
  int line;
};

#define KORVANE_LOOKUP_SITE                                                                 \
  LookupSite {                                                                              \
    KORVANE_SOURCE_FILE, Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__ \
  }

// The first type of the untranslated name. A failed search is always listed on standard
// output, so that a broken faction can be read off the console of a player who runs without
// debug logs, and then thrown as "<kind> type not found: [<name>] in faction type [<faction>]".
template <typename Type>
const Type *findByName(const std::vector<Type> &types, const std::string &name, const char *kind,
                       const std::string &factionName, LookupSite site) {
  for (const Type &type : types) {
    if (type.getName(false) == name) return &type;
  }
  const int functionLength = static_cast<int>(site.function.size());
  std::printf("In [%s::%.*s Line: %d] scanning [%s] size = %zu\n", site.file, functionLength,
              site.function.data(), site.line, name.c_str(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    std::printf("In [%s::%.*s Line: %d] scanning [%s] idx = %d [%s]\n", site.file, functionLength,
                site.function.data(), site.line, name.c_str(), static_cast<int>(i),
                types[i].getName(false).c_str());
  }
  if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             "In [%s::%.*s Line: %d] scanning [%s] size = %d\n", site.file,
                             functionLength, site.function.data(), site.line, name.c_str(),
                             static_cast<int>(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) {
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               "In [%s::%.*s Line: %d] scanning [%s] idx = %d [%s]\n", site.file,
                               functionLength, site.function.data(), site.line, name.c_str(),
                               static_cast<int>(i), types[i].getName(false).c_str());
    }
  }
  throw Shared::Platform::korvane_runtime_error(std::string(kind) + " type not found: [" + name +
                                                "] in faction type [" + factionName + "]");
}

}  // namespace

FactionType::FactionType() = default;

FactionType::~FactionType() = default;

std::string FactionType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("FactionName_", name);
}

const UnitType *FactionType::getUnitType(const std::string &name) const {
  return findByName(unitTypes, name, "Unit", this->name, KORVANE_LOOKUP_SITE);
}

const UpgradeType *FactionType::getUpgradeType(const std::string &name) const {
  return findByName(upgradeTypes, name, "Upgrade", this->name, KORVANE_LOOKUP_SITE);
}

}  // namespace Game
}  // namespace Vrell
