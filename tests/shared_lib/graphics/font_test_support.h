// Helpers of the font tests: the font settings restored after each test, a debug type written to
// a file of the test's own, and standard output captured around an action.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "graphics/font.h"
#include "graphics/font_search.h"
#include "graphics/gl/text_ftgl.h"
#include "platform/sdl/runtime_flags.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace KorvaneTest {

// The face every test draws with: DejaVu Sans from fonts-dejavu-core.
inline const char *dejaVuSans() {
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Font settings, search folders, the verbose switch and the font environment as a test found
// them, put back when it ends. Starts each test with the defaults and KORVANE_FONT on DejaVu.
struct FontSettingsGuard {
  FontSettingsGuard() {
    Shared::Graphics::Font::resetToDefaults();
    Shared::Graphics::Font::forceLegacyFonts = false;
    Shared::Graphics::Gl::TextFTGL::faceResolution = 72;
    Shared::Graphics::Gl::TextFTGL::langHeightText = "yW";
    Shared::Graphics::fontSearchDataPath.clear();
    Shared::Graphics::fontSearchCustomPath.clear();
    Shared::Platform::RuntimeFlags::verbose = false;
    setenv("KORVANE_FONT", dejaVuSans(), 1);
  }
  ~FontSettingsGuard() {
    Shared::Graphics::Font::resetToDefaults();
    Shared::Graphics::Font::forceLegacyFonts = false;
    Shared::Graphics::fontSearchDataPath.clear();
    Shared::Graphics::fontSearchCustomPath.clear();
    Shared::Platform::RuntimeFlags::verbose = false;
  }
};

// Sends one debug type to a file of its own for the span of a test.
struct DebugLogCapture {
  std::string file;
  explicit DebugLogCapture(Shared::Util::SystemFlags::DebugType type, const std::string &name) {
    using Shared::Util::SystemFlags;
    file = scratchDir() + name;
    std::remove(file.c_str());
    SystemFlags::Close();
    SystemFlags::init(true);
    auto &record = SystemFlags::getDebugTypeSettings(type);
    record.enabled = true;
    record.logFileName = file;
  }
  // Everything logged so far; closes the logs so that the file is complete.
  std::string text() {
    Shared::Util::SystemFlags::Close();
    return readFile(file);
  }
  ~DebugLogCapture() { Shared::Util::SystemFlags::Close(); }
};

// What the action printed on standard output.
inline std::string stdoutOf(const std::function<void()> &action) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace KorvaneTest
