// Image loading through Pixmap2D::load against the bare work any loader must do on the same
// file: a libpng decode of a 1024 × 1024 RGBA PNG into one buffer, a libjpeg decode of a 1024 ×
// 1024 RGB JPEG into one buffer, and for a 1024 × 1024 32-bit TGA one fread of the file plus a
// blue-red swizzle loop. Each benchmark times both sides alternately in the same run and
// reports "ratio" = engine time / yardstick time (the goal is at most 1.5).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "graphics/pixmap.h"

using Shared::Graphics::Pixmap2D;
namespace fs = std::filesystem;

namespace {

constexpr int kSide = 1024;

// A picture with smooth areas and some grain, so that both codecs have real work.
std::vector<uint8_t> picture(int components) {
  std::mt19937 random(11);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * components);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int grain = static_cast<int>(random() % 16);
      const uint8_t value[4] = {uint8_t((x / 4 + grain) & 0xFF), uint8_t((y / 4 + grain) & 0xFF),
                                uint8_t(((x + y) / 8) & 0xFF), uint8_t(255 - (x / 8))};
      for (int c = 0; c < components; ++c) {
        pixels[(static_cast<std::size_t>(y) * kSide + x) * components + c] = value[c];
      }
    }
  }
  return pixels;
}

// The three files, written once through the engine's own writers, removed at exit.
struct BenchFiles {
  std::string dir;
  std::string png;
  std::string jpg;
  std::string tga;

  BenchFiles() {
    dir =
        (fs::temp_directory_path() / ("korvane_image_bench_" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    png = dir + "/image.png";
    jpg = dir + "/image.jpg";
    tga = dir + "/image.tga";
    for (int components : {4, 3}) {
      Pixmap2D pixmap(kSide, kSide, components);
      const std::vector<uint8_t> pixels = picture(components);
      std::copy(pixels.begin(), pixels.end(), pixmap.getPixels());
      if (components == 4) {
        pixmap.save(png);
        pixmap.save(tga);
      } else {
        pixmap.save(jpg);
      }
    }
  }
  ~BenchFiles() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const BenchFiles &files() {
  static const BenchFiles instance;
  return instance;
}

// Each yardstick returns a fresh, uninitialised result buffer, as the pixmap's is.
using Buffer = std::unique_ptr<uint8_t[]>;

Buffer barePngDecode(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_init_io(png, file);
  png_read_info(png, info);
  png_read_update_info(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  Buffer out(new uint8_t[rowBytes * h]);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 i = 0; i < h; ++i) rows[i] = out.get() + i * rowBytes;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

// The whole file in one fread, into a buffer kept from call to call: the yardstick pays for no
// allocation beyond its result (two fresh buffers per call would have glibc hand their pages
// back and fault them in again each time).
const uint8_t *readWhole(const std::string &path, std::size_t &size) {
  static std::vector<uint8_t> data;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  std::fseek(file, 0, SEEK_END);
  size = static_cast<std::size_t>(std::ftell(file));
  std::fseek(file, 0, SEEK_SET);
  if (data.size() < size) data.resize(size);
  if (std::fread(data.data(), 1, size, file) != size) std::abort();
  std::fclose(file);
  return data.data();
}

Buffer bareJpegDecode(const std::string &path) {
  std::size_t size = 0;
  const uint8_t *data = readWhole(path, size);
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * info.output_components;
  Buffer out(new uint8_t[rowBytes * info.output_height]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.get() + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

Buffer freadAndSwizzle(const std::string &path) {
  std::size_t size = 0;
  const uint8_t *data = readWhole(path, size);
  const std::size_t pixels = static_cast<std::size_t>(kSide) * kSide;
  Buffer out(new uint8_t[pixels * 4]);
  const uint8_t *in = data + 18;
  for (std::size_t i = 0; i < pixels; ++i, in += 4) {
    out[i * 4] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = in[3];
  }
  return out;
}

using Clock = std::chrono::steady_clock;

// Times the engine's load and the yardstick alternately and reports both and their ratio.
template <typename Yardstick>
void compare(benchmark::State &state, const std::string &path, Yardstick yardstick) {
  double engineSeconds = 0;
  double yardstickSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Pixmap2D pixmap;
    pixmap.load(path);
    benchmark::DoNotOptimize(pixmap.getPixels());
    const Clock::time_point middle = Clock::now();
    const Buffer buffer = yardstick(path);
    benchmark::DoNotOptimize(buffer.get());
    const Clock::time_point end = Clock::now();
    engineSeconds += std::chrono::duration<double>(middle - start).count();
    yardstickSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engineSeconds * 1000 / iterations;
  state.counters["yardstick_ms"] = yardstickSeconds * 1000 / iterations;
  state.counters["ratio"] = yardstickSeconds > 0 ? engineSeconds / yardstickSeconds : 0;
}

void BM_PngLoadAgainstBareLibpng(benchmark::State &state) {
  compare(state, files().png, barePngDecode);
}
BENCHMARK(BM_PngLoadAgainstBareLibpng)->Unit(benchmark::kMillisecond);

void BM_JpegLoadAgainstBareLibjpeg(benchmark::State &state) {
  compare(state, files().jpg, bareJpegDecode);
}
BENCHMARK(BM_JpegLoadAgainstBareLibjpeg)->Unit(benchmark::kMillisecond);

void BM_TgaLoadAgainstFreadAndSwizzle(benchmark::State &state) {
  compare(state, files().tga, freadAndSwizzle);
}
BENCHMARK(BM_TgaLoadAgainstFreadAndSwizzle)->Unit(benchmark::kMillisecond);

}  // namespace
