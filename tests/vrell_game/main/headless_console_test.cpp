// The headless console reads whole lines only and never blocks.
#include "main/headless_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

using Vrell::Game::HeadlessConsole;

namespace {

// The console reads from fds[0] and the test writes to fds[1]. An end set to -1 counts as closed,
// and the destructor skips it.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  void write(const std::string &text) {
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeWriter() {
    close(fds[1]);
    // Without the -1 the destructor would close the same number again, and by then it could belong
    // to another descriptor.
    fds[1] = -1;
  }
};

TEST(HeadlessConsole, GivesWholeLinesOneAtATimeAndNeverAnUnfinishedOne) {
  Pipe input;
  HeadlessConsole console(input.fds[0]);
  std::string line = "untouched";
  EXPECT_FALSE(console.readLine(line)) << "nothing waiting: no wait either";
  input.write("qu");
  EXPECT_FALSE(console.readLine(line));
  // This completes "quit", adds a whole "status" and starts "ha". Two reads succeed, and the third
  // fails and must leave the caller's string at "status".
  input.write("it\nstatus\nha");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "quit");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "status");
  EXPECT_FALSE(console.readLine(line));
  EXPECT_EQ(line, "status");
  input.write("lt\n\n");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "halt");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "") << "an empty line is a line";
  EXPECT_TRUE(console.isOpen());
}

TEST(HeadlessConsole, FlushDropsWhatWasWaitingAndTheEndOfInputClosesIt) {
  Pipe input;
  HeadlessConsole console(input.fds[0]);
  // One whole line and one fragment are waiting, and the flush must drop both. If "old" survived,
  // the next line would come out as "oldnew".
  input.write("quit\nold");
  console.flush();
  std::string line;
  EXPECT_FALSE(console.readLine(line));
  input.write("new\nunfinished");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "new");
  // An empty pipe with an open writer only means that nothing is waiting. The end of input shows
  // once the last writer is closed.
  input.closeWriter();
  EXPECT_FALSE(console.readLine(line)) << "the last line never ended";
  EXPECT_FALSE(console.isOpen());
  EXPECT_FALSE(console.readLine(line));
}

TEST(HeadlessConsole, AnInputThatCannotBeReadClosesIt) {
  for (const int fd : {-1, 1000}) {  // no descriptor; one that is not open
    HeadlessConsole console(fd);
    std::string line;
    EXPECT_FALSE(console.readLine(line));
    EXPECT_FALSE(console.isOpen()) << fd;
  }
}

}  // namespace
