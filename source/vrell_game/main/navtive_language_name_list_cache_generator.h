// Fills the translation service's cache of native language names in the background, so that the
// options menu lists the languages at once.
#pragma once

#include "platform/common/simple_threads.h"

namespace Vrell {
namespace Game {

class NavtiveLanguageNameListCacheGenerator
    : public Shared::PlatformCommon::SimpleTaskCallbackInterface {
 public:
  ~NavtiveLanguageNameListCacheGenerator() override = default;
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;
};

}  // namespace Game
}  // namespace Vrell
