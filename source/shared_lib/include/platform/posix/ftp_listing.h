// What the download client takes from a remote file service: its name listings, the names in
// them and in requests, and those names put into FTP URLs. The host is a stranger's program, so
// every name is checked before it becomes part of a local path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace Shared {
namespace PlatformCommon {

// A listing line is read in parts of at most this many characters; a longer line gives several
// names.
constexpr std::size_t ftpListingReadChars = 4095;

// Appends the names of a name listing, one per line, with every '\n' and '\r' removed.
void readDirectoryListing(FILE *listing, std::vector<std::string> &names);

// Whether a name from the remote side may stand as one name inside a local folder: not empty,
// not "." or "..", and without '/', '\\' or a zero byte.
bool isPlainRemoteName(const std::string &name);

// A remote path with each '/'-separated segment percent-escaped (RFC 3986 unreserved characters
// stay), so that libcurl, which decodes them, asks the server for exactly these names.
std::string escapeFtpUrlPath(const std::string &path);

}  // namespace PlatformCommon
}  // namespace Shared
