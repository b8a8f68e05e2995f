#include "support/sound_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace KorvaneTest {

std::string le16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

std::string le32(uint32_t value) {
  return le16(static_cast<uint16_t>(value & 0xffff)) + le16(static_cast<uint16_t>(value >> 16));
}

std::string riffChunk(const std::string &id, const std::string &body) {
  std::string chunk = riffChunkWithSize(id, static_cast<uint32_t>(body.size()), body);
  if (body.size() % 2 != 0) chunk += '\0';
  return chunk;
}

std::string riffChunkWithSize(const std::string &id, uint32_t size, const std::string &body) {
  return id + le32(size) + body;
}

std::string riffWave(const std::string &chunks) {
  return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string wavFormatBody(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                          uint16_t extraBytes) {
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  std::string body = le16(1) + le16(channels) + le32(samplesPerSecond) +
                     le32(samplesPerSecond * blockAlign) + le16(blockAlign) + le16(bitsPerSample);
  if (extraBytes > 0) {
    body += le16(static_cast<uint16_t>(extraBytes - 2));
    body += std::string(extraBytes - 2, '\x5a');
  }
  return body;
}

std::string wavFile(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                    const std::string &pcm) {
  return riffWave(riffChunk("fmt ", wavFormatBody(channels, samplesPerSecond, bitsPerSample)) +
                  riffChunk("data", pcm));
}

std::string patternBytes(std::size_t n, unsigned start) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((start + i) % 251);
  return bytes;
}

namespace {

void writePages(ogg_stream_state &stream, std::FILE *file, bool flush,
                int64_t claimedExtraFrames = 0) {
  ogg_page page;
  while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
    if (claimedExtraFrames > 0 && ogg_page_eos(&page)) {
      // The granule position (little-endian, at byte 6) counts the frames up to the page's end.
      const int64_t granule = ogg_page_granulepos(&page) + claimedExtraFrames;
      for (int i = 0; i < 8; ++i)
        page.header[6 + i] = static_cast<unsigned char>(granule >> (8 * i));
      ogg_page_checksum_set(&page);
    }
    std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file);
    std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file);
  }
}

}  // namespace

void writeOgg(const std::string &path, int channels, long samplesPerSecond,
              const std::vector<int16_t> &interleaved, float quality, int64_t claimedExtraFrames) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, samplesPerSecond, quality) != 0) {
    std::fclose(file);
    throw std::runtime_error("vorbis encoder refused the format");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);

  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  writePages(stream, file, true);

  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t chunkFrames = 4096;
  std::size_t done = 0;
  for (;;) {
    const std::size_t n = std::min(chunkFrames, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] = interleaved[(done + i) * static_cast<std::size_t>(channels) +
                                     static_cast<std::size_t>(c)] /
                         32768.0f;
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        // A page per packet: even a short sound gets several pages, as the tests of cut and
        // lying files need.
        writePages(stream, file, true, claimedExtraFrames);
      }
    }
    if (n == 0) break;
  }
  writePages(stream, file, true, claimedExtraFrames);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  std::fclose(file);
}

std::vector<int16_t> sineWave(int channels, long samplesPerSecond, std::size_t frames,
                              double frequency) {
  std::vector<int16_t> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const double value =
        16384.0 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / samplesPerSecond);
    for (int c = 0; c < channels; ++c) {
      samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<int16_t>(std::lround(value));
    }
  }
  return samples;
}

}  // namespace KorvaneTest
