#include "platform/common/compression_tool.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/common/folder_operations.h"
#include "util/conversion.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Util::SystemFlags;

namespace {

// Files of any size up to the limit below pass through this much memory in each direction.
constexpr std::size_t bufferBytes = 1048576;
// Sizes and totals are 32-bit signed in the tool's reports and in the peers that made it.
constexpr int64_t maxInputFileBytes = std::numeric_limits<int32_t>::max();
constexpr int defaultLevel = 9;
// The tool's scale runs to 10 (its slowest, strongest setting); zlib's ends at 9.
constexpr int maxToolLevel = 10;

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

// Like atoi: "-lx" reads as level 0.
int parseLevel(const char *text) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (errno != 0 || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return -1;
  }
  return static_cast<int>(value);
}

bool parseByteLimit(const char *text, int64_t *limit) {
  if (*text == '\0') return false;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno != 0) return false;
  *limit = value;
  return true;
}

// Owns both files of a run. The output is written to a new file beside the output path, which
// takes the output's place only once the run has succeeded: a failed run leaves whatever was at
// the output path as it was (a good saved game must never give way to a half-written one), and a
// link there is replaced rather than written through.
class RunFiles {
 public:
  explicit RunFiles(const char *outPath) : outPath(outPath) {}
  ~RunFiles() {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) {
      std::fclose(out);
      std::remove(temporaryPath.c_str());
    }
  }
  RunFiles(const RunFiles &) = delete;
  RunFiles &operator=(const RunFiles &) = delete;

  bool openOutput() {
    const int descriptor = Shared::PlatformCommon::createFileBeside(outPath, temporaryPath);
    if (descriptor < 0) return false;
    out = fdopen(descriptor, "wb");
    if (out == nullptr) {
      ::close(descriptor);
      std::remove(temporaryPath.c_str());
    }
    return out != nullptr;
  }

  // Closes both and puts the output in place; false (and the output path untouched) when the
  // output could not be flushed or moved.
  bool closeAll() {
    std::fclose(in);
    in = nullptr;
    bool written = std::fclose(out) == 0;
    out = nullptr;
    if (written) written = std::rename(temporaryPath.c_str(), outPath) == 0;
    if (!written) std::remove(temporaryPath.c_str());
    return written;
  }

  FILE *in = nullptr;
  FILE *out = nullptr;

 private:
  const char *outPath;
  std::string temporaryPath;
};

// The input file itself, whatever path names it (a link, another spelling): writing the output
// there would destroy the input.
bool namesTheInput(FILE *in, const char *outPath) {
  struct stat inInfo, outInfo;
  return ::fstat(fileno(in), &inInfo) == 0 && ::stat(outPath, &outInfo) == 0 &&
         inInfo.st_dev == outInfo.st_dev && inInfo.st_ino == outInfo.st_ino;
}

bool isFolder(const char *path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// What tells the two directions apart: zlib's calls for them and the name they have in messages.
struct StreamKind {
  const char *name;  // "deflate" or "inflate"
  std::function<int(z_stream &)> init;
  std::function<int(z_stream &, bool inputDone)> step;
  int (*end)(z_stream *);
};

// Ends the stream on every way out of a run.
class ActiveStream {
 public:
  explicit ActiveStream(int (*end)(z_stream *)) : end(end) {}
  ~ActiveStream() {
    if (active) end(&stream);
  }
  z_stream stream{};
  bool active = false;

 private:
  int (*end)(z_stream *);
};

bool readPiece(FILE *in, std::vector<unsigned char> &buffer, int64_t &remaining, z_stream &stream) {
  const std::size_t piece =
      static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), remaining));
  if (std::fread(buffer.data(), 1, piece, in) != piece) {
    if (verbose()) std::printf("Failed reading from input file!\n");
    return false;
  }
  stream.next_in = buffer.data();
  stream.avail_in = static_cast<uInt>(piece);
  remaining -= static_cast<int64_t>(piece);
  return true;
}

