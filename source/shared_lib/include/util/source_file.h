// Where a trace or an error comes from, taken from the compiler: the source file's name, the
// qualified function and the line. Nobody types a location by hand, so none can drift.
#pragma once

#include <cstddef>
#include <string_view>

namespace Shared {
namespace Util {

constexpr const char *sourceFileName(const char *path) {
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

// The qualified name inside a __PRETTY_FUNCTION__ text, without return type, parameters,
// qualifiers or template arguments list: "void Shared::Platform::Mutex::p()" gives
// "Shared::Platform::Mutex::p". The view points into the given text.
std::string_view qualifiedFunctionName(std::string_view prettyFunction);

}  // namespace Util
}  // namespace Shared

// The file name without folders. It points into the path literal itself, so it costs nothing and
// outlives every static destructor.
#define KORVANE_SOURCE_FILE (::Shared::Util::sourceFileName(__FILE__))

// The qualified name of the enclosing function as the two arguments of a "%.*s" conversion, for
// the few texts whose layout differs from the location prefix below.
#define KORVANE_FUNCTION_ARGS                                                          \
  static_cast<int>(::Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__).size()), \
      ::Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__).data()

// The location prefix of traces and errors, "In [file::function Line: n]", as a format and its
// arguments (the function name is a counted text, hence "%.*s").
#define KORVANE_LOCATION_FORMAT "In [%s::%.*s Line: %d]"
#define KORVANE_LOCATION_ARGS KORVANE_SOURCE_FILE, KORVANE_FUNCTION_ARGS, __LINE__

// Traces one entry of a debug type, prefixed with the location; the arguments are evaluated only
// when the type is on. The format follows the prefix directly: start it with " " or "\n".
// Needs "util/system_flags.h".
#define KORVANE_TRACE(type, format, ...)                                                          \
  do {                                                                                            \
    if (::Shared::Util::SystemFlags::isEnabled(type)) {                                           \
      ::Shared::Util::SystemFlags::handleDebug(type, KORVANE_LOCATION_FORMAT format,              \
                                               KORVANE_LOCATION_ARGS __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                             \
  } while (false)

// Raises korvane_runtime_error with the location prefix before the formatted text.
// Needs "platform/common/korvane_runtime_error.h" and "util/format.h".
#define KORVANE_THROW(format, ...)                                            \
  throw ::Shared::Platform::korvane_runtime_error(::Shared::Util::formatText( \
      KORVANE_LOCATION_FORMAT format, KORVANE_LOCATION_ARGS __VA_OPT__(, ) __VA_ARGS__))
