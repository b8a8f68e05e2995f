// The image readers and their registry: the component rules of every format, the bottom row
// first, which reader the registry picks, 3-D slices, and hostile files.
#include "graphics/image_readers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <vector>

#include "graphics/file_reader.h"
#include "graphics/pixmap.h"
#include "image_fixtures.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships the function, not its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

using namespace Shared::Graphics;
using ImageFixtures::Bytes;
using KorvaneTest::errorOf;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The colour every fixture's first pixel holds: its grey is 20 by (r + g + b) / 3 and 21 by
// (r + g + b + 2) / 3, so each reader's rule shows.
constexpr uint8_t R = 10, G = 20, B = 31, A = 77, GREY = 90;

// Copies as many bytes as the pixmap has components, so comparing the result with an expected
// vector checks the component count as well as the values. Pixels run from the bottom row up, so
// this is the bottom left one.
std::vector<uint8_t> firstPixel(const Pixmap2D &pixmap) {
  return std::vector<uint8_t>(pixmap.getPixels(), pixmap.getPixels() + pixmap.getComponents());
}

// When the marker is absent, find gives npos and substr returns the whole text, so a message
// without a trace passes through unchanged.
std::string withoutStackTrace(const std::string &text) {
  return text.substr(0, text.find("\nStack Trace:\n"));
}

// Width and height keep the fixture's defaults, a single pixel; a test with a larger picture must
// set w and h itself to match the rows it passes.
ImageFixtures::PngImage pngOf(int colourType, Bytes rows, int bitDepth = 8) {
  ImageFixtures::PngImage image;
  image.colourType = colourType;
  image.rows = std::move(rows);
  image.bitDepth = bitDepth;
  return image;
}

// The largest single allocation since the last reset, where the sanitizer lets us see them.
std::atomic<std::size_t> largestAllocation{0};
#if defined(__SANITIZE_ADDRESS__)
// Runs inside the allocator, so it touches nothing but the atomic: an allocation here would call
// the hook again. A failed exchange reloads seen, so the loop ends once this size is stored or
// another thread has stored one at least as large.
void onMalloc(const volatile void *, std::size_t size) {
  std::size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void onFree(const volatile void *) {}
bool allocationsWatched() {
  // The static makes the installation happen once, however often the function is called. A result
  // of 0 means the hooks were not taken, and the sizes then count as unwatched.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  return installed;
}
#else
bool allocationsWatched() {
  return false;
}
#endif

}  // namespace

TEST(ImageReaderRegistry, HoldsTheSixReadersInOrder) {
  const auto &all2D = Shared::FileReader<Pixmap2D>::getFileReaders();
  // The count must hold before the list is indexed, hence ASSERT. The order matters to callers
  // too: when no extension matches, the readers are tried from the front, and a later test takes
  // the PNG reader as index 2.
  ASSERT_EQ(all2D.size(), 4u);
  EXPECT_NE(dynamic_cast<const BMPReader *>(all2D[0]), nullptr);
  EXPECT_NE(dynamic_cast<const JPGReader *>(all2D[1]), nullptr);
  EXPECT_NE(dynamic_cast<const PNGReader *>(all2D[2]), nullptr);
  EXPECT_NE(dynamic_cast<const TGAReader *>(all2D[3]), nullptr);
  const auto &all3D = Shared::FileReader<Pixmap3D>::getFileReaders();
  ASSERT_EQ(all3D.size(), 2u);
  EXPECT_NE(dynamic_cast<const PNGReader3D *>(all3D[0]), nullptr);
  EXPECT_NE(dynamic_cast<const TGAReader3D *>(all3D[1]), nullptr);

  const auto &byExtension = Shared::FileReader<Pixmap2D>::getReadersByExtension();
  ASSERT_EQ(byExtension.count("jpeg"), 1u);
  // Compares pointers: the extension map refers to the same reader object as the full list, not to
  // a second JPEG reader.
  EXPECT_EQ(byExtension.at("jpeg")->front(), all2D[1]);
  EXPECT_EQ(byExtension.count("PNG"), 0u) << "extensions are compared exactly";
  // No file is created at either path, so the answer has to come from the name alone.
  EXPECT_TRUE(all2D[1]->canRead(std::string("photos/a.jpeg")));
  EXPECT_FALSE(all2D[1]->canRead(std::string("photos/a.JPG")));
}

