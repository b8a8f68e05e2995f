#include "sound/sound_file_loader.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/common/korvane_runtime_error.h"
#include "platform/win32/wide_path.h"
#include "sound/sound.h"
#include "util/byte_reader.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Sound {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::ByteReader;
using Shared::Util::SystemFlags;

namespace {

// Byte sizes of the RIFF layout.
constexpr uint64_t markerBytes = 4;
constexpr uint64_t chunkHeaderBytes = 8;  // identifier and size
// The PCM format fields every format chunk begins with: size, tag, channels, rate, byte rate,
// block align and bits per sample.
constexpr uint64_t pcmFormatBytes = 20;
constexpr uint32_t pcmFormatBodyBytes = 16;

// RIFF chunks of odd size are followed by one pad byte.
uint64_t paddedChunkBytes(uint64_t size) {
  return size + (size & 1);
}

bool readMarker(ByteReader &in, const char *expected) {
  char marker[markerBytes];
  in.read(marker, sizeof(marker));
  return std::memcmp(marker, expected, sizeof(marker)) == 0;
}

}  // namespace

// ===================== WAV =====================

WavSoundFileLoader::WavSoundFileLoader() = default;

WavSoundFileLoader::~WavSoundFileLoader() {
  close();
}

void WavSoundFileLoader::fail(const std::string &text) {
  close();
  throw korvane_runtime_error(text + fileName, true);
}

void WavSoundFileLoader::resetReader() {
  reader = std::make_unique<ByteReader>(file, fileName);
}

void WavSoundFileLoader::open(const std::string &path, SoundInfo *soundInfo) {
  close();
  fileName = path;
  file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail("Error opening wav file: ");
  resetReader();
  ByteReader &in = *reader;

  static const char notRiff[] = "Not a valid wav file (first four bytes are not RIFF):";
  static const char notWave[] = "Not a valid wav file (wave data don't start by WAVE): ";
  static const char notFmt[] = "Not a valid wav file (first sub-chunk Id is not fmt): ";
  static const char badSamples[] = "Error reading samples: ";

  if (in.remaining() < markerBytes || !readMarker(in, "RIFF")) fail(notRiff);
  // The RIFF size is not needed: the chunks are walked up to the end of the file.
  if (in.remaining() < 4 + markerBytes) fail(notWave);
  in.skip(4);
  if (!readMarker(in, "WAVE")) fail(notWave);
  if (in.remaining() < markerBytes || !readMarker(in, "fmt ")) fail(notFmt);

  if (in.remaining() < pcmFormatBytes) fail(badSamples);
  const uint32_t formatSize = in.u32();
  in.u16();  // format tag: a compressed file of 8 or 16 bits is taken as PCM
  const uint16_t channels = in.u16();
  const uint32_t samplesPerSecond = in.u32();
  in.u32();  // byte rate
  in.u16();  // block align
  const uint16_t bitsPerSample = in.u16();

  soundInfo->setChannels(channels);
  soundInfo->setSamplesPerSecond(samplesPerSecond);
  soundInfo->setBitsPerSample(bitsPerSample);
  soundInfo->setBitRate(static_cast<uint32_t>(channels) * bitsPerSample * samplesPerSecond >> 3);

  if (bitsPerSample != 8 && bitsPerSample != 16) fail("Bits per sample must be 8 or 16: ");

  // Longer format chunks (18 bytes with an empty extension, 40 for the extensible format) and
  // any chunk before the data (LIST, fact, ...) are stepped over by their sizes.
  const uint64_t formatRest =
      paddedChunkBytes(std::max(formatSize, pcmFormatBodyBytes)) - pcmFormatBodyBytes;
  if (formatRest > in.remaining()) fail(badSamples);
  in.skip(formatRest);
  for (;;) {
    if (in.remaining() < chunkHeaderBytes) fail(badSamples);
    const bool isData = readMarker(in, "data");
    const uint32_t chunkSize = in.u32();
    if (isData) {
      // A size beyond the end of the file is cut to what the file holds.
      dataSize = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, in.remaining()));
      break;
    }
    const uint64_t chunkBytes = paddedChunkBytes(chunkSize);
    if (chunkBytes > in.remaining()) fail(badSamples);
    in.skip(chunkBytes);
  }
  // Positions past 32 bits cannot be seeked back to by restart.
  if (in.offset() > UINT32_MAX) fail(badSamples);
  dataOffset = static_cast<uint32_t>(in.offset());
  dataLeft = dataSize;
  soundInfo->setSize(dataSize);
}

