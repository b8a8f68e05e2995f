// The byte-wise, table-driven CRC-32 (reflected polynomial 0xEDB88320, initial and final
// complement) written out independently of the engine, so that tests can check the engine's
// checksums against the definition rather than against themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace KorvaneTest {

inline const std::array<uint32_t, 256> &crcReferenceTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

inline uint32_t crcReferenceByte(uint32_t sum, unsigned char byte) {
  sum = ~sum;
  sum = crcReferenceTable()[(sum ^ byte) & 0xFF] ^ (sum >> 8);
  return ~sum;
}

inline uint32_t crcReference(const std::string &bytes, uint32_t sum = 0) {
  for (unsigned char b : bytes) sum = crcReferenceByte(sum, b);
  return sum;
}

// The bytes of an XML data file that take part in its checksum: everything but comments and the
// blanks, tabs and line ends outside them.
inline std::string xmlReferenceFilter(const std::string &text) {
  std::string kept;
  bool inComment = false;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (inComment) {
      if (c == '>' && i > 2 && text[i - 1] == '-' && text[i - 2] == '-') inComment = false;
    } else if (c == '<' && i + 4 < size && text.compare(i + 1, 3, "!--") == 0) {
      inComment = true;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      kept += c;
    }
  }
  return kept;
}

// A file's checksum by definition: its name, then its content (filtered for ".xml" files).
inline uint32_t fileReferenceChecksum(const std::string &fileName, const std::string &content) {
  const bool xml = fileName.size() >= 4 && fileName.compare(fileName.size() - 4, 4, ".xml") == 0;
  return crcReference(xml ? xmlReferenceFilter(content) : content, crcReference(fileName));
}

}  // namespace KorvaneTest
