/*
 * Chooses the font file to load by trying candidates in a fixed order: the caller's font, the
 * environment variables, the default font in the custom or data folder, then the system list. They
 * all pass through candidateStep, and the first existing file stays chosen because later steps
 * leave a non-empty result alone. The two global paths shape the environment and default
 * candidates, so they must be set before findFontFile is called.
 */
#include "graphics/font_search.h"

#include <cstdio>
#include <cstdlib>

#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"

using Shared::Platform::RuntimeFlags;
using Shared::PlatformCommon::fileExists;
using Shared::PlatformCommon::getFileNameFromPath;

namespace Shared {
namespace Graphics {

// Joined to the default folder without a separator, so a non-empty value has to end with '/'.
std::string fontSearchDataPath;
// When set, it replaces the data folder and the folder given in KORVANE_FONT; a '/' is added after
// it.
std::string fontSearchCustomPath;

namespace {

struct SystemFont {
  const char *file;
  const char *family;
};

// System font files tried last, in this order. FTGL opens the path itself, so it keeps its '/'.
constexpr SystemFont systemFonts[] = {
    {"/usr/share/fonts/truetype/uralic/gothub__.ttf", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/truetype/uralic/gothub__.ttf", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/truetype/uralic/gothu___.ttf", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/TTF/uralic/GOTHUB__.TTF", "Gothic Uralic:style=Bold"},
    {"/usr/share/fonts/TTF/uralic/GOTHU___.TTF", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/truetype/uralic/gothub__.ttf", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/truetype/uralic/gothu___.ttf", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/TTF/uralic/GOTHUB__.TTF", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/TTF/uralic/GOTHU___.TTF", "Gothic Uralic:style=Regular"},
    {"/usr/share/fonts/truetype/linux-libertine/LinLibertine_Re.ttf",
     "Linux Libertine O:style=Regular"},
    {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "FreeSerif"},
    {"/usr/share/fonts/truetype/freefont/FreeSans.ttf", "FreeSans"},
    {"/usr/share/fonts/truetype/freefont/FreeMono.ttf", "FreeMono"},
    {"/usr/share/fonts/truetype/LinBiolinum_RB.otf", "Bold"},
    {"/usr/share/fonts/truetype/FreeSerif.ttf", "FreeSerif"},
    {"/usr/share/fonts/truetype/FreeSans.ttf", "FreeSans"},
    {"/usr/share/fonts/truetype/FreeMono.ttf", "FreeMono"},
    {"/usr/share/fonts/freefont-ttf/FreeSerif.ttf", "FreeSerif"},
    {"/usr/share/fonts/freefont-ttf/FreeSans.ttf", "FreeSans"},
    {"/usr/share/fonts/freefont-ttf/FreeMono.ttf", "FreeMono"},
};

constexpr const char *defaultFontFile = "LinBiolinum_RB.ttf";
constexpr const char *defaultFontFolder = "data/core/fonts/";
constexpr const char *defaultFontFamily = "Linux Biolinum O:style=Bold";

// Passing null to printf's %s is undefined, so the traces print a word instead.
const char *orNull(const char *text) {
  return text != nullptr ? text : "null";
}

const char *orNull(const std::string &text) {
  return text.empty() ? "null" : text.c_str();
}

// Does nothing once a file is chosen, except for its trace.
void candidateStep(std::string &chosen, const char *file, const char *family) {
  // An empty result doubles as the mark for nothing chosen yet; a file is tried before its family.
  if (chosen.empty() && file != nullptr && *file != '\0' && fileExists(file)) {
    chosen = file;
    if (RuntimeFlags::verbose) printf("#1 candidate font file exists [%s]\n", chosen.c_str());
  }
  if (RuntimeFlags::verbose) {
    printf("#1 Searching for font file [%s] result [%s]\n", orNull(file), orNull(chosen));
  }
  if (chosen.empty() && family != nullptr && *family != '\0') {
    if (RuntimeFlags::verbose) {
      printf("#2 Searching for font [%s] family [%s]\n", orNull(chosen), family);
    }
    const std::string found = findFontFamily(nullptr, family);
    if (!found.empty()) {
      if (RuntimeFlags::verbose) printf("#2 candidate font file found [%s]\n", found.c_str());
      // A path from the family lookup counts only if the file is there.
      if (fileExists(found)) {
        chosen = found;
        if (RuntimeFlags::verbose) {
          printf("#2 candidate font file has been set[%s]\n", chosen.c_str());
        }
      }
    }
    if (RuntimeFlags::verbose) {
      printf("#2 Searching for font family [%s] result [%s]\n", family, orNull(chosen));
    }
  }
}

// An environment variable counts as set only with a value: the language loader empties them.
const char *environmentValue(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

// Gives an empty string for all families, so candidateStep can settle on a candidate only through
// its file path.
std::string findFontFamily(const char * /*font*/, const char * /*fontFamily*/) {
  if (RuntimeFlags::verbose) printf("******************* NO FONT CONFIG ENABLED!\n");
  return "";
}

// Returns an empty string when no candidate exists, which callers must be ready for.
std::string findFontFile(const char *fontFile, const char *fontFamily) {
  std::string chosen;

  if ((fontFile != nullptr && *fontFile != '\0') || fontFamily != nullptr) {
    candidateStep(chosen, fontFile, fontFamily);
  }

  const char *environmentFile = environmentValue("KORVANE_FONT");
  const char *environmentFamily = environmentValue("KORVANE_FONT_FAMILY");
  if (environmentFile != nullptr || environmentFamily != nullptr) {
    // Declared outside the inner branch because candidateStep receives a pointer into it.
    std::string file;
    if (environmentFile != nullptr) {
      // With a custom path only the file name survives: the custom path "mods" and the value
      // "/opt/fonts/a.ttf" give "mods/a.ttf".
      file = fontSearchCustomPath.empty()
                 ? std::string(environmentFile)
                 : fontSearchCustomPath + "/" + getFileNameFromPath(environmentFile);
    }
    candidateStep(chosen, environmentFile != nullptr ? file.c_str() : nullptr, environmentFamily);
  }

  // With the data path "/srv/game/" this is "/srv/game/data/core/fonts/LinBiolinum_RB.ttf"; with
  // the custom path "mods" it is "mods/LinBiolinum_RB.ttf".
  const std::string dataFont = fontSearchCustomPath.empty()
                                   ? fontSearchDataPath + defaultFontFolder + defaultFontFile
                                   : fontSearchCustomPath + "/" + defaultFontFile;
  candidateStep(chosen, dataFont.c_str(), defaultFontFamily);

  // The loop runs to the end even after a choice, so a verbose trace lists the whole table.
  for (const SystemFont &font : systemFonts) candidateStep(chosen, font.file, font.family);

  if (RuntimeFlags::verbose) printf("Final selection of font file is [%s]\n", orNull(chosen));
  return chosen;
}

}  // namespace Graphics
}  // namespace Shared
