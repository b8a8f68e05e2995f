/*
 * Asks SDL which display modes exist, and reads or sets the cursor state and reads the keyboard.
 * Both mode functions go through the VideoModeQueries they are given, so they can run against any
 * implementation; sdlVideoModeQueries supplies the one backed by SDL. A query answers none, any or
 * list: the first two fall back on the current mode, the last supplies the sizes itself.
 * getFullscreenVideoModes gathers its results through a collector that drops duplicates, then
 * sorts them.
 */
#include "platform/common/video_mode.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/common/path_util.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace PlatformCommon {

namespace {

// Only remembered for callers to ask about; setting it changes no video mode.
bool fullScreenFlag = false;

Uint32 modeFlags(bool fullscreen) {
  return SDL_OPENGL | (fullscreen ? SDL_FULLSCREEN : 0);
}

// Appends to sizes only when the answer is list; for none and any it stays as it was. The array
// from SDL_ListModes belongs to SDL and is not freed.
VideoModeQueries::ListKind sdlListModes(int depth, bool fullscreen,
                                        std::vector<std::pair<int, int>> &sizes) {
  SDL_PixelFormat format{};
  SDL_PixelFormat *wanted = nullptr;
  // A depth of 0 leaves the format pointer null, and SDL then lists modes for the display's
  // current pixel format.
  if (depth > 0) {
    format.BitsPerPixel = static_cast<Uint8>(depth);
    wanted = &format;
  }
  SDL_Rect **modes = SDL_ListModes(wanted, modeFlags(fullscreen));
  if (modes == nullptr) return VideoModeQueries::ListKind::none;
  // SDL reports "any size will do" as the pointer value -1, not as an array, so this test must
  // come before the loop that dereferences it.
  if (modes == reinterpret_cast<SDL_Rect **>(-1)) return VideoModeQueries::ListKind::any;
  for (int i = 0; modes[i] != nullptr; ++i) sizes.emplace_back(modes[i]->w, modes[i]->h);
  return VideoModeQueries::ListKind::list;
}

VideoModeInfo sdlCurrentMode() {
  const SDL_VideoInfo *info = SDL_GetVideoInfo();
  if (info == nullptr) return VideoModeInfo();
  return VideoModeInfo(info->current_w, info->current_h,
                       info->vfmt != nullptr ? info->vfmt->BitsPerPixel : 0);
}

// SDL answers 0 for an unsupported mode and otherwise the closest depth it can give, so a non-zero
// result alone does not confirm the requested depth.
int sdlModeDepth(int width, int height, int depth, bool fullscreen) {
  return SDL_VideoModeOK(width, height, depth, modeFlags(fullscreen));
}

// Appends to the caller's vector. The set starts empty, so duplicates are recognised only among
// modes added through this collector, not among those already in the vector.
struct ModeCollector {
  std::vector<VideoModeInfo> &modes;
  std::set<std::string> added;

  void add(int width, int height, int depth) {
    // The underscores keep the numbers apart: without them 1, 11, 1 and 11, 1, 1 would share a
    // key.
    const std::string key =
        std::to_string(width) + "_" + std::to_string(height) + "_" + std::to_string(depth);
    if (!added.insert(key).second) return;
    modes.emplace_back(width, height, depth);
  }
  void addCurrent(const VideoModeInfo &current) {
    add(current.width, current.height, current.depth);
    KORVANE_TRACE(SystemFlags::debugSystem, " adding only current resolution: %d x %d - %d.\n",
                  current.width, current.height, current.depth);
  }
  void addTraced(int width, int height, int depth) {
    add(width, height, depth);
    KORVANE_TRACE(SystemFlags::debugSystem, " adding resolution: %d x %d - %d.\n", width, height,
                  depth);
  }
};

struct StandardSize {
  int width;
  int height;
};
// The sizes tried, in this order, when SDL accepts any mode.
constexpr StandardSize standardSizes[] = {{640, 480},   {800, 480},   {800, 600},   {1024, 600},
                                          {1024, 768},  {1280, 720},  {1200, 900},  {1280, 1024},
                                          {1440, 900},  {1680, 1050}, {1600, 1200}, {1366, 768},
                                          {1920, 1080}, {1920, 1200}, {2560, 1600}, {2560, 1440}};

}  // namespace

