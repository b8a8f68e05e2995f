#include "main/model_conversion.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/model.h"
#include "graphics/renderer.h"
#include "main/command_line.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/window.h"

namespace Vrell {
namespace Game {

namespace {

// Blanks the screen between two models, so the window shows that the program still works.
void showProgress(Renderer &renderer) {
  renderer.clearBuffers();
  renderer.reset2d();
  renderer.swapBuffers();
  Shared::Platform::Window::handleEvent();
}

}  // namespace

int convertModels(int argc, char **argv) {
  const char *option = "--convert-models";
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  if (!hasCommandArgumentValue(pieces)) {
    int index = -1;
    if (!findCommandArgument(argc, argv, std::string(option) + "=", &index)) {
      findCommandArgument(argc, argv, option, &index);
    }
    std::printf("\nInvalid model specified on commandline [%s] texture [%s]\n\n",
                index >= 0 ? argv[index] : "", pieces.size() >= 2 ? pieces[1].c_str() : "");
    printCommandLineHelp(argc > 0 ? argv[0] : "", false);
    return 1;
  }
  const std::string &modelFile = pieces[1];
  std::printf("About to convert model(s) [%s]\n", modelFile.c_str());
  std::string textureFormat;
  if (pieces.size() >= 3) {
    textureFormat = pieces[2];
    std::printf("About to convert using texture format [%s]\n", textureFormat.c_str());
  }
  bool keepsmallest = false;
  if (pieces.size() >= 4) {
    keepsmallest = pieces[3] == "keepsmallest";
    std::printf("About to convert using keepsmallest = %d\n", keepsmallest ? 1 : 0);
  }

  Shared::PlatformCommon::showCursor(true);
  Shared::Platform::Window::setNo2DMouseRendering(true);
  Renderer &renderer = Renderer::getInstance();
  showProgress(renderer);

  std::vector<std::string> models;
  // The folder the user named bounds where converted textures may be written.
  std::string textureRoot;
  if (Shared::PlatformCommon::isDirectory(modelFile)) {
    textureRoot = modelFile;
    Shared::PlatformCommon::ensureTrailingSlash(textureRoot);
    models = Shared::PlatformCommon::getFolderTreeContentsListRecursively(textureRoot + "*", ".v3d",
                                                                          false);
  } else {
    models.push_back(modelFile);
  }
  Shared::Platform::Window::handleEvent();

  int status = 0;
  for (std::size_t i = 0; i < models.size(); ++i) {
    const std::string &path = models[i];
    showProgress(renderer);
    Shared::Graphics::Model *model = renderer.newModel(Shared::Graphics::rsGlobal);
    std::printf("About to load model [%s] [%zu of %zu]\n", path.c_str(), i, models.size());
    bool loaded = false;
    try {
      // Without a window (the headless server) the renderer makes no models.
      if (model == nullptr) throw std::runtime_error("models are not loaded without a window");
      model->load(path);
      loaded = true;
    } catch (const std::exception &e) {
      std::printf("ERROR loading model [%s] message [%s]\n", path.c_str(), e.what());
      status = 1;
    }
    if (loaded) {
      std::printf("About to save converted model [%s]\n", path.c_str());
      model->save(path, textureFormat, keepsmallest, textureRoot);
    }
    // A model whose save fails stays in the global scope, which frees it at the end.
    if (model != nullptr) renderer.endModel(Shared::Graphics::rsGlobal, model);
  }
  return status;
}

}  // namespace Game
}  // namespace Vrell
