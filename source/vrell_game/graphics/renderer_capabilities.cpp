// What the renderer asks of the OpenGL driver: the checks that refuse a driver the game cannot
// run on, the first-run settings that suit it, and its description for the information screen.
#include <cstdio>
#include <string>

#include "global/config.h"
#include "global/lang.h"
#include "graphics/gl/driver_queries.h"
#include "graphics/renderer.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Gl::DriverQueries;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;

namespace {

// Shadows draw the scene's texture, the shadow map and the light on three texture units.
constexpr int textureUnitsForShadows = 3;
// The information text breaks a long extension list at the first space after this many
// characters of a line.
constexpr int extensionLineLength = 120;
// The same indent starts the lines of getGlInfo and the continuation lines of wrapExtensionList,
// so wrapped lists line up with their first line.
const char *const infoIndent = "   ";

// A driver can hand back a null string, and building a std::string from null is undefined, so
// driver text passes through here before it is joined to anything.
std::string orMissing(const char *text) {
  return text != nullptr ? std::string(text) : std::string("?");
}

// The first line of both version errors.
std::string versionLine(const DriverQueries &driver) {
  return "Your system supports OpenGL version \"" + orMissing(driver.getVersion()) + "\"\n";
}

// Copies the list character by character and adds a break only after a space, so an extension name
// is never split, however long it is. The space stays at the end of the broken line. A null list
// gives "?", an empty one gives empty text.
std::string wrapExtensionList(const char *list) {
  if (list == nullptr) return "?";
  std::string wrapped;
  int lineLength = 0;
  for (const char *c = list; *c != '\0'; ++c) {
    wrapped += *c;
    // The counter is compared before it is raised. On the first line the 122nd character is the
    // earliest that can break, since it sees 121. After a break the counter is already 1 at the
    // next character, so there the 121st can.
    if (lineLength > extensionLineLength && *c == ' ') {
      wrapped += "\n";
      wrapped += infoIndent;
      lineLength = 0;
    }
    ++lineLength;
  }
  return wrapped;
}

}  // namespace

// Refuses a driver by throwing, and returns normally when the game can run. The tests go from the
// most basic need to the narrowest, so the player reads about the first thing that is missing.
void Renderer::checkGlCaps() {
  if (RuntimeFlags::headless) return;
  const DriverQueries &driver = DriverQueries::getInstance();
  if (!driver.hasActiveTexture()) {
    throw korvane_runtime_error(versionLine(driver) +
                                "Korvane needs a version that supports\n"
                                "glActiveTexture (OpenGL 1.3) or the ARB_multitexture extension.");
  }
  if (!driver.isVersionSupported("GL_VERSION_1_3")) {
    throw korvane_runtime_error(versionLine(driver) +
                                "Korvane needs at least version 1.3 to work\n"
                                "You may solve this problem by installing your latest video card "
                                "drivers");
  }
  // Crossbar texture combining became part of core OpenGL in 1.4, so the extension is asked for by
  // name only when the driver offers 1.3 but not 1.4.
  if (driver.isVersionSupported("GL_VERSION_1_4")) return;
  checkExtension("GL_ARB_texture_env_crossbar", "Korvane");
}

// Judges the shadow mode held in the shadows member, so that must be set before this call. Both
// shadow modes need the three texture units, while only shadow mapping also needs the depth
// comparison of GL_ARB_shadow. With shadows disabled nothing is checked.
void Renderer::checkGlOptionalCaps() {
  if (RuntimeFlags::headless) return;
  const DriverQueries &driver = DriverQueries::getInstance();
  if ((shadows == sProjected || shadows == sShadowMapping) &&
      driver.getMaxTextureUnits() < textureUnitsForShadows) {
    throw korvane_runtime_error(
        "Your system doesn't support 3 texture units, required for shadows");
  }
  if (shadows == sShadowMapping) checkExtension("GL_ARB_shadow", "Shadow Mapping");
}

