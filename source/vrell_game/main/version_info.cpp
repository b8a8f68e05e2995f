/*
 * Prints version facts about the program and its libraries to standard output. No state is kept
 * between the calls, so they can run in any order. SDL is asked both for its headers' version and
 * for that of the library in use, libcurl answers at run time, and Lua and Xerces are named by
 * constants from their headers.
 */
#include "main/version_info.h"

#include <SDL/SDL.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <lua.hpp>
#include <xercesc/util/XercesVersion.hpp>

#include "facilities/game_util.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"

namespace Vrell {
namespace Game {

namespace {
// The value whose round trip through the common (network) byte order the verbose header shows.
constexpr int endianProbeValue = 111;
// The protocol list breaks its line after every tenth name.
constexpr int protocolsPerLine = 10;
}  // namespace

void printVersionHeader(const char *programPath) {
  // A std::string must not be built from a null pointer, so a missing path gives an empty name.
  const std::string program =
      Shared::PlatformCommon::getFileNameFromPath(programPath != nullptr ? programPath : "");
  std::printf("%s %s", program.c_str(), getGameVersion().c_str());
  std::printf("\nCompiled using: %s on: %s platform: %s endianness: %s",
              getCompilerVersionText().c_str(), getBuildDateTime().c_str(),
              getPlatformName().c_str(), "little");
  if (Shared::Platform::RuntimeFlags::verbose) {
    // On a little-endian machine, network order turns 111 (0x0000006F) into 1862270976
    // (0x6F000000); the way back must give 111 again.
    const int toCommon = Shared::Util::toCommonEndian(endianProbeValue);
    std::printf("\nEndian value = %d", endianProbeValue);
    std::printf("\nEndian to common value = %d", toCommon);
    std::printf("\nEndian from common value = %d", Shared::Util::fromCommonEndian(toCommon));
    std::printf("\nint8 sizeof = %zu", sizeof(int8_t));
  }
  std::printf("\nSVN: [%s]", getRevisionString().c_str());
  std::printf(" - using STREFLOP %s - %s\n", "[SSE]", "[no-denormals]");
}

void printVersionTriple(const char *label, const SDL_version &version) {
  std::printf("%s %u.%u.%u\n", label, static_cast<unsigned>(version.major),
              static_cast<unsigned>(version.minor), static_cast<unsigned>(version.patch));
}

void printSdlInfo() {
  SDL_version compiled;
  // The macro copies the numbers in the headers, while SDL_Linked_Version asks the loaded library,
  // so the two lines can differ with a shared SDL.
  SDL_VERSION(&compiled);
  printVersionTriple("SDL compile-time version", compiled);
  printVersionTriple("SDL runtime version", *SDL_Linked_Version());
}

void printLuaInfo() {
  std::printf("LUA version: %s\n", LUA_RELEASE);
}

void printCurlInfo() {
  // The structure belongs to libcurl and must not be freed.
  const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
  std::printf("CURL version: %s [%s] SSL enabled: %d\n", info->version,
              info->ssl_version != nullptr ? info->ssl_version : "",
              (info->features & CURL_VERSION_SSL) != 0 ? 1 : 0);
  // The list ends at a null pointer; an empty one prints no label.
  if (info->protocols != nullptr && info->protocols[0] != nullptr) {
    std::printf("protocols: ");
    for (int index = 0; info->protocols[index] != nullptr; ++index) {
      std::printf("%s ", info->protocols[index]);
      // Index 0 is left out, so the first break follows index 10, the eleventh name, and later
      // breaks come ten names apart.
      if (index > 0 && index % protocolsPerLine == 0) std::printf("\n           ");
    }
    std::printf("\n");
  }
}

void printXercesInfo() {
  std::printf("XERCES version: %s\n", XERCES_FULLVERSIONDOT);
}

}  // namespace Game
}  // namespace Vrell