bool writePiece(FILE *out, std::vector<unsigned char> &buffer, z_stream &stream) {
  const std::size_t filled = buffer.size() - stream.avail_out;
  if (std::fwrite(buffer.data(), 1, filled, out) != filled) {
    if (verbose()) std::printf("Failed writing to output file!\n");
    return false;
  }
  stream.next_out = buffer.data();
  stream.avail_out = static_cast<uInt>(buffer.size());
  return true;
}

// The common end of a run whose stream has finished: the output reaches the disk, then the totals.
int finishRun(RunFiles &files, uLong totalIn, uLong totalOut) {
  if (!files.closeAll()) {
    if (verbose()) std::printf("Failed writing to output file!\n");
    return 1;
  }
  if (verbose()) {
    std::printf("Total input bytes: %u\n", static_cast<unsigned>(totalIn));
    std::printf("Total output bytes: %u\n", static_cast<unsigned>(totalOut));
    std::printf("Success.\n");
  }
  return 0;
}

// The output may not grow past maxOutputBytes.
int runStream(RunFiles &files, int64_t inputSize, const StreamKind &kind, int64_t maxOutputBytes,
              std::vector<unsigned char> &inBuffer, std::vector<unsigned char> &outBuffer) {
  ActiveStream active(kind.end);
  z_stream &stream = active.stream;
  if (kind.init(stream) != Z_OK) {
    if (verbose()) std::printf("%sInit() failed!\n", kind.name);
    return 1;
  }
  active.active = true;
  stream.next_out = outBuffer.data();
  stream.avail_out = static_cast<uInt>(outBuffer.size());

  int64_t remaining = inputSize;
  for (;;) {
    if (stream.avail_in == 0 && remaining > 0 && !readPiece(files.in, inBuffer, remaining, stream))
      return 1;
    const int status = kind.step(stream, remaining == 0);
    // Checked before anything is written, so the file on disk never passes the limit.
    if (static_cast<uint64_t>(stream.total_out) > static_cast<uint64_t>(maxOutputBytes)) {
      std::printf("Decompressed output exceeds the limit of %lld bytes!\n",
                  static_cast<long long>(maxOutputBytes));
      return 1;
    }
    if ((status == Z_STREAM_END || stream.avail_out == 0) &&
        !writePiece(files.out, outBuffer, stream)) {
      return 1;
    }
    if (status == Z_STREAM_END) break;
    // Once the file is exhausted inside a stream being expanded, inflate cannot progress: a
    // truncated stream ends here.
    if (status != Z_OK) {
      if (verbose()) std::printf("%s() failed with status %i!\n", kind.name, status);
      return 1;
    }
  }
  const uLong totalIn = stream.total_in;
  const uLong totalOut = stream.total_out;
  active.active = false;
  if (kind.end(&stream) != Z_OK) {
    if (verbose()) std::printf("%sEnd() failed!\n", kind.name);
    return 1;
  }
  return finishRun(files, totalIn, totalOut);
}

int compress(RunFiles &files, int64_t inputSize, int level, std::vector<unsigned char> &inBuffer,
             std::vector<unsigned char> &outBuffer) {
  const StreamKind deflating{"deflate",
                             [level](z_stream &stream) {
                               return deflateInit(&stream, std::min(level, Z_BEST_COMPRESSION));
                             },
                             [](z_stream &stream, bool inputDone) {
                               return deflate(&stream, inputDone ? Z_FINISH : Z_NO_FLUSH);
                             },
                             deflateEnd};
  return runStream(files, inputSize, deflating, std::numeric_limits<int64_t>::max(), inBuffer,
                   outBuffer);
}

int expand(RunFiles &files, int64_t inputSize, int64_t maxOutputBytes,
           std::vector<unsigned char> &inBuffer, std::vector<unsigned char> &outBuffer) {
  const StreamKind inflating{"inflate", [](z_stream &stream) { return inflateInit(&stream); },
                             [](z_stream &stream, bool) { return inflate(&stream, Z_SYNC_FLUSH); },
                             inflateEnd};
  return runStream(files, inputSize, inflating, maxOutputBytes, inBuffer, outBuffer);
}

}  // namespace