// Width decides first, then height, then depth, so 1024x600-32 sorts before 1024x768-16.
bool VideoModeInfo::operator<(const VideoModeInfo &other) const {
  if (width != other.width) return width < other.width;
  if (height != other.height) return height < other.height;
  return depth < other.depth;
}

std::string VideoModeInfo::toString() const {
  return std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(depth);
}

const VideoModeQueries &sdlVideoModeQueries() {
  static const VideoModeQueries queries{sdlListModes, sdlCurrentMode, sdlModeDepth};
  return queries;
}

// Does not clear modes: new entries are appended, and the final sort covers whatever the vector
// already held.
void getFullscreenVideoModes(std::vector<VideoModeInfo> &modes, bool isFullscreen,
                             const VideoModeQueries &queries) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  ModeCollector collector{modes, {}};
  // Each depth is queried separately. If all three answer none with the same current mode, the
  // collector still adds it just once.
  for (const int depth : {32, 24, 16}) {
    std::vector<std::pair<int, int>> sizes;
    switch (queries.listModes(depth, isFullscreen, sizes)) {
      case VideoModeQueries::ListKind::none:
        KORVANE_TRACE(SystemFlags::debugSystem, " no hardware modes available.\n");
        collector.addCurrent(queries.currentMode());
        break;
      case VideoModeQueries::ListKind::any:
        KORVANE_TRACE(SystemFlags::debugSystem, " all resolutions available.\n");
        collector.addCurrent(queries.currentMode());
        for (const StandardSize &size : standardSizes) {
          // A size answered with 24 when 32 was asked is skipped here; the pass for 24 asks about
          // it again.
          if (queries.modeDepth(size.width, size.height, depth, isFullscreen) != depth) continue;
          SystemFlags::handleDebug(SystemFlags::debugSystem, "%d x %d\n", size.width, size.height);
          collector.addTraced(size.width, size.height, depth);
        }
        break;
      case VideoModeQueries::ListKind::list:
        KORVANE_TRACE(SystemFlags::debugSystem, " available Modes are:\n");
        for (const auto &[width, height] : sizes) {
          SystemFlags::handleDebug(SystemFlags::debugSystem, "%d x %d\n", width, height);
          collector.addTraced(width, height, depth);
          // Every listed size is also offered at 16 bits without a further query: 800x600 listed
          // at 32 yields 800x600-32 and 800x600-16. In the 16-bit pass the second call is dropped
          // as a duplicate.
          collector.addTraced(width, height, 16);
        }
        break;
    }
  }
  std::sort(modes.begin(), modes.end());
}

// The references are inputs too. With a list, colorBits is left alone and the size only grows:
// 800x600 becomes 1920x1080 if that is the widest, while an incoming width of 2560 stays.
// Otherwise all three take the current mode's values.
void getFullscreenVideoInfo(int &colorBits, int &screenWidth, int &screenHeight, bool isFullscreen,
                            const VideoModeQueries &queries) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  std::vector<std::pair<int, int>> sizes;
  const VideoModeQueries::ListKind kind = queries.listModes(0, isFullscreen, sizes);
  if (kind == VideoModeQueries::ListKind::list) {
    KORVANE_TRACE(SystemFlags::debugSystem, " available Modes are:\n");
    const std::pair<int, int> *widest = nullptr;
    for (const auto &size : sizes) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%d x %d\n", size.first, size.second);
      // The strict comparison keeps the first of several equally wide sizes. The pointer stays
      // valid because sizes is not changed after the query.
      if (widest == nullptr || size.first > widest->first) widest = &size;
    }
    if (widest != nullptr && screenWidth < widest->first) {
      screenWidth = widest->first;
      screenHeight = widest->second;
    }
  } else {
    if (kind == VideoModeQueries::ListKind::none) {
      KORVANE_TRACE(SystemFlags::debugSystem, " no hardware modes available.\n");
    } else {
      KORVANE_TRACE(SystemFlags::debugSystem, " all resolutions available.\n");
    }
    const VideoModeInfo current = queries.currentMode();
    colorBits = current.depth;
    screenWidth = current.width;
    screenHeight = current.height;
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " using current resolution: %d x %d.\n", screenWidth,
                screenHeight);
}

