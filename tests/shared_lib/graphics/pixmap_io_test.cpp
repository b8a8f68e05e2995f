// The image-file writers byte for byte, round trips through every format, the TGA and BMP
// streams' reading side and their errors, the one-row and slice loaders, and saves on two
// threads at once.
#include "graphics/pixmap_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "graphics/pixmap.h"
#include "image_fixtures.h"
#include "support/test_support.h"

using namespace Shared::Graphics;
using KorvaneTest::errorOf;
using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Saves generated pictures and compares the files with literal bytes or with what loads back, and
// feeds handmade TGA and BMP files to the readers. The helpers build the input (a counting pattern
// for exact layouts, a gradient for lossy formats) and reduce the results to byte vectors, a
// largest difference or a message without its trace. Errors are collected as text, so one test can
// check many failures in a row. Tests that touch files use the scratch directory under names of
// their own, apart from the deliberately absent paths and the full device.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// A w × h pixmap whose bytes count up from 1.
Pixmap2D counting(int w, int h, int components) {
  Pixmap2D pixmap(w, h, components);
  // Values wrap to 0 after 255, so bytes are distinct only in pictures of up to 256 bytes; the
  // largest one built here has 18.
  for (uint64_t i = 0; i < pixmap.getPixelByteCount(); ++i) {
    pixmap.getPixels()[i] = static_cast<uint8_t>(i + 1);
  }
  return pixmap;
}

// A smooth picture (JPEG keeps it within a few levels).
Pixmap2D gradient(int w, int h, int components) {
  Pixmap2D pixmap(w, h, components);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Both sides must be at least 2, since w - 1 and h - 1 are divisors. The fourth value falls
      // by one per column and would wrap beyond a width of 256. At w = 33, column 16 gets 16 * 255
      // / 32 = 127 as its first component.
      const uint8_t value[4] = {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)),
                                uint8_t((x + y) * 255 / (w + h - 2)), uint8_t(255 - x)};
      for (int c = 0; c < components; ++c)
        pixmap.getPixels()[(x + y * w) * components + c] = value[c];
    }
  }
  return pixmap;
}

std::vector<uint8_t> bytesOf(const Pixmap2D &pixmap) {
  return std::vector<uint8_t>(pixmap.getPixels(), pixmap.getPixels() + pixmap.getPixelByteCount());
}

int largestDifference(const Pixmap2D &a, const Pixmap2D &b) {
  int largest = 0;
  // Walks the length of the first pixmap only, so callers first assert that the sizes match. The
  // bytes are promoted to int before the subtraction, which lets a difference go negative before
  // abs.
  for (uint64_t i = 0; i < a.getPixelByteCount(); ++i) {
    largest = std::max(largest, std::abs(a.getPixels()[i] - b.getPixels()[i]));
  }
  return largest;
}

std::string withoutStackTrace(const std::string &text) {
  // Without a trace, find gives npos and substr returns the whole text, so plain messages pass
  // through unchanged.
  return text.substr(0, text.find("\nStack Trace:\n"));
}

}  // namespace

TEST(PixmapWriters, TgaFilesAreByteExact) {
  const std::string dir = scratchDir() + "tga/";
  std::filesystem::create_directories(dir);
  struct Case {
    int components;
    std::string expected;
  };
  // Colour pixels are stored blue first: the counted bytes 1, 2, 3 become 3, 2, 1. A fourth
  // component keeps its place, so 1, 2, 3, 4 becomes 3, 2, 1, 4, and a single component is written
  // as it is.
  const Case cases[] = {
      {3, bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0}) +
              bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10})},
      {4, bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8}) +
              bytes({3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16})},
      {1, bytes({0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0}) + bytes({1, 2, 3, 4})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.components);
    const std::string path = dir + std::to_string(c.components) + ".tga";
    counting(2, 2, c.components).save(path);
    EXPECT_EQ(readFile(path), c.expected);
  }
}

TEST(PixmapWriters, BmpRowsArePaddedToFourBytes) {
  const std::string path = scratchDir() + "padded.bmp";
  counting(3, 2, 3).save(path);
  // Three pixels take 9 bytes, so each row gets three zeros to reach 12. Two such rows after 54
  // header bytes make the 78 in the size field.
  const std::string expected =
      bytes({'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}) +
      bytes({40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0}) + std::string(24, '\0') +
      bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0});
  EXPECT_EQ(readFile(path), expected);
}