// Throws when the extension is absent, with requiredFor naming the feature in the message. In
// verbose mode a location line is printed on entry and another after success, so a lone first line
// means a headless run or a throw.
void Renderer::checkExtension(const std::string &extension, const std::string &requiredFor) {
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_SHORT_FORMAT "\n", KORVANE_LOCATION_ARGS);
  }
  if (RuntimeFlags::headless) return;
  if (!DriverQueries::getInstance().isExtensionSupported(extension.c_str())) {
    throw korvane_runtime_error("OpenGL extension not supported: " + extension + ", required for " +
                                requiredFor);
  }
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_SHORT_FORMAT "\n", KORVANE_LOCATION_ARGS);
  }
}

// Writes the settings into Config and leaves them there; it does not touch the renderer's own
// members. A headless run changes no setting.
void Renderer::autoConfig() {
  if (RuntimeFlags::headless) return;
  const DriverQueries &driver = DriverQueries::getInstance();
  // Lower case makes the vendor searches independent of the driver's spelling. A missing vendor
  // becomes "?", which matches neither name.
  const std::string vendor = Shared::Util::toLowerCase(orMissing(driver.getVendor()));
  const bool isNvidia = vendor.find("nvidia") != std::string::npos;
  // Anywhere in the text, so also inside a longer word: "corporation" holds it.
  const bool isAti = vendor.find("ati") != std::string::npos;
  const bool hasShadowExtension = driver.isExtensionSupported("GL_ARB_shadow");

  Config &config = Config::getInstance();
  config.setBool("Textures3D", driver.isExtensionSupported("GL_EXT_texture3D"));
  // The choice follows what checkGlOptionalCaps demands, so a mode picked here passes that check
  // on the same driver. For example, an Nvidia driver with 2 units gets sDisabled, and another
  // vendor with 4 units and the extension stays at sProjected.
  Shadows chosen = sProjected;
  if (driver.getMaxTextureUnits() < textureUnitsForShadows) {
    chosen = sDisabled;
  } else if (isNvidia && hasShadowExtension) {
    chosen = sShadowMapping;
  }
  config.setString("Shadows", shadowsToStr(chosen));
  config.setInt("MaxLights", isAti ? 1 : 4);
  config.setString("Filter", "Bilinear");
}

// Each value becomes one indented line under a translated heading. Missing driver strings show as
// "?", and a headless run gives empty text without asking the driver.
std::string Renderer::getGlInfo() {
  if (RuntimeFlags::headless) return "";
  const DriverQueries &driver = DriverQueries::getInstance();
  Lang &lang = Lang::getInstance();
  auto line = [&](const char *key, const std::string &value) {
    return infoIndent + lang.get(key) + ": " + value + "\n";
  };
  std::string info = lang.get("OpenGlInfo") + ":\n";
  info += line("OpenGlVersion", orMissing(driver.getVersion()));
  info += line("OpenGlRenderer", orMissing(driver.getRenderer()));
  info += line("OpenGlVendor", orMissing(driver.getVendor()));
  info += line("OpenGlMaxLights", std::to_string(driver.getMaxLights()));
  info += line("OpenGlMaxTextureSize", std::to_string(driver.getMaxTextureSize()));
  info += line("OpenGlMaxTextureUnits", std::to_string(driver.getMaxTextureUnits()));
  info += line("OpenGlModelviewStack", std::to_string(driver.getModelviewStackDepth()));
  info += line("OpenGlProjectionStack", std::to_string(driver.getProjectionStackDepth()));
  return info;
}

// Kept apart from getGlInfo because the two extension lists can be very long. Each list starts
// with the indent that wrapExtensionList repeats after its breaks, and an empty line separates the
// two.
std::string Renderer::getGlMoreInfo() {
  if (RuntimeFlags::headless) return "";
  const DriverQueries &driver = DriverQueries::getInstance();
  Lang &lang = Lang::getInstance();
  std::string info = lang.get("OpenGlExtensions") + ":\n" + infoIndent;
  info += wrapExtensionList(driver.getExtensions());
  info += "\n\n" + lang.get("OpenGlPlatformExtensions") + ":\n" + infoIndent;
  info += wrapExtensionList(driver.getPlatformExtensions());
  return info;
}

}  // namespace Game
}  // namespace Vrell