int runCompressionTool(int argc, const char *argv[]) {
  if (verbose()) std::printf("zlib version: %s\n", zlibVersion());
  if (argc < 4) {
    if (verbose()) {
      std::printf("Usage: example3 [options] [mode:c or d] infile outfile\n");
      std::printf("\nModes:\n");
      std::printf("c - Compresses file infile to a zlib stream in file outfile\n");
      std::printf("d - Decompress zlib stream in file infile to file outfile\n");
      std::printf("\nOptions:\n");
      std::printf("-l[0-10] - Compression level, higher values are slower.\n");
    }
    return 1;
  }

  int level = defaultLevel;
  int64_t maxOutputBytes = maxExpandedFileBytes;
  int argIndex = 1;
  for (; argIndex < argc && argv[argIndex][0] == '-'; ++argIndex) {
    const char *option = argv[argIndex];
    if (option[1] == 'l') {
      level = parseLevel(option + 2);
      if (level < 0 || level > maxToolLevel) {
        if (verbose()) std::printf("Invalid level!\n");
        return 1;
      }
    } else if (option[1] == 'm' && parseByteLimit(option + 2, &maxOutputBytes)) {
      continue;
    } else {
      if (verbose()) std::printf("Invalid option: %s\n", option);
      return 1;
    }
  }
  const int fileArgs = argc - argIndex;
  if (fileArgs < 3) {
    if (verbose())
      std::printf("Must specify mode, input filename, and output filename after options!\n");
    return 1;
  }
  if (fileArgs > 3) {
    if (verbose()) std::printf("Too many filenames!\n");
    return 1;
  }
  const char mode = argv[argIndex][0];
  if (mode == '\0' || std::strchr("cCdD", mode) == nullptr) {
    if (verbose()) std::printf("Invalid mode!\n");
    return 1;
  }
  const char *inPath = argv[argIndex + 1];
  const char *outPath = argv[argIndex + 2];
  if (verbose()) {
    std::printf("Mode: %c, Level: %d\nInput File: \"%s\"\nOutput File: \"%s\"\n", mode, level,
                inPath, outPath);
  }

  RunFiles files(outPath);
  files.in = std::fopen(inPath, "rb");
  if (files.in == nullptr) {
    std::printf("Failed opening input file!\n");
    return 1;
  }
  if (fseeko(files.in, 0, SEEK_END) != 0) {
    std::printf("Failed opening input file!\n");
    return 1;
  }
  const off_t inputSize = ftello(files.in);
  if (inputSize < 0 || inputSize > maxInputFileBytes) {
    if (verbose()) std::printf("File is too large to be processed by this example.\n");
    return 1;
  }
  if (fseeko(files.in, 0, SEEK_SET) != 0) {
    std::printf("Failed opening input file!\n");
    return 1;
  }
  if (namesTheInput(files.in, outPath)) {
    std::printf("Output file is the input file!\n");
    return 1;
  }
  if (isFolder(outPath) || !files.openOutput()) {
    std::printf("Failed opening output file!\n");
    return 1;
  }
  if (verbose()) std::printf("Input file size: %u\n", static_cast<unsigned>(inputSize));

  std::vector<unsigned char> inBuffer(bufferBytes);
  std::vector<unsigned char> outBuffer(bufferBytes);
  if (mode == 'c' || mode == 'C') return compress(files, inputSize, level, inBuffer, outBuffer);
  return expand(files, inputSize, maxOutputBytes, inBuffer, outBuffer);
}

bool compressFileToZip(const std::string &inFile, const std::string &outFile,
                       int compressionLevel) {
  const std::string levelOption = "-l" + Shared::Util::formatInt64(compressionLevel);
  const char *argv[] = {"compressor", levelOption.c_str(), "c", inFile.c_str(), outFile.c_str()};
  return runCompressionTool(5, argv) == 0;
}

bool extractFileFromZip(const std::string &inFile, const std::string &outFile,
                        int64_t maxOutputBytes) {
  const std::string limitOption = "-m" + Shared::Util::formatInt64(maxOutputBytes);
  const char *argv[] = {"compressor", limitOption.c_str(), "d", inFile.c_str(), outFile.c_str()};
  return runCompressionTool(5, argv) == 0;
}

}  // namespace PlatformCommon
}  // namespace Shared
