// Whole files to a bare zlib stream (RFC 1950) and back: the saved game sent to a player who
// joins a running match. Despite the names of the two wrappers, no zip archive is involved.
#pragma once

#include <cstdint>
#include <string>

namespace Shared {
namespace PlatformCommon {

// The expanded saved game may not grow past this (bytes): the stream comes from a peer, and a
// few kilobytes of deflate data can expand to gigabytes. Saved games stay far below it.
constexpr int64_t maxExpandedFileBytes = int64_t{1} << 30;

// A command line: program name (not read), options, then mode ("c"/"C" compresses,
// "d"/"D" expands), input file and output file. Options: "-l<0..10>" compression level
// (default 9), "-m<bytes>" largest expanded output (default maxExpandedFileBytes). Returns 0 on
// success, 1 on any failure. The output is written beside the output path and put in its place
// on success only: a failed run leaves what was there (or nothing) as it was, a link there is
// replaced and never written through, and an output path that names the input is refused
// ("Output file is the input file!").
int runCompressionTool(int argc, const char *argv[]);

bool compressFileToZip(const std::string &inFile, const std::string &outFile, int compressionLevel);
bool extractFileFromZip(const std::string &inFile, const std::string &outFile,
                        int64_t maxOutputBytes = maxExpandedFileBytes);

}  // namespace PlatformCommon
}  // namespace Shared