TEST(PixmapWriters, PngKeepsAlphaWhileBmpAndJpegDropIt) {
  // A second copy that is never saved: comparing the loaded PNG with it, not with the source,
  // would also show a writer that altered the pixmap it was given.
  const Pixmap2D rgba = gradient(16, 8, 4);
  Pixmap2D source = gradient(16, 8, 4);
  const std::string png = scratchDir() + "alpha.png";
  const std::string bmp = scratchDir() + "alpha.bmp";
  const std::string jpg = scratchDir() + "alpha.jpg";
  source.save(png);
  source.save(bmp);
  source.save(jpg);

  // Offset 25 follows the 8-byte signature, the chunk's length and type (8), width and height (8)
  // and the bit depth (1).
  EXPECT_EQ(readFile(png)[25], 6) << "colour type RGB with alpha";
  Pixmap2D back;
  back.load(png);
  EXPECT_EQ(back.getComponents(), 4);
  EXPECT_EQ(bytesOf(back), bytesOf(rgba));

  // A row of 16 * 3 = 48 bytes is already a multiple of four, so no padding enters the sum.
  EXPECT_EQ(readFile(bmp).size(), 54u + 16 * 8 * 3);
  // Asking for four components makes the loader supply the alpha that the file lacks, and it must
  // be opaque.
  Pixmap2D fromBmp(4);
  fromBmp.load(bmp);
  uint8_t pixel[4];
  fromBmp.getPixel(3, 5, pixel);
  EXPECT_EQ(pixel[3], 255);
  uint8_t original[4];
  rgba.getPixel(3, 5, original);
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), std::vector<uint8_t>(original, original + 3));

  EXPECT_EQ(ImageFixtures::decodeJpeg(readFile(jpg)).components, 3);
}

TEST(PixmapWriters, EveryFormatRoundTrips) {
  struct Case {
    const char *extension;
    int components;
    int tolerance;
  };
  // The lossless formats must match exactly; only JPEG gets a tolerance, in levels per byte. BMP
  // appears with three components alone because it drops alpha. The width of 33 gives 24-bit rows
  // of 99 bytes, so BMP padding is exercised as well.
  const Case cases[] = {{"tga", 1, 0}, {"tga", 3, 0}, {"tga", 4, 0}, {"bmp", 3, 0},  {"png", 1, 0},
                        {"png", 2, 0}, {"png", 3, 0}, {"png", 4, 0}, {"jpg", 3, 16}, {"jpg", 1, 8}};
  for (const Case &c : cases) {
    const std::string name = std::string(c.extension) + " " + std::to_string(c.components);
    SCOPED_TRACE(name);
    Pixmap2D source = gradient(33, 17, c.components);
    const std::string path =
        scratchDir() + "round" + std::to_string(c.components) + "." + c.extension;
    source.save(path);
    // The count is fixed before loading, so the loader has to deliver that many components rather
    // than choose.
    Pixmap2D back(c.components);
    back.load(path);
    // These must be assertions: the byte comparison below would read past the end of a smaller
    // result.
    ASSERT_EQ(back.getW(), 33);
    ASSERT_EQ(back.getH(), 17);
    ASSERT_EQ(back.getComponents(), c.components);
    EXPECT_EQ(back.getPath(), path);
    EXPECT_LE(largestDifference(source, back), c.tolerance);
  }
}

TEST(PixmapWriters, SaveChoosesByTheLowerCasedExtension) {
  Pixmap2D pixmap = counting(2, 2, 3);
  const std::string upper = scratchDir() + "SHOT.PNG";
  pixmap.save(upper);
  EXPECT_EQ(readFile(upper).substr(1, 3), "PNG");
  // The message quotes the extension as the caller wrote it, not in the lower case used for
  // matching.
  EXPECT_EQ(withoutStackTrace(errorOf([&] { pixmap.save(scratchDir() + "shot.GIF"); })),
            "Unknown pixmap extension: GIF");
  // The extension is judged before any file is created, so a refused save leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(scratchDir() + "shot.GIF"));
  Pixmap2D empty;
  EXPECT_THAT(errorOf([&] { empty.save(scratchDir() + "empty.png"); }),
              StartsWith("Can't save a pixmap without pixels: "));
}

