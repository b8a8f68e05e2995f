// Under a real X server (Xvfb with Mesa's software renderer): the program opens its window and
// ends with status 0 when the window is closed; the shell's first frames draw the message box.
#include <GL/glew.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "facilities/graphic_component.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "main/intro.h"
#include "main/main_window.h"
#include "main/program.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "shared_lib/platform/posix/irc_test_peers.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"

// Last: Xlib's macros (None, Bool, Status, True, False) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace KorvaneTest;

namespace {

// The process that owns a window, as SDL records it in _NET_WM_PID; 0 when none is recorded.
long windowProcessId(Display *display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", True);
  if (property == 0) return 0;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && items == 1) pid = *reinterpret_cast<long *>(data);
    XFree(data);
  }
  return pid;
}

// A top-level window of the display, found by its title and owning process: other display tests
// running at the same time open windows of the same title.
struct FoundWindow {
  Window id;
  int width;
  int height;
};

std::optional<FoundWindow> findWindow(Display *display, Window parent, const char *title,
                                      long processId) {
  Window root = 0, unusedParent = 0;
  Window *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &unusedParent, &children, &count) == 0) return {};
  std::optional<FoundWindow> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char *name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, title) == 0 && windowProcessId(display, children[i]) == processId) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
          found = FoundWindow{children[i], attributes.width, attributes.height};
        }
      }
      XFree(name);
    }
    if (!found) found = findWindow(display, children[i], title, processId);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Windows come and go while the program starts (SDL probes the display with windows of its own):
// one that vanished between listing and asking is skipped, not fatal.
int ignoreXErrors(Display *, XErrorEvent *) {
  return 0;
}

// The program's window once it shows, within a minute; none when the program ended first.
std::optional<FoundWindow> awaitWindow(Display *display, KorvaneProcess &game) {
  std::optional<FoundWindow> window;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!window && game.running() && std::chrono::steady_clock::now() < deadline) {
    window = findWindow(display, DefaultRootWindow(display), "Korvane", game.processId());
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return window;
}

// What a window manager sends when the user closes a window.
void closeWindow(Display *display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(KorvaneWindow, OpensItsWindowAndEndsWithStatus0WhenTheWindowIsClosed) {
  const char *displayName = std::getenv("DISPLAY");
  ASSERT_NE(displayName, nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("window");
  // Mesa unloads its driver before the leak report could name the driver's own leaks.
  KorvaneProcess game({}, folder,
                      {{"DISPLAY", displayName},
                       {"LIBGL_ALWAYS_SOFTWARE", "1"},
                       {"ASAN_OPTIONS", "detect_leaks=0"}});

  Display *display = XOpenDisplay(displayName);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(ignoreXErrors);
  const std::optional<FoundWindow> window = awaitWindow(display, game);
  ASSERT_TRUE(window.has_value()) << game.output() << game.errorOutput();
  EXPECT_EQ(window->width, 1024) << "ScreenWidth of the shipped settings";
  EXPECT_EQ(window->height, 768);

  closeWindow(display, window->id);
  EXPECT_EQ(game.wait(), 0) << game.errorOutput();
  XCloseDisplay(display);
  EXPECT_NE(game.output().find("korvane v3.8-dev"), std::string::npos) << "the version header";
  EXPECT_EQ(readFile(folder + ".korvane/vrell.log").rfind("Log file\n\n", 0), 0u);
}

// Where a local display of the given name (":N" or ":N.S") takes connections.
std::string displaySocketFile(const char *name) {
  const std::string text = name != nullptr ? name : "";
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return "";
  return "/tmp/.X11-unix/X" + text.substr(colon + 1, text.find('.', colon) - colon - 1);
}

// An X server of the test's own, which the test can end under the program. It takes a display
// number of its own with a lock file, which servers in every network namespace see (the test
// runs in one of its own): a server that took its number by -displayfd takes no lock,
// finds the abstract socket name of a display in use free here, and would unlink that display's
// socket file and remove it when it ends.
class OwnXServer {
 public:
  OwnXServer() {
    std::random_device source;
    for (int attempt = 0; attempt < 20 && name.empty(); ++attempt) {
      const int number = std::uniform_int_distribution<int>(100, 899)(source);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(lock)) continue;
      const std::string display = ":" + std::to_string(number);
      pid = fork();
      if (pid < 0) throw std::runtime_error("fork failed");
      if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
      }
      if (awaitConnections(display, lock)) {
        name = display;
      } else {
        end();  // the number was taken meanwhile, or the server failed: the next one
      }
    }
  }
  ~OwnXServer() { end(); }
  void end() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string name;  // empty when the server did not start

 private:
  // Ready once a connection opens while the lock names this server.
  bool awaitConnections(const std::string &display, const std::string &lock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) {
        pid = -1;
        return false;
      }
      if (Display *opened = XOpenDisplay(display.c_str())) {
        XCloseDisplay(opened);
        return std::atoi(readFile(lock).c_str()) == pid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  pid_t pid = -1;
};

// The working folder's entries, but for the program's own folders.
std::set<std::string> strayEntries(const std::string &folder, const std::set<std::string> &before) {
  std::set<std::string> found;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (before.count(name) == 0 && name != ".korvane" && name != ".config" && name != ".cache") {
      found.insert(name);
    }
  }
  return found;
}

