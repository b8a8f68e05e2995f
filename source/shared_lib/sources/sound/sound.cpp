#include "sound/sound.h"

#include <cstring>

#include "platform/sdl/runtime_flags.h"
#include "sound/sound_file_loader.h"

namespace Shared {
namespace Sound {

using Shared::Platform::RuntimeFlags;

namespace {

// The registry key: what follows the last '.', the whole path when there is none.
std::string loaderKey(const std::string &path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(dot + 1);
}

}  // namespace

Sound::Sound() = default;
Sound::~Sound() = default;

void Sound::openLoader(const std::string &path) {
  soundFileLoader = SoundFileLoaderFactory::getInstance().create(loaderKey(path));
  soundFileLoader->open(path, &info);
}

void Sound::closeLoader() {
  if (soundFileLoader != nullptr) {
    soundFileLoader->close();
    soundFileLoader.reset();
  }
}

StaticSound::~StaticSound() {
  close();
}

void StaticSound::load(const std::string &path) {
  close();
  // The old format goes with the old samples, so a failed load leaves no size without samples.
  info = SoundInfo();
  fileName = path;
  if (RuntimeFlags::headless) return;

  openLoader(path);
  const uint32_t size = info.getSize();
  samples = std::make_unique_for_overwrite<uint8_t[]>(size);
  const uint32_t got = soundFileLoader->read(samples.get(), size);
  // A file shorter than its header says plays silence, never stale memory.
  if (got < size) std::memset(samples.get() + got, 0, size - got);
  closeLoader();
}

void StaticSound::close() {
  samples.reset();
  closeLoader();
}

StrSound::~StrSound() {
  close();
}

void StrSound::open(const std::string &path) {
  closeLoader();
  info = SoundInfo();
  fileName = path;
  if (RuntimeFlags::headless) return;
  openLoader(path);
}

uint32_t StrSound::read(uint8_t *samples, uint32_t size) {
  if (RuntimeFlags::headless || soundFileLoader == nullptr) return 0;
  return soundFileLoader->read(samples, size);
}

void StrSound::restart() {
  if (RuntimeFlags::headless || soundFileLoader == nullptr) return;
  soundFileLoader->restart();
}

void StrSound::close() {
  closeLoader();
}

}  // namespace Sound
}  // namespace Shared
