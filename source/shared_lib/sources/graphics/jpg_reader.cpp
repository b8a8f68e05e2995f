// jpeglib.h needs the declarations of FILE and size_t before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "graphics/image_readers.h"
#include "pixel_conversion.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

using namespace PixelConversion;
using Platform::korvane_runtime_error;

namespace {

// Files shorter than this are left to the other readers.
constexpr uint64_t jpegMinimumLength = 8;

struct JpegReadError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's standard handler would end the process; this one prints the message and jumps back
// into the step that called the library.
void onJpegReadError(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JpegReadError *>(info->err)->jump, 1);
}

// The whole file is in memory at once. A request for data after its end supplies an
// end-of-image marker and notes that the data ran out.
struct MemorySource {
  jpeg_source_mgr manager;
  bool ranOut;
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info) {
  static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
  auto *source = reinterpret_cast<MemorySource *>(info->src);
  source->ranOut = true;
  source->manager.next_input_byte = endOfImage;
  source->manager.bytes_in_buffer = sizeof(endOfImage);
  return TRUE;
}

void skipInputData(j_decompress_ptr info, long count) {
  jpeg_source_mgr *source = info->src;
  if (count <= 0) return;
  const std::size_t skipped = std::min(static_cast<std::size_t>(count), source->bytes_in_buffer);
  source->next_input_byte += skipped;
  source->bytes_in_buffer -= skipped;
}

void termSource(j_decompress_ptr) {}

// The steps that call into libjpeg. Its errors arrive by a long jump back into these frames, so
// nothing in them may need a destructor; false when libjpeg raised an error.
bool readJpegHeader(jpeg_decompress_struct *info, JpegReadError *error, MemorySource *source,
                    const uint8_t *data, std::size_t size, int *headerResult) {
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(info);
  // libjpeg's own work arrays (whole-image buffers of progressive files) are held to the pixmap
  // limit as well; beyond it the decoder fails instead of allocating.
  info->mem->max_memory_to_use = static_cast<long>(maxPixmapBytes);
  source->manager.init_source = initSource;
  source->manager.fill_input_buffer = fillInputBuffer;
  source->manager.skip_input_data = skipInputData;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = termSource;
  source->manager.next_input_byte = data;
  source->manager.bytes_in_buffer = size;
  source->ranOut = false;
  info->src = &source->manager;
  *headerResult = jpeg_read_header(info, TRUE);
  if (*headerResult == JPEG_HEADER_OK) jpeg_calc_output_dimensions(info);
  return true;
}

// Scanline after scanline into dest, the first into the last row. Through rowBuffer when the
// components differ from the file's.
bool decodeJpeg(jpeg_decompress_struct *info, JpegReadError *error, uint8_t *dest, int components,
                uint8_t *rowBuffer) {
  if (setjmp(error->jump)) return false;
  jpeg_start_decompress(info);
  const std::size_t width = info->output_width;
  const std::size_t destRow = width * static_cast<std::size_t>(components);
  while (info->output_scanline < info->output_height) {
    uint8_t *row = dest + (info->output_height - 1 - info->output_scanline) * destRow;
    JSAMPROW target = rowBuffer != nullptr ? rowBuffer : row;
    jpeg_read_scanlines(info, &target, 1);
    if (rowBuffer != nullptr) {
      convertPixels(rowBuffer, info->output_components, ChannelOrder::rgb, GreyRule::rounded, row,
                    components, width);
    }
  }
  return true;
}

bool finishJpeg(jpeg_decompress_struct *info, JpegReadError *error) {
  if (setjmp(error->jump)) return false;
  jpeg_finish_decompress(info);
  return true;
}

class JpegDecompressor {
 public:
  JpegDecompressor() {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegReadError;
  }
  JpegDecompressor(const JpegDecompressor &) = delete;
  JpegDecompressor &operator=(const JpegDecompressor &) = delete;
  ~JpegDecompressor() { jpeg_destroy_decompress(&info); }

  jpeg_decompress_struct info{};
  JpegReadError error{};
  MemorySource source{};
};

}  // namespace

JPGReader::JPGReader() : FileReader<Pixmap2D>({"jpg", "jpeg"}) {}

Pixmap2D *JPGReader::read(ReaderStream &stream, const std::string &path,
                          Pixmap2D *prototype) const {
  if (stream.failed()) return nullptr;
  Util::ByteReader &in = stream.bytes();
  const uint64_t length = in.remaining();
  if (length < jpegMinimumLength) return nullptr;
  std::vector<uint8_t> data(static_cast<std::size_t>(length));
  in.read(data.data(), data.size());
  if (data[0] != 0xFF || data[1] != 0xD8) {
    std::printf("0 = [%x] 1 = [%x]\n", data[0], data[1]);
    throw korvane_runtime_error(path + " is not a jpeg", true);
  }
  const std::string corrupt = path + " is a corrupt(1) jpeg";

  JpegDecompressor decoder;
  int headerResult = 0;
  if (!readJpegHeader(&decoder.info, &decoder.error, &decoder.source, data.data(), data.size(),
                      &headerResult) ||
      headerResult != JPEG_HEADER_OK) {
    throw korvane_runtime_error(corrupt, true);
  }
  const int fileComponents = decoder.info.output_components;
  const int width = static_cast<int>(decoder.info.output_width);
  const int height = static_cast<int>(decoder.info.output_height);
  const int components =
      prototype->getComponents() == -1 ? fileComponents : prototype->getComponents();
  Pixmap2D::checkDimensions(path, width, height, components);
  prototype->init(width, height, components);
  std::vector<uint8_t> rowBuffer;
  if (components != fileComponents) {
    rowBuffer.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(fileComponents));
  }
  if (!decodeJpeg(&decoder.info, &decoder.error, prototype->getPixels(), components,
                  rowBuffer.empty() ? nullptr : rowBuffer.data())) {
    throw korvane_runtime_error(corrupt, true);
  }
  // The data ended before the last scanline: the rest of the picture would be made up.
  if (decoder.source.ranOut) throw korvane_runtime_error(corrupt, true);
  if (!finishJpeg(&decoder.info, &decoder.error)) throw korvane_runtime_error(corrupt, true);
  return prototype;
}

}  // namespace Graphics
}  // namespace Shared
