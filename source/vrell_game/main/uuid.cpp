#include "main/uuid.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Vrell {
namespace Game {

namespace {

// 100-ns units from 1582-10-15 (the start of the Gregorian calendar, where version-1 times
// count from) to 1601-01-01 (where the system clock below counts from).
constexpr uint64_t gregorianToSystemEpoch = 0x146BF33E42C000ULL;
// 100-ns units from 1601-01-01 to the Unix epoch.
constexpr uint64_t systemToUnixEpoch = 116444736000000000ULL;
constexpr uint64_t unitsPerSecond = 10000000;
constexpr uint64_t nanosecondsPerUnit = 100;

constexpr const char *tooSmallText = "uuid string too small";

// Made once per process: the C library generator's seed and the node bytes drawn from it.
struct NodeState {
  bool made = false;
  unsigned char node[6] = {};
};

NodeState nodeState;
std::mutex generatorMutex;

void seedAndMakeNode(uint64_t time) {
  if (nodeState.made) return;
  const uint32_t high = static_cast<uint32_t>(time >> 32);
  const uint32_t low = static_cast<uint32_t>(time);
  std::srand((high << 22 | low >> 10) ^ (high >> 10));
  for (int pair = 0; pair < 3; ++pair) {
    const int draw = std::rand();
    nodeState.node[pair * 2] = static_cast<unsigned char>(draw & 0xFF);
    nodeState.node[pair * 2 + 1] = static_cast<unsigned char>((draw >> 8) & 0xFF);
  }
  // The multicast bit marks a node that is no real network address.
  nodeState.node[0] |= 0x01;
  nodeState.made = true;
}

}  // namespace

UuidGenerator::UuidGenerator(Clock clock) : clock(std::move(clock)) {}

uint64_t UuidGenerator::systemTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * unitsPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / nanosecondsPerUnit + systemToUnixEpoch;
}

uint64_t UuidGenerator::nextTimestamp() {
  for (;;) {
    const uint64_t time = clock() + gregorianToSystemEpoch;
    if (time != lastTime) {
      lastTime = time;
      ticksThisTime = 0;
      return time;
    }
    if (ticksThisTime < maxPerTick) {
      ++ticksThisTime;
      return time + ticksThisTime;
    }
    // Every identifier of this tick is used: wait for the clock to move.
  }
}

void UuidGenerator::write(char *buffer, std::size_t length) {
  if (buffer == nullptr || length == 0) return;
  if (length <= uuidTextLength + 1) {
    std::snprintf(buffer, length, "%s", tooSmallText);
    return;
  }
  const std::lock_guard<std::mutex> lock(generatorMutex);
  const uint64_t time = nextTimestamp();
  seedAndMakeNode(time);
  const unsigned int timeLow = static_cast<uint32_t>(time);
  const unsigned int timeMid = static_cast<uint32_t>(time >> 32) & 0xFFFF;
  const unsigned int timeHiAndVersion = (static_cast<uint32_t>(time >> 48) & 0x0FFF) | 0x1000;
  const int draw = std::rand();
  const unsigned int clockSeqLow = static_cast<unsigned int>(draw) & 0xFF;
  const unsigned int clockSeqHiAndReserved = ((static_cast<unsigned int>(draw) >> 8) & 0x3F) | 0x80;
  const unsigned char *node = nodeState.node;
  std::snprintf(buffer, length, "%8.8x-%4.4x-%4.4x-%2.2x%2.2x-%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x",
                timeLow, timeMid, timeHiAndVersion, clockSeqHiAndReserved, clockSeqLow, node[0],
                node[1], node[2], node[3], node[4], node[5]);
}

void createUUIDString(char *buffer, std::size_t length) {
  static UuidGenerator generator(&UuidGenerator::systemTime);
  generator.write(buffer, length);
}

}  // namespace Game
}  // namespace Vrell