// Input as the X server delivers it to the program's window: the pointer really moves there, and
// key and button events go to the window under it.
void moveTo(Display *display, Window window, int x, int y) {
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XFlush(display);
}

void sendInput(Display *display, Window window, int type, unsigned int detail, int x, int y) {
  XEvent event{};
  event.type = type;
  event.xany.display = display;
  event.xany.window = window;
  if (type == KeyPress || type == KeyRelease) {
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.time = CurrentTime;
    event.xkey.x = x;
    event.xkey.y = y;
    event.xkey.same_screen = True;
    event.xkey.keycode = detail;
  } else {
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.same_screen = True;
    event.xbutton.button = detail;
    if (type == ButtonRelease) event.xbutton.state = Button1Mask;
  }
  const long mask = type == KeyPress      ? KeyPressMask
                    : type == KeyRelease  ? KeyReleaseMask
                    : type == ButtonPress ? ButtonPressMask
                                          : ButtonReleaseMask;
  XSendEvent(display, window, True, mask, &event);
  XFlush(display);
}

void pressKey(Display *display, Window window, KeySym key) {
  const unsigned int code = XKeysymToKeycode(display, key);
  sendInput(display, window, KeyPress, code, 10, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  sendInput(display, window, KeyRelease, code, 10, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
}

void clickAt(Display *display, Window window, int x, int y) {
  moveTo(display, window, x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  sendInput(display, window, ButtonPress, Button1, x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  sendInput(display, window, ButtonRelease, Button1, x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

bool matchUnloaded(const std::string &log) {
  return readFile(log).find("Unloading") != std::string::npos;
}

// The player's own road out, as the README gives it, at the shipped 1024x768 window (one window
// pixel per virtual pixel, the virtual y upwards): Escape opens the game menu, its first entry
// (the exit, at the height it has for five or six entries) asks, Yes leaves the match; on the
// battle-end screen and then in the root menu Escape asks "Exit the game?" and Return confirms.
void leaveByTheExitKey(Display *display, Window window, KorvaneProcess &game,
                       const std::string &log) {
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  moveTo(display, window, 500, 600);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pressKey(display, window, XK_Escape);
  clickAt(display, window, 500, 768 - 442);
  clickAt(display, window, 465, 768 - 300);
  // The match ends (it unloads its world) before the battle-end screen shows.
  for (int wait = 0; wait < 300 && game.running() && !matchUnloaded(log); ++wait) game.wait(200);
  // A pair the screen was not ready for is repeated.
  for (int attempt = 0; attempt < 10 && game.running(); ++attempt) {
    pressKey(display, window, XK_Escape);
    pressKey(display, window, XK_Return);
    game.wait(2000);
  }
}

// A match in the window ends by the player's exit key, by SIGTERM or by the loss of its display
// (the X server ends, as when a desktop session closes) as by closing the window: status 0, no
// signal, no sanitizer report, and nothing written after the process-wide objects ended (a log
// line would make a file named by freed memory in the working folder).
TEST(KorvaneWindow, AMatchEndedByItsExitKeyBySigtermOrByTheLossOfItsDisplayEndsCleanly) {
  enum class Ending { exitKey, sigterm, displayLost };
  for (const Ending ending : {Ending::exitKey, Ending::sigterm, Ending::displayLost}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(std::string(ending == Ending::exitKey   ? "exit key"
                               : ending == Ending::sigterm ? "SIGTERM"
                                                           : "display lost") +
                   " run " + std::to_string(run));
      OwnXServer server;
      ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
      const std::string folder = folderWithSettings("match-end");
      std::set<std::string> before;
      for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        before.insert(entry.path().filename().string());
      }
      KorvaneProcess::Environment environment = displayEnvironment();
      environment["DISPLAY"] = server.name;
      KorvaneProcess game({"--load-scenario=hold_the_ford"}, folder, environment);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (game.running() && std::chrono::steady_clock::now() < deadline &&
             readFile(folder + ".korvane/vrell.log").find("Waiting for the other players") ==
                 std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      ASSERT_TRUE(game.running()) << game.errorOutput();
      std::this_thread::sleep_for(std::chrono::seconds(2));
      if (ending == Ending::exitKey) {
        Display *display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(ignoreXErrors);
        const std::optional<FoundWindow> window = awaitWindow(display, game);
        ASSERT_TRUE(window.has_value()) << game.errorOutput();
        ASSERT_EQ(window->width, 1024);
        ASSERT_EQ(window->height, 768);
        const std::string log = folder + ".korvane/vrell.log";
        leaveByTheExitKey(display, window->id, game, log);
        EXPECT_TRUE(matchUnloaded(log)) << "the match was left before the program ended";
        XCloseDisplay(display);
      } else if (ending == Ending::displayLost) {
        server.end();
      } else {
        game.signal(SIGTERM);
      }
      EXPECT_EQ(game.wait(), 0) << game.errorOutput();
      for (const char *report : {"Sanitizer", "runtime error:", "An error occurred"}) {
        EXPECT_EQ(game.errorOutput().find(report), std::string::npos) << game.errorOutput();
      }
      EXPECT_EQ(strayEntries(folder, before), std::set<std::string>{});
      server.end();
      // Its own server gone, the test's display is still there for the next test's processes.
      EXPECT_TRUE(std::filesystem::exists(displaySocketFile(std::getenv("DISPLAY"))));
    }
  }
}

// The menus themselves are driven through the window's pump in the menu tests; here the
// program's own start reaches them: after the intro the root menu waits for the user and no
// match starts by itself.
TEST(KorvaneWindow, ANormalStartShowsTheIntroAndThenWaitsInTheRootMenu) {
  const char *displayName = std::getenv("DISPLAY");
  ASSERT_NE(displayName, nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("start_to_menu");
  KorvaneProcess game({}, folder, displayEnvironment());
  Display *display = XOpenDisplay(displayName);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(ignoreXErrors);
  const std::optional<FoundWindow> window = awaitWindow(display, game);
  ASSERT_TRUE(window.has_value()) << game.errorOutput();
  // The intro lasts its 16 seconds.
  std::this_thread::sleep_for(std::chrono::seconds(24));
  EXPECT_TRUE(game.running()) << game.errorOutput();
  EXPECT_EQ(readFile(folder + ".korvane/vrell.log").find("Launching the game"), std::string::npos)
      << "no match starts without the user";
  closeWindow(display, window->id);
  EXPECT_EQ(game.wait(), 0) << game.errorOutput();
  XCloseDisplay(display);
}

// A home the game cannot write: the game still opens and reaches the root menu, says once which
// folder and why, and writes its log to the folder of its own that it names.
TEST(KorvaneWindow, AReadOnlyHomeStillPlaysAndSaysSoOnce) {
  const char *displayName = std::getenv("DISPLAY");
  ASSERT_NE(displayName, nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("read-only-home-window");
  const std::string home = folder + "home/";
  std::filesystem::create_directories(home);
  ASSERT_EQ(::chmod(home.c_str(), 0555), 0);
  KorvaneProcess::Environment environment = displayEnvironment();
  environment["HOME"] = folder + "home";
  const BoundByFolderModes bound = boundByFolderModes({"--disable-sound"});
  KorvaneProcess game(bound.arguments, folder, environment, bound.program);
  Display *display = XOpenDisplay(displayName);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(ignoreXErrors);
  const std::optional<FoundWindow> window = awaitWindow(display, game);
  ::chmod(home.c_str(), 0755);
  ASSERT_TRUE(window.has_value()) << game.output() << game.errorOutput();
  // Past the intro's 16 seconds, into the root menu.
  std::this_thread::sleep_for(std::chrono::seconds(20));
  EXPECT_TRUE(game.running()) << game.errorOutput();
  closeWindow(display, window->id);
  EXPECT_EQ(game.wait(), 0) << game.output() << game.errorOutput();
  XCloseDisplay(display);

  const std::string err = game.errorOutput();
  const std::string said =
      "WARNING: The user-data folder [" + home + ".korvane/] cannot be written: Permission denied.";
  const std::size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find("WARNING", at + 1), std::string::npos) << "said once: " << err;
  const std::string marker = "screenshots go to [";
  const std::size_t named = err.find(marker, at);
  ASSERT_NE(named, std::string::npos) << err;
  const std::size_t start = named + marker.size();
  const std::string runFolder = err.substr(start, err.find(']', start) - start);
  EXPECT_EQ(readFile(runFolder + "vrell.log").rfind("Log file\n\n", 0), 0u) << runFolder;
  std::filesystem::remove_all(runFolder);
  // The window's box says it too, under its title: each box drawn is reported with its text.
  const std::string boxed =
      "\nNotice\nThe user-data folder [" + home +
      ".korvane/] cannot be written: Permission denied. The settings are "
      "kept in memory for this run; logs, saved games and screenshots go to [";
  const std::size_t box = err.find(boxed);
  ASSERT_NE(box, std::string::npos) << err;
  EXPECT_EQ(err.find(boxed, box + 1), std::string::npos) << "shown once: " << err;
}

// A chat server of the test's own for the program's server browser, which can flood it with
// lines without waiting on a reader that stopped.
class FloodingIrcServer : public ScriptedIrcServer {
 public:
  // Sends the line again and again for the time given; false when the reader took nothing for
  // ten seconds (it stopped reading).
  bool flood(const std::string &line, std::chrono::seconds duration, std::size_t *sentLines) {
    const std::string wire = line + "\r\n";
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += wire;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, 10000) <= 0) return false;
      const ssize_t sent = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent <= 0) continue;
      // A partial line is completed before the next chunk.
      const std::size_t rest = wire.size() - static_cast<std::size_t>(sent) % wire.size();
      if (rest != wire.size()) sendAll(wire.substr(wire.size() - rest));
      *sentLines += (static_cast<std::size_t>(sent) + wire.size() - 1) / wire.size();
    }
    return true;
  }
  void sendAll(const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return;
      done += static_cast<std::size_t>(sent);
    }
  }
};

// Kilobytes of a /proc/<pid>/status field ("VmRSS", "VmHWM"); -1 when there is none.
long statusKilobytes(pid_t pid, const std::string &field) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + field.size() + 2, nullptr, 10);
}

