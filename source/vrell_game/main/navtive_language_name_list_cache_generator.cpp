#include "main/navtive_language_name_list_cache_generator.h"

#include "global/lang.h"

namespace Vrell {
namespace Game {

void NavtiveLanguageNameListCacheGenerator::simpleTask(
    Shared::PlatformCommon::BaseThread *callingThread) {
  (void)callingThread;
  // Only the cache it fills is wanted.
  Lang::getInstance().getDiscoveredLanguageList(true);
}

}  // namespace Game
}  // namespace Vrell
