// The packed reader over hostile bytes with every record format of the wire. The first byte
// picks the format. A record read raw or packed keeps every text inside its field; a packed one
// whose texts have the lengths every sender writes packs back to exactly its bytes; and the
// reader never writes outside the record nor reads outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "network/network_pack.h"
#include "network/network_types.h"
#include "platform/common/korvane_runtime_error.h"

namespace {

using namespace Vrell::Game;

constexpr const char *formats[] = {NetworkFormat::intro,
                                   NetworkFormat::ping,
                                   NetworkFormat::ready,
                                   NetworkFormat::launch,
                                   NetworkFormat::commandListHeader,
                                   NetworkFormat::networkCommand,
                                   NetworkFormat::text,
                                   NetworkFormat::quit,
                                   NetworkFormat::fileCRCCheck,
                                   NetworkFormat::fileGet,
                                   NetworkFormat::switchSetupRequest,
                                   NetworkFormat::playerIndex,
                                   NetworkFormat::loadingStatus,
                                   NetworkFormat::markCell,
                                   NetworkFormat::unMarkCell,
                                   NetworkFormat::highlightCell};
constexpr std::size_t guardSize = 16;
constexpr unsigned char guardByte = 0xA5;

// Every text of the record ends inside its field, and the bytes behind the record are untouched.
void checkRecord(const char *format, const std::vector<unsigned char> &record) {
  const std::size_t rawSize = rawSizeOfFormat(format);
  for (std::size_t i = rawSize; i < record.size(); ++i) {
    if (record[i] != guardByte) KorvaneFuzz::finding("the reader wrote behind the record");
  }
  std::size_t offset = 0;
  forEachFormatField(format, [&](char letter, std::size_t maxLength) {
    if (letter == 's') {
      if (std::memchr(record.data() + offset, 0, maxLength) == nullptr) {
        KorvaneFuzz::finding("a text runs past its field");
      }
      offset += maxLength;
      return;
    }
    offset += formatLetterWidth(letter);
  });
}

// The variadic reader with the destinations of a few kinds' records, texts in arrays of their
// fields' sizes.
void unpackFields(const uint8_t *data, std::size_t size) {
  int8_t c[4];
  int16_t h[2];
  int32_t l;
  uint32_t L[3];
  int64_t q;
  char t128[128], t32[32], t60a[60], t60b[60], t500[500], t256[256], t80[80];
  const auto ended = [](const char *text, std::size_t n) {
    if (std::memchr(text, 0, n) == nullptr) KorvaneFuzz::finding("a text runs past its array");
  };
  try {
    unpack(data, size, NetworkFormat::intro, &c[0], &l, t128, t32, &h[0], &c[1], &L[0], &L[1], t60a,
           &c[2], t60b);
    ended(t128, sizeof(t128));
    ended(t32, sizeof(t32));
    ended(t60a, sizeof(t60a));
    ended(t60b, sizeof(t60b));
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  try {
    unpack(data, size, NetworkFormat::markCell, &c[0], &h[0], &h[1], &c[1], &c[2], t500);
    ended(t500, sizeof(t500));
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  try {
    unpack(data, size, NetworkFormat::switchSetupRequest, &c[0], t256, &c[1], &c[2], &c[3], t80,
           &c[0], &c[1], t60a);
    ended(t256, sizeof(t256));
    ended(t80, sizeof(t80));
    ended(t60a, sizeof(t60a));
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  try {
    unpack(data, size, "clqLL", &c[0], &l, &q, &L[0], &L[1]);
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Shared::Platform::disableBacktrace = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const char *format = formats[data[0] % std::size(formats)];
  const uint8_t *bytes = data + 1;
  const std::size_t count = size - 1;
  const std::size_t rawSize = rawSizeOfFormat(format);
  const std::size_t packedSize = packedSizeOfFormat(format);

  // Exactly the bytes given, so that the sanitizer sees any read past them.
  std::vector<unsigned char> input(bytes, bytes + count);
  std::vector<unsigned char> record(rawSize + guardSize, guardByte);
  const bool wellFormed =
      unpackRecord(input.data(), std::min(count, packedSize), format, record.data());
  checkRecord(format, record);
  if (wellFormed) {
    std::vector<unsigned char> again(packedSize + 1);
    if (packRecord(again.data(), format, record.data()) != packedSize ||
        std::memcmp(again.data(), input.data(), packedSize) != 0) {
      KorvaneFuzz::finding("a well-formed packed record packs to other bytes");
    }
  }

  // The raw encoding: the record's bytes as they came, then the receive's clean-up.
  if (count >= rawSize) {
    std::vector<unsigned char> raw(input.begin(), input.begin() + rawSize);
    raw.resize(rawSize + guardSize, guardByte);
    recordToCommonEndian(format, raw.data());
    terminateRecordTexts(format, raw.data());
    checkRecord(format, raw);
  }

  unpackFields(input.data(), input.size());
  return 0;
}