// The program's server browser on a chat server that sends names replies without their end and
// then an over-long line: the process grows by less than 100 MB, and it still reads and answers
// the server after the long line.
TEST(KorvaneWindow, AChatServersNamesFloodAndLongLineNeitherGrowNorSilenceTheServerBrowser) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const char *displayName = std::getenv("DISPLAY");
  ASSERT_NE(displayName, nullptr) << "run under xvfb-run";
  FloodingIrcServer server;
  ASSERT_TRUE(server.listening);
  const std::string folder = folderWithSettings("irc-flood");
  std::filesystem::create_directories(folder + ".korvane");
  writeFile(folder + ".korvane/vrelluser.ini",
            "IRCServer=127.0.0.1\nNetPlayerName=Flooded\nMasterserver=\n");
  KorvaneProcess::Environment environment = displayEnvironment();
  // The address sanitizer holds freed blocks back, up to 256 MB, before it reuses them: the
  // flood's short-lived strings would fill that, which is no memory of the program's.
  environment["ASAN_OPTIONS"] += ":quarantine_size_mb=8";
  KorvaneProcess game({"--disable-sound"}, folder, environment);
  Display *display = XOpenDisplay(displayName);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(ignoreXErrors);
  const std::optional<FoundWindow> window = awaitWindow(display, game);
  ASSERT_TRUE(window.has_value()) << game.errorOutput();
  ASSERT_EQ(window->width, 1024);
  ASSERT_EQ(window->height, 768);
  // A key ends the intro; New game, then the Internet game's button (one window pixel per
  // virtual pixel, the virtual y upwards), open the server browser, which connects.
  XSetInputFocus(display, window->id, RevertToParent, CurrentTime);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  pressKey(display, window->id, XK_space);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  clickAt(display, window->id, 500, 768 - 396);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  clickAt(display, window->id, 525, 768 - 356);
  const bool connected = server.acceptClient(60000);
  ASSERT_TRUE(connected) << game.errorOutput();
  const std::string nickLine = server.waitFor("NICK ");
  ASSERT_NE(nickLine, "");
  const std::string nick = nickLine.substr(5);
  ASSERT_NE(server.waitFor("USER "), "");
  server.sendLine(":irc.scripted 001 " + nick + " :Welcome");
  const std::string joinLine = server.waitFor("JOIN ");
  ASSERT_NE(joinLine, "");
  const std::string channel = joinLine.substr(joinLine.find('#'));
  server.sendLine(":" + nick + "!user@host JOIN :" + channel);
  ASSERT_NE(server.waitFor("NAMES " + channel), "");
  // Settled in the browser before the flood.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // The peak is measured from here on: 5 resets it to what the process holds now.
  writeFile("/proc/" + std::to_string(game.processId()) + "/clear_refs", "5");
  const long before = statusKilobytes(game.processId(), "VmHWM");
  ASSERT_GT(before, 0);

  std::string names = ":irc.scripted 353 " + nick + " = " + channel + " :";
  // Names of one letter, as many as a chat line holds: the list would keep each of them.
  constexpr std::size_t namesPerReply = 200;
  for (std::size_t i = 0; i < namesPerReply; ++i) names += "x ";
  std::size_t sent = 0;
  ASSERT_TRUE(server.flood(names, std::chrono::seconds(30), &sent))
      << "the browser stopped reading";
  // Enough names that a list without bound would hold more than 100 MB (a name is a string of
  // 32 bytes at least).
  EXPECT_GT(sent * namesPerReply * 32, std::size_t{100} * 1024 * 1024) << sent << " replies";
  server.sendAll(":bob!bob@h PRIVMSG " + channel + " :" + std::string(100 * 1024, 'x') + "\r\n");
  const std::size_t from = server.mark();
  server.sendLine("PING :after-the-long-line");
  EXPECT_NE(server.waitFor("PONG", from), "") << "the browser reads on after the long line\n"
                                              << game.output() << game.errorOutput();
  EXPECT_TRUE(game.running()) << game.errorOutput();
  const long peak = statusKilobytes(game.processId(), "VmHWM");
  EXPECT_LT(peak - before, 100 * 1024) << "before " << before << " kB, peak " << peak << " kB";

  closeWindow(display, window->id);
  EXPECT_EQ(game.wait(), 0) << game.errorOutput();
  XCloseDisplay(display);
}