TEST(PixmapWriters, OpenAndWriteFailuresNameTheFile) {
  const std::string missing = scratchDir() + "no/such/folder/";
  Pixmap2D small = counting(2, 2, 3);
  // Compared whole, because this message comes without a stack trace; those of the other three
  // formats carry one and are matched by prefix.
  EXPECT_EQ(errorOf([&] { small.save(missing + "a.tga"); }),
            "Can't open TGA file: " + missing + "a.tga");
  EXPECT_THAT(errorOf([&] { small.save(missing + "a.bmp"); }),
              StartsWith("Can't open BMP file for writing: " + missing + "a.bmp\nStack Trace:\n"));
  EXPECT_THAT(errorOf([&] { small.save(missing + "a.png"); }),
              StartsWith("Can't open PNG file for writing: " + missing + "a.png\nStack Trace:"));
  EXPECT_THAT(errorOf([&] { small.save(missing + "a.jpg"); }),
              StartsWith("Can't open JPG file for writing: " + missing + "a.jpg\nStack Trace:"));

  // Two components are refused by TGA, although PNG takes them in the round trip above.
  Pixmap2D twoComponents = counting(2, 2, 2);
  EXPECT_THAT(errorOf([&] { twoComponents.save(scratchDir() + "two.tga"); }),
              StartsWith("Can't write TGA file with 2 components: " + scratchDir() + "two.tga"));

  // A full disk shows when the writer's bytes go out, or at the latest when the file closes.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Skipping above leaves the checks before it counted; only the full-disk part depends on the
  // device.
  struct Writer {
    const char *format;
    std::function<std::unique_ptr<PixmapIo>()> make;
  };
  const Writer writers[] = {
      {"TGA", [] { return std::make_unique<PixmapIoTga>(); }},
      {"BMP", [] { return std::make_unique<PixmapIoBmp>(); }},
      {"PNG", [] { return std::make_unique<PixmapIoPng>(); }},
      {"JPG", [] { return std::make_unique<PixmapIoJpg>(); }},
  };
  for (const Writer &writer : writers) {
    // Small files fail only as they close, large ones while they are written.
    for (const int size : {2, 200}) {
      SCOPED_TRACE(std::string(writer.format) + " " + std::to_string(size));
      Pixmap2D pixmap = gradient(size, size, 3);
      std::unique_ptr<PixmapIo> io = writer.make();
      // Opening, writing and closing share one action because the error may surface in any of
      // them. At size 2 the pixels are 12 bytes, which can sit in a buffer until the close; at
      // size 200 they are 120000. Either way the message must be the same.
      const std::string error = errorOf([&] {
        io->openWrite("/dev/full", size, size, 3);
        io->write(pixmap.getPixels());
        io->close();
      });
      EXPECT_THAT(error,
                  StartsWith(std::string("Can't write ") + writer.format + " file: /dev/full"));
    }
  }
}

TEST(PixmapStreams, PngAndJpegCannotRead) {
  PixmapIoPng png;
  PixmapIoJpg jpg;
  uint8_t pixels[4];
  // Both overloads of read are covered; the one that takes a component count is the "#2" in the
  // message.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { png.openRead("x.png"); }, "PixmapIoPng::openRead not implemented!"},
      {[&] { png.read(pixels, 3); }, "PixmapIoPng::read #2 not implemented!"},
      {[&] { png.read(pixels); }, "PixmapIoPng::read not implemented!"},
      {[&] { jpg.openRead("x.jpg"); }, "PixmapIoJpg::openRead not implemented!"},
      {[&] { jpg.read(pixels, 3); }, "PixmapIoJpg::read #2 not implemented!"},
      {[&] { jpg.read(pixels); }, "PixmapIoJpg::read not implemented!"},
  };
  for (const auto &[action, text] : cases) {
    EXPECT_THAT(errorOf(action), StartsWith(text + "\nStack Trace:\n"));
  }
}

