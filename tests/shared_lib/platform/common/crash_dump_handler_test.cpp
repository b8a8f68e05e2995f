// The crash-dump handler: where its dumps go, what a dump says, and that the callback hears of
// every write, failed ones too.
#include "platform/common/crash_dump_handler.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace KorvaneTest;
using Shared::Platform::CrashContext;
using Shared::Platform::CrashDumpHandler;

namespace {

// Owned copies of the two text arguments, so the checks can read them after the callback has
// returned, whatever becomes of the raw pointers.
struct CallbackCall {
  std::string folder;
  std::string id;
  bool succeeded;
};
// Global because recordCall is a plain function that ignores its user pointer; a test that reads
// the list has to clear it first.
std::vector<CallbackCall> calls;

// Hands the outcome back unchanged, so the checks on writeMinidump's result hold whether or not
// the handler adopts the callback's answer.
bool recordCall(const char *folder, const char *id, void *, const CrashContext *, bool succeeded) {
  calls.push_back({folder, id, succeeded});
  return succeeded;
}

TEST(CrashDumpHandler, WritesIntoItsFolderAndTellsTheCallbackOfEveryWrite) {
  calls.clear();
  const std::string folder = scratchDir() + "dumps/";
  std::filesystem::create_directories(folder);
  CrashDumpHandler handler(".", "game1.0", recordCall, nullptr);
  EXPECT_EQ(CrashDumpHandler::getInstalled(), &handler);
  EXPECT_EQ(handler.getDumpFilePath(), "game1.0.dmp") << "\".\" is the working folder";

  CrashContext fault;
  fault.kind = CrashContext::Kind::signal;
  fault.signalNumber = SIGSEGV;
  fault.instructionAddress = 4198400;
  fault.accessedAddress = 16;
  fault.writeAccess = true;
  handler.setDumpPath(folder);
  EXPECT_TRUE(handler.writeMinidump(fault));
  // The context is also an output: a successful write marks it, which is why it is passed as a
  // changeable object.
  EXPECT_TRUE(fault.dumpWritten);
  EXPECT_EQ(readFile(folder + "game1.0.dmp"),
            "Korvane crash report\nSignal: 11 (SIGSEGV)\nInstruction address: 4198400\n"
            "Accessed address: 16\nAccess: write\nStack:\n");

  // The callback gets the folder text exactly as it was set, here without a closing slash.
  handler.setDumpPath(folder + "missing");
  CrashContext again;
  EXPECT_FALSE(handler.writeMinidump(again)) << "a folder that is not there";
  // Fatal on purpose, since the lines below index both entries.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].folder, folder);
  EXPECT_EQ(calls[0].id, "game1.0");
  EXPECT_TRUE(calls[0].succeeded);
  EXPECT_EQ(calls[1].folder, folder + "missing");
  EXPECT_FALSE(calls[1].succeeded);
}

TEST(CrashDumpHandler, AnUncaughtExceptionsDumpNamesItsTypeAndText) {
  const std::string path = scratchDir() + "exception.dmp";
  CrashContext thrown;
  thrown.kind = CrashContext::Kind::uncaughtException;
  thrown.knownType = true;
  thrown.exceptionType = "std::out_of_range";
  thrown.exceptionText = "vector::at";
  // Called without any handler object, so neither a dump folder nor a callback plays a part.
  ASSERT_TRUE(CrashDumpHandler::writeReport(path.c_str(), thrown));
  EXPECT_EQ(readFile(path),
            "Korvane crash report\nUncaught exception: std::out_of_range\nText: vector::at\n"
            "Stack:\n");
}

TEST(CrashDumpHandler, ALaterHandlerReplacesTheInstalledOneAndLeavesItInstalledWhenTheOldGoes) {
  // Held by pointer so that it can be destroyed while the second, younger handler still lives.
  auto first = std::make_unique<CrashDumpHandler>(".", "a", nullptr, nullptr);
  CrashDumpHandler second(".", "b", nullptr, nullptr);
  EXPECT_EQ(CrashDumpHandler::getInstalled(), &second);
  // A destructor that cleared the installed handler without comparing it to itself would
  // unregister the second one here.
  first.reset();
  EXPECT_EQ(CrashDumpHandler::getInstalled(), &second);
}

}  // namespace