void setFullScreenFlag(bool value) {
  fullScreenFlag = value;
}
bool getFullScreenFlag() {
  return fullScreenFlag;
}

// Without an initialised video subsystem there is nothing to restore, so the calls are skipped. A
// gamma of 1.0 is the unaltered ramp.
void restoreDisplayOnExit(bool enabled) {
  if (!enabled || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_ShowCursor(SDL_ENABLE);
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  SDL_SetGamma(1.0f, 1.0f, 1.0f);
}

void showCursor(bool show) {
  const int state = SDL_ShowCursor(SDL_QUERY);
  if ((state == SDL_ENABLE) == show) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool isCursorShowing() {
  return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

// The array belongs to SDL and changes as events are pumped, so the answer is as fresh as the last
// event processing.
bool isKeyDown(int key) {
  int count = 0;
  const Uint8 *keyStates = SDL_GetKeyState(&count);
  return isKeyDown(key, keyStates, count);
}

bool isKeyDown(int key, const uint8_t *keyStates, int count) {
  // Only the low eight bits count, read as signed: 97 stays 97, while 255 becomes -1 and selects
  // the plus keys below.
  const int code = static_cast<int8_t>(key);
  KORVANE_TRACE(SystemFlags::debugSystem, " key = %d\n", code);
  // A null array or a code outside it reads as not held, so a short array cannot be overrun.
  auto held = [&](int sdlKey) {
    return keyStates != nullptr && sdlKey >= 0 && sdlKey < count && keyStates[sdlKey] != 0;
  };
  if (code >= 0) {
    KORVANE_TRACE(SystemFlags::debugSystem, " keystate[key] = %d\n", held(code) ? 1 : 0);
    return held(code);
  }
  // Negative codes select keys by case, some matching either of two physical keys. Codes without a
  // case, such as -13 or -28, count as not held.
  switch (code) {
    case -1:
      return held(SDLK_PLUS) || held(SDLK_KP_PLUS);
    case -2:
      return held(SDLK_MINUS) || held(SDLK_KP_MINUS);
    case -3:
      return held(SDLK_LALT) || held(SDLK_RALT);
    case -4:
      return held(SDLK_LCTRL) || held(SDLK_RCTRL);
    case -5:
      return held(SDLK_LSHIFT) || held(SDLK_RSHIFT);
    case -6:
      return held(SDLK_ESCAPE);
    case -7:
      return held(SDLK_UP);
    case -8:
      return held(SDLK_LEFT);
    case -9:
      return held(SDLK_RIGHT);
    case -10:
      return held(SDLK_DOWN);
    case -11:
      return held(SDLK_RETURN) || held(SDLK_KP_ENTER);
    case -12:
      return held(SDLK_BACKSPACE);
    case -26:
      return held(SDLK_DELETE);
    case -27:
      return held(SDLK_PRINT);
    case -29:
      return held(SDLK_PAUSE);
    default:
      std::printf("isKeyDown called with unknown key.\n");
      KORVANE_TRACE(SystemFlags::debugSystem, " returning false\n");
      return false;
  }
}

}  // namespace PlatformCommon
}  // namespace Shared
