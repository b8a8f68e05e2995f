// The readers that fill sounds from files, chosen by the file's extension through a registry:
// PCM WAV (RIFF container) and Ogg Vorbis.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "util/multi_factory.h"

struct OggVorbis_File;

namespace Shared {
namespace Util {
class ByteReader;
}

namespace Sound {

class SoundInfo;

class SoundFileLoader {
 public:
  virtual ~SoundFileLoader() = default;
  // Fills soundInfo and leaves the reader at the first PCM byte.
  virtual void open(const std::string &path, SoundInfo *soundInfo) = 0;
  // Copies up to size PCM bytes; returns how many (fewer only at the end of the data).
  virtual uint32_t read(uint8_t *samples, uint32_t size) = 0;
  // Safe to call on a reader that is closed already.
  virtual void close() = 0;
  // Back to the first PCM byte.
  virtual void restart() = 0;
  virtual std::string getFileName() = 0;
};

class WavSoundFileLoader : public SoundFileLoader {
 public:
  WavSoundFileLoader();
  ~WavSoundFileLoader() override;

  void open(const std::string &path, SoundInfo *soundInfo) override;
  uint32_t read(uint8_t *samples, uint32_t size) override;
  void close() override;
  void restart() override;
  std::string getFileName() override { return fileName; }

 private:
  [[noreturn]] void fail(const std::string &text);
  // A cursor from the file's current position to its end.
  void resetReader();

  std::string fileName;
  uint32_t dataOffset = 0;
  // The data chunk's size, cut to what the file holds.
  uint32_t dataSize = 0;
  // PCM bytes of the data chunk not yet read.
  uint32_t dataLeft = 0;
  std::FILE *file = nullptr;
  std::unique_ptr<Shared::Util::ByteReader> reader;
};

class OggSoundFileLoader : public SoundFileLoader {
 public:
  OggSoundFileLoader();
  ~OggSoundFileLoader() override;

  void open(const std::string &path, SoundInfo *soundInfo) override;
  uint32_t read(uint8_t *samples, uint32_t size) override;
  void close() override;
  void restart() override;
  std::string getFileName() override { return fileName; }

 private:
  // Owns the file handle once opened.
  OggVorbis_File *vf = nullptr;
  std::FILE *f = nullptr;
  std::string fileName;
};

// Keys are the text after the path's last '.', unchanged: "wav" and "ogg".
class SoundFileLoaderFactory : public Shared::Util::MultiFactory<SoundFileLoader> {
 public:
  static SoundFileLoaderFactory &getInstance();

 private:
  SoundFileLoaderFactory();
};

}  // namespace Sound
}  // namespace Shared
