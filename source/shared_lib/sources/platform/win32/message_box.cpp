/*
 * Replaces message boxes with framed text on the console. Messages go to stdout and stderr and
 * return at once with a fixed result, while a yes/no question is passed to a hook that the program
 * can install. Without a hook the answer is No. The hook is shared state, read and replaced under
 * one mutex.
 */
#include "platform/win32/message_box.h"

#include <cstdio>

#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Platform {

namespace {
using Shared::Util::SystemFlags;

const char *const frameLine = "******************************************************";

// Built on first use, so it is ready even for a call made while other globals are still being
// constructed.
Mutex &hookMutex() {
  static Mutex mutex("");
  return mutex;
}

AskYesNoHook &hook() {
  static AskYesNoHook answerer;
  return answerer;
}

void writeFramed(const std::string &caption, const std::string &text) {
  std::fprintf(stderr, "%s\n[%s]\n    %s\n%s\n", frameLine, caption.c_str(), text.c_str(),
               frameLine);
  std::fflush(stderr);
}
}  // namespace

int showMessage(const std::string &text) {
  return showMessage(text, "Message");
}

int showMessage(const std::string &text, const std::string &caption) {
  // The console copy of the message, in the form every build has printed before its box.
  std::printf("%s\n    %s\n%s\n", frameLine, text.c_str(), frameLine);
  std::fflush(stdout);
  writeFramed(caption, text);
  KORVANE_TRACE(SystemFlags::debugSystem, " Message [%s]\n", text.c_str());
  return messageBoxOkResult;
}

bool askYesNo(const std::string &text) {
  writeFramed("Confirmation", text + " [Yes/No]");
  AskYesNoHook answerer;
  {
    // The hook is copied under the lock and called after it is released, so a slow answer does not
    // block setAskYesNoHook and the hook may itself replace the hook.
    ScopedMutexLock lock(&hookMutex(), KORVANE_MUTEX_OWNER_ID);
    answerer = hook();
  }
  const bool yes = answerer ? answerer(text) : false;
  std::fprintf(stderr, "%s%s\n",
               answerer ? "Answer: " : "Nobody can answer here; taken as: ", yes ? "Yes" : "No");
  std::fflush(stderr);
  KORVANE_TRACE(SystemFlags::debugSystem, " Confirmation [%s] answer [%s]\n", text.c_str(),
                yes ? "Yes" : "No");
  return yes;
}

// An empty hook takes the current one away, after which questions are answered No.
void setAskYesNoHook(AskYesNoHook newHook) {
  ScopedMutexLock lock(&hookMutex(), KORVANE_MUTEX_OWNER_ID);
  hook() = std::move(newHook);
}

}  // namespace Platform
}  // namespace Shared
