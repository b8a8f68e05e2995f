// Sound loading and streaming against their yardsticks: a static WAV load against one fread of
// the file, the Ogg stream reader against a bare vorbisfile loop, and the CPU share that
// updateStreams takes with four Ogg streams at the sound task's 25 ms period.
#include <benchmark/benchmark.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "sound/openal/sound_player_openal.h"
#include "sound/sound.h"
#include "support/sound_fixtures.h"

using KorvaneBench::Clock;
using KorvaneBench::freadSeconds;
using KorvaneBench::secondsSince;
using KorvaneBench::threadCpuSeconds;
using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Sound::OpenAL::SoundPlayerOpenAL;
using Shared::Sound::OpenAL::streamBufferBytes;

namespace {

constexpr long oggRate = 44100;
constexpr int oggChannels = 2;
constexpr std::size_t oggFrames = oggRate * 10;  // ten seconds
constexpr std::size_t wavBytes = 10u << 20;      // 10 MB of PCM
constexpr int streamPeriodMs = 25;               // the sound task's period

// The files live in a folder of their own for the life of the program.
struct Files {
  KorvaneBench::ScratchDir dir{"sound"};
  std::string wav = dir.file("ten_mb.wav");
  std::string ogg = dir.file("music.ogg");

  Files() {
    std::string pcm(wavBytes, '\0');
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>((i * 7919) >> 3);
    std::FILE *file = std::fopen(wav.c_str(), "wb");
    const std::string bytes = KorvaneTest::wavFile(2, 44100, 16, pcm);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    // Music-like content: a chord with a slow tremolo and a little noise, so that the decoder
    // works as hard as it does on real music.
    std::vector<int16_t> samples(oggFrames * oggChannels);
    unsigned noise = 12345;
    for (std::size_t i = 0; i < oggFrames; ++i) {
      const double t = static_cast<double>(i) / oggRate;
      for (int c = 0; c < oggChannels; ++c) {
        noise = noise * 1103515245u + 12345u;
        const double v = 6000 * std::sin(2 * M_PI * 220 * t) * (1 + 0.3 * std::sin(2 * M_PI * t)) +
                         4000 * std::sin(2 * M_PI * (330 + 2 * c) * t) +
                         3000 * std::sin(2 * M_PI * 554 * t) +
                         400.0 * (static_cast<int>(noise >> 16 & 0xff) - 128) / 128;
        samples[i * oggChannels + c] = static_cast<int16_t>(v);
      }
    }
    KorvaneTest::writeOgg(ogg, oggChannels, oggRate, samples, 0.5f);
  }
};

Files &files() {
  static Files instance;
  return instance;
}

void BM_StaticSoundLoadAgainstFread(benchmark::State &state) {
  const std::string &path = files().wav;
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
  double loadSeconds = 0, totalFreadSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point loadStart = Clock::now();
    {
      StaticSound sound;
      sound.load(path);
      benchmark::DoNotOptimize(sound.getSamples());
    }
    const double load = secondsSince(loadStart);
    const double yardstick = freadSeconds(path, size);

    loadSeconds += load;
    totalFreadSeconds += yardstick;
    state.SetIterationTime(load);
  }
  state.counters["load_ms"] = 1000 * loadSeconds / static_cast<double>(state.iterations());
  state.counters["fread_ms"] = 1000 * totalFreadSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = loadSeconds / totalFreadSeconds;  // goal: within 1.5
}
BENCHMARK(BM_StaticSoundLoadAgainstFread)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StrSoundReadAgainstOvRead(benchmark::State &state) {
  const std::string &path = files().ogg;
  std::vector<uint8_t> block(streamBufferBytes);
  StrSound sound;
  sound.open(path);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  OggVorbis_File bare{};
  if (ov_open(file, &bare, nullptr, 0) != 0) {
    state.SkipWithError("ov_open failed");
    return;
  }

  double readSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    // The whole file through each reader, in the player's block size.
    const Clock::time_point readStart = Clock::now();
    sound.restart();
    while (sound.read(block.data(), streamBufferBytes) == streamBufferBytes) {
    }
    const double read = secondsSince(readStart);

    const Clock::time_point bareStart = Clock::now();
    ov_raw_seek(&bare, 0);
    for (;;) {
      int section = 0;
      uint32_t filled = 0;
      long got = 0;
      while (filled < streamBufferBytes &&
             (got = ov_read(&bare, reinterpret_cast<char *>(block.data()) + filled,
                            static_cast<int>(streamBufferBytes - filled), 0, 2, 1, &section)) > 0) {
        filled += static_cast<uint32_t>(got);
      }
      if (filled < streamBufferBytes) break;
    }
    const double yardstick = secondsSince(bareStart);

    benchmark::DoNotOptimize(block.data());
    readSeconds += read;
    bareSeconds += yardstick;
    state.SetIterationTime(read);
  }
  ov_clear(&bare);
  state.counters["read_ms"] = 1000 * readSeconds / static_cast<double>(state.iterations());
  state.counters["ov_read_ms"] = 1000 * bareSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = readSeconds / bareSeconds;  // goal: within 1.2
}
BENCHMARK(BM_StrSoundReadAgainstOvRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// Four streams play on openal-soft's silent output, which consumes them in real time; the
// thread's CPU time inside updateStreams is set against the wall time of the run.
void BM_UpdateStreamsFourOggStreams(benchmark::State &state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  const std::string &path = files().ogg;
  SoundPlayerOpenAL player;
  const SoundPlayerParams params;
  if (!player.init(&params)) {
    state.SkipWithError("no OpenAL output");
    return;
  }
  std::vector<std::unique_ptr<StrSound>> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<StrSound>());
    streams.back()->open(path);
    streams.back()->setVolume(1.0f);
    player.play(streams.back().get());
  }

  const int periods = static_cast<int>(state.range(0));
  double cpuSeconds = 0, wallSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;
    for (int i = 0; i < periods; ++i) {
      const double before = threadCpuSeconds();
      player.updateStreams();
      cpuSeconds += threadCpuSeconds() - before;
      due += std::chrono::milliseconds(streamPeriodMs);
      std::this_thread::sleep_until(due);
    }
    wallSeconds += secondsSince(start);
  }
  player.end();
  state.counters["update_cpu_ms"] = 1000 * cpuSeconds;
  state.counters["wall_s"] = wallSeconds;
  state.counters["cpu_percent"] = 100 * cpuSeconds / wallSeconds;  // goal: under 5
}
// 240 periods: six seconds, in which each stream refills about five of its buffers.
BENCHMARK(BM_UpdateStreamsFourOggStreams)->Arg(240)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
