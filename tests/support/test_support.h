// Helpers shared by every test program. Each test process runs in a fresh temporary folder
// (its working folder), with HOME and the XDG folders pointing inside it, so no test touches
// the user's real settings.
#pragma once

#include <string>

namespace KorvaneTest {

// The temporary folder this test process runs in, with a trailing '/'.
const std::string &scratchDir();

// A fixture file under tests/fixtures.
std::string fixturePath(const std::string &relative);

// Writes bytes to a file, creating its folders; returns the path.
std::string writeFile(const std::string &path, const std::string &content);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string &path);

}  // namespace KorvaneTest
