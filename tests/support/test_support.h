// Helpers shared by every test program. Each test process runs in a fresh temporary folder
// (its working folder), with HOME and the XDG folders pointing inside it, so no test touches
// the user's real settings.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "util/system_flags.h"

namespace KorvaneTest {

// The temporary folder this test process runs in, with a trailing '/'.
const std::string &scratchDir();

// A fixture file under tests/fixtures.
std::string fixturePath(const std::string &relative);

// Writes bytes to a file, creating its folders; returns the path.
std::string writeFile(const std::string &path, const std::string &content);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string &path);

// The lines of a frozen table file, without its empty lines and its "#" comment lines; none
// when it cannot be read.
std::vector<std::string> tableLines(const std::string &path);

// Builds a de_DE.UTF-8 locale in the scratch folder for a child's LOCPATH; empty when it cannot
// be built (the system's own locales then serve, if any).
std::string germanLocaleFolder();

// What the log of a debug type received while the action ran; the log is off again after.
std::string debugLogWhile(Shared::Util::SystemFlags::DebugType type,
                          const std::function<void()> &action);
// The same for the error log (debugError).
std::string errorLogWhile(const std::function<void()> &action);

// The text of the korvane_runtime_error the action raises, or "(no error)".
std::string errorOf(const std::function<void()> &action);
// The same text without the stack trace the error carries.
std::string errorMessageOf(const std::function<void()> &action);
// A script's error as pcall hands it over, bare: without the "Lua error: " of an argument error,
// the Lua stack it lists and the stack trace.
std::string scriptErrorText(const std::string &error);

// The largest single allocation of this thread while the action ran, seen through the address
// sanitizer's allocation hooks, or without it through the test programs' own malloc; -1 in the
// thread sanitizer's builds (the action still runs).
long long largestAllocationOf(const std::function<void()> &action);

// One-line XML elements with edits applied, for tests that vary a data file one element at a
// time: an edit replaces the element of its name, "-name" removes it, and an edit naming an
// element the list lacks is added at the end.
std::vector<std::string> withElementEdits(const std::vector<std::string> &elements,
                                          const std::vector<std::string> &edits);

// The head of an HTTP request read from a connected socket, up to its blank line; what came when
// a read waits longer than waitMillis or the peer closes.
std::string readHttpRequestHead(int client, int waitMillis = 2000);
// An HTTP/1.0 reply that closes its connection: status line, length, extra header lines (each
// ending in CR LF) and body.
std::string httpResponse(const std::string &status, const std::string &body,
                         const std::string &headers = "");

// Sets (or, with an empty value, removes) one of the program-set path tag values that the entry
// routine registers under "pathCache_".
void setPathCache(const std::string &key, const std::string &value);

}  // namespace KorvaneTest
