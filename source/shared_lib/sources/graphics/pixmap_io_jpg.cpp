// jpeglib.h needs the declarations of FILE and size_t before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <vector>

#include "graphics/pixmap_io.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;

namespace {

struct JpegWriteError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's standard handler would end the process; this one prints the message and jumps back
// into encodeJpeg.
void onJpegWriteError(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JpegWriteError *>(info->err)->jump, 1);
}

// Nothing in this frame or below it may need a destructor: errors arrive by a long jump. False
// when libjpeg raised an error.
bool encodeJpeg(jpeg_compress_struct *info, JpegWriteError *error, std::FILE *file, int w, int h,
                int inputComponents, JSAMPROW *rows) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(info);
  jpeg_stdio_dest(info, file);
  info->image_width = static_cast<JDIMENSION>(w);
  info->image_height = static_cast<JDIMENSION>(h);
  info->input_components = inputComponents;
  info->in_color_space = inputComponents == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // No quality is set: libjpeg's default applies.
  jpeg_set_defaults(info);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < info->image_height) {
    jpeg_write_scanlines(info, &rows[info->next_scanline], 1);
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

void PixmapIoJpg::openRead(const std::string &) {
  throw korvane_runtime_error("PixmapIoJpg::openRead not implemented!");
}

void PixmapIoJpg::read(uint8_t *, int) {
  throw korvane_runtime_error("PixmapIoJpg::read #2 not implemented!");
}

void PixmapIoJpg::read(uint8_t *) {
  throw korvane_runtime_error("PixmapIoJpg::read not implemented!");
}

void PixmapIoJpg::openWrite(const std::string &path, int w, int h, int components) {
  openForWriting(path, w, h, components);
}

void PixmapIoJpg::write(uint8_t *pixels) {
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t pixelBytes = static_cast<std::size_t>(components);
  // JPEG has no alpha: four components lose theirs, two keep only their grey.
  const int inputComponents = components >= 3 ? 3 : 1;
  std::vector<uint8_t> withoutAlpha;
  uint8_t *source = pixels;
  if (components == 4 || components == 2) {
    const std::size_t kept = static_cast<std::size_t>(inputComponents);
    withoutAlpha.resize(count * kept);
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t c = 0; c < kept; ++c)
        withoutAlpha[i * kept + c] = pixels[i * pixelBytes + c];
    }
    source = withoutAlpha.data();
  }
  const std::size_t rowBytes =
      static_cast<std::size_t>(w) * static_cast<std::size_t>(inputComponents);
  std::vector<uint8_t *> rows = bottomUpRows(source, rowBytes);

  jpeg_compress_struct info{};
  JpegWriteError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegWriteError;
  const bool written = encodeJpeg(&info, &error, file.get(), w, h, inputComponents, rows.data());
  jpeg_destroy_compress(&info);
  if (!written) throwWriteError();
}

}  // namespace Graphics
}  // namespace Shared
