/*
 * Plays a video by letting libvlc write 16-bit frames into an SDL surface, turning each drawn
 * frame into RGBA and showing it as a textured quad. The back end's threads fill the surface
 * between lock and unlock and report state through callbacks, while playFrame reads the surface on
 * the caller's thread under the same mutex. Starting has two stages: initPlayer asks libvlc to
 * play, then waitForStart polls the flags the events set, and a fallback source is tried if the
 * first is not playing. libvlc holds the context's address, so the back end is released before the
 * context or its frame resources go.
 */
#include "graphics/video_player.h"

#include <GL/glew.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"

namespace Shared {
namespace Graphics {

// Shared by all players. While it is set, init makes no context and the start methods report
// success without doing anything, so the other methods have to cope with a null context.
bool VideoPlayer::disabled = false;

namespace {

// How long a source may take to report that it plays, in wall-clock seconds.
constexpr int64_t startWaitSeconds = 10;
// The frame format handed to the back end: 16-bit pixels, red in the low 5 bits.
constexpr const char *frameChroma = "RV16";
// The three masks take 5, 6 and 5 bits and fill all 16, leaving none for alpha, so the surface is
// made with alpha mask 0 and its pixels convert as opaque.
constexpr Uint32 frameRedMask = 0x001F;
constexpr Uint32 frameGreenMask = 0x07E0;
constexpr Uint32 frameBlueMask = 0xF800;
// Bits per pixel of the frame surface: what the back end writes per pixel of the chroma above.
// A deeper surface would take those 16-bit pixels for its own wider ones, and SDL's colours of
// them come out wrong.
constexpr int frameBits = 16;
// The virtual screen the positioned quad spans, in the caller's projection units.
constexpr double virtualScreenWidth = 1024.0;
constexpr double virtualScreenHeight = 768.0;
// Repeats the media without end, near enough: libvlc 3 plays a repeat count of -1 once, so the
// largest count its setting takes stands in for it (65535 plays of even a one-second clip).
constexpr const char *loopMediaOption = "input-repeat=65535";
// Half the side of the centred quad, in units of the current projection.
constexpr float centredQuadExtent = 0.85f;

VideoPlayerContext *contextOf(void *data) {
  return static_cast<VideoPlayerContext *>(data);
}

// Pairs an event with the text printed when attaching it fails.
struct NamedEvent {
  libvlc_event_type_t type;
  const char *name;
};

// The media player's events the handler follows, in the order they are attached.
constexpr NamedEvent mediaPlayerEvents[] = {
    {libvlc_MediaPlayerSnapshotTaken, "libvlc_MediaPlayerSnapshotTaken"},
    {libvlc_MediaPlayerPlaying, "libvlc_MediaPlayerPlaying"},
    {libvlc_MediaPlayerPaused, "libvlc_MediaPlayerPaused"},
    {libvlc_MediaPlayerStopped, "libvlc_MediaPlayerStopped"},
    {libvlc_MediaPlayerEndReached, "libvlc_MediaPlayerEndReached"},
    {libvlc_MediaPlayerPositionChanged, "libvlc_MediaPlayerPositionChanged"},
    {libvlc_MediaPlayerLengthChanged, "libvlc_MediaPlayerLengthChanged"},
    {libvlc_MediaPlayerEncounteredError, "libvlc_MediaPlayerEncounteredError"},
    {libvlc_MediaPlayerPausableChanged, "libvlc_MediaPlayerPausableChanged"},
    {libvlc_MediaPlayerSeekableChanged, "libvlc_MediaPlayerSeekableChanged"},
};

}  // namespace

// ===================== back-end callbacks =====================

void *lock(void *data, void **planes) {
  // The mutex taken here stays held until unlock runs, so the back end's writing is covered from
  // start to end and loadTexture cannot read a half-written frame.
  VideoPlayerContext *context = contextOf(data);
  if (context->verboseEnabled)
    std::printf(KORVANE_BARE_FUNCTION_FORMAT "\n", KORVANE_BARE_FUNCTION_ARGS);
  context->mutex->p();
  context->mutex->setOwnerId(KORVANE_MUTEX_OWNER_ID);
  SDL_LockSurface(context->surf);
  *planes = context->surf->pixels;
  // The return value is the picture id libvlc passes on to unlock and display. With a single
  // surface there is nothing to tell apart, so both ignore it.
  return nullptr;
}

void unlock(void *data, void *, void *const *) {
  VideoPlayerContext *context = contextOf(data);
  if (context->verboseEnabled)
    std::printf(KORVANE_BARE_FUNCTION_FORMAT "\n", KORVANE_BARE_FUNCTION_ARGS);
  // Undone in the reverse order of lock: once the mutex is free the reader may use the surface, so
  // the surface has to be unlocked by then.
  SDL_UnlockSurface(context->surf);
  context->mutex->v();
}

// Nothing is drawn here. The frame waits in the surface until playFrame runs, so frames written
// between two draws are overwritten, and a draw that comes early shows the same frame again.
void display(void *data, void *) {
  if (contextOf(data)->verboseEnabled)
    std::printf(KORVANE_BARE_FUNCTION_FORMAT "\n", KORVANE_BARE_FUNCTION_ARGS);
}

// Called by libvlc on its own threads. It only prints and sets flags, which waitForStart,
// isPlaying and playFrame poll; driving the player from inside an event handler can deadlock
// libvlc.
void callbacks(const libvlc_event_t *event, void *data) {
  VideoPlayerContext *context = contextOf(data);
  if (context->verboseEnabled) {
    std::printf(KORVANE_BARE_FUNCTION_FORMAT " event [%d]\n", KORVANE_BARE_FUNCTION_ARGS,
                event->type);
    const char *name = libvlc_event_type_name(event->type);
    std::printf("libvlc_%s\n", name != nullptr ? name : "");
  }
  switch (event->type) {
    case libvlc_MediaPlayerPlaying:
      context->end_of_media = false;
      context->error = false;
      context->stopped = false;
      context->isPlaying = true;
      // No event clears this flag, so it records that the context has played at least once, even
      // after a later error or stop.
      context->started = true;
      break;
    case libvlc_MediaPlayerStopped:
    case libvlc_MediaListPlayerStopped:
    case libvlc_VlmMediaInstanceStopped:
      context->stopped = true;
      break;
    case libvlc_MediaPlayerEndReached:
      // An end that arrives before any start, or after an error, leaves isPlaying alone; in the
      // error case the error and stopped flags decide together.
      if (context->started && !context->error) context->isPlaying = false;
      context->end_of_media = true;
      break;
    case libvlc_MediaPlayerEncounteredError:
      // An error before the first start ends playing at once. After a start it only marks the
      // error, and VideoPlayer::isPlaying waits for a stop to follow before it gives up.
      if (!context->started) context->isPlaying = false;
      context->error = true;
      break;
    case libvlc_MediaListPlayerNextItemSet:
      context->end_of_media = false;
      context->error = false;
      context->stopped = false;
      break;
    default:
      break;
  }
}

void loadTexture(VideoPlayerContext *context) {
  if (context->verboseEnabled)
    std::printf(KORVANE_BARE_FUNCTION_FORMAT "\n", KORVANE_BARE_FUNCTION_ARGS);
  {
    // The lock covers only the conversion. The upload below reads rawData, which the back end
    // never touches, so its threads are not held up by OpenGL.
    Platform::ScopedMutexLock guard(context->mutex.get(), KORVANE_MUTEX_OWNER_ID);
    // Rows are written bottom first because OpenGL puts the first row at texture coordinate 0. The
    // quads in playFrame rely on this: their vertices with t = 1 show the top of the picture.
    context->converter->convertUpsideDown(context->surf, context->rawData.data());
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, context->textureId);
  // The internal format 4 is OpenGL's old component count and stands for RGBA.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, context->width, context->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               context->rawData.data());
}

// ===================== VideoPlayer =====================

VideoPlayer::VideoPlayer(VideoLoadingCallbackInterface *loadingCB, const std::string &filename,
                         const std::string &filenameFallback, SDL_Surface *surface, int x, int y,
                         int width, int height, int colorBits, bool loop,
                         const std::string &pluginsPath, bool verboseEnabled)
    : filename(filename),
      filenameFallback(filenameFallback),
      surface(surface),
      x(x),
      y(y),
      width(width),
      height(height),
      colorBits(colorBits),
      pluginsPath(pluginsPath),
      verboseEnabled(verboseEnabled),
      loop(loop),
      loadingCB(loadingCB) {
  // Only the context and its pixel buffer are made here; OpenGL and libvlc are first called in
  // initPlayer.
  init();
}

VideoPlayer::~VideoPlayer() {
  // After closePlayer the libvlc handle is null, so a player closed earlier is not closed again
  // and a pending quit is not pushed twice.
  if (context != nullptr && context->libvlc != nullptr) closePlayer();
}

void VideoPlayer::init() {
  if (disabled) return;
  // The back end's threads must not outlive the context they write into.
  if (context != nullptr) {
    releaseBackend();
    releaseFrameResources();
  }
  context = std::make_unique<VideoPlayerContext>();
  context->loadingCB = loadingCB;
  context->x = x;
  context->y = y;
  context->width = width;
  context->height = height;
  context->verboseEnabled = verboseEnabled;
  if (width > 0 && height > 0) {
    // Four bytes per pixel: 640 x 480 gives 1,228,800 bytes. Widening before the multiplication
    // keeps large sizes from overflowing int.
    context->rawData.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4,
                            0);
  }
}

// Each handle is emptied once freed, so a repeated call does nothing. The back end must be
// released first, as its threads use the mutex and write into surf, and deleting the texture needs
// the OpenGL context.
void VideoPlayer::releaseFrameResources() {
  context->converter.reset();
  context->mutex.reset();
  if (context->surf != nullptr) {
    SDL_FreeSurface(context->surf);
    context->surf = nullptr;
  }
  if (context->empty != nullptr) {
    SDL_FreeSurface(context->empty);
    context->empty = nullptr;
  }
  if (context->textureId != 0) {
    glDeleteTextures(1, &context->textureId);
    context->textureId = 0;
  }
}

bool VideoPlayer::initPlayer(const std::string &source) {
  if (disabled) return true;
  if (context == nullptr) init();
  VideoPlayerContext &ctx = *context;
  // A back end still open from an earlier start would be lost otherwise.
  releaseBackend();
  ctx.m = nullptr;
  ctx.vlc_argv.clear();

  ctx.vlc_argv = {"--intf=dummy", "--ignore-config", "--no-xlib", "--no-video-title-show"};
  if (loop) {
    ctx.vlc_argv.push_back("--loop");
    ctx.vlc_argv.push_back("--repeat");
  }
  if (verboseEnabled) {
    ctx.vlc_argv.push_back("--verbose=2");
    ctx.vlc_argv.push_back("--extraintf=logger");
    setenv("VLC_VERBOSE", "2", 1);
  }

  // Checked before any texture or surface is made; playFrame also divides by both values.
  if (width <= 0 || height <= 0) {
    std::printf("Video frame size %d x %d cannot be played\n", width, height);
    return successLoadingLib;
  }
  // Resources of an earlier start would be lost when the handles below are overwritten. The back
  // end is already down at this point, so no thread is writing into the old surface.
  releaseFrameResources();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glGenTextures(1, &ctx.textureId);
  glBindTexture(GL_TEXTURE_2D, ctx.textureId);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  ctx.empty = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, colorBits, 0, 0, 0, 0);
  ctx.surf = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, frameBits, frameRedMask,
                                  frameGreenMask, frameBlueMask, 0);
  if (ctx.surf == nullptr) {
    std::printf("Video frame surface of %d x %d cannot be made: %s\n", width, height,
                SDL_GetError());
    releaseFrameResources();
    return successLoadingLib;
  }
  // The converter fills a table of 65,536 colours from this surface's format, which leaves one
  // lookup per pixel for each frame. It has to be rebuilt whenever the surface is.
  ctx.converter.emplace(ctx.surf->format);
  ctx.mutex = std::make_unique<Platform::Mutex>(KORVANE_MUTEX_OWNER_ID);

  if (verboseEnabled) {
    const char *pluginPath = std::getenv("VLC_PLUGIN_PATH");
    std::printf("Trying [%s]\n", pluginPath != nullptr ? pluginPath : "");
  }
  // argv only borrows the strings' characters, so vlc_argv must be complete before this point and
  // stay unchanged until libvlc_new returns.
  std::vector<const char *> argv;
  for (const std::string &option : ctx.vlc_argv) argv.push_back(option.c_str());
  ctx.libvlc = libvlc_new(static_cast<int>(argv.size()), argv.data());
  if (verboseEnabled) {
    std::printf(KORVANE_BARE_FUNCTION_FORMAT ", libvlc [%p]\n", KORVANE_BARE_FUNCTION_ARGS,
                static_cast<void *>(ctx.libvlc));
  }
  if (ctx.libvlc == nullptr) return successLoadingLib;

  // Tests the start of the source only: "https" matches as well, while "clips/http.avi" is opened
  // as a path.
  const bool stream = source.rfind("http", 0) == 0;
  if (stream) {
    ctx.mlplayer = libvlc_media_list_player_new(ctx.libvlc);
    ctx.mlp = libvlc_media_list_new(ctx.libvlc);
    ctx.m = libvlc_media_new_location(ctx.libvlc, source.c_str());
    if (ctx.m != nullptr) libvlc_media_list_add_media(ctx.mlp, ctx.m);
  } else {
    ctx.m = libvlc_media_new_path(ctx.libvlc, source.c_str());
  }
  if (verboseEnabled) {
    std::printf(KORVANE_BARE_FUNCTION_FORMAT ", m [%p]\n", KORVANE_BARE_FUNCTION_ARGS,
                static_cast<void *>(ctx.m));
  }
  // The instance and any list handles stay in the context on this return; the next start or
  // closePlayer releases them.
  if (ctx.m == nullptr) return successLoadingLib;
  if (loop) libvlc_media_add_option(ctx.m, loopMediaOption);

  ctx.mp = stream ? libvlc_media_player_new(ctx.libvlc) : libvlc_media_player_new_from_media(ctx.m);
  if (verboseEnabled) {
    std::printf(KORVANE_BARE_FUNCTION_FORMAT ", mp [%p]\n", KORVANE_BARE_FUNCTION_ARGS,
                static_cast<void *>(ctx.mp));
  }
  if (ctx.mp == nullptr) {
    libvlc_media_release(ctx.m);
    ctx.m = nullptr;
    return successLoadingLib;
  }
  libvlc_media_player_set_media(ctx.mp, ctx.m);
  // The player keeps its own reference to the media, and so does the list for a stream, so the one
  // held here can go.
  libvlc_media_release(ctx.m);
  ctx.m = nullptr;
  if (stream) {
    libvlc_media_list_player_set_media_list(ctx.mlplayer, ctx.mlp);
    libvlc_media_list_player_set_media_player(ctx.mlplayer, ctx.mp);
    if (libvlc_event_attach(libvlc_media_list_player_event_manager(ctx.mlplayer),
                            libvlc_MediaListPlayerNextItemSet, callbacks, &ctx) != 0) {
      std::printf("ERROR CANNOT ADD EVENT [libvlc_MediaListPlayerNextItemSet]\n");
    }
  }
  libvlc_event_manager_t *events = libvlc_media_player_event_manager(ctx.mp);
  for (const NamedEvent &event : mediaPlayerEvents) {
    // A failed attach is printed and playback goes on. Without the playing event started stays
    // false, and waitForStart would then use up its whole wait on a source that plays.
    if (libvlc_event_attach(events, event.type, callbacks, &ctx) != 0) {
      std::printf("ERROR CANNOT ADD EVENT [%s]\n", event.name);
    }
  }

  // Set before playback starts, since libvlc picks its output then. The context is heap-allocated,
  // so the address given here stays valid until the context is replaced.
  libvlc_video_set_callbacks(ctx.mp, lock, unlock, display, &ctx);
  // The frame's own line pitch: the window's is wider whenever the window is, and the back end
  // would write past the frame with it.
  libvlc_video_set_format(ctx.mp, frameChroma, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), static_cast<unsigned>(ctx.surf->pitch));
  // Set before the play call, because an error event may arrive on another thread during it;
  // setting the flag afterwards would wipe out that event's false.
  ctx.isPlaying = true;

  int playResult = 0;
  if (stream) {
    libvlc_media_list_player_play(ctx.mlplayer);
  } else {
    playResult = libvlc_media_player_play(ctx.mp);
  }
  if (verboseEnabled) {
    std::printf(KORVANE_BARE_FUNCTION_FORMAT ", play_result [%d]\n", KORVANE_BARE_FUNCTION_ARGS,
                playResult);
  }
  // The list player's play call returns nothing, so a stream counts as accepted here and a failure
  // shows up only through the events.
  successLoadingLib = playResult == 0;
  return successLoadingLib;
}

