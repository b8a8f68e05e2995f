// Sounds in memory: the PCM format record, sounds decoded whole (short effects) and sounds read
// piece by piece while they play (music, ambient loops). Once audio leaves the loaders it is
// little-endian signed 16-bit or unsigned 8-bit PCM.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Shared {
namespace Sound {

class SoundFileLoader;

class SoundInfo {
 public:
  virtual ~SoundInfo() = default;

  uint32_t getChannels() const { return channels; }
  uint32_t getSamplesPerSecond() const { return samplesPerSecond; }
  uint32_t getBitsPerSample() const { return bitsPerSample; }
  // Bytes of PCM data.
  uint32_t getSize() const { return size; }
  // WAV: the byte rate; Ogg: the stream's nominal bit rate.
  uint32_t getBitRate() const { return bitRate; }

  void setChannels(uint32_t value) { channels = value; }
  void setSamplesPerSecond(uint32_t value) { samplesPerSecond = value; }
  void setBitsPerSample(uint32_t value) { bitsPerSample = value; }
  void setSize(uint32_t value) { size = value; }
  void setBitRate(uint32_t value) { bitRate = value; }

 private:
  uint32_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t bitsPerSample = 0;
  uint32_t size = 0;
  uint32_t bitRate = 0;
};

class Sound {
 public:
  Sound();
  virtual ~Sound();
  Sound(const Sound &) = delete;
  Sound &operator=(const Sound &) = delete;

  const SoundInfo *getInfo() const { return &info; }
  // Linear gain 0..1; the game's sound renderer sets it before each play. Atomic: the main thread
  // writes it while the sound task may be reading it for a stream.
  float getVolume() const { return volume.load(std::memory_order_relaxed); }
  void setVolume(float value) { volume.store(value, std::memory_order_relaxed); }
  std::string getFileName() const { return fileName; }

 protected:
  // The reader for the path's extension, kept in soundFileLoader and opened on info.
  void openLoader(const std::string &path);
  void closeLoader();

  std::unique_ptr<SoundFileLoader> soundFileLoader;
  SoundInfo info;
  std::atomic<float> volume{0.0f};
  std::string fileName;
};

// Decoded whole at load; keeps no reader afterwards.
class StaticSound : public Sound {
 public:
  // Short effects are decoded whole; a file that decodes to more is refused at load.
  static constexpr std::size_t maxStaticSoundBytes = 256u << 20;

  ~StaticSound() override;

  // Decodes the whole file, at most maxStaticSoundBytes of it: getInfo()->getSize() becomes the
  // bytes that decoded, whatever the file's header claimed. A longer sound throws naming the file.
  void load(const std::string &path);
  void close();
  // Exactly getInfo()->getSize() bytes, or null before a load.
  const uint8_t *getSamples() const { return samples.get(); }

 private:
  std::unique_ptr<uint8_t[]> samples;
};

// Keeps its reader open for its whole life. When it runs out, a player goes on with next, or
// with the same sound again when next is null.
class StrSound : public Sound {
 public:
  ~StrSound() override;

  void open(const std::string &path);
  // Copies up to size PCM bytes; fewer only at the end of the data (0 in headless mode).
  uint32_t read(uint8_t *samples, uint32_t size);
  void restart();
  void close();

  StrSound *getNext() const { return next; }
  void setNext(StrSound *value) { next = value; }

 private:
  StrSound *next = nullptr;
};

}  // namespace Sound
}  // namespace Shared
