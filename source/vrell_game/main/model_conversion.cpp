/*
 * Turns the pieces of one command-line option into a batch run that loads each named model and
 * saves it back to its own path. convertModels() settles its inputs first, then builds the list of
 * paths, then works through it one by one, while ProgressNotice redraws the window before each
 * load. The renderer has to be usable before the loop starts, since it makes each model in its
 * global scope and takes it back at the end of the pass. A failed load marks the exit status, and
 * the loop goes on with the next path.
 */
#include "main/model_conversion.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "global/core_data.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model.h"
#include "graphics/renderer.h"
#include "graphics/text_renderer.h"
#include "main/command_line.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/window.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

namespace {

// Where the conversion's notice starts left of the screen's centre, in screen pixels.
constexpr int noticeOffsetX = 400;

// Shows one line in white, centred, on a cleared screen: the conversion can take long, and the
// window shows that the program still works.
class ProgressNotice {
 public:
  // Without a graphics factory both text renderers stay null; show() then still clears and swaps,
  // but draws no text.
  explicit ProgressNotice(Renderer &renderer) : renderer(renderer) {
    Shared::Graphics::GraphicsFactory *factory =
        Shared::Graphics::GraphicsInterface::getInstance().getFactory();
    if (factory != nullptr) {
      text2D.reset(factory->newTextRenderer2D());
      text3D.reset(factory->newTextRenderer3D());
    }
  }

  // Draws a whole frame by itself, so it can be called between two long steps. The 3D font is
  // preferred; the 2D one is used when the 3D font or its text renderer is missing.
  void show(const std::string &text) {
    renderer.clearBuffers();
    renderer.reset2d();
    const Metrics &metrics = Metrics::getInstance();
    // The halving is done in whole pixels before the cast: a screen 1280 wide gives 640 - 400 =
    // 240.
    const float x = static_cast<float>(metrics.getScreenW() / 2 - noticeOffsetX);
    const float y = static_cast<float>(metrics.getScreenH() / 2);
    const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);
    const CoreData &coreData = CoreData::getInstance();
    if (Shared::Graphics::Font3D *font = coreData.getMenuFontNormal3D();
        font != nullptr && text3D != nullptr) {
      text3D->begin(font);
      text3D->render(text, x, y, true, &white);
      text3D->end();
    } else if (Shared::Graphics::Font2D *font = coreData.getMenuFontNormal();
               font != nullptr && text2D != nullptr) {
      text2D->begin(font);
      text2D->render(text, x, y, true, &white);
      text2D->end();
    }
    renderer.swapBuffers();
  }

 private:
  // Held by reference, so the renderer must outlive the notice.
  Renderer &renderer;
  std::unique_ptr<Shared::Graphics::TextRenderer2D> text2D;
  std::unique_ptr<Shared::Graphics::TextRenderer3D> text3D;
};

}  // namespace

int convertModels(int argc, char **argv) {
  const char *option = "--convert-models";
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  // The code below reads pieces[1] without another size check and relies on this one.
  if (!hasCommandArgumentValue(pieces)) {
    // The message quotes the argument as it was typed, so the form with "=" is looked for first
    // and the bare option after it. The index stays -1 when neither search sets it, and an empty
    // text is printed.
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
  // For "--convert-models=units=png=keepsmallest", pieces[1] is "units", pieces[2] "png" and
  // pieces[3] "keepsmallest".
  if (pieces.size() >= 3) {
    textureFormat = pieces[2];
    std::printf("About to convert using texture format [%s]\n", textureFormat.c_str());
  }
  bool keepsmallest = false;
  if (pieces.size() >= 4) {
    // Only this exact word switches it on; another fourth piece leaves it false, and the printed 0
    // shows that.
    keepsmallest = pieces[3] == "keepsmallest";
    std::printf("About to convert using keepsmallest = %d\n", keepsmallest ? 1 : 0);
  }

  Shared::PlatformCommon::showCursor(true);
  Shared::Platform::Window::setNo2DMouseRendering(true);
  Renderer &renderer = Renderer::getInstance();
  ProgressNotice notice(renderer);
  notice.show("Please wait, converting models...");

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

  // One failed load sets this to 1 and nothing sets it back, so later successes do not hide it.
  int status = 0;
  for (std::size_t i = 0; i < models.size(); ++i) {
    const std::string &path = models[i];
    notice.show(Shared::Util::formatText("Please wait, converting models [%zu of %zu] ...", i,
                                         models.size()));
    Shared::Platform::Window::handleEvent();
    // Each pass makes its own model and hands it back at the end, so a large folder does not pile
    // up loaded models.
    Shared::Graphics::Model *model = renderer.newModel(Shared::Graphics::rsGlobal);
    std::printf("About to load model [%s] [%zu of %zu]\n", path.c_str(), i, models.size());
    bool loaded = false;
    try {
      // Without a window (the headless server) the renderer makes no models.
      if (model == nullptr) {
        // Thrown inside the try so that a missing model is reported and counted like a failed
        // load.
        throw Shared::Platform::korvane_runtime_error("models are not loaded without a window",
                                                      true);
      }
      model->load(path);
      loaded = true;
    } catch (const std::exception &e) {
      std::printf("ERROR loading model [%s] message [%s]\n", path.c_str(), e.what());
      status = 1;
    }
    // The save writes to the path the model came from, so a model that was only half read must not
    // get here.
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
