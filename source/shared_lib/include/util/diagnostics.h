// The location layouts of traces and errors, by name, and the timer of the "took msecs" lines.
// Log readers and tests match these layouts byte for byte, so a trace or an error names its place
// with one of the macros here rather than spelling a layout out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/ticks.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

// The next four layouts take KORVANE_LOCATION_ARGS (file, function, line), as
// KORVANE_LOCATION_FORMAT "In [file::function Line: n]" of "util/source_file.h" does; the others
// say what they take. Some traces have always carried one of the rarer layouts, and log readers
// look for them as they stand.

// "In [file::function n]".
#define KORVANE_LOCATION_SHORT_FORMAT "In [%s::%.*s %d]"
// "In [file::function Line n]", without the colon.
#define KORVANE_LOCATION_NO_COLON_FORMAT "In [%s::%.*s Line %d]"
// "In [file::function] Line: n", the line outside the brackets.
#define KORVANE_LOCATION_LINE_AFTER_FORMAT "In [%s::%.*s] Line: %d"
// "In [file::function - n]", the line after a dash.
#define KORVANE_LOCATION_DASH_FORMAT "In [%s::%.*s - %d]"

// "In [function Line: n]", without the file, with KORVANE_FUNCTION_LOCATION_ARGS.
#define KORVANE_FUNCTION_LOCATION_FORMAT "In [%.*s Line: %d]"
#define KORVANE_FUNCTION_LOCATION_ARGS KORVANE_FUNCTION_ARGS, __LINE__
// "In [function]", with KORVANE_FUNCTION_ARGS.
#define KORVANE_FUNCTION_ONLY_FORMAT "In [%.*s]"

// "In [file::function]", without the line, with KORVANE_FILE_FUNCTION_ARGS.
#define KORVANE_FILE_FUNCTION_FORMAT "In [%s::%.*s]"
#define KORVANE_FILE_FUNCTION_ARGS KORVANE_SOURCE_FILE, KORVANE_FUNCTION_ARGS
// "[file::function Line: n]", without the "In", as the socket layer's transfer traces begin;
// with KORVANE_LOCATION_ARGS.
#define KORVANE_BRACKET_LOCATION_FORMAT "[%s::%.*s Line: %d]"
// "[file::function]", without the "In" and the line, with KORVANE_FILE_FUNCTION_ARGS.
#define KORVANE_BRACKET_FILE_FUNCTION_FORMAT "[%s::%.*s]"
// "In [function] Line: n", the function's own name without its scopes, as the video back end's
// callbacks name themselves; with KORVANE_BARE_FUNCTION_ARGS.
#define KORVANE_BARE_FUNCTION_FORMAT "In [%s] Line: %d"
#define KORVANE_BARE_FUNCTION_ARGS __func__, __LINE__
// "[file::function] Line n", before the code of an OpenGL error that is printed and passed
// over; with KORVANE_LOCATION_ARGS.
#define KORVANE_GL_ERROR_LOCATION_FORMAT "[%s::%.*s] Line %d"
// "file function n", blanks between, the message of a failed OpenAL call that has no text of
// its own; with KORVANE_LOCATION_ARGS.
#define KORVANE_SPACED_LOCATION_FORMAT "%s %.*s %d"
// "file line: n", with a file name and a line.
#define KORVANE_FILE_LINE_FORMAT "%s line: %d"
// "in [file] on line: n", with a file name and a line.
#define KORVANE_IN_FILE_ON_LINE_FORMAT "in [%s] on line: %d"

// "[file::n]", the world-synch log's place of an entry, with a file name and a line.
#define KORVANE_SYNCH_LOCATION_FORMAT "[%s::%d]"

// "at file: [file], line: n", after an OpenGL error's text, with a file name and a line.
#define KORVANE_AT_FILE_LINE_FORMAT "at file: [%s], line: %d"

