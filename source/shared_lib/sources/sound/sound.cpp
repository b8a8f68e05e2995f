#include "sound/sound.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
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

// A file's header may claim any length (an Ogg's last page claims its sample count, 4 GiB is one
// byte of the file away): the buffer grows with what actually decodes, first by this much.
constexpr std::size_t firstReadBytes = 1u << 20;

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
  const std::size_t claimed = info.getSize();
  const std::size_t wanted = std::min(claimed, maxStaticSoundBytes);
  std::vector<uint8_t> pcm;
  while (pcm.size() < wanted) {
    const std::size_t have = pcm.size();
    const std::size_t step = std::min(std::max(have, firstReadBytes), wanted - have);
    pcm.reserve(have + step);
    pcm.resize(have + step);
    const uint32_t got = soundFileLoader->read(pcm.data() + have, static_cast<uint32_t>(step));
    pcm.resize(have + got);
    if (got < step) break;
  }
  // Room for a whole frame of any decoder: Ogg hands out whole frames only.
  uint8_t beyond[64];
  const bool tooLong = pcm.size() == maxStaticSoundBytes && claimed > maxStaticSoundBytes &&
                       soundFileLoader->read(beyond, sizeof(beyond)) > 0;
  closeLoader();
  if (tooLong) {
    info = SoundInfo();
    throw Shared::Platform::korvane_runtime_error(
        "Sound decodes to more than " + std::to_string(maxStaticSoundBytes) + " bytes: " + path,
        true);
  }
  // A file shorter than its header says is as long as what it holds.
  info.setSize(static_cast<uint32_t>(pcm.size()));
  samples = std::make_unique_for_overwrite<uint8_t[]>(pcm.size());
  std::copy(pcm.begin(), pcm.end(), samples.get());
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