TEST(ImageReaders, ComponentRulesOfEveryFormat) {
  // The single pixel is index 0 into a palette of one colour. The alpha given for that entry is
  // what turns the result into four components.
  ImageFixtures::PngImage palette = pngOf(PNG_COLOR_TYPE_PALETTE, {0});
  palette.palette = {{R, G, B}};
  palette.paletteAlpha = {A};
  struct Case {
    const char *name;
    std::string file;
    int requested;
    // Its size is also the component count the loaded pixmap must report.
    std::vector<uint8_t> expected;
  };
  using namespace ImageFixtures;
  // With -1 the file's own components are kept, except that plain PNG grey widens to three. Grey
  // from 10, 20, 31 is 61 / 3 = 20 for TGA and BMP but 63 / 3 = 21 for PNG. Two requested
  // components repeat the grey and drop any alpha. The 4-bit sample 9 scales by 17 to 153, and
  // 16-bit samples keep their high byte: 0x0AFF gives 10, where rounding would give 11.
  const Case cases[] = {
      {"tga 24", tga(1, 1, 24, {B, G, R}), -1, {R, G, B}},
      {"tga 24 as grey", tga(1, 1, 24, {B, G, R}), 1, {20}},
      {"tga 24 as rgba", tga(1, 1, 24, {B, G, R}), 4, {R, G, B, 255}},
      {"tga 32", tga(1, 1, 32, {B, G, R, A}), -1, {R, G, B, A}},
      {"tga 32 as rgb", tga(1, 1, 32, {B, G, R, A}), 3, {R, G, B}},
      {"tga 32 as grey", tga(1, 1, 32, {B, G, R, A}), 1, {20}},
      {"tga grey", tga(1, 1, 8, {GREY}), -1, {GREY}},
      {"tga grey as rgba", tga(1, 1, 8, {GREY}), 4, {GREY, GREY, GREY, 255}},
      {"tga grey as two", tga(1, 1, 8, {GREY}), 2, {GREY, GREY}},
      {"bmp", bmp(1, 1, {B, G, R, 0}), -1, {R, G, B}},
      {"bmp as grey", bmp(1, 1, {B, G, R, 0}), 1, {20}},
      {"bmp as rgba", bmp(1, 1, {B, G, R, 0}), 4, {R, G, B, 255}},
      {"png rgb", png(pngOf(PNG_COLOR_TYPE_RGB, {R, G, B})), -1, {R, G, B}},
      {"png rgb as grey", png(pngOf(PNG_COLOR_TYPE_RGB, {R, G, B})), 1, {21}},
      {"png rgb as rgba", png(pngOf(PNG_COLOR_TYPE_RGB, {R, G, B})), 4, {R, G, B, 255}},
      {"png rgba", png(pngOf(PNG_COLOR_TYPE_RGBA, {R, G, B, A})), -1, {R, G, B, A}},
      {"png rgba as rgb", png(pngOf(PNG_COLOR_TYPE_RGBA, {R, G, B, A})), 3, {R, G, B}},
      {"png rgba as grey", png(pngOf(PNG_COLOR_TYPE_RGBA, {R, G, B, A})), 1, {21}},
      {"png rgba as two", png(pngOf(PNG_COLOR_TYPE_RGBA, {R, G, B, A})), 2, {21, 21}},
      {"png grey expands to rgb", png(pngOf(PNG_COLOR_TYPE_GRAY, {GREY})), -1, {GREY, GREY, GREY}},
      {"png grey as grey", png(pngOf(PNG_COLOR_TYPE_GRAY, {GREY})), 1, {GREY}},
      {"png 4-bit grey", png(pngOf(PNG_COLOR_TYPE_GRAY, {0x90}, 4)), -1, {153, 153, 153}},
      {"png grey alpha", png(pngOf(PNG_COLOR_TYPE_GRAY_ALPHA, {GREY, A})), -1, {GREY, A}},
      {"png grey alpha keeps alpha",
       png(pngOf(PNG_COLOR_TYPE_GRAY_ALPHA, {GREY, A})),
       4,
       {GREY, GREY, GREY, A}},
      {"png grey alpha as rgb",
       png(pngOf(PNG_COLOR_TYPE_GRAY_ALPHA, {GREY, A})),
       3,
       {GREY, GREY, GREY}},
      {"png palette with trns", png(palette), -1, {R, G, B, A}},
      {"png 16-bit", png(pngOf(PNG_COLOR_TYPE_RGB, {R, 0xFF, G, 0, B, 0x80}, 16)), -1, {R, G, B}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The first letter of the case name picks the extension, and with it the reader, so a new case
    // must begin with t, b or p to match its format.
    const char *extension = c.name[0] == 't' ? ".tga" : c.name[0] == 'b' ? ".bmp" : ".png";
    const std::string path = writeFile(scratchDir() + "rules" + extension, c.file);
    Pixmap2D pixmap(c.requested);
    pixmap.load(path);
    EXPECT_EQ(pixmap.getW(), 1);
    EXPECT_EQ(pixmap.getComponents(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(firstPixel(pixmap), c.expected);
  }
}

TEST(ImageReaders, JpegComponentsAndItsRoundedGrey) {
  // A smooth 16 × 16 colour picture, decoded as RGB and as grey from the same file.
  Bytes rows;
  for (int y = 0; y < 16; ++y) {
    // Red grows with x and green with y, up to 15 * 16 = 240, so both fit a byte without wrapping.
    for (int x = 0; x < 16; ++x) rows.insert(rows.end(), {uint8_t(x * 16), uint8_t(y * 16), 90});
  }
  const std::string path =
      writeFile(scratchDir() + "colour.jpg", ImageFixtures::jpeg(16, 16, 3, rows));
  Pixmap2D colour, grey(1), rgba(4);
  colour.load(path);
  grey.load(path);
  rgba.load(path);
  // The loop below steps three bytes a pixel through this pixmap, so a different count must stop
  // the test here.
  ASSERT_EQ(colour.getComponents(), 3);
  for (int i = 0; i < 256; ++i) {
    const uint8_t *c = colour.getPixels() + i * 3;
    // JPEG is lossy, so the decodes are compared with each other and not with the source rows.
    // Equality is exact because grey is the rounded average of the decoded colours: 16, 16, 90
    // gives 124 / 3 = 41, where truncation would give 40.
    ASSERT_EQ(grey.getPixels()[i], (c[0] + c[1] + c[2] + 2) / 3) << "pixel " << i;
    ASSERT_EQ(std::vector<uint8_t>(rgba.getPixels() + i * 4, rgba.getPixels() + i * 4 + 4),
              (std::vector<uint8_t>{c[0], c[1], c[2], 255}));
  }

  const std::string greyPath =
      writeFile(scratchDir() + "grey.jpg", ImageFixtures::jpeg(8, 8, 1, Bytes(64, GREY)));
  Pixmap2D fromGrey, greyAsRgb(3);
  fromGrey.load(greyPath);
  greyAsRgb.load(greyPath);
  EXPECT_EQ(fromGrey.getComponents(), 1);
  // A grey JPEG stays at one component, unlike a grey PNG. The tolerance of 1 allows for coding
  // loss; the RGB version is then held to the value actually decoded, not to GREY.
  EXPECT_NEAR(fromGrey.getPixels()[0], GREY, 1);
  EXPECT_EQ(firstPixel(greyAsRgb), std::vector<uint8_t>(3, fromGrey.getPixels()[0]));
}

TEST(ImageReaders, TheBottomRowComesFirstInEveryFormat) {
  using namespace ImageFixtures;
  // TGA and BMP store the bottom row first already; PNG and JPEG store the top row first.
  Pixmap2D tgaPixmap, bmpPixmap, pngPixmap;
  tgaPixmap.load(writeFile(scratchDir() + "rows.tga", tga(1, 2, 24, {1, 1, 1, 2, 2, 2})));
  // A BMP row is padded to a multiple of four bytes, so one 3-byte pixel is followed by a zero;
  // the TGA rows above have no padding.
  bmpPixmap.load(writeFile(scratchDir() + "rows.bmp", bmp(1, 2, {1, 1, 1, 0, 2, 2, 2, 0})));
  ImageFixtures::PngImage image = pngOf(PNG_COLOR_TYPE_GRAY, {200, 100});
  image.h = 2;
  pngPixmap.load(writeFile(scratchDir() + "rows.png", png(image)));
  EXPECT_EQ(tgaPixmap.getPixels()[0], 1);
  EXPECT_EQ(bmpPixmap.getPixels()[0], 1);
  EXPECT_EQ(pngPixmap.getPixels()[0], 100) << "the file's last row";
  // The grey PNG was widened to three components, so the second row of this one-pixel-wide picture
  // starts at byte 3.
  EXPECT_EQ(pngPixmap.getPixels()[3], 200);

  // Top half white, bottom half black.
  Bytes halves(16 * 8, 255);
  // Appends 128 zeros after the 128 bytes of 255: rows 0 to 7 are white and rows 8 to 15 black.
  halves.resize(16 * 16, 0);
  Pixmap2D jpgPixmap;
  jpgPixmap.load(writeFile(scratchDir() + "rows.jpg", jpeg(16, 16, 1, halves)));
  EXPECT_LT(jpgPixmap.getPixels()[0], 20);
  // At one component a pixel, byte 15 * 16 = 240 starts the last stored row, which is the top of
  // the picture. The limits 20 and 235 leave room for JPEG loss.
  EXPECT_GT(jpgPixmap.getPixels()[15 * 16], 235);

  // Interlaced files arrive in passes and still land the same way.
  ImageFixtures::PngImage plain;
  plain.w = 9;
  plain.h = 7;
  plain.colourType = PNG_COLOR_TYPE_RGB;
  // The values wrap at 256. A row is 27 bytes long, so neighbouring rows begin 189 apart and a
  // swapped or misplaced row shows up. Neither 9 nor 7 is a multiple of the 8 x 8 interlace
  // pattern, so the passes also meet incomplete blocks.
  for (int i = 0; i < 9 * 7 * 3; ++i) plain.rows.push_back(static_cast<uint8_t>(i * 7));
  ImageFixtures::PngImage interlaced = plain;
  interlaced.interlaced = true;
  // Three components copy the colours, four add an alpha and one averages, so the conversions are
  // exercised on interlaced passes too.
  for (const int components : {3, 4, 1}) {
    SCOPED_TRACE(components);
    Pixmap2D a(components), b(components);
    a.load(writeFile(scratchDir() + "plain.png", png(plain)));
    b.load(writeFile(scratchDir() + "interlaced.png", png(interlaced)));
    EXPECT_EQ(std::vector<uint8_t>(a.getPixels(), a.getPixels() + a.getPixelByteCount()),
              std::vector<uint8_t>(b.getPixels(), b.getPixels() + b.getPixelByteCount()));
    uint8_t pixel[4];
    b.getPixel(0, 6, pixel);
    // The file's first pixel is 0, 7, 14. As grey that is 23 / 3 = 7, otherwise the red value 0;
    // it lies in row 6, the last of the seven.
    EXPECT_EQ(pixel[0], components == 1 ? (0 + 7 + 14 + 2) / 3 : 0) << "the top row is the last";
  }
}

TEST(ImageReaderRegistry, TheExtensionChoosesTheReaderAndItsErrorEndsTheLoad) {
  const std::string jpegBytes = ImageFixtures::jpeg(8, 8, 3, Bytes(8 * 8 * 3, 128));
  const std::string pngBytes = ImageFixtures::png(pngOf(PNG_COLOR_TYPE_RGB, {1, 2, 3}));
  struct Case {
    const char *name;
    std::string file;
    std::string contents;
    std::string error;
  };
  const Case cases[] = {
      // No other reader is tried once the PNG reader has spoken.
      {"jpeg named png", "tex.png", jpegBytes, " is not a png"},
      // No list under "PNG": all readers are tried, the BMP reader first.
      {"png named PNG", "tex.PNG", pngBytes, " is not a bitmap"},
      // The JPEG reader passes on a file under 8 bytes; the BMP reader then refuses it.
      {"five bytes named jpg", "a.jpg", std::string("\xFF\xD8\xFF\xE0\x00", 5), " is not a bitmap"},
      {"png named jpg", "b.jpg", pngBytes, " is not a jpeg"},
      {"unregistered extension", "c.gif", pngBytes, " is not a bitmap"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeFile(scratchDir() + c.file, c.contents);
    Pixmap2D pixmap;
    // The whole text must match, so these refusals carry no stack trace, unlike the errors for a
    // missing file below.
    EXPECT_EQ(errorOf([&] { pixmap.load(path); }), path + c.error);
  }

  // A registered extension with the right content loads whatever its case elsewhere.
  const std::string photo = writeFile(scratchDir() + "photo.jpeg", jpegBytes);
  std::unique_ptr<Pixmap2D> loaded = Shared::FileReader<Pixmap2D>::readPath(photo);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getW(), 8);
  EXPECT_EQ(loaded->getPath(), photo);

  const std::string missing = scratchDir() + "missing.png";
  Pixmap2D pixmap;
  // Loading a missing file fails differently by route: load reports #2, readPath #1 and a reader
  // called directly #3. The pattern is anchored at the start only, because the trace that follows
  // varies.
  const std::string error = errorOf([&] { pixmap.load(missing); });
  EXPECT_TRUE(
      std::regex_search(error, std::regex(R"(^\[#2\] Could not open file, result: 2 - 2 \[)" +
                                          missing + R"(\]\nStack Trace:\n)")))
      << error;
  EXPECT_EQ(withoutStackTrace(errorOf([&] { Shared::FileReader<Pixmap2D>::readPath(missing); })),
            "[#1] Could not open file " + missing);
  EXPECT_EQ(withoutStackTrace(errorOf([&] {
              loaded = Shared::FileReader<Pixmap2D>::getFileReaders()[2]->read(missing);
            })),
            "[#3] Could not open file " + missing);
}

TEST(ImageReaders, ThreeDReadersFillOnlyTheirSlice) {
  using namespace ImageFixtures;
  const std::string pngPath =
      writeFile(scratchDir() + "slice.png", png([] {
                  ImageFixtures::PngImage image =
                      pngOf(PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
                  image.w = 2;
                  image.h = 2;
                  return image;
                }()));
  Pixmap3D volume(2, 2, 3, 3);
  // The filler makes any byte written outside the requested slice visible. A slice is 2 * 2 * 3 =
  // 12 bytes, so slice 2 covers bytes 24 to 35.
  std::memset(volume.getPixels(), 0xEE, volume.getPixelByteCount());
  volume.loadSlice(pngPath, 2);
  // This pointer is used again after later loads, so it relies on loadSlice writing into the
  // existing buffer instead of replacing it.
  const uint8_t *p = volume.getPixels();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 24), std::vector<uint8_t>(24, 0xEE));
  EXPECT_EQ(std::vector<uint8_t>(p + 24, p + 36),
            (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

  const std::string tgaPath =
      writeFile(scratchDir() + "slice.tga", tga(2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  volume.loadSlice(tgaPath, 0);
  // TGA already stores the bottom row first, so the rows keep their order and only blue and red
  // change places: 1, 2, 3 becomes 3, 2, 1.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(p[12], 0xEE);

  // A slice beyond the depth and an image of another size are refused.
  EXPECT_EQ(errorOf([&] { volume.loadSlice(tgaPath, 3); }),
            tgaPath + ": slice 3 lies outside the depth 3");
  EXPECT_EQ(errorOf([&] { volume.loadSlice(pngPath, -1); }),
            pngPath + ": slice -1 lies outside the depth 3");
  // 4 x 1 has as many pixels as 2 x 2, so comparing byte counts would let it through; the sides
  // themselves have to be compared.
  const std::string wide = writeFile(scratchDir() + "wide.tga", tga(4, 1, 24, Bytes(12)));
  EXPECT_EQ(errorOf([&] { volume.loadSlice(wide, 1); }),
            wide + ": the image of 4 x 1 does not fit the pixmap of 2 x 2");
  Pixmap3D noDepth;
  // Sets no depth, which stays at -1, so even slice 0 is out of range.
  noDepth.init(3);
  EXPECT_EQ(errorOf([&] { noDepth.loadSlice(tgaPath, 0); }),
            tgaPath + ": slice 0 lies outside the depth -1");

  // A short 3-D TGA reads the bytes it has and takes the rest as zero.
  const std::string cut = writeFile(scratchDir() + "cut3d.tga", tga(2, 2, 24, {1, 2, 3, 4, 5}));
  // The five bytes are padded before the channels are swapped: 4, 5, 0 becomes 0, 5, 4. The zeros
  // also replace the filler, so nothing old remains in the slice.
  volume.loadSlice(cut, 1);
  EXPECT_EQ(std::vector<uint8_t>(p + 12, p + 24),
            (std::vector<uint8_t>{3, 2, 1, 0, 5, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p[24], 7) << "the next slice is untouched";
}

TEST(ImageReaders, HostileFilesGiveAClearErrorAndAllocateLittle) {
  using namespace ImageFixtures;
  const std::string smallPng = png([] {
    ImageFixtures::PngImage image;
    image.w = 64;
    image.h = 64;
    image.colourType = PNG_COLOR_TYPE_RGBA;
    for (int i = 0; i < 64 * 64 * 4; ++i)
      image.rows.push_back(static_cast<uint8_t>(i * 31 + i / 7));
    return image;
  }());
  Bytes picture;
  for (int i = 0; i < 64 * 64 * 3; ++i) picture.push_back(static_cast<uint8_t>(i * 13 + i / 5));
  const std::string smallJpeg = jpeg(64, 64, 3, picture);
  std::string brokenIdat = smallPng;
  // The middle of the file lies in the compressed pixels, so the header still reads well and the
  // failure comes later, as corrupt(4).
  brokenIdat[brokenIdat.size() / 2] ^= 0x55;
  std::string brokenIhdr = smallPng;
  // Changes a byte of the header chunk but leaves its checksum alone, so the two no longer agree
  // and reading stops at corrupt(3).
  brokenIhdr[pngIhdrData + 10] ^= 0x01;

  const std::string tgaData = tga(100, 100, 24, Bytes(100 * 100 * 3, 9));
  // Ten pixels take 30 bytes, padded to 32 a row.
  const std::string bmpData = bmp(10, 10, Bytes(32 * 10, 9));
  const std::string dimension = "Invalid pixmap dimensions for [";
  struct Case {
    const char *name;
    const char *file;
    std::string contents;
    std::string error;  // follows the path, or (for the dimension error) the start of the text
    bool startsWithText;
  };
  // The huge headers must be refused before the pixel buffer is made: 65535 x 65535 at four bytes
  // would ask for about 17 GB. For PNG the number in brackets tells the stage, 3 for the header
  // and 4 for the pixels; both JPEG cuts give 1.
  const Case cases[] = {
      {"huge tga header", "huge.tga", tga(65535, 65535, 32, {}), dimension, true},
      {"tga cut in its header", "head.tga", tgaData.substr(0, 10), " could not be read", false},
      // The TGA reader passes on it; among all readers the BMP reader then refuses it.
      {"tga cut in its pixels", "cut.tga", tgaData.substr(0, 18 + 5000), " is not a bitmap", false},
      {"huge bmp width", "wide.bmp", bmp(2147483647, 1, Bytes(30)), dimension, true},
      {"negative bmp height", "topdown.bmp", bmp(2, -2, Bytes(16)), dimension, true},
      {"bmp cut in its header", "head.bmp", bmpData.substr(0, 20), " is not a bitmap", false},
      // The BMP reader passes on it twice, leaving the stream failed for the TGA reader.
      {"bmp cut in its pixels", "cut.bmp", bmpData.substr(0, 54 + 100), " could not be read",
       false},
      {"huge png header", "huge.png", withPngSize(smallPng, 20000, 20000), dimension, true},
      {"png beyond the library's limit", "vast.png", withPngSize(smallPng, 0x7FFFFFFF, 2),
       " is a corrupt(3) png", false},
      {"png cut in its signature", "sig.png", smallPng.substr(0, 5), " is not a png", false},
      {"png cut in its header", "head.png", smallPng.substr(0, 20), " is a corrupt(3) png", false},
      {"png cut in its pixels", "cut.png", smallPng.substr(0, smallPng.size() / 2),
       " is a corrupt(4) png", false},
      {"png with a broken data chunk", "idat.png", brokenIdat, " is a corrupt(4) png", false},
      {"png with a broken header chunk", "ihdr.png", brokenIhdr, " is a corrupt(3) png", false},
      {"huge jpeg header", "huge.jpg", withJpegSize(smallJpeg, 65500, 65500), dimension, true},
      {"jpeg cut in its headers", "head.jpg", smallJpeg.substr(0, 100), " is a corrupt(1) jpeg",
       false},
      {"jpeg cut in its pixels", "cut.jpg", smallJpeg.substr(0, smallJpeg.size() * 2 / 3),
       " is a corrupt(1) jpeg", false},
  };
  const bool watched = allocationsWatched();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeFile(scratchDir() + "hostile/" + c.file, c.contents);
    Pixmap2D pixmap;
    // Reset after the file is written and the pixmap made, so the peak belongs to the load alone.
    largestAllocation = 0;
    const std::string error = errorOf([&] { pixmap.load(path); });
    if (c.startsWithText) {
      EXPECT_THAT(error, StartsWith(c.error + path + "]"));
    } else {
      EXPECT_EQ(error, path + c.error);
    }
    // Nothing in these files is worth more than a few megabytes, whatever their headers claim.
    if (watched) {
      // The limit is 16 MiB, while a real 64 x 64 picture needs at most 16,384 bytes of pixels.
      EXPECT_LT(largestAllocation.load(), std::size_t{16} << 20);
    }
  }
  // Comes after the loop so that the error texts are checked in every build; a failure there still
  // counts as a failure, not as a skip.
  if (!watched) GTEST_SKIP() << "allocation sizes are watched in the sanitizer build only";
}