void VideoPlayer::waitForStart() {
  const int64_t start = Platform::wallClockSeconds();
  for (;;) {
    // Time is counted in whole seconds, so with a limit of 10 the progress goes 0, 10, 20 and so
    // on: 3 seconds give 3 / 10 * 100 = 30. The loop ends on the first reading above 10.
    const int64_t elapsed = Platform::wallClockSeconds() - start;
    if (elapsed > startWaitSeconds || !successLoadingLib) break;
    // An error alone does not end the wait; the stop has to arrive too. The wait itself changes no
    // flag, so the caller asks isPlaying for the outcome.
    if (context->started || (context->error && context->stopped)) break;
    if (loadingCB != nullptr) {
      loadingCB->renderVideoLoading(static_cast<int>(static_cast<double>(elapsed) /
                                                     static_cast<double>(startWaitSeconds) * 100));
    }
    std::this_thread::yield();
  }
}

bool VideoPlayer::initPlayerWithFallback() {
  if (disabled) return true;
  if (initPlayer(filename)) waitForStart();
  // A source the back end took but then failed on does not count as started.
  if (isPlaying() || filenameFallback.empty()) return isPlaying();

  // Closing comes before the reset because it needs the handles in the old context. The new
  // context starts with fresh flags, so the first source's error and stop do not count against the
  // fallback.
  closePlayer();
  context.reset();
  init();
  if (initPlayer(filenameFallback)) waitForStart();
  return isPlaying();
}

