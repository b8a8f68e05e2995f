/*
 * Reads a directory listing into names, tests whether a name is a single path component, and
 * escapes a path for an FTP URL.
 */
#include "platform/posix/ftp_listing.h"

#include <cstring>

namespace Shared {
namespace PlatformCommon {

// Appends to names without clearing it and leaves the stream open for the caller.
void readDirectoryListing(FILE *listing, std::vector<std::string> &names) {
  if (listing == nullptr) return;
  std::string piece;
  int c = 0;
  for (;;) {
    piece.clear();
    // Read like a line reader with a buffer of ftpListingReadChars + 1: a piece ends after its
    // '\n' or when it is full.
    while (piece.size() < ftpListingReadChars && (c = std::fgetc(listing)) != EOF) {
      piece += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (piece.empty()) break;
    std::string name;
    name.reserve(piece.size());
    for (char ch : piece)
      if (ch != '\n' && ch != '\r') name += ch;
    // An empty line still adds an empty name, which isPlainRemoteName refuses.
    names.push_back(std::move(name));
    if (c == EOF) break;
  }
}

// The length 3 is given because the set includes a zero byte, where a plain literal would end.
bool isPlainRemoteName(const std::string &name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string escapeFtpUrlPath(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(path.size());
  // Unsigned, since a negative char would index outside hex. A space becomes "%20".
  for (unsigned char c : path) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    // Slashes stay as they are, so the path keeps its parts.
    if (unreserved || c == '/') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += hex[c >> 4];
      escaped += hex[c & 15];
    }
  }
  return escaped;
}

}  // namespace PlatformCommon
}  // namespace Shared
