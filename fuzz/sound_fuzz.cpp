// The WAV and Ogg readers on hostile sound files (Ogg when the input begins with an Ogg page's
// "OggS", WAV otherwise): a static load, then a stream read to its end, restarted and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound.h"

namespace {

// A stream is read in the player's piece size up to this much, so that one input stays quick.
constexpr std::size_t streamPieceBytes = 16 * 1024;
constexpr std::size_t streamReadLimitBytes = 8 * 1024 * 1024;

void readStream(Shared::Sound::StrSound &stream) {
  std::vector<uint8_t> piece(streamPieceBytes);
  for (std::size_t total = 0; total < streamReadLimitBytes; total += piece.size()) {
    if (stream.read(piece.data(), static_cast<uint32_t>(piece.size())) < piece.size()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useFileReaders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
  const std::string path = KorvaneFuzz::writeInput(ogg ? "fuzzed.ogg" : "fuzzed.wav", data, size);
  try {
    Shared::Sound::StaticSound sound;
    sound.load(path);
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  try {
    Shared::Sound::StrSound stream;
    stream.open(path);
    readStream(stream);
    stream.restart();
    readStream(stream);
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  return 0;
}
