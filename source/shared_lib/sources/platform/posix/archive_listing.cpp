/*
 * Turns the text listing of an archiver into entries, judges those entries against limits, and
 * runs a program while handing its output to a callback. parseArchiveListing only records what it
 * finds and marks odd entries as special; checkArchiveEntries then refuses them, so its answer
 * counts only after a successful parse. The functions share no state, and each reports failure
 * through its return value.
 */
#include "platform/posix/archive_listing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

extern char **environ;

namespace Shared {
namespace PlatformCommon {

namespace {

// Looks at whole path pieces between either kind of slash: "a/../b" is refused, while "a..b"
// passes. An empty path is refused too.
bool isUnsafePath(const std::string &path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return true;
  // A drive letter reads as absolute to the tool on other systems.
  if (path.size() > 1 && path[1] == ':') return true;
  std::size_t from = 0;
  // After a trailing slash, from equals size(), where compare still accepts it; one step further
  // it would throw, so the loop ends there.
  while (from <= path.size()) {
    std::size_t to = path.find_first_of("/\\", from);
    if (to == std::string::npos) to = path.size();
    if (path.compare(from, to - from, "..") == 0 && to - from == 2) return true;
    from = to + 1;
  }
  return false;
}

// A mode as "ls" writes it: the kind letter and nine permission letters.
bool isFileMode(const std::string &word) {
  if (word.size() != 10) return false;
  // Starts at 1 because the kind letter is left to the caller, which also accepts "0" there.
  for (std::size_t i = 1; i < word.size(); ++i)
    if (std::string("rwxsStT-").find(word[i]) == std::string::npos) return false;
  return true;
}

}  // namespace

bool parseArchiveListing(const std::string &listing, std::vector<ArchiveEntry> &entries) {
  entries.clear();
  std::istringstream in(listing);
  std::string line;
  bool inEntries = false;
  bool open = false;
  ArchiveEntry entry;
  // Stores the entry only while one is open, so an empty line followed by "Path" or by the end of
  // the text does not store it twice.
  auto close = [&] {
    if (open) entries.push_back(entry);
    entry = ArchiveEntry();
    open = false;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inEntries) {
      // Lines before the row of dashes are skipped, so a "Path = " line among them makes no entry.
      inEntries = line == "----------";
      continue;
    }
    if (line.empty()) {
      close();
      continue;
    }
    const std::size_t equals = line.find(" = ");
    // Splits at the first " = " only: "Path = a = b" gives the path "a = b". A line without it is
    // all key with an empty value.
    const std::string key = line.substr(0, equals == std::string::npos ? line.size() : equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 3);
    if (key == "Path") {
      close();
      entry.path = value;
      open = true;
    } else if (key == "Folder") {
      entry.folder = value == "+";
    } else if (key == "Size") {
      try {
        entry.size = value.empty() ? 0 : std::stoll(value);
      } catch (const std::exception &) {
        // stoll throws on text without a number and on overflow; the mark makes
        // checkArchiveEntries refuse the entry instead of counting it as size 0.
        entry.special = true;
      }
      if (entry.size < 0) entry.special = true;
    } else if (key == "Attributes" || key == "Mode") {
      // "D drwxr-xr-x", "A -rw-r--r--", only the letters, or only the mode: a zip made on
      // another system carries no letters (" lrwxrwxrwx"), and a tar lists its mode apart.
      std::istringstream words(value);
      std::string word;
      while (words >> word) {
        if (isFileMode(word)) {
          // "0": the entry carries no file type (a zip written without one); its name tells.
          if (word[0] == 'd' || (word[0] == '0' && !entry.path.empty() && entry.path.back() == '/'))
            entry.folder = true;
          else if (word[0] != '-' && word[0] != '0')
            entry.special = true;
        } else if (key == "Attributes" && word.find('D') != std::string::npos) {
          entry.folder = true;
        }
      }
    } else if (key == "Symbolic Link" || key == "Hard Link") {
      if (!value.empty()) entry.special = true;
    }
  }
  close();
  // False means the row of dashes never came; an archive without entries gives true and an empty
  // vector.
  return inEntries;
}

std::string checkArchiveEntries(const std::vector<ArchiveEntry> &entries, int64_t maxEntries,
                                int64_t maxBytes) {
  if (static_cast<int64_t>(entries.size()) > maxEntries) {
    return "more than " + std::to_string(maxEntries) + " entries";
  }
  int64_t total = 0;
  for (const ArchiveEntry &entry : entries) {
    if (entry.special) return "entry [" + entry.path + "] is neither a plain file nor a folder";
    if (isUnsafePath(entry.path)) return "entry [" + entry.path + "] lies outside its folder";
    // Subtracting keeps the sum from overflowing, as total never passes maxBytes. With maxBytes
    // 100 and total 70, a size of 30 passes and 31 is refused.
    if (entry.size > maxBytes - total) {
      return "entries larger than " + std::to_string(maxBytes) + " bytes";
    }
    total += entry.size;
  }
  return "";
}

// Returns the exit status, or -1 when the pipe or the start fails, when onOutput stops the
// reading, or when a signal ended the program.
int runProgramReading(const std::string &program, const std::vector<std::string> &arguments,
                      const std::function<bool(const char *, std::size_t)> &onOutput) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // The pointers lead into words, so the loop takes references and words must not change before
  // the spawn.
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned =
      ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed next on success and failure alike; left open, it would keep
  // the read loop from ever seeing the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  bool stopped = false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!onOutput(buffer, static_cast<std::size_t>(got))) {
      stopped = true;
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  // Waits also after a kill, so that no zombie process remains.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace PlatformCommon
}  // namespace Shared
