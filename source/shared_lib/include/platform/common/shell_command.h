// Running shell commands with their output read back line by line, and building the command line
// of the configured archive extraction tool.
#pragma once

#include <string>

namespace Shared {
namespace PlatformCommon {

// Receives the output of a command run by runShellCommand, on the thread that runs it; the
// object must outlive the call.
class ShellCommandOutputCallbackInterface {
 public:
  virtual ~ShellCommandOutputCallbackInterface() = default;
  // Called with the command line before each piece of output; the result comes back with it.
  virtual void *getShellCommandUserData(const std::string &command) = 0;
  // One line of output with its line end, or the part of a longer line that fits one read.
  virtual void onShellCommandOutput(const std::string &command, const std::string &outputLine,
                                    void *userData) = 0;
};

// Passed as the expected exit status, any status of a command that ran counts as success.
constexpr int shellCommandAnyExitCode = -999999;

// One shell word that stands for exactly text, whatever characters it holds: single-quoted,
// with "./" before a text that would otherwise read as an option.
std::string quoteShellWord(const std::string &text);

// The command, one space and parameterTemplate with every "{outputpath}" and "{archivename}"
// replaced. Both values come from downloaded content, so each becomes exactly one literal shell
// word: single-quoted, closing and reopening any quoting the template has open at the
// placeholder, and with "./" before a relative name that would otherwise read as an option.
// Inserted text is never searched for placeholders. A template that puts a placeholder inside
// "$(...)", "${...}", backquotes or a here-document, where the shell would take the inserted
// word apart again, is refused with korvane_runtime_error (after a "$(" or the start of a
// here-document, every later placeholder counts as inside).
std::string buildArchiveExtractCommand(const std::string &command,
                                       const std::string &parameterTemplate,
                                       const std::string &outputPath,
                                       const std::string &archiveName);

// Runs commandLine through /bin/sh and hands every piece of its standard output to callback
// (which may be null). True when the command ran and exited normally with expectedExitCode, or
// with shellCommandAnyExitCode whatever its status; false when it could not be started (also for
// a command line holding a NUL byte, which could not be passed on whole) or ended otherwise. A
// command killed by a signal never matches an expected exit code. Blocks until the command ends.
bool runShellCommand(const std::string &commandLine, int expectedExitCode,
                     ShellCommandOutputCallbackInterface *callback);

}  // namespace PlatformCommon
}  // namespace Shared
