#include "util/random_gen.h"

#include <string_view>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

namespace {
// The function's qualified name as the two arguments of a "%.*s" conversion.
struct FunctionName {
  explicit FunctionName(const char *prettyFunction) : name(qualifiedFunctionName(prettyFunction)) {}
  int size() const { return static_cast<int>(name.size()); }
  std::string_view name;
};
}  // namespace

void RandomGen::throwMinAboveMax(const char *file, const char *prettyFunction, int line,
                                 int32_t min, int32_t max) {
  const FunctionName function(prettyFunction);
  throw korvane_runtime_error(formatText("In [%s::%.*s Line: %d] min > max, min = %d, max = %d",
                                         file, function.size(), function.name.data(), line, min,
                                         max));
}

void RandomGen::throwResultOutOfRange(const char *file, const char *prettyFunction, int line,
                                      int32_t min, int32_t max, int32_t result) {
  const FunctionName function(prettyFunction);
  throw korvane_runtime_error(
      formatText("In [%s::%.*s Line: %d] res < min || res > max, min = %d, max = %d, res = %d",
                 file, function.size(), function.name.data(), line, min, max, result));
}

void RandomGen::throwMinAboveMax(const char *file, const char *prettyFunction, int line, float min,
                                 float max) {
  const FunctionName function(prettyFunction);
  throw korvane_runtime_error(formatText("In [%s::%.*s Line: %d] min > max, min = %f, max = %f",
                                         file, function.size(), function.name.data(), line,
                                         static_cast<double>(min), static_cast<double>(max)));
}

void RandomGen::throwResultOutOfRange(const char *file, const char *prettyFunction, int line,
                                      float min, float max, float result) {
  const FunctionName function(prettyFunction);
  throw korvane_runtime_error(
      formatText("In [%s::%.*s Line: %d] res < min || res > max, min = %f, max = %f, res = %f",
                 file, function.size(), function.name.data(), line, static_cast<double>(min),
                 static_cast<double>(max), static_cast<double>(result)));
}

}  // namespace Util
}  // namespace Shared