uint32_t WavSoundFileLoader::read(uint8_t *samples, uint32_t size) {
  if (reader == nullptr) return 0;
  // Reads stop at the end of the data chunk: chunks after it are not sound.
  const uint32_t wanted = std::min(size, dataLeft);
  const uint32_t got = static_cast<uint32_t>(reader->readSome(samples, wanted));
  dataLeft -= got;
  return got;
}

void WavSoundFileLoader::close() {
  reader.reset();
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
}

void WavSoundFileLoader::restart() {
  if (file == nullptr) return;
  std::clearerr(file);
  if (std::fseek(file, static_cast<long>(dataOffset), SEEK_SET) != 0) {
    // A file that cannot seek reads as ended, never from the wrong place.
    reader.reset();
    dataLeft = 0;
    return;
  }
  resetReader();
  dataLeft = dataSize;
}

// ===================== Ogg Vorbis =====================

namespace {

// vorbisfile's read request: little-endian, 16-bit words, signed.
constexpr int oggLittleEndian = 0;
constexpr int oggWordBytes = 2;
constexpr int oggSigned = 1;

}  // namespace

OggSoundFileLoader::OggSoundFileLoader() = default;

OggSoundFileLoader::~OggSoundFileLoader() {
  close();
}

void OggSoundFileLoader::open(const std::string &path, SoundInfo *soundInfo) {
  close();
  fileName = path;
  f = std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), "rb");
  if (f == nullptr) {
    throw korvane_runtime_error("Can't open ogg file: " + path, true);
  }
  vf = new (std::nothrow) OggVorbis_File();
  if (vf == nullptr) {
    std::fclose(f);
    f = nullptr;
    throw korvane_runtime_error("Can't create ogg object for file: " + path, true);
  }
  // On success the decoder owns the file handle; on failure it is still ours.
  if (ov_open(f, vf, nullptr, 0) != 0) {
    std::fclose(f);
    f = nullptr;
    delete vf;
    vf = nullptr;
    throw korvane_runtime_error("Can't read ogg header info for file: " + path, true);
  }
  const vorbis_info *vi = ov_info(vf, -1);
  const ogg_int64_t total = ov_pcm_total(vf, -1);
  if (vi == nullptr || total < 0) {
    close();
    throw korvane_runtime_error("Can't read ogg header info for file: " + path, true);
  }
  // The format keeps 32 bits of the sample count.
  const uint32_t samples = static_cast<uint32_t>(total);

  KORVANE_TRACE(SystemFlags::debugSound,
                " path = [%s] vi->version = %d, vi->channels = %d, vi->rate = %ld, "
                "vi->bitrate_upper = %ld, vi->bitrate_nominal = %ld, vi->bitrate_lower = %ld, "
                "vi->bitrate_window = %ld, samples = %zu\n",
                path.c_str(), vi->version, vi->channels, vi->rate, vi->bitrate_upper,
                vi->bitrate_nominal, vi->bitrate_lower, vi->bitrate_window,
                static_cast<std::size_t>(samples));

  soundInfo->setChannels(static_cast<uint32_t>(vi->channels));
  soundInfo->setSamplesPerSecond(static_cast<uint32_t>(vi->rate));
  soundInfo->setBitsPerSample(16);
  soundInfo->setSize(samples * static_cast<uint32_t>(vi->channels) * oggWordBytes);
  soundInfo->setBitRate(static_cast<uint32_t>(vi->bitrate_nominal));
}

uint32_t OggSoundFileLoader::read(uint8_t *samples, uint32_t size) {
  if (size == 0 || vf == nullptr) return 0;
  uint32_t total = 0;
  while (total < size) {
    int section = 0;
    const int request = static_cast<int>(std::min<uint32_t>(size - total, INT_MAX));
    const long got = ov_read(vf, reinterpret_cast<char *>(samples + total), request,
                             oggLittleEndian, oggWordBytes, oggSigned, &section);
    // A hole is a gap in the stream: the decoder goes on after it.
    if (got == OV_HOLE) continue;
    // The end of the stream, or data that cannot be decoded, ends the sound.
    if (got <= 0) break;
    total += static_cast<uint32_t>(got);
  }
  return total;
}

void OggSoundFileLoader::close() {
  if (vf != nullptr) {
    // Closes the file too.
    ov_clear(vf);
    delete vf;
    vf = nullptr;
    f = nullptr;
  }
}

void OggSoundFileLoader::restart() {
  if (vf != nullptr) ov_raw_seek(vf, 0);
}

// ===================== registry =====================

SoundFileLoaderFactory::SoundFileLoaderFactory() {
  registerType<WavSoundFileLoader>("wav");
  registerType<OggSoundFileLoader>("ogg");
}

SoundFileLoaderFactory &SoundFileLoaderFactory::getInstance() {
  static SoundFileLoaderFactory factory;
  return factory;
}

}  // namespace Sound
}  // namespace Shared
