// The program's command-line vocabulary: the 59 option names, the one rule by which every part
// of the program finds an option, how an option's value is taken apart, and the usage text.
#pragma once

#include <string>
#include <vector>

namespace Vrell {
namespace Game {

constexpr int commandLineOptionCount = 59;
// In the order of the usage text.
extern const char *const COMMAND_LINE_OPTIONS[commandLineOptionCount];

// Whether an entry of argv from startIndex on begins with option, compared without regard to
// ASCII letter case; foundIndex, when given, receives its index (-1 when none matched). With
// useArgumentLength the comparison runs over the length of the array entry instead, which asks,
// with the option table as argv, whether the text option begins with a table entry.
bool findCommandArgument(int argc, const char *const *argv, const std::string &option,
                         int *foundIndex = nullptr, int startIndex = 1,
                         bool useArgumentLength = false);

// Whether the argument begins with one of the 59 option names.
bool isKnownCommandArgument(const std::string &argument);

// The pieces of an option's argument split at every "=" (empty pieces kept): piece 0 is the
// option itself, piece 1 its value, some options read pieces 2 and 3. The argument is the first
// that matches the option followed by "=", else the first that matches the option; with
// onlyWithEquals only the former counts. No pieces when the option is absent.
std::vector<std::string> getCommandArgumentPieces(int argc, const char *const *argv,
                                                  const std::string &option,
                                                  bool onlyWithEquals = false);
// A value is present with at least two pieces and a piece 1 that is not empty.
bool hasCommandArgumentValue(const std::vector<std::string> &pieces);
// Piece 1 split at every "," (empty pieces kept); none without piece 1.
std::vector<std::string> getCommandArgumentList(const std::vector<std::string> &pieces);

// The sixteen information, listing and validation options: they end the program before the
// game starts, and the floating-point mode is left alone for them.
bool hasInformationOption(int argc, const char *const *argv);
// Options whose mode ends before any window exists, so SDL starts with its timer only: help,
// version, the settings report, the headless server and its status query, and the checksum and
// listing modes.
bool needsTimerOnly(int argc, const char *const *argv);

// Prints the usage text to standard output; programPath is argv[0], shown without its folder.
void printCommandLineHelp(const char *programPath, bool foundInvalidArguments);

}  // namespace Game
}  // namespace Vrell
