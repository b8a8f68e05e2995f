/*
 * Checks how a compiler's full function signature is cut down to a qualified name, and that an
 * error raised through KORVANE_THROW starts with the file, that name and the line.
 */
#include "util/source_file.h"

#include <gtest/gtest.h>

#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "util/format.h"

using Shared::Util::qualifiedFunctionName;

namespace {

TEST(SourceFile, QualifiedFunctionNameDropsReturnTypeAndParameters) {
  // Cutting at the first space or bracket would not do: a return type may hold both, and
  // operator() and operator bool hold them in the name itself. A::operators only begins like the
  // keyword.
  const struct {
    const char *pretty;
    const char *name;
  } cases[] = {
      {"void Shared::Platform::Mutex::p()", "Shared::Platform::Mutex::p"},
      {"Shared::Platform::Semaphore::Semaphore(int)", "Shared::Platform::Semaphore::Semaphore"},
      {"static std::string Shared::Util::A::f(const char*)", "Shared::Util::A::f"},
      {"std::map<int, std::vector<int> > A::B::get(int) const", "A::B::get"},
      {"void A::run(T) [with T = std::pair<int, int>]", "A::run"},
      {"bool A::operator()(int) const", "A::operator()"},
      {"bool A::operator<(const A&) const", "A::operator<"},
      {"A::operator bool() const", "A::operator bool"},
      {"int A::operators(int)", "A::operators"},
      {"std::function<void(int)> A::make()", "A::make"},
      {"void A::f()::<lambda(int)>", "A::f"},
      {"int main(int, char**)", "main"},
  };
  for (const auto &c : cases) EXPECT_EQ(qualifiedFunctionName(c.pretty), c.name) << c.pretty;
}

namespace Probe {
struct Thrower {
  static void raise(int value) { KORVANE_THROW(" value %d", value); }
};
}  // namespace Probe

TEST(SourceFile, ThrowCarriesTheLocationPrefix) {
  const std::string text = KorvaneTest::errorOf([] { Probe::Thrower::raise(7); });
  // rfind with position 0 matches only at the start. The line number is left open because it moves
  // with edits above.
  EXPECT_EQ(text.rfind("In [source_file_test.cpp::{anonymous}::Probe::Thrower::raise Line: ", 0),
            0u)
      << text;
  EXPECT_NE(text.find("] value 7"), std::string::npos);
}

}  // namespace
