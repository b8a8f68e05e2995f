#include "platform/common/shell_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

namespace {
using Shared::Util::SystemFlags;

const std::string outputPathTag = "{outputpath}";
const std::string archiveNameTag = "{archivename}";

// Readers of the output have always received at most this many characters per piece; callers
// that show progress lines rely on a long line arriving in bounded parts.
constexpr std::size_t maxOutputPieceLength = 4094;

void trace(const char *format, const char *text) {
  if (SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, format, text);
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf(format, text);
}

void traceNumber(const char *format, int value) {
  if (SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, format, value);
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf(format, value);
}

enum class QuoteState { none, single, doubled };

// The shell's quoting state is followed through the template so that an inserted word can close
// whatever quotes are open at the placeholder and reopen them after it.
void appendWord(std::string &result, QuoteState state, const std::string &word) {
  switch (state) {
    case QuoteState::none:
      result += word;
      break;
    case QuoteState::single:
      result += "'" + word + "'";
      break;
    case QuoteState::doubled:
      result += "\"" + word + "\"";
      break;
  }
}

bool escapableInDoubleQuotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

bool placeholderAt(const std::string &text, std::size_t at) {
  return text.compare(at, outputPathTag.size(), outputPathTag) == 0 ||
         text.compare(at, archiveNameTag.size(), archiveNameTag) == 0;
}

// Whether a placeholder stands where the shell reads the text a second time or not as words:
// inside a command substitution ("$(...)", backquotes), a parameter expansion ("${...}") or the
// body of a here-document. Quotes restart inside a substitution, so the quoted word would be
// taken apart there. Quoting is followed as the shell does; where an end cannot be found without
// parsing the commands inside (a "$(" may hold a "case" whose patterns end in ')', a
// here-document ends at a line of its own), everything after the start counts as inside.
bool placeholderInsideExpansion(const std::string &parameterTemplate) {
  enum class Context { top, parameter, backquote };
  struct Frame {
    Context context;
    QuoteState quote;
  };
  std::vector<Frame> frames{{Context::top, QuoteState::none}};
  bool unboundedStart = false;  // "$(" seen, or a here-document begun
  bool hereDocumentOpened = false;
  const std::size_t length = parameterTemplate.size();
  for (std::size_t i = 0; i < length;) {
    if (placeholderAt(parameterTemplate, i)) {
      if (frames.size() > 1 || unboundedStart) return true;
      ++i;
      continue;
    }
    Frame &frame = frames.back();
    const char c = parameterTemplate[i];
    const char next = i + 1 < length ? parameterTemplate[i + 1] : '\0';
    if (frame.quote == QuoteState::single) {
      if (c == '\'') frame.quote = QuoteState::none;
      ++i;
      continue;
    }
    if (c == '\\') {
      // An escaped character is literal, but a placeholder after the backslash is still one.
      i += placeholderAt(parameterTemplate, i + 1) ? 1 : 2;
      continue;
    }
    if (c == '$' && next == '(') {
      unboundedStart = true;
      i += 2;
      continue;
    }
    if (c == '$' && next == '{') {
      frames.push_back({Context::parameter, QuoteState::none});
      i += 2;
      continue;
    }
    if (c == '`') {
      if (frame.context == Context::backquote) {
        frames.pop_back();
      } else {
        frames.push_back({Context::backquote, QuoteState::none});
      }
      ++i;
      continue;
    }
    ++i;
    if (frame.quote == QuoteState::doubled) {
      if (c == '"') frame.quote = QuoteState::none;
      continue;
    }
    if (c == '\'') {
      frame.quote = QuoteState::single;
    } else if (c == '"') {
      frame.quote = QuoteState::doubled;
    } else if (frame.context == Context::parameter && c == '}') {
      frames.pop_back();
    } else if (c == '<' && next == '<') {
      // A here-document, whose body begins on the next line (the command processor here reads
      // "<<<" as one too).
      hereDocumentOpened = true;
      ++i;
    } else if (c == '\n' && hereDocumentOpened) {
      unboundedStart = true;
    }
  }
  return false;
}

std::string substitutePlaceholders(const std::string &parameterTemplate,
                                   const std::string &outputWord, const std::string &archiveWord) {
  std::string result;
  QuoteState state = QuoteState::none;
  const std::size_t length = parameterTemplate.size();
  for (std::size_t i = 0; i < length;) {
    const std::string *word = nullptr;
    std::size_t tagLength = 0;
    if (parameterTemplate.compare(i, outputPathTag.size(), outputPathTag) == 0) {
      word = &outputWord;
      tagLength = outputPathTag.size();
    } else if (parameterTemplate.compare(i, archiveNameTag.size(), archiveNameTag) == 0) {
      word = &archiveWord;
      tagLength = archiveNameTag.size();
    }
    if (word != nullptr) {
      appendWord(result, state, *word);
      i += tagLength;
      continue;
    }
    const char c = parameterTemplate[i];
    result += c;
    ++i;
    switch (state) {
      case QuoteState::none:
        if (c == '\\' && i < length) {
          // A backslash in front of a placeholder would escape the quote that opens the
          // inserted word; the '{' it was written to escape is literal anyway.
          if (parameterTemplate.compare(i, outputPathTag.size(), outputPathTag) == 0 ||
              parameterTemplate.compare(i, archiveNameTag.size(), archiveNameTag) == 0) {
            result.pop_back();
          } else {
            result += parameterTemplate[i++];
          }
        } else if (c == '\'') {
          state = QuoteState::single;
        } else if (c == '"') {
          state = QuoteState::doubled;
        }
        break;
      case QuoteState::single:
        if (c == '\'') state = QuoteState::none;
        break;
      case QuoteState::doubled:
        if (c == '\\' && i < length && escapableInDoubleQuotes(parameterTemplate[i])) {
          result += parameterTemplate[i++];
        } else if (c == '"') {
          state = QuoteState::none;
        }
        break;
    }
  }
  return result;
}
}  // namespace