TEST(PixmapStreams, TgaAndBmpHeadersAreReadBackAndChecked) {
  PixmapIoTga tga;
  // Three pixels of 32 bits need 12 bytes, and all are 7, so the check on the converted pixels
  // below does not depend on which component is kept.
  tga.openRead(writeFile(scratchDir() + "io.tga",
                         ImageFixtures::tga(3, 1, 32, ImageFixtures::Bytes(12, 7))));
  EXPECT_EQ(tga.getW(), 3);
  EXPECT_EQ(tga.getH(), 1);
  EXPECT_EQ(tga.getComponents(), 4);
  uint8_t grey[3];
  // One component is requested from a file that has four, so the buffer needs just one byte per
  // pixel.
  tga.read(grey, 1);
  EXPECT_EQ(grey[2], 7);

  PixmapIoBmp bmp;
  bmp.openRead(
      writeFile(scratchDir() + "io.bmp", ImageFixtures::bmp(1, 2, {1, 2, 3, 0, 4, 5, 6, 0})));
  EXPECT_EQ(bmp.getComponents(), 3);
  uint8_t rgb[6];
  bmp.read(rgb);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

  const std::string deep =
      writeFile(scratchDir() + "deep.bmp", ImageFixtures::bmp(1, 1, {1, 2, 3, 4}, 32));
  PixmapIoBmp thirtyTwo;
  EXPECT_EQ(errorOf([&] { thirtyTwo.openRead(deep); }), deep + " is not a 24 bit bitmap");
  PixmapIoBmp absent;
  EXPECT_EQ(errorOf([&] { absent.openRead("absent.bmp"); }), "Can't open BMP file: absent.bmp");

  // The TGA stream wraps each error with its source file and line.
  const std::regex wrapped(R"(^Error in \[pixmap_io_tga\.cpp\] on line: \d+ msg: )");
  PixmapIoTga missing;
  const std::string notThere = errorOf([&] { missing.openRead("absent.tga"); });
  // The pattern is anchored at the start and accepts any line number, so edits to the reader's
  // source do not break the test.
  EXPECT_TRUE(std::regex_search(notThere, wrapped)) << notThere;
  EXPECT_THAT(notThere, testing::EndsWith("msg: Can't open TGA file: absent.tga\n"));

  const std::string rle =
      writeFile(scratchDir() + "rle.tga", ImageFixtures::tga(1, 1, 24, {1, 2, 3}, 10));
  PixmapIoTga compressed;
  // The refusal comes from openRead, before any pixel is asked for.
  EXPECT_THAT(errorOf([&] { compressed.openRead(rle); }),
              testing::EndsWith("msg: " + rle +
                                ": only uncompressed BW and RGB targa images are supported\n"));

  // A file shorter than its header promises fails before anyone allocates for its pixels.
  const std::string cut =
      writeFile(scratchDir() + "cut.tga", ImageFixtures::tga(4, 1, 24, {1, 2, 3, 4, 5}));
  PixmapIoTga shortFile;
  // The header promises 4 * 1 * 3 = 12 bytes and 5 follow it; the 5 is the count the message
  // reports.
  const std::string shortError = errorOf([&] { shortFile.openRead(cut); });
  EXPECT_TRUE(std::regex_search(shortError, wrapped)) << shortError;
  EXPECT_TRUE(std::regex_search(shortError,
                                std::regex(R"(msg: fread returned wrong size = 5 on line: \d+\.)")))
      << shortError;
  EXPECT_THAT(shortError, HasSubstr("\nStack Trace:\n"));
  // First and last occurrence coincide when there is exactly one, but also when there is none
  // (npos on both sides), so the check above for its presence is needed too.
  EXPECT_EQ(shortError.find("\nStack Trace:\n"), shortError.rfind("\nStack Trace:\n"))
      << "one stack trace, not two";
}

