// Plays one video, a local file or an HTTP stream, through libvlc into an in-memory frame of
// 16-bit pixels, turns each frame into an OpenGL texture and draws it as a screen quad. Either
// blocking (playVideo runs its own loop until the video ends or the user skips it) or frame by
// frame (the owner calls playFrame from its own render). A process-wide switch turns all video
// off; every operation then returns at once.
#pragma once

#include <SDL/SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/video_frame.h"
#include "platform/sdl/mutex.h"

struct libvlc_instance_t;
struct libvlc_media_t;
struct libvlc_media_player_t;
struct libvlc_media_list_t;
struct libvlc_media_list_player_t;
struct libvlc_event_t;

namespace Shared {
namespace Graphics {

// Told the progress while a video starts (the game's renderer draws a waiting text).
class VideoLoadingCallbackInterface {
 public:
  virtual ~VideoLoadingCallbackInterface() = default;
  // percent: 0 to 100 of the time a start may take.
  virtual void renderVideoLoading(int percent) = 0;
};

// What the back end's threads share with the player through the callbacks: the frame surface
// under its mutex, and the flags its events set (read by the owner's thread).
struct VideoPlayerContext {
  VideoLoadingCallbackInterface *loadingCB = nullptr;
  SDL_Surface *empty = nullptr;
  unsigned int textureId = 0;
  // The frame the back end decodes into: width × height, 16-bit pixels, red in the low bits.
  SDL_Surface *surf = nullptr;
  std::unique_ptr<Platform::Mutex> mutex;
  // The colours of the frame surface's pixel values, made with it.
  std::optional<VideoFrameConverter> converter;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // width × height × 4 bytes: the RGBA copy of one frame.
  std::vector<uint8_t> rawData;
  std::atomic<bool> started{false};
  std::atomic<bool> error{false};
  std::atomic<bool> stopped{false};
  std::atomic<bool> end_of_media{false};
  std::atomic<bool> isPlaying{false};
  // The user closed the window while the video played.
  std::atomic<bool> needToQuit{false};
  bool verboseEnabled = false;
  libvlc_instance_t *libvlc = nullptr;
  // Released once the player holds it.
  libvlc_media_t *m = nullptr;
  libvlc_media_player_t *mp = nullptr;
  // Only for HTTP sources.
  libvlc_media_list_t *mlp = nullptr;
  libvlc_media_list_player_t *mlplayer = nullptr;
  std::vector<std::string> vlc_argv;
};

class VideoPlayer {
 public:
  // surface: the window surface (not owned); x, y: the lower-left corner of the quad, -1 in either
  // for the centred quad; width, height: the size of the decoded frame; colorBits: the window's
  // bits per pixel (the frame itself always has the back end's 16); pluginsPath: kept only, the
  // back end finds its plug-ins itself.
  VideoPlayer(VideoLoadingCallbackInterface *loadingCB, const std::string &filename,
              const std::string &filenameFallback, SDL_Surface *surface, int x, int y, int width,
              int height, int colorBits, bool loop, const std::string &pluginsPath,
              bool verboseEnabled);
  // A back end still open is closed first: its threads would otherwise write into the context.
  virtual ~VideoPlayer();
  VideoPlayer(const VideoPlayer &) = delete;
  VideoPlayer &operator=(const VideoPlayer &) = delete;

  // A fresh context (nothing when video is disabled).
  void init();
  // Starts playing one source; true when the back end took it.
  bool initPlayer(const std::string &source);
  // Starts filename, waits up to 10 s for it to play and tries filenameFallback when it does not.
  // True when one of them plays (and at once when video is disabled).
  bool initPlayerWithFallback();
  bool isPlaying() const;
  // Takes at most one pending window event and draws the current frame; returns whether the user
  // closed the window.
  bool playFrame(bool swapBuffers = true);
  // Blocks until the video ends or is skipped, then closes the player.
  void playVideo();
  bool restartVideo();
  // Releases the back end and the frame resources; a window close that playFrame consumed is
  // posted again.
  void closePlayer();
  // From now on the player reports that it does not play, and playFrame draws nothing.
  void setStop() { stop = true; }

  const VideoPlayerContext *getContext() const { return context.get(); }
  bool isFinished() const { return finished; }
  const std::string &getPluginsPath() const { return pluginsPath; }

  static bool isBackendAvailable() { return !disabled; }
  static void setDisabled(bool value) { disabled = value; }

 private:
  // Waits, at most 10 wall-clock seconds, for the back end to report playing or failing,
  // telling the loading callback the time passed.
  void waitForStart();
  // Stops and releases the back end's player, lists and instance.
  void releaseBackend();
  // Frees the frame surfaces, the mutex and the texture of the context.
  void releaseFrameResources();

  std::string filename;
  std::string filenameFallback;
  SDL_Surface *surface;
  int x;
  int y;
  int width;
  int height;
  int colorBits;
  bool successLoadingLib = false;
  std::string pluginsPath;
  bool verboseEnabled;
  bool stop = false;
  bool finished = false;
  bool loop;
  VideoLoadingCallbackInterface *loadingCB;
  std::unique_ptr<VideoPlayerContext> context;

  static bool disabled;
};

// The back end's callbacks; opaque and data are the context.
void *lock(void *data, void **planes);
void unlock(void *data, void *picture, void *const *planes);
void display(void *data, void *picture);
void callbacks(const libvlc_event_t *event, void *data);
// Converts the current frame into the texture's bytes and uploads them.
void loadTexture(VideoPlayerContext *context);

}  // namespace Graphics
}  // namespace Shared
