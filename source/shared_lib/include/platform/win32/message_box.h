// The system's modal message and question boxes. SDL 1.2 has no dialog, so here a box is its
// text framed on standard error and written to the debug log; the game's own message-box widget
// serves where a window is open. A question is answered by the installed answer hook.
#pragma once

#include <functional>
#include <string>

namespace Shared {
namespace Platform {

// The answer of the box's only button, OK.
constexpr int messageBoxOkResult = 1;

// Captioned "Message", after a framed copy of the text on standard output; returns
// messageBoxOkResult once shown.
int showMessage(const std::string &text);
// The same under another caption (the crash reports' "Unhandled error", the fatal error's).
int showMessage(const std::string &text, const std::string &caption);

// Captioned "Confirmation", buttons Yes and No; true for Yes. Without a hook nobody can answer,
// and the question is taken as answered No: the cautious answer to a confirmation.
bool askYesNo(const std::string &text);

// The answerer of askYesNo (tests, or a front end that can ask); an empty hook restores the
// default. Callable from any thread.
using AskYesNoHook = std::function<bool(const std::string &text)>;
void setAskYesNoHook(AskYesNoHook hook);

}  // namespace Platform
}  // namespace Shared