// A function's name given as a text, for the "%.*s" conversion of the layouts above: an
// operation's name that a helper is handed, or __func__.
#define KORVANE_NAME_ARGS(name) static_cast<int>(std::string_view(name).size()), (name)
// KORVANE_LOCATION_ARGS with the function's own name without its scopes (__func__), which some
// traces and errors of the game have always carried.
#define KORVANE_BARE_LOCATION_ARGS KORVANE_SOURCE_FILE, KORVANE_NAME_ARGS(__func__), __LINE__

// The text "file_n" that names one site once, as the unique id of a thread or a lock owner.
#define KORVANE_SITE_TAG (std::string(KORVANE_SOURCE_FILE) + "_" + std::to_string(__LINE__))

// A place handed to a helper that reports it later. The function name is worked out only when
// the report is written.
namespace Shared {
namespace Util {
struct SourceSite {
  const char *file;
  const char *prettyFunction;
  int line;
  std::string_view function() const { return qualifiedFunctionName(prettyFunction); }
};
}  // namespace Util
}  // namespace Shared
#define KORVANE_HERE \
  (::Shared::Util::SourceSite{KORVANE_SOURCE_FILE, __PRETTY_FUNCTION__, __LINE__})
// A site's place in the arguments order of the layouts above.
#define KORVANE_SITE_ARGS(site) (site).file, KORVANE_SITE_FUNCTION_ARGS(site), (site).line
// A site's function for a "%.*s" conversion, as KORVANE_FUNCTION_ARGS gives it.
#define KORVANE_SITE_FUNCTION_ARGS(site) \
  static_cast<int>((site).function().size()), (site).function().data()

