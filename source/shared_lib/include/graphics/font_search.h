// Which TrueType file a text handler loads: the caller's file and family, then the environment
// (KORVANE_FONT, KORVANE_FONT_FAMILY), then the default font of the data folder, then a fixed
// list of system font files. With RuntimeFlags::verbose every step is traced on standard output.
#pragma once

#include <string>

namespace Shared {
namespace Graphics {

// The data root the default font lies under ("" or a folder with a trailing '/'), and the
// folder of "--font-path" (empty when not given). The start-up path options set both.
extern std::string fontSearchDataPath;
extern std::string fontSearchCustomPath;

// Either argument may be null. The first existing file of the candidates; "" when none exists.
std::string findFontFile(const char *fontFile, const char *fontFamily);
// The file of a font family. No font-configuration service answers here, so the answer is
// always "" (and the search's family candidates never choose a file).
std::string findFontFamily(const char *font, const char *fontFamily);

}  // namespace Graphics
}  // namespace Shared
