#include "toolkit/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "platform/common/korvane_runtime_error.h"
#include "toolkit/content_file.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

namespace {

// Frames handed to the encoder at a time: any size serves, this one keeps its buffer small.
constexpr std::size_t chunkFrames = 4096;
// Samples are scaled to the encoder's -1..1 by the 16-bit range.
constexpr float pcm16Range = 32768.0f;

// libvorbis's and libogg's states, cleared in the reverse order of their set-up.
class Encoder {
 public:
  Encoder(int channels, long samplesPerSecond, const OggSettings &settings) {
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, samplesPerSecond, settings.quality) != 0) {
      vorbis_info_clear(&info);
      KORVANE_THROW(" The Vorbis encoder refuses %d channels at %ld Hz and quality %g", channels,
                    samplesPerSecond, static_cast<double>(settings.quality));
    }
    vorbis_comment_init(&comment);
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_init(&stream, settings.serialNumber);
  }
  ~Encoder() {
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  // The three header packets, each on a page of its own so that audio starts on a fresh page.
  void headers() {
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    pages(true);
  }

  // frames of interleaved samples; 0 frames marks the end of the sound.
  void audio(const int16_t *samples, std::size_t frames, int channels, bool pagePerPacket) {
    if (frames == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(frames));
      for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] =
              samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] /
              pcm16Range;
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        pages(pagePerPacket);
      }
    }
  }

  // The pages that are ready; flush ends the current page even when it is not full.
  void pages(bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
      out.append(reinterpret_cast<const char *>(page.header),
                 static_cast<std::size_t>(page.header_len));
      out.append(reinterpret_cast<const char *>(page.body),
                 static_cast<std::size_t>(page.body_len));
    }
  }

  std::string out;

 private:
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
};

}  // namespace

std::string oggBytes(const std::vector<int16_t> &interleaved, int channels, long samplesPerSecond,
                     const OggSettings &settings) {
  if (channels < 1 || interleaved.size() % static_cast<std::size_t>(channels) != 0) {
    KORVANE_THROW(" A sound of %zu samples in %d channels", interleaved.size(), channels);
  }
  Encoder encoder(channels, samplesPerSecond, settings);
  encoder.headers();
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(chunkFrames, frames - done);
    encoder.audio(interleaved.data() + done * static_cast<std::size_t>(channels), n, channels,
                  settings.pagePerPacket);
    done += n;
  }
  encoder.audio(nullptr, 0, channels, settings.pagePerPacket);
  encoder.pages(true);
  return std::move(encoder.out);
}

std::string oggBytes(const SampleBuffer &buffer, const OggSettings &settings) {
  return oggBytes(toPcm16(buffer), buffer.channels, static_cast<long>(buffer.samplesPerSecond),
                  settings);
}

void writeOgg(const std::string &path, const SampleBuffer &buffer, const OggSettings &settings) {
  writeContentFile(path, oggBytes(buffer, settings));
}

}  // namespace KorvaneContent
