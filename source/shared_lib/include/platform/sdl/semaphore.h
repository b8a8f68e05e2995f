// The counting semaphore on which workers sleep between units of work and masters wait for them.
#pragma once

#include <cstdint>

struct SDL_semaphore;

namespace Shared {
namespace Platform {

class Semaphore {
 public:
  explicit Semaphore(uint32_t initialValue = 0);
  ~Semaphore();
  Semaphore(const Semaphore &) = delete;
  Semaphore &operator=(const Semaphore &) = delete;

  void signal();
  // A negative time waits without limit. Returns 0 when decremented, 1 when the time ran out,
  // -1 on error.
  int waitTillSignalled(int waitMilliseconds = -1);
  bool tryDecrement();
  uint32_t getSemValue();
  // Raises the count to target; a count at or above it is never lowered.
  void resetSemValue(uint32_t target);

 private:
  SDL_semaphore *semaphore = nullptr;
};

}  // namespace Platform
}  // namespace Shared
