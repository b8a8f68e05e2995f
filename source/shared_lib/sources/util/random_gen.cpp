#include "util/random_gen.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

void RandomGen::throwMinAboveMax(const char *file, const char *prettyFunction, int line,
                                 int32_t min, int32_t max) {
  const SourceSite site{file, prettyFunction, line};
  throw korvane_runtime_error(formatText(KORVANE_LOCATION_FORMAT " min > max, min = %d, max = %d",
                                         KORVANE_SITE_ARGS(site), min, max));
}

void RandomGen::throwResultOutOfRange(const char *file, const char *prettyFunction, int line,
                                      int32_t min, int32_t max, int32_t result) {
  const SourceSite site{file, prettyFunction, line};
  throw korvane_runtime_error(formatText(KORVANE_LOCATION_FORMAT
                                         " res < min || res > max, min = %d, max = %d, res = %d",
                                         KORVANE_SITE_ARGS(site), min, max, result));
}

void RandomGen::throwMinAboveMax(const char *file, const char *prettyFunction, int line, float min,
                                 float max) {
  const SourceSite site{file, prettyFunction, line};
  throw korvane_runtime_error(formatText(KORVANE_LOCATION_FORMAT " min > max, min = %f, max = %f",
                                         KORVANE_SITE_ARGS(site), static_cast<double>(min),
                                         static_cast<double>(max)));
}

void RandomGen::throwResultOutOfRange(const char *file, const char *prettyFunction, int line,
                                      float min, float max, float result) {
  const SourceSite site{file, prettyFunction, line};
  throw korvane_runtime_error(formatText(KORVANE_LOCATION_FORMAT
                                         " res < min || res > max, min = %f, max = %f, res = %f",
                                         KORVANE_SITE_ARGS(site), static_cast<double>(min),
                                         static_cast<double>(max), static_cast<double>(result)));
}

}  // namespace Util
}  // namespace Shared
