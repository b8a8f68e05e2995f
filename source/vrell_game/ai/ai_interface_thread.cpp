/*
 * Runs one computer player's step per frame on its worker and cuts the worker loose from the
 * interface on quit. The link is read and cleared under the frame mutex, while the step runs under
 * the interface's own mutex.
 */
#include "ai/ai_interface_thread.h"

#include <atomic>

#include "ai/ai_interface.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;

namespace {

std::atomic<AiInterfaceThread::FrameEntryHook> frameEntryHook{nullptr};

}  // namespace

AiInterfaceThread::AiInterfaceThread(AiInterface *aiInterface)
    : FrameWorkerThread("AiInterfaceThread", aiWorkerWaitMilliseconds), aiInterface(aiInterface) {}

AiInterfaceThread::~AiInterfaceThread() {
  // Has to happen here: once this destructor ends, the overrides of hasOwner and workOnFrame are
  // gone for a body that still runs.
  stopBeforeDestruction();
}

void AiInterfaceThread::signalQuit() {
  AiInterface *owner = getAiInterface();
  // A second call finds the link already cleared and goes straight to the base's quit.
  if (owner != nullptr) {
    // Taken so that a running step finishes before the link is cut.
    ScopedMutexLock stepLock(owner->getMutex(), KORVANE_MUTEX_OWNER_ID);
    ScopedMutexLock lock(getFrameMutex(), KORVANE_MUTEX_OWNER_ID);
    aiInterface = nullptr;
  }
  FrameWorkerThread::signalQuit();
}

AiInterface *AiInterfaceThread::getAiInterface() {
  ScopedMutexLock lock(getFrameMutex(), KORVANE_MUTEX_OWNER_ID);
  return aiInterface;
}

void AiInterfaceThread::setFrameEntryHook(FrameEntryHook hook) {
  frameEntryHook.store(hook);
}

bool AiInterfaceThread::hasOwner() {
  return getAiInterface() != nullptr;
}

bool AiInterfaceThread::workOnFrame(int frame) {
  AiInterface *owner = getAiInterface();
  if (owner == nullptr) return false;
  if (FrameEntryHook hook = frameEntryHook.load()) hook(owner, frame);
  ScopedMutexLock stepLock(owner->getMutex(), KORVANE_MUTEX_OWNER_ID);
  owner->update();
  return true;
}

}  // namespace Game
}  // namespace Vrell