TEST(PixmapRows, OneRowLoadsFromEitherOrientation) {
  ImageFixtures::Bytes column;
  // Each row is one grey pixel, its value being the row number, plus one byte of padding.
  for (int i = 0; i < 16; ++i) column.insert(column.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  const std::string tall = writeFile(scratchDir() + "tall.bmp", ImageFixtures::bmp(1, 16, column));
  Pixmap1D row;
  row.load(tall);
  // The 1 x 16 column is turned into a row: its height becomes the width, and the last pixel
  // starts at byte 45.
  EXPECT_EQ(row.getW(), 16);
  EXPECT_EQ(row.getComponents(), 3);
  EXPECT_EQ(row.getPixels()[15 * 3], 15);
  EXPECT_EQ(row.getPath(), tall);

  const std::string wide = writeFile(scratchDir() + "wide.tga",
                                     ImageFixtures::tga(4, 1, 32, ImageFixtures::Bytes(16, 1)));
  Pixmap1D fromTga;
  fromTga.load(wide);
  EXPECT_EQ(fromTga.getW(), 4);
  EXPECT_EQ(fromTga.getComponents(), 4) << "the file's count";

  // 16 x 4 is a well-formed image without a side of length 1, so only the shape can be at fault.
  const std::string square = writeFile(scratchDir() + "square.bmp",
                                       ImageFixtures::bmp(16, 4, ImageFixtures::Bytes(16 * 3 * 4)));
  Pixmap1D refused;
  EXPECT_EQ(withoutStackTrace(errorOf([&] { refused.load(square); })),
            "One of the texture dimensions must be 1");
  // Unlike save, this loader does not lower the case of the extension. The file is never created,
  // so the name alone must be enough to refuse it.
  EXPECT_EQ(withoutStackTrace(errorOf([&] { refused.load(scratchDir() + "ramp.TGA"); })),
            "Unknown pixmap extension: TGA");

  // A row that already has its length takes only images of that length.
  Pixmap1D fixed(8, 3);
  EXPECT_EQ(errorOf([&] { fixed.load(tall); }),
            tall + ": the image of 1 x 16 does not fit the pixmap of 8 x 1");
}

TEST(PixmapSlices, ABmpSliceFillsOnlyItsSlice) {
  const std::string path =
      writeFile(scratchDir() + "slice.bmp",
                ImageFixtures::bmp(2, 2, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  Pixmap3D volume(2, 2, 3, 3);
  // The filler shows any write outside the chosen slice. One slice is 2 * 2 * 3 = 12 bytes, so
  // slice 1 covers bytes 12 to 23 and both neighbours must keep 0xEE.
  std::memset(volume.getPixels(), 0xEE, volume.getPixelByteCount());
  volume.loadSlice(path, 1);
  EXPECT_EQ(volume.getSlice(), 1);
  EXPECT_EQ(volume.getPath(), path);
  const uint8_t *p = volume.getPixels();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 12), std::vector<uint8_t>(12, 0xEE));
  EXPECT_EQ(std::vector<uint8_t>(p + 12, p + 24),
            (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
  EXPECT_EQ(std::vector<uint8_t>(p + 24, p + 36), std::vector<uint8_t>(12, 0xEE));

  // Slices count from 0, so depth 3 allows 0 to 2 and the depth itself is the first bad index.
  EXPECT_EQ(errorOf([&] { volume.loadSlice(path, 3); }),
            path + ": slice 3 lies outside the depth 3");
  // 4 x 1 has as many pixels as 2 x 2, so a check of the byte count alone would let it through.
  const std::string larger =
      writeFile(scratchDir() + "larger.bmp", ImageFixtures::bmp(4, 1, ImageFixtures::Bytes(12)));
  EXPECT_EQ(errorOf([&] { volume.loadSlice(larger, 0); }),
            larger + ": the image of 4 x 1 does not fit the pixmap of 2 x 2");
  EXPECT_EQ(withoutStackTrace(errorOf([&] { volume.loadSlice(scratchDir() + "s.jpg", 0); })),
            "Unknown pixmap extension: jpg");

  // Without pixels the first slice allocates all of them.
  Pixmap3D fresh(2, -1);
  // The component count was left at -1 and is taken from the file. The depth of 2 then gives 2 * 2
  // * 2 * 3 = 24 bytes, though only one slice has been loaded.
  fresh.loadSlice(path, 0);
  EXPECT_EQ(fresh.getW(), 2);
  EXPECT_EQ(fresh.getComponents(), 3);
  EXPECT_EQ(fresh.getPixelByteCount(), 24u);
}

TEST(PixmapWriters, TwoThreadsSaveAPngAndAJpegAtTheSameTime) {
  const Pixmap2D expectedPng = gradient(256, 128, 4);
  const Pixmap2D expectedJpg = gradient(256, 128, 3);
  constexpr int rounds = 10;
  // Each thread owns its pixmap and writes its own extension, so they share no picture and no
  // path; whatever else they share lies inside the writers.
  auto saver = [](const char *extension, int components) {
    Pixmap2D pixmap = gradient(256, 128, components);
    for (int i = 0; i < rounds; ++i) {
      pixmap.save(scratchDir() + "thread" + std::to_string(i) + "." + extension);
    }
  };
  std::thread png(saver, "png", 4);
  std::thread jpg(saver, "jpg", 3);
  // Both threads must be joined before the files are read, and before the thread objects go out of
  // scope, which would end the process.
  png.join();
  jpg.join();
  for (int i = 0; i < rounds; ++i) {
    Pixmap2D fromPng, fromJpg;
    fromPng.load(scratchDir() + "thread" + std::to_string(i) + ".png");
    fromJpg.load(scratchDir() + "thread" + std::to_string(i) + ".jpg");
    // PNG is lossless and must match exactly, while JPEG gets the same 16 levels as in the round
    // trip.
    EXPECT_EQ(bytesOf(fromPng), bytesOf(expectedPng));
    ASSERT_EQ(fromJpg.getPixelByteCount(), expectedJpg.getPixelByteCount());
    EXPECT_LE(largestDifference(fromJpg, expectedJpg), 16);
  }
}