bool VideoPlayer::isPlaying() const {
  if (context == nullptr) return false;
  if (verboseEnabled) {
    std::printf("isPlaying isPlaying = %d,error = %d, stopped = %d, end_of_media = %d\n",
                static_cast<int>(context->isPlaying), static_cast<int>(context->error),
                static_cast<int>(context->stopped), static_cast<int>(context->end_of_media));
  }
  return successLoadingLib && context->isPlaying && !(context->error && context->stopped) &&
         !finished && !stop;
}

// The result tells whether the application was asked to quit, not whether a frame was drawn.
bool VideoPlayer::playFrame(bool swapBuffers) {
  if (disabled || context == nullptr) return false;
  VideoPlayerContext &ctx = *context;
  if (!successLoadingLib || !ctx.isPlaying || finished || stop || ctx.surf == nullptr) {
    return ctx.needToQuit;
  }

  int key = 0;
  SDL_Event event;
  // Takes at most one event from the SDL queue per frame. An event of a kind not handled below is
  // dropped, so the caller does not see it.
  if (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_KEYDOWN:
        key = event.key.keysym.sym;
        break;
      case SDL_MOUSEBUTTONDOWN:
        finished = true;
        break;
      case SDL_QUIT:
        finished = true;
        ctx.needToQuit = true;
        break;
      default:
        break;
    }
  }
  if (finished || stop) return ctx.needToQuit;
  // A click or a quit has already returned above without drawing. The keys set finished after that
  // test, so one last frame is still drawn.
  if (key == SDLK_RETURN || key == SDLK_ESCAPE) finished = true;

  // Saves the enable flags only; the texture bound by loadTexture stays bound after glPopAttrib.
  glPushAttrib(GL_ENABLE_BIT);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  loadTexture(&ctx);
  // A -1 in either coordinate selects the centred quad.
  if (x != -1 && y != -1) {
    // The video's size cancels out: for a width of 640, 1024.0 / 640 = 1.6 and 640 * 1.6 = 1024.
    // The quad spans the virtual screen from (x, y) on, whatever the size of the frame.
    const int right = x + static_cast<int>(width * (virtualScreenWidth / width));
    const int top = y + static_cast<int>(height * (virtualScreenHeight / height));
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2i(0, 1);
    glVertex2i(x, top);
    glTexCoord2i(0, 0);
    glVertex2i(x, y);
    glTexCoord2i(1, 1);
    glVertex2i(right, top);
    glTexCoord2i(1, 0);
    glVertex2i(right, y);
    glEnd();
  } else {
    glBegin(GL_QUADS);
    glTexCoord2i(0, 1);
    glVertex2f(-centredQuadExtent, centredQuadExtent);
    glTexCoord2i(1, 1);
    glVertex2f(centredQuadExtent, centredQuadExtent);
    glTexCoord2i(1, 0);
    glVertex2f(centredQuadExtent, -centredQuadExtent);
    glTexCoord2i(0, 0);
    glVertex2f(-centredQuadExtent, -centredQuadExtent);
    glEnd();
  }
  glPopAttrib();
  if (swapBuffers) SDL_GL_SwapBuffers();
  return ctx.needToQuit;
}

