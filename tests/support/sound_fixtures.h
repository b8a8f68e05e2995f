// Sound files made in code for the sound tests and benchmarks: RIFF WAV pieces assembled byte by
// byte (well-formed or lying), and Ogg Vorbis files. The file layouts themselves are the content
// toolkit's writers'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KorvaneTest {

std::string le16(uint16_t value);
std::string le32(uint32_t value);

// A RIFF chunk: identifier, size, body and the pad byte of an odd size.
std::string riffChunk(const std::string &id, const std::string &body);
// The same with a size field of the caller's choosing (for lying sizes); no pad byte.
std::string riffChunkWithSize(const std::string &id, uint32_t size, const std::string &body);
// "RIFF", the size, "WAVE", then the chunks.
std::string riffWave(const std::string &chunks);
// The body of a PCM format chunk of 16 bytes; extraBytes > 0 adds the extension size field
// (and extraBytes - 2 bytes after it), giving the 18- and 40-byte forms.
std::string wavFormatBody(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                          uint16_t extraBytes = 0);
// The plain 44-byte-header file: "fmt " and "data" only.
std::string wavFile(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                    const std::string &pcm);
// n bytes of a pattern that never repeats within 251 bytes, starting at value start.
std::string patternBytes(std::size_t n, unsigned start = 0);

// Encodes interleaved 16-bit PCM (frames × channels values) as an Ogg Vorbis file of one page per
// audio packet. A claimedExtraFrames above 0 makes the last page claim that many frames more than
// it holds.
void writeOgg(const std::string &path, int channels, long samplesPerSecond,
              const std::vector<int16_t> &interleaved, float quality = 0.3f,
              int64_t claimedExtraFrames = 0);
// frames × channels samples of a sine of the given frequency at half of full scale.
std::vector<int16_t> sineWave(int channels, long samplesPerSecond, std::size_t frames,
                              double frequency);

}  // namespace KorvaneTest
