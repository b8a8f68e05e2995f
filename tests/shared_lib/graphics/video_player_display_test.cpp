// The video player under a real X server (Xvfb with Mesa's software renderer) with the libvlc of
// the machine and its base plug-ins: clips made here as raw YUV4MPEG2 files, played from a file
// or from a loopback HTTP server, read back from the window and the texture.
#include <GL/glew.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/video_player.h"
#include "shared_lib/graphics/gl_test_window.h"
#include "support/test_support.h"

using Shared::Graphics::VideoPlayer;
using Shared::Graphics::VideoPlayerContext;
using namespace KorvaneTest;

namespace {

// BT.601 studio-range YUV of the clip's colours.
struct Yuv {
  uint8_t y, u, v;
};
constexpr Yuv red{81, 90, 240};
constexpr Yuv blue{41, 240, 110};
constexpr Yuv green{145, 54, 34};
constexpr Yuv white{235, 128, 128};

constexpr int clipWidth = 64;
constexpr int clipHeight = 48;
// The frame the player asks for: the back end scales the clip to it. Narrower than the window,
// whose line pitch would be too wide for it.
constexpr int frameWidth = 160;
constexpr int frameHeight = 120;
// Each picture of the clip shows for three frames at 10 frames a second.
constexpr int clipFramesPerPicture = 3;

struct Picture {
  Yuv top;
  Yuv bottom;
};

// A raw YUV4MPEG2 clip of 4:2:0 pictures, each split into a top and a bottom colour.
std::string yuv4mpegClip(const std::vector<Picture> &pictures) {
  std::string clip = "YUV4MPEG2 W" + std::to_string(clipWidth) + " H" + std::to_string(clipHeight) +
                     " F10:1 Ip A1:1 C420jpeg\n";
  for (const Picture &picture : pictures) {
    for (int repeat = 0; repeat < clipFramesPerPicture; ++repeat) {
      clip += "FRAME\n";
      for (int row = 0; row < clipHeight; ++row) {
        clip.append(clipWidth,
                    static_cast<char>(row < clipHeight / 2 ? picture.top.y : picture.bottom.y));
      }
      for (int plane = 0; plane < 2; ++plane) {
        for (int row = 0; row < clipHeight / 2; ++row) {
          const Yuv &colour = row < clipHeight / 4 ? picture.top : picture.bottom;
          clip.append(clipWidth / 2, static_cast<char>(plane == 0 ? colour.u : colour.v));
        }
      }
    }
  }
  return clip;
}

// What a pixel shows, in words.
std::string colourOf(const std::vector<int> &rgb) {
  const auto high = [](int c) { return c > 180; };
  const auto low = [](int c) { return c < 80; };
  if (high(rgb[0]) && low(rgb[1]) && low(rgb[2])) return "red";
  if (low(rgb[0]) && high(rgb[1]) && low(rgb[2])) return "green";
  if (low(rgb[0]) && low(rgb[1]) && high(rgb[2])) return "blue";
  if (high(rgb[0]) && high(rgb[1]) && high(rgb[2])) return "white";
  if (high(rgb[0]) && low(rgb[1]) && high(rgb[2])) return "magenta";
  if (low(rgb[0]) && low(rgb[1]) && low(rgb[2])) return "black";
  return "other";
}

// Serves one file to every request on a loopback port until it is destroyed.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string body) : body(std::move(body)) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      std::perror("loopback server");
      return;
    }
    port = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
  }
  ~LoopbackHttpServer() {
    quit = true;
    if (worker.joinable()) worker.join();
    close(listener);
  }
  LoopbackHttpServer(const LoopbackHttpServer &) = delete;
  LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  int requests() const { return served; }

 private:
  // Bounded in connections and in time: a test never leaves it running.
  static constexpr int maxConnections = 64;
  static constexpr int pollMillis = 50;

  void serve() {
    while (!quit && served < maxConnections) {
      pollfd waiting{listener, POLLIN, 0};
      if (poll(&waiting, 1, pollMillis) <= 0) continue;
      const int connection = accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      std::string request;
      char chunk[1024];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
      }
      const std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      std::size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t put =
            send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
      }
      close(connection);
      ++served;
    }
  }

  std::string body;
  int listener = -1;
  unsigned short port = 0;
  std::atomic<bool> quit{false};
  std::atomic<int> served{0};
  std::thread worker;
};

// libvlc unloads its plug-ins when its last instance goes, and some keep memory in their own
// globals, which the leak check then finds unreachable. One instance held for the rest of the run
// (and never released) keeps them loaded; a global, so that the leak check sees it held.
libvlc_instance_t *vlcPluginKeeper = nullptr;

class VideoPlayerTest : public GlTestWindow {
 protected:
  static void SetUpTestSuite() {
    const char *const options[] = {"--intf=dummy", "--ignore-config"};
    if (vlcPluginKeeper == nullptr) vlcPluginKeeper = libvlc_new(2, options);
  }

