// Player identity: time-based (version 1) UUIDs in their 36-character text form, as the setting
// "PlayerId" stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Vrell {
namespace Game {

// A buffer of this many bytes holds the text and its terminating zero with room to spare; the
// text alone is 36 characters.
constexpr std::size_t uuidTextLength = 36;
constexpr std::size_t uuidBufferSize = 38;

// Writes a new identifier into buffer; a length of 37 or less receives "uuid string too small"
// instead, cut to the buffer and zero-terminated. Thread-safe.
void createUUIDString(char *buffer, std::size_t length);

// The generator behind createUUIDString, with its clock as a seam. The clock answers the system
// time in 100-ns units since 1601-01-01. Identifiers sharing one clock tick take the tick plus a
// counter, up to 1024 of them; the next one waits for the clock to move. The node and the
// C library generator's seed are made once per process, on the first identifier.
class UuidGenerator {
 public:
  using Clock = std::function<uint64_t()>;
  // Identifiers that one clock tick can serve beyond the first.
  static constexpr uint32_t maxPerTick = 1024;

  explicit UuidGenerator(Clock clock);

  // The 60-bit time of the next identifier: 100-ns units since 1582-10-15.
  uint64_t nextTimestamp();
  void write(char *buffer, std::size_t length);

  // The system clock of this machine, in the clock's units.
  static uint64_t systemTime();

 private:
  Clock clock;
  uint64_t lastTime = 0;
  // Primed at its maximum: the first identifier always reads a new time.
  uint32_t ticksThisTime = maxPerTick;
};

}  // namespace Game
}  // namespace Vrell
