// Encoding and decoding the command list of a busy keyframe (64 records, 2,055 bytes) in both
// encodings, each measured beside a plain copy of the same bytes in the same run. The goals: the
// raw encoding under 1 us each way, the packed one under 5 us.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_compare.h"
#include "network/network_message_command_list.h"

namespace {

using Vrell::Game::NetworkCommand;
using Vrell::Game::NetworkMessageCommandList;

constexpr int recordCount = 64;
// At the goals of 1 us and 5 us a call, a turn of 1000 calls lasts about 1 ms or 5 ms, long
// against the clock's own resolution.
constexpr int callsPerTurn = 1000;

NetworkMessageCommandList busyList() {
  NetworkMessageCommandList list(4000);
  // The fields vary with i so that the records differ: i = 63 gives id 1063, position (189, 137)
  // and i % 3 - 1 = -1, so negative values are encoded too.
  for (int i = 0; i < recordCount; ++i) {
    const NetworkCommand record(nullptr, Vrell::Game::nctGiveCommand, 1000 + i, i % 7,
                                Shared::Graphics::Vec2i(3 * i, 200 - i), i % 3 - 1, 5000 + i, 2,
                                i % 2 == 0, i % 4, 100 * i, i / 8);
    list.addCommand(&record);
  }
  return list;
}

// Every buffer here has this size, for the raw encoding as well as the packed one, so neither may
// write more than these packed sizes add up to.
std::size_t wireSize() {
  return NetworkMessageCommandList::getPackedSizeHeader() +
         NetworkMessageCommandList::getPackedSizeDetail(recordCount);
}

void encodeInto(const NetworkMessageCommandList &list, unsigned char *out, bool packed) {
  // The commands start headerSize bytes in, whichever encoding is used; the decode benchmark reads
  // from the same offset.
  list.encodeHeader(out, packed);
  list.encodeCommands(out + NetworkMessageCommandList::headerSize, packed);
}

void BM_CommandListEncode(benchmark::State &state) {
  const bool packed = state.range(0) != 0;
  const NetworkMessageCommandList list = busyList();
  std::vector<unsigned char> out(wireSize());
  std::vector<unsigned char> source(wireSize());
  // Filled once before the timing, so the plain copy moves the same bytes that the encoder writes.
  encodeInto(list, source.data(), packed);
  std::vector<unsigned char> copy(wireSize());
  KorvaneBench::compareInterleaved(
      state, callsPerTurn,
      [&] {
        encodeInto(list, out.data(), packed);
        // Without these two calls the compiler could drop writes to a buffer that nobody reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(copy.data(), source.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      });
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_CommandListDecode(benchmark::State &state) {
  const bool packed = state.range(0) != 0;
  std::vector<unsigned char> wire(wireSize());
  encodeInto(busyList(), wire.data(), packed);
  // One list takes every decode, so each call after the first works on a list that already holds a
  // decoded message.
  NetworkMessageCommandList list;
  std::vector<unsigned char> copy(wireSize());
  KorvaneBench::compareInterleaved(
      state, callsPerTurn,
      [&] {
        list.decodeHeader(wire.data(), packed);
        list.decodeCommands(wire.data() + NetworkMessageCommandList::headerSize, packed);
        // Index 63 is the last record, so this use depends on the whole list having been decoded.
        benchmark::DoNotOptimize(list.getCommand(recordCount - 1));
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(copy.data(), wire.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      });
  state.counters["bytes"] = static_cast<double>(wire.size());
}

}  // namespace

// Argument 0: the raw encoding; 1: the packed one.
BENCHMARK(BM_CommandListEncode)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_CommandListDecode)->Arg(0)->Arg(1)->UseManualTime();
