// What the information options print: the version header that every normal start shows too, and
// the releases of the libraries this build uses.
#pragma once

#include <SDL/SDL_version.h>

namespace Vrell {
namespace Game {

// The program's file name (argv[0] without its folder) and version, the compiler, build date,
// platform and byte order, the revision and the floating-point mode; with "--verbose" also the
// byte-order checks.
void printVersionHeader(const char *programPath);

// "<label> major.minor.patch" and a line end.
void printVersionTriple(const char *label, const SDL_version &version);
// The SDL headers this build was compiled with and the SDL it runs with.
void printSdlInfo();
void printLuaInfo();
// libcurl's version, its TLS library and whether it speaks SSL, and its protocols.
void printCurlInfo();
void printXercesInfo();

}  // namespace Game
}  // namespace Vrell
