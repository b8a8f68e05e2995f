// Image files made by the tests: TGA and BMP by hand, PNG through libpng and JPEG through
// libjpeg, so that the readers meet files they did not write themselves.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace ImageFixtures {

using Bytes = std::vector<uint8_t>;

inline std::string text(const Bytes &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline void putLe(std::string &out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An uncompressed TGA: 18-byte header, then pixels as given (file order, blue-green-red).
inline std::string tga(int w, int h, int bits, const Bytes &pixels, int imageType = -1,
                       int idLength = 0) {
  std::string out;
  putLe(out, static_cast<uint64_t>(idLength), 1);
  putLe(out, 0, 1);
  putLe(out, static_cast<uint64_t>(imageType >= 0 ? imageType : (bits == 8 ? 3 : 2)), 1);
  putLe(out, 0, 2);
  putLe(out, 0, 2);
  putLe(out, 0, 1);
  putLe(out, 0, 2);
  putLe(out, 0, 2);
  putLe(out, static_cast<uint64_t>(w), 2);
  putLe(out, static_cast<uint64_t>(h), 2);
  putLe(out, static_cast<uint64_t>(bits), 1);
  putLe(out, bits == 32 ? 8 : 0, 1);
  return out + text(pixels);
}

// A BMP: both headers, then the pixel bytes as given (rows with their padding).
inline std::string bmp(int32_t w, int32_t h, const Bytes &pixels, int bits = 24) {
  std::string out = "BM";
  putLe(out, 54 + pixels.size(), 4);
  putLe(out, 0, 4);
  putLe(out, 54, 4);
  putLe(out, 40, 4);
  putLe(out, static_cast<uint32_t>(w), 4);
  putLe(out, static_cast<uint32_t>(h), 4);
  putLe(out, 1, 2);
  putLe(out, static_cast<uint64_t>(bits), 2);
  for (int i = 0; i < 6; ++i) putLe(out, 0, 4);
  return out + text(pixels);
}

struct PngImage {
  int w = 1;
  int h = 1;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // Rows top to bottom, in the file's sample layout (16-bit samples big-endian).
  Bytes rows;
  // For palette images: RGB entries and their alpha (tRNS).
  std::vector<png_color> palette;
  Bytes paletteAlpha;
};

inline void appendToString(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), size);
}

inline std::string png(const PngImage &image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("fixture PNG could not be written");
  png_set_write_fn(png, &out, appendToString, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.w), static_cast<png_uint_32>(image.h),
               image.bitDepth, image.colourType,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty()) {
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  }
  if (!image.paletteAlpha.empty()) {
    png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()),
                 nullptr);
  }
  png_write_info(png, info);
  const std::size_t rowBytes = image.rows.size() / static_cast<std::size_t>(image.h);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.h));
  for (int y = 0; y < image.h; ++y) {
    rows[y] = const_cast<png_bytep>(image.rows.data()) + y * rowBytes;
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Offsets into a PNG: the signature, then IHDR (length, type, 13 data bytes, CRC).
constexpr std::size_t pngIhdrData = 16;
constexpr std::size_t pngIhdrCrc = pngIhdrData + 13;

// Rewrites the IHDR size and its CRC, leaving everything else as it was.
inline std::string withPngSize(std::string file, uint32_t w, uint32_t h) {
  for (int i = 0; i < 4; ++i) {
    file[pngIhdrData + i] = static_cast<char>((w >> (24 - 8 * i)) & 0xFF);
    file[pngIhdrData + 4 + i] = static_cast<char>((h >> (24 - 8 * i)) & 0xFF);
  }
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(file.data()) + 12, 17);
  for (int i = 0; i < 4; ++i)
    file[pngIhdrCrc + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  return file;
}

// A baseline JPEG of w × h pixels of 1 (grey) or 3 (RGB) components, rows top to bottom.
inline std::string jpeg(int w, int h, int components, const Bytes &rows, int quality = 95) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(w) * components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows.data()) + info.next_scanline * rowBytes;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char *>(buffer), size);
  std::free(buffer);
  return out;
}

// The start-of-frame segment's height and width fields (big-endian) rewritten.
inline std::string withJpegSize(std::string file, uint16_t w, uint16_t h) {
  for (std::size_t i = 2; i + 9 < file.size(); ++i) {
    if (static_cast<uint8_t>(file[i]) == 0xFF && static_cast<uint8_t>(file[i + 1]) == 0xC0) {
      file[i + 5] = static_cast<char>(h >> 8);
      file[i + 6] = static_cast<char>(h & 0xFF);
      file[i + 7] = static_cast<char>(w >> 8);
      file[i + 8] = static_cast<char>(w & 0xFF);
      return file;
    }
  }
  throw std::runtime_error("fixture JPEG has no baseline frame header");
}

struct DecodedJpeg {
  int w = 0;
  int h = 0;
  int components = 0;
  Bytes rows;
};

// A bare libjpeg decode, rows top to bottom.
inline DecodedJpeg decodeJpeg(const std::string &file) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.data()), file.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  DecodedJpeg out;
  out.w = static_cast<int>(info.output_width);
  out.h = static_cast<int>(info.output_height);
  out.components = info.output_components;
  const std::size_t rowBytes = static_cast<std::size_t>(out.w) * out.components;
  out.rows.resize(rowBytes * out.h);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rows.data() + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

}  // namespace ImageFixtures
