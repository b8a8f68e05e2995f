// printf-style formatting into a text, cut like every fixed message buffer of the engine.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Shared {
namespace Util {

// Message texts are formatted into 8096 bytes: at most 8095 characters survive.
constexpr std::size_t messageBufferSize = 8096;

std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char *format, va_list args);

}  // namespace Util
}  // namespace Shared