void VideoPlayer::playVideo() {
  if (disabled) return;
  // If neither source starts, isPlaying is false, the loop draws nothing and the player is still
  // closed.
  initPlayerWithFallback();
  while (isPlaying()) playFrame(true);
  closePlayer();
}

bool VideoPlayer::restartVideo() {
  closePlayer();
  // Both flags make isPlaying false, so they are cleared before the start; otherwise a video that
  // a key press had ended would seem to fail again.
  stop = false;
  finished = false;
  successLoadingLib = false;
  return initPlayerWithFallback();
}

void VideoPlayer::releaseBackend() {
  VideoPlayerContext &ctx = *context;
  // The other handles are created from the instance, so without it there is nothing to release and
  // repeated calls are harmless.
  if (ctx.libvlc == nullptr) return;
  // Stopping waits for the back end's threads, so no callback runs once the frame goes.
  if (ctx.mp != nullptr) libvlc_media_player_stop(ctx.mp);
  // The list player goes before the media player it drives, and the instance goes last because
  // everything else was made from it.
  if (ctx.mlplayer != nullptr) {
    libvlc_media_list_player_release(ctx.mlplayer);
    ctx.mlplayer = nullptr;
  }
  if (ctx.mlp != nullptr) {
    libvlc_media_list_release(ctx.mlp);
    ctx.mlp = nullptr;
  }
  if (ctx.mp != nullptr) {
    libvlc_media_player_release(ctx.mp);
    ctx.mp = nullptr;
  }
  libvlc_release(ctx.libvlc);
  ctx.libvlc = nullptr;
}

void VideoPlayer::closePlayer() {
  if (context == nullptr) return;
  releaseBackend();
  releaseFrameResources();
  // playFrame took the quit event out of the queue, so it is put back for the application's own
  // event loop.
  if (context->needToQuit) {
    SDL_Event quit;
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

}  // namespace Graphics
}  // namespace Shared
