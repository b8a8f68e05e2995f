#include "facilities/logger.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/graphics_interface.h"
#include "graphics/renderer.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/win32/wide_path.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

constexpr const char *defaultLogFileName = "log.txt";
// The hint text is cut to this many bytes.
constexpr std::size_t maxHintBytes = 8095;
// The screen's layout, in percent of the virtual height (x at a quarter of the width); the
// progress bar is 350 units long.
constexpr int subtitlePercent = 69;
constexpr int statePercent = 65;
constexpr int currentPercent = 62;
constexpr int progressPercent = 59;
constexpr int statusPercent = 56;
constexpr int hintPercent = 90;
constexpr int cancelPercent = 50;
constexpr int progressBarLength = 350;
// The Cancel button, in virtual pixels, its left edge 62 left of the centre.
constexpr int cancelWidth = 125;
constexpr int cancelHeight = 22;
constexpr int cancelHalfWidth = 62;

FILE *openFile(const std::string &path, const char *mode) {
  return std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), mode);
}

void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  if (from.empty()) return;
  for (std::string::size_type at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The widest line of a text in a font's metrics.
float widestLine(const Shared::Graphics::FontMetrics *metrics, const std::string &text) {
  return metrics != nullptr ? metrics->getTextWidth(text) : 0.0f;
}

}  // namespace

namespace {

// Set where the process-wide objects end. Loaders report from destructors, and a match that is
// deleted after that (the display went away under it) must neither write nor draw: the file name
// and the renderer may be gone.
bool loggerEnded = false;

struct LoggerEndMark {
  ~LoggerEndMark() { loggerEnded = true; }
};

}  // namespace

Logger &Logger::getInstance() {
  // Never destroyed, so that a late report finds a whole object and is only refused.
  static Logger *const logger = new Logger();
  static const LoggerEndMark endMark;
  return *logger;
}

std::string Logger::defaultFileName() {
  std::string folder = getReadWriteDataPath(GameConstants::logsPathKey);
  if (folder.empty()) {
    folder = Config::getInstance().getString("UserData_Root", "");
    if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  }
  return folder + defaultLogFileName;
}

Logger::Logger() : fileName(defaultFileName()) {
  buttonCancel.setEnabled(false);
}

void Logger::add(const std::string &text, bool renderScreen, const std::string &status) {
  if (loggerEnded) return;
  if (FILE *file = openFile(fileName, "at+")) {
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
  }
  current = text;
  statusText = status;
  if (!renderScreen || Shared::Platform::RuntimeFlags::headless) return;
  // Loaders report from destructors too: drawing must never stop a load or an unload.
  try {
    renderLoadingScreen();
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
}

void Logger::clear() {
  FILE *file = openFile(fileName, "wt+");
  if (file == nullptr) {
    throw Shared::Platform::korvane_runtime_error("Error opening log file" + fileName);
  }
  std::fprintf(file, "Log file\n\n");
  std::fclose(file);
}

void Logger::loadLoadingScreen(const std::string &filePath) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  loadingScreenFile.clear();
  if (filePath.empty()) return;
  KORVANE_TRACE(SystemFlags::debugSystem, " filepath = [%s]\n", filePath.c_str());
  // Loaded now, so that a damaged picture is refused here and not while a frame is drawn.
  Renderer::findTexture(filePath);
  loadingScreenFile = filePath;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

const Shared::Graphics::Texture2D *Logger::getLoadingTexture() const {
  return loadingScreenFile.empty() ? nullptr : Renderer::findTexture(loadingScreenFile);
}

std::string Logger::hintText() const {
  // The translation is downloadable text: its "%s" is replaced as text, never used as a format.
  std::string text = Lang::getInstance().get("Hint");
  const std::string::size_type at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, gameHintToShow);
  if (text.size() > maxHintBytes) text.resize(maxHintBytes);
  return text;
}

