// What every wire message shares: the type byte that opens it, the format text that lists its
// fields, the sizes both encodings give a record of that format, and the fixed text fields.
// A record is a packed structure whose fields follow its format letter by letter, so the format
// alone tells where every field lies, how wide it is and which fields are texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Vrell {
namespace Game {

// The first byte of every message; the receiver peeks at it to know which kind follows. A peek
// that finds nothing yields nmtInvalid, which is never sent.
enum NetworkMessageType : int8_t {
  nmtInvalid = 0,
  nmtIntro = 1,
  nmtPing = 2,
  nmtReady = 3,
  nmtLaunch = 4,
  nmtCommandList = 5,
  nmtText = 6,
  nmtQuit = 7,
  nmtSynchNetworkGameData = 8,
  nmtSynchNetworkGameDataStatus = 9,
  nmtSynchNetworkGameDataFileCRCCheck = 10,
  nmtSynchNetworkGameDataFileGet = 11,
  nmtBroadCastSetup = 12,
  nmtSwitchSetupRequest = 13,
  nmtPlayerIndexMessage = 14,
  nmtLoadingStatus = 15,
  nmtMarkCell = 16,
  nmtUnMarkCell = 17,
  nmtHighlightCell = 18,

  nmtCount
};

// A type byte names a message only from 1 to 18; the byte is read signed, so 128 to 255 are
// negative and name none.
constexpr bool isNetworkMessageType(int8_t typeByte) {
  return typeByte > nmtInvalid && typeByte < nmtCount;
}

// The formats of the fixed records, as getPackedMessageFormat returns them. The command list's
// header and each of its records have their own; the two content-checksum kinds have none (they
// are always sent raw).
namespace NetworkFormat {
inline constexpr const char *intro = "cl128s32shcLL60sc60s";
inline constexpr const char *ping = "clq";
inline constexpr const char *ready = "cL";
inline constexpr const char *launch =
    "c256s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60sllllllll60s60s60s60s60s60s60"
    "s60sLLL60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60s60sLLLLLLLLLLLLLLLLLLLLccc"
    "ccccccccccccccccccccccccccccccccccccccCccLccll256s60s60s60s60s60s60s60s60s";
inline constexpr const char *commandListHeader = "cHl";
inline constexpr const char *networkCommand = "hlhhhhlccHccll";
inline constexpr const char *text = "c500scc60s";
inline constexpr const char *quit = "c";
inline constexpr const char *fileCRCCheck = "cLLL256s";
inline constexpr const char *fileGet = "c256s";
inline constexpr const char *switchSetupRequest = "c256sccc80scc60s";
inline constexpr const char *playerIndex = "ch";
inline constexpr const char *loadingStatus = "cL";
inline constexpr const char *markCell = "chhcc500s";
inline constexpr const char *unMarkCell = "chhc";
inline constexpr const char *highlightCell = "chhc";
}  // namespace NetworkFormat

// Bytes of one field of a format letter, in a record and in the packed encoding (a text adds
// its two length bytes there); 0 for a character that is no field.
constexpr std::size_t formatLetterWidth(char letter) {
  switch (letter) {
    case 'c':
    case 'C':
      return 1;
    case 'h':
    case 'H':
    case 'f':
      return 2;
    case 'l':
    case 'L':
    case 'd':
      return 4;
    case 'q':
    case 'Q':
    case 'g':
      return 8;
    default:
      return 0;
  }
}

constexpr bool isFormatDigit(char c) {
  return c >= '0' && c <= '9';
}

// Calls visit(letter, maxLength) for every field of a format, in order. maxLength is the count
// written directly before the letter (0 when none); it binds that letter only.
template <typename Visitor>
constexpr void forEachFormatField(const char *format, Visitor &&visit) {
  std::size_t maxLength = 0;
  for (const char *p = format; *p != '\0'; ++p) {
    if (isFormatDigit(*p)) {
      maxLength = maxLength * 10 + static_cast<std::size_t>(*p - '0');
      continue;
    }
    if (*p == 's' || formatLetterWidth(*p) > 0) visit(*p, maxLength);
    maxLength = 0;
  }
}

// The size of a record laid out by the format: a text of count N takes its N bytes.
constexpr std::size_t rawSizeOfFormat(const char *format) {
  std::size_t size = 0;
  forEachFormatField(format, [&size](char letter, std::size_t maxLength) {
    size += letter == 's' ? maxLength : formatLetterWidth(letter);
  });
  return size;
}

// The packed size of such a record: what packing it with every integer 0 and every text empty
// writes. Every sender writes a text of count N with its length N - 1, so it takes N + 1 bytes.
constexpr std::size_t packedSizeOfFormat(const char *format) {
  std::size_t size = 0;
  forEachFormatField(format, [&size](char letter, std::size_t maxLength) {
    size += letter == 's' ? 2 + (maxLength > 0 ? maxLength - 1 : 0) : formatLetterWidth(letter);
  });
  return size;
}

// The sizes the peers agree on, byte for byte.
static_assert(rawSizeOfFormat(NetworkFormat::intro) == 297);
static_assert(packedSizeOfFormat(NetworkFormat::intro) == 301);
static_assert(rawSizeOfFormat(NetworkFormat::ping) == 13);
static_assert(packedSizeOfFormat(NetworkFormat::ping) == 13);
static_assert(rawSizeOfFormat(NetworkFormat::ready) == 5);
static_assert(packedSizeOfFormat(NetworkFormat::ready) == 5);
static_assert(rawSizeOfFormat(NetworkFormat::launch) == 3995);
static_assert(packedSizeOfFormat(NetworkFormat::launch) == 4052);
static_assert(rawSizeOfFormat(NetworkFormat::commandListHeader) == 7);
static_assert(packedSizeOfFormat(NetworkFormat::commandListHeader) == 7);
static_assert(rawSizeOfFormat(NetworkFormat::networkCommand) == 32);
static_assert(packedSizeOfFormat(NetworkFormat::networkCommand) == 32);
static_assert(rawSizeOfFormat(NetworkFormat::text) == 563);
static_assert(packedSizeOfFormat(NetworkFormat::text) == 565);
static_assert(rawSizeOfFormat(NetworkFormat::quit) == 1);
static_assert(packedSizeOfFormat(NetworkFormat::quit) == 1);
static_assert(rawSizeOfFormat(NetworkFormat::fileCRCCheck) == 269);
static_assert(packedSizeOfFormat(NetworkFormat::fileCRCCheck) == 270);
static_assert(rawSizeOfFormat(NetworkFormat::fileGet) == 257);
static_assert(packedSizeOfFormat(NetworkFormat::fileGet) == 258);
static_assert(rawSizeOfFormat(NetworkFormat::switchSetupRequest) == 402);
static_assert(packedSizeOfFormat(NetworkFormat::switchSetupRequest) == 405);
static_assert(rawSizeOfFormat(NetworkFormat::playerIndex) == 3);
static_assert(packedSizeOfFormat(NetworkFormat::playerIndex) == 3);
static_assert(rawSizeOfFormat(NetworkFormat::loadingStatus) == 5);
static_assert(packedSizeOfFormat(NetworkFormat::loadingStatus) == 5);
static_assert(rawSizeOfFormat(NetworkFormat::markCell) == 507);
static_assert(packedSizeOfFormat(NetworkFormat::markCell) == 508);
static_assert(rawSizeOfFormat(NetworkFormat::unMarkCell) == 6);
static_assert(packedSizeOfFormat(NetworkFormat::unMarkCell) == 6);
static_assert(rawSizeOfFormat(NetworkFormat::highlightCell) == 6);
static_assert(packedSizeOfFormat(NetworkFormat::highlightCell) == 6);

// A fixed text field of a record: N bytes holding at most N - 1 characters, zero behind the
// text, so that the bytes on the wire never carry what the memory held before.
template <std::size_t N>
void setTextField(char (&field)[N], const std::string &text) {
  static_assert(N > 0);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

// The text of a field, up to its first zero and never past its end.
template <std::size_t N>
std::string getTextField(const char (&field)[N]) {
  const void *end = std::memchr(field, 0, N);
  return std::string(field, end != nullptr ? static_cast<const char *>(end) - field : N);
}

}  // namespace Game
}  // namespace Vrell
