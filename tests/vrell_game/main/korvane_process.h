// Runs the built korvane program as a child process in a folder of the test's own, with HOME
// there and no display unless the test gives one, and collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/content_pack.h"
#include "support/test_support.h"

namespace KorvaneTest {

inline std::string korvaneBinary() {
  return std::string(KORVANE_BINARY_DIR) + "/korvane";
}

// A fresh empty folder under the scratch folder.
inline std::string freshFolder(const std::string &name) {
  const std::string folder = scratchDir() + "runs/" + name + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A match of two computer players, saved by the match tool after world frame 200; its path, or
// "" when the tool failed. Made once per test program.
inline const std::string &matchToolSave() {
  static const std::string path = [] {
    const std::string folder = freshFolder("tool-save");
    const std::string command =
        "cd '" + folder + "' && '" KORVANE_BINARY_DIR "/tools/korvane_match_run' --data='" +
        contentRoot() + "' --settings='" + fixturePath("match/cpu_duel.kvg") +
        "' --frames=200 --save-at=200 >out.txt 2>err.txt";
    if (std::system(command.c_str()) != 0) return std::string();
    for (const auto &entry : std::filesystem::directory_iterator(folder + "saved")) {
      if (entry.path().extension() == ".xml") return entry.path().string();
    }
    return std::string();
  }();
  return path;
}

// A fresh folder holding the shipped settings pair (game settings and key bindings), as the game
// finds them when started from the repository root, with the repository as the data folder and
// extraSettings (lines) appended to the game settings.
inline std::string folderWithSettings(const std::string &name,
                                      const std::string &extraSettings = "") {
  const std::string folder = freshFolder(name);
  const std::string source = KORVANE_SOURCE_DIR;
  writeFile(folder + "vrell.ini",
            readFile(source + "/vrell.ini") + "\nDataPath=" + source + "\n" + extraSettings);
  std::filesystem::copy_file(source + "/vrellkeys.ini", folder + "vrellkeys.ini");
  return folder;
}

class KorvaneProcess {
 public:
  // Variables with an empty value are removed from the child's environment.
  using Environment = std::map<std::string, std::string>;

  // program: another built program of the project in place of korvane.
  KorvaneProcess(const std::vector<std::string> &arguments, const std::string &folder,
                 Environment environment = {}, const std::string &program = korvaneBinary()) {
    // A child that ended must not end the test through a write to its input.
    ::signal(SIGPIPE, SIG_IGN);
    Environment env = {{"HOME", folder},
                       {"DISPLAY", ""},
                       {"WAYLAND_DISPLAY", ""},
                       {"SDL_VIDEODRIVER", ""},
                       {"VRELLHOME", ""},
                       {"LSAN_OPTIONS", "suppressions=" KORVANE_SOURCE_DIR
                                        "/tests/support/lsan.supp:print_suppressions=0"}};
    for (const auto &[key, value] : environment) env[key] = value;

    // Everything the child needs is built before the fork: between fork and exec only
    // async-signal-safe calls may run.
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[key, value] : env) {
      if (value.empty()) {
        variables.erase(key);
      } else {
        variables[key] = value;
      }
    }
    std::vector<std::string> envTexts;
    for (const auto &[key, value] : variables) envTexts.push_back(key + "=" + value);
    std::vector<char *> envp;
    for (std::string &text : envTexts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int input[2], output[2], errors[2];
    if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(errors[1], STDERR_FILENO);
      for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) close(fd);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    inputFd = input[1];
    outputFd = output[0];
    errorFd = errors[0];
  }

  ~KorvaneProcess() {
    if (!status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {inputFd, outputFd, errorFd}) {
      if (fd >= 0) close(fd);
    }
  }

  void write(const std::string &text) {
    if (::write(inputFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("write to the child failed");
    }
  }
  void closeInput() {
    close(inputFd);
    inputFd = -1;
  }

  // Collects output until the standard output holds text; false at the time limit or when the
  // child ended without it.
  bool waitForOutput(const std::string &text, int timeoutMs = 30000) {
    return waitFor(out, text, timeoutMs);
  }
  // The same for the standard error.
  bool waitForErrorOutput(const std::string &text, int timeoutMs = 30000) {
    return waitFor(err, text, timeoutMs);
  }

  // True while the child runs.
  bool running() { return !finished(); }

  // The exit status (a signal counts as 128 + its number); -1 at the time limit.
  int wait(int timeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!finished()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      drain(50);
    }
    while (drain(0)) {
    }
    return *status;
  }

  void signal(int number) { kill(pid, number); }
  pid_t processId() const { return pid; }

  const std::string &output() const { return out; }
  const std::string &errorOutput() const { return err; }

 private:
  // Reads what is waiting, up to waitMs; false when nothing came.
  bool waitFor(const std::string &collected, const std::string &text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (collected.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!drain(50) && finished()) return collected.find(text) != std::string::npos;
    }
    return true;
  }

  bool drain(int waitMs) {
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0) return false;
    bool any = false;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t count = read(fds[i].fd, buffer, sizeof(buffer));
      if (count > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(count));
        any = true;
      }
    }
    return any;
  }

  bool finished() {
    if (status) return true;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }

  pid_t pid = -1;
  int inputFd = -1;
  int outputFd = -1;
  int errorFd = -1;
  std::optional<int> status;
  std::string out;
  std::string err;
};

struct KorvaneResult {
  int status;
  std::string out;
  std::string err;
};

// The status and both outputs, for a failure message.
inline std::string both(const KorvaneResult &result) {
  return "status " + std::to_string(result.status) + "\n--- out\n" + result.out + "--- err\n" +
         result.err;
}

// The display the test runs under, with Mesa's software renderer and the C locale.
inline KorvaneProcess::Environment displayEnvironment() {
  const char *displayName = std::getenv("DISPLAY");
  // Mesa unloads its driver before the leak report could name the driver's own leaks.
  return {{"DISPLAY", displayName != nullptr ? displayName : ""},
          {"LIBGL_ALWAYS_SOFTWARE", "1"},
          {"ASAN_OPTIONS", "detect_leaks=0"},
          {"LANG", "C"},
          {"LC_ALL", ""},
          {"LC_MESSAGES", ""}};
}

// The program and arguments that run korvane as a user whom folder modes bind: root passes them
// by, so as root it runs without the two capabilities that let it.
struct BoundByFolderModes {
  std::string program;
  std::vector<std::string> arguments;
};
inline BoundByFolderModes boundByFolderModes(std::vector<std::string> arguments) {
  if (::geteuid() != 0) return {korvaneBinary(), std::move(arguments)};
  arguments.insert(arguments.begin(),
                   {"--bounding-set=-dac_override,-dac_read_search", korvaneBinary()});
  return {"/usr/bin/setpriv", std::move(arguments)};
}

// Runs korvane to its end with no input.
inline KorvaneResult runKorvane(const std::vector<std::string> &arguments,
                                const std::string &folder,
                                KorvaneProcess::Environment environment = {},
                                const std::string &program = korvaneBinary()) {
  KorvaneProcess process(arguments, folder, std::move(environment), program);
  process.closeInput();
  const int status = process.wait();
  return {status, process.output(), process.errorOutput()};
}

}  // namespace KorvaneTest
