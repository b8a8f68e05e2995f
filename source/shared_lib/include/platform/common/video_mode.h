// What the program asks of SDL's display and keyboard outside the window: the full-screen modes
// offered in the graphics options, the desktop size, the pointer switches, the display restored
// at exit and a polled key test for modifier keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Shared {
namespace PlatformCommon {

struct VideoModeInfo {
  int width = 0;
  int height = 0;
  int depth = 0;  // bits per pixel

  VideoModeInfo() = default;
  VideoModeInfo(int width, int height, int depth) : width(width), height(height), depth(depth) {}

  bool operator<(const VideoModeInfo &other) const;
  bool operator==(const VideoModeInfo &other) const = default;
  // "1024x768-32": the options menu lists and matches modes by this text.
  std::string toString() const;
};

// The answers the mode functions need from the display. The default set asks SDL; tests give
// their own to reproduce displays they do not have.
struct VideoModeQueries {
  enum class ListKind { none, any, list };
  // SDL's mode list for OpenGL windows of this depth (0: the display's current format), with
  // the full-screen flag when asked; the sizes are filled for ListKind::list.
  std::function<ListKind(int depth, bool fullscreen, std::vector<std::pair<int, int>> &sizes)>
      listModes;
  // The desktop's current mode.
  std::function<VideoModeInfo()> currentMode;
  // SDL's mode check: the depth SDL would give this size, 0 when refused.
  std::function<int(int width, int height, int depth, bool fullscreen)> modeDepth;
};
const VideoModeQueries &sdlVideoModeQueries();

// Appends the offered modes to `modes` (which it does not clear) and sorts the vector.
void getFullscreenVideoModes(std::vector<VideoModeInfo> &modes, bool isFullscreen,
                             const VideoModeQueries &queries = sdlVideoModeQueries());
void getFullscreenVideoInfo(int &colorBits, int &screenWidth, int &screenHeight, bool isFullscreen,
                            const VideoModeQueries &queries = sdlVideoModeQueries());

void setFullScreenFlag(bool value);
bool getFullScreenFlag();

void restoreDisplayOnExit(bool enabled);
void showCursor(bool show);
bool isCursorShowing();

// `key` is read as a signed 8-bit code: 0 to 127 index SDL's keyboard state, negative codes
// name the special keys (-5 shift, -4 control, ...).
bool isKeyDown(int key);
// The same against a given keyboard state array of `count` entries indexed by SDL 1.2 keys.
bool isKeyDown(int key, const uint8_t *keyStates, int count);

}  // namespace PlatformCommon
}  // namespace Shared
