/*
 * Runs real shell commands through runShellCommand and checks the output handed to the callback,
 * the way the exit status decides the result, and that no child process stays behind. It then
 * checks the command lines that buildArchiveExtractCommand makes from a template, an output path
 * and an archive name, first as text and then by running them. For the latter a small script
 * writes the arguments it got to args.bin, and recordedArguments reads them back for comparison.
 * Scripts and data use relative names in the working directory, so leftovers of one run can be
 * seen by the next.
 */
#include "platform/common/shell_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/path_util.h"
#include "support/test_support.h"

namespace {
using namespace Shared::PlatformCommon;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;

// Records every call in order, so that interleaving and the user-data hand-back are visible.
class RecordingCallback : public ShellCommandOutputCallbackInterface {
 public:
  // Called again before each piece of output, not once per command. Only the address of marker
  // matters: onShellCommandOutput must get the same pointer back.
  void *getShellCommandUserData(const std::string &command) override {
    calls.push_back("data:" + command);
    return &marker;
  }
  void onShellCommandOutput(const std::string &command, const std::string &outputLine,
                            void *userData) override {
    calls.push_back("line:" + command + ":" + outputLine);
    pieces.push_back(outputLine);
    // One wrong pointer keeps this false for the rest of the run. It also stays true if no output
    // came, so check the calls as well.
    userDataMatched = userDataMatched && userData == &marker;
  }
  int marker = 0;
  bool userDataMatched = true;
  std::vector<std::string> calls;
  // The output alone, without the "data:" entries of calls, for tests that count or compare text.
  std::vector<std::string> pieces;
};

// The file must be executable because the shell starts it directly, and the returned name begins
// with "./" because the shell would look up a bare name in PATH.
std::string writeScript(const std::string &name, const std::string &body) {
  writeFile(name, "#!/bin/sh\n" + body);
  chmod(name.c_str(), 0755);
  return "./" + name;
}

TEST(ShellCommandTest, ThreeLineScriptIsDeliveredLineByLineWithItsExitStatus) {
  const std::string script =
      writeScript("three.sh", "echo one\necho 'two  2'\necho three\nexit 3\n");
  // Each piece keeps its newline, and the two spaces inside the second line survive.
  RecordingCallback callback;
  EXPECT_TRUE(runShellCommand(script, 3, &callback));
  const std::vector<std::string> expected = {"data:" + script, "line:" + script + ":one\n",
                                             "data:" + script, "line:" + script + ":two  2\n",
                                             "data:" + script, "line:" + script + ":three\n"};
  EXPECT_EQ(callback.calls, expected);
  EXPECT_TRUE(callback.userDataMatched);

  // A status other than the expected one changes only the result; all three lines are still
  // delivered.
  RecordingCallback second;
  EXPECT_FALSE(runShellCommand(script, 0, &second));
  EXPECT_EQ(second.pieces.size(), 3u);
}

TEST(ShellCommandTest, ExitStatusDecidesTheResult) {
  struct Case {
    const char *command;
    // The one status that counts as success. shellCommandAnyExitCode accepts every end of a
    // command that was started, a signal included.
    int expected;
    bool result;
  } cases[] = {
      {"exit 0", 0, true},
      {"exit 5", 5, true},
      {"exit 5", 0, false},
      {"exit 5", shellCommandAnyExitCode, true},
      {"false", shellCommandAnyExitCode, true},
      // A missing program is reported by the shell as status 127.
      {"./no-such-tool", 0, false},
      // The wait status of a killed command holds 0 where an exit code would be.
      {"kill -9 $$", 0, false},
      {"kill -9 $$", shellCommandAnyExitCode, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(runShellCommand(c.command, c.expected, nullptr), c.result)
        << c.command << " expecting " << c.expected;
  }
}

TEST(ShellCommandTest, OutputPiecesAreBoundedAndLoseNothing) {
  const std::string longLine(10000, 'x');
  writeFile("long.txt", longLine + "\nend-without-newline");
  RecordingCallback callback;
  ASSERT_TRUE(runShellCommand("cat long.txt", 0, &callback));
  // The 10000 characters arrive as 4094 + 4094 + 1812, the last with the newline, and the
  // unfinished line is the fourth piece. A callback that needs whole lines has to join pieces
  // until one ends in a newline.
  ASSERT_EQ(callback.pieces.size(), 4u);
  EXPECT_EQ(callback.pieces[0].size(), 4094u);
  EXPECT_EQ(callback.pieces[1].size(), 4094u);
  EXPECT_EQ(callback.pieces[2], std::string(10000 - 2 * 4094, 'x') + "\n");
  EXPECT_EQ(callback.pieces[3], "end-without-newline");

  // A NUL byte in the output does not cut the piece short.
  RecordingCallback binary;
  ASSERT_TRUE(runShellCommand("printf 'a\\000b\\n'", 0, &binary));
  ASSERT_EQ(binary.pieces.size(), 1u);
  // The length is given because building the string from the bare literal would stop at the NUL.
  EXPECT_EQ(binary.pieces[0], std::string("a\0b\n", 4));
}

TEST(ShellCommandTest, CommandLineIsNotTreatedAsAPath) {
  RecordingCallback callback;
  // Path clean-up would turn these arguments into "b" and "c/d"; they must reach the program as
  // written.
  ASSERT_TRUE(runShellCommand("printf '%s\\n' a/../b c//d", 0, &callback));
  EXPECT_EQ(callback.pieces, (std::vector<std::string>{"a/../b\n", "c//d\n"}));
}

TEST(ShellCommandTest, CommandThatCannotBeStartedReturnsFalse) {
  // A NUL byte would silently cut the command short: nothing of it runs.
  const std::string withNul("touch before\0; touch after", 26);
  // The length of 26 counts 12 characters, the NUL and 13 more, and must follow any change to the
  // text. As any exit status is accepted here, false can only mean that the command was not
  // started.
  EXPECT_FALSE(runShellCommand(withNul, shellCommandAnyExitCode, nullptr));
  EXPECT_FALSE(fileExists("before"));
  EXPECT_FALSE(fileExists("after"));

  // With every descriptor below the limit taken, no pipe can be made.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest unused descriptor number. Once closed again, that number becomes the
  // limit, and since new descriptors must lie below the limit, none is left to hand out.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise the
  // soft one again afterwards.
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  RecordingCallback callback;
  // The result is stored so that the old limit is back before the checks run, as reporting a
  // failure or a later test may need descriptors.
  const bool result = runShellCommand("echo ran", shellCommandAnyExitCode, &callback);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(result);
  EXPECT_TRUE(callback.calls.empty());
}

TEST(ShellCommandTest, ThrowingCallbackStillWaitsForTheCommand) {
  class Throwing : public ShellCommandOutputCallbackInterface {
    void *getShellCommandUserData(const std::string &) override { return nullptr; }
    // Throws on the first piece, while the command still has a second line to write.
    void onShellCommandOutput(const std::string &, const std::string &, void *) override {
      throw std::runtime_error("stop");
    }
  } callback;
  EXPECT_THROW(runShellCommand("echo a; echo b", 0, &callback), std::runtime_error);
  // No child of this process is left unreaped.
  errno = 0;
  // With WNOHANG, waitpid gives 0 for a child still running and a process id for one that ended
  // but was not collected. Only -1 with ECHILD means there are no children, and errno is cleared
  // first so that an old value cannot pass.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ArchiveExtractCommandTest, BuildsTheCommandLineText) {
  struct Case {
    // Each value becomes one single-quoted word. A quote inside it closes the word, adds an
    // escaped quote and reopens it, so it's becomes 'it'\''s'. Within double quotes of the
    // template, those are closed before the word and reopened after it. An empty value still gives
    // '', which keeps the argument in place, and a leading dash gets "./" in front so that the
    // tool does not take it for an option.
    const char *parameterTemplate;
    const char *outputPath;
    const char *archiveName;
    const char *expected;
  } cases[] = {
      {"x -o{outputpath} {archivename}", "C:/a/b", "C:/d/e.7z", "tool x -o'C:/a/b' 'C:/d/e.7z'"},
      {"x -y", "out/", "a.7z", "tool x -y"},
      {"", "out/", "a.7z", "tool "},
      {"{archivename} {archivename}", "", "a", "tool 'a' 'a'"},
      {"x {archivename}", "", "it's", "tool x 'it'\\''s'"},
      {"x {archivename} {outputpath}", "", "-rf", "tool x './-rf' ''"},
      {"x \"{archivename}\"", "", "a", "tool x \"\"'a'\"\""},
      // Inside the template's single quotes the word closes them and reopens them after it.
      {"x '{archivename}'", "", "a", "tool x '''a'''"},
      // Text inserted for one placeholder is never searched for the other.
      {"{outputpath} {archivename}", "/x/{archivename}/", "a b", "tool '/x/{archivename}/' 'a b'"},
      {"{archivename} {outputpath}", "/o/", "{outputpath}", "tool '{outputpath}' '/o/'"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(buildArchiveExtractCommand("tool", c.parameterTemplate, c.outputPath, c.archiveName),
              c.expected)
        << c.parameterTemplate << " / " << c.archiveName;
  }
}

// The script ends each argument with a NUL, which no argument can contain, whereas a newline can
// occur in one. Splitting "x\0a\0" gives "x", "a" and an empty piece after the last NUL. Just that
// one piece is dropped, so a truly empty last argument would still be seen.
std::vector<std::string> recordedArguments() {
  const std::string bytes = readFile("args.bin");
  std::vector<std::string> arguments;
  // Written as a counted string because the literal "\0" would convert to an empty delimiter,
  // which splits nothing.
  splitByDelimiter(bytes, arguments, std::string(1, '\0'));
  if (!arguments.empty() && arguments.back().empty()) arguments.pop_back();
  return arguments;
}

TEST(ArchiveExtractCommandTest, HostileNamesArriveAsOneArgumentAndRunNothing) {
  // The quoted "$@" keeps every argument whole, and printf repeats its format for each of them.
  const std::string tool = writeScript("record.sh", "printf '%s\\0' \"$@\" > args.bin\n");
  // Each numbered file would appear only if the shell ran that part of a name as a command.
  const std::string hostileNames[] = {
      "it's a \"name\"; touch pwned1", "$(touch pwned2) `touch pwned3` ${HOME} * \\",
      "line\n touch pwned4\n",         "'; touch pwned5; '",
      "\"; touch pwned6; \"",          "-rf",
  };
  const struct {
    // The placeholders stand in plain text, in double quotes, in single quotes and right behind a
    // backslash. That backslash must neither escape the opening quote of the word nor reach the
    // tool.
    const char *parameterTemplate;
    std::vector<std::string> (*expected)(const std::string &out, const std::string &name);
  } templates[] = {
      {"x -o{outputpath} {archivename}",
       [](const std::string &out, const std::string &name) {
         return std::vector<std::string>{"x", "-o" + out, name};
       }},
      {"x \"{archivename}\" -o\"{outputpath}\"",
       [](const std::string &out, const std::string &name) {
         return std::vector<std::string>{"x", name, "-o" + out};
       }},
      {"x '[{archivename}]' \\{outputpath}",
       [](const std::string &out, const std::string &name) {
         return std::vector<std::string>{"x", "[" + name + "]", out};
       }},
  };
  const std::string outputPath = "out dir/it's/";
  for (const auto &t : templates) {
    for (const std::string &name : hostileNames) {
      // Without this, a run that records nothing would pass on the arguments of the run before.
      std::remove("args.bin");
      const std::string commandLine =
          buildArchiveExtractCommand(tool, t.parameterTemplate, outputPath, name);
      ASSERT_TRUE(runShellCommand(commandLine, 0, nullptr)) << commandLine;
      // A name that would read as an option reaches the tool as the same relative path.
      const std::string delivered = name == "-rf" ? "./-rf" : name;
      EXPECT_EQ(recordedArguments(), t.expected(outputPath, delivered)) << commandLine;
    }
  }
  // The upper bound has to match the highest number used in hostileNames.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_FALSE(fileExists("pwned" + std::to_string(i))) << i;
  }
}

TEST(ArchiveExtractCommandTest, TemplatesThatExpandAPlaceholderAgainAreRefused) {
  // Inside these the shell parses the inserted word once more, quotes and all, so a name such as
  // this one would run its commands.
  const std::string hostileName = "\"$(touch pwned)\"'`touch pwned`'";
  // Nesting and outer quotes do not help a template here. A here-document is refused even with a
  // quoted end mark, because its body keeps quote characters as plain text, so the inserted word
  // would not be held together.
  const char *refused[] = {
      "x \"$(echo {archivename})\"",
      "x $(printf %s {outputpath})",
      "x `echo {archivename}`",
      "x \"`echo {archivename}`\"",
      "x ${UNSET:-{archivename}}",
      "x \"${UNSET:-{archivename}}\"",
      "x ${UNSET:-$(echo {archivename})}",
      "x <<EOF\n{archivename}\nEOF",
      "x <<'EOF'\n{archivename}\nEOF",
      // The end of a command substitution is not looked for: everything after its start counts.
      "x $(case a in a) true;; esac) {archivename}",
      "x -mmt=$(nproc) {archivename}",
  };
  for (const char *parameterTemplate : refused) {
    // rfind with position 0 can match only at the start, so a result of 0 means that the error
    // begins with this text; more may follow. The message repeats the template, which shows the
    // user which setting to change.
    EXPECT_EQ(KorvaneTest::errorOf([&] {
                buildArchiveExtractCommand("tool", parameterTemplate, "out/", hostileName);
              })
                  .rfind("The archive extraction parameters [" + std::string(parameterTemplate) +
                             "] put {outputpath} or {archivename} inside $(...), ${...}, "
                             "backquotes or a here-document",
                         0),
              0u)
        << parameterTemplate;
  }

  // Expansions that are closed, quoted or escaped before the placeholder leave it a plain word.
  const std::string tool = writeScript("record2.sh", "printf '%s\\0' \"$@\" > args.bin\n");
  // A ${...} or a pair of backquotes that ends before the placeholder is accepted, unlike a
  // $(...), which is refused above even when closed. Quoted or escaped, "$(" and "<<" are ordinary
  // text and reach the tool as arguments.
  const struct {
    const char *parameterTemplate;
    std::vector<std::string> arguments;
  } allowed[] = {
      {"x ${UNSET:-a} {archivename}", {"x", "a", hostileName}},
      {"x `echo b` {archivename}", {"x", "b", hostileName}},
      {"x '$(' {archivename}", {"x", "$(", hostileName}},
      {"x \\$\\( {archivename}", {"x", "$(", hostileName}},
      {"x \"\\`\" '`' {archivename}", {"x", "`", "`", hostileName}},
      {"x '<<' {archivename}", {"x", "<<", hostileName}},
  };
  for (const auto &a : allowed) {
    std::remove("args.bin");
    // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its own.
    std::string commandLine;
    ASSERT_NO_THROW(commandLine =
                        buildArchiveExtractCommand(tool, a.parameterTemplate, "out/", hostileName))
        << a.parameterTemplate;
    ASSERT_TRUE(runShellCommand(commandLine, 0, nullptr)) << commandLine;
    EXPECT_EQ(recordedArguments(), a.arguments) << commandLine;
  }
  EXPECT_FALSE(fileExists("pwned"));
}

TEST(ArchiveExtractCommandTest, ExtractsATarArchiveWithAQuoteAndASpaceInItsName) {
  writeFile("content/readme.txt", "extracted\n");
  // -C content stores the file as plain readme.txt, so it lands directly in the output folder. The
  // archive gets its difficult name by rename afterwards, which keeps shell quoting out of the
  // preparation.
  ASSERT_EQ(std::system("tar -cf plain.tar -C content readme.txt"), 0);
  const std::string archiveName = "packs/Bob's pack.tar";
  mkdir("packs", 0755);
  ASSERT_EQ(std::rename("plain.tar", archiveName.c_str()), 0);
  const std::string outputPath = "mods/it's here/";
  // mkdir makes one level at a time, so the parent comes first. The output folder must exist
  // before the command runs, since tar changes into it with -C.
  mkdir("mods", 0755);
  mkdir(outputPath.c_str(), 0755);

  const std::string commandLine = buildArchiveExtractCommand(
      "tar", "-xvf {archivename} -C {outputpath}", outputPath, archiveName);
  RecordingCallback callback;
  ASSERT_TRUE(runShellCommand(commandLine, 0, &callback)) << commandLine;
  EXPECT_EQ(readFile(outputPath + "readme.txt"), "extracted\n");
  // With -v tar lists each file it extracts, and that one line is all the output.
  EXPECT_EQ(callback.pieces, std::vector<std::string>{"readme.txt\n"});

  // A missing archive makes the tool fail, and the configured success status tells.
  EXPECT_FALSE(
      runShellCommand(buildArchiveExtractCommand("tar", "-xf {archivename} -C {outputpath}",
                                                 outputPath, "packs/missing.tar"),
                      0, nullptr));
}

}  // namespace
