/*
 * Exercises the message functions by capturing what they print on the standard streams, and the
 * yes/no question by installing a hook that supplies the answer. The hook stays installed between
 * calls, so the fixture clears it after each of its tests. The registry read needs none of this
 * and is tested without the fixture.
 */
#include "platform/win32/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/registry.h"

namespace {
using namespace Shared::Platform;

const std::string frame = "******************************************************";

class MessageBoxTest : public testing::Test {
 protected:
  // The hook set in AskYesNoIsAnsweredByTheHook captures locals by reference, so a later askYesNo
  // call would write to a destroyed string if it stayed installed.
  void TearDown() override { setAskYesNoHook(nullptr); }
};

TEST_F(MessageBoxTest, ShowMessageFramesTheTextOnStandardOutputAndError) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(showMessage("Sound System could not be initialized!"), messageBoxOkResult);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, frame + "\n    Sound System could not be initialized!\n" + frame + "\n");
  EXPECT_EQ(err,
            frame + "\n[Message]\n    Sound System could not be initialized!\n" + frame + "\n");
}

TEST_F(MessageBoxTest, AskYesNoIsAnsweredByTheHook) {
  std::string asked;
  for (bool answer : {true, false}) {
    setAskYesNoHook([&](const std::string &text) {
      asked = text;
      return answer;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(askYesNo("Delete the map?"), answer);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, "Delete the map?");
    EXPECT_NE(err.find("[Confirmation]\n    Delete the map? [Yes/No]"), std::string::npos) << err;
    EXPECT_NE(err.find(answer ? "Answer: Yes" : "Answer: No"), std::string::npos) << err;
  }
}

TEST_F(MessageBoxTest, AskYesNoWithoutHookAnswersNo) {
  // A hook answering yes comes first, so the false below proves that nullptr removes it.
  setAskYesNoHook([](const std::string &) { return true; });
  setAskYesNoHook(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(askYesNo("Overwrite the saved game?"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("taken as: No"), std::string::npos) << err;
}

TEST(RegistryTest, EveryValueReadsAsMissing) {
  EXPECT_EQ(readRegistryString("SOFTWARE\\Korvane", "InstallPath"), "");
}

}  // namespace
