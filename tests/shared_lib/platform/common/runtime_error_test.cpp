#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::PlatformExceptionHandler;

// Exported and not inlined, so that the trace can name it.
__attribute__((noinline)) std::string korvaneTraceProbe() {
  return korvane_runtime_error("probe").what();
}

namespace {

TEST(RuntimeError, WithoutTraceTheTextIsTheMessage) {
  korvane_runtime_error error("plain message", true);
  EXPECT_STREQ(error.what(), "plain message");
  EXPECT_FALSE(error.wantStackTrace());
  const korvane_runtime_error copy = error;
  EXPECT_STREQ(copy.what(), "plain message");
}

TEST(RuntimeError, TextCarriesOneLinePerFrame) {
  const std::string text = korvaneTraceProbe();
  ASSERT_EQ(text.rfind("probe\nStack Trace:\n", 0), 0u) << text;
  const std::string trace = text.substr(std::string("probe\nStack Trace:\n").size());
  ASSERT_FALSE(trace.empty());
  ASSERT_EQ(trace.back(), '\n') << "no partial line after the last frame";
  const std::regex line(
      R"([0-9a-f]{8,} [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} [^!\n]*![^\n]* [^\n]*\(\d+\) [+-]\d+)");
  std::size_t start = 0, lines = 0;
  while (start < trace.size()) {
    const std::size_t end = trace.find('\n', start);
    const std::string one = trace.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(one, line)) << one;
    start = end + 1;
    ++lines;
  }
  EXPECT_GE(lines, 3u);
  EXPECT_NE(trace.find("korvaneTraceProbe"), std::string::npos) << trace;
}

TEST(RuntimeError, DisabledBacktrace) {
  Shared::Platform::disableBacktrace = true;
  const std::string text = korvane_runtime_error("oops").what();
  Shared::Platform::disableBacktrace = false;
  EXPECT_EQ(text, "oops\nStack Trace:\ndisabled...");
}

// What a wrapper asks before it takes an error's text over: only our own error with a trace
// carries one.
TEST(RuntimeError, CarriesStackTraceOnlyWhenItsTextHoldsOne) {
  EXPECT_TRUE(Shared::Platform::carriesStackTrace(korvane_runtime_error("traced")));
  EXPECT_FALSE(Shared::Platform::carriesStackTrace(korvane_runtime_error("plain", true)));
  EXPECT_FALSE(Shared::Platform::carriesStackTrace(std::runtime_error("foreign")));
  // A wrapper that took a traced text over carries that trace, so its own wrapper adds none.
  const korvane_runtime_error inner("inner");
  const korvane_runtime_error wrapper(std::string("outer\n") + inner.what(), true);
  EXPECT_TRUE(Shared::Platform::carriesStackTrace(wrapper));
}

// What a player is shown: the messages, every frame of every trace gone, also of a cause that a
// wrapper took over and then went on after.
TEST(RuntimeError, TextWithoutTraceKeepsEveryMessageAndNoFrame) {
  using Shared::Platform::errorTextWithoutTrace;
  EXPECT_EQ(errorTextWithoutTrace(korvane_runtime_error("Saved game is damaged")),
            "Saved game is damaged");
  EXPECT_EQ(errorTextWithoutTrace(korvane_runtime_error("plain\n", true)), "plain");
  EXPECT_EQ(errorTextWithoutTrace(std::runtime_error("foreign")), "foreign");
  const korvane_runtime_error inner("Cannot read [a.xml]");
  const korvane_runtime_error wrapper(
      std::string("Error detected:\n") + inner.what() + "while loading the match", true);
  EXPECT_EQ(errorTextWithoutTrace(wrapper),
            "Error detected:\nCannot read [a.xml]\nwhile loading the match");
  Shared::Platform::disableBacktrace = true;
  const korvane_runtime_error disabled("oops");
  Shared::Platform::disableBacktrace = false;
  EXPECT_EQ(errorTextWithoutTrace(disabled), "oops");
  // A box's text keeps its own end; a text cut inside a frame loses the rest of the frame too.
  const std::string traced = korvane_runtime_error("cut").what();
  EXPECT_EQ(Shared::Platform::textWithoutStackTrace(
                "Error: " + traced.substr(0, traced.size() / 2) + "\n"),
            "Error: cut\n");
}

class RecordingHandler : public PlatformExceptionHandler {
 public:
  void handle() override { ++handled; }
  void handleException(const std::exception &) override {}
  int handled = 0;
};

TEST(RuntimeError, CrashHandlerWritesItsReportThenHandles) {
  RecordingHandler handler;
  handler.install("crash-report.dmp");
  EXPECT_EQ(PlatformExceptionHandler::getInstalledHandler(), &handler);
  EXPECT_EQ(PlatformExceptionHandler::handler(11), 1);
  EXPECT_EQ(handler.handled, 1);
  std::ifstream in("crash-report.dmp");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("Signal: 11"), std::string::npos) << all;
  EXPECT_NE(all.find("Stack:\n"), std::string::npos);
}

TEST(RuntimeError, UnhandledExceptionReport) {
  testing::internal::CaptureStdout();
  PlatformExceptionHandler::reportUnhandledException(std::runtime_error("boom"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error detected with text: ERROR(S):\n\nboom\n");
}

}  // namespace
