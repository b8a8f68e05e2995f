#include "global/core_data.h"

#include "facilities/logger.h"
#include "global/lang.h"

namespace Vrell {
namespace Game {

namespace {
CoreData *replacementCoreData = nullptr;
}

CoreData &CoreData::getInstance() {
  if (replacementCoreData != nullptr) return *replacementCoreData;
  static CoreData coreData;
  return coreData;
}

void CoreData::replaceInstance(CoreData *replacement) {
  replacementCoreData = replacement;
}

void CoreData::load() {
  Logger::getInstance().add(Lang::getInstance().get("LogScreenCoreDataLoading"));
  loaded = true;
}

void CoreData::cleanup() {
  loaded = false;
}

}  // namespace Game
}  // namespace Vrell
