// The player identity: version-1 identifiers, their text, and the clock tick they share.
#include "main/uuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <set>
#include <string>

using namespace Vrell::Game;

namespace {

// Version 1 in the third group, the RFC 4122 variant (binary 10) in the fourth.
const std::regex uuidText("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// The 60-bit time an identifier carries, from its first three groups.
uint64_t timeOf(const std::string &uuid) {
  const uint64_t low = std::stoull(uuid.substr(0, 8), nullptr, 16);
  const uint64_t mid = std::stoull(uuid.substr(9, 4), nullptr, 16);
  const uint64_t high = std::stoull(uuid.substr(14, 4), nullptr, 16) & 0x0FFF;
  return high << 48 | mid << 32 | low;
}

std::string next(UuidGenerator &generator) {
  char buffer[uuidBufferSize];
  generator.write(buffer, sizeof(buffer));
  return buffer;
}

TEST(CreateUuidString, WritesAVersion1IdentifierWhoseTimeIsTheSystemClockSince1582) {
  char buffer[uuidBufferSize];
  createUUIDString(buffer, sizeof(buffer));
  const std::string uuid = buffer;
  ASSERT_EQ(uuid.size(), 36u);
  EXPECT_TRUE(std::regex_match(uuid, uuidText)) << uuid;
  // The multicast bit of the node's first byte marks a made-up node.
  EXPECT_EQ(std::stoi(uuid.substr(24, 2), nullptr, 16) & 1, 1) << uuid;

  // 100-ns units from 1582-10-15 to the Unix epoch.
  const uint64_t gregorianToUnix = 0x01B21DD213814000ULL;
  const uint64_t nowSeconds = static_cast<uint64_t>(time(nullptr));
  const uint64_t seconds = (timeOf(uuid) - gregorianToUnix) / 10000000;
  EXPECT_LE(seconds > nowSeconds ? seconds - nowSeconds : nowSeconds - seconds, 5u);

  createUUIDString(buffer, sizeof(buffer));
  EXPECT_NE(std::string(buffer), uuid);
}

TEST(CreateUuidString, ABufferOf37BytesOrLessGetsTheTooSmallTextCutToFit) {
  struct Case {
    std::size_t length;
    const char *expected;
  };
  const Case cases[] = {{8, "uuid st"}, {37, "uuid string too small"}, {1, ""}};
  for (const Case &c : cases) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    createUUIDString(buffer, c.length);
    EXPECT_STREQ(buffer, c.expected) << c.length;
    EXPECT_EQ(buffer[c.length], 'x') << "nothing is written beyond the buffer";
  }
  char exact[uuidBufferSize];
  createUUIDString(exact, sizeof(exact));
  EXPECT_TRUE(std::regex_match(std::string(exact), uuidText)) << "38 bytes hold an identifier";
}

TEST(UuidGenerator, OneClockTickServes1025IdentifiersAndThe1026thWaitsForTheClock) {
  const uint64_t tick = 133000000000000000ULL;  // a time in 2022, in 100-ns units since 1601
  int reads = 0;
  int readsWhenHeld = -1;
  UuidGenerator generator([&] {
    ++reads;
    // Held until the 1026th identifier has read it three more times.
    return reads <= 1025 + 3 ? tick : tick + 1;
  });

  std::set<std::string> seen;
  const uint64_t gregorianTick = tick + 0x146BF33E42C000ULL;
  for (uint32_t offset = 0; offset <= UuidGenerator::maxPerTick; ++offset) {
    const std::string uuid = next(generator);
    ASSERT_TRUE(std::regex_match(uuid, uuidText)) << uuid;
    EXPECT_EQ(timeOf(uuid), gregorianTick + offset);
    EXPECT_TRUE(seen.insert(uuid).second) << "identifier " << offset << " repeats";
  }
  readsWhenHeld = reads;
  EXPECT_EQ(readsWhenHeld, 1025);

  const std::string waited = next(generator);
  EXPECT_EQ(reads, 1025 + 4) << "the clock is read again until it moves";
  EXPECT_EQ(timeOf(waited), gregorianTick + 1) << "a new tick is used unchanged";
  EXPECT_TRUE(seen.insert(waited).second);
  EXPECT_EQ(timeOf(next(generator)), gregorianTick + 2) << "then the new tick's counter runs";
}

}  // namespace
