// A name listing from a lobby host, as the download client reads it and checks each name.
// Oracles: no name holds a line end or is longer than one read; a name that passes the check
// stays one entry inside the folder it is put into; escaped for a URL, it holds only URL-safe
// characters and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/path_util.h"
#include "platform/posix/ftp_listing.h"

namespace {

using namespace Shared::PlatformCommon;

[[noreturn]] void finding(const std::string &message) {
  std::fprintf(stderr, "ftp listing fuzz: %s\n", message.c_str());
  std::abort();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decoded(const std::string &escaped) {
  std::string text;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      text += escaped[i];
      continue;
    }
    if (i + 2 >= escaped.size() || hexValue(escaped[i + 1]) < 0 || hexValue(escaped[i + 2]) < 0)
      finding("a broken escape: " + escaped);
    text += static_cast<char>(hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]));
    i += 2;
  }
  return text;
}

void checkName(const std::string &name) {
  if (name.find_first_of("\r\n") != std::string::npos) finding("a name with a line end");
  if (name.size() > ftpListingReadChars) finding("a name longer than one read");
  const std::string escaped = escapeFtpUrlPath(name);
  for (char c : escaped) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == '/';
    if (!safe) finding("an unescaped character in " + escaped);
  }
  if (decoded(escaped) != name) finding("an escape that does not decode back: " + escaped);
  if (!isPlainRemoteName(name)) return;
  std::string path = "tilesets/reeds/" + name;
  collapseDotSegments(path);
  if (getDirectoryFromPath(path) != "tilesets/reeds/" || getFileNameFromPath(path) != name)
    finding("a plain name that leaves its folder: " + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  FILE *listing = fmemopen(bytes.data(), bytes.size(), "rb");
  if (listing == nullptr) return 0;
  std::vector<std::string> names;
  readDirectoryListing(listing, names);
  std::fclose(listing);
  for (const std::string &name : names) checkName(name);
  return 0;
}
