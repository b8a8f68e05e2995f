// The debug log's settings at start-up: which of the nine debug types write, to which files, and
// where crash dumps go; and the top-level report of a caught exception.
#pragma once

#include <exception>

namespace Vrell {
namespace Game {

class Config;

// Once, after the settings and the path options: each type's switch from its setting; the log
// files under the logs folder (else under "UserData_Root"), the error type's file as it stands;
// the dump folder likewise. Verbose, it says what it decided (the closing report only outside
// the information modes, specialOutputMode).
void setupDebugLogging(const Config &config, bool specialOutputMode);

// Hands the exception's text to the crash handler without a stack trace (a runtime error's text
// already carries one); does not return.
[[noreturn]] void reportCaughtException(const std::exception &e);

}  // namespace Game
}  // namespace Vrell
