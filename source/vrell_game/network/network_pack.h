// The packed encoding of the new protocol: fields one after another in the order of a format
// (network_types.h), every multi-byte integer big-endian, every text a 16-bit big-endian length
// and that many bytes. Untrusted bytes are read only inside the buffer given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vrell {
namespace Game {

void packi16(unsigned char *buf, uint16_t value);
void packi32(unsigned char *buf, uint32_t value);
void packi64(unsigned char *buf, uint64_t value);
int16_t unpacki16(const unsigned char *buf);
int32_t unpacki32(const unsigned char *buf);
int64_t unpacki64(const unsigned char *buf);
uint16_t unpacku16(const unsigned char *buf);
uint32_t unpacku32(const unsigned char *buf);
uint64_t unpacku64(const unsigned char *buf);

// A floating-point number in bits bits of which expBits hold the exponent (16 and 5 for "f", 32
// and 8 for "d", 64 and 11 for "g"). 0 encodes as 0; an infinity or a not-a-number, which no
// message carries, as the all-ones exponent (with a fraction for the not-a-number) so that it
// neither hangs the normalisation nor comes back as a plain number; that exponent decodes as an
// infinity or a not-a-number again.
uint64_t pack754(double value, unsigned bits, unsigned expBits);
double unpack754(uint64_t encoded, unsigned bits, unsigned expBits);

// Writes the values, given in the format's order, into buf and returns the bytes written.
// Values by value: "c", "C", "h", "H" as int, "l" int32_t, "L" uint32_t, "q" int64_t, "Q"
// uint64_t, "f", "d", "g" double, "s" a pointer to the text's character array. A text takes its
// length L, or M - 1 when a count M stands before the letter and L < M, and then L bytes of its
// array (the zeros behind the text included).
unsigned int pack(unsigned char *buf, const char *format, ...);

// Reads the fields of the format from the size bytes of buf into the destinations that follow
// (pointers: int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t, float
// for "f" and "d", double for "g", a character array of M bytes for "s"). Returns the bytes
// consumed, without the two length bytes of each text. A text copies at most M - 1 of its bytes
// and is terminated inside its array, whatever length the data claims. Throws
// korvane_runtime_error when the data ends before the format does (a text whose length runs past
// the end included), and for a text without a count, whose array's size would be unknown.
unsigned int unpack(const unsigned char *buf, std::size_t size, const char *format, ...);

// A whole record (a packed structure laid out by the format): the same encoding as pack, each
// text with its length N - 1, whatever the field holds. Returns the bytes written, the format's
// packed size.
std::size_t packRecord(unsigned char *out, const char *format, const void *record);
// The record back from size packed bytes. True when every field arrived and every text came
// with the length N - 1 that every sender writes; anything else is a malformed message, and
// wellFormedBytes (when given) tells how many bytes came before the first bad field. Texts end
// inside their fields either way, and nothing outside the size bytes is read.
bool unpackRecord(const unsigned char *in, std::size_t size, const char *format, void *record,
                  std::size_t *wellFormedBytes = nullptr);

// Every integer field of such a record converted to and from the common (little-endian) byte
// order; nothing changes on a little-endian host.
void recordToCommonEndian(const char *format, void *record);
// Sets the last byte of every text field of the record to zero, so that a text received from a
// peer ends inside its field.
void terminateRecordTexts(const char *format, void *record);

}  // namespace Game
}  // namespace Vrell
