/*
 * Hands one generator with a fixed seed to the texture, sound and model writers in turn.
 */
#include "core/core_content.h"

namespace KorvaneCore {

void writeCoreContent(const std::string &dataRoot) {
  const std::string dataFolder = dataRoot + "/data/";
  const KorvaneContent::Random root(coreSeed);
  writeCoreTextures(dataFolder, root);
  writeCoreSounds(dataFolder, root);
  writeCoreModels(dataFolder, root);
}

}  // namespace KorvaneCore