TEST(ShellWindow, TheFirstFrameDrawsTheMessageBoxOverAClearedScreen) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  overrideWindowSettings("400", "300");
  // The box is laid out for this window, whatever window an earlier test opened.
  Vrell::Game::Metrics::reload();
  overrideGameSettings({{"ThreadedSoundStream", "false"}});
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
  Shared::Platform::RuntimeFlags::headless = false;
  // The shell loads the pack's core data.
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  KorvaneTest::overrideCoreFontSettings();
  {
    auto *program = new Vrell::Game::Program();
    // As the main routine hands it over.
    Vrell::Game::Renderer::getInstance().setProgram(program);
    Vrell::Game::MainWindow window(program);
    program->initNormal(&window);
    KorvaneTest::keepGlDriverLoaded();
    ASSERT_NE(dynamic_cast<Vrell::Game::Intro *>(program->getState()), nullptr);
    ASSERT_EQ(SDL_GetVideoSurface()->w, 400);

    program->showMessage("a message");
    // Widgets fade in: this frame comes after the fade.
    Vrell::Game::GraphicComponent::setAnimation(0.0f, 1.0f);
    Vrell::Game::Renderer &renderer = Vrell::Game::Renderer::getInstance();
    renderer.clearBuffers();
    renderer.reset2d();
    testing::internal::CaptureStderr();
    program->renderMessageBoxAndPopup();
    // The shell's box has a title of its own, written before its text.
    const std::string header = program->getMsgBox().getHeader();
    EXPECT_FALSE(header.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), header + "\na message\n");

    // The box is a dark backdrop over the cleared screen; its button, 25 to 47 virtual pixels
    // above the box's bottom edge (255 of 750), shows the button texture of the core data.
    unsigned char button[4] = {};
    unsigned char corner[4] = {};
    glReadPixels(200, 290 * 300 / 750, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, button);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_GT(button[0] + button[1] + button[2], 0) << "the box's button is drawn";
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the cleared screen is black";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A whole frame of the intro presents without an OpenGL error.
    program->loop();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  Vrell::Game::Renderer::getInstance().setProgram(nullptr);
  KorvaneTest::setPathCache("data", "");
  SDL_Quit();
}

}  // namespace