// '/' is the native separator here, so the paths keep their form; a '\' in a name is an
// ordinary character of it.
std::string buildArchiveExtractCommand(const std::string &command,
                                       const std::string &parameterTemplate,
                                       const std::string &outputPath,
                                       const std::string &archiveName) {
  if (placeholderInsideExpansion(parameterTemplate)) {
    throw Shared::Platform::korvane_runtime_error(
        "The archive extraction parameters [" + parameterTemplate +
        "] put {outputpath} or {archivename} inside $(...), ${...}, backquotes or a "
        "here-document, where no quoting keeps a name from running commands");
  }
  return command + " " +
         substitutePlaceholders(parameterTemplate, quoteShellWord(outputPath),
                                quoteShellWord(archiveName));
}

std::string quoteShellWord(const std::string &text) {
  // A tool would take a leading '-' for an option; "./" keeps the same relative path.
  std::string word = startsWith(text, "-") ? "./" + text : text;
  replaceAll(word, "'", "'\\''");
  return "'" + word + "'";
}

// The command line is handed to the shell as it stands: it is no path, and folding ".." or
// doubled separators could change an argument.
bool runShellCommand(const std::string &commandLine, int expectedExitCode,
                     ShellCommandOutputCallbackInterface *callback) {
  trace("About to run [%s]\n", commandLine.c_str());

  if (commandLine.find('\0') != std::string::npos) {
    trace("Command line holds a NUL byte and cannot be run: [%s]\n", commandLine.c_str());
    return false;
  }

  // "e" keeps the pipe out of commands that other threads start meanwhile.
  FILE *pipe = ::popen(commandLine.c_str(), "re");
  if (SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, "file = [%p]\n", static_cast<void *>(pipe));
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("file = [%p]\n", static_cast<void *>(pipe));
  if (pipe == nullptr) return false;

  // The command is waited for even when a callback throws, so that no child is left behind.
  struct PipeCloser {
    FILE *pipe;
    int status = -1;
    int close() {
      if (pipe != nullptr) {
        status = ::pclose(pipe);
        pipe = nullptr;
      }
      return status;
    }
    ~PipeCloser() { close(); }
  } closer{pipe};

  std::string piece;
  for (;;) {
    piece.clear();
    int c = 0;
    while (piece.size() < maxOutputPieceLength && (c = std::getc(pipe)) != EOF) {
      piece += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (piece.empty()) break;
    trace("%s", piece.c_str());
    if (callback != nullptr) {
      void *userData = callback->getShellCommandUserData(commandLine);
      callback->onShellCommandOutput(commandLine, piece, userData);
    }
    if (c == EOF) break;
  }

  const int status = closer.close();
  if (status == -1) {
    traceNumber("Process returned %d\n", -1);
    return expectedExitCode == shellCommandAnyExitCode;
  }
  if (WIFSIGNALED(status)) {
    traceNumber("Process killed by signal %d\n", WTERMSIG(status));
    return expectedExitCode == shellCommandAnyExitCode;
  }
  const int exitCode = WEXITSTATUS(status);
  traceNumber("Process returned %d\n", exitCode);
  return expectedExitCode == shellCommandAnyExitCode || exitCode == expectedExitCode;
}

}  // namespace PlatformCommon
}  // namespace Shared
