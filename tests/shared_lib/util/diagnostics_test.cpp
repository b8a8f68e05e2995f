/*
 * Pins the log layouts built from the source-place macros, then the ScopeTimer macros that trace,
 * print or keep timed lines. Probe::Site::layouts pairs each formatted text with its line number,
 * and the first test fills that number into the expected text and compares. The timer tests share
 * the DiagnosticsTimer fixture, which moves time by hand through ticks and switches the
 * path-finder log type on; they capture standard output and compare it whole. The counter
 * evaluated, raised by counted(), shows whether a macro worked out its arguments, so it is reset
 * before each of these tests.
 */
#include "util/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_ticks.h"
#include "util/format.h"

using Shared::Util::formatText;
using Shared::Util::ScopeTimer;
using Shared::Util::SystemFlags;

namespace {

struct Layout {
  std::string text;
  int line;
  const char *expected;  // with %d for the line
};

namespace Probe {
struct Site {
  // An entry that prints a line number must keep its location macro and __LINE__ on the same
  // source line, since the two are compared; a line break between them would make the numbers
  // differ. Renaming the namespace, the struct or this method breaks the expected texts, which
  // spell out the qualified name.
  static std::vector<Layout> layouts() {
    return {
        {formatText(KORVANE_LOCATION_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts Line: %d]"},
        {formatText(KORVANE_LOCATION_SHORT_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts %d]"},
        {formatText(KORVANE_LOCATION_NO_COLON_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts Line %d]"},
        {formatText(KORVANE_LOCATION_LINE_AFTER_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts] Line: %d"},
        {formatText(KORVANE_LOCATION_DASH_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts - %d]"},
        {formatText(KORVANE_FUNCTION_LOCATION_FORMAT, KORVANE_FUNCTION_LOCATION_ARGS), __LINE__,
         "In [{anonymous}::Probe::Site::layouts Line: %d]"},
        {formatText(KORVANE_FUNCTION_ONLY_FORMAT, KORVANE_FUNCTION_ARGS), __LINE__,
         "In [{anonymous}::Probe::Site::layouts]"},
        {formatText(KORVANE_FILE_FUNCTION_FORMAT, KORVANE_FILE_FUNCTION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts]"},
        {formatText(KORVANE_BARE_FUNCTION_FORMAT, KORVANE_BARE_FUNCTION_ARGS), __LINE__,
         "In [layouts] Line: %d"},
        {formatText(KORVANE_GL_ERROR_LOCATION_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "[diagnostics_test.cpp::{anonymous}::Probe::Site::layouts] Line %d"},
        {formatText(KORVANE_SPACED_LOCATION_FORMAT, KORVANE_LOCATION_ARGS), __LINE__,
         "diagnostics_test.cpp {anonymous}::Probe::Site::layouts %d"},
        {formatText(KORVANE_FILE_LINE_FORMAT, KORVANE_SOURCE_FILE, __LINE__), __LINE__,
         "diagnostics_test.cpp line: %d"},
        {formatText(KORVANE_IN_FILE_ON_LINE_FORMAT, KORVANE_SOURCE_FILE, __LINE__), __LINE__,
         "in [diagnostics_test.cpp] on line: %d"},
        {formatText(KORVANE_SYNCH_LOCATION_FORMAT, KORVANE_SOURCE_FILE, __LINE__), __LINE__,
         "[diagnostics_test.cpp::%d]"},
        {formatText(KORVANE_AT_FILE_LINE_FORMAT, KORVANE_SOURCE_FILE, __LINE__), __LINE__,
         "at file: [diagnostics_test.cpp], line: %d"},
        {formatText(KORVANE_LOCATION_SHORT_FORMAT, KORVANE_BARE_LOCATION_ARGS), __LINE__,
         "In [diagnostics_test.cpp::layouts %d]"},
        {handedOn("Vrell::Game::Lobby::update", __LINE__), __LINE__,
         "In [diagnostics_test.cpp::Vrell::Game::Lobby::update Line: %d]"},
        {KORVANE_SITE_TAG, __LINE__, "diagnostics_test.cpp_%d"},
        {here(KORVANE_HERE), __LINE__,
         "In [diagnostics_test.cpp::{anonymous}::Probe::Site::layouts %d]"},
        {functionOf(KORVANE_HERE), __LINE__, "In [{anonymous}::Probe::Site::layouts]"},
    };
  }
  // A site handed on is reported with the caller's place, not the helper's.
  static std::string here(Shared::Util::SourceSite site) {
    // The site was made by KORVANE_HERE in layouts, so its function and line are those of the
    // table entry; a location macro used here would name this helper instead.
    return formatText(KORVANE_LOCATION_SHORT_FORMAT, KORVANE_SITE_ARGS(site));
  }
  static std::string functionOf(Shared::Util::SourceSite site) {
    return formatText(KORVANE_FUNCTION_ONLY_FORMAT, KORVANE_SITE_FUNCTION_ARGS(site));
  }
  // A helper handed an operation's name as a text of its own.
  static std::string handedOn(const char *operation, int line) {
    return formatText(KORVANE_LOCATION_FORMAT, KORVANE_SOURCE_FILE, KORVANE_NAME_ARGS(operation),
                      line);
  }
};
}  // namespace Probe

TEST(Diagnostics, EveryLayoutNamesTheFileFunctionAndLineAsLogReadersExpect) {
  for (const Layout &layout : Probe::Site::layouts()) {
    // A layout without the line formats no %d; formatText then leaves the expected text as is.
    EXPECT_EQ(layout.text, formatText(layout.expected, layout.line));
  }
}

// Counts how often the arguments of a trace are worked out.
int evaluated = 0;
int counted() {
  ++evaluated;
  return 7;
}

class DiagnosticsTimer : public testing::Test {
 protected:
  void SetUp() override {
    SystemFlags::init(true);
    record().enabled = true;
    record().logFileName.clear();
    evaluated = 0;
  }
  void TearDown() override {
    // The settings outlive the test, so the type is switched off again before the log system
    // closes.
    record().enabled = false;
    SystemFlags::Close();
  }
  // The path-finder type writes to the standard output without a time stamp.
  static Shared::Util::SystemFlagsType &record() {
    // Hands out a reference to the live settings, so that a test can switch the type off halfway
    // through.
    return SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder);
  }
  // Just before the tick counter wraps: spans across the wrap must stay right.
  KorvaneTest::FakeTicks ticks{0xFFFFFFF0u};
};

TEST_F(DiagnosticsTimer, AStoppedTimerWorksOutNothingAndKeepsNothing) {
  ScopeTimer timer(false, true);
  // Time passes, so the zeros and the silence below come from the timer being off and not from an
  // unmoved clock.
  ticks.advance(100);
  testing::internal::CaptureStdout();
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPathFinder, " %d\n", counted());
  KORVANE_TIMER_KEEP(timer, " %d\n", counted());
  KORVANE_TIMER_PRINT(timer, " %d\n", counted());
  timer.keep("kept\n");
  timer.printKeptIfSlow(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(evaluated, 0);
  EXPECT_FALSE(timer.on());
  EXPECT_FALSE(timer.keepsLines());
  EXPECT_EQ(timer.millis(), 0);
  EXPECT_EQ(timer.endPhase(), 0);
}

TEST_F(DiagnosticsTimer, ARunningTimerTracesTheStepsThatTookTimeWithTheirPlace) {
  ScopeTimer timer(true);
  testing::internal::CaptureStdout();
  // No time passed yet: nothing is written.
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPathFinder, " %d\n", counted());
  // The counter starts 16 ticks short of 2^32, so 25 ticks take it round to 9; 9 - 0xFFFFFFF0 in
  // 32-bit unsigned arithmetic is 25 again.
  ticks.advance(25);
  const int line = __LINE__ + 1;
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPathFinder, " [after] %d\n", counted());
  // The type off: nothing is written and the arguments stay untouched.
  record().enabled = false;
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPathFinder, " %d\n", counted());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            formatText("In [diagnostics_test.cpp::{anonymous}::DiagnosticsTimer_"
                       "ARunningTimerTracesTheStepsThatTookTimeWithTheirPlace_Test::TestBody] "
                       "Line: %d took msecs: 25 [after] 7\n",
                       line));
  // Of the three traces, the first saw no elapsed time and the third a disabled type, so counted()
  // ran for the middle one alone.
  EXPECT_EQ(evaluated, 1);
  // A timer that only traces keeps no lines.
  KORVANE_TIMER_KEEP(timer, "\n");
  testing::internal::CaptureStdout();
  timer.printKeptIfSlow(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DiagnosticsTimer, ARunningTimerPrintsEveryStepToStandardOutputWhateverItTook) {
  ScopeTimer timer(true);
  record().enabled = false;
  testing::internal::CaptureStdout();
  const int line = __LINE__ + 1;
  KORVANE_TIMER_PRINT(timer, " %d\n", counted());
  ticks.advance(40);
  KORVANE_TIMER_PRINT(timer, "\n");
  const std::string place =
      "In [diagnostics_test.cpp::{anonymous}::DiagnosticsTimer_"
      "ARunningTimerPrintsEveryStepToStandardOutputWhateverItTook_Test::TestBody Line: ";
  // line + 2 belongs to the second print, so the two prints must stay two source lines apart. The
  // step of 0 msecs is written too, unlike in a trace.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            formatText("%s%d] took msecs: 0 7\n%s%d] took msecs: 40\n", place.c_str(), line,
                       place.c_str(), line + 2));
}

TEST_F(DiagnosticsTimer, KeptLinesArePrintedOnlyForASlowCall) {
  ScopeTimer timer(true, true);
  ticks.advance(30);
  // endPhase returns the time since the previous phase ended and starts the next: 30, then 12,
  // while the timer's total goes on to 42.
  EXPECT_EQ(timer.endPhase(), 30);
  ticks.advance(12);
  const long long phase = timer.endPhase();
  EXPECT_EQ(phase, 12);
  const int line = __LINE__ + 1;
  // The three macros differ in the time they report: this one takes the 12 passed in, the next
  // reads the total of 42, and the last takes both the time 5 and the place from its arguments,
  // hence the bare TestBody in its line.
  KORVANE_TIMER_KEEP_MILLIS(timer, phase, " count: %d\n", counted());
  KORVANE_TIMER_KEEP(timer, "\n");
  KORVANE_TIMER_KEEP_AT(timer, 5, KORVANE_BARE_LOCATION_ARGS, "\n");
  timer.keep("plain\n");
  const std::string place =
      "In [diagnostics_test.cpp::{anonymous}::DiagnosticsTimer_"
      "KeptLinesArePrintedOnlyForASlowCall_Test::TestBody] Line: ";
  const std::string expected = formatText(
      "%s%d took msecs: 12 count: 7\n%s%d took msecs: 42\nIn [diagnostics_test.cpp::TestBody] "
      "Line: %d took msecs: 5\nplain\n",
      place.c_str(), line, place.c_str(), line + 1, line + 2);

  testing::internal::CaptureStdout();
  // The limit is inclusive: a total of 42 is under 43 and prints nothing, but it meets the 42
  // below. The kept lines survive the refused call.
  timer.printKeptIfSlow(43);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  timer.printKeptIfSlow(42);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

}  // namespace