  // The clip shows red over blue, then green over white: 0.6 s in all.
  void SetUp() override {
    GlTestWindow::SetUp();
    clip = writeFile(scratchDir() + "clip.y4m", yuv4mpegClip({{red, blue}, {green, white}}));
    useVirtualScreen();
    drainEvents();
  }
  void TearDown() override {
    drainEvents();
    GlTestWindow::TearDown();
  }

  // The projection of the positioned quad: 1024 × 768 units over the window.
  static void useVirtualScreen() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1024, 0, 768, -1, 1);
    glMatrixMode(GL_MODELVIEW);
  }

  static std::vector<SDL_Event> drainEvents() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) events.push_back(event);
    return events;
  }

  std::unique_ptr<VideoPlayer> player(const std::string &file, const std::string &fallback = "",
                                      bool loop = false, int x = 0, int y = 0) {
    return std::make_unique<VideoPlayer>(nullptr, file, fallback, SDL_GetVideoSurface(), x, y,
                                         frameWidth, frameHeight, 32, loop, "", false);
  }

  // Plays frames until the window's top and bottom halves show the colours, at most 10 s.
  static bool playUntil(VideoPlayer &video, const std::string &top, const std::string &bottom,
                        int topY = 180, int bottomY = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (video.isPlaying() && std::chrono::steady_clock::now() < deadline) {
      video.playFrame(false);
      if (colourOf(pixel(width / 2, topY)) == top &&
          colourOf(pixel(width / 2, bottomY)) == bottom) {
        return true;
      }
    }
    return false;
  }

  static void paintMagenta() {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
  }

  std::string clip;
};