void Logger::renderLoadingScreen() {
  // Loaders report while no window exists yet, and while a match unloads in a tool mode or a
  // benchmark: the game's renderer is not made for that.
  if (!Renderer::isReplaced() &&
      Shared::Graphics::GraphicsInterface::getInstance().getCurrentContext() == nullptr) {
    return;
  }
  Renderer &renderer = Renderer::getInstance();
  if (!renderer.canRenderFlat()) return;
  const CoreData &coreData = CoreData::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  const int w = metrics.getVirtualWidth();
  const int h = metrics.getVirtualHeight();
  const bool use3D = Renderer::renderText3DEnabled;

  renderer.reset2d();
  renderer.clearBuffers();
  const Shared::Graphics::Texture2D *loadingTexture = getLoadingTexture();
  renderer.renderBackground(loadingTexture != nullptr ? loadingTexture
                                                      : coreData.getBackgroundTexture());

  if (showProgressBar) {
    if (use3D) {
      renderer.renderProgressBar3D(progress, w / 4, h * progressPercent / 100,
                                   coreData.getDisplayFontSmall3D(), progressBarLength, "", true);
    } else {
      renderer.renderProgressBar(progress, w / 4, h * progressPercent / 100,
                                 coreData.getDisplayFontSmall(), progressBarLength, "", true);
    }
  }

  // The core data's fonts may not be loaded yet: such a text is left out.
  const auto text = [&](const std::string &value, bool big, int x, int y) {
    if (use3D ? (big ? coreData.getMenuFontBig3D() : coreData.getMenuFontNormal3D()) == nullptr
              : (big ? coreData.getMenuFontBig() : coreData.getMenuFontNormal()) == nullptr) {
      return;
    }
    if (use3D) {
      renderer.renderTextShadow3D(
          value, big ? coreData.getMenuFontBig3D() : coreData.getMenuFontNormal3D(), displayColor,
          x, y, false);
    } else {
      renderer.renderTextShadow(value,
                                big ? coreData.getMenuFontBig() : coreData.getMenuFontNormal(),
                                displayColor, x, y, false);
    }
  };
  if (!subtitle.empty()) text(subtitle, false, w / 4, h * subtitlePercent / 100);
  text(state, true, w / 4, h * statePercent / 100);
  text(current, false, w / 4, h * currentPercent / 100);
  if (!statusText.empty()) text(statusText, false, w / 4, h * statusPercent / 100);

  if (!gameHintToShow.empty()) {
    const std::string hint = hintText();
    Shared::Graphics::Font *font =
        use3D ? static_cast<Shared::Graphics::Font *>(coreData.getMenuFontBig3D())
              : static_cast<Shared::Graphics::Font *>(coreData.getMenuFontBig());
    const float width = widestLine(font != nullptr ? font->getMetrics() : nullptr, hint);
    text(hint, true, static_cast<int>(w / 2 - width / 2), h * hintPercent / 100);
  }

  if (buttonCancel.getEnabled()) renderer.renderButton(&buttonCancel);
  renderer.swapBuffers();
}

void Logger::showCancelButton(bool show) {
  const Metrics &metrics = Metrics::getInstance();
  buttonCancel.init(metrics.getVirtualWidth() / 2 - cancelHalfWidth,
                    metrics.getVirtualHeight() * cancelPercent / 100, cancelWidth, cancelHeight);
  buttonCancel.setText(Lang::getInstance().get("Cancel"));
  // The logger is made before the core data loads its fonts.
  buttonCancel.reloadFonts();
  buttonCancel.setEnabled(show);
}

void Logger::handleMouseClick(int x, int y) {
  if (buttonCancel.getEnabled() && buttonCancel.mouseClick(x, y)) cancelSelected = true;
}

void Logger::loadGameHints(const std::string &filePathEnglish,
                           const std::string &filePathTranslation, bool clearList) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  if (filePathEnglish.empty() || filePathTranslation.empty()) return;
  KORVANE_TRACE(SystemFlags::debugSystem, " filePathEnglish = [%s]\n filePathTranslation = [%s]\n",
                filePathEnglish.c_str(), filePathTranslation.c_str());
  gameHints.load(filePathEnglish, clearList);
  gameHintsTranslation.load(filePathTranslation, clearList);

  const std::string key = gameHints.getRandomKey(true);
  if (key == Shared::Util::Properties::nothingFound) {
    // A file without hints shows none.
    gameHintToShow.clear();
    return;
  }
  std::string hint = gameHintsTranslation.getString(key, "");
  if (hint.empty()) {
    KORVANE_TRACE(SystemFlags::debugError, " key [%s] not found for [%s] hint translation\n",
                  key.c_str(), Lang::getInstance().getLanguage().c_str());
    hint = gameHints.getString(key, "");
    if (hint.empty()) hint = "Problems to resolve hint key '" + key + "'";
  }
  replaceAll(hint, "\\n", "\n");
  const Config &keys = Config::getInstance(
      {cfgMainKeys, cfgUserKeys}, {GameConstants::keysFile, "vrelluserkeys.ini"}, {true, false});
  for (const auto &entry : keys.getMergedProperties()) {
    replaceAll(hint, "#" + entry.first + "#", entry.second);
  }
  gameHintToShow = hint;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void Logger::clearHints() {
  gameHintToShow.clear();
  gameHints.clear();
  gameHintsTranslation.clear();
}

}  // namespace Game
}  // namespace Vrell
