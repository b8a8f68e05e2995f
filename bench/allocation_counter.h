// Counts the heap allocations of the calling thread while counting is on, for benchmarks whose
// hot path must not touch the heap. It replaces the program's operator new and delete, so a
// benchmark program includes it from exactly one source file.
#pragma once

#include <cstdlib>
#include <new>

namespace KorvaneBench {

// Only the measuring thread counts: the benchmark library's own threads allocate as they like.
inline thread_local bool countingAllocations = false;
inline thread_local long long allocationCount = 0;

namespace {
void *countedAllocation(std::size_t size) {
  if (countingAllocations) ++allocationCount;
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

// The allocations that work() makes on this thread.
template <typename Work>
long long countAllocations(Work &&work) {
  allocationCount = 0;
  countingAllocations = true;
  work();
  countingAllocations = false;
  return allocationCount;
}

}  // namespace KorvaneBench

void *operator new(std::size_t size) {
  return KorvaneBench::countedAllocation(size);
}
void *operator new[](std::size_t size) {
  return KorvaneBench::countedAllocation(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  if (KorvaneBench::countingAllocations) ++KorvaneBench::allocationCount;
  return std::malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  if (KorvaneBench::countingAllocations) ++KorvaneBench::allocationCount;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  std::free(p);
}