TEST_F(VideoPlayerTest, AClipPlaysFrameByFrameUprightIntoTheTextureUntilItEnds) {
  auto video = player(clip);
  ASSERT_TRUE(video->initPlayerWithFallback());
  const VideoPlayerContext *context = video->getContext();
  // A file plays through a plain media player.
  EXPECT_EQ(context->mlplayer, nullptr);
  EXPECT_EQ(context->mlp, nullptr);
  ASSERT_NE(context->mp, nullptr);

  ASSERT_TRUE(playUntil(*video, "red", "blue"));
  // The texture's first row is the picture's bottom: OpenGL's rows run bottom-up.
  std::vector<uint8_t> texels(static_cast<std::size_t>(frameWidth) * frameHeight * 4);
  glBindTexture(GL_TEXTURE_2D, context->textureId);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  const auto texel = [&](int row) {
    const uint8_t *p = &texels[(static_cast<std::size_t>(row) * frameWidth + frameWidth / 2) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(colourOf(texel(5)), "blue");
  EXPECT_EQ(colourOf(texel(frameHeight - 5)), "red");

  ASSERT_TRUE(playUntil(*video, "green", "white"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (video->isPlaying() && std::chrono::steady_clock::now() < deadline) {
    video->playFrame(false);
  }
  EXPECT_FALSE(video->isPlaying());
  EXPECT_TRUE(context->end_of_media);
  video->closePlayer();
  EXPECT_EQ(context->libvlc, nullptr);
  EXPECT_EQ(context->surf, nullptr);
  EXPECT_EQ(context->textureId, 0u);
}

TEST_F(VideoPlayerTest, WithoutAPositionTheFrameFillsTheMiddleOfAUnitProjection) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  auto video = player(clip, "", false, -1, -1);
  ASSERT_TRUE(video->initPlayerWithFallback());
  ASSERT_TRUE(playUntil(*video, "red", "blue"));
  // 85 % of each half: the quad spans pixels 24 to 296 across and 18 to 222 up.
  EXPECT_EQ(colourOf(pixel(30, 200)), "red");
  EXPECT_EQ(colourOf(pixel(290, 30)), "blue");
  for (const auto &corner : {std::pair{10, 10}, {310, 230}, {160, 232}, {16, 120}}) {
    EXPECT_EQ(colourOf(pixel(corner.first, corner.second)), "black")
        << corner.first << ", " << corner.second;
  }
  video->closePlayer();
}

TEST_F(VideoPlayerTest, AMissingSourceFallsBackAndWithoutAPlayableOneNothingIsDrawn) {
  const std::string missing = scratchDir() + "missing.y4m";
  auto rescued = player(missing, clip);
  ASSERT_TRUE(rescued->initPlayerWithFallback());
  EXPECT_TRUE(rescued->isPlaying());
  EXPECT_TRUE(playUntil(*rescued, "red", "blue"));
  rescued->closePlayer();

  for (const std::string &fallback : {std::string(), scratchDir() + "also-missing.y4m"}) {
    SCOPED_TRACE(fallback);
    auto lost = player(missing, fallback);
    EXPECT_FALSE(lost->initPlayerWithFallback());
    EXPECT_FALSE(lost->isPlaying());
    EXPECT_TRUE(lost->getContext()->error);
    paintMagenta();
    EXPECT_FALSE(lost->playFrame(false));
    EXPECT_EQ(colourOf(pixel(width / 2, height / 2)), "magenta");
    lost->closePlayer();
  }
}

TEST_F(VideoPlayerTest, AnHttpSourcePlaysThroughTheMediaListPlayer) {
  LoopbackHttpServer server(readFile(clip));
  auto video = player(server.url("/clip.y4m"));
  ASSERT_TRUE(video->initPlayerWithFallback());
  const VideoPlayerContext *context = video->getContext();
  EXPECT_NE(context->mlplayer, nullptr);
  EXPECT_NE(context->mlp, nullptr);
  EXPECT_TRUE(playUntil(*video, "red", "blue"));
  EXPECT_GE(server.requests(), 1);
  video->closePlayer();
}

TEST_F(VideoPlayerTest, TheUserEndsTheVideoWithAKeyAfterTheFrameAClickAtOnceOrAWindowClose) {
  SDL_Event returnKey{};
  returnKey.type = SDL_KEYDOWN;
  returnKey.key.type = SDL_KEYDOWN;
  returnKey.key.keysym.sym = SDLK_RETURN;
  SDL_Event escapeKey = returnKey;
  escapeKey.key.keysym.sym = SDLK_ESCAPE;
  SDL_Event otherKey = returnKey;
  otherKey.key.keysym.sym = SDLK_SPACE;
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  SDL_Event quit{};
  quit.type = SDL_QUIT;

  const struct {
    const char *name;
    SDL_Event event;
    bool drawsTheFrame;
    bool ends;
    bool quits;
  } cases[] = {
      {"Return", returnKey, true, true, false},      {"Escape", escapeKey, true, true, false},
      {"another key", otherKey, true, false, false}, {"a click", click, false, true, false},
      {"a window close", quit, false, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto video = player(clip, "", true);
    ASSERT_TRUE(video->initPlayerWithFallback());
    ASSERT_TRUE(playUntil(*video, "red", "blue"));
    drainEvents();
    SDL_Event event = c.event;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
    paintMagenta();
    EXPECT_EQ(video->playFrame(false), c.quits);
    EXPECT_EQ(colourOf(pixel(width / 2, height / 2)) != "magenta", c.drawsTheFrame);
    EXPECT_EQ(video->isPlaying(), !c.ends);
    EXPECT_EQ(video->isFinished(), c.ends);
    if (c.ends) {
      // Nothing more is drawn.
      paintMagenta();
      EXPECT_EQ(video->playFrame(false), c.quits);
      EXPECT_EQ(colourOf(pixel(width / 2, height / 2)), "magenta");
    }
    video->closePlayer();
    // The window close that the player took is the main loop's again.
    bool quitPosted = false;
    for (const SDL_Event &left : drainEvents()) quitPosted = quitPosted || left.type == SDL_QUIT;
    EXPECT_EQ(quitPosted, c.quits);
  }
}

TEST_F(VideoPlayerTest, PlayVideoBlocksUntilTheEndOrTheUsersKey) {
  // Played through: it returns once the clip has ended, with everything released.
  auto video = player(clip);
  const auto start = std::chrono::steady_clock::now();
  video->playVideo();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(video->getContext()->end_of_media);
  EXPECT_EQ(video->getContext()->libvlc, nullptr);

  // A looping clip plays on until the user skips it; a window close is posted again afterwards.
  auto looping = player(clip, "", true);
  ASSERT_TRUE(looping->initPlayerWithFallback());
  const auto pastTheEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  while (std::chrono::steady_clock::now() < pastTheEnd) looping->playFrame(false);
  EXPECT_TRUE(looping->isPlaying());
  looping->closePlayer();

  for (const SDLKey key : {SDLK_ESCAPE, SDLK_RETURN}) {
    auto skipped = player(clip, "", true);
    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.type = SDL_KEYDOWN;
    press.key.keysym.sym = key;
    drainEvents();
    ASSERT_EQ(SDL_PushEvent(&press), 0);
    skipped->playVideo();
    EXPECT_TRUE(skipped->isFinished());
  }
  auto closed = player(clip, "", true);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  drainEvents();
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  closed->playVideo();
  bool quitPosted = false;
  for (const SDL_Event &left : drainEvents()) quitPosted = quitPosted || left.type == SDL_QUIT;
  EXPECT_TRUE(quitPosted);
}

TEST_F(VideoPlayerTest, WhenDisabledNothingStartsAndEveryOperationReturnsAtOnce) {
  VideoPlayer::setDisabled(true);
  EXPECT_FALSE(VideoPlayer::isBackendAvailable());
  auto video = player(clip);
  EXPECT_EQ(video->getContext(), nullptr);
  video->playVideo();
  EXPECT_TRUE(video->initPlayerWithFallback());
  EXPECT_TRUE(video->initPlayer(clip));
  EXPECT_EQ(video->getContext(), nullptr);
  paintMagenta();
  EXPECT_FALSE(video->playFrame(false));
  EXPECT_FALSE(video->isPlaying());
  EXPECT_EQ(colourOf(pixel(width / 2, height / 2)), "magenta");
  VideoPlayer::setDisabled(false);
  EXPECT_TRUE(VideoPlayer::isBackendAvailable());
}

}  // namespace