// Traces one entry of a debug type with one of the layouts, as KORVANE_TRACE does with its own.
#define KORVANE_TRACE_LAYOUT(type, layout, format, ...)                                           \
  do {                                                                                            \
    if (::Shared::Util::SystemFlags::isEnabled(type)) {                                           \
      ::Shared::Util::SystemFlags::handleDebug(type, layout format,                               \
                                               KORVANE_LOCATION_ARGS __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                             \
  } while (false)
#define KORVANE_TRACE_SHORT(type, format, ...) \
  KORVANE_TRACE_LAYOUT(type, KORVANE_LOCATION_SHORT_FORMAT, format __VA_OPT__(, ) __VA_ARGS__)
#define KORVANE_TRACE_NO_COLON(type, format, ...) \
  KORVANE_TRACE_LAYOUT(type, KORVANE_LOCATION_NO_COLON_FORMAT, format __VA_OPT__(, ) __VA_ARGS__)
#define KORVANE_TRACE_LINE_AFTER(type, format, ...) \
  KORVANE_TRACE_LAYOUT(type, KORVANE_LOCATION_LINE_AFTER_FORMAT, format __VA_OPT__(, ) __VA_ARGS__)
// The same with a layout that names file and function but no line (KORVANE_FILE_FUNCTION_ARGS).
#define KORVANE_TRACE_FILE_FUNCTION(type, layout, format, ...)                         \
  do {                                                                                 \
    if (::Shared::Util::SystemFlags::isEnabled(type)) {                                \
      ::Shared::Util::SystemFlags::handleDebug(                                        \
          type, layout format, KORVANE_FILE_FUNCTION_ARGS __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                  \
  } while (false)

namespace Shared {
namespace Util {

// Times one call, and its phases, for the "took msecs" lines. A timer that does not run reads no
// clock and keeps nothing, and the macros below then format nothing and parse no function name:
// a timer in a call made for every unit of every frame costs a flag test when nobody looks.
class ScopeTimer {
 public:
  // keepLines: whether a running timer holds the lines that keep is given (for printKeptIfSlow).
  explicit ScopeTimer(bool runs, bool keepLines = false)
      : running(runs), keeping(runs && keepLines) {
    if (running) start = phaseStart = ::Shared::Platform::getTicks();
  }

  bool on() const { return running; }
  bool keepsLines() const { return keeping; }
  // Since the start; 0 when the timer does not run.
  int64_t millis() const { return running ? since(start, ::Shared::Platform::getTicks()) : 0; }
  // The phase since the last call (or the start); the next phase begins now.
  int64_t endPhase() {
    if (!running) return 0;
    const uint32_t now = ::Shared::Platform::getTicks();
    const int64_t took = since(phaseStart, now);
    phaseStart = now;
    return took;
  }
  void keep(std::string line) {
    if (keeping) lines.push_back(std::move(line));
  }
  // Writes the kept lines to standard output when the call has taken minMillis or more.
  void printKeptIfSlow(int64_t minMillis) const;

 private:
  // On the program's tick counter (which tests can drive), right across its wrap.
  static int64_t since(uint32_t from, uint32_t to) { return static_cast<uint32_t>(to - from); }

  bool running;
  bool keeping;
  uint32_t start = 0;
  uint32_t phaseStart = 0;
  std::vector<std::string> lines;
};

}  // namespace Util
}  // namespace Shared

// "In [file::function] Line: n took msecs: m", the line of a timed step; the milliseconds
// follow the location arguments as a long long.
#define KORVANE_TOOK_FORMAT KORVANE_LOCATION_LINE_AFTER_FORMAT " took msecs: %lld"

// Traces the step on a debug type when the timer runs, the type is on and the call has taken a
// millisecond or more since the timer's start. The format follows the milliseconds.
#define KORVANE_TIMER_TRACE(timer, type, format, ...)                                           \
  do {                                                                                          \
    if ((timer).on() && ::Shared::Util::SystemFlags::isEnabled(type)) {                         \
      const long long korvaneTookMillis = static_cast<long long>((timer).millis());             \
      if (korvaneTookMillis > 0) {                                                              \
        ::Shared::Util::SystemFlags::handleDebug(type, KORVANE_TOOK_FORMAT format,              \
                                                 KORVANE_LOCATION_ARGS,                         \
                                                 korvaneTookMillis __VA_OPT__(, ) __VA_ARGS__); \
      }                                                                                         \
    }                                                                                           \
  } while (false)

// "In [file::function Line: n] took msecs: m", the line of a step of verbose output; the
// milliseconds follow the location arguments as a long long.
#define KORVANE_VERBOSE_TOOK_FORMAT KORVANE_LOCATION_FORMAT " took msecs: %lld"

// Prints the step to standard output when the timer runs, however long it took. The format
// follows the milliseconds.
#define KORVANE_TIMER_PRINT(timer, format, ...)                                         \
  do {                                                                                  \
    if ((timer).on()) {                                                                 \
      std::printf(KORVANE_VERBOSE_TOOK_FORMAT format, KORVANE_LOCATION_ARGS,            \
                  static_cast<long long>((timer).millis()) __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                   \
  } while (false)

// Keeps the step's line, with the milliseconds since the timer's start, when the timer keeps
// lines. KORVANE_TIMER_KEEP_MILLIS gives other milliseconds, a phase's say.
#define KORVANE_TIMER_KEEP(timer, format, ...) \
  KORVANE_TIMER_KEEP_MILLIS(timer, (timer).millis(), format __VA_OPT__(, ) __VA_ARGS__)
#define KORVANE_TIMER_KEEP_MILLIS(timer, millis, format, ...) \
  KORVANE_TIMER_KEEP_AT(timer, millis, KORVANE_LOCATION_ARGS, format __VA_OPT__(, ) __VA_ARGS__)
// The same with other location arguments, KORVANE_BARE_LOCATION_ARGS say.
#define KORVANE_TIMER_KEEP_AT(timer, millis, location, format, ...)                         \
  do {                                                                                      \
    if ((timer).keepsLines()) {                                                             \
      (timer).keep(::Shared::Util::formatText(KORVANE_TOOK_FORMAT format, location,         \
                                              static_cast<long long>(millis) __VA_OPT__(, ) \
                                                  __VA_ARGS__));                            \
    }                                                                                       \
  } while (false)
